/*
 * Checks how an empty base file is built from source files, verified, and attached to a project.
 * Record tests cover the name fields and the silencing that go into the built file. Builder tests
 * turn fixture sources into bytes, write them to disk and pass them to the base check, also with
 * single rules broken. Preparation tests run the whole path on a stored project: sources are read,
 * the base is written to a folder named "EmptyTarget-" plus a UUID, and the export settings go
 * into the document. Refused calls must leave neither a folder nor a changed document.
 */
#include "Document/DraftSlotEditError.h"
#include "Document/SoundCommonSettings.h"
#include "PCG/PCGChunkReader.h"
#include "PCG/PCGDrumPatternReader.h"
#include "PCG/PCGSetListReader.h"
#include "PCG/SoundEditError.h"
#include "Project/EmptySetTarget.h"
#include "Project/ProjectRepository.h"
#include "Project/ProjectStore.h"
#include "Samples/FingerprintError.h"
#include "Support/AtomicFile.h"
#include "Support/Files.h"
#include "Support/UUID.h"
#include "Tests/Support/EmptyTargetFixture.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <numeric>
#include <optional>
#include <stop_token>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

namespace tessaro {
namespace {

namespace fs = std::filesystem;
using test::TemporaryDirectory;
using namespace test::EmptyTargetLayout;

std::vector<std::string> rootTags(const PCGChunk& root) {
    std::vector<std::string> tags;
    for (const PCGChunk& child : root.children) {
        tags.push_back(child.tag);
    }
    return tags;
}

// Reads the big-endian code at payload offset 8 of each bank, just before the records at offset
// 12. The codes come in file order over all containers with the tag, so the tests check the order
// of the banks too.
std::vector<std::uint32_t> bankCodes(const PCGChunk& root, ByteView data, std::string_view tag) {
    std::vector<std::uint32_t> codes;
    for (const PCGChunk* container : root.descendants(tag)) {
        for (const PCGChunk& bank : container->children) {
            codes.push_back(BigEndian::u32(data, bank.payloadOffset() + 8));
        }
    }
    return codes;
}

// Looks at direct children only and goes by the name prefix. The tests use it to find the written
// base, to prove that a refused call left nothing behind, and to notice from another thread that a
// folder has appeared.
std::vector<fs::path> emptyFolders(const fs::path& folder) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().starts_with("EmptyTarget-")) {
            found.push_back(entry.path());
        }
    }
    return found;
}

TEST(EmptySetTargetRecordTest, LabelEncodesLatin1AndCutsAtTheFieldLength) {
    // Four letters in a field of six: the rest is filled with zeros.
    EXPECT_EQ(EmptySetTarget::label("Init", 6), (Bytes{'I', 'n', 'i', 't', 0, 0}));
    // The length counts encoded bytes, not UTF-8 ones: "Ü" takes two bytes in UTF-8 but becomes
    // the single byte 0xDC, so three more letters fit.
    EXPECT_EQ(EmptySetTarget::label("Übergröße", 4), (Bytes{0xDC, 'b', 'e', 'r'}));
    // A name that fills the field has no zero at its end, so a reader must stop at the field
    // length.
    EXPECT_EQ(EmptySetTarget::label(std::string(30, 'x'), 24), Bytes(24, 'x'));
    // A name field holds Latin-1 only: the UTF-8 bytes of a name would show as other letters.
    test::expectErrorCase<DraftSlotEditError>([] { EmptySetTarget::label("Piano €", 24); },
                                              DraftSlotEditError::Case::textNotRepresentable);
}

