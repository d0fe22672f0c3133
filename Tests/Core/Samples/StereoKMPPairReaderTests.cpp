/*
 * Writes a small bank to a temporary folder, reads two of its multisamples as a left and right
 * pair, and checks either the pair or the error. Accepted banks are checked for references, file
 * paths and the zone number of each sample pair. Refused ones run through a table: every row
 * starts from the same good bank, changes one thing before or after it is written, and names the
 * expected outcome as text. That text comes from a helper that turns two unrelated error types
 * into comparable strings.
 */
#include "Samples/SampleReadError.h"
#include "Samples/StereoKMPPairReader.h"
#include "Samples/StereoPairError.h"
#include "Support/Paths.h"
#include "Tests/Support/SourceBankFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <fmt/format.h>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace tessaro {
namespace {

namespace fs = std::filesystem;
using test::KMPFixture;
using test::KSFFixture;
using test::SourceBankFixture;

const std::string kSkipped(KMPFixture::kSkippedSample);
// The dereference relies on the literal being a well-formed UUID, since fromString returns a
// result that may be empty.
const UUID kSourceID = *UUID::fromString("11111111-2222-4333-8444-555555555555");

// Multisample 1 "Piano-L" and 2 "piano-r" of two zones each; every sample named like its file.
SourceBankFixture pianoBank() {
    // The two names differ in the letter case of both stem and suffix, so each test that pairs
    // this bank also shows that case does not matter.
    SourceBankFixture bank;
    bank.multisample(1, "Piano-L", {"P1-L.KSF", "P2-L.KSF"});
    bank.multisample(2, "piano-r", {"P1-R.KSF", "P2-R.KSF"});
    return bank;
}

// Folds both error types into one string, so a table row can expect either. An exception of
// another type passes through and fails the test, and "none" means that nothing was thrown.
std::string pairOutcome(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const StereoPairError& error) {
        return fmt::format("StereoPairError {}", static_cast<int>(error.errorCase()));
    } catch (const SampleReadError& error) {
        return fmt::format("SampleReadError {}", static_cast<int>(error.errorCase()));
    }
    return "none";
}

// These three strings must keep the same wording as pairOutcome, because the tests compare the
// text as a whole.
const std::string kMismatchedMultisamples =
    fmt::format("StereoPairError {}", static_cast<int>(StereoPairError::Case::mismatchedMultisamples));
const std::string kMismatchedSamples =
    fmt::format("StereoPairError {}", static_cast<int>(StereoPairError::Case::mismatchedSamples));
const std::string kInvalidReference =
    fmt::format("SampleReadError {}", static_cast<int>(SampleReadError::Case::invalidReference));

TEST(StereoKMPPairReader, PairsLeftAndRightMultisamplesZoneByZone) {
    test::TemporaryDirectory folder;
    pianoBank().write(folder.path());
    // The script is passed unresolved below, but the reader reports resolved paths. The two
    // spellings differ where the temporary directory is itself reached through a link.
    const fs::path bank = Paths::resolved(folder / "Live");

    const StereoKMPPair pair = StereoKMPPairReader::read(1, 2, "5F0C1A2B-3C4D-4E5F-8A6B-7C8D9E0F1A2C",
                                                         kSourceID, folder / "Live.KSC");

    EXPECT_EQ(pair.left.reference, KMPReference(kSourceID, SourceBankFixture::kBankHex, 1));
    EXPECT_EQ(pair.right.reference, KMPReference(kSourceID, SourceBankFixture::kBankHex, 2));
    EXPECT_EQ(pair.left.fileURL, bank / "MS001.KMP");
    EXPECT_EQ(pair.right.contents.displayName, "piano-r");
    // An assertion rather than an expectation, because the lines below index the second element.
    ASSERT_EQ(pair.samples.size(), 2u);
    // Zones count from 0, so the second pair has zone 1.
    EXPECT_EQ(pair.samples[1].zone, 1);
    EXPECT_EQ(pair.samples[1].leftURL, bank / "MS001" / "P2-L.KSF");
    EXPECT_EQ(pair.samples[1].rightURL, bank / "MS002" / "P2-R.KSF");
    EXPECT_EQ(pair.samples[1].leftInfo.displayName, "P2-L");
    // In this fixture the samples of multisample 2 are numbered 200 and 201, in zone order.
    EXPECT_EQ(pair.samples[1].rightInfo.sampleNumber, 201u);
}

TEST(StereoKMPPairReader, LeavesOutZonesSkippedOnBothSides) {
    test::TemporaryDirectory folder;
    SourceBankFixture bank;
    bank.multisample(1, "Pad-L", {"A-L.KSF", kSkipped, "C-L.KSF"});
    bank.multisample(2, "Pad-R", {"A-R.KSF", kSkipped, "C-R.KSF"});
    bank.write(folder.path());

    const StereoKMPPair pair =
        StereoKMPPairReader::read(1, 2, SourceBankFixture::kBankUUID, kSourceID, folder / "Live.KSC");

    ASSERT_EQ(pair.samples.size(), 2u);
    EXPECT_EQ(pair.samples[0].zone, 0);
    // A pair keeps its zone number from the multisample, not its place in the list: with zone 1
    // left out, index 1 holds zone 2. Code that uses the index as a zone would go wrong here.
    EXPECT_EQ(pair.samples[1].zone, 2);
    EXPECT_EQ(pair.samples[1].leftInfo.displayName, "C-L");
}

