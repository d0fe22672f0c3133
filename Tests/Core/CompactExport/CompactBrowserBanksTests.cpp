/*
 * Checks how a compact sample plan turns into the banks a browser shows. The tests build source
 * banks on disk, plan them with CompactSamplePlan, then let browserBanks() read those files again,
 * so the temporary folder has to outlive the call. Ids, numbers and generated names follow the
 * plan, while paths and zones follow the source files.
 */
#include "CompactExport/CompactInstrumentExporter.h"
#include "Samples/CompactExportError.h"
#include "Support/Files.h"
#include "Tests/Support/CompactFolderFixture.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/KMPFixture.h"
#include "Tests/Support/SourceBankFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tessaro {
namespace {

namespace fs = std::filesystem;
using test::KMPFixture;
using test::KSFFixture;
using test::SourceBankFixture;

// Puts number and name into one string per multisample, so a single comparison covers order,
// numbering and naming; a missing number shows up as -1.
std::vector<std::string> plannedNames(const SampleBrowserBank& bank) {
    std::vector<std::string> names;
    for (const SampleBrowserMultisample& multisample : bank.multisamples) {
        names.push_back(fmt::format("{} {}", multisample.number.value_or(-1), multisample.name));
    }
    return names;
}

TEST(CompactBrowserBanks, ShowsThePlannedBankUnderItsNewIdAndNumbersWithTheSourceFiles) {
    EXPECT_TRUE(CompactInstrumentExporter::browserBanks(CompactSamplePlan{}).empty());

    test::TemporaryDirectory workspace;
    const fs::path source = workspace / "Source";
    const CompactSamplePlan plan = test::CompactFolderFixture().plan(source);
    // The KMP gains a skipped zone after planning: the browser reads the files as they are now.
    KMPFixture(1, "Piano", {"A.KSF", std::string(KMPFixture::kSkippedSample)})
        .write(source / "Live", "MS001.KMP");

    const std::vector<SampleBrowserBank> banks = CompactInstrumentExporter::browserBanks(plan);
    ASSERT_EQ(banks.size(), 1u);
    const SampleBrowserBank& bank = banks[0];
    EXPECT_EQ(bank.kscURL, source / "Live.KSC");
    EXPECT_EQ(bank.uuid, plan.banks[0].mapping.targetBankUUID);
    // The bank must not keep the id that the fixture's source bank carries.
    EXPECT_NE(bank.uuid, SourceBankFixture::kBankHex);
    EXPECT_EQ(plannedNames(bank), (std::vector<std::string>{"0 Pad-L", "1 Pad-R", "2 Piano"}));
    // The new number 0 does not touch the source file: Pad-L is still read from MS004.KMP.
    EXPECT_EQ(bank.multisamples[0].fileURL, source / "Live" / "MS004.KMP");

    const std::vector<SampleBrowserZone>& piano = bank.multisamples[2].zones;
    ASSERT_EQ(piano.size(), 2u);
    EXPECT_TRUE(piano[0].canPreview());
    EXPECT_EQ(piano[0].fileURL, source / "Live" / "MS001" / "A.KSF");
    EXPECT_EQ(piano[0].sourceRoot, source);
    // A skipped zone keeps its place in the list, here position 1, with two empty optionals and a
    // note that it was skipped.
    EXPECT_EQ(piano[1], (SampleBrowserZone{1, "SKIPPEDSAMPL", std::nullopt, source, std::nullopt,
                                           "Übersprungene Zone"}));

    ASSERT_EQ(bank.directSamples.size(), 1u);
    EXPECT_EQ(bank.directSamples[0].filename, "D0000000.KSF");
    // Only the shown name is generated; path and sample number 7 still belong to Kick.KSF.
    EXPECT_EQ(bank.directSamples[0].fileURL, source / "Live" / "Kick.KSF");
    EXPECT_EQ(bank.directSamples[0].info->sampleNumber, 7u);
}

TEST(CompactBrowserBanks, ADrumOnlyBankListsItsGeneratedDrumFilesAsDirectSamples) {
    test::TemporaryDirectory workspace;
    SourceBankFixture drums;
    std::vector<PCGSampleRequirement> needs;
    // Number 7 yields Drum7.KSF, a ramp built with 70 and a matching requirement; 8 and 9 follow
    // the same pattern.
    for (const std::uint32_t number : {7u, 8u, 9u}) {
        drums.sample(fmt::format("Drum{}.KSF", number),
                     KSFFixture(number, "Drum", KSFFixture::ramp(8, 10 * number)), true);
        needs.push_back({UUID(), "drumKit/0", SampleBankIdentity(SourceBankFixture::kBankHex), number, true});
    }
    const CompactSamplePlan plan = CompactSamplePlan::prepare(
        std::vector<SamplePackageBank>{drums.packagedBank(workspace.path())}, needs);

    const std::vector<SampleBrowserBank> banks = CompactInstrumentExporter::browserBanks(plan);
    ASSERT_EQ(banks.size(), 1u);
    EXPECT_TRUE(banks[0].multisamples.empty());
    ASSERT_EQ(banks[0].directSamples.size(), 3u);
    for (int position = 0; position < 3; ++position) {
        const SampleBrowserZone& zone = banks[0].directSamples[static_cast<std::size_t>(position)];
        EXPECT_EQ(zone.id, position);
        // The generated name counts positions, not source numbers: sample 7 at position 0 becomes
        // D0000000.KSF.
        EXPECT_EQ(zone.filename, fmt::format("D{:07}.KSF", position));
        EXPECT_TRUE(zone.canPreview());
    }
}

TEST(CompactBrowserBanks, AFileGoneSinceThePlanFailsTheWholeList) {
    test::TemporaryDirectory workspace;
    const fs::path source = workspace / "Source";
    CompactSamplePlan plan = test::CompactFolderFixture().plan(source);
    // The entry is dropped from a copy, because the intact plan is needed again below.
    CompactSamplePlan unsourced = plan;
    unsourced.banks[0].sources.erase(unsourced.banks[0].sources.begin());
    EXPECT_EQ(test::caughtErrorCase<CompactExportError>(
                  [&] { CompactInstrumentExporter::browserBanks(unsourced); }),
              CompactExportError::Case::invalidOutput);

    // Here the plan still lists the file but the disk no longer has it, which surfaces as a
    // FileError instead of a shortened list.
    fs::remove(source / "Live" / "MS001" / "A.KSF");
    EXPECT_THROW(CompactInstrumentExporter::browserBanks(plan), FileError);
}

} // namespace
} // namespace tessaro
