/*
 * Checks how stored projects are loaded, how source files are matched against them, and how a
 * source's location or an attached sample is written back, using real files in temporary
 * directories. A typical test takes a fixture project, changes one thing, writes it as a document
 * and compares the project, error case or German sentence that comes back. Where a write must be
 * refused or skipped, the document's state before the call is compared with its state after it.
 * Two tests swap in a hook, one for reading files and one for watching chunks being staged; these
 * hooks get their instructions from namespace-level variables and must be put back before the test
 * ends.
 */
#include "Document/ProjectDocument.h"
#include "Document/SlotBatchError.h"
#include "Project/ProjectRepository.h"
#include "Project/ProjectSourceArchive.h"
#include "Project/ProjectStore.h"
#include "Project/SourceFingerprint.h"
#include "Samples/FingerprintError.h"
#include "Support/Files.h"
#include "Support/JSONCoding.h"
#include "Support/SourceArchiveError.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/HostileDocuments.h"
#include "Tests/Support/MaximalProjectFixture.h"
#include "Tests/Support/ProjectFixture.h"
#include "Tests/Support/SourceFolderFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace tessaro {
namespace {

namespace fs = std::filesystem;
using test::expectErrorCase;
using test::ProjectFixture::writeDocument;

// 67,108,864 bytes (64 MiB). It has to cover the largest document read through storedBytes, which
// is that of maximalProject.
constexpr std::size_t kReadLimit = std::size_t{1} << 26;

using test::SourceFolderFixture::writeText;

// Returns the raw bytes, not a parsed project, so a comparison also notices a rewrite that changes
// only the layout of the document.
Bytes storedBytes(const fs::path& document) {
    return readWholeFile(document, kReadLimit);
}

// Leaves archiveRelativePath unset, which is what makes the source loose: a load keeps its hints
// as stored. Each call draws a new id, so two sources made with the same fingerprint or folder can
// still be told apart.
SourceVersion looseSource(std::string fingerprint, std::string folder, std::optional<std::string> pcg) {
    SourceVersion source;
    source.id = UUID::random();
    source.metadataFingerprint = std::move(fingerprint);
    source.locationHint = std::move(folder);
    source.pcgLocationHint = std::move(pcg);
    return source;
}

// The archive path is built from the id that looseSource has just drawn, because a load refuses a
// path in any folder but the source's own. The fingerprint is copied into that call, not moved,
// since it is needed again below: "abc" gives the content fingerprint "abc-content".
SourceVersion archivedSource(std::string fingerprint) {
    SourceVersion source = looseSource(fingerprint, "/Sets", "/Sets/Live.PCG");
    source.archiveRelativePath = "Sources/" + source.id.toString() + "/files/Live.PCG";
    source.contentFingerprint = fingerprint + "-content";
    return source;
}

// Keeps the order of the sources. The checkSource tests rely on this to put a source that must not
// match ahead of the one that must.
KronosProject projectWith(std::vector<SourceVersion> sources) {
    KronosProject project;
    project.sources = std::move(sources);
    return project;
}

// A PCG "Live.PCG" with one side file in a folder of its own; the contents only need to be hashable.
struct LiveFiles {
    // Has to be declared before the two paths, whose initialisers use it. It is also destroyed
    // after them.
    test::TemporaryDirectory folder;
    fs::path pcg = folder / "Live.PCG";
    fs::path ksc = folder / "Live.KSC";

