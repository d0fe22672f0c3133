/*
 * Checks which verified external claims in an export report are accepted for a project. The helper
 * backed() writes a report with a single claim into a folder of its own, runs verifyReport on it
 * and turns acceptance or refusal into a bool. The test crosses four projects, which differ in
 * their review assumption and library profile, with bank and piano type addresses.
 */
#include "Export/ExportResultReport.h"
#include "Export/ExternalLibraryProfileReport.h"
#include "Project/PortableProjectError.h"
#include "Support/JSONCoding.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/SourceFolderFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tessaro {
namespace {

// EXs library 5 and the ROM bank, as 32 hexadecimal digits.
constexpr std::string_view kLibraryEXs5 = "4b4f524700000000000000004d53000c";
constexpr std::string_view kLibraryROM = "4b4f524700000000000000004d530000";

KronosProject projectFor(const std::string& baseFingerprint) {
    KronosProject project;
    project.exportSettings.emplace();
    project.exportSettings->baseSource.metadataFingerprint = baseFingerprint;
    return project;
}

// Whether the report with one verified external requirement at `address` passes for `project`.
bool backed(const KronosProject& project, const std::string& address, bool instrumentReady = false) {
    const test::TemporaryDirectory folder;
    ExportResultReport report;
    report.instrumentReady = instrumentReady;
    report.assessment.requirements = {
        {"r", UUID::random(), ExportRequirementFamily::externalBank, address, true, "d"}};
    test::SourceFolderFixture::writeText(folder / "ExportReport.json", JSONCoding::encodeDocument(report));
    try {
        ExternalLibraryProfileReport::verifyReport(project, folder.path());
        return true;
    } catch (const PortableProjectError& error) {
        // A refusal of another case still returns false but fails the test here, so a row that
        // expects false cannot pass on the wrong error.
        EXPECT_EQ(error.errorCase(), PortableProjectError::Case::invalidPackage);
        return false;
    }
}

TEST(ExternalLibraryProfileReport, EveryVerifiedExternalClaimMustBeBackedByTheStoredProject) {
    const KronosProject bare = projectFor("base");
    KronosProject assuming = bare;
    assuming.exportReview.emplace().assumeEXsAvailable = true;
    KronosProject profiled = bare;
    profiled.externalLibraryProfile =
        ExternalLibraryProfile("base", "Kronos", {5}, std::vector<std::int64_t>{12});
    // Only the profile's fingerprint changes. The base source keeps "base", so the two no longer
    // match and the profile confirms neither library 5 nor piano type 12.
    KronosProject otherTarget = profiled;
    otherTarget.externalLibraryProfile->targetFingerprint = "other";
    const std::string exs = std::string(kLibraryEXs5) + "/multisample/mono/3";

    struct Row {
        const char* name;
        // Held by reference, so the projects above must outlive the rows.
        const KronosProject& project;
        std::string address;
        bool expected;
    };
    const std::vector<Row> rows = {
        {"ROM bank, no profile", bare, std::string(kLibraryROM) + "/multisample/mono/3", true},
        {"unparsable bank, no profile", bare, "zz/multisample/mono/3", true},
        {"EXs assumed available", assuming, exs, true},
        {"EXs without profile", bare, exs, false},
        {"EXs confirmed", profiled, exs, true},
        {"EXs confirmed for another target", otherTarget, exs, false},
        {"piano type confirmed", profiled, "SGX-2/PianoType/12", true},
        {"piano type not confirmed", profiled, "SGX-2/PianoType/13", false},
        {"piano type for another target", otherTarget, "SGX-2/PianoType/12", false},
        {"piano type without number", profiled, "SGX-2/PianoType/", false},
        {"piano type not a number", profiled, "SGX-2/PianoType/x", false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(backed(row.project, row.address), row.expected) << row.name;
    }
    // A ROM address passes without any profile, and the assumption alone passes for EXs, so it is
    // the instrumentReady flag that gets this report refused.
    EXPECT_FALSE(backed(assuming, std::string(kLibraryROM) + "/multisample/mono/3", true))
        << "instrument ready";
}

} // namespace
} // namespace tessaro
