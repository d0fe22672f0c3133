#pragma once

#include "PCG/PCGChunk.h"
#include "PCG/PCGSecondaryAddress.h"
#include "Samples/SampleBankIdentity.h"
#include "Support/Bytes.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace tessaro {

// One sample reference inside a wave-sequence or drum-kit record, with the places a rewrite needs.
struct PCGSecondarySample {
    int element = 0; // wave sequence: the step 0–63; drum kit: key × 8 + slot, 0–1023
    SampleBankIdentity bank;
    int number = 0;                // multisample or sample number inside the bank, 0–65535
    std::size_t numberOffset = 0;  // record offset of the 16-bit little-endian number
    std::size_t bankBitOffset = 0; // record bit offset of the 128-bit bank id, a multiple of 8

    bool operator==(const PCGSecondarySample&) const = default;
};

// A record found in a PCG file.
struct PCGSecondaryRecord {
    Bytes bytes;              // the record's own copy, indexed from 0
    std::uint64_t offset = 0; // file offset of the record's first byte
    PCGChunk bank;            // the bank chunk that holds it

    bool operator==(const PCGSecondaryRecord&) const = default;
};

namespace PCGSecondaryReader {

inline constexpr std::size_t kWaveSequenceRecordBytes = 2216;
inline constexpr std::size_t kDrumKitRecordBytes = 38424;

// The record of `address` in a PCG's bytes and the chunk tree PCGChunkReader parsed from them. The
// bank is looked for by its bank code among the children of the first "WSQ1" or "DKT1" below the root
// only. Throws SampleReadError: invalidReference for an invalid address (before anything is searched),
// a missing container or a missing bank; unsupportedLayout when the bank found has the wrong tag,
// count, record size or payload size, or when the tree claims bytes that `data` does not hold.
PCGSecondaryRecord record(const PCGSecondaryAddress& address, ByteView data, const PCGChunk& root);
// The same record in place, a view into `data`, with the same checks and errors: for callers that only
// read it and would otherwise copy up to 38,424 bytes per record.
ByteView recordView(const PCGSecondaryAddress& address, ByteView data, const PCGChunk& root);

// The record's bytes, read from the file at `path` afresh on every call. The file's FileError and
// PCGReadError pass through unchanged; otherwise throws as the operation above.
Bytes record(const PCGSecondaryAddress& address, const std::filesystem::path& path);

// The sample references of one record, in ascending element order. Throws SampleReadError:
// unsupportedLayout for a record of the wrong length, a wave-sequence step position of 64 or more or a
// visited step of type 3; invalidReference when a reference's bank id is refused by SampleBankIdentity.
// Any failure returns nothing, not even the references decoded before it.
std::vector<PCGSecondarySample> samples(ByteView record, PCGSecondaryKind kind);

} // namespace PCGSecondaryReader

} // namespace tessaro