TEST(StereoKMPPairReader, RefusesWhatIsNoStereoPair) {
    // An empty function means no change at that stage. The bank UUID comes last with a default, so
    // only the row about another bank has to give it.
    struct Row {
        std::string name;
        std::function<void(SourceBankFixture&)> change;            // before writing
        std::function<void(const fs::path& folder)> changeWritten; // after writing
        std::int64_t left;
        std::int64_t right;
        std::string expected;
        std::string bankUUID = std::string(SourceBankFixture::kBankUUID);
    };
    const auto replaceSample = [](std::string path, std::uint32_t number, std::string name,
                                  std::uint32_t rate) {
        // Captures by copy, because the returned function runs after replaceSample's parameters
        // are gone. The rows keep number and name or number and rate as they were, so only one
        // property differs from the other side.
        return [=](SourceBankFixture& bank) {
            bank.sample(path, KSFFixture(number, name, KSFFixture::ramp(8), rate));
        };
    };
    // Moves a file of the bank elsewhere in the folder and leaves a link to it in its place.
    const auto linked = [](std::string path) {
        return [=](const fs::path& folder) {
            const fs::path file = folder / "Live" / path;
            // Only the file name is kept: "MS002/P2-R.KSF" moves to "Elsewhere/P2-R.KSF".
            const fs::path moved = folder / "Elsewhere" / fs::path(path).filename();
            // The rename needs its target folder to exist.
            fs::create_directories(moved.parent_path());
            fs::rename(file, moved);
            // The content can still be read through the link, so the expected refusal is about the
            // link itself and not about a missing file.
            fs::create_symlink(moved, file);
        };
    };
    const std::vector<Row> rows{
        {"different stems",
         [](auto& b) { b.multisamples[1].name = "Piano2-R"; },
         {},
         1,
         2,
         kMismatchedMultisamples},
        {"right as left", {}, {}, 2, 1, kMismatchedMultisamples},
        {"other zone layout",
         [](auto& b) { b.multisamples[1].zones.push_back("P3-R.KSF"); },
         {},
         1,
         2,
         kMismatchedMultisamples},
        {"zone skipped on one side",
         [&](auto& b) { b.multisamples[0].zones[1] = kSkipped; },
         {},
         1,
         2,
         kMismatchedSamples},
        {"every zone skipped on both sides",
         [&](auto& b) {
             // Skipping a zone on both sides is normally fine, but here no pair would be left, and
             // that is refused.
             b.multisamples[0].zones = b.multisamples[1].zones = {kSkipped, kSkipped};
         },
         {},
         1,
         2,
         kMismatchedSamples},
        {"samples of different stems",
         replaceSample("MS002/P2-R.KSF", 201, "P9-R", 48'000),
         {},
         1,
         2,
         kMismatchedSamples},
        {"samples at 48,000 and 44,100 Hz",
         replaceSample("MS002/P1-R.KSF", 200, "P1-R", 44'100),
         {},
         1,
         2,
         kMismatchedSamples},
        {"another bank", {}, {}, 1, 2, kInvalidReference, "00000000-0000-4000-8000-000000000000"},
        {"a number the script does not list", {}, {}, 1, 3, kInvalidReference},
        {"a linked sample file", {}, linked("MS002/P2-R.KSF"), 1, 2, kInvalidReference},
        {"a linked multisample file", {}, linked("MS002.KMP"), 1, 2, kInvalidReference},
        {"a linked bank folder",
         {},
         [](const fs::path& folder) {
             // The same idea one level up: the files inside are ordinary, and only the bank folder
             // is a link.
             fs::rename(folder / "Live", folder / "Elsewhere");
             fs::create_directory_symlink(folder / "Elsewhere", folder / "Live");
         },
         1,
         2,
         kInvalidReference},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new folder and a new bank for each row, so no change or link carries over to the next.
        test::TemporaryDirectory folder;
        SourceBankFixture bank = pianoBank();
        // Calling an empty std::function would throw std::bad_function_call.
        if (row.change) {
            row.change(bank);
        }
        bank.write(folder.path());
        if (row.changeWritten) {
            row.changeWritten(folder.path());
        }
        EXPECT_EQ(pairOutcome([&] {
                      StereoKMPPairReader::read(row.left, row.right, row.bankUUID, kSourceID,
                                                folder / "Live.KSC");
                  }),
                  row.expected);
    }
}

TEST(StereoKMPPairReader, RefusesEqualNumbersBeforeReadingAnything) {
    test::TemporaryDirectory folder;
    // No file is written, so Missing.KSC does not exist. Getting the mismatch error instead of a
    // file error shows that the numbers are compared first.
    EXPECT_EQ(pairOutcome([&] {
                  StereoKMPPairReader::read(4, 4, SourceBankFixture::kBankUUID, kSourceID,
                                            folder / "Missing.KSC");
              }),
              kMismatchedMultisamples);
}

} // namespace
} // namespace tessaro
