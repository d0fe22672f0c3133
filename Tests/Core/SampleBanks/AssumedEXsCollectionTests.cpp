/*
 * Checks when a project may assume that an EXs bank is available, using the KSC script beside each
 * PCG as evidence. Each test writes sources to a temporary folder, puts them into a project whose
 * review settings switch the assumption on or off, and hands collect() the sample needs. A record
 * comes back only for a bank that the scripts prove; an unknown source or one with a differing
 * fingerprint ends in an error instead.
 */
#include "Project/SourceFingerprint.h"
#include "SampleBanks/AssumedEXsCollection.h"
#include "Samples/FingerprintError.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/ProjectFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tessaro {
namespace {

namespace fs = std::filesystem;

const std::string kBank = "0123456789abcdef0123456789abcdee";
const std::string kOther = "fedcba9876543210fedcba9876543210";

// Builds sources, needs and projects that fit together: a need refers to its source by id, so that
// source must also be passed to project() unless the test wants the lookup to fail.
class AssumedEXsCollectionTest : public ::testing::Test {
protected:
    // A source in a folder of its own whose "<stem>.KSC" holds `script` (CR LF line ends).
    SourceVersion source(const std::string& name, const std::vector<std::string>& script) {
        const fs::path folder = temporary / name;
        fs::create_directories(folder);
        const fs::path pcg = test::PCGFixture::minimal().write(folder, name + ".PCG");
        std::string text = "#KORG Script Version 1.0\r\n";
        for (const std::string& line : script) {
            text += line + "\r\n";
        }
        test::writeFixtureFile(folder / (name + ".KSC"), text);
        SourceVersion version = test::ProjectFixture::pcgSource(pcg);
        // Calculated last, when PCG and script are both on disk, so that the stored value
        // describes the files collect() will find.
        version.metadataFingerprint = SourceFingerprint::calculate(SourceFingerprint::metadataFiles(pcg));
        return version;
    }

    static PCGSampleRequirement need(const SourceVersion& source, const std::string& bank,
                                     std::int64_t number, bool drum = false) {
        return PCGSampleRequirement{source.id, "program/17/0", SampleBankIdentity(bank), number, drum};
    }

    // An absent value and false are different states of the setting, but both switch the
    // assumption off.
    static KronosProject project(std::vector<SourceVersion> sources, std::optional<bool> assume = true) {
        KronosProject project;
        project.sources = std::move(sources);
        project.exportReview = ExportReviewSettings{};
        project.exportReview->assumeEXsAvailable = assume;
        return project;
    }

    test::TemporaryDirectory temporary;
};

TEST_F(AssumedEXsCollectionTest, AssumesABankOnlyWhereEveryNeedingSourceProvesItAndItsSamples) {
    // The parts used here are the bank id, the library number after EXs, which becomes 3, and the
    // number after MS in a sample line, which has to equal the number of the need.
    const std::string bankLine = "#>uuid:" + kBank + ".2.2.EXs3 Grand";
    const std::string sample1 = "#>>uuid:" + kBank + ".MS1.1.0.A";
    const std::string sample2 = "#>>uuid:" + kBank + ".MS2.1.0.B";
    const SourceVersion a = source("A", {bankLine, sample1, sample2, "#>uuid:" + kOther + ".1.1.EXs4"});
    const SourceVersion b =
        source("B", {"#>uuid:" + kOther + ".1.1.EXs5", "#>>uuid:" + kOther + ".MS1.1.0.x"});

    const std::vector<AssumedEXsBank> records = AssumedEXsCollection::collect(
        project({a, b}), {need(a, kBank, 1), need(a, kOther, 1), need(b, kOther, 1)});
    // kOther: source A has no sample line for its need, and the two sources name different libraries.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].sourceID, a.id);
    EXPECT_EQ(records[0].bankUUID, kBank);
    EXPECT_EQ(records[0].libraryNumber, 3);
    EXPECT_EQ(records[0].sourceFingerprint, a.metadataFingerprint);
    // The line for MS2 is left out because no need asks for number 2. The sample line stands
    // before the bank line although the script has them the other way round.
    EXPECT_EQ(records[0].evidenceLines, (std::vector<std::string>{sample1, bankLine})); // only what is needed

    // A need whose sample line is missing drops the whole bank.
    EXPECT_TRUE(AssumedEXsCollection::collect(project({a}), {need(a, kBank, 1), need(a, kBank, 9)}).empty());
    // Without the assumption nothing is read or assumed.
    EXPECT_TRUE(AssumedEXsCollection::collect(project({a}, std::nullopt), {need(a, kBank, 1)}).empty());
    EXPECT_TRUE(AssumedEXsCollection::collect(project({a}, false), {need(a, kBank, 1)}).empty());
}

TEST_F(AssumedEXsCollectionTest, RefusesUnknownAndChangedSources) {
    SourceVersion a = source("A", {"#>uuid:" + kBank + ".1.1.EXs3", "#>>uuid:" + kBank + ".MS1.1.0.A"});
    const SourceVersion stranger = source("B", {});
    // The stranger exists on disk but is not among the project's sources, so its need cannot be
    // resolved.
    test::expectErrorCase<ProjectError>(
        [&] { AssumedEXsCollection::collect(project({a}), {need(stranger, kBank, 1)}); },
        ProjectError::Case::missingSource);
    // Only the stored fingerprint is altered, not the files; the mismatch between the two is what
    // counts as a changed source.
    a.metadataFingerprint = std::string(64, '0');
    test::expectErrorCase<FingerprintError>(
        [&] { AssumedEXsCollection::collect(project({a}), {need(a, kBank, 1)}); },
        FingerprintError::Case::sourceChanged);
}

} // namespace
} // namespace tessaro
