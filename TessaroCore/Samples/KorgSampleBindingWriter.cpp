#include "Samples/KorgSampleBindingWriter.h"

#include "Samples/KMPReader.h"
#include "Samples/KSFReader.h"
#include "Samples/SampleChunks.h"
#include "Samples/SampleFile.h"
#include "Samples/SampleReadError.h"
#include "Services/FileHashEvidence.h"
#include "Services/FileStager.h"
#include "Support/AtomicFile.h"
#include "Support/Bytes.h"
#include "Support/Files.h"
#include "Support/Paths.h"
#include "Support/SHA256.h"
#include "Support/Text.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <functional>
#include <set>

namespace tessaro::KorgSampleBindingWriter {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kBindingNameBytes = 12;
// 128 zones of 18 bytes: the most an "RLP1" of the instrument holds, and the cap for "SMF1" too.
constexpr std::uint32_t kMostNamePayloadBytes = 2'304;
constexpr std::size_t kZoneEntryBytes = 18;
constexpr std::size_t kZoneNameOffset = 6;
constexpr std::string_view kSkippedSample = "SKIPPEDSAMPL";

enum class FieldKind { number, zone, shared };

bool isSkippedSample(ByteView field) {
    return std::equal(
        field.begin(), field.end(), kSkippedSample.begin(), kSkippedSample.end(),
        [](std::uint8_t byte, char character) { return byte == static_cast<std::uint8_t>(character); });
}

// A KMP or KSF read before, seen as SampleChunks::Stream sees the file: `head` holds its first bytes and
// `size` is its size. A read beyond `head` departs from what its reader accepted.
class HeldChunks {
public:
    HeldChunks(ByteView head, std::uint64_t size) : head_(head), size_(size) {}

    std::uint64_t size() const noexcept { return size_; }

    SampleChunks::Header header(std::uint64_t offset) const {
        if (offset > size_ || size_ - offset < SampleChunks::kHeaderBytes) {
            throw SampleReadError::unsupportedLayout();
        }
        SampleChunks::Header header;
        header.offset = offset;
        read(offset, header.raw);
        header.length = BigEndian::u32(header.raw, 4);
        if (size_ - offset - SampleChunks::kHeaderBytes < header.length) {
            throw SampleReadError::unsupportedLayout();
        }
        return header;
    }