TEST(EmptySetTargetRecordTest, QuietSilencesAProgramOrACombiByItsFlag) {
    test::PCGFixture fixture = test::emptyTargetSource();
    const auto program = fixture.programRecord(18, 3);
    const Bytes quietProgram = EmptySetTarget::quiet(program, "Init EXi", false);
    EXPECT_EQ(quietProgram[kMasterVolume], 0);
    // The two top bits must be clear; the lower six are not checked here.
    EXPECT_EQ(quietProgram[kKarma] & 0xC0, 0);
    EXPECT_EQ(Bytes(quietProgram.begin(), quietProgram.begin() + 8),
              (Bytes{'I', 'n', 'i', 't', ' ', 'E', 'X', 'i'}));
    EXPECT_EQ(quietProgram[2689], 6);
    EXPECT_EQ(quietProgram[kFirstEXiType], 2); // the engine stays

    const auto combi = fixture.combiRecord(0, 0);
    const Bytes quietCombi = EmptySetTarget::quiet(combi, "Init Combi", true);
    for (int timbre = 0; timbre < 16; ++timbre) {
        // Timbres lie 188 bytes apart. For the last one, 15 * 188 = 2820, so this byte is at 7623
        // and the status byte below at 7624, which the record must be long enough to hold.
        EXPECT_EQ(quietCombi[4802 + 188 * timbre + 1], 6);
        // Only the three top bits have to be clear: 0x1F would pass, 0x20 would not.
        EXPECT_EQ(quietCombi[4804 + 188 * timbre] & 0xE0, 0);
    }
    EXPECT_EQ(quietCombi[2689], combi[2689]); // no drum-track edit in a combi

    // Both carry the common settings of a silent sound, as the settings reader sees them.
    SoundCommonSettings silent = SoundCommonSettings::neutral();
    // Starting from the neutral settings and changing two fields states the whole expectation:
    // whatever else the settings reader sees must be neutral as well, whatever the source record
    // held.
    silent.effectsEnabled.assign(16, false);
    silent.masterVolume = 0;
    EXPECT_EQ(SoundCommonSettings::read(quietProgram), silent);
    EXPECT_EQ(SoundCommonSettings::read(quietCombi), silent);

    // The flag must fit the record: a combi edit on a program record would write past its end.
    test::expectErrorCase<SoundEditError>([&] { EmptySetTarget::quiet(program, "x", true); },
                                          SoundEditError::Case::invalidSettings);
    test::expectErrorCase<SoundEditError>([&] { EmptySetTarget::quiet(combi, "x", false); },
                                          SoundEditError::Case::invalidSettings);
}

class EmptySetTargetTest : public ::testing::Test {
protected:
    // Writing under a name already used replaces that file, so a test with several sources has to
    // name each one.
    fs::path writeSource(const test::PCGFixture& fixture, std::string_view name = "Source.PCG") {
        return fixture.write(sources.path(), name);
    }

    // Also takes the built and altered files that the base check reads. GoogleTest makes a new
    // fixture for each test, so none sees another's files.
    TemporaryDirectory sources;
};

