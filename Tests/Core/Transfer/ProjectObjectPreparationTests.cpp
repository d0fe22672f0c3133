/*
 * Runs the preparation against real PCG files: each test writes sources and a target, records
 * demands and placements, and then calls prepare. Placements become snapshots holding source and
 * target bytes, from which program copies and combi plans follow; those already covered by a
 * reference are listed apart. Inconsistent demands and files that changed after opening end in an
 * exception, whereas an address that cannot be written only yields a blocker. Files have to be
 * written before prepare is called, since it compares them with the versions recorded on opening.
 */
#include "PCG/TargetPlanError.h"
#include "Samples/FingerprintError.h"
#include "Support/Latin1.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/SourceFolderFixture.h"
#include "Tests/Support/TransferFixture.h"
#include "Transfer/ProjectObjectPreparation.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <unordered_map>
#include <vector>

namespace tessaro {
namespace {

using test::combi;
using test::orderedUUID;
using test::PCGFixture;
using test::program;

// Sources and a target on disk, and the demands and placements of one planning run over them.
struct PreparationRun {
    // Owns the project entries and the target path; `sources` and `target` below hold what was
    // recorded when those files were opened.
    test::TransferRun files;
    std::unordered_map<UUID, ProjectObjectPreparation::Source> sources;
    SourceVersion target;
    std::vector<TargetDemand> demands;
    std::vector<TargetPlacement> placements;
    // Keyed by source id and source address, with the target address as value. A placement that
    // agrees with an entry is reported as a reference and gets no snapshot.
    std::unordered_map<LibraryObjectID, PCGObjectAddress> references;