    void read(std::uint64_t offset, std::span<std::uint8_t> buffer) const {
        if (!fits(head_.size(), offset, buffer.size())) {
            throw SampleReadError::unsupportedLayout();
        }
        std::copy_n(head_.begin() + static_cast<std::ptrdiff_t>(offset), buffer.size(), buffer.begin());
    }

private:
    ByteView head_;
    std::uint64_t size_;
};

// Hands every binding field of the file to `visit` in file order: the number payload, then per name chunk
// each entry that is not "SKIPPEDSAMPL". `Chunks` reads like SampleChunks::Stream.
template <typename Chunks, typename Visit>
void forEachBindingField(const Chunks& stream, bool isKSF, const Visit& visit) {
    const std::string_view numberTag = isKSF ? "SNO1" : "MNO1";
    std::uint64_t offset = 0;
    while (offset < stream.size()) {
        const SampleChunks::Header header = stream.header(offset);
        offset = header.end();
        if (header.hasTag(numberTag)) {
            if (header.length != SampleChunks::kNumberBytes) {
                throw SampleReadError::unsupportedLayout();
            }
            std::array<std::uint8_t, SampleChunks::kNumberBytes> number{};
            stream.read(header.payloadOffset(), number);
            visit(FieldKind::number, header.payloadOffset(), number);
            continue;
        }
        const bool shared = header.hasTag("SMF1");
        if (!shared && (isKSF || !header.hasTag("RLP1"))) {
            continue;
        }
        if (header.length > kMostNamePayloadBytes) {
            throw SampleReadError::unsupportedLayout();
        }
        // Held on the stack: the cap keeps it small, and a bank's thousands of files each have one.
        std::array<std::uint8_t, kMostNamePayloadBytes> held;
        const std::span<std::uint8_t> payload = std::span(held).first(header.length);
        stream.read(header.payloadOffset(), payload);
        const auto visitName = [&](std::size_t position) {
            if (!fits(payload.size(), position, kBindingNameBytes)) {
                throw SampleReadError::unsupportedLayout();
            }
            const ByteView field(payload.data() + position, kBindingNameBytes);
            if (!isSkippedSample(field)) {
                visit(shared ? FieldKind::shared : FieldKind::zone, header.payloadOffset() + position, field);
            }
        };
        // "SMF1" holds one name at its start; "RLP1" one in every zone entry.
        if (shared) {
            visitName(0);
            continue;
        }
        for (std::size_t position = kZoneNameOffset; position < payload.size(); position += kZoneEntryBytes) {
            visitName(position);
        }
    }
}

template <typename Visit>
void forEachBindingField(const SampleFile& file, bool isKSF, const Visit& visit) {
    forEachBindingField(SampleChunks::Stream(file), isKSF, visit);
}

// Number patches: the record's numbers.
void checkNumber(const SampleBindingPatch& patch, const SingleBankFile& record) {
    const auto original = SampleChunks::numberBytes(record.originalNumber);
    const auto target = SampleChunks::numberBytes(record.targetNumber);
    if (!std::ranges::equal(patch.before, original) || !std::ranges::equal(patch.after, target)) {
        throw SampleReadError::invalidReference();
    }
}

// Name patches: exactly one partner of the bank carries the old name, and `after` is its new name.
void checkName(FieldKind kind, const SampleBindingPatch& patch, const SingleBankFile& record,
               const std::vector<SingleBankFile>& files) {
    std::optional<std::string> oldName;
    if (patch.before.size() == kBindingNameBytes) {
        oldName = SampleFileName::asciiName(ByteView(patch.before).first<kBindingNameBytes>());
    }
    if (!oldName) {
        throw SampleReadError::invalidReference();
    }
    const std::string& source = record.sourcePath;
    const std::string zonePath =
        source.substr(0, source.size() - std::min<std::size_t>(source.size(), 4)) + "/" + *oldName;
    const std::string upperName = uppercased(*oldName);
    const SingleBankFile* partner = nullptr;
    for (const SingleBankFile& candidate : files) {
        if (candidate.bankUUID != record.bankUUID) {
            continue;
        }
        const bool matches = kind == FieldKind::zone
                                 ? candidate.sourcePath == zonePath
                                 : uppercased(Paths::lastComponent(candidate.sourcePath)) == upperName;
        if (!matches) {
            continue;
        }
        if (partner != nullptr) {
            throw SampleReadError::invalidReference();
        }
        partner = &candidate;
    }
    if (partner == nullptr || patch.after != filename(Paths::lastComponent(partner->path))) {
        throw SampleReadError::invalidReference();
    }
}

} // namespace

