/*
 * Exercises the two steps that turn sampling memory references into references to a user bank. The
 * first derives a source's mono user bank from the load scripts beside its PCG, the second swaps a
 * 128-bit bank id at a bit offset inside a record. Both refuse with an error instead of guessing,
 * and a refused replacement must leave the record byte for byte as it was. The script tests start
 * from one accepted folder layout and vary it; the record tests compare against an independent bit
 * writer.
 */
#include "Document/DraftDependencyError.h"
#include "Samples/FingerprintError.h"
#include "Samples/SampleReadError.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/KMPFixture.h"
#include "Tests/Support/KSCFixture.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/PCGSecondaryFixture.h"
#include "Tests/Support/SourceFolderFixture.h"
#include "Tests/Support/TemporaryDirectory.h"
#include "Transfer/PCGSamplingRAMRelocator.h"

#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace tessaro {
namespace {

namespace fs = std::filesystem;
using test::KSCFixture;
using SampleReadCase = SampleReadError::Case;

// A mono user bank (bit 0 of its last byte clear) and the instrument's built-in banks.
constexpr std::string_view kMonoUUID = "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4c";
// The same id as kMonoUUID without hyphens, the form canonicalHex returns.
constexpr std::string_view kMonoHex = "0a1b2c3d4e5f4a6b8c7d9e0f1a2b3c4c";
// Differs from kMonoUUID only in bit 0 of the last byte, 0x4c against 0x4d, so a refusal can only
// come from the stereo flag.
constexpr std::string_view kStereoUUID = "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";
constexpr std::string_view kSamplingRAMUUID = "4b4f5247-0000-0000-0000-00004d530002";
constexpr std::string_view kROMUUID = "4b4f5247-0000-0000-0000-00004d530000";
// Also a mono id, since 0x54 has bit 0 clear; it is unsuitable only because it is not the bank of
// the load script.
constexpr std::string_view kOtherBankUUID = "11111111-2222-4333-8444-555555555554";

// A source folder as the instrument writes it: "Live.PCG", the load script "Live.KSC" of one bank whose
// multisamples `loaded` lie in "Live/", and "Live_UserBank.KSC" naming the multisamples `named`.
struct SourceFolder {
    // The defaults form a layout that is accepted: loaded and named agree, nothing is missing, and
    // number 7 under another bank does not disturb the comparison.
    std::string bankUUID = std::string(kMonoUUID);
    std::vector<std::uint32_t> loaded = {1, 2};
    std::vector<std::uint32_t> missing = {};
    std::vector<std::uint32_t> named = {1, 2};
    std::vector<std::uint32_t> namedInOtherBank = {7};