TEST_F(EmptySetTargetTest, MakesAnEmptyBaseOfTheSourcesUserBanksThatPassesTheBaseCheck) {
    const fs::path source = writeSource(test::emptyTargetSource());
    const Bytes bytes = EmptySetTarget::makePCG({source});
    const PCGChunk root = PCGChunkReader::read(bytes);
    PCGSetListReader::validate(root, bytes); // every checksum and shape

    const std::vector<std::string> tags = rootTags(root);
    EXPECT_EQ(std::count(tags.begin(), tags.end(), "GLB1"), 0);
    EXPECT_EQ(bankCodes(root, bytes, "PRG1"), (std::vector<std::uint32_t>{0x20000, 0x20001}));
    EXPECT_EQ(bankCodes(root, bytes, "CMB1"), (std::vector<std::uint32_t>{0x20000}));
    EXPECT_EQ(bankCodes(root, bytes, "WSQ1"), (std::vector<std::uint32_t>{0x20000}));
    EXPECT_EQ(bankCodes(root, bytes, "DKT1"), (std::vector<std::uint32_t>{0x20000}));
    EXPECT_TRUE(PCGDrumPatternReader::read(bytes, root).empty());
    // The root chunk has to end where the file ends, with no bytes after it.
    EXPECT_EQ(root.end(), bytes.size());

    // Every slot is the empty slot record.
    Bytes emptySlot(542, 0);
    emptySlot[24] = 1;
    emptySlot[25] = 6;
    for (const PCGSlotSummary& slot : PCGSetListReader::read(root, bytes)) {
        // The slot offset counts from the start of the file. The assertion stops at the first
        // wrong slot instead of reporting thousands of them.
        ASSERT_TRUE(
            std::equal(emptySlot.begin(), emptySlot.end(), bytes.begin() + static_cast<long>(slot.offset)))
            << slot.setlist << "/" << slot.slot;
    }
    // The EXi bank holds copies of the AL-1 program, not of the programs with a second EXi.
    const PCGChunk& exi = root.descendants("MBK1").front()->children.empty()
                              ? *root.descendants("MBK1").front()
                              : root.descendants("MBK1").front()->children.front();
    // Looks at the first record of the bank. A copy of a program with a second EXi would have a
    // non-zero type here.
    EXPECT_EQ(bytes[exi.payloadOffset() + 12 + kSecondEXiType], 0);

    // The base check takes a path and reads the file itself, so the bytes have to be on disk
    // first.
    const fs::path written = test::writeFixtureFile(sources / "Empty.PCG", bytes);
    EXPECT_NO_THROW(EmptySetTarget::verifyBase(written));
}

TEST_F(EmptySetTargetTest, RefusesSourcesWithoutEveryTemplate) {
    test::expectErrorCase<EmptySetTargetError>([] { EmptySetTarget::makePCG({}); },
                                               EmptySetTargetError::Case::unsupportedTemplate);
    // Every EXi program uses a second EXi.
    test::PCGFixture noAL1 = test::emptyTargetSource();
    // Takes away the one EXi program that could serve as a template. The write goes through to the
    // fixture's own record and so into the file written next.
    noAL1.programRecord(18, 3)[kSecondEXiType] = 1;
    const fs::path first = writeSource(noAL1, "NoAL1.PCG");
    test::expectErrorCase<EmptySetTargetError>([&] { EmptySetTarget::makePCG({first}); },
                                               EmptySetTargetError::Case::unsupportedTemplate);
    // A later source gives the missing AL-1 program; the first stays the base.
    const fs::path second = writeSource(test::emptyTargetSource(), "Second.PCG");
    // Templates may come from different sources: the first file still lacks its program, and alone
    // it was refused just above.
    EXPECT_NO_THROW(EmptySetTarget::makePCG({first, second}));
    // A "DIV1" of another size cannot be carried.
    test::PCGFixture oddDivision = test::emptyTargetSource();
    oddDivision.replaceChunk("DIV1", test::FixtureChunk::leaf("DIV1", Bytes(40, 0)));
    const fs::path odd = writeSource(oddDivision, "Odd.PCG");
    test::expectErrorCase<EmptySetTargetError>([&] { EmptySetTarget::makePCG({odd}); },
                                               EmptySetTargetError::Case::unsupportedTemplate);
}

