/*
 * Writes a script and its multisamples into a temporary folder, lets KSCSampleFileAuditor::audit()
 * follow them from script to KMP to sample file, and compares the whole report. Absent files are
 * counted and named, whereas a KMP that cannot be read ends the audit with an error.
 */
#include "Samples/KSCSampleFileAuditor.h"
#include "Samples/SampleReadError.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/KMPFixture.h"
#include "Tests/Support/KSCFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tessaro {
namespace {

namespace fs = std::filesystem;
using test::KMPFixture;
using test::KSCFixture;

TEST(KSCSampleFileAuditor, CountsPresentFilesAndNamesTheMissingOnes) {
    test::TemporaryDirectory folder;
    const fs::path script =
        KSCFixture().entry("MS000001.KMP").entry("MS000002.KMP").entry("MS000003.KMP").write(folder.path());
    const fs::path first = KSCFixture::writeKMP(
        script,
        KMPFixture(1, "One", {"SMP00001.KSF", std::string(KMPFixture::kSkippedSample), "SMP00002.KSF"}),
        "MS000001.KMP");
    KSCFixture::writeSampleStandIn(first, "SMP00002.KSF");
    // A folder where a sample file should be does not count as the file.
    const fs::path third =
        KSCFixture::writeKMP(script, KMPFixture(3, "Three", {"SMP00003.KSF"}), "MS000003.KMP");
    // Samples lie in a folder named after their KMP without its extension, here MS000003.
    // replace_extension() alters its object, so it works on a copy of the const path.
    fs::create_directories(fs::path(third).replace_extension() / "SMP00003.KSF");

    const KSCSampleFileReport report = KSCSampleFileAuditor::audit(script);

    KSCSampleFileReport expected;
    expected.listedKMPCount = 3;
    expected.presentKMPCount = 2;
    // Two zones of the first KMP and one of the third name a sample, which makes 3 links; the
    // skipped zone is counted apart. MS000002.KMP adds nothing, since its zones cannot be known
    // without the file.
    expected.sampleLinkCount = 3;
    expected.skippedZoneCount = 1;
    expected.missingKMPFilenames = {"MS000002.KMP"};
    expected.missingSamplePaths = {"MS000001.KMP/SMP00001.KSF", "MS000003.KMP/SMP00003.KSF"};
    EXPECT_EQ(report, expected);
    EXPECT_FALSE(report.allListedFilesPresent());
}

TEST(KSCSampleFileAuditor, ScriptOfSamplesOnlyReportsNothingMissing) {
    test::TemporaryDirectory folder;
    const KSCSampleFileReport report =
        KSCSampleFileAuditor::audit(KSCFixture().entry("A.KSF").write(folder.path()));
    // KSF entries of the script itself do not enter the counts, so the report equals a
    // default-built one.
    EXPECT_EQ(report, KSCSampleFileReport{});
    EXPECT_TRUE(report.allListedFilesPresent());
}

TEST(KSCSampleFileAuditor, UnreadableKMPEndsTheAudit) {
    test::TemporaryDirectory folder;
    const fs::path script = KSCFixture().entry("MS000001.KMP").write(folder.path());
    KMPFixture broken(1, "Broken", {"../X.KSF"});
    KSCFixture::writeKMP(script, broken, "MS000001.KMP");
    test::expectErrorCase<SampleReadError>([&] { KSCSampleFileAuditor::audit(script); },
                                           SampleReadError::Case::invalidReference);
}

} // namespace
} // namespace tessaro
