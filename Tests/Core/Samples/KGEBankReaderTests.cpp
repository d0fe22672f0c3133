/*
 * Checks the reader of KGE files against byte images from KGEFixture: what it extracts, which
 * variations it tolerates and which layouts it refuses. The image is a chain of nested chunks,
 * with a body holding four families and each family holding banks, so a test that changes a length
 * usually has to correct the enclosing sizes as well. Offsets come from familyOffset and
 * bankOffset, which need the same RecordCounts the image was built with. Most tests parse bytes in
 * memory, and those concerned with files go through read.
 */
#include "Samples/KGEBankReader.h"
#include "Support/Files.h"
#include "Support/SHA256.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/KGEFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tessaro {
namespace {

namespace fs = std::filesystem;
using test::expectErrorCase;
using test::KGEFixture::bankOffset;
using test::KGEFixture::familyOffset;
using test::KGEFixture::RecordCounts;

constexpr RecordCounts kEmpty{};
// Records per bank, in the family order of the indexes below: two in a GENM bank, three in TPNM,
// one each in GEDT and TPDT.
constexpr RecordCounts kWithRecords{2, 3, 1, 1};
constexpr std::size_t kGENM = 0, kTPNM = 1, kGEDT = 2, kTPDT = 3;

// Overwrites bytes in place without growing the buffer, so offset plus tag length must stay within
// it.
void putTag(Bytes& bytes, std::size_t offset, std::string_view tag) {
    std::copy(tag.begin(), tag.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
}

void putName(Bytes& bytes, std::size_t bankOffset, std::string_view name) {
    const std::size_t offset = bankOffset + test::KGEFixture::kBankNameOffset;
    // Clears the whole 24-byte field first, so a shorter name leaves no remains of the old one
    // behind. A name longer than 24 bytes would run into what follows the field.
    std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), 24, 0);
    putTag(bytes, offset, name);
}

// The body size at offset 36 counts what follows the first 44 bytes, so a 44-byte file gets 0.
// Call this after any resize; with fewer than 44 bytes the unsigned subtraction would wrap around.
void fixBodySize(Bytes& bytes) {
    BigEndian::putU32(bytes, 36, static_cast<std::uint32_t>(bytes.size() - 44));
}

TEST(KGEBankReader, MinimalFileOfThirtyTwoEmptyBanksReadsInFileOrder) {
    test::TemporaryDirectory folder;
    const fs::path file = folder / "Set.KGE";
    test::writeFixtureFile(file, test::KGEFixture::build(kEmpty));

    const KGEIndex index = KGEBankReader::read(file);

    // Has to stop the test on a mismatch, because the loop below indexes 12 + 4 + 12 + 4 = 32
    // banks.
    ASSERT_EQ(index.banks.size(), 32u);
    const std::vector<std::pair<std::string, std::int64_t>> expectedRuns{
        {"GENM", 12}, {"TPNM", 4}, {"GEDT", 12}, {"TPDT", 4}};
    // Runs on across the families, while the bank number and with it the name's letter restart at
    // 0 and A for each family.
    std::size_t position = 0;
    for (const auto& [family, count] : expectedRuns) {
        for (std::int64_t bank = 0; bank < count; ++bank, ++position) {
            const KGEBankBlock& block = index.banks[position];
            EXPECT_EQ(block.family, family);
            EXPECT_EQ(block.bankID, bank);
            EXPECT_EQ(block.bankName, "Bank U-" + std::string(1, static_cast<char>('A' + bank)));
            EXPECT_EQ(block.recordCount, 0);
            EXPECT_EQ(block.sha256.size(), 64u);
        }
    }
    EXPECT_EQ(index.banks.front().recordBytes, 32);
    EXPECT_EQ(index.banks.back().recordBytes, 66948);
    // GEDT follows 12 GENM and 4 TPNM banks, so its bank 11 sits at 12 + 4 + 11 = 27.
    EXPECT_EQ(index.bank("GEDT", 11), index.banks[27]);
    EXPECT_FALSE(index.bank("GENB", 0).has_value()); // bank tags are not family tags
    EXPECT_FALSE(index.bank("TPDT", 4).has_value());
}

