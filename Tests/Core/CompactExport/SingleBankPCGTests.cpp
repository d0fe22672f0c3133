/*
 * Checks how a PCG is rewritten when several sample banks are merged into one. `singleBankFixture`
 * builds a PCG with references of every kind used here, and `singleBankPlan` is its counterpart,
 * with a route per merged bank and a file for each reference that must move. `transform` takes
 * both and returns the new bytes with a list of patches. Most tests change one side of this pair
 * and observe whether the reference moves, stays or is refused; the last one checks when a
 * remembered rewrite may stand in for a new one.
 */
#include "CompactExport/SingleBankPCG.h"
#include "PCG/PCGChunkReader.h"
#include "Samples/CompactExportError.h"
#include "Samples/SampleReadError.h"
#include "Services/FileHashEvidence.h"
#include "Support/SHA256.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/PCGRecordFixture.h"
#include "Tests/Support/PCGSecondaryFixture.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <tuple>
#include <vector>

namespace tessaro {
namespace {

using test::PCGFixture;
namespace Record = test::PCGRecordFixture;
namespace Secondary = test::PCGSecondaryFixture;

const std::string kOwnBank = "5eed0001000040008000000000000020";    // "Live.KSC"
const std::string kSecondBank = "5eed0002000040008000000000000020"; // "A/Bank.KSC"
// Differs from `kSecondBank` in the final digit alone, 1 instead of 0, which marks the stereo
// counterpart of the same bank. The plan has no route of its own for it.
const std::string kSecondStereo = "5eed0002000040008000000000000021";
const std::string kOtherBank = "5eed0009000040008000000000000020"; // not merged
const std::string kConsolidated = "00112233445566778899aabbccddeea0";

// Program 17:3 plays by zone: 0 own bank 3, 1 ROM 7, 2 second bank 3, 3 second bank stereo 3, 4 a bank
// that is not merged. Program 17:1 plays drum kit 1:5 (second bank sample 2). Drum kit 1:6 (own bank sample
// 0) and wave sequence 1:0 (own bank multisample 1) are played by no program; the other 31 sequences of
// bank 1 play ROM.
PCGFixture singleBankFixture() {
    PCGFixture fixture = PCGFixture::minimal();
    fixture.addProgramBank(17).addDrumKitBank(1).addWaveSequenceBank(1);
    const auto zones = fixture.programRecord(17, 3);
    // The order of the zones matters: `references` returns them first, so the tests find zone n at
    // index n.
    Record::setZone(zones, 0, 0, 1, kOwnBank, 3);
    Record::setZone(zones, 0, 1, 1, Secondary::kROMBank, 7);
    Record::setZone(zones, 0, 2, 1, kSecondBank, 3);
    Record::setZone(zones, 0, 3, 1, kSecondStereo, 3);
    Record::setZone(zones, 0, 4, 1, kOtherBank, 5);
    const auto drums = fixture.programRecord(17, 1);
    Record::setOscillatorMode(drums, 2);
    // 45 is the flat number of drum kit 1:5, which means that bank 1 begins at 40. The bank id in
    // this zone is no sample reference: although it names a merged bank, no patch for
    // `program/17/1` is expected.
    Record::setZone(drums, 0, 0, 0, kSecondBank, 45);
    Secondary::setDrumKitSample(fixture.drumKitRecord(1, 5), 0, 0, kSecondBank, 2);
    Secondary::setDrumKitSample(fixture.drumKitRecord(1, 6), 0, 0, kOwnBank, 0);
    // Every other sequence of the bank plays ROM, as the instrument's empty sequences do.
    for (int index = 1; index < 32; ++index) {
        // Covers sequences 1 to 31; sequence 0 is left out because it gets its reference to the
        // own bank just below.
        Secondary::setWaveSequenceStep(fixture.waveSequenceRecord(1, index), 0, Secondary::kROMBank, 0);
    }
    Secondary::setWaveSequenceStep(fixture.waveSequenceRecord(1, 0), 0, kOwnBank, 1);
    return fixture;
}

SingleBankFile planned(const std::string& bank, std::string path, std::int64_t number) {
    // Fills in the path, the bank and the number within the original bank. The new number stays 0,
    // since the rewrite derives it from the offsets of the route.
    return SingleBankFile{"", std::move(path), bank, number, 0, "", {}};
}

SingleBankSamplePlan singleBankPlan() {
    SingleBankSamplePlan plan;
    plan.baselineKSC = "Live.KSC";
    plan.uuid = kConsolidated;
    // The two numbers are the offsets for multisamples and for samples. In the second bank,
    // multisample 3 becomes 3 + 6 = 9 and sample 2 becomes 2 + 10 = 12; the own bank starts at 0
    // and keeps its numbers.
    plan.routes = {{kOwnBank, "Live.KSC", 0, 0}, {kSecondBank, "A/Bank.KSC", 6, 10}};
    // File names carry the new number, the last argument the original one: `M0000009.KMP` was
    // multisample 3. Later tests pick entries by index, so the order has to stay as it is.
    plan.files = {planned(kOwnBank, "Live/M0000001.KMP", 1), planned(kOwnBank, "Live/M0000003.KMP", 3),
                  planned(kOwnBank, "Live/M0000001/S0000000.KSF", 0),
                  planned(kSecondBank, "Live/M0000009.KMP", 3), planned(kSecondBank, "Live/S0000012.KSF", 2)};
    return plan;
}

TEST(SingleBankPCG, MovesMergedReferencesIntoTheConsolidatedBankByRoute) {
    const Bytes before = singleBankFixture().bytes();
    const CompactPCGReferences::Rewrite rewrite = SingleBankPCG::transform(before, singleBankPlan());

    std::vector<std::tuple<std::string, std::string, std::int64_t, std::string, std::int64_t, bool>> summary;
    for (const CompactPCGPatch& patch : rewrite.patches) {
        summary.emplace_back(patch.owner, patch.originalBankUUID, patch.originalNumber, patch.targetBankUUID,
                             patch.targetNumber, patch.drum);
    }
    // The final digit of a stereo reference survives the move: as `…20` goes to `…a0`, `…21` goes
    // to `…a1`. Both use the route and the file of `kSecondBank`.
    const std::string stereoTarget = "00112233445566778899aabbccddeea1";
    // Programs come first, then drum kits, then wave sequences. References of the own bank are
    // patched although their numbers stay the same, because the bank id changes. Drum kit 1:6 and
    // wave sequence 1:0 are moved too, even though no program plays them.
    EXPECT_EQ(summary, (decltype(summary){{"program/17/3", kOwnBank, 3, kConsolidated, 3, false},
                                          {"program/17/3", kSecondBank, 3, kConsolidated, 9, false},
                                          {"program/17/3", kSecondStereo, 3, stereoTarget, 9, false},
                                          {"drumKit/1/5", kSecondBank, 2, kConsolidated, 12, true},
                                          {"drumKit/1/6", kOwnBank, 0, kConsolidated, 0, true},
                                          {"waveSequence/1/0", kOwnBank, 1, kConsolidated, 1, false}}));

    // The references read back as patched; ROM and the bank that is not merged keep theirs.
    const std::vector<CompactPCGReference> original = SingleBankPCG::references(before);
    const std::vector<CompactPCGReference> after = SingleBankPCG::references(rewrite.data);
    // Five zones, two drum samples and 32 wave sequences make 39. The drum program adds none.
    ASSERT_EQ(after.size(), 39u); // and the 31 ROM sequences
    EXPECT_EQ(after[2].bank.rawHex(), kConsolidated);
    EXPECT_EQ(after[2].number, 9);
    EXPECT_EQ(after[3].bank.rawHex(), stereoTarget);
    // Index 1 is the ROM zone and index 4 the zone of the bank that is not merged; each must equal
    // its original in full.
    EXPECT_EQ(after[1], original[1]);
    EXPECT_EQ(after[4], original[4]);
    EXPECT_EQ(CompactPCGReferences::invariant(rewrite.data, rewrite.patches),
              CompactPCGReferences::invariant(before, rewrite.patches));

    // The patches with renewed checksums reproduce the output from the input.
    Bytes replayed = before;
    for (const CompactPCGPatch& patch : rewrite.patches) {
        const auto target = Secondary::bankID(patch.targetBankUUID);
        for (std::size_t byte = 0; byte < target.size(); ++byte) {
            // Positions are counted in bits, so byte 3 of the bank id goes to `bankBitOffset` +
            // 24.
            CompactPCGReferences::set(replayed, patch.bankBitOffset + static_cast<std::int64_t>(byte) * 8, 8,
                                      target[byte]);
        }
        // The width comes from the patch rather than from a constant, so the replay makes no
        // assumption of its own about the size of the field.
        CompactPCGReferences::set(replayed, patch.numberBitOffset, patch.numberWidth, patch.targetNumber);
    }
    // Has to follow the last patch, since a checksum renewed earlier would not cover the bytes
    // changed after it.
    CompactPCGReferences::renewChecksums(replayed);
    EXPECT_EQ(replayed, rewrite.data);
}

TEST(SingleBankPCG, KeepsAPCGWithoutMergedReferencesByteForByte) {
    const Bytes plain = PCGFixture::minimal().addProgramBank(17).bytes();
    const CompactPCGReferences::Rewrite rewrite = SingleBankPCG::transform(plain, singleBankPlan());
    // Compares the whole file, so renewing checksums or rearranging anything without need would
    // show up here.
    EXPECT_EQ(rewrite.data, plain);
    EXPECT_TRUE(rewrite.patches.empty());
}

TEST(SingleBankPCG, BindsSamplingRAMToTheSetsOwnBankOnly) {
    PCGFixture fixture = singleBankFixture();
    Record::setZone(fixture.programRecord(17, 3), 0, 5, 1, Secondary::kSamplingRAMBank, 1);
    const Bytes before = fixture.bytes();

    // In a complete set the sampling RAM is the set's own bank, which starts at 0: the reference stays.
    const CompactPCGReferences::Rewrite rewrite = SingleBankPCG::transform(before, singleBankPlan());
    // Six patches, as many as without the extra zone: the reference to the sampling RAM is
    // accepted but not rewritten.
    EXPECT_EQ(rewrite.patches.size(), 6u);
    EXPECT_EQ(SingleBankPCG::references(rewrite.data)[5].bank.rawHex(), Secondary::kSamplingRAMBank);

    SingleBankSamplePlan compact = singleBankPlan();
    // The baseline script remains `Live.KSC`, so now no route carries it. The RAM reference cannot
    // be tied to a bank any more, and the rewrite is refused instead of choosing one.
    compact.routes[0].ksc = "Samples/B0000000.KSC";
    EXPECT_EQ(test::caughtSentence([&] { SingleBankPCG::transform(before, compact); }),
              "Kompaktexport gesperrt: Ein RAM-Verweis kann keiner ursprünglichen Sampling-Bank eindeutig "
              "zugeordnet werden.");

    SingleBankSamplePlan shifted = singleBankPlan();
    // With an offset of 2 the own bank's multisample 1 would become number 3, while the RAM
    // reference keeps saying 1 and would play something else. This is why the offset has to be 0
    // for such a reference.
    shifted.routes[0].multisampleOffset = 2;
    EXPECT_EQ(test::caughtErrorCase<SampleReadError>([&] { SingleBankPCG::transform(before, shifted); }),
              SampleReadError::Case::invalidReference);
}

TEST(SingleBankPCG, RefusesAReferenceThePlanHasNoFileFor) {
    PCGFixture fixture = singleBankFixture();
    // The second bank has a route, but the plan lists no multisample 8 for it. The sentence quotes
    // the original number 8, not the 14 that the offset would give.
    Record::setZone(fixture.programRecord(17, 3), 0, 5, 1, kSecondBank, 8);
    const Bytes data = fixture.bytes();
    EXPECT_EQ(test::caughtSentence([&] { SingleBankPCG::transform(data, singleBankPlan()); }),
              "Kompaktexport gesperrt: Die lokale Sample-Zuordnung fehlt: program/17/3, Nummer 8.");

    // A drum reference needs a sample file of that number, not a multisample.
    SingleBankSamplePlan plan = singleBankPlan();
    // Bank and number of the entry stay as they were and only its path turns into a multisample.
    // The kind of a file is therefore taken from its path, and drum kit 1:5 no longer finds its
    // sample 2.
    plan.files[4].path = "Live/M0000012.KMP";
    EXPECT_EQ(test::caughtSentence([&] { SingleBankPCG::transform(singleBankFixture().bytes(), plan); }),
              "Kompaktexport gesperrt: Die lokale Sample-Zuordnung fehlt: drumKit/1/5, Nummer 2.");
}

// A place of zeros has a bank id of zeros, which is no bank id: nothing plays it, so it moves nothing and
// blocks nothing. A program that plays it makes it count, and the sentence names the place.
TEST(SingleBankPCG, AnEmptyWaveSequenceBlocksOnlyWhenASoundPlaysIt) {
    PCGFixture fixture = singleBankFixture();
    const auto empty = fixture.waveSequenceRecord(1, 1);
    std::fill(empty.begin(), empty.end(), std::uint8_t{0});
    const CompactPCGReferences::Rewrite rewrite = SingleBankPCG::transform(fixture.bytes(), singleBankPlan());
    EXPECT_EQ(rewrite.patches.size(), 6u);
    // One fewer than the 39 references of the untouched fixture, because the emptied sequence is
    // passed over.
    EXPECT_EQ(SingleBankPCG::references(fixture.bytes()).size(), 38u); // 30 ROM sequences now

    // Zone 6 of program 17:3 plays wave sequence 1:1, flat number 150 + 1.
    Record::setZone(fixture.programRecord(17, 3), 0, 6, 2, Secondary::kROMBank, 151);
    const Bytes played = fixture.bytes();
    // The position is given in the instrument's notation, where wave sequence 1:1 reads `U-A 001`.
    EXPECT_EQ(test::caughtSentence([&] { SingleBankPCG::transform(played, singleBankPlan()); }),
              "WaveSequence U-A 001 ist beschädigt oder verweist auf eine ungültige Samplebank.");
    EXPECT_EQ(test::caughtSentence([&] {
                  // `namingFile` adds the file to an error raised inside it, using the last part
                  // of the path. The sentence is rebuilt around that name rather than merely
                  // prefixed with it.
                  namingFile("/Sets/Live Set/Live Set.PCG", [&] { SingleBankPCG::references(played); });
              }),
              "In „Live Set.PCG“ ist WaveSequence U-A 001 beschädigt oder verweist auf eine ungültige "
              "Samplebank.");
}

TEST(SingleBankPCG, RemembersARewriteForTheSameBytesAndEveryPlanFieldTheRewriteReads) {
    const Bytes before = singleBankFixture().bytes();
    const std::string digest = SHA256::hexDigest(before);
    const CompactPCGReferences::Rewrite rewrite = SingleBankPCG::transform(before, singleBankPlan());
    // What is remembered is the digest of the rewritten data together with the patches, not the
    // data itself.
    const SingleBankPCG::RememberedRewrite result{SHA256::hexDigest(rewrite.data), rewrite.patches};

    SingleBankPCG::rememberRewrite(digest, singleBankPlan(), result); // no scope: nothing is kept
    EXPECT_EQ(SingleBankPCG::rememberedRewrite(digest, singleBankPlan()), std::nullopt);

    // Lives until the end of the test, so the entry stored next is available to all lookups below.
    // The attempt above, made before any scope existed, left nothing behind.
    const FileHashScope operation;
    SingleBankPCG::rememberRewrite(digest, singleBankPlan(), result);
    EXPECT_EQ(SingleBankPCG::rememberedRewrite(digest, singleBankPlan()), result);
    // The digest of the input is part of the key: the same plan with different bytes finds
    // nothing.
    EXPECT_EQ(SingleBankPCG::rememberedRewrite(std::string(64, '0'), singleBankPlan()), std::nullopt);

    // A plan that differs where the rewrite looks must be rewritten again; elsewhere it gives the same.
    const std::vector<std::tuple<const char*, std::function<void(SingleBankSamplePlan&)>, bool>> changes{
        {"the baseline script", [](SingleBankSamplePlan& p) { p.baselineKSC = "Other.KSC"; }, false},
        {"the bank id", [](SingleBankSamplePlan& p) { p.uuid = kOtherBank; }, false},
        {"a route's bank", [](SingleBankSamplePlan& p) { p.routes[1].bankUUID = kOtherBank; }, false},
        {"a route's script", [](SingleBankSamplePlan& p) { p.routes[0].ksc = "Other.KSC"; }, false},
        {"a multisample offset", [](SingleBankSamplePlan& p) { p.routes[1].multisampleOffset = 7; }, false},
        {"a sample offset", [](SingleBankSamplePlan& p) { p.routes[1].sampleOffset = 11; }, false},
        {"a route fewer", [](SingleBankSamplePlan& p) { p.routes.pop_back(); }, false},
        {"a file's bank", [](SingleBankSamplePlan& p) { p.files[3].bankUUID = kOwnBank; }, false},
        {"a file's number", [](SingleBankSamplePlan& p) { p.files[4].originalNumber = 4; }, false},
        {"a file's kind", [](SingleBankSamplePlan& p) { p.files[1].path = "Live/S0000003.KSF"; }, false},
        {"a file fewer", [](SingleBankSamplePlan& p) { p.files.pop_back(); }, false},
        {"the load script", [](SingleBankSamplePlan& p) { p.ksc = {'#'}; }, true},
        {"a file's new number", [](SingleBankSamplePlan& p) { p.files[0].targetNumber = 9; }, true},
        {"the audio bytes", [](SingleBankSamplePlan& p) { p.pcmBytes = 12; }, true},
    };
    // `same` says whether the remembered rewrite must still be found. It is true for the load
    // script, a file's new number and the audio size, which do not influence the rewritten
    // references.
    for (const auto& [name, change, same] : changes) {
        SCOPED_TRACE(name);
        // Every pass starts from a fresh plan, so a single field differs from the remembered one.
        // The lookups store nothing, which lets one entry serve the whole list.
        SingleBankSamplePlan plan = singleBankPlan();
        change(plan);
        EXPECT_EQ(SingleBankPCG::rememberedRewrite(digest, plan).has_value(), same);
    }
}

} // namespace
} // namespace tessaro