// One broken rule each, in an otherwise valid base; the bank checksum is made right again so that the
// reading itself still succeeds.
TEST_F(EmptySetTargetTest, TheBaseCheckRefusesEveryMutatedCopy) {
    const Bytes base = EmptySetTarget::makePCG({writeSource(test::emptyTargetSource())});
    // The chunks and offsets taken from this tree hold for every altered copy, because the
    // mutations overwrite bytes and never change the length.
    const PCGChunk root = PCGChunkReader::read(base);
    const PCGChunk& hd1 = *root.descendants("PBK1").front();
    const PCGChunk& combis = *root.descendants("CBK1").front();
    const PCGChunk& kits = *root.descendants("DBK1").front();
    const PCGChunk& division = *root.descendants("DIV1").front();
    const PCGChunk& setlists = *root.descendants("SBK1").front();
    const PCGChunk& directory = *root.descendants("SDB1").front();
    // Each bank payload starts with 12 bytes ahead of its first record, the bank code among them.
    const std::uint64_t firstProgram = hd1.payloadOffset() + 12;
    const std::uint64_t firstCombi = combis.payloadOffset() + 12;
    const std::uint64_t firstKit = kits.payloadOffset() + 12;

    // The sum sits in byte 11 of the chunk header, outside the payload it covers, so storing it
    // does not change it. It must be called after the last edit to the chunk, or the check would
    // fail on the sum and not reach the rule under test.
    const auto refix = [](Bytes& bytes, const PCGChunk& chunk) {
        bytes[chunk.offset + 11] = PCGByteChecksum::sum(bytes, chunk.payloadOffset(), chunk.end());
    };
    struct Mutation {
        std::string name;
        std::function<void(Bytes&)> apply;
    };
    const std::vector<Mutation> mutations{
        {"master volume raised",
         [&](Bytes& b) {
             // One step above silence is enough: the rule is zero, not merely quiet.
             b[firstProgram + kMasterVolume] = 1;
             refix(b, hd1);
         }},
        {"KARMA on",
         [&](Bytes& b) {
             // Sets one of the two top bits that silencing clears.
             b[firstProgram + kKarma] |= 0x80;
             refix(b, hd1);
         }},
        {"HD-1 zone on",
         [&](Bytes& b) {
             b[firstProgram + kFirstZone] |= 0x01;
             refix(b, hd1);
         }},
        {"combi timbre on",
         [&](Bytes& b) {
             b[firstCombi + kTimbreStatus] |= 0x20;
             refix(b, combis);
         }},
        {"drum-kit layer samples",
         [&](Bytes& b) {
             b[firstKit + kDrumKitFirstLayer] |= 0x01;
             b[firstKit + kDrumKitFirstLayer + 1] = 0x11;
             refix(b, kits);
         }},
        {"internal program bank in the mask", [&](Bytes& b) { b[division.payloadOffset() + 5] |= 0x01; }},
        {"byte 39 of DIV1 set", [&](Bytes& b) { b[division.payloadOffset() + 39] = 1; }},
        {"kept header bytes differ", [&](Bytes& b) { b[hd1.offset + 9] = 0x03; }},
        {"slot named",
         [&](Bytes& b) {
             // The name is written to the set-list bank and to the directory, and both sums are
             // renewed. The two places still agree, so the refusal is due to the name alone.
             b[setlists.payloadOffset() + 12 + 24] = 'A';
             b[directory.payloadOffset() + 12 + 28] = 'A';
             refix(b, setlists);
             refix(b, directory);
         }},
        {"preset drum-kit bank",
         [&](Bytes& b) {
             // Replaces the user bank code 0x20000 by 0. The code is part of the payload, so the
             // bank's sum has to follow.
             BigEndian::putU32(b, kits.payloadOffset() + 8, 0);
             refix(b, kits);
         }},
    };
    for (const Mutation& mutation : mutations) {
        // A new copy each round, so that one broken rule cannot hide behind another.
        Bytes mutated = base;
        mutation.apply(mutated);
        const fs::path file = test::writeFixtureFile(sources / "Mutated.PCG", mutated);
        // Does not stop the loop: the other mutations still run, and the name in the message tells
        // which one got through.
        EXPECT_EQ(test::caughtErrorCase<EmptySetTargetError>([&] { EmptySetTarget::verifyBase(file); }),
                  EmptySetTargetError::Case::unsupportedTemplate)
            << mutation.name;
    }

    // A bank whose bytes no longer give its sum: the builder leaves the proof of its checksums to this
    // check of the written file.
    Bytes unsummed = base;
    // This value breaks the volume rule as well, but the sum is left alone. The error expected
    // below therefore shows that sums are tested before the contents of the records.
    unsummed[firstProgram + kMasterVolume] = 0x7F;
    const fs::path unsummedFile = test::writeFixtureFile(sources / "Unsummed.PCG", unsummed);
    // Catches the error by hand because its finding and tag matter, not just its type. An
    // exception of another type leaves the test body and fails the test.
    try {
        EmptySetTarget::verifyBase(unsummedFile);
        ADD_FAILURE() << "a bank with a wrong sum passed";
    } catch (const PCGSetListError& error) {
        EXPECT_EQ(error.finding(), PCGSetListError::Finding::checksumMismatch);
        EXPECT_EQ(error.tag(), "PBK1");
    }

    // A global settings chunk, or a user drum pattern, is no empty base either.
    test::PCGFixture withGlobals = test::emptyTargetSource();
    const Bytes again = EmptySetTarget::makePCG({writeSource(withGlobals)});
    Bytes withGLB = again;
    // A complete chunk without payload: four bytes of tag, four of size, here zero, and four more
    // header bytes.
    withGLB.insert(withGLB.end(), {'G', 'L', 'B', '1', 0, 0, 0, 0, 0, 0, 1, 0});
    // Offset 20 holds the size of the root, which must grow by the 12 bytes added. Otherwise the
    // new chunk would lie behind the root instead of being one of its children.
    BigEndian::putU32(withGLB, 20, BigEndian::u32(withGLB, 20) + 12);
    const fs::path globals = test::writeFixtureFile(sources / "Globals.PCG", withGLB);
    EXPECT_EQ(test::caughtErrorCase<EmptySetTargetError>([&] { EmptySetTarget::verifyBase(globals); }),
              EmptySetTargetError::Case::unsupportedTemplate);
}