TEST(KGEBankReader, DigestCoversTheWholeBankChunk) {
    const Bytes bytes = test::KGEFixture::build(kWithRecords);
    const KGEIndex index = KGEBankReader::parse(bytes);
    const std::size_t offset = bankOffset(kWithRecords, kGEDT, 3);
    // A GEDT bank here is 52 bytes of header and name plus one record of 2512 bytes. The digest
    // includes those leading 52 bytes, not just the record.
    const std::size_t size = 52 + 2512;
    EXPECT_EQ(index.bank("GEDT", 3)->sha256, SHA256::hexDigest(slice(bytes, offset, size)));
    EXPECT_EQ(index.bank("GEDT", 3)->recordCount, 1);
}

TEST(KGEBankReader, OneChangedRecordByteChangesThatBanksDigestOnly) {
    const Bytes original = test::KGEFixture::build(kWithRecords);
    const KGEIndex before = KGEBankReader::parse(original);
    Bytes changed = original;
    // Records start 52 bytes into the bank and are 32 bytes long here, so 40 lands on byte 8 of
    // the second one. XOR with 0xFF is certain to change the byte, whatever it held.
    changed[bankOffset(kWithRecords, kGENM, 5) + 52 + 40] ^= 0xFF; // second record of "GENM" bank 5

    const KGEIndex after = KGEBankReader::parse(changed);

    ASSERT_EQ(after.banks.size(), before.banks.size());
    for (std::size_t i = 0; i < before.banks.size(); ++i) {
        // GENM is the first family, so its bank 5 is also entry 5 of the whole list.
        if (i == 5) {
            EXPECT_NE(after.banks[i].sha256, before.banks[i].sha256);
        } else {
            EXPECT_EQ(after.banks[i], before.banks[i]) << "bank " << i;
        }
    }
}

TEST(KGEBankReader, UnexaminedHeaderBytesChangeNothing) {
    const Bytes original = test::KGEFixture::build(kWithRecords);
    Bytes changed = original;
    // Bytes 16 and 31 lie between the checked byte 15 and the body tag at 32; bytes 40 and 43 come
    // after the body size, which fills 36 to 39.
    for (std::size_t offset : {16u, 31u, 40u, 43u}) {
        changed[offset] = 0xA5;
    }
    EXPECT_EQ(KGEBankReader::parse(changed), KGEBankReader::parse(original));
}

TEST(KGEBankReader, AcceptedVariations) {
    // A name padded with blanks before its zero bytes reads trimmed.
    Bytes padded = test::KGEFixture::build(kEmpty);
    putName(padded, bankOffset(kEmpty, kGENM, 0), "Bank U-A \t");
    EXPECT_EQ(KGEBankReader::parse(padded).banks[0].bankName, "Bank U-A");

    // A name filling all 24 bytes without a zero byte is judged on all 24.
    Bytes full = test::KGEFixture::build(kEmpty);
    putName(full, bankOffset(kEmpty, kGENM, 0), "Bank U-A                ");
    EXPECT_EQ(KGEBankReader::parse(full).banks[0].bankName, "Bank U-A");

    // Template-name banks hold no record bytes whatever their record count says.
    Bytes templates = test::KGEFixture::build(kWithRecords);
    // The bank's size is left as it was, so 999 is reported as read. In a GENM bank a count that
    // disagrees with the size is refused, as a row further down shows.
    BigEndian::putU32(templates, bankOffset(kWithRecords, kTPNM, 2) + 12, 999);
    EXPECT_EQ(KGEBankReader::parse(templates).bank("TPNM", 2)->recordCount, 999);
}

struct MalformedCase {
    std::string name;
    std::function<void(Bytes&)> damage;
};

