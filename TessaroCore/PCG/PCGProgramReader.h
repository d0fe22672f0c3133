#pragma once

#include "PCG/PCGChunk.h"
#include "PCG/PCGProgramLayout.h"
#include "Support/Bytes.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tessaro {

// One sample zone of one oscillator of an HD-1 program.
struct PCGZoneReference {
    int oscillator = 0;          // 0 or 1
    int zone = 0;                // 0–7
    std::uint64_t offset = 0;    // of the zone's 22 bytes: in the file, or in the record for a bare record
    int mode = 0;                // 0 unused, 1 multisample, 2 wave sequence, 3 means nothing
    std::string bankIdentityHex; // zone bytes 1–16, 32 lower-case hex digits: the sample bank's identity
    int multisampleIndexCandidate = 0;             // zone bytes 18–19, little-endian
    std::optional<int> waveSequenceIndexCandidate; // the same number, present only in mode 2
    std::string raw22Hex;                          // all 22 bytes, 44 lower-case hex digits

    // For a bank of the instrument's own form ("KORG", eight zero bytes, "MS", then two bytes): those
    // last two bytes as a big-endian number. Absent for every other identity.
    std::optional<int> korgMSBankCode() const;

    bool operator==(const PCGZoneReference&) const = default;
};

// Reads the sample zones of HD-1 program records. Only reads; holds no state.
namespace PCGProgramReader {

// The record layout, under the names the reader's callers know it by.
using PCGProgramLayout::kOscillatorBlockBytes;
using PCGProgramLayout::kOscillatorBlocksOffset;
using PCGProgramLayout::kOscillators;
using PCGProgramLayout::kRecordBytes;
using PCGProgramLayout::kRecordsPerBank;
using PCGProgramLayout::kZoneBankBytes;
using PCGProgramLayout::kZoneBankOffset;
using PCGProgramLayout::kZoneBytes;
using PCGProgramLayout::kZoneModeMask;
using PCGProgramLayout::kZoneModeOffset;
using PCGProgramLayout::kZoneNumberOffset;
using PCGProgramLayout::kZonesPerOscillator;
using PCGProgramLayout::zoneOffset;

// The 16 zones of program `index` (0–127) of program bank `bankID` (0–5 or 17–30), oscillator 0 zones
// 0–7 then oscillator 1, with file offsets, from `data`, the buffer `root` was parsed from. The bank is
// the first child of the first "PRG1" whose bank header carries the bank's code; it must be an HD-1
// bank ("PBK1") of 128 records of 4,960 bytes. Every refusal, an EXi bank and a tree that does not fit
// `data` included, is PCGSetListError unsupportedLayout.
std::vector<PCGZoneReference> zones(const PCGChunk& root, ByteView data, std::int64_t bankID,
                                    std::int64_t index);

// The same from the file at `path`, read whole and parsed with PCGChunkReader (its FileError and
// PCGReadError pass through). The file's checksums and set lists are not validated.
std::vector<PCGZoneReference> zones(const std::filesystem::path& path, std::int64_t bankID,
                                    std::int64_t index);

// The 16 zones of one program record of any engine, with offsets within the record. A buffer that is not
// exactly kRecordBytes long fails with SampleReadError unsupportedLayout.
std::vector<PCGZoneReference> zones(ByteView record);

// The zones of the first `oscillators` oscillators of one program record (none, one, or both for 2 and
// more), in the order and form zones(record) gives them, for a caller that reads only the oscillators the
// program plays; the same refusal of a buffer that is not exactly kRecordBytes long.
std::vector<PCGZoneReference> zones(ByteView record, std::size_t oscillators);

} // namespace PCGProgramReader

} // namespace tessaro