namespace {

// SampleFileName::asciiName() of a name field, lower-cased into `held`: absent when a byte is not ASCII.
// A field holds at most 12 characters, so no string is built for each of a bank's thousands of names.
std::optional<std::string_view> lowerCasedAsciiName(std::span<const std::uint8_t, kBindingNameBytes> field,
                                                    std::array<char, kBindingNameBytes>& held) {
    const std::optional<std::string_view> name = SampleFileName::asciiNameView(field);
    if (!name) {
        return std::nullopt;
    }
    std::ranges::transform(*name, held.begin(), [](char character) {
        return character >= 'A' && character <= 'Z' ? static_cast<char>(character - 'A' + 'a') : character;
    });
    return std::string_view(held.data(), name->size());
}

// The patches of the fields `forEach` hands over, as patches() makes them; `renamed` gives the new name of a
// lower-cased old one, if any.
template <typename Renamed, typename ForEachField>
std::vector<SampleBindingPatch> patchesOf(const fs::path& file, std::int64_t number, std::size_t nameCount,
                                          const Renamed& renamed, const ForEachField& forEach) {
    std::vector<SampleBindingPatch> result;
    // The number and mostly one field per name (exact for a KSF; a KMP's zones rarely share a name), at
    // most the names one capped chunk holds.
    result.reserve(1 + std::min<std::size_t>(nameCount, kMostNamePayloadBytes / kZoneEntryBytes));
    const auto collect = [&](FieldKind kind, std::uint64_t offset, ByteView field) {
        const auto at = static_cast<std::int64_t>(offset);
        if (kind == FieldKind::number) {
            const auto after = SampleChunks::numberBytes(number);
            result.push_back({at, Bytes(field.begin(), field.end()), Bytes(after.begin(), after.end())});
            return;
        }
        std::array<char, kBindingNameBytes> held;
        const std::optional<std::string_view> name =
            lowerCasedAsciiName(field.first<kBindingNameBytes>(), held);
        if (!name) {
            throw SampleReadError::invalidReference();
        }
        const std::optional<std::string_view> newName = renamed(*name);
        if (!newName) {
            throw SampleReadError::invalidReference();
        }
        result.push_back({at, Bytes(field.begin(), field.end()), filename(*newName)});
    };
    namingFile(file, [&] { forEach(collect); });
    // The fields come in file order, so the patches are mostly in order already.
    if (!std::ranges::is_sorted(result, {}, &SampleBindingPatch::offset)) {
        std::ranges::stable_sort(result, {}, &SampleBindingPatch::offset);
    }
    return result;
}

// The renaming of patches() through a map.
auto renamedThrough(const std::map<std::string, std::string>& names) {
    return [&names](std::string_view name) -> std::optional<std::string_view> {
        const auto renamed = names.find(std::string(name));
        if (renamed == names.end()) {
            return std::nullopt;
        }
        return renamed->second;
    };
}

// The renaming of patches() through a list, where the last change of a name counts.
auto renamedThrough(std::span<const NameChange> names) {
    return [names](std::string_view name) -> std::optional<std::string_view> {
        const auto change = std::find_if(names.rbegin(), names.rend(),
                                         [name](const NameChange& change) { return change.oldName == name; });
        if (change == names.rend()) {
            return std::nullopt;
        }
        return change->newName;
    };
}

} // namespace

std::vector<SampleBindingPatch> patches(const fs::path& file, std::int64_t number,
                                        const std::map<std::string, std::string>& names) {
    const bool isKSF = Paths::upperExtension(file) == "KSF";
    if (isKSF) {
        KSFReader::read(file);
    } else {
        KMPReader::read(file);
    }
    const SampleFile sampleFile(file);
    return patchesOf(file, number, names.size(), renamedThrough(names),
                     [&](const auto& collect) { forEachBindingField(sampleFile, isKSF, collect); });
}

std::vector<SampleBindingPatch> patches(const fs::path& file, ByteView head, std::uint64_t size,
                                        std::int64_t number,
                                        const std::map<std::string, std::string>& names) {
    const bool isKSF = Paths::upperExtension(file) == "KSF";
    const HeldChunks chunks(head, size);
    return patchesOf(file, number, names.size(), renamedThrough(names),
                     [&](const auto& collect) { forEachBindingField(chunks, isKSF, collect); });
}

std::vector<SampleBindingPatch> patches(const fs::path& file, ByteView head, std::uint64_t size,
                                        std::int64_t number, std::span<const NameChange> names) {
    const bool isKSF = Paths::upperExtension(file) == "KSF";
    const HeldChunks chunks(head, size);
    return patchesOf(file, number, names.size(), renamedThrough(names),
                     [&](const auto& collect) { forEachBindingField(chunks, isKSF, collect); });
}

Bytes filename(std::string_view name) {
    const std::string_view text = name;
    // A name without "/" is its own last path component, so that test needs no path object. Every refusal
    // is the same error, so the characters are judged in one pass.
    const auto isRefused = [](char character) {
        return character == '/' || character == '\\' || character == '\0' ||
               static_cast<unsigned char>(character) > 0x7F;
    };
    if (text.empty() || text.size() > kBindingNameBytes || std::ranges::any_of(text, isRefused)) {
        throw SampleReadError::invalidReference();
    }
    Bytes field(kBindingNameBytes, 0);
    std::ranges::copy(text, field.begin());
    return field;
}

