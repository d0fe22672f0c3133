/*
 * Audits stored projects with ProjectReadinessAuditor and checks the counts, blockers and demand
 * plan in its report. The fixture prepares a PCG and a sample bank in memory; store() writes them
 * and saves a project around them, and audit() reads that project together with its "data" folder.
 * Between audits the tests stage the slot's candidates, delete a staged file or rewrite the
 * source, and then compare the new report with what the files on disk now allow.
 */
#include "Export/ProjectReadinessAuditor.h"
#include "SampleBanks/DraftSampleCandidateStager.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/PCGRecordFixture.h"
#include "Tests/Support/ProjectFixture.h"
#include "Tests/Support/SourceBankFixture.h"
#include "Tests/Support/SourceFolderFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

namespace tessaro {
namespace {

namespace fs = std::filesystem;
namespace Record = test::PCGRecordFixture;
using test::SourceBankFixture;

// The one global blocker expected while the source is intact and the project has a slot. Further
// global blockers are listed after it.
const std::vector<std::string> kAlwaysOpen{"Vollständiger Klangexport und Instrumenttest fehlen"};

// A source "Live.PCG" whose set list 0 slot 0 plays program 17/5, whose zones play multisamples 12 and 5
// of the bank beside it; the project holds that slot in set list "Live".
class ProjectReadiness : public ::testing::Test {
protected:
    ProjectReadiness() : pcg(test::PCGFixture::minimal()) {
        pcg.addProgramBank(17).addCombiBank(7).setProgramName(17, 5, "Strings");
        pcg.setSlotControl(0, 0, test::ProjectFixture::playing(test::program(17, 5)).bytes());
        // The drum track points back at 17/5 itself, so it adds no second program to the slot's
        // dependencies. This keeps the expected count at 5: one program, two multisamples and two
        // sample files.
        Record::setDrumTrackProgram(pcg.programRecord(17, 5), 17, 5);
        Record::setZone(pcg.programRecord(17, 5), 0, 0, 1, SourceBankFixture::kBankHex, 12);
        Record::setZone(pcg.programRecord(17, 5), 0, 1, 1, SourceBankFixture::kBankHex, 5);
        bank.multisample(12, "Strings", {"a.KSF"}).multisample(5, "Pad", {"b.KSF"});
    }

    // Sets `source` and `slot`, so a test must call it before using either. The bank is written
    // first so that it already lies beside the PCG when the source is opened, and the slot needs
    // the ID which that opening yields.
    test::StoredProject store() {
        bank.writeBank(folder.path());
        const fs::path file = pcg.write(folder.path(), "Live.PCG");
        source = test::SourceFolderFixture::opened(file);
        slot = pcg.draftSlot(source.id, 0, 0);
        KronosProject project;
        project.sources = {source};
        project.draftSetlists = {{UUID::random(), "Live", {slot}, std::nullopt}};
        return test::StoredProject(project);
    }

    // Takes the same "data" folder that the staging call writes to; with another one, staged files
    // would not be found.
    static ProjectReadinessReport audit(const test::StoredProject& stored) {
        return ProjectReadinessAuditor::audit(stored.document, stored.folder / "data");
    }