class EmptySetTargetPreparationTest : public ::testing::Test {
protected:
    // The folders are constructed before this body runs, so the project and its source can be
    // written into them. Each test thus starts from a stored project of its own.
    EmptySetTargetPreparationTest() {
        document = test::writeEmptyTargetProject(sourceFolder.path(), projectFolder.path());
    }

    // Compared byte for byte to show that a call did not write: a loaded project could be equal
    // even after the document had been rewritten.
    Bytes documentBytes() const { return readWholeFile(document, ProjectStore::maximumDocumentBytes); }

    TemporaryDirectory sourceFolder;
    TemporaryDirectory projectFolder;
    fs::path document;
};

// Only the name of a base the preparation writes marks a set as the user's new one, wherever it lies now.
TEST(EmptySetTargetBaseNameTest, OnlyEmptyPCGInAnEmptyTargetFolderOfAUUIDIsAnOwnBase) {
    const std::string folder = "EmptyTarget-" + UUID::random().toString();
    // None of these paths has to exist, so the answer can come from the names alone. The refused
    // rows differ from an own base in the file name, the missing folder, the missing UUID or the
    // folder prefix.
    const std::vector<std::pair<fs::path, bool>> cases = {
        {fs::path("/moved/project") / folder / "Empty.PCG", true},
        {fs::path(folder) / "Empty.PCG", true},
        {fs::path("/Volumes/Stick") / folder / "LIVE SET.PCG", false},
        {fs::path("/Volumes/Stick/Empty.PCG"), false},
        {fs::path("/Volumes/Stick/EmptyTarget-Sommer/Empty.PCG"), false},
        {fs::path("/Volumes/Stick") / ("Target-" + UUID::random().toString()) / "Empty.PCG", false},
    };
    for (const auto& [pcg, own] : cases) {
        EXPECT_EQ(EmptySetTarget::isOwnBase(pcg), own) << pcg;
    }
}

