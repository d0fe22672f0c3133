/*
 * Checks how sample memory is added up: from a finished plan by measure(), from a placement report
 * by calculate(), and for a base file by completeBaseline(). The tests write small banks with one
 * second of audio into a temporary folder, so the expected sizes build on kOneSecondBytes.
 * MemoryPlan prepares a real plan that a test then bends by hand, while the report test changes
 * copies of one report that starts out complete. In a TargetSampleMemory the bytes come first and
 * the partial flag last.
 */
#include "CompactExport/TargetSampleMemoryFigures.h"
#include "Export/ProjectReadinessAuditor.h"
#include "Project/EmptySetTarget.h"
#include "Samples/CompactExportError.h"
#include "Tests/Support/EmptyTargetFixture.h"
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
using test::kOneSecondBytes;
using test::SourceBankFixture;

const std::string kMemoryBankHex(SourceBankFixture::kBankHex);

PCGSampleRequirement memoryNeed(std::string_view bank, std::int64_t number) {
    return {UUID(), "program/17/0", SampleBankIdentity(bank), number, false};
}

// The one-second bank (multisample 1 playing sample 100) written into `folder`, with its plan for
// multisample 1.
struct MemoryPlan {
    SamplePackageBank bank;
    CompactSamplePlan plan;

    // bank is declared before plan and so is ready when the body prepares the plan from it. The
    // single need for multisample 1 pulls in sample 100.
    explicit MemoryPlan(const fs::path& folder) : bank(test::oneSecondBank().packagedBank(folder)) {
        plan = CompactSamplePlan::prepare(std::vector<SamplePackageBank>{bank},
                                          std::vector<PCGSampleRequirement>{memoryNeed(kMemoryBankHex, 1)});
    }

    // Returns a reference into the plan's file vector, which adding a file can leave dangling.
    // Added files go to the back, so the prepared sample stays the one found.
    CompactFileMapping& sampleFile() {
        for (CompactFileMapping& file : plan.banks.at(0).mapping.files) {
            if (file.kind == CompactFileKind::sample) {
                return file;
            }
        }
        throw std::out_of_range("no sample file");
    }

    // One more "sample" file of the first bank, copied from `source` under `targetNumber`.
    void addSample(const std::string& path, const fs::path& source, std::int64_t targetNumber) {
        CompactBankPlan& first = plan.banks.at(0);
        // Taken by value, since the push_back below may move the element that sampleFile() refers
        // to.
        CompactFileMapping file = sampleFile();
        file.path = path;
        file.targetNumber = targetNumber;
        first.mapping.files.push_back(file);
        first.sources[path] = source;
    }
};

TEST(TargetSampleMemoryFigures, MeasuresEachTargetNumberOncePerBank) {
    test::TemporaryDirectory folder;
    // The partial flag is handed in by the caller and comes back as it is, even for a plan with no
    // banks.
    EXPECT_EQ(TargetSampleMemoryFigures::measure(CompactSamplePlan{}, true),
              (TargetSampleMemory{0, 0, 0, true}));

    MemoryPlan fixture(folder.path());
    EXPECT_EQ(TargetSampleMemoryFigures::measure(fixture.plan, false),
              (TargetSampleMemory{kOneSecondBytes, 1, 1, false}));

    // A second file under the same number: one sample, its audio once.
    const fs::path source = fixture.plan.banks[0].sources.at(fixture.sampleFile().path);
    // Needs a path of its own because sources is keyed by path; the repeated target number is what
    // keeps the count at 1.
    fixture.addSample("Samples/B0000000/Copy.KSF", source, fixture.sampleFile().targetNumber);
    EXPECT_EQ(TargetSampleMemoryFigures::measure(fixture.plan, false),
              (TargetSampleMemory{kOneSecondBytes, 1, 1, false}));

    // A sample that shares another file's audio counts, and adds no bytes.
    const fs::path shared =
        test::oneSecondSample(101, "Shared").shareAudioOf("A.KSF").write(folder / "Live" / "MS001", "S.KSF");
    fixture.addSample("Samples/B0000000/S.KSF", shared, 1);
    EXPECT_EQ(TargetSampleMemoryFigures::measure(fixture.plan, true),
              (TargetSampleMemory{kOneSecondBytes, 2, 1, true}));

    // The same numbers in two banks count in both.
    fixture.plan.banks.push_back(fixture.plan.banks[0]);
    // Two numbers in each of two banks give 4 samples, and one second of audio per bank gives 2 *
    // kOneSecondBytes.
    EXPECT_EQ(TargetSampleMemoryFigures::measure(fixture.plan, false),
              (TargetSampleMemory{2 * kOneSecondBytes, 4, 2, false}));
}