TEST(KGEBankReader, RefusesEveryLayoutDeparture) {
    // Where a row changes the length, it also repairs the sizes around the damage, so that the
    // intended departure is left to find rather than a wrong total. Several values sit just past a
    // limit: 39 where a bank needs 40, 2511 for a record of 2512, three records claimed where two
    // are stored. The two huge sizes must not slip through by overflowing when added to an offset.
    const std::vector<MalformedCase> cases{
        {"only the header, body size 0",
         [](Bytes& b) {
             b.resize(44);
             fixBodySize(b);
         }},
        {"shorter than the header", [](Bytes& b) { b.resize(43); }},
        {"wrong magic", [](Bytes& b) { b[0] = 'k'; }},
        {"wrong version byte", [](Bytes& b) { b[5] = 0x06; }},
        {"non-zero reserved header byte", [](Bytes& b) { b[15] = 1; }},
        {"wrong body tag", [](Bytes& b) { putTag(b, 32, "KGE2"); }},
        {"body size one short",
         [](Bytes& b) { BigEndian::putU32(b, 36, static_cast<std::uint32_t>(b.size() - 45)); }},
        {"byte after the last family",
         [](Bytes& b) {
             b.push_back(0);
             fixBodySize(b);
         }},
        {"families out of order", [](Bytes& b) { putTag(b, familyOffset(kWithRecords, kTPNM), "GEDT"); }},
        {"wrong family marker", [](Bytes& b) { b[familyOffset(kWithRecords, kGEDT) + 10] = 0x02; }},
        {"family size past the file",
         [](Bytes& b) { BigEndian::putU32(b, familyOffset(kWithRecords, kTPDT) + 4, 0xFFFFFFFF); }},
        {"banks not filling their family",
         [](Bytes& b) {
             const std::size_t family = familyOffset(kWithRecords, kTPDT);
             // TPDT is the last family, so a byte appended to the file can be made part of it.
             // With family and body sizes both raised by one, the only fault left is a byte that
             // belongs to no bank.
             b.push_back(0);
             BigEndian::putU32(b, family + 4, BigEndian::u32(b, family + 4) + 1);
             fixBodySize(b);
         }},
        {"family missing",
         [](Bytes& b) {
             // Cuts the file exactly where the last family begins, which leaves the three before
             // it whole.
             b.resize(familyOffset(kWithRecords, kTPDT));
             fixBodySize(b);
         }},
        {"wrong bank tag", [](Bytes& b) { putTag(b, bankOffset(kWithRecords, kGENM, 3), "GEDB"); }},
        {"wrong bank marker", [](Bytes& b) { b[bankOffset(kWithRecords, kGENM, 3) + 10] = 0x04; }},
        {"bank size below 40",
         [](Bytes& b) { BigEndian::putU32(b, bankOffset(kWithRecords, kTPNM, 0) + 4, 39); }},
        {"bank size past its family",
         [](Bytes& b) { BigEndian::putU32(b, bankOffset(kWithRecords, kTPDT, 3) + 4, 0x7FFFFFFF); }},
        {"bank number out of place",
         [](Bytes& b) { BigEndian::putU32(b, bankOffset(kWithRecords, kGEDT, 1) + 20, 0); }},
        {"wrong record size",
         [](Bytes& b) { BigEndian::putU32(b, bankOffset(kWithRecords, kGEDT, 0) + 16, 2511); }},
        {"name width not 24",
         [](Bytes& b) { BigEndian::putU32(b, bankOffset(kWithRecords, kGENM, 0) + 24, 23); }},
        {"record count not matching the size",
         [](Bytes& b) { BigEndian::putU32(b, bankOffset(kWithRecords, kGENM, 0) + 12, 3); }},
        {"bank 0 named U-B", [](Bytes& b) { putName(b, bankOffset(kWithRecords, kGENM, 0), "Bank U-B"); }},
        {"name in other letter case",
         [](Bytes& b) { putName(b, bankOffset(kWithRecords, kGENM, 0), "BANK U-A"); }},
        {"name ending in a line break",
         [](Bytes& b) { putName(b, bankOffset(kWithRecords, kGENM, 0), "Bank U-A\n"); }},
    };
    for (const MalformedCase& malformed : cases) {
        SCOPED_TRACE(malformed.name);
        // Built anew for each row, since the offsets in the rows hold only for an undamaged image
        // with these record counts.
        Bytes bytes = test::KGEFixture::build(kWithRecords);
        malformed.damage(bytes);
        expectErrorCase<KGEReadError>([&] { KGEBankReader::parse(bytes); },
                                      KGEReadError::Case::unsupportedLayout);
    }
}

TEST(KGEBankReader, OversizedFileIsRefusedAsLayoutBeforeItsHeaderIsRead) {
    test::TemporaryDirectory folder;
    const fs::path file = folder / "Huge.KGE";
    test::writeFixtureFile(file, test::KGEFixture::build(kEmpty));
    // Growing the file pads it with zero bytes and keeps its valid leading tags. At one byte over
    // the maximum it tests the limit itself.
    fs::resize_file(file, KGEBankReader::kMaximumFileBytes + 1);
    expectErrorCase<KGEReadError>([&] { KGEBankReader::read(file); }, KGEReadError::Case::unsupportedLayout);
}

TEST(KGEBankReader, MissingFilePassesTheFileSystemErrorOn) {
    test::TemporaryDirectory folder;
    // A file that cannot be opened is reported as FileError, which lets callers tell it apart from
    // a file with an unsupported layout.
    EXPECT_THROW(KGEBankReader::read(folder / "Missing.KGE"), FileError);
}

} // namespace
} // namespace tessaro
