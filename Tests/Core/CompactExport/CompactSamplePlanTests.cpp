/*
 * Plans which multisamples and samples of the source banks a compact export takes along, and under
 * which new numbers, names and ids. A test builds source files with SourceBankFixture, packages
 * them into a SamplePackageBank and passes that with a list of PCGSampleRequirement to
 * CompactSamplePlan::prepare. The resulting mapping ties original numbers to target numbers and
 * target paths to source files. Packaging records the hashes that planning relies on, so files
 * have to be complete before packagedBank is called. Needs that cannot be resolved must end in an
 * error with a particular sentence, not in a partial plan.
 */
#include "CompactExport/CompactSamplePlan.h"
#include "SampleBanks/SamplePackageError.h"
#include "Samples/CompactExportError.h"
#include "Services/FileStager.h"
#include "Support/SHA256.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/KSFFixture.h"
#include "Tests/Support/SourceBankFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tessaro {
namespace {

namespace fs = std::filesystem;
using test::KSFFixture;
using test::SourceBankFixture;

const std::string kMonoBank(SourceBankFixture::kBankHex);
// The stereo bit is the lowest bit of the last byte, the same bit that a new target id has
// cleared. Needs using either form lead to one and the same bank.
const std::string kStereoBank = kMonoBank.substr(0, 31) + "d"; // the same bank, stereo bit set

// The requirement's id and its place "program/17/0" are filler here; the tests vary the bank, the
// number and the drum flag.
PCGSampleRequirement planNeed(std::string_view bank, std::int64_t number, bool drum = false) {
    return {UUID(), "program/17/0", SampleBankIdentity(bank), number, drum};
}

PCGSampleRequirement planDrum(std::int64_t number) {
    return planNeed(kMonoBank, number, true);
}

// A KSF of eight frames whose audio starts at `first`.
KSFFixture planSample(std::uint32_t number, std::string_view name, std::int16_t first) {
    return KSFFixture(number, name, KSFFixture::ramp(8, first));
}

// Keeps the order of the plan, so comparing the result also checks how the files are sorted.
std::vector<std::string> paths(const CompactBankPlan& plan) {
    std::vector<std::string> result;
    for (const CompactFileMapping& file : plan.mapping.files) {
        result.push_back(file.path);
    }
    return result;
}

// Returns a reference into the plan, which therefore has to outlive it. An unknown path throws and
// so fails the test with that path in the message.
const CompactFileMapping& fileAt(const CompactBankPlan& plan, std::string_view path) {
    for (const CompactFileMapping& file : plan.mapping.files) {
        if (file.path == path) {
            return file;
        }
    }
    throw std::out_of_range("no file " + std::string(path));
}

CompactSamplePlan planOf(const SamplePackageBank& bank, const std::vector<PCGSampleRequirement>& needs) {
    return CompactSamplePlan::prepare(std::vector<SamplePackageBank>{bank}, needs);
}

TEST(CompactSamplePlan, PlansTheBanksWithNeedsInIdentityOrderAndTheSameWayEveryTime) {
    test::TemporaryDirectory folder;
    // The ids come in the order 3, 1, 2, so a plan that kept the input order would be noticed. The
    // bank beginning with 2 gets no need and must not appear.
    const std::vector<std::string> ids{"33333333-3333-4333-8333-333333333330",
                                       "11111111-1111-4111-8111-111111111110",
                                       "22222222-2222-4222-8222-222222222220"};
    std::vector<SamplePackageBank> banks;
    for (std::size_t index = 0; index < ids.size(); ++index) {
        SourceBankFixture bank(ids[index], "Bank" + std::to_string(index));
        bank.multisample(1, "Piano", {"A.KSF"});
        banks.push_back(bank.packagedBank(folder / std::to_string(index)));
    }
    const std::string first = banks[1].bankUUID;
    const std::string third = banks[0].bankUUID;
    // The middle need names a bank that is not a user bank; it adds nothing to the plan and raises
    // no error.
    const std::vector<PCGSampleRequirement> needs{
        planNeed(third, 1), planNeed("4b4f524700000000000000004d530000", 3), planNeed(first, 1)};

    const CompactSamplePlan plan = CompactSamplePlan::prepare(banks, needs);
    ASSERT_EQ(plan.banks.size(), 2u);
    EXPECT_EQ(plan.banks[0].mapping.selectedBankUUID, first);
    EXPECT_EQ(plan.banks[0].mapping.stem, "B0000000");
    EXPECT_EQ(plan.banks[1].mapping.selectedBankUUID, third);
    EXPECT_EQ(plan.banks[1].mapping.stem, "B0000001");
    // Planning the same input again must give an equal plan, target ids included, so nothing
    // random may enter them.
    EXPECT_EQ(plan, CompactSamplePlan::prepare(banks, needs));

    const CompactBankPlan& bank = plan.banks[0];
    EXPECT_EQ(bank.original, banks[1]);
    EXPECT_EQ(bank.mapping.sourceID, banks[1].source.id);
    EXPECT_EQ(bank.mapping.originalBankUUID, first);
    // The multisample's original number 1 becomes 0, because target numbers start at zero in each
    // bank. The sample below likewise goes from 100 to 0.
    EXPECT_EQ(bank.mapping.multisamples, (std::vector<CompactNumberMapping>{{1, 0}}));
    EXPECT_TRUE(bank.mapping.drumSamples.empty());
    EXPECT_TRUE(bank.mapping.directSamples.empty());
    EXPECT_EQ(paths(bank),
              (std::vector<std::string>{"Samples/B0000000/MS001.KMP", "Samples/B0000000/MS001/A.KSF"}));
    const CompactFileMapping& sample = fileAt(bank, "Samples/B0000000/MS001/A.KSF");
    EXPECT_EQ(sample.kind, CompactFileKind::sample);
    EXPECT_EQ(sample.sourcePath, "Bank1/MS001/A.KSF");
    EXPECT_EQ(sample.originalNumber, 100);
    EXPECT_EQ(sample.targetNumber, 0);
    EXPECT_EQ(sample.sourceSHA256, banks[1].files[1].sha256);
    EXPECT_EQ(sample.invariantSHA256, CompactSamplePlan::normalizedHash(banks[1].files[1].sourceURL, "SNO1"));
    EXPECT_EQ(bank.sources.at("Samples/B0000000/MS001/A.KSF"), banks[1].files[1].sourceURL);

    // The new id is the version-4 form of the digest of the seed, never stereo.
    const std::string seed = "kronos-compact-v1\n" + first + "\nMS001.KMP:" + banks[1].files[0].sha256 +
                             "\nMS001/A.KSF:" + banks[1].files[1].sha256 + "\nDS:\nMS:1>0\nKSF:MS001/A.KSF>0";
    SHA256::Digest digest =
        SHA256::hash(ByteView(reinterpret_cast<const std::uint8_t*>(seed.data()), seed.size()));
    // Byte 6 keeps its low half and gets 4 as its high half: 0xAB becomes 0x4B. This is the hex
    // digit at index 12 checked below.
    digest[6] = static_cast<std::uint8_t>((digest[6] & 0x0F) | 0x40);
    // Sets the top two bits of byte 8 to 10, so 0xC5 becomes 0x85 and the digit at index 16 is one
    // of 8, 9, a or b.
    digest[8] = static_cast<std::uint8_t>((digest[8] & 0x3F) | 0x80);
    // Clears the lowest bit, for example 0x2D to 0x2C, so the last hex digit is even.
    digest[15] = static_cast<std::uint8_t>(digest[15] & 0xFE);
    // A SHA-256 digest has 32 bytes; the id takes the first 16, which gives 32 hex digits.
    EXPECT_EQ(bank.mapping.targetBankUUID, hexLower(ByteView(digest).first(16)));
    for (const CompactBankPlan& each : plan.banks) {
        const std::string& id = each.mapping.targetBankUUID;
        ASSERT_EQ(id.size(), 32u);
        EXPECT_EQ(id[12], '4');
        EXPECT_NE(std::string("89ab").find(id[16]), std::string::npos) << id;
        EXPECT_EQ(std::stoi(id.substr(31), nullptr, 16) % 2, 0) << id;
    }
    EXPECT_NE(plan.banks[0].mapping.targetBankUUID, plan.banks[1].mapping.targetBankUUID);
}

TEST(CompactSamplePlan, NeedsNoBankWithoutUserNeedsAndEveryNeededUserBank) {
    test::TemporaryDirectory folder;
    SourceBankFixture source;
    source.multisample(1, "Piano", {"A.KSF"});
    const SamplePackageBank bank = source.packagedBank(folder.path());

    EXPECT_TRUE(planOf(bank, {planNeed("4b4f524700000000000000004d530002", 1)}).banks.empty());
    EXPECT_TRUE(planOf(bank, {}).banks.empty());
    try {
        // One of the two needs could be met, yet the plan as a whole is refused: a user bank that
        // is not available must not be dropped silently.
        planOf(bank, {planNeed(kMonoBank, 1), planNeed("0123456789abcdef0fedcba987654320", 1)});
        ADD_FAILURE() << "a need into a missing bank was planned";
    } catch (const CompactExportError& error) {
        EXPECT_STREQ(error.what(), "Kompaktexport gesperrt: Nicht jede benötigte User-Bank ist verfügbar");
    }
}

TEST(CompactSamplePlan, NumbersStereoPairsFirstLeftBeforeRight) {
    test::TemporaryDirectory folder;
    SourceBankFixture source;
    source.multisample(3, "Organ", {"A.KSF"});
    source.multisample(5, "Pad-L", {"A.KSF", "B.KSF"});
    source.multisample(9, "Pad-R", {"A.KSF", "B.KSF"});
    source.multisample(7, "Pad-R", {"A.KSF"}); // same name, other zones: no partner
    const SamplePackageBank bank = source.packagedBank(folder.path());

    // The stereo need names the right side, 9, but the pair is still numbered from its left side:
    // 5 becomes 0 and 9 becomes 1. The mono multisample 3 follows with 2, although its original
    // number is the lowest.
    const CompactSamplePlan plan = planOf(bank, {planNeed(kStereoBank, 9), planNeed(kMonoBank, 3)});
    ASSERT_EQ(plan.banks.size(), 1u);
    EXPECT_EQ(plan.banks[0].mapping.multisamples,
              (std::vector<CompactNumberMapping>{{3, 2}, {5, 0}, {9, 1}}));
    EXPECT_EQ(fileAt(plan.banks[0], "Samples/B0000000/MS005.KMP").targetNumber, 0);
    EXPECT_EQ(fileAt(plan.banks[0], "Samples/B0000000/MS005/B.KSF").targetNumber, 2); // by content
    EXPECT_EQ(paths(plan.banks[0]).size(), 8u); // three KMPs and five zone samples, no MS007
}

TEST(CompactSamplePlan, RefusesWhatCannotBeResolvedWithItsOwnSentence) {
    // One refusal: setUp adds to a bank that already holds multisample 1, needs is what gets
    // planned, and expected is the full text of the error.
    struct Case {
        std::string name;
        std::function<void(SourceBankFixture&)> setUp;
        std::vector<PCGSampleRequirement> needs;
        std::string expected;
    };
    const std::string blocked = "Kompaktexport gesperrt: ";
    // Unlike planDrum, this lets a case choose the bank id and so ask for a stereo drum sample.
    const auto drum = [](std::string_view bank, std::int64_t number) { return planNeed(bank, number, true); };
    const std::vector<Case> cases{
        {"missing multisample",
         [](SourceBankFixture&) {},
         {planNeed(kMonoBank, 7)},
         blocked + "Multisample 7 fehlt"},
        {"stereo multisample without side",
         [](SourceBankFixture& bank) { bank.multisample(9, "Pad", {"A.KSF"}); },
         {planNeed(kStereoBank, 9)},
         blocked + "Stereo-Multisample 9 ohne L/R-Kennung"},
        {"missing stereo multisample",
         [](SourceBankFixture&) {},
         {planNeed(kStereoBank, 9)},
         blocked + "Stereo-Multisample 9 ohne L/R-Kennung"},
        {"stereo multisample without partner",
         [](SourceBankFixture& bank) {
             // The names match as left and right, but one side has a single zone and the other has
             // two, so they do not count as partners.
             bank.multisample(5, "Pad-L", {"A.KSF"});
             bank.multisample(9, "Pad-R", {"A.KSF", "B.KSF"});
         },
         {planNeed(kStereoBank, 5)},
         blocked + "Stereo-Partner für Multisample 5 nicht eindeutig"},
        {"two left multisamples",
         [](SourceBankFixture& bank) {
             // Seen from 5 the partner is clearly 9, but seen from 9 both 5 and 6 fit. The pair
             // has to be unique in both directions.
             bank.multisample(5, "Pad-L", {"A.KSF"});
             bank.multisample(6, "Pad-L", {"A.KSF"});
             bank.multisample(9, "Pad-R", {"A.KSF"});
         },
         {planNeed(kStereoBank, 5)},
         blocked + "Stereo-Multisamplepaar ist nicht gegenseitig eindeutig"},
        {"missing drum sample",
         [](SourceBankFixture&) {},
         {drum(kMonoBank, 4)},
         blocked + "Drumsample 4 fehlt oder ist mehrdeutig"},
        {"two drum samples of one number",
         [](SourceBankFixture& bank) {
             // Both samples carry number 4 with different audio, so the number alone cannot decide
             // between them.
             bank.sample("Kick.KSF", planSample(4, "Kick", 1), true);
             bank.sample("Snare.KSF", planSample(4, "Snare", 50), true);
         },
         {drum(kMonoBank, 4)},
         blocked + "Drumsample 4 fehlt oder ist mehrdeutig"},
        {"missing stereo drum sample",
         [](SourceBankFixture&) {},
         {drum(kStereoBank, 4)},
         blocked + "Stereo-Drumsample 4 ist mehrdeutig"},
        {"stereo drum sample without side",
         [](SourceBankFixture& bank) { bank.sample("Kick.KSF", planSample(4, "Kick", 1), true); },
         {drum(kStereoBank, 4)},
         blocked + "Stereo-Drumsample ohne L/R-Kennung"},
        {"stereo drum sample without partner",
         [](SourceBankFixture& bank) { bank.sample("Kick.KSF", planSample(4, "Kick-L", 1), true); },
         {drum(kStereoBank, 4)},
         blocked + "Stereo-Partner für Sample 4 nicht eindeutig"},
        {"two left drum samples",
         [](SourceBankFixture& bank) {
             // The drum counterpart of the two left multisamples: 4 finds 5 as its partner, while
             // 5 could belong to 4 or 6.
             bank.sample("KickL.KSF", planSample(4, "Kick-L", 1), true);
             bank.sample("KickL2.KSF", planSample(6, "Kick-L", 30), true);
             bank.sample("KickR.KSF", planSample(5, "Kick-R", 60), true);
         },
         {drum(kStereoBank, 4)},
         blocked + "Stereo-Samplepaar ist nicht gegenseitig eindeutig"},
        {"shared audio of itself",
         [](SourceBankFixture& bank) {
             // The reference is spelled in capitals while the file is Loop.KSF, so names have to
             // be compared without regard to case for the loop to be found.
             bank.sample("Loop.KSF", planSample(4, "Loop", 1).shareAudioOf("LOOP.KSF"), true);
         },
         {drum(kMonoBank, 4)},
         blocked + "Zyklischer gemeinsamer Audioverweis"},
        {"shared audio in two folders",
         [](SourceBankFixture& bank) {
             // Hit.KSF has no such file beside it, and folders A and B each hold one whose name
             // matches when case is ignored, so the choice would be arbitrary.
             bank.sample("Hit.KSF", planSample(4, "Hit", 1).shareAudioOf("Shared.KSF"), true);
             bank.sample("A/Shared.KSF", planSample(20, "Shared", 10));
             bank.sample("B/shared.ksf", planSample(21, "Shared", 10));
         },
         {drum(kMonoBank, 4)},
         SamplePackageError::ambiguousSharedAudio().what()},
        {"two multisamples of one number",
         [](SourceBankFixture& bank) { bank.multisample(1, "Other", {"A.KSF"}, "Other.KMP"); },
         {planNeed(kMonoBank, 1)},
         SamplePackageError::incompleteBank().what()},
    };
    for (const Case& each : cases) {
        // A new folder and a new bank per case keep the files of one case from reaching the next.
        test::TemporaryDirectory folder;
        SourceBankFixture source;
        source.multisample(1, "Piano", {"A.KSF"});
        each.setUp(source);
        const SamplePackageBank bank = source.packagedBank(folder.path());
        try {
            planOf(bank, each.needs);
            // Reached when planning succeeds where a refusal was due.
            ADD_FAILURE() << each.name << ": planned";
        } catch (const Error& error) {
            EXPECT_EQ(error.what(), each.expected) << each.name;
        }
    }
}

TEST(CompactSamplePlan, CarriesDrumOnlySamplesAsGeneratedFilesNumberedByContent) {
    test::TemporaryDirectory folder;
    SourceBankFixture source;
    source.multisample(1, "Piano", {"A.KSF"}); // its sample is number 100
    source.sample("Kick.KSF", planSample(7, "Kick", 500), true);
    source.sample("Kick2.KSF", planSample(8, "Kick", 500), true); // Kick.KSF under another number
    source.sample("Snare.KSF", planSample(9, "Snare", 900), true);
    source.sample("Unused.KSF", planSample(10, "Unused", 300), true);
    const SamplePackageBank bank = source.packagedBank(folder.path());

    const CompactSamplePlan plan =
        planOf(bank, {planNeed(kMonoBank, 1), planDrum(100), planDrum(9), planDrum(8), planDrum(7)});
    ASSERT_EQ(plan.banks.size(), 1u);
    const CompactBankPlan& planned = plan.banks[0];
    // Target numbers go by content: 7 and 8 hold the same audio and name and share 0, Snare gets
    // 1, and the piano's sample, asked for as drum sample 100, gets 2. Number 10 has no need and
    // is left out.
    EXPECT_EQ(planned.mapping.drumSamples,
              (std::vector<CompactNumberMapping>{{7, 0}, {8, 0}, {9, 1}, {100, 2}}));
    EXPECT_EQ(planned.mapping.directSamples,
              (std::vector<std::string>{"D0000000.KSF", "D0000001.KSF", "D0000002.KSF"}));
    EXPECT_EQ(paths(planned),
              (std::vector<std::string>{"Samples/B0000000/D0000000.KSF", "Samples/B0000000/D0000001.KSF",
                                        "Samples/B0000000/D0000002.KSF", "Samples/B0000000/MS001.KMP",
                                        "Samples/B0000000/MS001/A.KSF"}));
    // One generated file serves both 7 and 8. It records 7, the lower number, as its origin, and
    // its hash equals that of Kick2.KSF because the number does not count.
    const CompactFileMapping& kick = fileAt(planned, "Samples/B0000000/D0000000.KSF");
    EXPECT_EQ(kick.targetNumber, 0);
    EXPECT_EQ(kick.originalNumber, 7);
    EXPECT_EQ(kick.sourcePath, "Live/Kick.KSF");
    EXPECT_EQ(kick.invariantSHA256, CompactSamplePlan::normalizedHash(folder / "Live" / "Kick2.KSF", "SNO1"));
    // The piano's sample is carried twice, once as a direct sample and once in its multisample's
    // folder. Both copies have the same content, so they share the target number 2.
    EXPECT_EQ(fileAt(planned, "Samples/B0000000/D0000002.KSF").targetNumber, 2);
    EXPECT_EQ(fileAt(planned, "Samples/B0000000/MS001/A.KSF").targetNumber, 2);
    EXPECT_EQ(planned.sources.at("Samples/B0000000/D0000002.KSF"), folder / "Live" / "MS001" / "A.KSF");
}

TEST(CompactSamplePlan, KeepsTheHolderOfSharedAudioUnderItsOwnName) {
    test::TemporaryDirectory folder;
    SourceBankFixture source;
    // The name differs in case from the file that holds the audio, and that file lies in a
    // subfolder; being the sole match, it is still found.
    source.sample("Hit.KSF", planSample(4, "Hit", 1).shareAudioOf("shared.ksf"), true);
    source.sample("A/Shared.KSF", planSample(20, "Shared", 10));
    source.sample("A/Other.KSF", planSample(21, "Other", 30));
    const SamplePackageBank bank = source.packagedBank(folder.path());

    const CompactSamplePlan plan = planOf(bank, {planDrum(4)});
    ASSERT_EQ(plan.banks.size(), 1u);
    const CompactBankPlan& planned = plan.banks[0];
    // The drum sample gets a generated name, while the holder keeps folder and file name so that
    // the reference inside Hit.KSF still leads to it. A/Other.KSF is not needed and stays out.
    EXPECT_EQ(paths(planned),
              (std::vector<std::string>{"Samples/B0000000/A/Shared.KSF", "Samples/B0000000/D0000000.KSF"}));
    EXPECT_EQ(planned.mapping.drumSamples, (std::vector<CompactNumberMapping>{{4, 0}}));
    const CompactFileMapping& holder = fileAt(planned, "Samples/B0000000/A/Shared.KSF");
    EXPECT_EQ(holder.originalNumber, 20);
    // The holder gets its number after the direct sample, which has 0. It does not appear among
    // the drum samples, since no need names it.
    EXPECT_EQ(holder.targetNumber, 1);
    EXPECT_EQ(fileAt(planned, "Samples/B0000000/D0000000.KSF").sourcePath, "Live/Hit.KSF");
}

TEST(CompactSamplePlan, RefusesASampleEditedAfterItsBankWasPackaged) {
    test::TemporaryDirectory folder;
    SourceBankFixture source;
    source.multisample(1, "Piano", {"A.KSF"});
    const SamplePackageBank bank = source.packagedBank(folder.path());
    // Number and name stay the same and just the audio differs. The packaged bank still has the
    // old hash, so planning has to notice that the file no longer matches it.
    planSample(100, "A", 77).write(folder / "Live" / "MS001", "A.KSF");

    test::expectErrorCase<CompactExportError>([&] { planOf(bank, {planNeed(kMonoBank, 1)}); },
                                              CompactExportError::Case::changedSource);
}

TEST(CompactSamplePlan, NormalizedHashIgnoresTheNumberAndRefusesMalformedFiles) {
    test::TemporaryDirectory folder;
    const fs::path one = planSample(1, "A", 5).write(folder.path(), "One.KSF");
    const fs::path two = planSample(2, "A", 5).write(folder.path(), "Two.KSF");
    // Same name and audio under the numbers 1 and 2: the hashes agree because the number chunk's
    // value does not enter them.
    EXPECT_EQ(CompactSamplePlan::normalizedHash(one, "SNO1"), CompactSamplePlan::normalizedHash(two, "SNO1"));
    // The normalised hash must not be mistaken for the hash of the whole file; the two are
    // different values even for the same file.
    EXPECT_NE(CompactSamplePlan::normalizedHash(one, "SNO1"), FileStager::hashFile(one));
    EXPECT_EQ(CompactSamplePlan::normalizedHash(one, "SNO1"), CompactSamplePlan::normalizedHash(one, "SNO1"));

    // Each entry builds the bytes of one KSF whose number chunk or chunk layout is broken. The
    // functions are called in the loop below, not here.
    const std::vector<std::pair<std::string, std::function<Bytes()>>> malformed{
        {"number twice",
         [] {
             KSFFixture ksf = planSample(1, "A", 5);
             // A second SNO1 chunk leaves open which of the two numbers should be left out of the
             // hash.
             ksf.chunks.insert(ksf.chunks.begin() + 2, test::SampleChunk{"SNO1", {0, 0, 0, 3}, {}});
             return ksf.bytes();
         }},
        {"no number",
         [] {
             KSFFixture ksf = planSample(1, "A", 5);
             std::erase_if(ksf.chunks, [](const test::SampleChunk& chunk) { return chunk.tag == "SNO1"; });
             return ksf.bytes();
         }},
        {"number of three bytes",
         [] {
             KSFFixture ksf = planSample(1, "A", 5);
             ksf.chunk("SNO1").payload = {0, 0, 1};
             return ksf.bytes();
         }},
        {"short trailing header",
         [] {
             Bytes bytes = planSample(1, "A", 5).bytes();
             // The five extra bytes hold a tag and a single byte of its size, too little for a
             // chunk header.
             bytes.insert(bytes.end(), {'S', 'M', 'D', '1', 0});
             return bytes;
         }},
        {"chunk past the end",
         [] {
             KSFFixture ksf = planSample(1, "A", 5);
             // The chunk claims 4096 bytes, far more than follow it in this small file, so a
             // reader has to check the size against the end of the file before using it.
             ksf.chunk("NAME").sizeOverride = 4096;
             return ksf.bytes();
         }},
    };
    for (const auto& [name, bytes] : malformed) {
        // The cases share one file name, so each overwrites the content of the one before.
        const fs::path file = test::writeFixtureFile(folder / "Broken.KSF", bytes());
        test::expectErrorCase<CompactExportError>([&] { CompactSamplePlan::normalizedHash(file, "SNO1"); },
                                                  CompactExportError::Case::invalidOutput);
    }
}

} // namespace
} // namespace tessaro
