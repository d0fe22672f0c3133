/*
 * Builds small PCG files on disk and checks when ProjectProgramReuse lets one program stand in for
 * another. TwoSources writes the files and opens them as project sources; its demand() turns a
 * program of one of them into a TargetDemand. The tests pass such demands to prepare, which joins
 * equal programs of different sources, or to existingTargets, which looks for an equal program in
 * the base set of BaseAndSource. Results are compared by resource ID, so both the survivors and
 * their order count. Some tests delete or overwrite a source folder after the fixture is built, to
 * show which calls read the files.
 */
#include "Export/ProjectProgramReuse.h"
#include "PCG/TargetPlanError.h"
#include "Samples/FingerprintError.h"
#include "Support/SHA256.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/PCGRecordFixture.h"
#include "Tests/Support/SourceFolderFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace tessaro {
namespace {

namespace fs = std::filesystem;
using test::PCGFixture;
namespace Record = test::PCGRecordFixture;

// Bank ID written into a zone by the test of unprovable programs. That test hands prepare no
// banks, so the zone's samples cannot be looked up.
constexpr std::string_view kReuseEXsBank = "4b4f524700000000000000004d530004";

using test::program;

// Source PCGs "A" and "B" (or those named) whose programs 17/0 and 17/1 are all named "Same" and
// otherwise blank, so that every one of them plays like every other; `shape` changes a file before it is
// written.
struct TwoSources {
    // The project's sources refer to files under this directory, so the fixture has to stay alive
    // for as long as a call may read them.
    test::TemporaryDirectory folder;
    KronosProject project;
    std::map<std::string, UUID> ids;
    Bytes sameRecord;

    explicit TwoSources(const std::function<void(const std::string&, PCGFixture&)>& shape = {},
                        const std::vector<std::string>& names = {"A", "B"}) {
        for (const std::string& name : names) {
            PCGFixture pcg = PCGFixture::minimal();
            pcg.addProgramBank(17).setProgramName(17, 0, "Same").setProgramName(17, 1, "Same");
            // Copied before `shape` runs, so this is the blank record named "Same". It equals the
            // written record only if `shape` leaves 17/0 alone; in BaseAndSource, for example, it
            // lacks the drum track setting.
            sameRecord.assign(pcg.programRecord(17, 0).begin(), pcg.programRecord(17, 0).end());
            if (shape)
                shape(name, pcg);
            // One subfolder for each source lets a test delete or rewrite one of them and leave
            // the other as it was.
            fs::create_directories(folder / name);
            const SourceVersion source =
                test::SourceFolderFixture::opened(pcg.write(folder / name, name + ".PCG"));
            ids[name] = source.id;
            project.sources.push_back(source);
        }
    }