    fs::path write(const fs::path& folder) const {
        const fs::path pcg = test::PCGFixture::minimal().write(folder, "Live.PCG");
        KSCFixture script(bankUUID);
        for (const std::uint32_t number : loaded) {
            const std::string name = "MS" + std::to_string(number) + ".KMP";
            script.entry(name);
            KSCFixture::writeKMP(folder / "Live.KSC", KSCFixture::multisample(number), name);
        }
        // These numbers get a script entry but no KMP file, which is how a missing multisample is
        // simulated.
        for (const std::uint32_t number : missing) {
            script.entry("GONE" + std::to_string(number) + ".KMP");
        }
        script.write(folder, "Live.KSC");
        // Builds lines such as "#>>uuid:<bank>.MS1.1.0.Multisample", each ended by CR LF.
        std::string userBank = "#KORG Script Version 1.0\r\n#v2\r\n";
        for (const std::uint32_t number : named) {
            userBank += "#>>uuid:" + bankUUID + ".MS" + std::to_string(number) + ".1.0.Multisample\r\n";
        }
        for (const std::uint32_t number : namedInOtherBank) {
            userBank +=
                "#>>uuid:" + std::string(kOtherBankUUID) + ".MS" + std::to_string(number) + ".1.0.Other\r\n";
        }
        // The bank's own line is written even when named is empty, so such a case fails for its
        // numbers and not for an absent bank.
        userBank += "#>uuid:" + bankUUID + ".0.0.Sampling Bank\r\n";
        test::writeFixtureFile(folder / "Live_UserBank.KSC", userBank);
        return pcg;
    }
};

TEST(PCGSamplingRAMRelocator, TakesTheMonoUserBankOfTheSourcesOwnScripts) {
    test::TemporaryDirectory folder;
    const SourceVersion source = test::SourceFolderFixture::opened(SourceFolder{}.write(folder.path()));
    const SampleBankIdentity bank = PCGSamplingRAMRelocator::bank(source);
    EXPECT_EQ(bank.canonicalHex(), kMonoHex);
    EXPECT_EQ(bank.domain(), SampleBankIdentity::Domain::user());
    EXPECT_FALSE(bank.stereo());
}

TEST(PCGSamplingRAMRelocator, RefusesScriptsThatDoNotDescribeOneMonoUserBank) {
    const std::vector<std::pair<std::string, std::function<void(SourceFolder&)>>> cases = {
        {"a stereo bank", [](SourceFolder& f) { f.bankUUID = kStereoUUID; }},
        {"the sampling RAM", [](SourceFolder& f) { f.bankUUID = kSamplingRAMUUID; }},
        {"the ROM", [](SourceFolder& f) { f.bankUUID = kROMUUID; }},
        {"a missing multisample file", [](SourceFolder& f) { f.missing = {3}; }},
        {"one user-bank number more",
         [](SourceFolder& f) {
             // Loaded {1, 2} against named {1, 2, 3}; together with the next row this shows that
             // the two sets of numbers must match in both directions.
             f.named = {1, 2, 3};
         }},
        {"one user-bank number fewer", [](SourceFolder& f) { f.named = {1}; }},
        {"the numbers only under another bank",
         [](SourceFolder& f) {
             f.named = {};
             f.namedInOtherBank = {1, 2};
         }},
    };
    for (const auto& [what, change] : cases) {
        SCOPED_TRACE(what);
        // A new directory for each row keeps files of an earlier layout, such as an extra KMP,
        // from influencing the next one.
        test::TemporaryDirectory folder;
        SourceFolder layout;
        change(layout);
        // Opening stays outside the checked lambda, so a failure while opening cannot pass for the
        // refusal expected from bank().
        const SourceVersion source = test::SourceFolderFixture::opened(layout.write(folder.path()));
        test::expectErrorCase<SampleReadError>([&] { PCGSamplingRAMRelocator::bank(source); },
                                               SampleReadCase::invalidReference);
    }
}

TEST(PCGSamplingRAMRelocator, ProvesTheSourceBeforeReadingAnyScript) {
    test::TemporaryDirectory folder;
    SourceVersion source = test::SourceFolderFixture::opened(SourceFolder{}.write(folder.path()));

    // The path is removed from a copy, because the original with its recorded state is needed for
    // the changed-source check below.
    SourceVersion withoutPath = source;
    withoutPath.pcgLocationHint.reset();
    test::expectErrorCase<DraftDependencyError>([&] { PCGSamplingRAMRelocator::bank(withoutPath); },
                                                DraftDependencyError::Case::missingPCGPath);

    // The PCG changed and the load script is no script at all: only the change may be reported.
    test::PCGFixture::minimal().addProgramBank(17).write(folder.path(), "Live.PCG");
    // Both faults are present at once. If the scripts were read first, the error would be about
    // the script and not sourceChanged.
    test::writeFixtureFile(folder / "Live.KSC", "not a script");
    test::expectErrorCase<FingerprintError>([&] { PCGSamplingRAMRelocator::bank(source); },
                                            FingerprintError::Case::sourceChanged);
}

// The 128 bits of a bank id written into `record` from bit `atBit`, bit by bit; the test's own code.
void putBankID(Bytes& record, std::uint64_t atBit, std::string_view hex) {
    // Bits count from the least significant bit of each byte. With atBit 4, bit 0 of the id lands
    // in byte 0 under mask 0x10 and bit 127 in byte 16 under mask 0x08, since 4 + 127 = 131 = 16 *
    // 8 + 3.
    const auto id = test::PCGSecondaryFixture::bankID(hex);
    for (std::uint64_t i = 0; i < 128; ++i) {
        const std::uint64_t bit = atBit + i;
        const auto mask = static_cast<std::uint8_t>(1u << (bit % 8));
        const bool set = (id[i / 8] >> (i % 8) & 1) != 0;
        // Zero bits are cleared explicitly, because the records are filled beforehand with
        // patterns such as 0xFF and old bits would otherwise remain.
        record[bit / 8] = static_cast<std::uint8_t>(set ? record[bit / 8] | mask : record[bit / 8] & ~mask);
    }
}

const SampleBankIdentity kSamplingRAM(test::PCGSecondaryFixture::kSamplingRAMBank);
const SampleBankIdentity kSamplingRAMStereo("4b4f524700000000000000004d530003");
const SampleBankIdentity kUserBank(test::PCGSecondaryFixture::kUserBank);
const SampleBankIdentity kOtherUserBank(kMonoHex);

TEST(PCGSamplingRAMRelocator, ReplacesABankIdEndingExactlyAtTheLastByte) {
    // Bit 800 is byte 100, and 100 + 16 = 116 is exactly the record size. The filler 0x5A makes a
    // stray write before the field visible.
    Bytes record(116, 0x5A);
    putBankID(record, 800, kSamplingRAM.rawHex());
    const SampleBankIdentity written =
        PCGSamplingRAMRelocator::replaceAny(record, 800, kSamplingRAM, kUserBank);
    EXPECT_EQ(written, kUserBank);
    EXPECT_EQ(hexLower(ByteView(record).subspan(100)), kUserBank.rawHex());
    EXPECT_EQ(Bytes(record.begin(), record.begin() + 100), Bytes(100, 0x5A));

    // One byte less: a field at bit 800 would need byte 115, which no longer exists. The id itself
    // is stored at bit 792, bytes 99 to 114, and must not be touched.
    Bytes shorter(115, 0x5A);
    putBankID(shorter, 792, kSamplingRAM.rawHex());
    const Bytes before = shorter;
    test::expectErrorCase<SampleReadError>(
        [&] { PCGSamplingRAMRelocator::replaceAny(shorter, 800, kSamplingRAM, kUserBank); },
        SampleReadCase::invalidReference);
    EXPECT_EQ(shorter, before);
}

TEST(PCGSamplingRAMRelocator, KeepsTheBitsAroundAFieldThatStartsInsideAByte) {
    // At offset 4 the field runs from the high half of byte 0 to the low half of byte 16, so both
    // edge bytes are shared with neighbouring data that must keep its ones.
    Bytes record(17, 0xFF);
    putBankID(record, 4, kSamplingRAM.rawHex());
    const SampleBankIdentity written =
        PCGSamplingRAMRelocator::replaceAny(record, 4, kSamplingRAM, kOtherUserBank);
    EXPECT_EQ(written, kOtherUserBank);
    EXPECT_EQ(record[0] & 0x0F, 0x0F);
    EXPECT_EQ(record[16] & 0xF0, 0xF0);
    Bytes expected(17, 0xFF);
    putBankID(expected, 4, kOtherUserBank.rawHex());
    EXPECT_EQ(record, expected);
}

TEST(PCGSamplingRAMRelocator, CarriesTheStereoFlagOfTheReplacedId) {
    Bytes record(40, 0);
    putBankID(record, 64, kSamplingRAMStereo.rawHex());
    // The new bank is passed in mono form; its stereo bit is taken over from the id being
    // replaced, not from the bank argument.
    const SampleBankIdentity written =
        PCGSamplingRAMRelocator::replaceAny(record, 64, kSamplingRAMStereo, kOtherUserBank);
    EXPECT_TRUE(written.stereo());
    EXPECT_EQ(written.canonicalHex(), kOtherUserBank.canonicalHex());
    EXPECT_EQ(record[8 + 15], 0x4D); // 0x4C with bit 0 set

    // A user bank is accepted as the expected id too: renumbering user banks uses the same rewrite.
    EXPECT_EQ(PCGSamplingRAMRelocator::replaceAny(record, 64, written, kUserBank).canonicalHex(),
              kUserBank.canonicalHex());
}

TEST(PCGSamplingRAMRelocator, RefusesAReplacementItCannotProveAndLeavesTheRecord) {
    struct Refused {
        std::string what;
        // Signed, so that a negative offset can reach the check.
        std::int64_t atBit;
        SampleBankIdentity expected;
        SampleBankIdentity bank;
        std::function<void(Bytes&)> change;
    };
    const std::vector<Refused> cases = {
        {"a ROM expected id", 8, SampleBankIdentity(test::PCGSecondaryFixture::kROMBank), kUserBank, {}},
        {"an EXs expected id", 8, SampleBankIdentity("4b4f524700000000000000004d530008"), kUserBank, {}},
        {"a stereo bank", 8, kSamplingRAM, SampleBankIdentity(kStereoUUID), {}},
        {"a sampling-RAM bank", 8, kSamplingRAM, kSamplingRAM, {}},
        {"one differing bit", 8, kSamplingRAM, kUserBank, [](Bytes& r) { r[9] ^= 0x10; }},
        {"a negative offset", -8, kSamplingRAM, kUserBank, {}},
        {"the largest offset", std::numeric_limits<std::int64_t>::max(), kSamplingRAM, kUserBank, {}},
    };
    for (const Refused& refused : cases) {
        SCOPED_TRACE(refused.what);
        // The id at bit 8 fills bytes 1 to 16. The changed byte 9 of one row is therefore inside
        // the id, and a single wrong bit there must prevent the match.
        Bytes record(32, 0x33);
        // Storing the expected id itself makes the record match, so the ROM and EXs rows are
        // refused for the kind of id and not for a mismatch.
        putBankID(record, 8, refused.expected.rawHex());
        // Rows without a change hold an empty std::function, and calling one throws
        // std::bad_function_call.
        if (refused.change) {
            refused.change(record);
        }
        const Bytes before = record;
        test::expectErrorCase<SampleReadError>(
            [&] {
                // For the largest offset, offset + 128 does not fit into 64 signed bits, so the
                // range must be judged without relying on that sum.
                PCGSamplingRAMRelocator::replaceAny(record, refused.atBit, refused.expected, refused.bank);
            },
            SampleReadCase::invalidReference);
        EXPECT_EQ(record, before);
    }
}

} // namespace
} // namespace tessaro
