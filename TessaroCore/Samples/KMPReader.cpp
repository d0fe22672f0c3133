/*
 * Turns a multisample file into an index of its zones, and separately checks or creates the
 * folders that belong to multisample files. Bytes go from readBounded() to parse(), which first
 * collects the chunks by tag, then checks their sizes against the zone count, and only then cuts
 * the zones out of three parallel tables. The folder functions share one routine that either just
 * looks or also creates. KMPReference stores its bank id in a single spelling, on which the hash
 * at the end relies.
 */
#include "Samples/KMPReader.h"

#include "Samples/SampleFile.h"
#include "Samples/SampleReadError.h"
#include "Services/FileHashEvidence.h"
#include "Support/Cancellation.h"
#include "Support/Files.h"
#include "Support/Latin1.h"
#include "Support/SafePath.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

namespace tessaro {

namespace {

// Chunk framing shared with KSF files: a four-character tag and a big-endian payload size.
constexpr std::size_t kKMPChunkHeaderBytes = 8;
constexpr std::size_t kFirstReadPieceBytes = 4'096;
constexpr std::size_t kReadPieceBytes = 65'536;

// The six chunks, each exactly once; anything beyond them fails before it is collected.
constexpr std::array<std::string_view, 6> kRequiredTags = {"MSP1", "MNO1", "NAME", "RLP1", "RLP2", "RLP3"};
constexpr std::size_t kKMPParameterBytes = 18;
constexpr std::size_t kZoneCountOffset = 16;
constexpr std::size_t kKMPNumberBytes = 4;
constexpr std::size_t kKMPNameBytes = 24;

constexpr std::size_t kZoneRecordBytes = 18; // "RLP1": 6 parameter bytes, then the 12-byte file name
constexpr std::size_t kZoneParameterBytes = 6;
constexpr std::size_t kZoneSecondRecordBytes = 4; // "RLP2"
constexpr std::size_t kZoneThirdRecordBytes = 6;  // "RLP3"
constexpr std::string_view kSkippedSample = "SKIPPEDSAMPL";

bool isASCII(ByteView bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t byte) { return byte <= 0x7F; });
}

// The chunks of a multisample by tag: at most the six it must hold, kept in place, since a bank's thousands
// of multisamples each built a map of them before.
class MultisampleChunks {
public:
    // Walks from header to header without padding: an 18-byte "MSP1" at offset 0 ends at 26, where
    // the next header must start. The stored tags and payloads are views, so `bytes` must outlive
    // this object. The chunks may come in any order.
    explicit MultisampleChunks(ByteView bytes) {
        std::size_t offset = 0;
        while (offset < bytes.size()) {
            if (!fits(bytes.size(), offset, kKMPChunkHeaderBytes) || count_ == kRequiredTags.size()) {
                throw SampleReadError::unsupportedLayout();
            }
            const ByteView tagBytes = slice(bytes, offset, 4);
            const std::uint32_t size = BigEndian::u32(bytes, offset + 4);
            offset += kKMPChunkHeaderBytes;
            // The header is known to fit, so the offset is at most the file size and the
            // subtraction cannot wrap. An empty payload is accepted here; parse() checks the
            // lengths.
            if (!isASCII(tagBytes) || size > bytes.size() - offset) {
                throw SampleReadError::unsupportedLayout();
            }
            const std::string_view tag(reinterpret_cast<const char*>(tagBytes.data()), tagBytes.size());
            // A repeated tag is refused, because a lookup by tag could only ever return the first
            // one.
            if (find(tag) != nullptr) {
                throw SampleReadError::unsupportedLayout();
            }
            chunks_[count_++] = {tag, slice(bytes, offset, size)};
            offset += size;
        }
    }

    // An unknown tag is not refused when it is collected, but it uses up one of the six places.
    // One of the required tags is then missing and fails here.
    ByteView required(std::string_view tag) const {
        const ByteView* found = find(tag);
        if (found == nullptr) {
            throw SampleReadError::unsupportedLayout();
        }
        return *found;
    }

private:
    const ByteView* find(std::string_view tag) const {
        for (std::size_t index = 0; index < count_; ++index) {
            if (chunks_[index].first == tag) {
                return &chunks_[index].second;
            }
        }
        return nullptr;
    }

    std::array<std::pair<std::string_view, ByteView>, kRequiredTags.size()> chunks_{};
    std::size_t count_ = 0;
};

