/*
 * Checks how an object address is turned into the place of its record inside the bytes of a PCG
 * file. Each test serializes a fixture, parses the bytes into a chunk tree and passes both to the
 * lookup, which needs the tree for the banks and the bytes for their content. The plain lookup
 * throws when it cannot place a record; the one for whole banks returns an empty optional and can
 * also accept the record size that a bank declares.
 */
#include "PCG/PCGBankLookup.h"
#include "PCG/PCGChunkReader.h"
#include "PCG/PCGErrors.h"
#include "Support/Latin1.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/PCGFixture.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tessaro {
namespace {

using test::FixtureChunk;
using test::PCGFixture;
using namespace test::PCGLayout;

using test::combi;
using test::program;

TEST(PCGBankLookup, LocatesTheRecordOfEveryKindOfBankByItsCode) {
    PCGFixture fixture = PCGFixture::minimal();
    fixture.addProgramBank(5)
        .addProgramBank(17)
        .addProgramBank(24, PCGProgramEngine::exi)
        .addCombiBank(0)
        .addCombiBank(13);
    // The names go to indexes 0, 5, 127 and 1, so that both ends of a bank are covered and a wrong
    // stride would decode another name.
    fixture.setProgramName(5, 0, "Bank five").setProgramName(17, 5, "User A five");
    fixture.setProgramName(24, 127, "EXi last")
        .setCombiName(0, 1, "Combi one")
        .setCombiName(13, 127, "Combi last");
    const Bytes data = fixture.bytes();
    const PCGChunk root = PCGChunkReader::read(data);

    struct Expected {
        PCGObjectAddress address;
        std::string name;
        std::string bankTag;
        std::uint32_t bytes;
    };
    for (const Expected& expected : {Expected{program(5, 0), "Bank five", "PBK1", kProgramRecordBytes},
                                     Expected{program(17, 5), "User A five", "PBK1", kProgramRecordBytes},
                                     Expected{program(24, 127), "EXi last", "MBK1", kProgramRecordBytes},
                                     Expected{combi(0, 1), "Combi one", "CBK1", kCombiRecordBytes},
                                     Expected{combi(13, 127), "Combi last", "CBK1", kCombiRecordBytes}}) {
        SCOPED_TRACE(expected.name);
        const PCGRecordLocation location = PCGBankLookup::locate(expected.address, data, root);
        // An assertion and not an expectation, because the next lines dereference the bank.
        ASSERT_NE(location.bank, nullptr);
        EXPECT_EQ(location.bank->tag, expected.bankTag);
        EXPECT_EQ(location.bytes, expected.bytes);
        // Records follow the bank header without gaps: program 5 of bank 17 starts five record
        // lengths after that header.
        EXPECT_EQ(location.offset, location.bank->payloadOffset() + kBankHeaderBytes +
                                       expected.address.index * expected.bytes);
        // Reading the name back through the location shows that the computed offset reaches the
        // intended record.
        EXPECT_EQ(Latin1::decodeName(location.record(data).first(kNameBytes)), expected.name);
    }
}

TEST(PCGBankLookup, RefusesARecordItCannotPlace) {
    const std::vector<std::tuple<std::string, PCGObjectAddress, std::function<void(PCGFixture&)>>> cases = {
        {"index 128", program(17, 128), [](PCGFixture&) {}},
        {"a negative index", program(17, -1), [](PCGFixture&) {}},
        {"a GM program bank", program(6, 0), [](PCGFixture&) {}},
        {"combi bank 14", combi(14, 0), [](PCGFixture&) {}},
        {"a bank the file lacks", program(18, 0), [](PCGFixture&) {}},
        {"no combi container", combi(7, 0), [](PCGFixture&) {}},
        {"program records of another size", program(19, 0),
         [](PCGFixture& f) { f.addChunk("PRG1", test::makeBank("PBK1", 128, 4000, test::programCode(19))); }},
        {"a combi bank in the program container", program(20, 0),
         [](PCGFixture& f) {
             f.addChunk("PRG1", test::makeBank("PBK1", 128, kCombiRecordBytes, test::programCode(20)));
         }},
        {"an index beyond a short bank", program(21, 4),
         [](PCGFixture& f) {
             // The bank holds records 0 to 3, so index 4 is the first one past its end although it
             // is below 128.
             f.addChunk("PRG1", test::makeBank("PBK1", 4, kProgramRecordBytes, test::programCode(21)));
         }},
        {"the bank only in a second program container", program(22, 0),
         [](PCGFixture& f) {
             // The fixture already has a program container for bank 17, so this adds a second one.
             // Its bank is whole and has the right record size, which leaves its position as the
             // reason to refuse.
             f.addChunk("PCG1", FixtureChunk::node("PRG1", {test::makeBank("PBK1", 128, kProgramRecordBytes,
                                                                           test::programCode(22))}));
         }},
    };
    for (const auto& [what, address, change] : cases) {
        SCOPED_TRACE(what);
        // A new fixture for each case, so that a change made by one row cannot leak into the next.
        PCGFixture fixture = PCGFixture::minimal().addProgramBank(17);
        change(fixture);
        const Bytes data = fixture.bytes();
        const PCGChunk root = PCGChunkReader::read(data);
        // The address is a structured binding, which a lambda could not capture directly before
        // C++20; the init capture gives it an ordinary reference.
        test::expectErrorCase<PCGSetListError>(
            [&, &address = address] { PCGBankLookup::locate(address, data, root); },
            PCGSetListError::Case::unsupportedLayout);
    }
}

TEST(PCGBankLookup, RefusesABankOutsideTheBytesGiven) {
    const Bytes data = PCGFixture::minimal().addProgramBank(17).bytes();
    const PCGChunk root = PCGChunkReader::read(data);
    // The reference points into the tree, so the root must outlive it.
    const PCGChunk& bank = *PCGBankLookup::locate(program(17, 0), data, root).bank;
    // The tree still describes the whole file while the bytes are cut short, so the lookup must
    // check the bank against the bytes it is given and not trust the tree.
    for (const Bytes& cut : test::cutsInside(data, bank)) {
        test::expectErrorCase<PCGSetListError>([&] { PCGBankLookup::locate(program(17, 0), cut, root); },
                                               PCGSetListError::Case::unsupportedLayout);
    }
}

TEST(PCGBankLookup, ACopyWriterTakesOnlyTheFirstBankWithTheCodeAndOnlyAWholeOne) {
    PCGFixture fixture = PCGFixture::minimal().addProgramBank(17).addCombiBank(7);
    // A program bank of 1,000-byte records: its records are whatever size it declares.
    fixture.addChunk("PRG1", test::makeBank("PBK1", 128, 1000, test::programCode(18)));
    // A combi bank of 127 records shadows a whole one with the same code behind it.
    fixture.addChunk("CMB1", test::makeBank("CBK1", 127, kCombiRecordBytes, test::combiCode(8)));
    fixture.addCombiBank(8);
    // One byte above the largest record that may be copied, so the bank is refused even when its
    // declared size is accepted.
    fixture.addChunk("PRG1", test::makeBank("PBK1", 128, PCGBankLookup::kMaximumCopiedRecordBytes + 1,
                                            test::programCode(19)));
    const Bytes data = fixture.bytes();
    const PCGChunk root = PCGChunkReader::read(data);
    // An empty record size accepts what the bank declares; a given one must equal it.
    const auto locate = [&](const PCGObjectAddress& address, std::optional<std::uint32_t> recordBytes) {
        return PCGBankLookup::locateInWholeBank(address, data, root, recordBytes);
    };

    const auto declared = locate(program(18, 3), std::nullopt);
    ASSERT_TRUE(declared);
    EXPECT_EQ(declared->bytes, 1000u);
    EXPECT_EQ(declared->offset, declared->bank->payloadOffset() + kBankHeaderBytes + 3 * 1000);
    // The record just found at 1,000 bytes is refused once the caller insists on the program
    // record size.
    EXPECT_FALSE(locate(program(18, 3), kProgramRecordBytes));
    EXPECT_TRUE(locate(program(17, 127), kProgramRecordBytes));
    EXPECT_TRUE(locate(combi(7, 0), kCombiRecordBytes));
    // The first bank with this code is one record short, and the search does not go on to the
    // whole one after it.
    EXPECT_FALSE(locate(combi(8, 0), kCombiRecordBytes));
    EXPECT_FALSE(locate(program(19, 0), std::nullopt));
    EXPECT_FALSE(locate(program(20, 0), std::nullopt)); // no such bank
    EXPECT_FALSE(locate(program(6, 0), std::nullopt));  // no PCG holds bank 6
    EXPECT_FALSE(locate(program(17, 128), std::nullopt));
}

} // namespace
} // namespace tessaro
