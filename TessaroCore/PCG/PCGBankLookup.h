#pragma once

#include "PCG/PCGChunk.h"
#include "PCG/PCGObjectAddress.h"
#include "Support/Bytes.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace tessaro {

// Where the record of one program or combi lies in a PCG file's bytes.
struct PCGRecordLocation {
    const PCGChunk* bank = nullptr; // the bank chunk holding the record, a node of the tree searched
    std::uint64_t offset = 0;       // file offset of the record's first byte
    std::uint32_t bytes = 0;        // the bank's record size: 4,960 for a program, 7,810 for a combi

    // The record's bytes inside the buffer the location was found in.
    ByteView record(ByteView data) const { return slice(data, offset, bytes); }

    bool operator==(const PCGRecordLocation&) const = default;
};

// Finding one record bank of a PCG file by the code in its bank header, the way the instrument names its
// banks. The readers of single records share it; each applies its own tag, count and size rules and its
// own error to what it finds.
namespace PCGBankLookup {

// The engine of the programs a bank chunk tagged `tag` holds: hd1 for "PBK1", exi for "MBK1"; no value for
// any other tag, combi banks included.
std::optional<PCGProgramEngine> programEngine(std::string_view tag) noexcept;

// The first direct child of `parent` tagged `tag`, or null.
const PCGChunk* firstChild(const PCGChunk& parent, std::string_view tag) noexcept;

// The first child of `container`, whatever its tag, whose payload is long enough for a bank header and
// whose header carries `code`; children too short for a header are passed over. Null when none matches,
// and also when a header to compare lies outside `data`: the tree was then not parsed from these bytes,
// and nothing after that point can be trusted.
const PCGChunk* bankWithCode(const PCGChunk& container, std::uint32_t code, ByteView data);

// The bank chunk that names itself the bank of `address`: the first child, whatever its tag and shape, of
// the root's first "PRG1" (programs) or "CMB1" (combis) whose header carries the bank's code; later banks
// with the same code are never looked at. Null for an address no PCG holds (see isSupportedSource), a
// missing container or bank, and where bankWithCode gives null. Each caller applies its own shape rule.
const PCGChunk* bankOf(const PCGObjectAddress& address, ByteView data, const PCGChunk& root);

// The record of `address` for the copy writers, which take records only from and into a whole bank: the
// bank bankOf() finds must be tagged "CBK1" (combis) or "PBK1" / "MBK1" (programs) and hold exactly 128
// records of `recordBytes` each, or, when `recordBytes` is absent, of any size the bank declares from 24 to
// kMaximumCopiedRecordBytes, its payload exactly the bank header and the records. Absent when any rule
// fails, so that each writer raises its own error.
// Over three times a program record: room for any program or combi record, and a bound on what a
// bank that declares its own size makes a writer compare and copy per record.
inline constexpr std::uint32_t kMaximumCopiedRecordBytes = 16'384;
std::optional<PCGRecordLocation> locateInWholeBank(const PCGObjectAddress& address, ByteView data,
                                                   const PCGChunk& root,
                                                   std::optional<std::uint32_t> recordBytes);

// The record of a program or combi: the bank with the address's code among the children of the root's
// first "PRG1" or "CMB1" (found by code alone, so HD-1 and EXi banks alike), which must hold records of
// 4,960 (programs) or 7,810 bytes (combis) and a record at the address's index, inside `data`. The one
// lookup of a record by address for every reader that needs its place in the file. Throws
// PCGSetListError::unsupportedLayout for an address no PCG holds (index above 127, program banks 6–16,
// combi banks above 13), a missing container or bank, another record size, a malformed bank header, an
// index beyond the bank's count or a bank outside `data`. The location points into `root`.
PCGRecordLocation locate(const PCGObjectAddress& address, ByteView data, const PCGChunk& root);

} // namespace PCGBankLookup

} // namespace tessaro
