#pragma once

#include "PCG/PCGChunk.h"
#include "PCG/PCGSecondaryAddress.h"
#include "Support/Bytes.h"

#include <filesystem>
#include <string>
#include <vector>

namespace tessaro {

// One wave sequence or drum kit of a PCG file with its stored name.
struct PCGSecondaryCatalogEntry {
    PCGSecondaryAddress address;
    std::string name; // the 24-byte name up to its first zero byte, ISO Latin-1, blanks and tabs trimmed

    const PCGSecondaryAddress& id() const noexcept { return address; }
    // "INT" for bank 0, "U-A" … "U-GG" for banks 1–14; empty for any other bank.
    std::string bankLabel() const;
    // The bank label and the index with at least three digits: "INT 149", "U-GG 031".
    std::string addressLabel() const;

    bool operator==(const PCGSecondaryCatalogEntry&) const = default;
};

// The wave sequences and drum kits a PCG file holds, named as stored.
namespace PCGSecondaryCatalogReader {

// The name a record stores in its first 24 bytes, as the catalog lists it (see PCGSecondaryCatalogEntry).
std::string name(ByteView record);

// Every place of every bank below the root's "WSQ1" and "DKT1" containers (as many places as the bank
// number gives, whatever the bank header counts), drum kits first, then wave sequences, each kind by flat
// number. SampleReadError unsupportedLayout for a bank chunk under 12 payload bytes or with a code other
// than 0 and 0x20000–0x2000D; the record reader's errors pass through. All or nothing.
std::vector<PCGSecondaryCatalogEntry> entries(const PCGChunk& root, ByteView data);

// The same of the file at `path`, read and fully validated first; those errors pass through.
std::vector<PCGSecondaryCatalogEntry> read(const std::filesystem::path& path);

} // namespace PCGSecondaryCatalogReader

} // namespace tessaro
