#pragma once

#include "PCG/PCGChunk.h"
#include "PCG/PCGTimbreSettings.h"
#include "Support/Bytes.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace tessaro {

// One timbre of a combi: the program it plays, its status and its mix and range settings.
struct PCGTimbreReference {
    int timbre = 0;                            // 0–15, in record order
    std::uint64_t offset = 0;                  // file offset of the timbre's 188-byte block
    int statusCode = 0;                        // 0–7; the window names 0 Off, 1 INT, 2 BTH, 3 EXT, 4 EX2
    int programBankID = 0;                     // as stored, in the bank numbering of PCGObjectAddress
    int programIndex = 0;                      // 0–255 as stored
    std::optional<PCGTimbreSettings> settings; // absent when PCGTimbreSettings::read refuses the block

    // The timbre plays its program on the instrument itself (status 1 or 2).
    bool requiresInternalProgram() const noexcept;
    // As requiresInternalProgram, but only for a timbre that is not muted: a muted timbre's program is not
    // carried along with the combi. A timbre without settings counts as not muted.
    bool requiresImportedProgram() const noexcept;

    bool operator==(const PCGTimbreReference&) const = default;
};

// Reads the timbres of one combi record. Only reads; holds no state.
namespace PCGCombiReader {

inline constexpr std::uint32_t kRecordsPerBank = 128;
inline constexpr std::uint32_t kRecordBytes = 7810;
inline constexpr std::size_t kTimbres = 16;
inline constexpr std::size_t kTimbreBlocksOffset = 4802; // in the record; the blocks fill it to its end

// The first three bytes of a timbre block, which name its program; the rest belongs to PCGTimbreSettings.
inline constexpr std::size_t kTimbreProgramIndexOffset = 0;
inline constexpr std::size_t kTimbreProgramBankOffset = 1; // in the bank numbering of PCGObjectAddress
inline constexpr std::size_t kTimbreStatusOffset = 2;      // bits 5–7; bits 0–4 are the MIDI channel
inline constexpr int kTimbreStatusShift = 5;

static_assert(kTimbreBlocksOffset + kTimbres * PCGTimbreSettings::kBlockBytes == kRecordBytes);

// One timbre decoded from its 188-byte block: number `number` (0–15), found at file offset `offset`.
// A block whose settings do not decode gives a reference without settings; a block of another size is
// PCGSetListError unsupportedLayout.
PCGTimbreReference timbre(ByteView block, int number, std::uint64_t offset);

// The 16 timbres of combi `index` (0–127) of combi bank `bankID` (0–13), in timbre order, from `data`,
// the buffer `root` was parsed from. The bank is the first child of the first "CMB1" whose bank header
// carries the bank's code; it alone must hold 128 records of 7,810 bytes, a later bank with the same
// code is never looked at. Every refusal, including a tree that does not fit `data`, is PCGSetListError
// unsupportedLayout; a timbre block that does not decode is no error but a reference without settings.
std::vector<PCGTimbreReference> timbres(const PCGChunk& root, ByteView data, std::int64_t bankID,
                                        std::int64_t index);

// The whole record of the same combi, in place in `data`, with the same checks and errors.
ByteView record(const PCGChunk& root, ByteView data, std::int64_t bankID, std::int64_t index);

// The same from the file at `path`, read whole and parsed with PCGChunkReader (its FileError and
// PCGReadError pass through). The file's checksums and set lists are not validated.
std::vector<PCGTimbreReference> timbres(const std::filesystem::path& path, std::int64_t bankID,
                                        std::int64_t index);

} // namespace PCGCombiReader

} // namespace tessaro