TEST(TargetSampleMemoryFigures, ASampleFileWithoutSourceFailsTheWholeMeasure) {
    test::TemporaryDirectory folder;
    MemoryPlan fixture(folder.path());
    // The mapping still lists the file, so the gap shows up while measuring instead of shrinking
    // the total unnoticed.
    fixture.plan.banks[0].sources.erase(fixture.sampleFile().path);
    EXPECT_EQ(test::caughtSentence([&] { TargetSampleMemoryFigures::measure(fixture.plan, false); }),
              "Der kompakte Export hat seine vollständige Rückleseprüfung nicht bestanden.");
}

TEST(TargetSampleMemoryFigures, APlacementReportIsPartialOnlyForWhatTheFigureMisses) {
    test::TemporaryDirectory folder;
    const SamplePackageBank bank = test::oneSecondBank().packagedBank(folder.path());
    ProjectPlacementReport report;
    report.sampling.packages.push_back({{bank}, {}});
    // Of the three needs only the first counts: the ROM and EXs ones neither raise the sample
    // count above 1 nor make the result partial.
    report.secondary.samples = {memoryNeed(kMemoryBankHex, 1),
                                memoryNeed("4b4f524700000000000000004d530000", 3),  // ROM
                                memoryNeed("4b4f524700000000000000004d53000c", 3)}; // EXs 5
    // This blocker and the three requirement families below are present yet leave isPartial false,
    // which is the starting point the rows further down rely on.
    report.readiness.globalBlockers = {ProjectReadinessAuditor::kAlwaysOpenBlocker};
    for (const ExportRequirementFamily family :
         {ExportRequirementFamily::externalBank, ExportRequirementFamily::setlistSettings,
          ExportRequirementFamily::instrument}) {
        report.secondary.requirements.push_back(
            {std::string(toString(family)), std::nullopt, family, "", false, ""});
    }
    EXPECT_EQ(TargetSampleMemoryFigures::calculate(report),
              (TargetSampleMemory{kOneSecondBytes, 1, 1, false}));

    // One reason for a partial figure: change adds it to a report, and name identifies the row
    // when its check fails.
    struct Row {
        std::string name;
        std::function<void(ProjectPlacementReport&)> change;
    };
    const std::vector<Row> partial{
        {"sampling-RAM need",
         [](ProjectPlacementReport& r) {
             r.secondary.samples.push_back(memoryNeed("4b4f524700000000000000004d530002", 1));
         }},
        {"user bank nobody provides",
         [](ProjectPlacementReport& r) {
             r.secondary.samples.push_back(memoryNeed("11111111111141118111111111111110", 1));
         }},
        {"open drum-kit requirement",
         [](ProjectPlacementReport& r) {
             r.secondary.requirements.push_back(
                 {"drumKit", std::nullopt, ExportRequirementFamily::drumKit, "", false, ""});
         }},
        {"resolver problem", [](ProjectPlacementReport& r) { r.sampling.problems[UUID()] = "Bank: fehlt"; }},
        {"further global blocker",
         [](ProjectPlacementReport& r) {
             r.readiness.globalBlockers.emplace_back("2 gesicherte Dateien nicht intakt");
         }},
    };
    for (const Row& row : partial) {
        // Each row works on its own copy, so no earlier reason can make a later row pass.
        ProjectPlacementReport changed = report;
        row.change(changed);
        EXPECT_TRUE(TargetSampleMemoryFigures::calculate(changed).isPartial) << row.name;
    }
}

TEST(TargetSampleMemoryFigures, AnEmptySetBaseAddsNothingAndAnyOtherBaseItsOwnSamples) {
    test::TemporaryDirectory folder;
    const fs::path source = test::emptyTargetSource().write(folder.path(), "Source.PCG");
    fs::create_directories(folder / "Empty");
    const fs::path empty =
        test::writeFixtureFile(folder / "Empty" / "Empty.PCG", EmptySetTarget::makePCG({source}));
    // The 1'000 bytes passed in come back unchanged since the empty base brings no audio, and the
    // flag in the middle is handed through.
    EXPECT_EQ(TargetSampleMemoryFigures::completeBaseline(empty, false, 1'000),
              (TargetSampleMemory{1'000, 0, 0, false}));
    EXPECT_EQ(TargetSampleMemoryFigures::completeBaseline(empty, true, 1'000),
              (TargetSampleMemory{1'000, 0, 0, true}));

    const fs::path full = test::oneSecondBank().write(folder / "Full");
    // The base's own audio is added to the bytes, but its sample is not counted, so both counts
    // stay 0.
    EXPECT_EQ(TargetSampleMemoryFigures::completeBaseline(full, false, 1'000),
              (TargetSampleMemory{kOneSecondBytes + 1'000, 0, 0, false}));
}

} // namespace
} // namespace tessaro
