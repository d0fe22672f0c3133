/*
 * Checks the list of programs and combis made from a PCG file: its order, its names, its engines
 * and the files it refuses. Most tests serialize a fixture in memory and list the parsed chunks
 * directly, which skips the validation done when a file is read from a path; duplicate banks show
 * the difference, listed the first way and refused the second. Combis come before programs, then
 * bank and index decide, and a bad bank fails the whole listing instead of being left out.
 */
#include "PCG/PCGCatalogReader.h"
#include "PCG/PCGChunkReader.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace tessaro {
namespace {

using test::FixtureChunk;
using test::makeBank;
using test::PCGFixture;
using namespace test::PCGLayout;

// The bytes are local to this function, so the returned entries must not refer to them.
std::vector<PCGCatalogEntry> entriesOf(const PCGFixture& fixture) {
    const Bytes data = fixture.bytes();
    return PCGCatalogReader::entries(PCGChunkReader::read(data), data);
}

PCGCatalogEntry program(int bank, int index, std::string name, PCGProgramEngine engine) {
    return {{PCGObjectKind::program, bank, index}, std::move(name), engine};
}

// Combis carry no engine, hence the empty optional.
PCGCatalogEntry combi(int bank, int index, std::string name) {
    return {{PCGObjectKind::combi, bank, index}, std::move(name), std::nullopt};
}

TEST(PCGCatalogReader, FullPresetListsEveryProgramAndCombiInAddressOrder) {
    const std::vector<PCGCatalogEntry> entries = entriesOf(PCGFixture::full());

    // Twenty program banks and fourteen combi banks of 128 records each.
    ASSERT_EQ(entries.size(), 2'560u + 1'792u);
    EXPECT_EQ(entries.front(), combi(0, 0, "C00:000"));
    EXPECT_EQ(entries[1'791], combi(13, 127, "C13:127"));
    EXPECT_EQ(entries[1'792], program(0, 0, "P00:000", PCGProgramEngine::hd1));
    // Skips the 1,792 combis and one program bank of 128, then takes index 5.
    EXPECT_EQ(entries[1'792 + 128 + 5], program(1, 5, "P01:005", PCGProgramEngine::exi));
    EXPECT_EQ(entries[1'792 + 5 * 128], program(5, 0, "P05:000", PCGProgramEngine::hd1));  // code 0x8000
    EXPECT_EQ(entries[1'792 + 6 * 128], program(17, 0, "P17:000", PCGProgramEngine::hd1)); // code 0x20000
    // The seventh program bank in the list is number 17, so the fourteenth is 17 + 7 = 24.
    EXPECT_EQ(entries[1'792 + 13 * 128 + 9], program(24, 9, "P24:009", PCGProgramEngine::exi));
    EXPECT_EQ(entries.back(), program(30, 127, "P30:127", PCGProgramEngine::hd1));
    EXPECT_TRUE(std::is_sorted(entries.begin(), entries.end(),
                               [](const auto& a, const auto& b) { return a.address < b.address; }));
    // A sorted list may still hold equal neighbours; this rules them out, so no address occurs
    // twice.
    EXPECT_EQ(std::adjacent_find(entries.begin(), entries.end(),
                                 [](const auto& a, const auto& b) { return a.address == b.address; }),
              entries.end());
    const auto exi = std::count_if(entries.begin(), entries.end(),
                                   [](const auto& entry) { return entry.engine == PCGProgramEngine::exi; });
    // Two banks' worth of programs, 2 × 128.
    EXPECT_EQ(exi, 256);
}

TEST(PCGCatalogReader, SortsBanksGivenInAnyOrderAndTrimsNames) {
    PCGFixture fixture = PCGFixture::minimal();
    // User banks are added before internal ones and programs before combis, the reverse of the
    // expected order.
    fixture.addProgramBank(17, PCGProgramEngine::exi)
        .addProgramBank(0)
        .addCombiBank(7)
        .addCombiBank(2)
        .setProgramName(17, 0, std::string(24, ' '))
        .setProgramName(0, 127, std::string_view(" Ab c\0xyz", 9))
        .setCombiName(2, 0, "\tPad\xA0")
        .setCombiName(7, 3, "ABCDEFGHIJKLMNOPQRSTUVWX");
    const std::vector<PCGCatalogEntry> entries = entriesOf(fixture);

    ASSERT_EQ(entries.size(), 512u);
    // The tab in front and the Latin-1 no-break space (0xA0) behind are both trimmed.
    EXPECT_EQ(entries[0], combi(2, 0, "Pad"));
    // Twenty-four letters fill the name field completely, so the name has to end without a
    // terminator.
    EXPECT_EQ(entries[128 + 3], combi(7, 3, "ABCDEFGHIJKLMNOPQRSTUVWX"));
    // The view is given its length of 9 because a plain literal would stop at the zero byte. The
    // name ends at that byte, so "xyz" is dropped and the leading blank trimmed.
    EXPECT_EQ(entries[256 + 127], program(0, 127, "Ab c", PCGProgramEngine::hd1));
    EXPECT_EQ(entries[384], program(17, 0, "", PCGProgramEngine::exi));
}

TEST(PCGCatalogReader, ListsOnlyBanksDirectlyInsideTopLevelContainers) {
    PCGFixture fixture = PCGFixture::minimal();
    // Bank 2 is the one in its proper container. The second bank lies directly under the root and
    // the third sits in a nested PCG1, so neither is listed.
    fixture.addProgramBank(2)
        .addChunk("PCG1", makeBank("PBK1", 128, kProgramRecordBytes, 3))
        .addChunk("PCG1",
                  FixtureChunk::node("PCG1", {FixtureChunk::node("CMB1", {makeBank("CBK1", 128, 24, 4)})}));
    const std::vector<PCGCatalogEntry> entries = entriesOf(fixture);

    ASSERT_EQ(entries.size(), 128u);
    EXPECT_TRUE(std::all_of(entries.begin(), entries.end(), [](const auto& entry) {
        return entry.address.kind == PCGObjectKind::program && entry.address.bankID == 2;
    }));
}

TEST(PCGCatalogReader, DuplicateBanksAreListedInFileOrderButTheFileIsRefusedOnRead) {
    test::TemporaryDirectory folder;
    PCGFixture fixture = PCGFixture::minimal();
    fixture.addProgramBank(20).addProgramBank(20, PCGProgramEngine::exi);
    const std::vector<PCGCatalogEntry> entries = entriesOf(fixture);

    // The two banks' records alternate, index by index, the first bank in the file first.
    ASSERT_EQ(entries.size(), 256u);
    for (std::size_t index = 0; index < 128; ++index) {
        const PCGObjectAddress address{PCGObjectKind::program, 20, static_cast<std::int64_t>(index)};
        // For index 3 the pair is at 6 and 7. Both have the same address, so the sort must keep
        // equal entries in file order for the engines to come out this way.
        EXPECT_EQ(entries[2 * index].address, address);
        EXPECT_EQ(entries[2 * index].engine, PCGProgramEngine::hd1);
        EXPECT_EQ(entries[2 * index + 1].address, address);
        EXPECT_EQ(entries[2 * index + 1].engine, PCGProgramEngine::exi);
    }
    try {
        // Reading from a path also validates, and that step refuses the repeated bank.
        PCGCatalogReader::read(fixture.write(folder.path()));
        ADD_FAILURE() << "a file with one bank id twice was listed";
    } catch (const PCGSetListError& error) {
        EXPECT_EQ(error.errorCase(), PCGSetListError::Case::duplicateObject);
    }
}

TEST(PCGCatalogReader, ReadParsesValidatesAndLists) {
    test::TemporaryDirectory folder;
    PCGFixture fixture = PCGFixture::minimal();
    fixture.addProgramBank(4).addCombiBank(9).setCombiName(9, 1, "Split");
    const std::vector<PCGCatalogEntry> entries =
        PCGCatalogReader::read(fixture.write(folder.path(), "Good.PCG"));
    // For a valid file, reading from the path lists the same entries as parsing the bytes
    // directly.
    EXPECT_EQ(entries, entriesOf(fixture));
    EXPECT_EQ(entries[1], combi(9, 1, "Split"));

    const auto unchecked = fixture.corruptChecksum("CBK1").write(folder.path(), "Checksum.PCG");
    EXPECT_THROW(PCGCatalogReader::read(unchecked), PCGSetListError);
    // The fixture still has its corrupted checksum, so the other error type shows that parsing
    // fails before the checksums are looked at.
    fixture.root().find("CBK1")->sizeOverride = 0;
    EXPECT_THROW(PCGCatalogReader::read(fixture.write(folder.path(), "Broken.PCG")), PCGReadError);
}

// Each case makes its bank when it runs: the list is built at every start of the test program.
struct Refusal {
    // Becomes part of the test name, so it may hold only characters that GoogleTest accepts there.
    std::string name;
    FixtureChunk (*bank)();
};

// One byte more than 128 records of 24 bytes need, so the payload no longer matches what the bank
// declares.
FixtureChunk longerThanTheRecords() {
    FixtureChunk longer = makeBank("PBK1", 128, 24, 0);
    longer.payload.push_back(0);
    return longer;
}

std::vector<Refusal> refusals() {
    // Records of 24 bytes are just long enough for a name, so in those rows the fault is the
    // record count, the payload length or the bank code. Code 0x20000 is program bank 17, so
    // 0x2000E would be bank 31, one past the last.
    return {
        {"ProgramBankOf127Records", [] { return makeBank("PBK1", 127, kProgramRecordBytes, 0); }},
        {"ProgramBankOf256Records", [] { return makeBank("PBK1", 256, 24, 0); }},
        {"RecordsShorterThanAName", [] { return makeBank("PBK1", 128, 23, 0); }},
        {"PayloadLongerThanTheRecords", &longerThanTheRecords},
        {"PayloadShorterThanTheBankHeader", [] { return FixtureChunk::leaf("PBK1", Bytes(11, 0)); }},
        {"ProgramBankCode0x2000E", [] { return makeBank("PBK1", 128, 24, 0x2000E); }},
        {"ExiBankCodeJustBelowUserBanks", [] { return makeBank("MBK1", 128, 24, 0x1FFFF); }},
        {"CombiBankCode0x20007", [] { return makeBank("CBK1", 128, 24, 0x20007); }},
    };
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// type; otherwise a failure would print the raw bytes of the struct.
void PrintTo(const Refusal& refusal, std::ostream* out) {
    *out << refusal.name;
}

class CatalogRefusal : public testing::TestWithParam<Refusal> {};

TEST_P(CatalogRefusal, FailsTheWholeListing) {
    PCGFixture fixture = PCGFixture::minimal();
    // A good bank before the bad one: what was gathered is dropped, not returned.
    fixture.addProgramBank(0).addCombiBank(0);
    const FixtureChunk bank = GetParam().bank();
    // The bank goes into the container that suits its tag, so that its position is not what gets
    // it refused.
    fixture.addChunk(bank.tag == "CBK1" ? "CMB1" : "PRG1", bank);
    try {
        entriesOf(fixture);
        ADD_FAILURE() << "the bank was listed";
    } catch (const PCGSetListError& error) {
        EXPECT_EQ(error.errorCase(), PCGSetListError::Case::unsupportedLayout);
    }
}

INSTANTIATE_TEST_SUITE_P(PCGCatalogReader, CatalogRefusal, testing::ValuesIn(refusals()),
                         [](const testing::TestParamInfo<Refusal>& info) { return info.param.name; });

} // namespace
} // namespace tessaro
