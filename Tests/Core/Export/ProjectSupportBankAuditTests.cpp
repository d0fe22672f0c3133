/*
 * Audits the drum kit, wave sequence, drum pattern and KGE data of a source against a target PCG,
 * and checks that four requirements come back in a fixed order. The parameterised test writes both
 * PCG files to a temporary folder, opens the source as a project and compares ids, addresses,
 * flags and two detail texts with the case's row. A second test covers which sources are examined
 * and how unusable ones are refused. Both start from supportBase, so a row differs from the base
 * only by what its lambdas and flags change.
 */
#include "Document/DraftDependencyError.h"
#include "Export/ProjectSupportBankAudit.h"
#include "Samples/FingerprintError.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/KGEFixture.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/SourceFolderFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace tessaro {
namespace {

using test::PCGFixture;

// Builds a new fixture on each call, so target and source start out equal and a case can alter one
// of them without touching the other.
PCGFixture supportBase(bool patterns = true) {
    PCGFixture pcg = PCGFixture::minimal();
    pcg.addProgramBank(17).addDrumKitBank(0).addWaveSequenceBank(0);
    // The DPI1 flag turns on this chunk: the rows that leave it out of the source expect false,
    // even where the target lacks it as well.
    if (patterns)
        pcg.addChunk("PCG1", test::drumPatternChunk(
                                 {{3, test::drumPatternHeader(1), test::drumPatternEvents(2, 1, 1)}}));
    return pcg;
}

// One row of the table. The two PCG members are functions so that the fixtures are built inside
// the running test, not while the table is being registered.
struct AuditCase {
    std::string name;
    std::function<PCGFixture()> target;
    std::function<PCGFixture()> source;
    // Puts One.KGE beside the source's PCG.
    bool writeKGE;
    // Hands the same KGE bytes to the audit as the base's copy; otherwise it gets std::nullopt.
    // The KGE requirement is expected to be verified only in rows where this and `writeKGE` are
    // both true.
    bool retainKGE;
    // Matched by position with the returned requirements, so the order must stay that of
    // `addresses` and `families` in the test.
    std::array<bool, 4> verified; // DKT1, WSQ1, DPI1, KGE
};

// Holds no state: folder, project and files are made in the test body, so no case sees what
// another wrote.
class ProjectSupportBankAuditCases : public testing::TestWithParam<AuditCase> {};

TEST_P(ProjectSupportBankAuditCases, ComparesEachDatabaseWhole) {
    const AuditCase& c = GetParam();
    test::TemporaryDirectory folder;
    // Separate folders keep One.KGE beside the source alone. The base's KGE reaches the audit only
    // as bytes in the last argument.
    std::filesystem::create_directories(folder / "base");
    std::filesystem::create_directories(folder / "src");
    const auto target = c.target().write(folder / "base", "Base.PCG");
    const auto pcg = c.source().write(folder / "src", "One.PCG");
    // One buffer serves as the source's file and as the base's copy, so the two are equal byte for
    // byte whenever both are supplied.
    const Bytes kge = test::KGEFixture::build();
    if (c.writeKGE)
        test::writeFixtureFile(folder / "src" / "One.KGE", kge);
    KronosProject project;
    project.sources = {test::SourceFolderFixture::opened(pcg)};
    const UUID id = project.sources[0].id;

    const auto requirements = ProjectSupportBankAudit::inspect(
        project, {id}, target, c.retainKGE ? std::optional<Bytes>(kge) : std::nullopt);

    // An assertion that stops the test, because the code below indexes entries 0 to 3 and would
    // read past the end of a shorter result.
    ASSERT_EQ(requirements.size(), 4u);
    const std::array<std::string, 4> addresses{"DKT1-retained", "WSQ1-retained", "DPI1-retained",
                                               "KGE-retained"};
    // Runs parallel to `addresses`. For i = 0 the expected id is the source's UUID followed by
    // "/drumKit/DKT1-retained".
    const std::array<std::string, 4> families{"drumKit", "waveSequence", "drumTrack", "karma"};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(addresses[i]);
        EXPECT_EQ(requirements[i].id, id.toString() + "/" + families[i] + "/" + addresses[i]);
        EXPECT_EQ(requirements[i].sourceID, id);
        EXPECT_EQ(requirements[i].address, addresses[i]);
        EXPECT_EQ(requirements[i].verified, c.verified[i]);
    }
    // The whole sentence is compared, so a change of wording in the audit has to be made here too.
    EXPECT_EQ(requirements[0].detail,
              c.verified[0]
                  ? "DKT1: gesamte Datenbank bytegleich zur bewahrten Basis; Sample-/Verwendungsprüfung "
                    "bleibt separat"
                  : "DKT1: Datenbank unterscheidet sich von der Basis; benötigte Einträge können noch "
                    "nicht konfliktfrei übertragen werden");
    // An absent KGE and a differing one share a single text, which is why "NoKGEKept" and
    // "KGEMissing" expect the same sentence.
    EXPECT_EQ(requirements[3].detail,
              c.verified[3]
                  ? "Vollständige KGE-Datei bytegleich zur Basis; alle GE-/Template-Plätze bleiben "
                    "erhalten"
                  : "KGE fehlt oder unterscheidet sich von der Basis; User-GE-/Template-Übernahme und "
                    "Neuzuordnung fehlen");
}