    void addSource(const UUID& id, const PCGFixture& fixture) {
        // Has to come before the next line, which takes the project entry just added from the back
        // of the list. Both then describe the same file.
        const std::filesystem::path pcg = files.addSource(id, fixture);
        sources.emplace(id, ProjectObjectPreparation::Source{files.project.sources.back(), pcg});
    }
    void writeTarget(const PCGFixture& fixture) {
        // Keeps the version as opened now. Rewriting the file later does not update it, which is
        // how the tests produce a changed target.
        target = test::SourceFolderFixture::opened(files.writeTarget(fixture));
    }
    // Places `from` of `source` at `to`; programs of the HD-1 engine.
    UUID place(const UUID& source, const PCGObjectAddress& from, const PCGObjectAddress& to) {
        // The shared resource id ties the demand to its placement. Both lists grow together, so
        // the same index in each belongs to one call until a test alters it.
        const UUID resource = UUID::random();
        // Combis have no engine, so theirs stays empty.
        const std::optional<PCGProgramEngine> engine =
            from.kind == PCGObjectKind::program ? std::optional(PCGProgramEngine::hd1) : std::nullopt;
        demands.push_back({resource, source, from, "Klang", engine, std::nullopt});
        placements.push_back({resource, source, from, to});
        return resource;
    }
    // Changes nothing in the run, so a test can call it again after altering the files and compare
    // the outcomes.
    ProjectObjectPreparation prepare() const {
        return ProjectObjectPreparation::prepare(demands, placements, sources, target, files.target, {}, {},
                                                 references);
    }
};

TEST(ProjectObjectPreparation, ReadsEveryPlacementOrderedBySourceWithCopiesAndCombiPlans) {
    PreparationRun run;
    // `a` sorts before `b`, but a program of `b` is placed first below; the result can only match
    // if it is ordered by source.
    const UUID a = orderedUUID(0x0A);
    const UUID b = orderedUUID(0xA0);
    PCGFixture sourceA = test::soundBankFixture({17}, {7});
    sourceA.setProgramName(17, 3, "Piano");
    PCGFixture sourceB = test::soundBankFixture({17}, {});
    run.addSource(a, sourceA);
    run.addSource(b, sourceB);
    PCGFixture target = test::soundBankFixture({17, 18}, {7});
    target.setProgramName(17, 3, "Alt");
    run.writeTarget(target);
    // Shares its target program(17, 3) with the next placement. That is accepted here because both
    // demands name the same engine; differing engines are refused in a later test.
    const UUID fromB = run.place(b, program(17, 1), program(17, 3));
    const UUID sameBank = run.place(a, program(17, 3), program(17, 3));
    const UUID otherBank = run.place(a, program(17, 4), program(18, 9));
    const UUID theCombi = run.place(a, combi(7, 0), combi(7, 5));
    run.place(a, program(17, 5), program(17, 6));
    // Matches the fifth placement in both source and target, so that one, at index 4, leaves the
    // snapshots and turns up among the reference placements.
    run.references.emplace(LibraryObjectID{a, program(17, 5)}, program(17, 6));

    const ProjectObjectPreparation result = run.prepare();

    std::vector<UUID> order;
    for (const ProjectObjectSnapshot& snapshot : result.snapshots) {
        order.push_back(snapshot.id());
    }
    EXPECT_EQ(order, (std::vector<UUID>{sameBank, otherBank, theCombi, fromB})); // source "0A…" first
    EXPECT_EQ(result.referencePlacements, std::vector<TargetPlacement>{run.placements[4]});
    const ProjectObjectSnapshot& first = result.snapshots[0];
    // The two names show that each side is read from its own file, and that the target side holds
    // the record as it stands before any writing.
    EXPECT_EQ(Latin1::decodeName(ByteView(first.sourceBytes).first(24)), "Piano");
    EXPECT_EQ(Latin1::decodeName(ByteView(first.targetBytes).first(24)), "Alt");
    ASSERT_EQ(result.programCopies.size(), 2u); // 17 → 17 of both sources; 17 → 18 keeps no bank
    EXPECT_EQ(result.programCopies[0].sourceAddress, program(17, 3));
    // The copy carries the target bytes that were read for the snapshot, so both describe the same
    // prior state.
    EXPECT_EQ(result.programCopies[0].expectedTarget, first.targetBytes);
    EXPECT_EQ(result.programCopies[1].source.id, b);
    ASSERT_EQ(result.combiPlans.size(), 1u);
    EXPECT_EQ(result.combiPlans[0].id, theCombi);
    // Also covers the combi: it would count as blocked if it had no plan or if its plan had
    // blockers.
    EXPECT_EQ(result.blockedObjectCount(), 0);
}

// With no snapshot to read, the target could seem irrelevant, yet its version is still checked.
TEST(ProjectObjectPreparation, OnlyReferencePlacementsStillProveTheTarget) {
    PreparationRun run;
    const UUID a = orderedUUID(0xA0);
    run.addSource(a, test::soundBankFixture({17}, {}));
    run.writeTarget(test::soundBankFixture({17}, {}));
    run.place(a, program(17, 0), program(17, 1));
    run.references.emplace(LibraryObjectID{a, program(17, 0)}, program(17, 1));

    // This run succeeds on the untouched target, so the failure further down comes from the
    // rewrite alone.
    const ProjectObjectPreparation result = run.prepare();
    EXPECT_TRUE(result.snapshots.empty());
    EXPECT_EQ(result.referencePlacements.size(), 1u);

    // Replaces the target with different content while `run.target` still holds the version
    // recorded earlier.
    test::PCGFixture::minimal().addProgramBank(18).write(run.files.target.parent_path(), "Target.PCG");
    test::expectErrorCase<FingerprintError>([&] { run.prepare(); }, FingerprintError::Case::sourceChanged);
}

TEST(ProjectObjectPreparation, RefusesWhatNoPlacementCanServe) {
    const UUID a = orderedUUID(0xA0);
    // Each call builds a new run with two placements and then applies the row's change, so no row
    // sees what another altered. The rows break the second entry and leave the first as the
    // counterpart to collide with.
    const auto prepared = [&](const std::function<void(PreparationRun&)>& change) {
        PreparationRun run;
        run.addSource(a, test::soundBankFixture({17}, {}));
        run.writeTarget(test::soundBankFixture({17}, {}));
        run.place(a, program(17, 0), program(17, 1));
        run.place(a, program(17, 2), program(17, 3));
        change(run);
        run.prepare();
    };
    using Case = TargetPlanError::Case;
    struct Row {
        const char* name;
        std::function<void(PreparationRun&)> change;
        Case expected;
    };
    const std::vector<Row> rows{
        // Refused before anything is read: the target may as well be missing.
        {"resource id twice",
         [](PreparationRun& run) {
             // The second placement keeps its old id and so loses its demand as well. The expected
             // case shows that duplicates are detected before placements without a demand.
             run.demands[1].resourceID = run.demands[0].resourceID;
             run.files.target = run.files.folder / "missing.PCG";
         },
         Case::duplicateDemand},
        {"placement without demand",
         [](PreparationRun& run) { run.placements[1].resourceID = UUID::random(); },
         Case::invalidSourceAddress},
        {"one target, two engines",
         [](PreparationRun& run) {
             // Both placements now aim at program(17, 1). The shared target alone would be
             // allowed, so the engine change on the next line is needed to cause the refusal.
             run.placements[1].targetAddress = program(17, 1);
             run.demands[1].programEngine = PCGProgramEngine::exi;
         },
         Case::sourceEngineMismatch},
        {"unknown source", [](PreparationRun& run) { run.sources.clear(); }, Case::missingSourcePCG},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test::expectErrorCase<TargetPlanError>([&] { prepared(row.change); }, row.expected);
    }
}

// An unsupported target bank is no exception: the object keeps its snapshot, and the blocker is
// what makes it count.
TEST(ProjectObjectPreparation, AProgramPlacedIntoAnInternalBankIsBlockedAndNotCopied) {
    PreparationRun run;
    const UUID a = orderedUUID(0xA0);
    run.addSource(a, test::soundBankFixture({17}, {}));
    // The target holds bank 0 too, so a record exists at program(0, 5) and the address remains the
    // only objection.
    run.writeTarget(test::soundBankFixture({0, 17}, {}));
    run.place(a, program(17, 0), program(0, 5));

    const ProjectObjectPreparation result = run.prepare();
    ASSERT_EQ(result.snapshots.size(), 1u);
    EXPECT_EQ(result.snapshots[0].writerBlockers(),
              (std::vector<std::string>{"Quell- oder Zieladresse liegt außerhalb des Schreibprofils"}));
    EXPECT_EQ(result.blockedObjectCount(), 1);
    EXPECT_TRUE(result.programCopies.empty());
}

TEST(ProjectObjectPreparation, ASourceChangedOnDiskIsRefused) {
    PreparationRun run;
    const UUID a = orderedUUID(0xA0);
    run.addSource(a, test::soundBankFixture({17}, {}));
    run.writeTarget(test::soundBankFixture({17}, {}));
    run.place(a, program(17, 0), program(17, 1));
    // Adds bank 18 after the source was opened. The placed program lies in bank 17, but the check
    // concerns the whole file.
    test::soundBankFixture({17, 18}, {}).write(run.sources.at(a).pcg.parent_path(), "Source.PCG");
    // Caught by hand because the message text is compared here, not just the error case. Another
    // exception type is not caught and fails the test.
    try {
        run.prepare();
        ADD_FAILURE() << "accepted";
    } catch (const FingerprintError& error) {
        EXPECT_EQ(error.description(),
                  "Die Quelle hat sich seit dem Öffnen geändert. Bitte PCG erneut öffnen.");
    }
}

} // namespace
} // namespace tessaro