// Joins the parts of one zone from the three tables. Zone 2 starts at byte 36 of the first, 8 of
// the second and 12 of the third. parse() must have checked the table lengths, as nothing is
// checked here.
KMPZoneFile zoneFile(std::size_t zone, ByteView first, ByteView second, ByteView third) {
    KMPZoneFile file;
    file.zone = static_cast<int>(zone);
    const ByteView record = slice(first, zone * kZoneRecordBytes, kZoneRecordBytes);
    // The settings are 6 + 4 + 6 = 16 bytes in table order; each copy returns the place where the
    // next one continues.
    auto settings = file.settings.begin();
    settings = std::copy_n(record.begin(), kZoneParameterBytes, settings);
    settings = std::copy_n(slice(second, zone * kZoneSecondRecordBytes, kZoneSecondRecordBytes).begin(),
                           kZoneSecondRecordBytes, settings);
    std::copy_n(slice(third, zone * kZoneThirdRecordBytes, kZoneThirdRecordBytes).begin(),
                kZoneThirdRecordBytes, settings);

    const std::span<const std::uint8_t, 12> name = record.subspan<kZoneParameterBytes, 12>();
    // The marker fills all 12 name bytes and must match exactly, including case. It has to be
    // tested before the name is read as a file name, because such a zone refers to no file.
    if (std::equal(name.begin(), name.end(), kSkippedSample.begin(), kSkippedSample.end())) {
        file.skippedSample = true;
        return file;
    }
    file.filename = SampleFileName::bareKSFName(name);
    // One unusable name fails the whole multisample, so no index with a missing zone is returned.
    if (!file.filename) {
        throw SampleReadError::invalidReference();
    }
    return file;
}

// Reads pieces until the file ends or one byte more than a multisample may hold has arrived. The pieces are
// read straight into the result and start small, doubling: a multisample is a few kilobytes, and a bank's
// thousands of them each zero-filled and copied a whole large piece before.
Bytes readBounded(const SampleFile& file) {
    Bytes bytes;
    std::size_t pieceBytes = kFirstReadPieceBytes;
    while (bytes.size() <= KMPReader::kMaximumFileBytes) {
        throwIfCancelled();
        const std::size_t done = bytes.size();
        // The pieces grow from 4,096 to 8,192 and so on up to 65,536. The limit is one byte above
        // the maximum, so that parse() sees an oversized file as too long instead of taking its
        // cut-off start for the whole.
        const std::size_t wanted = std::min(pieceBytes, KMPReader::kMaximumFileBytes + 1 - done);
        bytes.resize(done + wanted);
        const std::size_t count = file.readAt(done, std::span(bytes).subspan(done, wanted));
        // Drops the zero-filled tail that the read did not fill, so the size is the number of
        // bytes read.
        bytes.resize(done + count);
        // A short piece is taken as the end of the file.
        if (count < wanted) {
            break;
        }
        pieceBytes = std::min(pieceBytes * 2, kReadPieceBytes);
    }
    return bytes;
}

} // namespace

// "AB-12" becomes "ab12". Only ASCII capitals are changed, and neither length nor digits are
// checked.
std::string comparableBankUUID(std::string_view bankUUID) {
    std::string result;
    result.reserve(bankUUID.size());
    for (const char character : bankUUID) {
        if (character != '-') {
            result.push_back(character >= 'A' && character <= 'Z' ? static_cast<char>(character - 'A' + 'a')
                                                                  : character);
        }
    }
    return result;
}

// Normalising here lets both spellings of a bank id, with or without dashes, give the same key.
KMPReference::KMPReference(UUID sourceVersionID, std::string_view bankUUID, std::uint32_t index)
    : sourceVersionID(sourceVersionID), bankUUID(comparableBankUUID(bankUUID)), index(index) {}

