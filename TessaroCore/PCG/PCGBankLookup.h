#pragma once

#include "PCG/PCGChunk.h"
#include "PCG/PCGObjectAddress.h"
#include "Support/Bytes.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace tessaro {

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

} // namespace PCGBankLookup

} // namespace tessaro