namespace {

// A digest process() took of a file without writing a copy, remembered for one operation under the file's
// stamp, the direction and the patches.
struct RememberedPatchedDigest {
    std::string value;
};

// What besides the file's stamp decides a pass's digest: the direction and every patch.
std::string passKey(const std::vector<SampleBindingPatch>& patches, PatchDirection direction) {
    std::string key = direction == PatchDirection::restore ? "restore" : "apply";
    for (const SampleBindingPatch& patch : patches) {
        key +=
            "/" + std::to_string(patch.offset) + ":" + hexLower(patch.before) + ":" + hexLower(patch.after);
    }
    return key;
}

PatchDirection opposite(PatchDirection direction) {
    return direction == PatchDirection::apply ? PatchDirection::restore : PatchDirection::apply;
}

// The input's bytes with `patches` applied or undone, handed to `sink` in file order. The bytes at each
// patch must be the ones the direction expects.
void streamPatched(SampleChunks::Stream& stream, const std::vector<SampleBindingPatch>& patches,
                   PatchDirection direction, const SampleChunks::Sink& sink) {
    std::uint64_t position = 0;
    for (const SampleBindingPatch& patch : patches) {
        const Bytes& expected = direction == PatchDirection::restore ? patch.after : patch.before;
        const Bytes& replacement = direction == PatchDirection::restore ? patch.before : patch.after;
        if (patch.offset < 0 || static_cast<std::uint64_t>(patch.offset) < position || expected.empty() ||
            expected.size() != replacement.size() ||
            !fits(stream.size(), static_cast<std::uint64_t>(patch.offset), expected.size())) {
            throw SampleReadError::invalidReference();
        }
        const auto offset = static_cast<std::uint64_t>(patch.offset);
        stream.copy(position, offset - position, sink);
        Bytes found(expected.size());
        stream.read(offset, found);
        if (found != expected) {
            throw SampleReadError::invalidReference();
        }
        sink(replacement);
        position = offset + expected.size();
    }
    stream.copy(position, stream.size() - position, sink);
}

bool changesNoByte(const std::vector<SampleBindingPatch>& patches) {
    return std::ranges::all_of(patches,
                               [](const SampleBindingPatch& patch) { return patch.before == patch.after; });
}

// Whether the file `copy` holds exactly what a second pass over `input` with the same patches gives, the
// input keeping the stamp `stamp` from before the first pass until after the second: then the copy holds
// the bytes the first pass produced. False also when the second pass cannot be made at all; the caller
// then proves the copy by its digest.
bool provenByComparison(const SampleFile& input, const fs::path& copy,
                        const std::vector<SampleBindingPatch>& patches, PatchDirection direction,
                        const std::optional<std::string>& stamp) {
    if (!stamp) {
        return false;
    }
    try {
        FileStager::FileComparison comparison(copy);
        SampleChunks::Stream stream(input);
        streamPatched(stream, patches, direction, [&](ByteView piece) { comparison.compare(piece); });
        return comparison.matchesToEnd() &&
               FileHashScope::operationStamp(input.descriptor(), input.path()) == stamp;
    } catch (const SampleReadError&) {
        return false;
    } catch (const FileError&) {
        return false;
    }
}

// The digest of one pass over `input` without a copy; inside a FileHashScope an unchanged file is read
// once for the same patches and direction.
std::string digestOfPass(const SampleFile& input, const std::vector<SampleBindingPatch>& patches,
                         PatchDirection direction) {
    // A writer proves each merged copy by undoing its patches right after writing it, and the read-back of
    // the finished set proves the same copy the same way: inside one operation an unchanged file is read
    // once for the same patches.
    FileHashEvidence* evidence = FileHashScope::current();
    const auto stampKey = [&]() -> std::optional<std::string> {
        const std::optional<std::string> stamp =
            FileHashScope::operationStamp(input.descriptor(), input.path());
        return stamp ? std::optional(*stamp + "/" + passKey(patches, direction)) : std::nullopt;
    };
    const std::optional<std::string> key = evidence != nullptr ? stampKey() : std::nullopt;
    if (key) {
        std::optional<RememberedPatchedDigest> remembered =
            evidence->remembered<RememberedPatchedDigest>(*key);
        if (remembered && stampKey() == key) {
            return std::move(remembered->value);
        }
    }
    SampleChunks::Stream stream(input);
    SHA256 sha;
    namingFile(input.path(), [&] {
        streamPatched(stream, patches, direction, [&](ByteView piece) { sha.update(piece); });
    });
    std::string digest = hexLower(sha.finish());
    // A digest of bytes that changed while they were read stands for no state of the file.
    if (key && stampKey() == key) {
        evidence->remember(*key, RememberedPatchedDigest{digest});
    }
    return digest;
}

// Writes the copy of `input` with its patches to `target` and proves it. The copy is proven by comparing it
// with a second pass over the input where the operation can tell that the input stayed the same, by its
// digest otherwise. A proven copy undone again is the input, so inside a FileHashScope that knows the
// input's digest the digest of the copy's opposite pass is remembered as well: the writer's proof that the
// copy restores its source and the read-back's proof of the same then read nothing.
std::string writePatched(const SampleFile& input, const fs::path& target,
                         const std::vector<SampleBindingPatch>& patches, PatchDirection direction) {
    FileHashEvidence* evidence = FileHashScope::current();
    const std::optional<std::string> stamp =
        evidence != nullptr ? FileHashScope::operationStamp(input.descriptor(), input.path()) : std::nullopt;
    // Patches that change no byte copy the input as it is: its digest is the input's, once the copy is
    // proven to hold the input's bytes.
    std::optional<std::string> known =
        stamp && changesNoByte(patches) ? evidence->hash(*stamp) : std::nullopt;
    for (;;) {
        SampleChunks::Stream stream(input);
        TemporarySibling temporary(target);
        SHA256 sha;
        namingFile(input.path(), [&] {
            streamPatched(stream, patches, direction, [&](ByteView piece) {
                if (!known) {
                    sha.update(piece);
                }
                temporary.write(piece);
            });
        });
        const bool proven = provenByComparison(input, temporary.path(), patches, direction, stamp);
        if (known && !proven) {
            // Without its proof the input's digest stands for nothing: the copy is made again and hashed.
            known.reset();
            continue;
        }
        const std::string digest = known ? *known : hexLower(sha.finish());
        if (!proven && FileStager::hashFile(temporary.path()) != digest) {
            throw StagingError::copyVerificationFailed();
        }
        temporary.commitWithoutReplacing();
        // The move gives the copy a new stamp; its digest, just proven, stays what the operation knows.
        FileStager::rememberWritten(target, digest);
        if (proven) {
            const std::optional<std::string> inputDigest = evidence->hash(*stamp);
            const std::optional<std::string> copyStamp = FileHashScope::operationStampAt(target);
            if (inputDigest && copyStamp) {
                evidence->remember(*copyStamp + "/" + passKey(patches, opposite(direction)),
                                   RememberedPatchedDigest{*inputDigest});
            }
        }
        return digest;
    }
}

} // namespace