    LiveFiles() {
        writeText(pcg, "pcg bytes");
        writeText(ksc, "#KORG Script Version 1.0\r\n");
    }
    std::vector<fs::path> files() const { return {pcg, ksc}; }
    // Reads the files anew at each call. A test that takes the fingerprint and then rewrites a
    // file is left holding the value of the old contents.
    std::string fingerprint() const { return SourceFingerprint::calculate(files()); }
};

// ---- SlotBatchError

TEST(SlotBatchError, DescriptionsAreTheFixedSentences) {
    EXPECT_STREQ(SlotBatchError::emptySelection().what(), "Wähle mindestens einen Slot aus.");
    EXPECT_STREQ(SlotBatchError::staleProject().what(),
                 "Das Projekt wurde inzwischen geändert. Bitte erneut prüfen.");
    // Two errors made by separate calls compare equal, so equality goes by the kind of error and
    // not by the object.
    EXPECT_EQ(SlotBatchError::staleProject(), SlotBatchError::staleProject());
    EXPECT_FALSE(SlotBatchError::staleProject() == SlotBatchError::emptySelection());
}

// ---- load

TEST(ProjectStoreLoad, DerivesArchivedAndExportBaseHintsFromTheProjectFolder) {
    test::TemporaryDirectory folder;
    KronosProject project = test::ProjectFixture::complete();
    // Hints that fit no real folder, so the checks below pass only if the load replaces them
    // instead of keeping what was stored.
    project.sources[1].locationHint = "/Stale";
    project.sources[1].pcgLocationHint = "/Stale/Live.PCG";
    const SourceVersion loose = looseSource("loose", "/Sets/Loose", "/Sets/Loose/Loose.PCG");
    project.sources.push_back(loose);
    project.exportSettings->basePCGRelativePath = "ExportBase/Base.PCG"; // no prefix rule for the base
    project.exportSettings->baseSource.pcgLocationHint = "/Stale/Base.PCG";

    const KronosProject loaded = ProjectStore::load(writeDocument(project, folder.path()));

    // The three sources of the fixture are archived, and their paths are dereferenced here without
    // a check. The loose source was appended after them and therefore has index 3.
    for (const std::size_t index : {0, 1, 2}) {
        const fs::path archived =
            ProjectSourceArchive::relativeURL(*project.sources[index].archiveRelativePath, folder.path());
        EXPECT_EQ(loaded.sources[index].pcgLocationHint, archived.string());
        EXPECT_EQ(loaded.sources[index].locationHint, archived.parent_path().string());
    }
    // Compares the whole source: its hints point outside the project folder and must come back
    // exactly as stored.
    EXPECT_EQ(loaded.sources[3], loose);
    const fs::path base = ProjectSourceArchive::relativeURL("ExportBase/Base.PCG", folder.path());
    EXPECT_EQ(loaded.exportSettings->baseSource.pcgLocationHint, base.string());
    EXPECT_EQ(loaded.exportSettings->baseSource.locationHint, base.parent_path().string());

    KronosProject expected = project; // nothing but the hints differs
    // The sources and the export base are taken over from the loaded project, so the comparison
    // below speaks for the remaining members; the hints were checked above.
    expected.sources = loaded.sources;
    expected.exportSettings->baseSource = loaded.exportSettings->baseSource;
    EXPECT_EQ(loaded, expected);
}

// Inside a load scope a remembered project stands only for the very bytes at the very path: the same bytes
// elsewhere take that folder's hints, changed bytes are read anew, and a refused document stays refused.
TEST(ProjectStoreLoad, ALoadScopeRemembersOnlyTheSameBytesAtTheSamePath) {
    test::TemporaryDirectory first;
    test::TemporaryDirectory second;
    const KronosProject project = test::ProjectFixture::complete();
    const fs::path document = writeDocument(project, first.path());
    const fs::path copy = second.path() / "project.json";
    fs::copy_file(document, copy);
    // Encodes a changed project without touching the file. Passed to load together with the
    // document's path, these bytes stand for new contents at a known place.
    const auto bytesOf = [](const KronosProject& changed) {
        const std::string text = JSONCoding::encodeDocument(nlohmann::json(changed));
        return Bytes(text.begin(), text.end());
    };
    KronosProject renamed = project;
    renamed.draftSetlists.front().name = "Umbenannt";
    KronosProject broken = project;
    // The copy carries the same id as the first set list, which is the rule this project breaks.
    broken.draftSetlists.push_back(broken.draftSetlists.front());
    // The three expected projects are loaded before the scope exists, so nothing remembered can
    // have shaped them.
    const KronosProject expected = ProjectStore::load(document);
    const KronosProject expectedCopy = ProjectStore::load(copy);
    const KronosProject expectedRenamed = ProjectStore::load(bytesOf(renamed), document);
    // If the expected projects were equal, the checks below could not tell a wrongly remembered
    // project from the right one. The test therefore stops here instead of passing without
    // meaning.
    ASSERT_NE(expectedCopy, expected); // the archived sources' hints follow the folder
    ASSERT_NE(expectedRenamed, expected);

    // Lives until the end of the test, so the loads below share what it remembers.
    const ProjectStore::LoadScope scope;
    EXPECT_EQ(ProjectStore::load(document), expected);
    EXPECT_EQ(ProjectStore::load(storedBytes(document), document), expected);
    EXPECT_EQ(ProjectStore::load(copy), expectedCopy);
    // Goes back to the first path after the copy was loaded, so hints left over from the copy's
    // folder would show here.
    EXPECT_EQ(ProjectStore::load(document), expected);
    EXPECT_EQ(ProjectStore::load(bytesOf(renamed), document), expectedRenamed);
    // The second attempt meets bytes that were already refused once. It would succeed if the first
    // had left the parsed project behind as a remembered one.
    for (int attempt = 0; attempt < 2; ++attempt) {
        expectErrorCase<ProjectError>([&] { ProjectStore::load(bytesOf(broken), document); },
                                      ProjectError::Case::duplicateDraftSetlist);
    }
    EXPECT_EQ(ProjectStore::load(document), expected);

    // The archives' paths are checked against the folder as it is at each load: a link put in the place of
    // a source's folder between two loads of the same bytes is refused by the second.
    const std::string archived = *project.sources.front().archiveRelativePath;
    // Takes away the file name and the folder around it: Sources/ID/files/Live.PCG becomes
    // Sources/ID, the folder that belongs to the source.
    const fs::path sourceFolder = first.path() / fs::path(archived).parent_path().parent_path();
    fs::create_directories(first.path() / "Elsewhere");
    // Creates only the parent, because the link itself has to take the name of the source's folder
    // and cannot be made where something already exists.
    fs::create_directories(sourceFolder.parent_path());
    fs::create_directory_symlink(first.path() / "Elsewhere", sourceFolder);
    expectErrorCase<SourceArchiveError>([&] { ProjectStore::load(document); },
                                        SourceArchiveError::Case::unsafePath);
}

TEST(ProjectStoreLoad, RefusesArchivePathsOutsideTheSourcesOwnFolder) {
    const auto lowerCased = [](std::string text) {
        // The lambda takes an unsigned char because std::tolower is undefined for negative values
        // other than EOF, which a plain char can hold.
        std::transform(text.begin(), text.end(), text.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        return text;
    };
    // Each row breaks one path and leaves the rest of the project valid. In the climbing row, a
    // path of the form Sources/ID/files/Live.PCG still begins with the right folder, but its four
    // steps up cancel all four parts and leave Other.PCG beside the document. Looking at the
    // beginning of the path alone would accept it.
    const std::vector<std::pair<const char*, std::function<void(KronosProject&)>>> rows = {
        {"own id in lower case",
         [&](KronosProject& p) {
             // Names the right id in other letters. The folder name has to match the id's text
             // exactly, so this does not count as the source's own folder.
             p.sources[1].archiveRelativePath =
                 "Sources/" + lowerCased(p.sources[1].id.toString()) + "/files/Live.PCG";
         }},
        {"another source's folder",
         [](KronosProject& p) { p.sources[1].archiveRelativePath = *p.sources[0].archiveRelativePath; }},
        {"climbing out of the own folder",
         [](KronosProject& p) { *p.sources[1].archiveRelativePath += "/../../../../Other.PCG"; }},
        {"export base outside the project",
         [](KronosProject& p) { p.exportSettings->basePCGRelativePath = "../Base.PCG"; }},
    };
    for (const auto& [name, change] : rows) {
        SCOPED_TRACE(name);
        test::TemporaryDirectory folder;
        KronosProject project = test::ProjectFixture::complete();
        change(project);
        // The repository refuses nothing here: these paths are only resolved by a load.
        const fs::path document = writeDocument(project, folder.path());
        expectErrorCase<SourceArchiveError>([&] { ProjectStore::load(document); },
                                            SourceArchiveError::Case::unsafePath);
    }
}

TEST(ProjectStoreLoad, RefusesAStoredProjectThatBreaksARule) {
    test::TemporaryDirectory folder;
    KronosProject project = test::ProjectFixture::complete();
    project.draftSetlists.push_back(project.draftSetlists.front());
    // Written as plain text and not through writeDocument, so the load is what has to find the
    // repeated set list.
    writeText(folder / "project.json", JSONCoding::encodeDocument(nlohmann::json(project)));
    expectErrorCase<ProjectError>([&] { ProjectStore::load(folder / "project.json"); },
                                  ProjectError::Case::duplicateDraftSetlist);
}

// A load checks each slot's own rule as it reads the slot: a slot whose name is not its record's is still
// refused, in a small document and in a large one read set list by set list, and an earlier broken rule
// still decides over it.
TEST(ProjectStoreLoad, RefusesASlotThatBreaksItsOwnRuleInAnyDocument) {
    test::TemporaryDirectory folder;
    const fs::path document = folder / "project.json";
    KronosProject small = test::ProjectFixture::complete();
    KronosProject large = test::maximalProject();
    for (KronosProject* project : {&small, &large}) {
        // The last set list with slots: in the large document one read well after the first.
        DraftSetlist& setlist = *std::find_if(project->draftSetlists.rbegin(), project->draftSetlists.rend(),
                                              [](const DraftSetlist& s) { return !s.slots.empty(); });
        // Changes the slot's name but not the record it belongs to, so the two no longer agree.
        setlist.slots.back().name = "Other";
        writeText(document, ProjectDocument::encode(*project));
        expectErrorCase<ProjectError>([&] { ProjectStore::load(document); }, ProjectError::Case::invalidDraftSlot);
        // The slot stays broken, and now the set list's name is blank as well. The expected error
        // changes to the name's, which shows that the name is judged before the slots.
        setlist.name = " ";
        writeText(document, ProjectDocument::encode(*project));
        expectErrorCase<ProjectError>([&] { ProjectStore::load(document); },
                                      ProjectError::Case::invalidDraftSetlistName);
    }
}

// A remembered project nested this deeply once crashed every start of the program.
TEST(ProjectStoreLoad, RefusesADocumentNestedTooDeeplyNamingItAtAnyDepth) {
    test::TemporaryDirectory folder;
    const fs::path document = folder / "project.json";
    // Compares the full sentence, so the file's name must appear in it. An exception of another
    // type is not caught here and fails the test.
    const auto expectRefused = [&] {
        try {
            ProjectStore::load(document);
            ADD_FAILURE() << "the document was read";
        } catch (const JSONDocumentError& error) {
            EXPECT_EQ(error.description(),
                      "„project.json“ ist zu tief verschachtelt und wird nicht gelesen.");
        }
    };
    for (const std::size_t levels : test::kHostileNestingLevels) {
        SCOPED_TRACE(levels);
        writeText(document, test::deeplyNestedDocument(levels));
        expectRefused();
    }

    // A large document in the form the program writes is read set list by set list: a set list, or what
    // lies around the set lists, nested too deeply is refused the same way.
    const std::string written = ProjectDocument::encode(test::maximalProject());
    // 100,000 opening brackets and as many closing ones. The brackets are balanced, so depth is
    // the only thing wrong with the text.
    const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
    // Has to match the layout that ProjectDocument::encode writes, including the line break and
    // the indentation, since the place to insert is found by this text.
    const std::string opening = "\"draftSetlists\": [\n    {";
    // The offset just behind the opening brace of the first set list, so the deep value becomes
    // the first member of that set list.
    const std::size_t firstSetlist = written.find(opening) + opening.size();
    // The first text nests inside a set list, the second in a member ahead of everything else. The
    // second drops the first character of the written document because it brings an opening brace
    // of its own.
    for (const std::string& text :
         {written.substr(0, firstSetlist) + "\n      \"deep\": " + deep + "," + written.substr(firstSetlist),
          "{\n  \"deep\": " + deep + "," + written.substr(1)}) {
        writeText(document, text);
        expectRefused();
    }
}

// Refusing a deeply nested document once took forty times its size before it failed.
TEST(ProjectStoreLoad, RefusesADeepDocumentInLittleMoreMemoryThanTheFile) {
    if (!test::residentPeakAvailable()) {
        GTEST_SKIP() << "the system keeps no resettable high-water mark of resident memory";
    }
    test::TemporaryDirectory folder;
    // At two characters a level this is about 20,000,000 bytes of text, so the limit below allows
    // a rise of less than 80,000,000 bytes.
    const std::size_t levels = 10'000'000;
    writeText(folder / "project.json", test::deeplyNestedDocument(levels));
    // Created after the document is on disk, so that building and writing the text does not count
    // towards the rise.
    const test::ResidentPeak peak;
    EXPECT_THROW(ProjectStore::load(folder / "project.json"), JSONDocumentError);
    EXPECT_LT(peak.rise(), 4 * 2 * levels);
}

// A wide document was once built whole before anything of it was checked: 20 MB of empty objects took
// almost a gigabyte, in a list the project has and in a member it does not know alike.
TEST(ProjectStoreLoad, ReadsAWideDocumentInLittleMoreMemoryThanTheFile) {
    if (!test::residentPeakAvailable()) {
        GTEST_SKIP() << "the system keeps no resettable high-water mark of resident memory";
    }
    test::TemporaryDirectory folder;
    const fs::path document = folder / "project.json";
    const std::string written = ProjectDocument::encode(test::ProjectFixture::complete());
    writeText(document, written);
    // The project without the added member. Loading the document with an unknown member has to
    // give exactly this one.
    const KronosProject plain = ProjectStore::load(document);
    const std::string wide = test::wideList(10'000'000);
    struct Row {
        const char* member;
        bool read;
    };
    // An unknown member is passed over and the load succeeds. In the project's own list the first
    // empty object already lacks what an entry needs, so the load is refused at index 0. Both ways
    // have to stay within the memory limit.
    for (const Row& row : {Row{"wideMemberOfNoProject", true}, Row{"libraryEntries", false}}) {
        SCOPED_TRACE(row.member);
        writeText(document, test::withLastMember(written, row.member, wide));
        // The limit is taken from the real size of the file, since the written project adds to the
        // size of the wide list.
        const std::size_t bytes = fs::file_size(document);
        const test::ResidentPeak peak;
        if (row.read) {
            EXPECT_EQ(ProjectStore::load(document), plain);
        } else {
            try {
                ProjectStore::load(document);
                ADD_FAILURE() << "the document was read";
            } catch (const JSONDocumentError& error) {
                EXPECT_EQ(error.errorCase(), JSONDocumentError::Case::invalidMember);
                // Checks only the beginning, which leaves open which missing member of the empty
                // object is reported.
                EXPECT_TRUE(error.member().starts_with("libraryEntries[0]")) << error.member();
            }
        }
        EXPECT_LT(peak.rise(), 4 * bytes);
    }
}

// Every refusal of a document names the file and, where there is one, the member at fault.
TEST(ProjectStoreLoad, RefusesADamagedDocumentNamingItsFileAndMember) {
    test::TemporaryDirectory folder;
    const fs::path document = folder / "project.json";
    const KronosProject complete = test::ProjectFixture::complete();
    // Edits the JSON tree and not the project, because values such as a number in place of the
    // sources cannot be expressed in a KronosProject.
    const auto edited = [&](const std::function<void(nlohmann::json&)>& edit) {
        nlohmann::json tree(complete);
        edit(tree);
        return JSONCoding::encodeDocument(tree);
    };
    // The two halves enclose a member's path: with "id" between them the sentence says that the
    // entry „id“ of „project.json“ is missing or has the wrong format.
    const std::string damaged = "„project.json“ ist beschädigt: Der Eintrag ";
    const std::string wrong = "“ fehlt oder hat nicht das richtige Format.";
    struct Row {
        std::string text;
        std::string sentence;
    };
    // The first text breaks off inside an object and is not JSON at all. The second is valid JSON,
    // but a list where an object is needed. The following rows are objects with one member at
    // fault, named by its path with indexes counted from 0.
    const std::vector<Row> rows{
        {"{\"schemaVersion\": 22,", "„project.json“ ist kein gültiges JSON-Dokument."},
        {"[]", "„project.json“ hat nicht das richtige Format."},
        {edited([](nlohmann::json& d) { d.erase("id"); }), damaged + "„id" + wrong},
        {edited([](nlohmann::json& d) { d["sources"] = 5; }), damaged + "„sources" + wrong},
        {edited([](nlohmann::json& d) { d["sources"][0]["id"] = "no id"; }),
         damaged + "„sources[0].id" + wrong},
        {edited([](nlohmann::json& d) { d["draftSetlists"][0]["slots"][1]["rawSlot"] = 5; }),
         damaged + "„draftSetlists[0].slots[1].rawSlot" + wrong},
        {edited([](nlohmann::json& d) { d["exportSettings"]["startSetlist"] = "first"; }),
         damaged + "„exportSettings.startSetlist" + wrong},
        // Counts beyond what the instrument holds are refused before the records are built.
        {edited([](nlohmann::json& d) {
             const nlohmann::json setlist{
                 {"id", UUID::random()}, {"name", "Set"}, {"slots", nlohmann::json::array()}};
             // With parentheses this makes a list of 129 copies; braces would make a list of two
             // elements. The copies share one id, so the expected sentence also shows that the
             // count is judged before repeated set lists are.
             d["draftSetlists"] = nlohmann::json(129, setlist);
         }),
         "„project.json“ ist beschädigt: Der Eintrag „draftSetlists“ ist größer, als sein Format erlaubt."},
        {edited([](nlohmann::json& d) {
             nlohmann::json& slots = d["draftSetlists"][0]["slots"];
             // Fills up with copies of the first slot until there are 129, whatever number the
             // fixture starts with.
             while (slots.size() < 129) {
                 slots.push_back(slots[0]);
             }
         }),
         "„project.json“ ist beschädigt: Der Eintrag „draftSetlists[0].slots“ ist größer, als sein Format "
         "erlaubt."},
    };
    for (const Row& row : rows) {
        writeText(document, row.text);
        // The start of the text tells the rows apart in a failure message; a whole document would
        // bury it.
        EXPECT_EQ(test::caughtSentence([&] { ProjectStore::load(document); }), row.sentence)
            << row.text.substr(0, 60);
    }
}

// A name the editors refuse was once kept from a document until an export refused it, and any control
// character but a line break reached the written PCG.
TEST(ProjectStoreLoad, RefusesASetListNameTheEditorsWouldRefuseNamingTheSetList) {
    test::TemporaryDirectory folder;
    const fs::path document = folder / "project.json";
    // The number is the set list's position counted from 1: the appended set list follows the
    // single one of the fixture.
    const std::string unstorable =
        "Setlist 2 im Projekt: Der Setlist-Name enthält Zeichen, die der Kronos nicht speichern kann.";
    struct Row {
        std::string name;
        std::string sentence;
    };
    // The first name gives its length, 5, because the literal holds a zero character and would
    // otherwise end after "Li". The last name consists of white space with a line break in it and
    // is reported as empty, so emptiness is judged before characters that cannot be stored.
    const std::vector<Row> rows{
        {std::string("Li\0ve", 5), unstorable},
        {"Live\nSet", unstorable},
        {"Live\tSet", unstorable},
        {"Live\x01", unstorable},
        {std::string(25, 'x'),
         "Setlist 2 im Projekt: Der Setlist-Name ist zu lang: Der Kronos speichert höchstens 24 Zeichen."},
        {" \n ", "Setlist 2 im Projekt: Der Setlist-Name darf nicht leer sein."},
    };
    for (const Row& row : rows) {
        KronosProject project = test::ProjectFixture::complete();
        project.draftSetlists.push_back(DraftSetlist{UUID::random(), row.name, {}, std::nullopt});
        writeText(document, ProjectDocument::encode(project));
        EXPECT_EQ(test::caughtSentence([&] { ProjectStore::load(document); }), row.sentence);
    }
}

// How the read below hands out a file: at most `most` bytes a call, failing with EIO at call `fail`, and
// finding the end of the file after `end` bytes (as when it shrank meanwhile).
struct PieceScript {
    std::size_t most = 0;
    // Calls are counted from 1, so 0 means that no call fails.
    int fail = 0;
    std::size_t end = 0;
    // This count and the one below are the progress of a run and not part of the script, so they
    // must start at 0 for each load.
    int calls = 0;
    std::size_t done = 0;
};

// At namespace level because scriptedPieces has the parameters of read and cannot be handed a
// script.
PieceScript pieceScript;

ssize_t scriptedPieces(int descriptor, void* buffer, std::size_t bytes) {
    PieceScript& script = pieceScript;
    if (++script.calls == script.fail) {
        errno = EIO;
        return -1;
    }
    // The subtraction cannot wrap: each read is limited to what is left, so done never passes end.
    // Once they are equal, read is asked for 0 bytes and returns 0, which the caller takes for the
    // end of the file.
    const std::size_t wanted = std::min({bytes, script.most, script.end - script.done});
    const ssize_t count = ::read(descriptor, buffer, wanted);
    // A failed read returns -1 and must not be added, since the cast would turn it into a huge
    // number.
    script.done += count > 0 ? static_cast<std::size_t>(count) : 0;
    return count;
}

// A large document's set lists are parsed while the rest is still read: whatever pieces the file comes
// in, the load is that of the bytes read, with the same project or the same refusal, and a failing read
// fails as the read does.
TEST(ProjectStoreLoad, LoadsALargeDocumentAsTheBytesReadInWhateverPieces) {
    test::TemporaryDirectory folder;
    const fs::path document = writeDocument(test::maximalProject(), folder.path());
    const Bytes stored = storedBytes(document);
    // Loaded from bytes in memory, so this project does not depend on how the file is handed out
    // in pieces.
    const KronosProject expected = ProjectStore::load(stored, document);
    const std::string_view text(reinterpret_cast<const char*>(stored.data()), stored.size());
    // Searches from the middle of the document for the border between two set lists. The line
    // break, four spaces and closing brace make 6 characters, so the offset lies just after the
    // brace and before the comma.
    const std::size_t afterASetlist = text.find("\n    },\n    {", text.size() / 2) + 6;
    // In the failing row below, the 99 calls before the failure give at most 99 × 65,536 =
    // 6,488,064 bytes. The document has to be longer than that for the error to come before its
    // end.
    struct Row {
        std::string name;
        PieceScript script;
    };
    // Pieces of an odd size end anywhere: inside a set list, just after one, within the parser's
    // look-ahead past one.
    const std::vector<Row> rows{
        {"WholeFile", {.most = stored.size(), .end = stored.size()}},
        {"ShortPieces", {.most = 4'099, .end = stored.size()}},
        {"FailsAmidTheSetLists", {.most = 65'536, .fail = 100, .end = stored.size()}},
        {"EndsAmidTheSetLists", {.most = 65'536, .end = stored.size() / 2}},
        {"EndsJustAfterASetList", {.most = 65'536, .end = afterASetlist}},
        {"EndsOneByteShort", {.most = 65'536, .end = stored.size() - 1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Copies the row's script before the function is replaced, which also sets the counters
        // back to 0.
        pieceScript = row.script;
        // Puts the previous read function back when the row ends, even if a load throws something
        // unexpected. Otherwise later reads would go on following this script.
        struct Replaced {
            ReadFunction previous = replaceReadFunction(scriptedPieces);
            ~Replaced() { replaceReadFunction(previous); }
        } replaced;
        if (row.script.fail != 0) {
            try {
                ProjectStore::load(document);
                ADD_FAILURE() << "the failing read gave a project";
            } catch (const FileError& error) {
                EXPECT_EQ(error.errorNumber(), EIO);
            }
        } else if (row.script.end == stored.size()) {
            EXPECT_EQ(ProjectStore::load(document), expected);
        } else {
            // Exactly the bytes that the scripted read hands out before it reports the end.
            // Loading them from memory gives the sentence to expect, so no wording is fixed here.
            const Bytes read(stored.begin(), stored.begin() + static_cast<std::ptrdiff_t>(row.script.end));
            const std::string sentence = test::caughtSentence([&] { ProjectStore::load(read, document); });
            // Without this check, two loads that both succeeded would give the same text and pass.
            EXPECT_NE(sentence, "no error");
            EXPECT_EQ(test::caughtSentence([&] { ProjectStore::load(document); }), sentence);
        }
    }
}

// ---- checkSource

TEST(ProjectStoreCheckSource, MatchesTheFingerprintOfAnOrdinarySourceOnly) {
    LiveFiles live;
    SourceVersion parent = archivedSource(live.fingerprint());
    SourceVersion variant = archivedSource(live.fingerprint());
    // Variant and parent now agree in both fingerprints, so only combiVariant can tell them apart.
    variant.contentFingerprint = parent.contentFingerprint;
    variant.combiVariant = CombiVariantOrigin{parent.id, {PCGObjectKind::combi, 0, 0}};
    // The variant comes first in the list, so taking the first source with a matching fingerprint
    // would give the wrong id.
    EXPECT_EQ(ProjectStore::checkSource(live.files(), projectWith({variant, parent})),
              ProjectStore::SourceCheck::sameVersion(parent.id));
    // A variant recorded at the PCG's location does not count either.
    parent.metadataFingerprint = "other";
    // No fingerprint matches any longer, so the recorded location is all that could still identify
    // a source. Only the variant is recorded there, and the result has to be a new source.
    variant.metadataFingerprint = "other";
    parent.pcgLocationHint = "/Elsewhere/Live.PCG";
    variant.pcgLocationHint = live.pcg.string();
    EXPECT_EQ(ProjectStore::checkSource(live.files(), projectWith({parent, variant})).kind,
              ProjectStore::SourceCheck::Kind::newSource);
}

TEST(ProjectStoreCheckSource, FindsAChangedSourceByItsRecordedLocation) {
    LiveFiles live;
    const std::string folder = live.folder.path().string();
    // None of these four has the fingerprint of the files, so only the location can decide. They
    // differ in what they record: this PCG, only its folder, the same folder again, and another
    // PCG in that folder.
    const SourceVersion atPCG = looseSource("old", folder, live.pcg.string());
    const SourceVersion inFolder = looseSource("old", folder, std::nullopt);
    const SourceVersion alsoInFolder = looseSource("older", folder, std::nullopt);
    const SourceVersion atOtherPCG = looseSource("old", folder, folder + "/Other.PCG");
    fs::create_directory(live.folder / "sub");
    // Means the same file as live.pcg but is spelled differently, so it matches only if paths are
    // normalised before they are compared. The folder "sub" is created so that the path can also
    // be opened.
    const fs::path roundabout = live.folder / "sub" / ".." / "." / "Live.PCG";
    using SourceCheck = ProjectStore::SourceCheck;

    EXPECT_EQ(ProjectStore::checkSource({roundabout, live.ksc}, projectWith({atOtherPCG, atPCG})),
              SourceCheck::changedAtKnownLocation(atPCG.id));
    // A source that records only the folder counts as this one. A source that names another PCG in
    // the same folder does not, although it comes first.
    EXPECT_EQ(ProjectStore::checkSource(live.files(), projectWith({atOtherPCG, inFolder})),
              SourceCheck::changedAtKnownLocation(inFolder.id));
    // Two sources fit the folder equally well, so neither is chosen.
    EXPECT_EQ(ProjectStore::checkSource(live.files(), projectWith({inFolder, alsoInFolder})),
              SourceCheck::newSource());
    EXPECT_EQ(ProjectStore::checkSource(live.files(), projectWith({atOtherPCG})), SourceCheck::newSource());

    writeText(live.folder / "Second.pcg", "second");
    // With two PCG files the location decides nothing, even though one of them is exactly where
    // atPCG was recorded.
    EXPECT_EQ(ProjectStore::checkSource({live.pcg, live.folder / "Second.pcg"}, projectWith({atPCG})),
              SourceCheck::newSource());
}

TEST(ProjectStoreCheckSource, ValidatesTheProjectFirst) {
    LiveFiles live;
    // The fingerprint fits the files, so a check that skipped validation would report the same
    // version. The error therefore shows that the project is validated first.
    const SourceVersion source = looseSource(live.fingerprint(), "/Sets", std::nullopt);
    expectErrorCase<ProjectError>(
        [&] {
            ProjectStore::checkSource(live.files(), projectWith({source, source}));
        },
        ProjectError::Case::duplicateSource);
}

// ---- recordSourcePCGLocation

TEST(ProjectStoreRecordSourcePCGLocation, StoresTheStandardisedLocationOfALooseSource) {
    LiveFiles live;
    test::TemporaryDirectory projectFolder;
    const SourceVersion source = looseSource(live.fingerprint(), "/Old", "/Old/Live.PCG");
    const fs::path document = writeDocument(projectWith({source}), projectFolder.path());

    // The path contains a "." step that must not reach the document; the checks below expect the
    // plain path.
    ProjectStore::recordSourcePCGLocation(source.id, live.folder / "." / "Live.PCG", document);

    // Reads the document back from disk. A load leaves the hints of a loose source alone, so these
    // are the values that were recorded.
    const SourceVersion recorded = ProjectStore::load(document).sources.front();
    EXPECT_EQ(recorded.locationHint, live.folder.path().string());
    EXPECT_EQ(recorded.pcgLocationHint, live.pcg.string());
    expectErrorCase<ProjectError>(
        [&] { ProjectStore::recordSourcePCGLocation(UUID::random(), live.pcg, document); },
        ProjectError::Case::missingSource);
}

TEST(ProjectStoreRecordSourcePCGLocation, LeavesTheDocumentOfAnArchivedSourceUntouched) {
    LiveFiles live;
    test::TemporaryDirectory projectFolder;
    const SourceVersion source = archivedSource(live.fingerprint());
    const fs::path document = writeDocument(projectWith({source}), projectFolder.path());
    const Bytes before = storedBytes(document);
    // Equal bytes alone would not show a rewrite with the same contents, so the time of the last
    // write is compared too.
    const auto modified = fs::last_write_time(document);

    ProjectStore::recordSourcePCGLocation(source.id, live.pcg, document);

    EXPECT_EQ(storedBytes(document), before);
    EXPECT_EQ(fs::last_write_time(document), modified);
}

TEST(ProjectStoreRecordSourcePCGLocation, RefusesAPCGWhoseSideFileChanged) {
    LiveFiles live;
    test::TemporaryDirectory projectFolder;
    // The fingerprint is taken here, before the side file is rewritten below. The PCG stays as it
    // was, so the refusal shows that the side file is part of what is compared.
    const SourceVersion source = looseSource(live.fingerprint(), "/Old", "/Old/Live.PCG");
    const fs::path document = writeDocument(projectWith({source}), projectFolder.path());
    const Bytes before = storedBytes(document);
    writeText(live.ksc, "#KORG Script Version 1.0\r\nchanged\r\n");

    expectErrorCase<FingerprintError>(
        [&] { ProjectStore::recordSourcePCGLocation(source.id, live.pcg, document); },
        FingerprintError::Case::sourceChanged);
    EXPECT_EQ(storedBytes(document), before);
}

// ---- attachFile

struct AttachSetup {
    // The order of the members matters: the document is written from the project into this folder,
    // and the sample's path needs sourceRoot.
    test::TemporaryDirectory folder;
    test::TemporaryDirectory sourceRoot;
    KronosProject project = test::ProjectFixture::complete();
    fs::path document = writeDocument(project, folder.path());
    fs::path sample = sourceRoot / "Samples" / "Piano.KSF";

    AttachSetup() { writeText(sample, "sample bytes"); }
    // Takes only the resource, so that tests can pass a known or an unknown id while the sample
    // and the folders stay the same.
    StagedFile attach(const UUID& resource) {
        return ProjectStore::attachFile(resource, sample, sourceRoot.path(), document, folder / "data");
    }
};

TEST(ProjectStoreAttachFile, StagesTheFileAndRecordsItsDigest) {
    AttachSetup setup;
    const StagedFile staged = setup.attach(setup.project.resources[0].id);

    EXPECT_TRUE(fs::is_regular_file(staged.url));
    // The staged file is named after its digest, the same value that is recorded with the resource
    // below.
    EXPECT_EQ(staged.url.filename(), staged.sha256);
    const KronosProject reloaded = ProjectStore::load(setup.document);
    EXPECT_EQ(reloaded.resources[0].stagedFileHash, staged.sha256);
    // The other resource must come back unchanged, so the digest was recorded only with the one
    // that was asked for.
    EXPECT_EQ(reloaded.resources[1], setup.project.resources[1]);

    const Bytes before = storedBytes(setup.document);
    expectErrorCase<ProjectError>([&] { setup.attach(UUID::random()); }, ProjectError::Case::missingResource);
    EXPECT_EQ(storedBytes(setup.document), before);
}

// The writer that slips in between the read and the commit of attachFile: it commits once, while the
// sample is being staged.
std::atomic<bool> otherWriterPending{false};
// These two point to local variables of the test below and are valid only while it runs. They have
// to be set before the flag is raised.
const fs::path* otherWriterDocument = nullptr;
const KronosProject* otherWriterProject = nullptr;

void commitOtherWriter(const fs::path&, std::size_t) {
    // The exchange lowers the flag and tells whether it was up in one step. However many chunks
    // are read, only the first call commits.
    if (otherWriterPending.exchange(false)) {
        ProjectRepository::writeSnapshot(*otherWriterProject, *otherWriterDocument);
    }
}

TEST(ProjectStoreAttachFile, RefusesWhenAnotherWriterCommittedMeanwhile) {
    AttachSetup setup;
    // Starts from the same project as the document and changes only a set list's name, so it has
    // nothing to do with the resource being attached. Any change in between is enough for a
    // refusal.
    KronosProject other = setup.project;
    other.draftSetlists[0].name = "Other Writer";
    otherWriterDocument = &setup.document;
    otherWriterProject = &other;
    otherWriterPending = true;
    const auto previousObserver = FileStager::replaceChunkReadObserver(commitOtherWriter);

    // The error is kept and judged later, so that the observer is put back before an assertion can
    // leave the test.
    const auto refused =
        test::caughtErrorCase<ProjectRepositoryError>([&] { setup.attach(setup.project.resources[1].id); });
    FileStager::replaceChunkReadObserver(previousObserver);

    // A flag that is still raised would mean that the other writer never committed, and the checks
    // below would prove nothing.
    ASSERT_FALSE(otherWriterPending);
    EXPECT_EQ(refused, ProjectRepositoryError::Case::changedProject);
    // The other writer's name must still be there and the resource must keep its old hash, so the
    // refused attach wrote nothing over the newer document.
    const KronosProject reloaded = ProjectStore::load(setup.document);
    EXPECT_EQ(reloaded.draftSetlists[0].name, "Other Writer");
    EXPECT_EQ(reloaded.resources[1].stagedFileHash, setup.project.resources[1].stagedFileHash);
}

} // namespace
} // namespace tessaro