namespace KMPReader {

KMPIndex parse(ByteView bytes) {
    if (bytes.size() < kMinimumFileBytes || bytes.size() > kMaximumFileBytes) {
        throw SampleReadError::unsupportedLayout();
    }
    const MultisampleChunks chunks(bytes);
    const ByteView parameters = chunks.required("MSP1");
    const ByteView number = chunks.required("MNO1");
    const ByteView name = chunks.required("NAME");
    const ByteView first = chunks.required("RLP1");
    const ByteView second = chunks.required("RLP2");
    const ByteView third = chunks.required("RLP3");
    // These lengths must be checked before the zone count is read, which lies at byte 16 of the
    // parameters.
    if (parameters.size() != kKMPParameterBytes || number.size() != kKMPNumberBytes ||
        name.size() != kKMPNameBytes) {
        throw SampleReadError::unsupportedLayout();
    }
    const std::size_t zoneCount = parameters[kZoneCountOffset];
    // The count is a single byte, so there are 1 to 255 zones. Three zones need tables of exactly
    // 54, 12 and 18 bytes; with that settled, zoneFile() can slice without running past an end.
    if (zoneCount == 0 || first.size() != kZoneRecordBytes * zoneCount ||
        second.size() != kZoneSecondRecordBytes * zoneCount ||
        third.size() != kZoneThirdRecordBytes * zoneCount) {
        throw SampleReadError::unsupportedLayout();
    }

    KMPIndex index;
    index.multisampleNumber = BigEndian::u32(number, 0);
    index.zones.reserve(zoneCount);
    for (std::size_t zone = 0; zone < zoneCount; ++zone) {
        index.zones.push_back(zoneFile(zone, first, second, third));
    }
    index.displayName = Latin1::decodeName(name);
    return index;
}

KMPIndex read(const std::filesystem::path& file) {
    throwIfCancelled();
    const SampleFile sampleFile(file);
    return namingFile(file, [&] {
        return readThroughScope(
            sampleFile, [] { return std::string(); }, [&] { return parse(readBounded(sampleFile)); });
    });
}

KMPFile readWithBytes(const std::filesystem::path& file) {
    throwIfCancelled();
    const SampleFile sampleFile(file);
    return readWithBytes(sampleFile);
}

KMPFile readWithBytes(const SampleFile& file) {
    throwIfCancelled();
    return namingFile(file.path(), [&] {
        Bytes bytes = readBounded(file);
        // Parsed before the bytes are moved into the result, so the caller receives exactly the
        // bytes that the index was built from and need not read the file again.
        KMPIndex index = parse(bytes);
        return KMPFile{std::move(index), std::move(bytes)};
    });
}

} // namespace KMPReader

namespace KMPDirectoryLayout {

namespace {

// Accepts any ASCII case, such as "Piano.kmp". A file named just ".KMP" has no extension in
// std::filesystem and does not count.
bool hasKMPExtension(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(), [](char character) {
        return character >= 'a' && character <= 'z' ? static_cast<char>(character - 'a' + 'A') : character;
    });
    return extension == ".KMP";
}

// lstat does not follow links, so a symbolic link is refused even when it leads to a folder.
void validate(const std::filesystem::path& folder) {
    struct stat status {};
    if (::lstat(folder.c_str(), &status) != 0) {
        throw FileError(FileOperation::reading, folder, errno);
    }
    if (!S_ISDIR(status.st_mode)) {
        throw inFile(SampleReadError::invalidReference(), folder);
    }
}

// Handles the paths in order and stops at the first failure. Paths without the multisample
// extension are passed over.
void check(const std::filesystem::path& root, const std::vector<std::string>& paths, bool create) {
    for (const std::string& relative : paths) {
        if (!hasKMPExtension(relative)) {
            continue;
        }
        std::filesystem::path folder = SafePath::relativeURL(relative, root);
        // The folder stands beside the file and has its name without the extension:
        // "SET/PIANO.KMP" leads to "SET/PIANO" under the root.
        folder.replace_extension();
        struct stat status {};
        // The order of the tests matters, as each errno belongs to the call just before it. Only a
        // missing folder is created, and only its last level. EEXIST is tolerated because the
        // folder may have appeared since the lstat; validate() then decides whether it really is a
        // folder.
        if (create && ::lstat(folder.c_str(), &status) != 0 && errno == ENOENT &&
            ::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
            throw FileError(FileOperation::creating, folder, errno);
        }
        validate(folder);
    }
}

} // namespace

void verify(const std::filesystem::path& root, const std::vector<std::string>& paths) {
    check(root, paths, false);
}

// Folders created before a later path fails are left in place.
void ensure(const std::filesystem::path& root, const std::vector<std::string>& paths) {
    check(root, paths, true);
}

} // namespace KMPDirectoryLayout

} // namespace tessaro

// Hashes the bank id as stored, so equal ids must already have the one spelling that the
// constructor gives them.
std::size_t
std::hash<tessaro::KMPReference>::operator()(const tessaro::KMPReference& reference) const noexcept {
    std::size_t seed = std::hash<tessaro::UUID>()(reference.sourceVersionID);
    const auto combine = [&seed](std::size_t value) {
        // Each step mixes in the seed so far, so the result depends on the order of the fields as
        // well as on their values.
        seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    };
    combine(std::hash<std::string>()(reference.bankUUID));
    combine(std::hash<std::uint32_t>()(reference.index));
    return seed;
}
