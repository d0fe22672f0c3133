/*
 * Checks a KGE file against one fixed layout and reports its banks, either as positions or with
 * digests. Control runs from read() through readFile() and parse() to layout(), which walks the
 * families in a fixed order and lets each family walk its banks. Each step returns the offset at
 * which the next one must start, so gaps and leftover bytes are refused rather than skipped.
 * Lengths are compared with the bytes that remain before they are used. A departure from the
 * layout throws, so no partial list reaches the caller.
 */
#include "Samples/KGEBankReader.h"

#include "Support/Cancellation.h"
#include "Support/Files.h"
#include "Support/Latin1.h"
#include "Support/SHA256.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <fmt/format.h>

namespace tessaro {

KGEReadError::KGEReadError(Case errorCase)
    : FileContentError("Die KGE-Datei ist ungültig: Größe, Dateikopf oder GE-Bänke weichen vom Format des "
                       "Kronos ab."),
      case_(errorCase) {}

std::string KGEReadError::describeInFile(const std::string& fileName) const {
    return fmt::format(
        "„{}“ ist keine gültige KGE-Datei: Größe, Dateikopf oder GE-Bänke weichen vom Format des "
        "Kronos ab.",
        fileName);
}

// Searches in file order and copies the block out, so the result does not depend on the index
// staying alive.
std::optional<KGEBankBlock> KGEIndex::bank(std::string_view family, std::int64_t bankID) const {
    const auto found = std::find_if(banks.begin(), banks.end(), [&](const KGEBankBlock& block) {
        return block.family == family && block.bankID == bankID;
    });
    return found == banks.end() ? std::nullopt : std::optional<KGEBankBlock>(*found);
}

namespace KGEBankReader {

namespace {

// File header: "KORG", 0x68, 0x05 and ten zero bytes; bytes 16–31 are not examined.
constexpr std::array<std::uint8_t, 16> kFileMagic{'K', 'O', 'R', 'G', 0x68, 0x05, 0, 0,
                                                  0,   0,   0,   0,   0,    0,    0, 0};
constexpr std::size_t kBodyTagOffset = 32;
constexpr std::size_t kBodySizeOffset = 36;
constexpr std::size_t kFileHeaderBytes = 44; // bytes 40–43 are not examined

constexpr std::size_t kKGEChunkHeaderBytes = 12; // tag, size, fixed marker
constexpr std::array<std::uint8_t, 4> kFamilyMarker{0x00, 0x00, 0x04, 0x00};
constexpr std::array<std::uint8_t, 4> kBankMarker{0x00, 0x00, 0x02, 0x00};

// Bank chunk fields, counted from the bank tag.
constexpr std::size_t kRecordCountOffset = 12;
constexpr std::size_t kRecordSizeOffset = 16;
constexpr std::size_t kBankNumberOffset = 20;
constexpr std::size_t kNameWidthOffset = 24;
constexpr std::size_t kNameOffset = 28;
constexpr std::size_t kKGENameBytes = 24;
constexpr std::size_t kBankHeadersBytes = kNameOffset + kKGENameBytes; // 52: chunk and bank headers
// The size field of a bank does not count the 12 bytes of chunk header, hence 52 - 12 = 40.
constexpr std::uint64_t kBankHeaderBytes = kBankHeadersBytes - kKGEChunkHeaderBytes; // 40, counted in S

// What the layout fixes for one family: its tags, how many banks must follow, and the record size
// each bank must state. A record size of 0 means that the bank chunks hold headers only.
struct Family {
    std::string_view tag;
    std::string_view bankTag;
    std::uint32_t bankCount;
    std::uint32_t recordBytes;
};

// The four families in the order the file holds them.
constexpr std::array<Family, 4> kFamilies{{
    {"GENM", "GENB", 12, 32},
    {"TPNM", "TPNB", 4, 0},
    {"GEDT", "GEDB", 12, 2'512},
    {"TPDT", "TPDB", 4, 66'948},
}};

// Does no bounds check: the caller must already know that the whole tag lies inside `bytes`. The
// same holds for hasBytes().
bool hasTag(ByteView bytes, std::size_t offset, std::string_view tag) {
    return std::equal(
        tag.begin(), tag.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset),
        [](char expected, std::uint8_t actual) { return static_cast<std::uint8_t>(expected) == actual; });
}

bool hasBytes(ByteView bytes, std::size_t offset, std::span<const std::uint8_t> expected) {
    return std::equal(expected.begin(), expected.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
}

[[noreturn]] void refuse() {
    throw KGEReadError::unsupportedLayout();
}

// The letter of bank `bankNumber` in its name: "Bank U-A" for bank 0.
std::string bankName(std::uint32_t bankNumber) {
    // The families have at most 12 banks, so the letters run from A to L.
    return "Bank U-" + std::string(1, static_cast<char>('A' + bankNumber));
}

// Checks the bank chunk at `position`, which must end at or before `familyEnd`; returns the bank's end.
std::size_t readBank(ByteView bytes, std::size_t position, std::size_t familyEnd, const Family& family,
                     std::uint32_t bankNumber, std::vector<KGEBankLocation>& banks) {
    // `position` never passes `familyEnd`, so the subtraction cannot wrap. With these 52 bytes
    // present, all the header fields below can be read without further checks.
    if (familyEnd - position < kBankHeadersBytes) {
        refuse();
    }
    if (!hasTag(bytes, position, family.bankTag)) {
        refuse();
    }
    const std::uint64_t size = BigEndian::u32(bytes, position + 4);
    // The lower bound keeps the header and name inside the chunk, the upper bound keeps the chunk
    // inside its family. The right side cannot wrap, as at least 52 bytes remain here.
    if (size < kBankHeaderBytes || size > familyEnd - position - kKGEChunkHeaderBytes) {
        refuse();
    }
    if (!hasBytes(bytes, position + 8, kBankMarker)) {
        refuse();
    }
    // Banks must appear in ascending order without a gap, because the number stored here has to
    // equal the loop counter of readFamily().
    if (BigEndian::u32(bytes, position + kBankNumberOffset) != bankNumber ||
        BigEndian::u32(bytes, position + kRecordSizeOffset) != family.recordBytes ||
        BigEndian::u32(bytes, position + kNameWidthOffset) != kKGENameBytes) {
        refuse();
    }
    // Both factors are below 2^32, so the product cannot overflow 64 bits.
    const std::uint64_t recordCount = BigEndian::u32(bytes, position + kRecordCountOffset);
    // Size and record count must agree exactly. A "GENM" bank of 10 records needs 10 * 32 + 40 =
    // 360 here, which makes a chunk of 372 bytes. For a record size of 0 the size must be 40,
    // whatever the count says.
    if (size != recordCount * family.recordBytes + kBankHeaderBytes) {
        refuse();
    }
    // The name has to match the number as well: bank 2 must be called "Bank U-C".
    if (Latin1::decodeName(slice(bytes, position + kNameOffset, kKGENameBytes)) != bankName(bankNumber)) {
        refuse();
    }
    const std::size_t chunkBytes = kKGEChunkHeaderBytes + static_cast<std::size_t>(size);
    // The family view points to the constant table and not into `bytes`, so it stays valid after
    // the file's bytes are gone.
    banks.push_back(KGEBankLocation{family.tag, bankNumber, position, chunkBytes,
                                    static_cast<std::int64_t>(recordCount), family.recordBytes});
    return position + chunkBytes;
}

// Checks the family chunk at `cursor`; returns the family's end.
std::size_t readFamily(ByteView bytes, std::size_t cursor, const Family& family,
                       std::vector<KGEBankLocation>& banks) {
    if (!fits(bytes.size(), cursor, kKGEChunkHeaderBytes)) {
        refuse();
    }
    if (!hasTag(bytes, cursor, family.tag)) {
        refuse();
    }
    const std::uint64_t payload = BigEndian::u32(bytes, cursor + 4);
    // Compared with what remains before it is added to the cursor, so `familyEnd` cannot lie
    // beyond the bytes.
    if (payload > bytes.size() - cursor - kKGEChunkHeaderBytes) {
        refuse();
    }
    if (!hasBytes(bytes, cursor + 8, kFamilyMarker)) {
        refuse();
    }
    const std::size_t familyEnd = cursor + kKGEChunkHeaderBytes + static_cast<std::size_t>(payload);
    std::size_t position = cursor + kKGEChunkHeaderBytes;
    for (std::uint32_t bank = 0; bank < family.bankCount; ++bank) {
        throwIfCancelled();
        position = readBank(bytes, position, familyEnd, family, bank, banks);
    }
    // The banks must fill the family exactly; bytes left after the last bank are refused.
    if (position != familyEnd) {
        refuse();
    }
    return familyEnd;
}

} // namespace

std::vector<KGEBankLocation> layout(ByteView bytes) {
    // Comes first, since the tag and size reads below rely on the 44 header bytes being there.
    if (bytes.size() < kFileHeaderBytes || bytes.size() > kMaximumFileBytes) {
        refuse();
    }
    if (!hasBytes(bytes, 0, kFileMagic) || !hasTag(bytes, kBodyTagOffset, "KGE1")) {
        refuse();
    }
    // The body size counts what follows the file header, so a file of 1,044 bytes must state
    // 1,000. A truncated or extended file fails here.
    if (BigEndian::u32(bytes, kBodySizeOffset) != bytes.size() - kFileHeaderBytes) {
        refuse();
    }
    std::vector<KGEBankLocation> banks;
    std::size_t cursor = kFileHeaderBytes;
    for (const Family& family : kFamilies) {
        cursor = readFamily(bytes, cursor, family, banks);
    }
    if (cursor != bytes.size()) {
        refuse();
    }
    return banks;
}

// Gets the positions from layout() and digests only after the whole file has passed its checks.
// The index owns its strings, which read() needs because its bytes end with the call.
KGEIndex parse(ByteView bytes) {
    KGEIndex index;
    for (const KGEBankLocation& bank : layout(bytes)) {
        throwIfCancelled();
        const auto number = static_cast<std::uint32_t>(bank.bankID);
        index.banks.push_back(KGEBankBlock{std::string(bank.family), bank.bankID, bankName(number),
                                           bank.recordCount, bank.recordBytes,
                                           SHA256::hexDigest(slice(bytes, bank.offset, bank.chunkBytes))});
    }
    return index;
}

Bytes readFile(const std::filesystem::path& file) {
    throwIfCancelled();
    try {
        return readWholeFile(file, kMaximumFileBytes);
    } catch (const FileError& error) {
        if (error.errorNumber() == EFBIG) {
            // Too large for the format: a layout fault, not a failure of the file system.
            throw inFile(KGEReadError::unsupportedLayout(), file);
        }
        // Other file errors pass through unchanged, so a failed read stays distinct from a
        // malformed file.
        throw;
    }
}

KGEIndex read(const std::filesystem::path& file) {
    const Bytes bytes = readFile(file);
    // Only the parsing is wrapped, as readFile() names the file in its own errors.
    return namingFile(file, [&] { return parse(bytes); });
}

} // namespace KGEBankReader

} // namespace tessaro
