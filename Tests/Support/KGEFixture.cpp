/*
 * Builds KGE files in memory and works out where their parts lie. build writes front to back into
 * one growing buffer, the file header first and then each family with its banks, and fills in the
 * body size last. The offset functions repeat the same arithmetic without looking at the bytes, so
 * they need the very counts the file was built with. setGE relies on them to overwrite one entry
 * in both the name and the data family.
 */
#include "Tests/Support/KGEFixture.h"

#include <algorithm>
#include <string>

namespace tessaro::test::KGEFixture {

namespace {

void appendTag(Bytes& bytes, std::string_view tag) {
    bytes.insert(bytes.end(), tag.begin(), tag.end());
}

void appendU32(Bytes& bytes, std::uint32_t value) {
    bytes.push_back(static_cast<std::uint8_t>(value >> 24));
    bytes.push_back(static_cast<std::uint8_t>(value >> 16));
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
    bytes.push_back(static_cast<std::uint8_t>(value));
}

// Size of a whole bank with its headers: 128 records of 32 bytes give 52 + 4096 = 4148. An empty
// bank still takes 52 bytes.
std::size_t bankBytes(const RecordCounts& counts, std::size_t family) {
    return kBankHeadersBytes + std::size_t{counts[family]} * kFamilies[family].recordBytes;
}

void appendBank(Bytes& bytes, std::size_t family, std::size_t bank, std::uint32_t recordCount) {
    const Family& layout = kFamilies[family];
    appendTag(bytes, layout.bankTag);
    // The size leaves out the bank's first 12 bytes (tag, size and the four fixed bytes), so it is
    // 12 less than bankBytes.
    appendU32(bytes, static_cast<std::uint32_t>(40 + std::size_t{recordCount} * layout.recordBytes));
    bytes.insert(bytes.end(), {0x00, 0x00, 0x02, 0x00});
    appendU32(bytes, recordCount);
    appendU32(bytes, layout.recordBytes);
    appendU32(bytes, static_cast<std::uint32_t>(bank));
    appendU32(bytes, 24);
    const std::string name = "Bank U-" + std::string(1, static_cast<char>('A' + bank));
    bytes.insert(bytes.end(), name.begin(), name.end());
    // "Bank U-A" has 8 characters, so 16 zeros fill the 24-byte field.
    bytes.insert(bytes.end(), 24 - name.size(), 0);
    const std::size_t records = std::size_t{recordCount} * layout.recordBytes;
    for (std::size_t i = 0; i < records; ++i) {
        // The cast keeps the sum modulo 256: family 2, bank 1 starts at 122 + 17 = 139. Within a
        // bank the pattern repeats every 256 bytes, so 32-byte name records eight apart are equal.
        bytes.push_back(static_cast<std::uint8_t>(family * 61 + bank * 17 + i));
    }
}

} // namespace

Bytes build(const RecordCounts& counts) {
    Bytes bytes{'K', 'O', 'R', 'G', 0x68, 0x05};
    bytes.resize(32, 0);
    appendTag(bytes, "KGE1");
    appendU32(bytes, 0); // body size, set below
    bytes.resize(kFileHeaderBytes, 0);
    for (std::size_t family = 0; family < kFamilies.size(); ++family) {
        appendTag(bytes, kFamilies[family].tag);
        appendU32(bytes, static_cast<std::uint32_t>(kFamilies[family].bankCount * bankBytes(counts, family)));
        bytes.insert(bytes.end(), {0x00, 0x00, 0x04, 0x00});
        for (std::size_t bank = 0; bank < kFamilies[family].bankCount; ++bank) {
            appendBank(bytes, family, bank, counts[family]);
        }
    }
    // The total is known only now. The size sits behind the "KGE1" tag at 32 and does not count
    // the 44 header bytes.
    BigEndian::putU32(bytes, 36, static_cast<std::uint32_t>(bytes.size() - kFileHeaderBytes));
    return bytes;
}

// Sums the families before this one; with all counts zero, family 1 starts at 44 + 12 + 12 × 52 =
// 680.
std::size_t familyOffset(const RecordCounts& counts, std::size_t family) {
    std::size_t offset = kFileHeaderBytes;
    for (std::size_t before = 0; before < family; ++before) {
        offset += kChunkHeaderBytes + kFamilies[before].bankCount * bankBytes(counts, before);
    }
    return offset;
}

std::size_t bankOffset(const RecordCounts& counts, std::size_t family, std::size_t bank) {
    return familyOffset(counts, family) + kChunkHeaderBytes + bank * bankBytes(counts, family);
}

std::size_t geNameOffset(const RecordCounts& counts, std::uint32_t number) {
    // Number 2177 is 129 past the first, so bank 1, place 1; with kFullGEBanks its name record
    // starts at 4204 + 52 + 32 = 4288. A number below 2048 would wrap in the unsigned subtraction.
    const std::uint32_t bank = (number - 2048) / 128;
    const std::uint32_t place = (number - 2048) % 128;
    return bankOffset(counts, 0, bank) + kBankHeadersBytes + std::size_t{place} * kFamilies[0].recordBytes;
}

std::size_t geDataOffset(const RecordCounts& counts, std::uint32_t number) {
    const std::uint32_t bank = (number - 2048) / 128;
    const std::uint32_t place = (number - 2048) % 128;
    return bankOffset(counts, 2, bank) + kBankHeadersBytes + std::size_t{place} * kFamilies[2].recordBytes;
}

// The counts of families 0 and 2 must both reach the entry's place in its bank, or the fill lands
// outside that bank's records.
void setGE(Bytes& file, const RecordCounts& counts, std::uint32_t number, std::uint8_t fill) {
    std::fill_n(file.begin() + static_cast<std::ptrdiff_t>(geNameOffset(counts, number)),
                kFamilies[0].recordBytes, fill);
    std::fill_n(file.begin() + static_cast<std::ptrdiff_t>(geDataOffset(counts, number)),
                kFamilies[2].recordBytes, fill);
}

} // namespace tessaro::test::KGEFixture