TEST_F(EmptySetTargetPreparationTest, BuildsVerifiesAndReleasesEveryUserPlaceOnce) {
    const KronosProject prepared = EmptySetTarget::prepare(document);
    // An assertion, as the next line dereferences the settings.
    ASSERT_TRUE(prepared.exportSettings);
    const ProjectExportSettings& settings = *prepared.exportSettings;
    // What the call returns is also what it stored: loading the document again gives an equal
    // project.
    EXPECT_EQ(ProjectStore::load(document), prepared);

    const std::vector<fs::path> folders = emptyFolders(projectFolder.path());
    ASSERT_EQ(folders.size(), 1u);
    const fs::path base = folders.front() / "Empty.PCG";
    // The relative path starts at the project's folder and so still fits when the whole project is
    // moved; the location hint below holds the path as written now.
    EXPECT_EQ(settings.basePCGRelativePath, folders.front().filename().string() + "/Empty.PCG");
    EXPECT_EQ(settings.baseSource.pcgLocationHint, base.string());
    EXPECT_NO_THROW(EmptySetTarget::verifyBase(base));
    EXPECT_TRUE(EmptySetTarget::isOwnBase(base));

    // The comparison includes the order: both program banks, then the combi bank, each by rising
    // index, 3 * 128 = 384 places with no duplicates.
    std::vector<PCGObjectAddress> expectedSlots;
    for (const auto& [kind, bank] :
         {std::pair{PCGObjectKind::program, 17}, std::pair{PCGObjectKind::program, 18},
          std::pair{PCGObjectKind::combi, 7}}) {
        for (int index = 0; index < 128; ++index) {
            expectedSlots.push_back({kind, bank, index});
        }
    }
    EXPECT_EQ(settings.availableAddresses, expectedSlots);
    // Wave sequences come before drum kits, 32 + 16 = 48 places, all in bank 1.
    std::vector<PCGSecondaryAddress> expectedPlaces;
    for (int index = 0; index < 32; ++index) {
        expectedPlaces.push_back({PCGSecondaryKind::waveSequence, 1, index});
    }
    for (int index = 0; index < 16; ++index) {
        expectedPlaces.push_back({PCGSecondaryKind::drumKit, 1, index});
    }
    EXPECT_EQ(settings.secondaryAddresses, expectedPlaces);
    std::vector<std::int64_t> patterns(1000);
    std::iota(patterns.begin(), patterns.end(), 0);
    EXPECT_EQ(settings.drumPatternTargets, patterns);
    // 1536 targets counted from 2048, so the last one is 3583.
    std::vector<std::int64_t> ges(1536);
    std::iota(ges.begin(), ges.end(), 2048);
    EXPECT_EQ(settings.geTargets, ges);
    EXPECT_EQ(settings.startSetlist, 0);
    EXPECT_TRUE(settings.preserveBaseSetlistSettings);

    // A second call only verifies the stored base again.
    const Bytes before = documentBytes();
    // A call that built the base again would leave a second folder and store a new path, which the
    // two checks below rule out.
    EXPECT_EQ(EmptySetTarget::prepare(document), prepared);
    EXPECT_EQ(documentBytes(), before);
    EXPECT_EQ(emptyFolders(projectFolder.path()).size(), 1u);

    // A base changed on disk is refused from then on.
    Bytes changed = readWholeFile(base, 1 << 24);
    // A single byte behind the end is enough, as the stored fingerprint stands for the whole file.
    changed.push_back(0);
    test::writeFixtureFile(base, changed);
    test::expectErrorCase<FingerprintError>([&] { EmptySetTarget::prepare(document); },
                                            FingerprintError::Case::sourceChanged);
}

