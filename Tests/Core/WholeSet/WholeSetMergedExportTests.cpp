/*
 * Carries merges through to a written whole-set folder and checks that it reads back and that
 * tampering is refused. The export fixture opens a base, adds source A with an optional sample
 * bank, and then either plans in memory or writes below "Out". The tests follow the three ways a
 * bank can go: added under a new id, retained because the base holds equal content, or refused
 * because an id is taken by something else. The verifier fixture builds on this by writing one set
 * in SetUp; each case changes a fresh copy of it, and the verifier must accept or refuse the
 * result. Refused cases often have an accepted twin that differs in one detail, so the two should
 * be changed together.
 */
#include "CompactExport/CompactPCGReferences.h"
#include "Document/WholeSetMergeError.h"
#include "PCG/PCGChunkReader.h"
#include "PCG/PCGSetListReader.h"
#include "Project/ExportFileChecksum.h"
#include "Project/ProjectStore.h"
#include "Services/FileStager.h"
#include "Support/Files.h"
#include "Target/WholeSetReleases.h"
#include "Tests/Support/ChunkReads.h"
#include "Tests/Support/CompactFolderFixture.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/FileExpectations.h"
#include "Tests/Support/KGEFixture.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/PCGRecordFixture.h"
#include "Tests/Support/PCGSecondaryFixture.h"
#include "Tests/Support/PlacementFixture.h"
#include "Tests/Support/Printers.h"
#include "Tests/Support/ProjectFixture.h"
#include "Tests/Support/ReviewListFixture.h"
#include "Tests/Support/SourceBankFixture.h"
#include "Tests/Support/SourceFolderFixture.h"
#include "Tests/Support/TemporaryDirectory.h"
#include "Tests/Support/WholeSetFixture.h"
#include "Tests/Support/WholeSetProjectFixture.h"
#include "WholeSet/WholeSetExporter.h"
#include "WholeSet/WholeSetMergePlan.h"
#include "WholeSet/WholeSetMergeVerifier.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tessaro {
namespace {

namespace fs = std::filesystem;
using test::combi;
using test::program;
namespace Record = test::PCGRecordFixture;

// Upper limit for reading a file of a set: 2 to the power of 27, which is 134217728 bytes.
constexpr std::size_t kMostSetBytes = std::size_t{1} << 27;
// What a collection script holds when no bank was added. These two lines come first in a filled
// script as well, so bank lines start at index 2.
constexpr std::string_view kHeaderOnly = "#KORG Script Version 1.0\r\n#v2\r\n";
// A mono user bank of the base, other than the sources' bank.
constexpr std::string_view kBaseBankUUID = "6a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4e";

// Decodes the manifest from the folder on each call, so it reflects the file as it is on disk now.
WholeSetExportManifest writtenManifest(const fs::path& set) {
    return WholeSetExportManifest::decodeDocument(test::fileText(set / "WholeSet.json"));
}

// The fixture base with a combi bank, whose programs' drum tracks play a general-MIDI program.
test::PCGFixture bankedBase() {
    test::PCGFixture base = test::wholeSetBase().addCombiBank(7);
    for (int index = 0; index < 128; ++index) {
        Record::setDrumTrackProgram(base.programRecord(17, index), 6, 0);
    }
    return base;
}

// Every program place of bank 17 but 17:5, which a slot of the base plays.
std::vector<PCGObjectAddress> releasedBankA() {
    std::vector<PCGObjectAddress> released;
    for (int index = 0; index < 128; ++index) {
        // 17:5 stays protected. The first entry is therefore 17:0, the place where the tests look
        // for the added program.
        if (index != 5) {
            released.push_back(program(17, index));
        }
    }
    return released;
}

// A bank of one multisample, number 1, under `uuid`, whose scripts carry `stem`.
test::SourceBankFixture pianoBank(std::string_view uuid, std::string_view stem,
                                  std::string_view sample = "A.KSF") {
    // Two banks of the same id count as equal or different by their content. Passing another
    // `sample` is how the tests below get the same id with other content, while a different `stem`
    // alone leaves the banks equal.
    test::SourceBankFixture bank(uuid, stem);
    bank.multisample(1, "Piano", {std::string(sample)});
    return bank;
}

// A source whose program 17:3 (slot 0 of set list 0) plays multisample 1 of bank `bankHex`, or nothing
// of a user bank without one.
test::PCGFixture sourcePlaying(std::optional<std::string_view> bankHex) {
    test::PCGFixture file = test::placementSource("A", {17}, {program(17, 3)});
    // The drum track gets a fixed program, so the zone set below is the one reference to a user
    // bank.
    Record::setDrumTrackProgram(file.programRecord(17, 3), 6, 0);
    if (bankHex) {
        // The 1 before the bank id selects a multisample and the 1 after it is its number. Other
        // tests here pass 2 for a wave sequence and 0 for a drum kit in the same position.
        Record::setZone(file.programRecord(17, 3), 0, 0, 1, *bankHex, 1);
    }
    return file;
}

// Workspace of one merge. Below `folder` lie "Base", the source folder "A" and the written sets in
// "Out". A test calls open first, then addSource, then plan or write.
class WholeSetMergedExportTest : public testing::Test {
protected:
    void open(const test::PCGFixture& base,
              const std::optional<test::SourceBankFixture>& bank = std::nullopt) {
        projectURL =
            bank ? test::openWholeSet(folder.path(), base, *bank) : test::openWholeSet(folder.path(), base);
    }

    // Source "A" written with `bank` beside it, its slot 0 added at position 10 of the first set list, and
    // bank 17 released.
    SourceVersion addSource(test::PCGFixture& file, const std::optional<test::SourceBankFixture>& bank) {
        // The bank has to be in the folder before the source is added, because a side file that
        // appears afterwards makes the source count as changed.
        if (bank) {
            bank->writeBank(folder / "A");
        }
        return test::addMergedSource(projectURL, folder / "A", "A", file, 10, releasedBankA());
    }

