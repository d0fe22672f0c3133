/*
 * Provides the building blocks for turning a PCG into a patched, verified copy. A caller tests the
 * destination, reads the source, finds the set-list chunks and computes Field positions from them;
 * it then tests those with lies and holds, stores bytes with put and renews the checksums before
 * writeVerified puts the result on disk. The position functions are plain arithmetic and check
 * nothing themselves. The one piece of shared state is the atomic observer pointer that
 * writeVerified consults.
 */
#include "Slots/PCGSlotRewrite.h"

#include "PCG/PCGSetListLayout.h"
#include "PCG/PCGSetListReader.h"
#include "Support/AtomicFile.h"
#include "Support/Cancellation.h"
#include "Support/Files.h"
#include "Support/Paths.h"
#include "Support/UUID.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <unistd.h>

namespace tessaro::PCGSlotRewrite {

namespace {

namespace fs = std::filesystem;
using namespace PCGSetListLayout;

// Record 0 of a bank starts behind the chunk header and the bank header.
constexpr std::uint64_t kFirstRecord = PCGChunk::kHeaderBytes + PCGBankHeader::kBytes;

std::atomic<VerifiedCopyObserver> verifiedCopyObserver{nullptr};

// The set-list number is widened before the multiplication, so the product is formed in 64 bits.
// No range is checked here; a bad number shows up when the caller asks lies.
std::uint64_t setlistRecord(const PCGChunk& bank, int setlist) {
    return bank.offset + kFirstRecord + std::uint64_t(setlist) * kSetlistRecordBytes;
}

std::uint64_t directoryRecord(const PCGChunk& directory, int setlist) {
    return directory.offset + kFirstRecord + std::uint64_t(setlist) * kDirectoryRecordBytes;
}

} // namespace

// The source is tested before its folder, because a source that is no link lies in that folder and
// would otherwise be reported as insideSourceFolder.
std::optional<DestinationProblem> destinationProblem(const std::filesystem::path& source,
                                                     const std::filesystem::path& destination) {
    const fs::path sourcePath = Paths::resolved(source);
    const fs::path destinationPath = Paths::resolved(destination);
    // The folder the source was named in, not the one a link to it leads to.
    const fs::path sourceFolder =
        Paths::resolved(source.has_parent_path() ? source.parent_path() : fs::path("."));
    if (destinationPath == sourcePath) {
        return DestinationProblem::isSource;
    }
    std::string folder = sourceFolder.string();
    // The closing slash makes the prefix test respect whole folder names: "/a/b/" does not match
    // "/a/bc/out.PCG", while "/a/b" would. The root folder already ends in a slash.
    if (folder.empty() || folder.back() != '/') {
        folder += '/';
    }
    if (destinationPath.string().starts_with(folder)) {
        return DestinationProblem::insideSourceFolder;
    }
    // This asks about the path as given, not the resolved one, so a link standing at that name is
    // itself what gets found.
    if (somethingExists(destination)) {
        return DestinationProblem::exists;
    }
    return std::nullopt;
}

PCGFile readValidated(const std::filesystem::path& source) {
    PCGFile file = PCGChunkReader::read(source);
    namingFile(source, [&] { PCGSetListReader::validate(file.root, file.data); });
    throwIfCancelled();
    return file;
}

std::optional<SetlistChunks> setlistChunks(const PCGChunk& root) {
    const auto banks = root.descendants("SBK1");
    const auto directories = root.descendants("SDB1");
    if (banks.size() != 1 || directories.size() != 1) {
        return std::nullopt;
    }
    // The result points into the tree under root and owns nothing, so that tree must outlive it
    // and stay unchanged.
    return SetlistChunks{banks.front(), directories.front()};
}

Field slotRecord(const PCGChunk& bank, int setlist, int slot) {
    return {setlistRecord(bank, setlist) + slotOffsetInSetlist(static_cast<std::uint32_t>(slot)),
            kSlotRecordBytes};
}

Field directorySlotName(const PCGChunk& directory, int setlist, int slot) {
    return {directoryRecord(directory, setlist) +
                PCGSetListLayout::directorySlotNameOffset(static_cast<std::uint32_t>(slot)),
            kNameBytes};
}

Field setlistName(const PCGChunk& bank, int setlist) {
    return {setlistRecord(bank, setlist) + kSetlistNameOffset, kNameBytes};
}

Field setlistTail(const PCGChunk& bank, int setlist) {
    return {setlistRecord(bank, setlist) + kSetlistTailOffset, kSetlistTailBytes};
}

Field directorySetlistName(const PCGChunk& directory, int setlist) {
    return {directoryRecord(directory, setlist) + kDirectorySetlistNameOffset, kNameBytes};
}

bool lies(const Field& field, const PCGChunk& chunk, ByteView data) {
    // The offset is compared with the end before the subtraction, which is unsigned and would wrap
    // for an offset beyond it. For a payload from 100 to 200, a field at 190 with length 10 fits
    // and one with length 11 does not.
    return field.offset >= chunk.payloadOffset() && field.offset <= chunk.end() &&
           field.length <= chunk.end() - field.offset && fits(data.size(), field.offset, field.length);
}

bool holds(ByteView data, const Field& field, ByteView expected) {
    if (expected.size() != field.length || !fits(data.size(), field.offset, field.length)) {
        return false;
    }
    const ByteView actual = slice(data, field.offset, field.length);
    return std::equal(actual.begin(), actual.end(), expected.begin(), expected.end());
}

void put(Bytes& data, const Field& field, ByteView bytes) {
    // Extra bytes are cut off and missing ones are not padded: ten bytes put into a 24-byte field
    // leave its last 14 as they were.
    const std::size_t count = std::min(bytes.size(), field.length);
    slice(data, field.offset, field.length); // throws for a field outside the data
    std::copy_n(bytes.begin(), count, data.begin() + static_cast<std::ptrdiff_t>(field.offset));
}

void renewChecksums(Bytes& data, const SetlistChunks& chunks) {
    renewChecksum(data, *chunks.bank);
    renewChecksum(data, *chunks.directory);
}

void renewChecksum(Bytes& data, const PCGChunk& chunk) {
    // The checksum sits in the last byte of the chunk header, outside the payload, so storing it
    // does not alter the sum. A position beyond the data makes at() throw.
    data.at(chunk.offset + PCGChunk::kHeaderBytes - 1) = PCGByteChecksum::payloadSum(chunk, data);
}

IntermediateFile::IntermediateFile(const std::filesystem::path& destination, std::string_view role) {
    const fs::path folder = destination.has_parent_path() ? destination.parent_path() : fs::path(".");
    path_ = folder / ("." + UUID::random().toString() + "." + std::string(role) + ".tmp");
}

// If nothing was created under the name, unlink just fails, and that result is dropped because a
// destructor has no useful way to report it.
IntermediateFile::~IntermediateFile() {
    ::unlink(path_.c_str());
}

void writeVerified(const std::filesystem::path& destination, ByteView data,
                   const std::function<void(const PCGFile& written)>& verify,
                   const std::function<void()>& beforeMove) {
    TemporarySibling temporary(destination);
    temporary.write(data);
    // The bytes are flushed before the check and the move, so the destination name is not given to
    // data still waiting to be written.
    temporary.synchronize();
    throwIfCancelled();
    verify(PCGChunkReader::read(temporary.path()));
    throwIfCancelled();
    // The pointer is loaded once into a local, so the null test and the call use the same observer
    // even if another thread replaces it in between.
    if (const VerifiedCopyObserver observer = verifiedCopyObserver.load()) {
        observer(destination);
    }
    // This runs after the observer, so whatever the observer puts at the destination is seen by
    // the caller's last check.
    beforeMove();
    temporary.commitWithoutReplacing();
}

VerifiedCopyObserver replaceVerifiedCopyObserver(VerifiedCopyObserver observer) noexcept {
    // Installing the new pointer and fetching the old one is a single atomic step; a test can hand
    // the returned value back to restore it.
    return verifiedCopyObserver.exchange(observer);
}

} // namespace tessaro::PCGSlotRewrite
