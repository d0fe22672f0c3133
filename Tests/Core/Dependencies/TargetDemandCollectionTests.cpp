/*
 * Exercises the path from a slot to the list of objects a target plan has to place. TargetPlanner
 * turns program and combi findings into demands, and mergeDemands joins several demand lists into
 * one. The first tests use hand-made demands and reports; the TargetPlannerCollectDemands tests
 * write a PCG into a temporary folder, open it as a source and collect from disk. There the files
 * must still match the fingerprint taken at opening, so a test that alters the folder either
 * expects sourceChanged or renews the fingerprint first.
 */
#include "Dependencies/TargetDemandCollection.h"
#include "PCG/PCGSetListReader.h"
#include "PCG/TargetPlanError.h"
#include "PCG/ValidatedPCGReads.h"
#include "Project/SourceFingerprint.h"
#include "Samples/FingerprintError.h"
#include "Services/FileHashEvidence.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/PCGRecordFixture.h"
#include "Tests/Support/SourceFolderFixture.h"
#include "Tests/Support/TemporaryDirectory.h"
#include "Tests/Support/VolumeTrustOverride.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tessaro {
namespace {

using TargetPlanCase = TargetPlanError::Case;

const UUID kDemandSource = *UUID::fromString("00000000-0000-0000-0000-0000000000A1");

// Puts resource into the last byte of an otherwise zero UUID, so equal numbers mean the same
// resource identity and numbers from 0 to 255 stay distinct. The address is chosen separately,
// which lets a test pair one identity with two objects or the reverse.
TargetDemand program(int resource, std::int64_t bank, std::int64_t index, std::string name = "P") {
    UUID::Value id{};
    id[15] = static_cast<std::uint8_t>(resource);
    return TargetDemand{UUID(id),        kDemandSource,         {PCGObjectKind::program, bank, index},
                        std::move(name), PCGProgramEngine::hd1, std::nullopt};
}

TargetDemand pinned(TargetDemand demand, std::int64_t index) {
    demand.pinnedTarget = PCGObjectAddress{PCGObjectKind::program, 20, index};
    return demand;
}

TEST(TargetPlannerMergeDemands, KeepsOneDemandPerSourceObjectInFirstSeenOrder) {
    EXPECT_TRUE(TargetPlanner::mergeDemands({}).empty());
    EXPECT_TRUE(TargetPlanner::mergeDemands({{}, {}}).empty());

    // Resource 2 at 17/5 is seen first and stays ahead of resource 1, so the result is not sorted
    // by identity. The later 17/5 is dropped along with its name "second".
    const std::vector<TargetDemand> merged = TargetPlanner::mergeDemands(
        {{program(2, 17, 5, "first")}, {program(1, 18, 0), program(2, 17, 5, "second")}});
    ASSERT_EQ(merged.size(), 2u);
    EXPECT_EQ(merged[0].sourceAddress, (PCGObjectAddress{PCGObjectKind::program, 17, 5}));
    EXPECT_EQ(merged[0].displayName, "first");
    EXPECT_EQ(merged[1].sourceAddress, (PCGObjectAddress{PCGObjectKind::program, 18, 0}));
}

TEST(TargetPlannerMergeDemands, CarriesOneAgreedPin) {
    const TargetDemand d1 = program(1, 17, 0);
    // A demand without a pin does not contradict one that has it: the merged demand takes pin 20/5
    // whichever list comes first.
    const std::vector<TargetDemand> lent = TargetPlanner::mergeDemands({{d1}, {pinned(d1, 5)}});
    ASSERT_EQ(lent.size(), 1u);
    EXPECT_EQ(lent[0].pinnedTarget, (PCGObjectAddress{PCGObjectKind::program, 20, 5}));
    EXPECT_EQ(TargetPlanner::mergeDemands({{pinned(d1, 5)}, {d1}})[0].pinnedTarget,
              (PCGObjectAddress{PCGObjectKind::program, 20, 5}));
    EXPECT_EQ(TargetPlanner::mergeDemands({{pinned(d1, 5)}, {pinned(d1, 5)}}).size(), 1u);
}

TEST(TargetPlannerMergeDemands, RefusesDemandsThatDisagree) {
    const TargetDemand d1 = program(1, 17, 0);
    TargetDemand otherEngine = d1;
    otherEngine.programEngine = PCGProgramEngine::exi;
    // The lists in a row are consistent by themselves, so the conflict shows only when they are
    // compared with each other. Address and identity must map one to one: 17/0 under resources 1
    // and 2 is refused, and so is resource 1 at both 17/0 and 17/1.
    const std::vector<std::pair<const char*, std::vector<std::vector<TargetDemand>>>> rows = {
        {"two pins", {{pinned(d1, 5)}, {pinned(d1, 6)}}},
        {"two identities for one object", {{d1}, {program(2, 17, 0)}}},
        {"one identity for two objects", {{d1}, {program(1, 17, 1)}}},
        {"two engines", {{d1}, {otherEngine}}},
    };
    for (const auto& [fault, lists] : rows) {
        SCOPED_TRACE(fault);
        test::expectErrorCase<TargetPlanError>([&, &lists = lists] { TargetPlanner::mergeDemands(lists); },
                                               TargetPlanCase::conflictingRepeatedDemand);
    }
}

// A report holding findings of these kinds and addresses, each detailed "<kind> <address>".
SlotDependencyReport reportOf(const std::vector<std::pair<std::string, std::string>>& findings) {
    SlotDependencyReportBuilder builder("Slot");
    for (const auto& [kind, address] : findings) {
        // The detail text matters: demandCollection uses it as the display name, so "combi" and
        // "7/0" give a demand named "combi 7/0".
        builder.addFinding(kind, address, kind + " " + address);
    }
    builder.addBlocker("KARMA, vollständiger Klangexport und Instrumenttest fehlen");
    return std::move(builder).finish();
}

// Program banks 0 (HD-1) and 24 (EXi), combi bank 7.
const PCGBankInventory kBanks{
    {{0, PCGProgramEngine::hd1}, {17, PCGProgramEngine::hd1}, {24, PCGProgramEngine::exi}}, {7}};

// Resolves against kBanks, which holds program banks 0 and 17 as HD-1, bank 24 as EXi and combi
// bank 7. The engine of a program demand follows from its bank there.
TargetDemandCollection collected(const std::vector<std::pair<std::string, std::string>>& findings,
                                 const UUID& source = kDemandSource) {
    return TargetPlanner::demandCollection(reportOf(findings), source, kBanks);
}

TEST(TargetPlannerDemandCollection, MakesOneDemandPerSourceObjectInFindingOrder) {
    // Nine findings yield three demands. The KARMA file, the built-in program and the sample
    // produce none, the second 7/0 is folded into the first, and "17//3" reads as 17/3 because the
    // empty part is skipped. Bank 12 is not in kBanks, so 12/40 becomes an unresolved reference,
    // listed once although found twice.
    const TargetDemandCollection collection = collected({{"karma-file", "/a/Live.KGE"},
                                                         {"combi", "7/0"},
                                                         {"program", "24/3"},
                                                         {"builtin-program", "8/1"},
                                                         {"program", "12/40"},
                                                         {"combi", "7/0"},
                                                         {"program", "12/40"},
                                                         {"program", "17//3"},
                                                         {"sample", "/a/b.KSF"}});
    ASSERT_EQ(collection.demands.size(), 3u);
    const TargetDemand& combi = collection.demands[0];
    EXPECT_EQ(combi.sourceAddress, (PCGObjectAddress{PCGObjectKind::combi, 7, 0}));
    EXPECT_EQ(combi.displayName, "combi 7/0");
    EXPECT_EQ(combi.programEngine, std::nullopt);
    EXPECT_EQ(combi.sourceVersionID, kDemandSource);
    EXPECT_EQ(combi.pinnedTarget, std::nullopt);
    EXPECT_EQ(collection.demands[1].sourceAddress, (PCGObjectAddress{PCGObjectKind::program, 24, 3}));
    EXPECT_EQ(collection.demands[1].programEngine, PCGProgramEngine::exi);
    EXPECT_EQ(collection.demands[2].sourceAddress, (PCGObjectAddress{PCGObjectKind::program, 17, 3}));
    EXPECT_EQ(collection.demands[2].programEngine, PCGProgramEngine::hd1);
    EXPECT_EQ(collection.unresolvedProgramReferences,
              (std::vector<PCGObjectAddress>{{PCGObjectKind::program, 12, 40}}));
    // The report is passed along unfiltered: repeated findings still count here, though the
    // demands above are distinct.
    EXPECT_EQ(collection.report.findings.size(), 9u);
    EXPECT_EQ(collection.report.blockers.size(), 1u);
}

TEST(TargetPlannerDemandCollection, RefusesFindingsThatNameNoObjectOfTheSource) {
    // The rows break different rules: the number of parts, the digits, an index above 127, or the
    // bank. Banks 5 and 12 are both absent from kBanks, yet 5/0 is refused while 12/40 in the test
    // above was only reported as unresolved; 12/128 is refused for its index. The last index is
    // too large for a signed 64-bit integer and has to fail as an address, not wrap around.
    const std::vector<std::pair<std::string, std::string>> refused{{"program", "17/3/1"},
                                                                   {"program", "17"},
                                                                   {"program", "a/3"},
                                                                   {"program", "17/-"},
                                                                   {"program", "17/128"},
                                                                   {"program", "31/0"},
                                                                   {"program", "5/0"},
                                                                   {"combi", "14/0"},
                                                                   {"combi", "6/0"},
                                                                   {"program", "12/128"},
                                                                   {"program", "17/99999999999999999999"}};
    for (const auto& finding : refused) {
        SCOPED_TRACE(finding.first + " " + finding.second);
        test::expectErrorCase<TargetPlanError>([&] { collected({finding}); },
                                               TargetPlanCase::invalidSourceAddress);
    }
    // A sign in front of digits is accepted, so +17 is 17 and -0 is 0, whereas the lone "-" above
    // is refused.
    EXPECT_EQ(collected({{"program", "+17/-0"}}).demands.at(0).sourceAddress,
              (PCGObjectAddress{PCGObjectKind::program, 17, 0}));
}

TEST(TargetPlannerDemandCollection, DerivesOneResourceIdentityPerSourceObject) {
    const UUID zero;
    // A literal result ties down the derivation itself. The comparisons below would still pass if
    // the formula changed, but identities derived earlier would then no longer match new ones.
    EXPECT_EQ(collected({{"program", "17/0"}}, zero).demands.at(0).resourceID,
              *UUID::fromString("F1A72BBB-0542-627F-D3C0-EAD9282F1C03"));
    const auto identity = [](const std::string& kind, const std::string& address, const UUID& source) {
        return collected({{kind, address}}, source).demands.at(0).resourceID;
    };
    const UUID other = UUID::random();
    EXPECT_EQ(identity("program", "17/0", other), identity("program", "17/0", other));
    EXPECT_NE(identity("program", "17/0", other), identity("program", "17/0", kDemandSource));
    EXPECT_NE(identity("program", "17/0", other), identity("combi", "7/0", other));
    EXPECT_NE(identity("program", "17/0", other), identity("program", "17/1", other));
    EXPECT_NE(identity("program", "17/0", other), identity("program", "0/0", other));
}

// A source whose slot 0/0 plays combi 7/0, its timbres 0 and 1 on program 17/5 and timbre 2 on GM
// program 8/4.
class TargetPlannerCollectDemands : public ::testing::Test {
protected:
    // The order of steps matters: a bank must be added before its record is edited, the records
    // must be complete before write() puts them on disk as Live.PCG, and the source is opened last
    // so that its fingerprint describes the finished file.
    TargetPlannerCollectDemands() {
        test::PCGFixture fixture = test::PCGFixture::minimal();
        fixture.addProgramBank(17).addCombiBank(7).setCombiName(7, 0, "Pad");
        test::FixtureSlotControl control;
        control.kind = 0;
        control.bankID = 7;
        fixture.setSlotControl(0, 0, control.bytes());
        namespace Record = test::PCGRecordFixture;
        Record::setTimbre(fixture.combiRecord(7, 0), 0,
                          {.programIndex = 5, .programBankID = 17, .status = 1});
        Record::setTimbre(fixture.combiRecord(7, 0), 1,
                          {.programIndex = 5, .programBankID = 17, .status = 1});
        Record::setTimbre(fixture.combiRecord(7, 0), 2, {.programIndex = 4, .programBankID = 8, .status = 1});
        pcg = fixture.write(folder.path(), "Live.PCG");
        source = test::SourceFolderFixture::opened(pcg);
        slot = PCGSetListReader::read(pcg).front();
    }