    // Creates "Out" but not the set folder, which is left to the exporter. `name` also becomes the
    // stem of the set's files: "LiveSet" gives LiveSet.PCG, LiveSet.KSC and the folder LiveSet
    // below the set.
    fs::path write(std::string_view name, KarmaWaveformPolicy policy = KarmaWaveformPolicy::preserve()) {
        fs::create_directories(folder / "Out");
        const fs::path set = folder / "Out" / std::string(name);
        WholeSetExporter::write(projectURL, set, policy);
        return set;
    }

    // Plans from the project as saved at this moment and writes no set, for tests that look at the
    // plan itself.
    WholeSetMergePlan::Plan plan() const {
        return WholeSetMergePlan::prepare(ProjectStore::load(projectURL), KarmaWaveformPolicy::preserve());
    }

    test::TemporaryFolderOverride temporary;
    test::TemporaryDirectory folder;
    fs::path projectURL;
};

// Base and source banks have different ids, so nothing can be shared. The source's bank is copied
// in under a new id and the program's reference is rewritten to it.
TEST_F(WholeSetMergedExportTest, ANewBankIsAddedBesideTheBaseBankAndOneScriptLoadsBoth) {
    const test::SourceBankFixture baseBank = pianoBank(kBaseBankUUID, "BASE", "O.KSF");
    open(bankedBase(), baseBank);
    test::PCGFixture file = sourcePlaying(test::SourceBankFixture::kBankHex);
    addSource(file, pianoBank(test::SourceBankFixture::kBankUUID, "A"));

    const fs::path set = write("LiveSet");
    const WholeSetExportManifest manifest = writtenManifest(set);
    ASSERT_TRUE(manifest.merge);
    const WholeSetMergeManifest& merge = *manifest.merge;
    // The path is relative to the set folder, hence the repeated stem.
    EXPECT_EQ(merge.directory, "LiveSet/UserBanks");
    EXPECT_EQ(merge.programs, std::vector<PCGObjectAddress>{program(17, 0)});
    ASSERT_EQ(merge.banks.size(), 1u);
    EXPECT_TRUE(merge.retainedBanks.empty());
    // The added program has a single reference into the bank, so a single patch records the
    // rewriting.
    EXPECT_EQ(merge.patches.size(), 1u);

    // The base's bank stays where it was, the new one lies in the added-banks folder with its script.
    EXPECT_TRUE(fs::is_regular_file(set / "LiveSet" / "MS001.KMP"));
    const fs::path banks = set / "LiveSet" / "UserBanks";
    for (const CompactFileMapping& mapped : merge.banks.front().files) {
        EXPECT_TRUE(fs::is_regular_file(banks / mapped.path)) << mapped.path;
    }
    const std::vector<std::string> collection = test::scriptFileLines(banks / "Additional.KSC");
    // Two header lines and at least one bank line. The assertion guards the indexing below.
    ASSERT_GT(collection.size(), 2u);
    EXPECT_EQ(collection[0], "#KORG Script Version 1.0");
    EXPECT_TRUE(test::fileText(banks / "Additional.KSC").ends_with("\r\n"));

    // "<stem>.KSC" is the base's script, kept as proof, followed by the collection's bank lines.
    const std::string original = test::fileText(folder / "Base" / "BASE.KSC");
    EXPECT_EQ(test::fileText(set / "Verification" / "LoadScript-0.bin"), original);
    const std::string script = test::fileText(set / "LiveSet.KSC");
    // The base's script must remain byte for byte at the start, with the additions behind it.
    EXPECT_TRUE(script.starts_with(original));
    for (std::size_t line = 2; line < collection.size(); ++line) {
        // The search starts behind the base's part, so a line that already stood in the base's
        // script cannot satisfy it.
        EXPECT_NE(script.find(collection[line] + "\r\n", original.size()), std::string::npos)
            << collection[line];
    }
    ASSERT_TRUE(manifest.loadScripts);
    // Names the collection whose lines were appended, which lets the verifier tell the base's part
    // of the script from the added part.
    EXPECT_EQ(manifest.loadScripts->front().appendedCollection, "LiveSet/UserBanks/Additional.KSC");
    EXPECT_NO_THROW(WholeSetExporter::verify(set));

    // The written PCG plays the renumbered multisample of the added bank.
    const Bytes pcg = readWholeFile(set / "LiveSet.PCG", kMostSetBytes);
    const std::vector<CompactPCGReference> references =
        CompactPCGReferences::collect(pcg, std::vector<PCGObjectAddress>{program(17, 0)}, {});
    ASSERT_FALSE(references.empty());
    // The bank played is the added bank's target id, not the id the source file used.
    EXPECT_EQ(references.front().bank.canonicalHex(), merge.banks.front().targetBankUUID);
}

TEST_F(WholeSetMergedExportTest, ABaseHoldingAUserBanksFolderPushesTheAddedBanksToTheNextFreeName) {
    test::SourceBankFixture baseBank = pianoBank(kBaseBankUUID, "BASE", "O.KSF");
    // The lambda runs while the arguments are evaluated, so the extra sample is in the bank before
    // the base is written.
    open(bankedBase(), [&] {
        // A sample of the base that happens to lie in "BASE/UserBanks/".
        baseBank.sample("UserBanks/Loop.KSF", test::oneSecondSample(900, "Loop"));
        return baseBank;
    }());
    test::PCGFixture file = sourcePlaying(test::SourceBankFixture::kBankHex);
    addSource(file, pianoBank(test::SourceBankFixture::kBankUUID, "A"));

    const fs::path set = write("LiveSet");
    // The base's own folder of that name keeps its place and content in the set.
    EXPECT_TRUE(fs::is_regular_file(set / "LiveSet" / "UserBanks" / "Loop.KSF"));
    // "UserBanks" is taken by the base, so the next name tried is "UserBanks-1". Manifest and
    // script must both follow it.
    EXPECT_EQ(writtenManifest(set).merge->directory, "LiveSet/UserBanks-1");
    EXPECT_TRUE(fs::is_regular_file(set / "LiveSet" / "UserBanks-1" / "Additional.KSC"));
}

// The added program plays no user bank. The collection script is still written, but with its
// header alone, and the set's load script must not mention it.
TEST_F(WholeSetMergedExportTest, AMergeAddingNoBankWritesTheBareCollectionAndNamesItNowhere) {
    open(bankedBase());
    test::PCGFixture file = sourcePlaying(std::nullopt);
    addSource(file, std::nullopt);

    const fs::path set = write("LiveSet", KarmaWaveformPolicy::omitWaveformChanges());
    const WholeSetExportManifest manifest = writtenManifest(set);
    ASSERT_TRUE(manifest.merge);
    EXPECT_TRUE(manifest.merge->banks.empty());
    EXPECT_EQ(test::fileText(set / "LiveSet" / "UserBanks" / "Additional.KSC"), kHeaderOnly);
    // With nothing to append, the set's script equals the base's exactly.
    EXPECT_EQ(test::fileText(set / "LiveSet.KSC"), test::kBaseScript);
    ASSERT_TRUE(manifest.loadScripts);
    EXPECT_FALSE(manifest.loadScripts->front().appendedCollection);
    // The proof copy belongs to a replaced KGE, and this merge replaces none.
    EXPECT_FALSE(fs::exists(set / "Verification" / "BaseKGE.bin"));
    // Under this policy the README has to say that KARMA waveform changes are switched off for new
    // sounds only, since that is an audible difference.
    EXPECT_NE(
        test::fileText(set / "README-WholeSet.txt")
            .find("Bewusste Klangänderung: KARMA-Wellenformwechsel sind nur bei neuen Klängen abgeschaltet."),
        std::string::npos);
}

// A real program named "Init Pad" that a kept combi plays is a used place: opening the set does not
// release it, releasing it by hand is refused with the used-place sentence, and the merge puts the added
// sound on a free Init place instead, so the combi still plays the same program bytes.
TEST_F(WholeSetMergedExportTest, AnInitNamedProgramAKeptCombiPlaysIsNeverOverwritten) {
    test::PCGFixture base = bankedBase();
    // Both names begin with "Init". The combi below plays 17:0 and not 17:1, so use, and not the
    // name, has to decide.
    base.setProgramName(17, 0, "Init Pad").setProgramName(17, 1, "Init");
    base.setCombiName(7, 2, "Keys");
    // Combi 7:2 has a real name and plays 17:0 in its first timbre, which makes that program a
    // used place.
    Record::setTimbre(base.combiRecord(7, 2), 0, {.programIndex = 0, .programBankID = 17, .status = 1});
    open(base);
    // Read right after opening and before anything is released by hand: these are the places that
    // opening the set registered as free.
    const std::vector<PCGObjectAddress> registered =
        WholeSetMergeSettings::released(ProjectStore::load(projectURL));
    EXPECT_EQ(std::count(registered.begin(), registered.end(), program(17, 0)), 0);
    EXPECT_EQ(std::count(registered.begin(), registered.end(), program(17, 1)), 1);

    test::PCGFixture file = sourcePlaying(std::nullopt);
    EXPECT_EQ(
        test::caughtSentence([&] {
            // The list mixes a used and a free place. The refusal names the used one, 17:0.
            test::addMergedSource(projectURL, folder / "A", "A", file, 10, {program(17, 0), program(17, 1)});
        }),
        "program 17/0 wird im bestehenden Zielbestand noch verwendet oder bearbeitet und kann nicht "
        "überschrieben werden.");
    // The refused call had already put the source and its slot into the project. Saving the
    // registered list is therefore enough for the plan below to find an addition.
    WholeSetMergeSettings::save(registered, {}, projectURL);
    EXPECT_EQ(plan().primary, std::vector<PCGObjectAddress>{program(17, 1)});

    const fs::path set = write("LiveSet");
    const Bytes written = readWholeFile(set / "LiveSet.PCG", kMostSetBytes);
    const Bytes original = base.bytes();
    // Compares the program and the combi that plays it, so neither the sound nor the reference to
    // it may have changed.
    for (const PCGObjectAddress& kept : {program(17, 0), combi(7, 2)}) {
        // The record is located separately in each file, because the merged PCG need not have the
        // base's offsets.
        const PCGRecordLocation there =
            CompactPCGReferences::locate(kept, written, PCGChunkReader::read(written));
        const PCGRecordLocation here =
            CompactPCGReferences::locate(kept, original, PCGChunkReader::read(original));
        EXPECT_TRUE(std::equal(written.begin() + static_cast<std::ptrdiff_t>(there.offset),
                               written.begin() + static_cast<std::ptrdiff_t>(there.offset + there.bytes),
                               original.begin() + static_cast<std::ptrdiff_t>(here.offset),
                               original.begin() + static_cast<std::ptrdiff_t>(here.offset + here.bytes)))
            << (kept.kind == PCGObjectKind::program ? "Init Pad" : "Keys");
    }
}

// The merge plans from a candidate project of its own, in a scratch folder: the copies the project secured
// in its "data" must be found there too, or a project whose sounds live in those copies alone (a reopened
// package's) is planned as if they were lost.
TEST_F(WholeSetMergedExportTest, TheMergePlanningFindsTheProjectsSecuredCopies) {
    open(bankedBase());
    test::PCGFixture file = sourcePlaying(std::nullopt);
    const SourceVersion source = addSource(file, std::nullopt);
    // Puts the bytes into the project's data folder. The file is named by its SHA-256, which is
    // how the read is recognised below.
    const StagedFile secured =
        FileStager::stageData(test::bytesOf("secured record"), projectURL.parent_path() / "data", projectURL);
    test::changeProject(projectURL, [&](KronosProject& project) {
        // Registers the copy as program 17/3 of source A, the sound that slot 0 adds.
        project.resources.push_back({UUID::random(), source.id, Resource::kProgramKind, "17/3", "Program 17/3",
                                     secured.sha256, std::nullopt});
    });

    std::vector<fs::path> hashed;
    // The hook may be called from several threads, so the list is guarded.
    std::mutex lock;
    // Observes file reads as long as `reads` lives, which covers the plan below. Reads of other
    // files are ignored.
    const test::ChunkReads reads([&](const fs::path& read) {
        if (read.filename() == secured.sha256) {
            const std::lock_guard guard(lock);
            hashed.push_back(read);
        }
    });
    EXPECT_EQ(plan().primary, std::vector<PCGObjectAddress>{program(17, 0)});
    // Exactly one read is expected. The assertion also protects the two calls of front() that
    // follow.
    ASSERT_EQ(hashed.size(), 1u) << "the planning's audit reads the copy in its own data folder";
    EXPECT_EQ(hashed.front().parent_path().filename(), "data");
    // The path must be scratch folder, "data", file. A read from the project's own data folder
    // would pass the check on "data" but fail here.
    EXPECT_TRUE(hashed.front().parent_path().parent_path().filename().string().starts_with(
        WholeSetMergePlan::kScratchPrefix));
}

// The added program makes the merge write a KGE of its own. The base's original goes unchanged
// into the Verification folder, so that a reader can compare the two.
TEST_F(WholeSetMergedExportTest, TheBaseKGEIsKeptAsProofWhereTheMergedOneReplacesIt) {
    const Bytes kge = test::KGEFixture::build(test::KGEFixture::kFullGEBanks);
    fs::create_directories(folder / "Base");
    // Placed before the base is opened, so that it is taken in as the base's companion file.
    test::writeFixtureFile(folder / "Base" / "BASE.KGE", kge);
    open(bankedBase());
    test::PCGFixture file = sourcePlaying(std::nullopt);
    addSource(file, std::nullopt);

    const fs::path set = write("LiveSet");
    const WholeSetExportManifest manifest = writtenManifest(set);
    ASSERT_TRUE(manifest.merge->kgeSHA256);
    EXPECT_EQ(readWholeFile(set / "Verification" / "BaseKGE.bin", kMostSetBytes), kge);
    ASSERT_TRUE(manifest.companionKGE);
    EXPECT_EQ(manifest.companionKGE->path, "LiveSet.KGE");
    // The manifest states the hash twice, for the companion file and for the merge. Both must
    // agree with each other and with the file on disk.
    EXPECT_EQ(manifest.companionKGE->sha256, *manifest.merge->kgeSHA256);
    EXPECT_EQ(WholeSetExporter::hash(readWholeFile(set / "LiveSet.KGE", kMostSetBytes)),
              *manifest.merge->kgeSHA256);
}

TEST_F(WholeSetMergedExportTest, ABankTheBaseHoldsWithEqualContentIsRetainedAndNotRenumbered) {
    // Same id and same sample as the source's bank below. Just the stem of the scripts differs,
    // and that must not count as other content.
    const test::SourceBankFixture shared = pianoBank(test::SourceBankFixture::kBankUUID, "BASE");
    open(bankedBase(), shared);
    test::PCGFixture file = sourcePlaying(test::SourceBankFixture::kBankHex);
    addSource(file, pianoBank(test::SourceBankFixture::kBankUUID, "A"));

    const WholeSetMergePlan::Plan planned = plan();
    EXPECT_EQ(planned.manifest.retainedBanks,
              std::vector<std::string>{std::string(test::SourceBankFixture::kBankHex)});
    // An equal bank is not copied, and since its id stays valid the program needs no patch either.
    EXPECT_TRUE(planned.compact.banks.empty());
    EXPECT_TRUE(planned.manifest.patches.empty());
    ASSERT_EQ(planned.retained.size(), 1u);
    EXPECT_FALSE(planned.manifest.retainedRAMBank) << "the base never plays from sampling RAM";

    const fs::path set = write("LiveSet");
    const WholeSetExportManifest manifest = writtenManifest(set);
    EXPECT_EQ(manifest.merge->retainedBanks, planned.manifest.retainedBanks);
    EXPECT_EQ(test::fileText(set / "LiveSet" / "UserBanks" / "Additional.KSC"), kHeaderOnly);
    const Bytes pcg = readWholeFile(set / "LiveSet.PCG", kMostSetBytes);
    const std::vector<CompactPCGReference> references =
        CompactPCGReferences::collect(pcg, std::vector<PCGObjectAddress>{program(17, 0)}, {});
    ASSERT_FALSE(references.empty());
    // The program still plays the id it had in the source, which the base's own bank answers.
    EXPECT_EQ(references.front().bank.canonicalHex(), test::SourceBankFixture::kBankHex);
}

TEST_F(WholeSetMergedExportTest, ChangedDrumPatternsNeedTheDrumPatternChunkLastInBaseAndCandidate) {
    open(bankedBase());
    test::PCGFixture file = sourcePlaying(std::nullopt);
    addSource(file, std::nullopt);
    const KronosProject project = ProjectStore::load(projectURL);
    // Kept non-const so that the flag can be forced below. The unchanged plan is rendered first,
    // to show that the flag alone causes the refusal.
    WholeSetMergePlan::Plan merge = plan();
    EXPECT_NO_THROW(WholeSetExporter::render(project, &merge));
    // The base ends in its set lists: the manifest's offsets could not follow a chunk that changes length.
    merge.patternsChanged = true;
    test::expectErrorCase<WholeSetExportError>([&] { WholeSetExporter::render(project, &merge); },
                                               WholeSetExportError::Case::invalidOutput);
}

// A whole-set project below `workspace` over the base `openBase` writes there, adding program 17:3 of
// source "A", which plays multisample 1 of its own bank.
fs::path projectAddingBank(const fs::path& workspace, const std::function<fs::path()>& openBase) {
    // The base comes first, since it creates the project that the source is then added to. The
    // callback must open it in the same workspace.
    const fs::path projectURL = openBase();
    pianoBank(test::SourceBankFixture::kBankUUID, "A").writeBank(workspace / "A");
    test::PCGFixture file = sourcePlaying(test::SourceBankFixture::kBankHex);
    test::addMergedSource(projectURL, workspace / "A", "A", file, 10, releasedBankA());
    return projectURL;
}

// Counterpart of the fixture's plan() for tests that compare several projects, each in its own
// folder.
WholeSetMergePlan::Plan planOf(const fs::path& projectURL) {
    return WholeSetMergePlan::prepare(ProjectStore::load(projectURL), KarmaWaveformPolicy::preserve());
}

TEST(WholeSetMergeBankIdentity, AnAddedBankOnABaseIdentityWithOtherContentIsRefused) {
    const test::TemporaryFolderOverride temporary;
    test::TemporaryDirectory first;
    // A first merge over a base without this bank, run to learn which id the added bank receives.
    const WholeSetMergePlan::Plan plain = planOf(
        projectAddingBank(first.path(), [&] { return test::openWholeSet(first.path(), bankedBase()); }));
    ASSERT_EQ(plain.compact.banks.size(), 1u);
    const CompactBankMapping& added = plain.compact.banks.front().mapping;
    ASSERT_EQ(plain.manifest.patches.size(), 1u);

    // The base holds a bank under the id the added bank would take, with other content.
    test::TemporaryDirectory other;
    // Uses the learned id for a base bank with another sample. The same addition receives the same
    // id in another project, so the second plan must meet this bank.
    test::SourceBankFixture taken = pianoBank(added.targetBankUUID, "BASE", "O.KSF");
    const fs::path collidingProject = projectAddingBank(
        other.path(), [&] { return test::openWholeSet(other.path(), bankedBase(), taken); });
    // The merge stops here; it neither picks another id nor overwrites the base's bank.
    EXPECT_EQ(test::caughtSentence([&] { planOf(collidingProject); }),
              WholeSetMergeError::bankCollision().description());
    EXPECT_EQ(WholeSetMergeError::bankCollision().description(),
              "Eine zusätzliche Samplebank kollidiert mit einer vorhandenen Bankidentität. Es wird keine "
              "vorhandene Bank überschrieben.");
    EXPECT_EQ(temporary.count("kronos-merge-"), 0u);
}

// The first sample reference of the added program where the merge puts it, 17:0.
CompactPCGReference addedReference(ByteView candidate) {
    const std::vector<CompactPCGReference> references =
        CompactPCGReferences::collect(candidate, std::vector<PCGObjectAddress>{program(17, 0)}, {});
    // Throws because gtest's fatal assertions need a function that returns void. It also keeps
    // front() off an empty list.
    if (references.empty()) {
        throw std::runtime_error("the added program plays no sample");
    }
    return references.front();
}

TEST(WholeSetMergeBankIdentity, AnAddedBankProvenEqualToTheBaseBankOfItsIdIsNotWrittenAgain) {
    const test::TemporaryFolderOverride temporary;
    test::TemporaryDirectory first;
    const WholeSetMergePlan::Plan plain = planOf(
        projectAddingBank(first.path(), [&] { return test::openWholeSet(first.path(), bankedBase()); }));
    ASSERT_EQ(plain.compact.banks.size(), 1u);
    const std::string target = plain.compact.banks.front().mapping.targetBankUUID;

    // The base already holds that very bank, as an earlier merge of the same addition wrote it.
    test::TemporaryDirectory again;
    // Opens the second base with the banks of the first plan, so id and content both match what
    // the same addition produces again.
    const WholeSetMergePlan::Plan planned = planOf(projectAddingBank(
        again.path(), [&] { return test::openWholeSet(again.path(), bankedBase(), plain.compact); }));
    EXPECT_TRUE(planned.compact.banks.empty());
    EXPECT_TRUE(planned.manifest.banks.empty());
    EXPECT_TRUE(planned.manifest.patches.empty());
    // What is retained is the new id the bank received from the first merge, not the source's
    // original id.
    EXPECT_EQ(planned.manifest.retainedBanks, std::vector<std::string>{target});
    ASSERT_EQ(planned.retained.size(), 1u);
    EXPECT_EQ(planned.retained.front().bankUUID, target);
    const CompactPCGReference played = addedReference(planned.candidate);
    EXPECT_EQ(played.bank.canonicalHex(), target);
    // The multisample number must be the one the first merge assigned, otherwise the program would
    // play another sound of the right bank.
    EXPECT_EQ(played.number, addedReference(plain.candidate).number);
    EXPECT_EQ(temporary.count("kronos-merge-"), 0u);
}

// The base's program 17:5 plays from sampling RAM, which the instrument fills from the base's own bank; the
// added program plays a bank of the same id.
TEST(WholeSetMergeSamplingRAM, AddedProgramsPlayFromSamplingRAMOnlyWhereTheBaseBankIsRetained) {
    const test::TemporaryFolderOverride temporary;
    struct Row {
        const char* name;
        std::string_view addedSample; // the file of the added bank's multisample; "A.KSF" as the base's
        bool restored;
    };
    // Both rows use the same bank id. With "A.KSF" the banks are equal; with "O.KSF" the content
    // differs, so the added bank has to be written separately.
    for (const Row& row : {Row{"the same bank", "A.KSF", true}, Row{"other content", "O.KSF", false}}) {
        SCOPED_TRACE(row.name);
        test::TemporaryDirectory folder;
        test::PCGFixture base = bankedBase();
        // Set before the base is written. Number 1 of sampling RAM stands for multisample 1 of the
        // base's own bank.
        Record::setZone(base.programRecord(17, 5), 0, 0, 1, test::PCGSecondaryFixture::kSamplingRAMBank, 1);
        const fs::path projectURL = test::openWholeSet(
            folder.path(), base, pianoBank(test::SourceBankFixture::kBankUUID, "BASE"));
        pianoBank(test::SourceBankFixture::kBankUUID, "A", row.addedSample).writeBank(folder / "A");
        test::PCGFixture file = sourcePlaying(test::SourceBankFixture::kBankHex);
        test::addMergedSource(projectURL, folder / "A", "A", file, 10, releasedBankA());

        const WholeSetMergePlan::Plan planned = planOf(projectURL);
        const CompactPCGReference played = addedReference(planned.candidate);
        if (row.restored) {
            // The manifest records which retained bank stands behind sampling RAM. The added
            // program's reference is moved to sampling RAM, while its number stays 1.
            EXPECT_EQ(planned.manifest.retainedRAMBank, std::optional<std::string>(test::SourceBankFixture::kBankHex));
            EXPECT_EQ(played.bank.canonicalHex(), test::PCGSecondaryFixture::kSamplingRAMBank);
            EXPECT_EQ(played.number, 1);
        } else {
            // Other content must not be played through sampling RAM, because the base's samples
            // lie there. The program plays the new bank instead.
            EXPECT_FALSE(planned.manifest.retainedRAMBank);
            ASSERT_EQ(planned.compact.banks.size(), 1u);
            EXPECT_EQ(played.bank.canonicalHex(), planned.compact.banks.front().mapping.targetBankUUID);
        }
        EXPECT_NO_THROW(PCGSetListReader::validate(PCGChunkReader::read(planned.candidate), planned.candidate));
    }
    EXPECT_EQ(temporary.count("kronos-merge-"), 0u);
}

// Base and source hold the same wave sequence 150 and drum kit 40, playing from the added bank; the added
// program plays one of them, which therefore keeps its place unreleased. Renumbering the bank into a new
// compact bank then changes the base's record.
TEST(WholeSetMergeSecondary, ARenumberedBankChangesAKeptWaveSequenceOrDrumKitOnlyWhereReleased) {
    const test::TemporaryFolderOverride temporary;
    // `name` serves twice: it labels the row and is the text expected inside the refusal.
    struct Row {
        const char* name;
        PCGSecondaryAddress address;
        std::function<void(std::span<std::uint8_t>)> play;
    };
    const std::vector<Row> rows{
        {"waveSequence 150", test::sequenceAt(1, 0),
         [](std::span<std::uint8_t> record) {
             // The row's address is bank 1, index 0, and a program refers to the same wave
             // sequence by the running number 150.
             Record::setZone(record, 0, 0, 2, test::PCGSecondaryFixture::kROMBank, 150);
         }},
        {"drumKit 40", test::kitAt(1, 0),
         [](std::span<std::uint8_t> record) {
             // A drum kit needs oscillator mode 2 in addition to its zone. Kit number 40 is again
             // bank 1, index 0.
             Record::setOscillatorMode(record, 2);
             Record::setZone(record, 0, 0, 0, test::PCGSecondaryFixture::kROMBank, 40);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test::TemporaryDirectory folder;
        test::PCGFixture base = bankedBase();
        // Done to base and source alike and before either is written, so that their records start
        // out equal and the added program is served in place.
        test::holdUserBankSecondaries(base, test::SourceBankFixture::kBankHex);
        // The base is opened without the bank that its records name, so the bank cannot be
        // retained and has to be added under a new id.
        const fs::path projectURL = test::openWholeSet(folder.path(), base);
        test::SourceBankFixture bank = pianoBank(test::SourceBankFixture::kBankUUID, "A");
        bank.sample("Kick.KSF", test::KSFFixture(9, "Kick"), true);
        bank.writeBank(folder / "A");
        test::PCGFixture file = sourcePlaying(std::nullopt);
        test::holdUserBankSecondaries(file, test::SourceBankFixture::kBankHex);
        row.play(file.programRecord(17, 3));
        test::addMergedSource(projectURL, folder / "A", "A", file, 10, releasedBankA());

        // Just program places are released so far. Renumbering would alter a record of the base
        // without permission, so the plan stops.
        EXPECT_EQ(test::caughtSentence([&] { planOf(projectURL); }),
                  WholeSetMergeError::protectedAddress(row.name).description());
        EXPECT_EQ(temporary.count("kronos-merge-"), 0u);

        // Releases the wave sequence or drum kit as well. The plan then succeeds and lists that
        // address as changed.
        WholeSetMergeSettings::save(releasedBankA(), {row.address}, projectURL);
        EXPECT_EQ(planOf(projectURL).secondary, std::vector<PCGSecondaryAddress>{row.address});
    }
    EXPECT_EQ(WholeSetMergeError::protectedAddress("waveSequence 150").description(),
              "waveSequence 150 wird im bestehenden Zielbestand noch verwendet oder bearbeitet und kann nicht "
              "überschrieben werden.");
}

// The folder a tamper case changes: a copy of a written merged set, with its merge member and set PCG.
struct TamperedSet {
    fs::path folder;
    WholeSetMergeManifest merge;
    std::string pcg;
    Bytes before;
    Bytes after;

    // Passes both PCGs from memory, so a case may edit `after` without rewriting a file. Scripts,
    // banks and the KGE are checked in `folder`, so changes to those must be written to disk.
    void verify() const { WholeSetMergeVerifier::verify(merge, pcg, before, after, folder); }

    // The view points into `after` and becomes invalid when that buffer is cleared or replaced.
    // Editing through it leaves the bank's checksum stale until resum() runs.
    std::span<std::uint8_t> record(const PCGObjectAddress& address) {
        const PCGChunk root = PCGChunkReader::read(after);
        const PCGRecordLocation at = CompactPCGReferences::locate(address, after, root);
        return std::span<std::uint8_t>(after).subspan(at.offset, at.bytes);
    }

    // The 542-byte slot record of set list `setlist`, slot `slot` of the set PCG.
    std::span<std::uint8_t> slot(int setlist, int slotIndex) {
        // Slots are found through their summaries, whose offsets point into `after`.
        const PCGChunk root = PCGChunkReader::read(after);
        for (const PCGSlotSummary& summary : PCGSetListReader::read(root, after)) {
            if (summary.setlist == setlist && summary.slot == slotIndex) {
                return std::span<std::uint8_t>(after).subspan(summary.offset, 542);
            }
        }
        // A wrong set list or slot in a case ends the test loudly instead of leaving the set
        // unchanged.
        throw std::out_of_range("no such slot");
    }

    // Call this after editing records, so that a verdict rests on the rule under test and not on a
    // stale checksum.
    void resum() { WholeSetMergePlan::updateChecksums(after); }

    // Names `address` in the base and in the set alike, as a sound the merge kept.
    void name(const PCGObjectAddress& address, std::string_view text, bool inSet = true) {
        const auto field = test::nameField(text);
        for (Bytes* file : {&before, &after}) {
            // With `inSet` false just the base is renamed. The cases use this for 17:0, where the
            // set already holds the added program.
            if (file == &after && !inSet) {
                continue;
            }
            const PCGChunk root = PCGChunkReader::read(*file);
            const PCGRecordLocation at = CompactPCGReferences::locate(address, *file, root);
            // The name field lies at the very start of a record, for programs and combis alike.
            std::copy(field.begin(), field.end(), file->begin() + static_cast<std::ptrdiff_t>(at.offset));
            WholeSetMergePlan::updateChecksums(*file);
        }
    }
};

// SetUp writes one merged set with an added bank for each test. The tests work on copies, so the
// original stays intact between cases.
class WholeSetMergeVerifierTest : public WholeSetMergedExportTest {
protected:
    void SetUp() override {
        open(bankedBase(), pianoBank(kBaseBankUUID, "BASE", "O.KSF"));
        test::PCGFixture file = sourcePlaying(test::SourceBankFixture::kBankHex);
        addSource(file, pianoBank(test::SourceBankFixture::kBankUUID, "A"));
        written = write("LiveSet");
    }

    // A fresh copy of the written set to change.
    TamperedSet copy(std::string_view name) const {
        // The case's name becomes a folder name and must be unique within a test, because the copy
        // does not overwrite existing files.
        const fs::path target = folder / "Copies" / std::string(name);
        fs::create_directories(target.parent_path());
        fs::copy(written, target, fs::copy_options::recursive);
        const WholeSetExportManifest manifest = writtenManifest(target);
        // The base PCG comes from the set's own proof file, as it would for someone who has just
        // the exported folder.
        return {target, *manifest.merge, manifest.pcg,
                readWholeFile(target / "Verification" / "BasePCG.bin", kMostSetBytes),
                readWholeFile(target / manifest.pcg, kMostSetBytes)};
    }

    fs::path written;
};

// `change` gets a fresh copy and may alter the folder, the merge member or the PCG bytes.
struct TamperCase {
    std::string name;
    std::function<void(TamperedSet&)> change;
};

TEST_F(WholeSetMergeVerifierTest, EveryTamperedSetIsRefusedWithTheReadBackSentence) {
    const std::vector<TamperCase> cases{
        {"a stray file in the banks folder",
         [](TamperedSet& set) {
             test::writeFixtureFile(set.folder / set.merge.directory / "Stray.txt", "x");
         }},
        {"the collection's lines reordered",
         [](TamperedSet& set) {
             const fs::path script = set.folder / set.merge.directory / "Additional.KSC";
             std::vector<std::string> lines = test::scriptFileLines(script);
             // Keeps the two header lines and reverses the bank lines, so the content stays
             // complete and just the order is wrong.
             std::reverse(lines.begin() + 2, lines.end());
             test::writeScriptLines(script, lines);
         }},
        {"two patches with one bit-offset key",
         [](TamperedSet& set) { set.merge.patches.push_back(set.merge.patches.front()); }},
        {"an addition over a named program a kept combi plays, not authorised",
         [](TamperedSet& set) {
             // The combi in the set now plays 17:0, where the addition lies, and the base's
             // program there has a real name. The case "authorised" below makes the same change
             // and is accepted because the replacement is listed.
             Record::setTimbre(set.record(combi(7, 0)), 0,
                               {.programIndex = 0, .programBankID = 17, .status = 1});
             set.resum();
         }},
        {"an addition over an Init program that a kept real combi plays",
         [](TamperedSet& set) {
             // Gives 17:0 an Init name in the base alone; the set keeps the added program's name.
             set.name(program(17, 0), "Init Pad", false);
             // A real name makes the combi's use count. The accepted twin below calls it "Init
             // Combi" and leaves the place free.
             set.name(combi(7, 0), "Keys");
             Record::setTimbre(set.record(combi(7, 0)), 0,
                               {.programIndex = 0, .programBankID = 17, .status = 1});
             set.resum();
         }},
        {"an added combi with module 4's waveform switch under omitWaveformChanges",
         [](TamperedSet& set) {
             set.merge.karmaWaveformPolicy = KarmaWaveformPolicy::omitWaveformChanges();
             // The combi is listed both as added and as released, so its waveform switch is the
             // one thing left to refuse. Module index 3 is module 4, as indices start at 0.
             set.merge.combis.push_back(combi(7, 1));
             set.merge.released.push_back(combi(7, 1));
             Record::setKarmaModule(set.record(combi(7, 1)), 3, 0, true);
             set.resum();
         }},
        {"a base GE record changed in the set's KGE",
         [](TamperedSet& set) {
             // The written set has no KGE, so the case makes up a consistent pair: the base's
             // proof, the set's file and the matching hash.
             const test::KGEFixture::RecordCounts counts = test::KGEFixture::kFullGEBanks;
             const Bytes base = test::KGEFixture::build(counts);
             Bytes changed = base;
             test::KGEFixture::setGE(changed, counts, 2048, 0x11);
             test::writeFixtureFile(set.folder / "Verification" / "BaseKGE.bin", base);
             test::writeFixtureFile(set.folder / "LiveSet.KGE", changed);
             // The hash fits the altered file, so the refusal has to come from comparing GE 2048
             // with the base.
             set.merge.kgeSHA256 = WholeSetExporter::hash(changed);
         }},
        {"schema version 2, refused before either PCG is read",
         [](TamperedSet& set) {
             set.merge.schemaVersion = 2;
             // Both PCGs are emptied, so the refusal must come from the manifest alone.
             set.before.clear();
             set.after.clear();
         }},
        {"a duplicate added program, refused before either PCG is read",
         [](TamperedSet& set) {
             set.merge.programs.push_back(set.merge.programs.front());
             set.before.clear();
             set.after.clear();
         }},
        {"an added slot on a user program the set lacks",
         [](TamperedSet& set) {
             const std::span<std::uint8_t> slot = set.slot(2, 0);
             // Byte 24 set to 1 makes the slot play a program, and bytes 25 and 26 give its bank
             // and number: 18:0. The set has no program bank 18.
             slot[24] = 1;
             slot[25] = 18;
             slot[26] = 0;
             // The slot is declared as added, because references are judged here for what the
             // merge brought in.
             set.merge.slots.push_back({2, 0});
             set.resum();
         }},
    };
    // Shows first that an unchanged copy passes, so that a refusal below is due to the case's own
    // change.
    EXPECT_NO_THROW(copy("Untouched").verify());
    for (const TamperCase& tamper : cases) {
        TamperedSet set = copy(tamper.name);
        tamper.change(set);
        // All cases expect the same sentence, so the streamed name is what tells a failing case
        // apart.
        EXPECT_EQ(test::caughtSentence([&] { set.verify(); }),
                  "Die Rückleseprüfung des vollständigen Zielsets ist fehlgeschlagen.")
            << tamper.name;
    }
}

TEST_F(WholeSetMergeVerifierTest, ARetainedBankTheBaseDoesNotDeclareIsRefusedByTheFolderCheck) {
    // An added bank's id listed as retained too: the base's own scripts declare no such bank.
    TamperedSet set = copy("retained and added");
    WholeSetExportManifest manifest = writtenManifest(set.folder);
    // The base's script declares the base's own bank, so the claim that this id was retained has
    // no evidence there, although the bank itself is in the set.
    manifest.merge->retainedBanks.push_back(manifest.merge->banks.front().targetBankUUID);
    test::writeFixtureFile(set.folder / "WholeSet.json", manifest.encodeDocument());
    // Reseals the folder after the last write, so that the edited manifest is not refused for its
    // checksum before the check on retained banks is reached.
    test::resealCompactSet(set.folder);
    EXPECT_EQ(test::caughtSentence([&] { WholeSetExporter::verify(set.folder); }),
              "Die Rückleseprüfung des vollständigen Zielsets ist fehlgeschlagen.");
}

TEST_F(WholeSetMergeVerifierTest, WhatTheMergeMayLeaveIsAccepted) {
    {
        TamperedSet set = copy("blank lines");
        const fs::path script = set.folder / set.merge.directory / "Additional.KSC";
        std::vector<std::string> lines = test::scriptFileLines(script);
        std::vector<std::string> spaced;
        // Puts an empty line after each line of the script. The order is kept, in contrast to the
        // reversed script that is refused above.
        for (const std::string& line : lines) {
            spaced.push_back(line);
            spaced.push_back("");
        }
        test::writeScriptLines(script, spaced);
        EXPECT_NO_THROW(set.verify());
    }
    {
        TamperedSet set = copy("authorised");
        Record::setTimbre(set.record(combi(7, 0)), 0, {.programIndex = 0, .programBankID = 17, .status = 1});
        set.resum();
        // The one difference from the refused case: the replacement of 17:0 is authorised.
        set.merge.authorizedReplacements = std::vector<PCGObjectAddress>{program(17, 0)};
        EXPECT_NO_THROW(set.verify());
    }
    {
        // Only an Init combi plays the Init place the addition took: it stays free.
        TamperedSet set = copy("init over init");
        set.name(program(17, 0), "Init Pad", false);
        // The combi plays 17:0 just as in the refused case, but its Init name means that its use
        // does not occupy the place.
        set.name(combi(7, 0), "Init Combi");
        Record::setTimbre(set.record(combi(7, 0)), 0, {.programIndex = 0, .programBankID = 17, .status = 1});
        set.resum();
        EXPECT_NO_THROW(set.verify());
    }
    {
        // Program 6:0, which no written set catalogues and every instrument has.
        TamperedSet set = copy("fixed bank");
        const std::span<std::uint8_t> slot = set.slot(2, 0);
        slot[24] = 1;
        // The same edit as for the missing program 18:0, but with bank 6, whose programs need no
        // entry in the set.
        slot[25] = 6;
        slot[26] = 0;
        set.merge.slots.push_back({2, 0});
        set.resum();
        EXPECT_NO_THROW(set.verify());
    }
    {
        TamperedSet set = copy("kept combi");
        set.merge.karmaWaveformPolicy = KarmaWaveformPolicy::omitWaveformChanges();
        // The same switch as in the refused case. Combi 7:1 is not listed as added, so the policy
        // for new sounds does not apply to it.
        Record::setKarmaModule(set.record(combi(7, 1)), 3, 0, true);
        set.resum();
        EXPECT_NO_THROW(set.verify());
    }
    {
        // A ROM reference beside the added bank's needs no folder of its own.
        TamperedSet set = copy("rom");
        // Fills the second zone and leaves the first on the added bank, so that both kinds of
        // reference are checked in one program.
        Record::setZone(set.record(program(17, 0)), 0, 1, 1, "4b4f524700000000000000004d530000", 5);
        set.resum();
        EXPECT_NO_THROW(set.verify());
    }
}

TEST_F(WholeSetMergeVerifierTest, AnAssumedEXsReferenceNeedsAnEvidenceLineOfItsDrumFlagAndNumber) {
    // An added program also plays multisample 17 of a bank the set assumes installed as EXs library 3.
    const std::string bank = "0123456789abcdef0123456789abcdee";
    // The rows differ in the sample line alone. The program plays multisample 17, so "MS17" is
    // evidence, while "DS17" names a drum sample and "MS18" another number.
    struct Row {
        std::string name;
        std::string sampleLine;
        bool accepted;
    };
    const std::vector<Row> rows{
        {"matching evidence", "#>>uuid:" + bank + ".MS17.1.0.Grand C4", true},
        {"evidence for a drum sample", "#>>uuid:" + bank + ".DS17.1.0.Grand C4", false},
        {"evidence for another number", "#>>uuid:" + bank + ".MS18.1.0.Grand C4", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TamperedSet set = copy(row.name);
        // Uses the third zone, so the program's existing reference to the added bank remains.
        Record::setZone(set.record(program(17, 0)), 0, 2, 1, bank, 17);
        set.resum();
        const UUID source = UUID::random();
        const std::string fingerprint(64, 'a');
        // The bank is declared as EXs library 3, with the row's sample line and a second line that
        // is the same in each row.
        set.merge.assumedEXs = std::vector<AssumedEXsBank>{
            {source, fingerprint, bank, 3, {row.sampleLine, "#>uuid:" + bank + ".12.40.EXs3 Grand"}}};
        // The invented source needs the same fingerprint in the manifest's list, so that the
        // assumption is tied to a source the merge knows.
        set.merge.sourceFingerprints->emplace(source.toString(), fingerprint);
        // The review list must report the assumption as well. It is written for each row, so the
        // sample line alone decides the outcome.
        test::writeReviewList(set.folder, test::assumingEXsReport());
        if (row.accepted) {
            EXPECT_NO_THROW(set.verify());
        } else {
            EXPECT_EQ(test::caughtSentence([&] { set.verify(); }),
                      "Die Rückleseprüfung des vollständigen Zielsets ist fehlgeschlagen.");
        }
    }
}

} // namespace
} // namespace tessaro
