#pragma once

#include "Support/Bytes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace tessaro::test {

// KGE files built in code: the "KORG" header, then the four families with their banks. The layout is
// written down here on its own so that a wrong constant in the reader cannot hide behind the same
// constant in its fixture.
namespace KGEFixture {

inline constexpr std::size_t kFileHeaderBytes = 44;
inline constexpr std::size_t kChunkHeaderBytes = 12;
inline constexpr std::size_t kBankHeadersBytes = 52; // chunk header, then the 40-byte bank header
inline constexpr std::size_t kBankNameOffset = 28;   // from the bank tag

struct Family {
    std::string_view tag;
    std::string_view bankTag;
    std::size_t bankCount;
    std::uint32_t recordBytes;
};

inline constexpr std::array<Family, 4> kFamilies{{
    {"GENM", "GENB", 12, 32},
    {"TPNM", "TPNB", 4, 0},
    {"GEDT", "GEDB", 12, 2512},
    {"TPDT", "TPDB", 4, 66948},
}};

// Record count of every bank of each family, in file order. All zero gives the smallest valid file.
using RecordCounts = std::array<std::uint32_t, 4>;

// A valid file. Record bytes follow a pattern that differs between banks, so equal digests mean equal
// banks; bytes 16–31 and 40–43 are zero.
Bytes build(const RecordCounts& counts = {});

// Offsets into a file that build(counts) made: of a family chunk's tag and of a bank chunk's tag.
std::size_t familyOffset(const RecordCounts& counts, std::size_t family);
std::size_t bankOffset(const RecordCounts& counts, std::size_t family, std::size_t bank);

// Every user GE bank full (128 name and 128 data records), template banks empty: the layout the record
// split accepts.
inline constexpr RecordCounts kFullGEBanks{128, 0, 128, 0};

// Offsets of user GE `number` (2048–3583) in a file that build(counts) made: its name record and its data
// record.
std::size_t geNameOffset(const RecordCounts& counts, std::uint32_t number);
std::size_t geDataOffset(const RecordCounts& counts, std::uint32_t number);

// Overwrites user GE `number` of such a file: every name and data byte becomes `fill`.
void setGE(Bytes& file, const RecordCounts& counts, std::uint32_t number, std::uint8_t fill);

} // namespace KGEFixture

} // namespace tessaro::test