TEST_F(EmptySetTargetPreparationTest, LeavesAProjectWithoutEmptyTargetOrWithoutTemplateSourcesAlone) {
    KronosProject project = ProjectStore::load(document);
    project.emptyTarget = false;
    ProjectRepository::writeSnapshot(project, document);
    const Bytes before = documentBytes();
    // With the flag off, the project comes back as it was loaded, and the document is not even
    // rewritten with equal contents.
    EXPECT_EQ(EmptySetTarget::prepare(document), project);
    EXPECT_EQ(documentBytes(), before);

    project.emptyTarget = true;
    // Without its location the source cannot be opened, and no other source can stand in for it,
    // so the call has to fail before it makes a folder.
    project.sources.front().pcgLocationHint.reset();
    ProjectRepository::writeSnapshot(project, document);
    test::expectErrorCase<EmptySetTargetError>([&] { EmptySetTarget::prepare(document); },
                                               EmptySetTargetError::Case::missingSource);
    // Covers both halves of the test: neither the call that did nothing nor the refused one made a
    // folder.
    EXPECT_TRUE(emptyFolders(projectFolder.path()).empty());
}

TEST_F(EmptySetTargetPreparationTest, AProjectChangedMeanwhileCommitsNothingAndLeavesNoFolder) {
    // Another writer holds the project's lock, waits until the base folder appears and changes the
    // document. prepare() either sees the change itself or is refused by the commit under the lock, which
    // it can only take once the change is made: either way it must fail and clean up.
    KronosProject changed = ProjectStore::load(document);
    changed.draftSetlists.front().name = "Geändert";
    // Encoded before the thread starts, so that the lock holder only has to write. The same bytes
    // later show whose version of the document survived.
    const Bytes changedBytes = ProjectRepository::encode(changed);
    std::atomic<bool> locked = false;
    std::jthread editor([&](std::stop_token stop) {
        // The lock is held until the folder shows up, so this relies on prepare() making its
        // folder while it does not hold the lock itself.
        ProjectRepository::withLock(document, [&](const fs::path&) {
            locked = true;
            // The stop request is the second way out: if prepare() fails before it makes a folder,
            // the loop would otherwise never end and the join below would hang.
            while (!stop.stop_requested() && emptyFolders(projectFolder.path()).empty()) {
            }
            writeFileReplacing(document, changedBytes);
        });
    });
    // Without this wait prepare() could finish its commit before the other writer has the lock,
    // and there would be no conflict to test.
    while (!locked) {
        std::this_thread::yield();
    }
    std::optional<std::variant<EmptySetTargetError, ProjectRepositoryError>> error =
        test::caughtError<EmptySetTargetError, ProjectRepositoryError>(
            [&] { EmptySetTarget::prepare(document); });
    // Stop and join come before the first assertion that can leave the test, and the join also
    // ensures that the document is written before it is compared.
    editor.request_stop();
    editor.join();
    ASSERT_TRUE(error);
    if (const auto* own = std::get_if<EmptySetTargetError>(&*error)) {
        EXPECT_EQ(own->errorCase(), EmptySetTargetError::Case::changedProject);
    } else {
        EXPECT_EQ(std::get<ProjectRepositoryError>(*error).errorCase(),
                  ProjectRepositoryError::Case::changedProject);
    }
    // The other writer's version must stand untouched: a refused commit may not overwrite it, not
    // even in part.
    EXPECT_EQ(documentBytes(), changedBytes);
    EXPECT_TRUE(emptyFolders(projectFolder.path()).empty());
}

TEST_F(EmptySetTargetPreparationTest, ASourceChangedOnDiskIsRefusedAndLeavesNoFolder) {
    test::PCGFixture edited = test::emptyTargetSource();
    edited.setSetlistName(0, "Anders");
    // Same folder and name as the project's source, so the file is still found and only its
    // contents differ from the recorded fingerprint.
    edited.write(sourceFolder.path(), "Source.PCG");
    test::expectErrorCase<FingerprintError>([&] { EmptySetTarget::prepare(document); },
                                            FingerprintError::Case::sourceChanged);
    // The refusal leaves no folder, whether the source is compared before one is made or the
    // folder is removed again.
    EXPECT_TRUE(emptyFolders(projectFolder.path()).empty());
}

} // namespace
} // namespace tessaro