// The first row is the fully equal case and each later one departs from it in one respect. The
// closing lambda turns the row's name into the test's suffix, so names must be unique and keep to
// characters GoogleTest accepts.
INSTANTIATE_TEST_SUITE_P(Cases, ProjectSupportBankAuditCases,
                         testing::Values(AuditCase{"EqualToTarget",
                                                   [] { return supportBase(); },
                                                   [] { return supportBase(); },
                                                   true,
                                                   true,
                                                   {true, true, true, true}},
                                         AuditCase{"NoKGEKept",
                                                   [] { return supportBase(); },
                                                   [] { return supportBase(); },
                                                   true,
                                                   false,
                                                   {true, true, true, false}},
                                         AuditCase{"KGEMissing",
                                                   [] { return supportBase(); },
                                                   [] { return supportBase(); },
                                                   false,
                                                   true,
                                                   {true, true, true, false}},
                                         AuditCase{"NoPatternsEitherSide",
                                                   [] { return supportBase(false); },
                                                   [] { return supportBase(false); },
                                                   true,
                                                   true,
                                                   {true, true, false, true}},
                                         AuditCase{"SourceWithoutPatterns",
                                                   [] { return supportBase(); },
                                                   [] { return supportBase(false); },
                                                   true,
                                                   true,
                                                   {true, true, false, true}},
                                         AuditCase{"DrumKitDiffers",
                                                   [] { return supportBase(); },
                                                   [] {
                                                       PCGFixture pcg = supportBase();
                                                       // One changed byte in one record is enough to lose
                                                       // the DKT1 flag, since the database is compared as a
                                                       // whole. The other three flags stay true.
                                                       pcg.drumKitRecord(0, 3)[100] = 7;
                                                       return pcg;
                                                   },
                                                   true,
                                                   true,
                                                   {false, true, true, true}},
                                         AuditCase{"OtherProgramsDoNotMatter",
                                                   [] { return supportBase(); },
                                                   [] {
                                                       PCGFixture pcg = supportBase();
                                                       // Program data belongs to none of the four
                                                       // databases, so two files that differ here still
                                                       // give four true flags.
                                                       pcg.setProgramName(17, 4, "Other");
                                                       return pcg;
                                                   },
                                                   true,
                                                   true,
                                                   {true, true, true, true}}),
                         [](const auto& info) { return info.param.name; });

TEST(ProjectSupportBankAuditTests, ReadsOnlyTheNamedSourcesAndRefusesUnusableOnes) {
    test::TemporaryDirectory folder;
    std::filesystem::create_directories(folder / "base");
    std::filesystem::create_directories(folder / "src");
    const auto target = supportBase().write(folder / "base", "Base.PCG");
    const auto pcg = supportBase().write(folder / "src", "One.PCG");
    KronosProject project;
    SourceVersion unreadable;
    unreadable.id = UUID::random(); // no PCG path: refused only when asked for
    // The source without a path stays in the project for all the calls below, so the ones that do
    // not name it also show that it is left alone.
    project.sources = {unreadable, test::SourceFolderFixture::opened(pcg)};

    // No ids give an empty result, not four unverified entries.
    EXPECT_TRUE(ProjectSupportBankAudit::inspect(project, {}, target, std::nullopt).empty());
    // The KGE entry is still listed when no KGE was kept, so the count remains four.
    EXPECT_EQ(ProjectSupportBankAudit::inspect(project, {project.sources[1].id}, target, std::nullopt).size(),
              4u);
    test::expectErrorCase<DraftDependencyError>(
        [&] { ProjectSupportBankAudit::inspect(project, {unreadable.id}, target, std::nullopt); },
        DraftDependencyError::Case::missingPCGPath);

    // Alters the recorded fingerprint while the files stay as they are, so the mismatch comes from
    // the project's side. This has to be last, because the call above that expects four entries
    // needs the source intact.
    project.sources[1].metadataFingerprint = std::string(64, '0');
    test::expectErrorCase<FingerprintError>(
        [&] { ProjectSupportBankAudit::inspect(project, {project.sources[1].id}, target, std::nullopt); },
        FingerprintError::Case::sourceChanged);
}

} // namespace
} // namespace tessaro