    TargetDemand demand(const std::string& source, int index,
                        std::optional<PCGObjectAddress> pin = std::nullopt) const {
        // Each demand gets a fresh resource ID, so two demands for the same program can still be
        // told apart. The name and the engine are fixed here and not read from the file; a test
        // that needs a contradiction changes the field afterwards.
        return {UUID::random(), ids.at(source), program(17, index), "Same", PCGProgramEngine::hd1, pin};
    }
};

std::vector<UUID> ids(const std::vector<TargetDemand>& demands) {
    std::vector<UUID> result;
    for (const TargetDemand& demand : demands)
        result.push_back(demand.resourceID);
    return result;
}

// Works out the expected proof on its own, without the code under test: a head naming the engine
// and the record length, followed by the raw record. Names and values carry their length in front,
// as in "6:engine" and "3:hd1". The head states 4960 bytes, so `record` must be exactly that long.
std::string plainFingerprint(ByteView record) {
    SHA256 digest;
    // The zero byte is added as a single char, because one inside the literal would end the text
    // when it is converted to std::string. It is part of the digest, as head.size() counts it.
    const std::string head =
        std::string("kronos-resource-dependency-proof-v2") + '\0' + "6:engine:3:hd1" + "7:program:4960:";
    digest.update(ByteView(reinterpret_cast<const std::uint8_t*>(head.data()), head.size()));
    digest.update(record);
    const auto bytes = digest.finish();
    return hexLower(ByteView(bytes.data(), bytes.size()));
}

TEST(ProjectProgramReuseTests, AnIdenticalProgramOfAnotherSourceReusesTheFirst) {
    const TwoSources sources;
    const auto a = sources.demand("A", 0);
    const auto b = sources.demand("B", 0);

    const auto forward = ProjectProgramReuse::prepare({a, b}, sources.project, {});
    EXPECT_EQ(ids(forward.demands), ids({a}));
    EXPECT_EQ(forward.reuse, (std::vector<ProgramReuse>{
                                 {b.resourceID, a.resourceID, plainFingerprint(sources.sameRecord)}}));
    EXPECT_TRUE(forward.banks.empty()); // nothing of a sample bank was needed

    // The same two demands in reverse: their order in the list decides which one stays, not the
    // order of the sources in the project.
    const auto backward = ProjectProgramReuse::prepare({b, a}, sources.project, {});
    EXPECT_EQ(ids(backward.demands), ids({b}));
    ASSERT_EQ(backward.reuse.size(), 1u);
    EXPECT_EQ(backward.reuse[0].canonicalResourceID, b.resourceID);
}

// A's 17/0 and 17/1 hold equal bytes, yet both stay, because joining needs two different sources.
// B's program equals both and is joined to a1, the earlier one.
TEST(ProjectProgramReuseTests, ProgramsOfOneSourceStayApartAndTheThirdJoinsTheFirst) {
    const TwoSources sources;
    const auto a1 = sources.demand("A", 0);
    const auto a2 = sources.demand("A", 1);
    const auto b = sources.demand("B", 0);
    const auto result = ProjectProgramReuse::prepare({a1, a2, b}, sources.project, {});
    EXPECT_EQ(ids(result.demands), ids({a1, a2}));
    ASSERT_EQ(result.reuse.size(), 1u);
    EXPECT_EQ(result.reuse[0].resourceID, b.resourceID);
    EXPECT_EQ(result.reuse[0].canonicalResourceID, a1.resourceID);
}

TEST(ProjectProgramReuseTests, PinsAreTakenOverOrPreventReuse) {
    const TwoSources sources;
    const auto a = sources.demand("A", 0);
    // Only the later demand has a pin. A's demand survives but takes over target 20/3, so the wish
    // attached to the dropped demand is not lost.
    const auto pinnedB = sources.demand("B", 0, program(20, 3));
    const auto carried = ProjectProgramReuse::prepare({a, pinnedB}, sources.project, {});
    ASSERT_EQ(carried.demands.size(), 1u);
    EXPECT_EQ(carried.demands[0].resourceID, a.resourceID);
    EXPECT_EQ(carried.demands[0].pinnedTarget, program(20, 3));
    EXPECT_EQ(carried.reuse.size(), 1u);

    // One slot cannot lie at 20/4 and 20/3 at once, so equal programs with different pins both
    // stay.
    const auto pinnedA = sources.demand("A", 0, program(20, 4));
    const auto apart = ProjectProgramReuse::prepare({pinnedA, pinnedB}, sources.project, {});
    EXPECT_EQ(ids(apart.demands), ids({pinnedA, pinnedB}));
    EXPECT_TRUE(apart.reuse.empty());
}

TEST(ProjectProgramReuseTests, OneSourceOnlyReadsNothing) {
    TwoSources sources;
    // With A's file gone, any attempt to read it would fail. All demands come from A, so there is
    // nothing to compare and the call has to succeed without the file.
    fs::remove_all(sources.folder / "A");
    const std::vector<TargetDemand> demands{sources.demand("A", 0), sources.demand("A", 1)};
    const auto result = ProjectProgramReuse::prepare(demands, sources.project, {});
    EXPECT_EQ(ids(result.demands), ids(demands));
    EXPECT_TRUE(result.reuse.empty());
}

TEST(ProjectProgramReuseTests, UnprovableProgramsKeepTheirSlotsAndEngineMismatchesFail) {
    const TwoSources exs([](const std::string&, PCGFixture& pcg) {
        // Both sources get the same zone, so their records still match byte for byte. What keeps
        // them apart is the bank that cannot be resolved, and this is no error: the demands simply
        // pass through.
        Record::setZone(pcg.programRecord(17, 0), 0, 0, 1, kReuseEXsBank, 1);
    });
    const std::vector<TargetDemand> demands{exs.demand("A", 0), exs.demand("B", 0)};
    const auto result = ProjectProgramReuse::prepare(demands, exs.project, {});
    EXPECT_EQ(ids(result.demands), ids(demands));
    EXPECT_TRUE(result.reuse.empty());

    const TwoSources plain;
    auto wrongEngine = plain.demand("B", 0);
    // Now the demand contradicts the file, whose program is accepted as hd1 in the other tests.
    // Unlike a missing proof, this throws.
    wrongEngine.programEngine = PCGProgramEngine::exi;
    test::expectErrorCase<TargetPlanError>(
        [&] {
            ProjectProgramReuse::prepare({plain.demand("A", 0), wrongEngine}, plain.project, {});
        },
        TargetPlanError::Case::sourceEngineMismatch);
}

TEST(ProjectProgramReuseTests, RedirectedSourcesAndDifferentRecordsAreNotJoined) {
    TwoSources redirected;
    LibraryRedirect redirect;
    // Only B is redirected, and its bytes still equal A's. A redirect on one side is enough to
    // prevent joining.
    redirect.sourceID = redirected.ids.at("B");
    redirected.project.libraryRedirects = {redirect};
    EXPECT_TRUE(ProjectProgramReuse::prepare({redirected.demand("A", 0), redirected.demand("B", 0)},
                                             redirected.project, {})
                    .reuse.empty());

    const TwoSources different([](const std::string& name, PCGFixture& pcg) {
        // A single differing byte in B's 17/0 rules out reuse, although both programs are still
        // named "Same".
        if (name == "B")
            pcg.programRecord(17, 0)[100] = 1;
    });
    EXPECT_TRUE(ProjectProgramReuse::prepare({different.demand("A", 0), different.demand("B", 0)},
                                             different.project, {})
                    .reuse.empty());
}

TEST(ProjectProgramReuseTests, WithoutGivenBanksTheyAreResolvedOnlyWhenSourcesCanShare) {
    const TwoSources sources;
    const auto a = sources.demand("A", 0);
    const auto b = sources.demand("B", 0);
    // The third argument is left out, so the banks are not given by the caller. These programs
    // need none, so the outcome must match the call with an empty set.
    const auto result = ProjectProgramReuse::prepare({a, b}, sources.project);
    EXPECT_EQ(ids(result.demands), ids({a}));
    EXPECT_EQ(result.reuse, (std::vector<ProgramReuse>{
                                {b.resourceID, a.resourceID, plainFingerprint(sources.sameRecord)}}));

    TwoSources gone;
    // Here all demands come from one source again. The call must return them without touching the
    // deleted file, even though no banks were given.
    fs::remove_all(gone.folder / "A");
    const std::vector<TargetDemand> one{gone.demand("A", 0), gone.demand("A", 1)};
    EXPECT_EQ(ids(ProjectProgramReuse::prepare(one, gone.project).demands), ids(one));
}

// A whole-set base "Base" beside source "A": every program 17/0 and 17/1 of both is the same "Same". Every
// base program counts as played directly, so their drum tracks play the fixed bank 6, which needs no bank
// of the file.
struct BaseAndSource : TwoSources {
    // The lambda holds `shape` by reference, which works because the TwoSources constructor calls
    // it at once and does not keep it. The drum tracks are set first, so `shape` can still
    // override them.
    explicit BaseAndSource(const std::function<void(const std::string&, PCGFixture&)>& shape = {})
        : TwoSources(
              [&](const std::string& name, PCGFixture& pcg) {
                  for (int index = 0; index < 128; ++index)
                      Record::setDrumTrackProgram(pcg.programRecord(17, index), 6, 0);
                  if (shape)
                      shape(name, pcg);
              },
              {"Base", "A"}) {
        // The IDs exist only once the TwoSources constructor has written and opened the files, so
        // the base is chosen here.
        project.fullSetBaseSourceID = ids.at("Base");
    }
};

TEST(ProjectProgramReuseTests, ExistingTargetsMapDemandsToTheFirstEqualBaseProgram) {
    BaseAndSource set;
    const auto a0 = set.demand("A", 0);
    const auto a1 = set.demand("A", 1);
    // A combi demand without an engine. It has to be missing from the map, while a0 and a1 both
    // lead to 17/0, the first of the two equal base programs.
    auto combi = set.demand("A", 0);
    combi.sourceAddress = test::combi(7, 0);
    combi.programEngine.reset();
    const auto mapped = ProjectProgramReuse::existingTargets({a0, a1, combi}, set.project);
    EXPECT_EQ(mapped, (std::unordered_map<UUID, PCGObjectAddress>{{a0.resourceID, program(17, 0)},
                                                                  {a1.resourceID, program(17, 0)}}));

    // Base programs the project took over are not offered.
    set.project.removedPrograms = {program(17, 0)};
    EXPECT_EQ(ProjectProgramReuse::existingTargets({a0}, set.project),
              (std::unordered_map<UUID, PCGObjectAddress>{{a0.resourceID, program(17, 1)}}));
    // 17/0 is still removed and 17/1 now appears in a relocation. The other programs of the bank
    // were never named "Same", so no equal one is left to offer.
    set.project.libraryRelocations = {{program(17, 2), program(17, 1)}};
    EXPECT_TRUE(ProjectProgramReuse::existingTargets({a0}, set.project).empty());
}

TEST(ProjectProgramReuseTests, ExistingTargetsPassOverPinsOtherEnginesAndRedirects) {
    BaseAndSource set;
    const auto pinned = set.demand("A", 0, program(20, 3));
    auto otherEngine = set.demand("A", 0);
    // prepare throws for an engine that contradicts the file; existingTargets just leaves such a
    // demand out.
    otherEngine.programEngine = PCGProgramEngine::exi;
    EXPECT_TRUE(ProjectProgramReuse::existingTargets({pinned, otherEngine}, set.project).empty());

    LibraryRedirect redirect;
    redirect.sourceID = set.ids.at("A");
    set.project.libraryRedirects = {redirect};
    EXPECT_TRUE(ProjectProgramReuse::existingTargets({set.demand("A", 0)}, set.project).empty());
}

TEST(ProjectProgramReuseTests, ExistingTargetsNeedAnUnchangedBase) {
    BaseAndSource set;
    const std::vector<TargetDemand> demands{set.demand("A", 0)};
    // Without a base ID there is nothing to map to, and the deleted folder shows that the answer
    // comes before any file is read.
    set.project.fullSetBaseSourceID.reset();
    fs::remove_all(set.folder / "Base");
    EXPECT_TRUE(ProjectProgramReuse::existingTargets(demands, set.project).empty()); // reads nothing

    BaseAndSource changed;
    PCGFixture other = PCGFixture::minimal();
    other.addProgramBank(17);
    // Overwrites Base.PCG with other content while the project still holds the version opened
    // before. Mapping to it could name programs that are no longer there, so the call has to
    // throw.
    other.write(changed.folder / "Base", "Base.PCG");
    test::expectErrorCase<FingerprintError>(
        [&] { ProjectProgramReuse::existingTargets({changed.demand("A", 0)}, changed.project); },
        FingerprintError::Case::sourceChanged);
}

} // namespace
} // namespace tessaro