    TargetDemandCollection collect() const {
        return TargetPlanner::collectDemands(slot, source, pcg, {}, {}, std::nullopt, {});
    }

    test::TemporaryDirectory folder;
    std::filesystem::path pcg;
    SourceVersion source;
    PCGSlotSummary slot;
};

TEST_F(TargetPlannerCollectDemands, CollectsTheCombiAndItsTimbreProgramOnce) {
    const TargetDemandCollection collection = collect();
    // Timbres 0 and 1 share program 17/5 and give one demand, placed after the combi's. The GM
    // program 8/4 of timbre 2 gives neither a demand nor an unresolved reference.
    ASSERT_EQ(collection.demands.size(), 2u);
    EXPECT_EQ(collection.demands[0].sourceAddress, (PCGObjectAddress{PCGObjectKind::combi, 7, 0}));
    EXPECT_EQ(collection.demands[0].displayName, "Pad");
    EXPECT_EQ(collection.demands[1].sourceAddress, (PCGObjectAddress{PCGObjectKind::program, 17, 5}));
    EXPECT_EQ(collection.demands[1].sourceVersionID, source.id);
    EXPECT_EQ(collection.unresolvedProgramReferences, std::vector<PCGObjectAddress>{});
    EXPECT_EQ(collection.report.slotName, slot.name);
    EXPECT_EQ(collect().demands[1].resourceID, collection.demands[1].resourceID);
}

TEST_F(TargetPlannerCollectDemands, RefusesASourceChangedSinceItWasOpened) {
    // No Live.KSC existed at opening, so a side file that newly appears beside the PCG already
    // counts as a change.
    test::writeFixtureFile(folder / "Live.KSC", "neu");
    test::expectErrorCase<FingerprintError>([&] { collect(); }, FingerprintError::Case::sourceChanged);
}

// A caller that checked the source and read its PCG hands the read on; the collection's own last check,
// made inside the operation's memos, still refuses files changed after the caller's check.
TEST_F(TargetPlannerCollectDemands, ACollectionAfterTheCallersCheckRefusesFilesChangedSince) {
    const test::VolumeTrustOverride trusted(true);
    const FileHashScope hashes;
    const PCGReadScope reads;
    SourceFingerprint::verify(source, pcg);
    const std::shared_ptr<const PCGFile> file = PCGChunkReader::readShared(pcg);
    const auto collectFromRead = [&] {
        // The file passed in is the read made before the changes below, kept alive by the shared
        // pointer. The later refusals therefore come from checking the files on disk, not from the
        // contents handed over.
        return TargetPlanner::collectVerifiedDemands(slot, source, pcg, *file, {}, {}, std::nullopt, {});
    };
    const TargetDemandCollection collection = collectFromRead();
    ASSERT_EQ(collection.demands.size(), 2u);
    EXPECT_EQ(collection.demands[1].sourceAddress, (PCGObjectAddress{PCGObjectKind::program, 17, 5}));

    test::writeFixtureFile(folder / "Live.KSC", "neu");
    test::expectErrorCase<FingerprintError>(collectFromRead, FingerprintError::Case::sourceChanged);
    // Removing the script brings the folder back to its opened state, so the next refusal can come
    // only from the rewritten PCG.
    std::filesystem::remove(folder / "Live.KSC");

    test::PCGFixture changed = test::PCGFixture::minimal();
    changed.addProgramBank(17).addCombiBank(7).setCombiName(7, 0, "Neu");
    changed.write(folder.path(), "Live.PCG");
    test::expectErrorCase<FingerprintError>(collectFromRead, FingerprintError::Case::sourceChanged);
}

// Inside an operation the inspection takes the side files as the fingerprint check before it saw them.
// Its blockers are those of an inspection that looks itself, for side files absent, present but
// unreadable, and at paths no look can tell, which the inspection still counts as present.
TEST_F(TargetPlannerCollectDemands, TheInspectionTakesTheSideFilesAsTheCheckBeforeItSawThem) {
    const test::VolumeTrustOverride trusted(true);
    const auto blockers = [&](const char* setup) {
        SCOPED_TRACE(setup);
        // Renewed on each call, because the side files have changed since opening and collect()
        // would otherwise stop with sourceChanged instead of returning blockers.
        source.metadataFingerprint = SourceFingerprint::calculate(SourceFingerprint::metadataFiles(pcg));
        // Taken before the scopes open, so this baseline comes from an inspection that looks at
        // the files itself.
        const std::vector<std::string> looked = collect().report.blockers;
        const FileHashScope hashes;
        const PCGReadScope reads;
        collect(); // calculates the fingerprint, which the next collection's first check finds remembered
        EXPECT_EQ(collect().report.blockers, looked);
        return looked;
    };
    const auto has = [](const std::vector<std::string>& texts, std::string_view text) {
        return std::ranges::find(texts, text) != texts.end();
    };
    constexpr std::string_view kNoKGE = "KGE-Datei fehlt; KARMA-Voraussetzungen ungeklärt";
    constexpr std::string_view kBadKGE = "KGE-Bankblöcke nicht lesbar";
    constexpr std::string_view kBadKSC = "Normale KSC nicht eindeutig lesbar";
    constexpr std::string_view kBadUserBank = "UserBank-KSC-Metadaten nicht eindeutig lesbar";

    const std::vector<std::string> none = blockers("no side files");
    // Absence is judged per file: a missing KGE has its own blocker, a missing normal KSC is
    // reported as not clearly readable, and a missing user-bank script raises none.
    EXPECT_TRUE(has(none, kNoKGE));
    EXPECT_TRUE(has(none, kBadKSC));
    EXPECT_FALSE(has(none, kBadUserBank));

    test::writeFixtureFile(folder / "Live.KGE", "KORG");
    test::writeFixtureFile(folder / "Live_UserBank.KSC", "kein Skript");
    const std::vector<std::string> unreadable = blockers("unreadable KGE and user-bank script");
    EXPECT_TRUE(has(unreadable, kBadKGE));
    EXPECT_TRUE(has(unreadable, kBadUserBank));
    EXPECT_FALSE(has(unreadable, kNoKGE));

    std::filesystem::remove(folder / "Live.KGE");
    std::filesystem::remove(folder / "Live_UserBank.KSC");
    // The relative target is resolved in the link's own folder, so each link leads to itself and
    // following it ends in an error that says neither present nor absent. The plain files are
    // removed first because create_symlink fails on a name that exists.
    std::filesystem::create_symlink("Live.KGE", folder / "Live.KGE");
    std::filesystem::create_symlink("Live_UserBank.KSC", folder / "Live_UserBank.KSC");
    const std::vector<std::string> untold = blockers("links to themselves");
    EXPECT_TRUE(has(untold, kBadKGE));
    EXPECT_TRUE(has(untold, kBadUserBank));
}

} // namespace
} // namespace tessaro