    test::TemporaryDirectory folder;
    test::PCGFixture pcg;
    SourceBankFixture bank;
    SourceVersion source;
    DraftSlot slot;
};

TEST(ProjectReadinessAuditorTests, AProjectWithoutSlotsHasOnlyTheTwoStandingBlockers) {
    KronosProject project;
    // A set list without slots gives nothing to analyse, so there are no drafts and no demands.
    // The empty project is itself a blocker and therefore not exportable.
    project.draftSetlists = {{UUID::random(), "Live", {}, std::nullopt}};
    const test::StoredProject stored(project);
    const auto report = ProjectReadinessAuditor::audit(stored.document, stored.folder / "data");
    EXPECT_TRUE(report.drafts.empty());
    EXPECT_EQ(report.globalBlockers,
              (std::vector<std::string>{"Vollständiger Klangexport und Instrumenttest fehlen",
                                        "Noch keine Slots im Arbeitsprojekt vorgemerkt"}));
    EXPECT_TRUE(report.demandPlan.demands.empty());
    EXPECT_EQ(report.demandPlan.unanalysedDraftCount, 0u);
    EXPECT_FALSE(report.exportable());
}

TEST_F(ProjectReadiness, StagedCandidatesCountOnlyWhileTheirFilesAreIntact) {
    const test::StoredProject stored = store();
    const auto unstaged = audit(stored);
    ASSERT_EQ(unstaged.drafts.size(), 1u);
    // Refers into `unstaged`, which must stay alive because the count is compared again after
    // staging.
    const ProjectReadinessDraft& before = unstaged.drafts[0];
    EXPECT_EQ(before.setlistName, "Live");
    EXPECT_EQ(before.sourceFileName, "Live.PCG");
    EXPECT_EQ(before.verifiedCandidateCount, 0u);
    // The program, its two multisamples and their two sample files.
    EXPECT_EQ(before.requiredCandidateCount, 5u);
    EXPECT_EQ(unstaged.demandPlan.unanalysedDraftCount, 0u);
    EXPECT_EQ(unstaged.demandPlan.demands.size(), 1u);
    EXPECT_EQ(unstaged.dependencyReports.count(slot.id), 1u);
    EXPECT_EQ(unstaged.globalBlockers, kAlwaysOpen);

    DraftSampleCandidateStager::stage(slot.id, stored.document, stored.folder / "data");
    const auto staged = audit(stored);
    const ProjectReadinessDraft& all = staged.drafts[0];
    EXPECT_EQ(all.requiredCandidateCount, before.requiredCandidateCount);
    EXPECT_EQ(all.verifiedCandidateCount, 5u);
    // Only the message with the count 5 has to be gone. The test does not claim that the slot has
    // no other blockers.
    EXPECT_EQ(std::count(all.blockers.begin(), all.blockers.end(),
                         "5 erkannte Sound-Kandidaten nicht gesichert oder nicht zugeordnet"),
              0);

    // The staged program record goes missing: one candidate less, and the slot says so.
    const KronosProject project = stored.reload();
    const auto program =
        std::find_if(project.resources.begin(), project.resources.end(), [](const Resource& r) {
            return r.kind == Resource::kProgramKind && r.originalAddress == "17/5";
        });
    ASSERT_NE(program, project.resources.end());
    // The staged file is named by its hash. Its resource entry stays in the project, so the audit
    // can notice the loss only by looking at the file: 5 required, 4 verified, 1 missing.
    fs::remove(stored.folder / "data" / *program->stagedFileHash);
    const auto broken = audit(stored);
    const ProjectReadinessDraft& after = broken.drafts[0];
    EXPECT_EQ(after.verifiedCandidateCount, 4u);
    EXPECT_EQ(after.missingCandidateCount(), 1u);
    const std::string missing = "1 erkannte Sound-Kandidaten nicht gesichert oder nicht zugeordnet";
    EXPECT_NE(std::find(after.blockers.begin(), after.blockers.end(), missing), after.blockers.end());
    EXPECT_TRUE(std::is_sorted(after.blockers.begin(), after.blockers.end()));
    // The damaged file is also reported for the project as a whole, after the standing blocker.
    EXPECT_EQ(broken.globalBlockers.back(), "1 gesicherte Dateien nicht intakt");
    EXPECT_EQ(broken.draftProblemCount(), 1u);
}

TEST_F(ProjectReadiness, AChangedSourceLeavesItsSlotsUnanalysed) {
    const test::StoredProject stored = store();
    // The slot plays 17/5, not 17/6. Even so, the source counts as changed, because the file is
    // judged as a whole and not by the records in use.
    pcg.setProgramName(17, 6, "Changed");
    pcg.write(folder.path(), "Live.PCG");
    const auto report = audit(stored);
    ASSERT_EQ(report.drafts.size(), 1u);
    EXPECT_EQ(report.drafts[0].blockers,
              (std::vector<std::string>{"Quell-PCG nicht unverändert verfügbar: Live.PCG"}));
    // Zero here means that nothing was analysed, not that nothing is needed. The unanalysed count
    // of 1 tells the two apart.
    EXPECT_EQ(report.drafts[0].requiredCandidateCount, 0u);
    EXPECT_EQ(report.demandPlan.unanalysedDraftCount, 1u);
    EXPECT_TRUE(report.demandPlan.demands.empty());
    EXPECT_TRUE(report.dependencyReports.empty());
    EXPECT_EQ(report.verifiedSourceCount(), 0u);
    EXPECT_EQ(report.globalBlockers,
              (std::vector<std::string>{kAlwaysOpen[0], "1 Projektquellen nicht unverändert verfügbar"}));
}

} // namespace
} // namespace tessaro