std::string process(const fs::path& input, const std::optional<fs::path>& target,
                    const std::vector<SampleBindingPatch>& patches, PatchDirection direction) {
    if (target && Paths::existsWithoutFollowing(*target)) {
        throw FileError(FileOperation::writing, *target, EEXIST);
    }
    const SampleFile sampleFile(input);
    return target ? writePatched(sampleFile, *target, patches, direction)
                  : digestOfPass(sampleFile, patches, direction);
}

void validate(const fs::path& file, const SingleBankFile& record, const std::vector<SingleBankFile>& files) {
    const bool isKSF = record.path.ends_with(".KSF");
    const SampleFile sampleFile(file);
    std::set<std::int64_t> visited;
    forEachBindingField(sampleFile, isKSF, [&](FieldKind kind, std::uint64_t offset, ByteView field) {
        const auto at = static_cast<std::int64_t>(offset);
        if (!visited.insert(at).second) {
            throw SampleReadError::invalidReference();
        }
        const auto patch = std::ranges::find(record.patches, at, &SampleBindingPatch::offset);
        if (patch == record.patches.end() || !std::ranges::equal(patch->after, field)) {
            throw SampleReadError::invalidReference();
        }
        if (kind == FieldKind::number) {
            checkNumber(*patch, record);
        } else {
            checkName(kind, *patch, record, files);
        }
    });
    std::set<std::int64_t> patched;
    for (const SampleBindingPatch& patch : record.patches) {
        patched.insert(patch.offset);
    }
    if (visited.size() != record.patches.size() || visited != patched) {
        throw SampleReadError::invalidReference();
    }
}

} // namespace tessaro::KorgSampleBindingWriter
