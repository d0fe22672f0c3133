#pragma once

#include "PCG/PCGChunkReader.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

// The steps the slot and object copy writers share to make a verified copy of a PCG file: the checks of
// the destination against the source, the places of slot records and names in the set-list bank and its
// name directory, the checksum renewal, intermediate files, and the write into a temporary sibling that is
// read back before it is moved into place. The source is never written.
namespace tessaro::PCGSlotRewrite {

enum class DestinationProblem { isSource, insideSourceFolder, exists };

// The first problem of writing to `destination` a copy of `source`: the destination resolves (links
// followed) to the source file; it lies inside the source's folder or below it; something, even a
// dangling link, already exists there. Absent when there is none. FileError when a path cannot be
// resolved or inspected.
std::optional<DestinationProblem> destinationProblem(const std::filesystem::path& source,
                                                     const std::filesystem::path& destination);

// The source read whole and parsed, after it passed the full validation of the set-list reader; its
// FileError, PCGReadError and PCGSetListError pass through.
PCGFile readValidated(const std::filesystem::path& source);

// The set-list bank and the name directory of a file; absent unless the tree holds exactly one of each.
struct SetlistChunks {
    const PCGChunk* bank = nullptr;      // "SBK1"
    const PCGChunk* directory = nullptr; // "SDB1"
};
std::optional<SetlistChunks> setlistChunks(const PCGChunk& root);

// A byte range of a file.
struct Field {
    std::uint64_t offset = 0;
    std::size_t length = 0;

    bool operator==(const Field&) const = default;
};

// Places of set list `setlist` and its slot `slot` (both 0–127) by the fixed shapes of the two chunks.
// Whether a place lies in its chunk is asked with `lies`.
Field slotRecord(const PCGChunk& bank, int setlist, int slot);
Field directorySlotName(const PCGChunk& directory, int setlist, int slot);
Field setlistName(const PCGChunk& bank, int setlist);
Field directorySetlistName(const PCGChunk& directory, int setlist);
// The 16-byte settings tail at the end of set list `setlist`'s record.
Field setlistTail(const PCGChunk& bank, int setlist);

// Whether the field lies inside the chunk's payload and inside the data.
bool lies(const Field& field, const PCGChunk& chunk, ByteView data);
// The field's bytes equal `expected` (lengths included); false for a field outside the data.
bool holds(ByteView data, const Field& field, ByteView expected);
// Stores `bytes` (at most the field's length) at the field's offset; the field must lie in the data.
void put(Bytes& data, const Field& field, ByteView bytes);

// Stores the 8-bit sum of each chunk's payload in its checksum byte.
void renewChecksums(Bytes& data, const SetlistChunks& chunks);
// The same for one chunk of any tag; it must lie in the data.
void renewChecksum(Bytes& data, const PCGChunk& chunk);

// A name for a file that one step of a write produces and a later step reads, such as the objects file of
// a linked copy: ".<random UUID>.<role>.tmp" in the destination's folder, hidden and ending ".tmp" like every
// temporary, so that a crash never leaves a file behind that an instrument would list. Nothing is created;
// whatever then exists under the name is removed when the object ends, whatever the outcome (a failure to
// remove is ignored).
class IntermediateFile {
public:
    IntermediateFile(const std::filesystem::path& destination, std::string_view role);
    ~IntermediateFile();
    IntermediateFile(const IntermediateFile&) = delete;
    IntermediateFile& operator=(const IntermediateFile&) = delete;

    const std::filesystem::path& path() const noexcept { return path_; }

private:
    std::filesystem::path path_;
};

// Writes `data` into a new temporary sibling of `destination`, reads it back whole and parses it, hands
// the result to `verify` (which validates and compares, throwing the writer's error), then calls
// `beforeMove` (the writer's last checks, such as the destination test) and moves the temporary to the
// destination without replacing anything there. Every way out other than the move removes the temporary.
// FileError for write, read and move failures; PCGReadError for a container that does not parse.
void writeVerified(const std::filesystem::path& destination, ByteView data,
                   const std::function<void(const PCGFile& written)>& verify,
                   const std::function<void()>& beforeMove);

// For tests only: a function that writeVerified calls with the destination after `verify` and before
// `beforeMove`, so that a test can put something at the destination while a write runs or look at what its
// folder holds then. Null (the default) calls nothing. Returns the previous observer.
using VerifiedCopyObserver = void (*)(const std::filesystem::path& destination);
VerifiedCopyObserver replaceVerifiedCopyObserver(VerifiedCopyObserver observer) noexcept;

} // namespace tessaro::PCGSlotRewrite
