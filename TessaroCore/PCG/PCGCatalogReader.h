#pragma once

#include "PCG/PCGChunk.h"
#include "PCG/PCGObjectAddress.h"
#include "Support/SharedText.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tessaro {

// One program or combi of a PCG file.
struct PCGCatalogEntry {
    PCGObjectAddress address;
    SharedText name;                        // trimmed; empty when the name field holds only blanks
    std::optional<PCGProgramEngine> engine; // hd1 for "PBK1", exi for "MBK1", absent for combis

    const PCGObjectAddress& id() const noexcept { return address; }

    bool operator==(const PCGCatalogEntry&) const = default;
};

// Lists the programs and combis of a PCG file from its bank headers and record names.
namespace PCGCatalogReader {

// Every record of the "PBK1", "MBK1" and "CBK1" banks that are direct children of a top-level "PRG1" or
// "CMB1" in `data`, the buffer `root` was parsed from; banks elsewhere are passed over. Sorted by address,
// stably: combis before programs, then bank id, then index. A bank that does not hold exactly 128 records
// of at least 24 bytes, or whose code names no bank, fails the whole listing with PCGSetListError
// unsupportedLayout. Does not validate the file (PCGSetListReader::validate does) and so does not refuse
// a bank id that occurs twice.
std::vector<PCGCatalogEntry> entries(const PCGChunk& root, ByteView data);

// Reads the file whole, parses and validates it, then lists it. FileError, PCGReadError and
// PCGSetListError pass through unchanged.
std::vector<PCGCatalogEntry> read(const std::filesystem::path& path);

} // namespace PCGCatalogReader

} // namespace tessaro
