/*
 * Checks how a session opens PCG files for browsing: reading, refusing, matching against the
 * project's sources, remembering, hiding, selecting and searching. Opening passes the guard's
 * question about unsaved changes, reads the file as a task, then looks for a project source with
 * the same fingerprint or creates a browsing-only version. Sources are identified by fingerprint
 * and path, while the remembered and hidden ones live in the application settings. Tests that open
 * a file load a project first and wait for the runner before looking at the session.
 */
#include "PCG/PCGInspectionCache.h"
#include "Project/ProjectStore.h"
#include "Project/SourceFingerprint.h"
#include "Support/Files.h"
#include "Tessaro/Session/SourceSession.h"
#include "Tests/App/AppTestSupport.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/ProjectFixture.h"

#include <QSignalSpy>
#include <algorithm>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tessaro::app {
namespace {

namespace fs = std::filesystem;
using tessaro::test::PCGFixture;
using tessaro::test::TemporaryDirectory;

using test::stored;

// Expected fingerprints are calculated from the files a source consists of, so the tests need no
// fixed values and follow any change of the fixture.
std::string fingerprintOf(const fs::path& pcg) {
    return SourceFingerprint::calculate(SourceFingerprint::metadataFiles(pcg));
}

// The full fixture, written once for the whole suite: reading it is what the tests are about.
const fs::path& fullFixture() {
    // Both statics are created at the first call and kept until the program ends. The folder comes
    // first because statics are destroyed in reverse order, so it outlives the path into it. The
    // tests share this file and must not write to it.
    static const TemporaryDirectory folder;
    static const fs::path file = PCGFixture::full().write(folder.path());
    return file;
}

class SourceSessionTest : public ::testing::Test {
protected:
    // Comes before the settings object, so that history and hidden sources of an earlier test are
    // gone when it is created.
    test::CleanSettings cleanSettings;
    TemporaryDirectory folder;
    AppSettings settings;
    TaskRunner tasks{QStringLiteral("PCG-Datei öffnen, um Setlists schreibgeschützt zu durchsuchen.")};
    WorkspaceGuard guard{tasks};
    // The session's own data folder lies inside the temporary one, so the project it creates
    // disappears with the test.
    ProjectSession project{tasks, guard, settings, folder / "data"};
    SourceSession source{tasks, project, guard, settings};
    // Listens from construction on, so texts sent while a project loads would be recorded too.
    // Tests that compare the whole list rely on loading being silent, or clear the spy first.
    QSignalSpy statuses{&tasks, &TaskRunner::statusChanged};

    // Without a name the session receives just the program name and settles on a project itself;
    // with one it is told to load that document. Either way a project must be present afterwards,
    // since matching a source needs one.
    void loadProject(const std::optional<fs::path>& named = std::nullopt) {
        std::vector<std::string> arguments = {"Tessaro"};
        if (named) {
            arguments.insert(arguments.end(), {"--project", named->string()});
        }
        project.loadDraftProject(arguments);
        ASSERT_TRUE(test::waitFor([this] { return !tasks.loading(); }));
        ASSERT_TRUE(project.project());
    }

    // Returns when the runner is idle, whether the file was accepted or refused, so callers have
    // to check the status or the source.
    void open(const fs::path& file, const std::optional<UUID>& expected = std::nullopt) {
        source.open(file, expected);
        ASSERT_TRUE(test::waitFor([this] { return !tasks.loading(); }));
    }

    QStringList statusTexts() const { return test::statusTexts(statuses); }
};

TEST_F(SourceSessionTest, OpensTheFullFixtureReadOnlyAndCountsItsSlots) {
    loadProject();
    // Taken before opening and compared afterwards, to prove that reading leaves the file's bytes
    // as they were.
    const Bytes before = stored(fullFixture());
    open(fullFixture());

    EXPECT_EQ(statusTexts(),
              (QStringList{QStringLiteral("Lese Fixture.PCG …"),
                           QStringLiteral("16.384 Slots geladen. Quelle bleibt unverändert.")}));
    // 128 set lists of 128 slots each give 16384.
    EXPECT_EQ(source.slots().size(), 16384u);
    EXPECT_EQ(source.setlists().size(), 128u);
    EXPECT_EQ(source.sourceName(), QStringLiteral("Fixture.PCG"));
    EXPECT_EQ(source.sourceURL(), fullFixture());
    EXPECT_EQ(source.sourceRoot(), fullFixture().parent_path());
    EXPECT_FALSE(source.catalog().empty());
    // Stops the test before the pointer is followed, since a slot that does not exist comes back
    // as null.
    ASSERT_NE(source.slot(5), nullptr);
    EXPECT_EQ(source.slot(5)->slot, 5);
    EXPECT_EQ(stored(fullFixture()), before);
    // The bank is held once: the session shows the shared snapshot's slots and catalog, no copies.
    const auto snapshot = PCGInspectionCache::shared().snapshot(fullFixture());
    // Compares addresses, not contents: equal copies would pass a comparison by value but hold the
    // large bank twice.
    EXPECT_EQ(&source.slots(), &snapshot->slots());
    EXPECT_EQ(&source.catalog(), &snapshot->catalog());

    // Not a project source: a browsing-only version, remembered first.
    ASSERT_TRUE(source.sourceVersion());
    EXPECT_TRUE(project.project()->sources.empty());
    EXPECT_EQ(source.sourceVersion()->metadataFingerprint, fingerprintOf(fullFixture()));
    EXPECT_EQ(source.sourceVersion()->pcgLocationHint, fullFixture().string());
    // Nothing has been archived for a browsing-only source, so it has a place on disk but no path
    // in an archive.
    EXPECT_FALSE(source.sourceVersion()->archiveRelativePath);
    ASSERT_FALSE(source.rememberedSources().empty());
    EXPECT_EQ(source.rememberedSources().front(), *source.sourceVersion());

    // Every opening of a browsing-only source is a new version.
    const UUID first = source.sourceVersion()->id;
    open(fullFixture());
    EXPECT_NE(source.sourceVersion()->id, first);
    // The id is new, but fingerprint and path are the same, so the new version takes the place of
    // the remembered one.
    EXPECT_EQ(source.rememberedSources().size(), 1u);
}

TEST_F(SourceSessionTest, RefusesAFileThatIsNoPCGAndKeepsTheOpenSource) {
    loadProject();
    open(fullFixture());
    const auto version = source.sourceVersion();
    const fs::path notes = tessaro::test::writeFixtureFile(folder / "Notes.txt", std::string_view("Setlist"));
    // Drops the texts of the first opening, so the list below contains those of the refused file
    // alone.
    statuses.clear();

    open(notes);

    EXPECT_EQ(statusTexts(),
              (QStringList{QStringLiteral("Lese Notes.txt …"),
                           QStringLiteral("Datei nicht lesbar: Metadatendateien dieser Quelle sind "
                                          "nicht lesbar.")}));
    // The file is checked before anything is replaced: path, version and slots all still belong to
    // the source opened earlier.
    EXPECT_EQ(source.sourceURL(), fullFixture());
    EXPECT_EQ(source.sourceVersion(), version);
    EXPECT_EQ(source.slots().size(), 16384u);
}

TEST_F(SourceSessionTest, NamesADamagedFileAndWhatIsWrongInIt) {
    loadProject();
    // One block's checksum is spoiled in an otherwise complete file, so the message can be
    // expected to name both the file and that block.
    const fs::path damaged =
        PCGFixture::minimal().addProgramBank(17).corruptChecksum("PBK1").write(folder.path(), "Full.PCG");

    open(damaged);

    EXPECT_EQ(statusTexts(),
              (QStringList{QStringLiteral("Lese Full.PCG …"),
                           QStringLiteral("Datei nicht lesbar: „Full.PCG“ ist beschädigt: Die Prüfsumme des "
                                          "Blocks „PBK1“ stimmt nicht.")}));
    // No source was open before, so a failed opening leaves the session without a version.
    EXPECT_FALSE(source.sourceVersion());
}

TEST_F(SourceSessionTest, MatchesAProjectSourceCopiedElsewhereAndRecordsItsNewPlace) {
    for (const char* name : {"Original", "Stick", "Project"}) {
        fs::create_directories(folder / name);
    }
    // The same fixture is written twice, here and under Stick. Equal contents give equal
    // fingerprints, which is all the two files have in common besides their name.
    const fs::path original = PCGFixture::minimal().write(folder / "Original", "Live.PCG");
    const SourceVersion known{UUID::random(),
                              fingerprintOf(original),
                              original.parent_path().string(),
                              original.string(),
                              {},
                              {},
                              {}};
    KronosProject stored = tessaro::test::ProjectFixture::complete();
    // Added last, so that back() finds this source again in the document and in the session.
    stored.sources.push_back(known);
    const fs::path document = tessaro::test::ProjectFixture::writeDocument(stored, folder / "Project");
    loadProject(document);
    const fs::path copy = PCGFixture::minimal().write(folder / "Stick", "Live.PCG");

    // No expected id is given and the paths differ, so the match can come from the fingerprint
    // alone.
    open(copy);

    ASSERT_TRUE(source.sourceVersion());
    EXPECT_EQ(source.sourceVersion()->id, known.id);
    EXPECT_EQ(source.sourceVersion()->pcgLocationHint, copy.string());
    // Read from the disk again, because the new place must be saved in the project and not just be
    // known to the session.
    const SourceVersion recorded = ProjectStore::load(document).sources.back();
    EXPECT_EQ(recorded.id, known.id);
    EXPECT_EQ(recorded.pcgLocationHint, copy.string());
    EXPECT_EQ(recorded.locationHint, copy.parent_path().string());
    EXPECT_EQ(project.project()->sources.back(), recorded);
    EXPECT_EQ(tasks.status(), QStringLiteral("16.384 Slots geladen. Quelle bleibt unverändert."));
}

TEST_F(SourceSessionTest, WaitsBehindTheUnsavedChangesQuestion) {
    loadProject();
    bool dirty = true;
    // Stands in for an editor with three callbacks: whether it is dirty, how it saves before going
    // on, and how it discards. Discarding clears the flag, so the second attempt can proceed.
    guard.registerEditor(EditorRole::slotInspector,
                         {[&dirty] { return dirty; }, [](std::function<void()> afterSave) { afterSave(); },
                          [&dirty] { dirty = false; }});
    QSignalSpy questions(&guard, &WorkspaceGuard::unsavedChangesQuestion);

    // Calls the session directly, since the opening has to stop at the question and there is no
    // task to wait for yet.
    source.open(fullFixture(), std::nullopt);
    EXPECT_EQ(questions.size(), 1);
    EXPECT_FALSE(tasks.loading());
    guard.answer(WorkspaceGuard::Answer::cancel);
    // Cancelling drops the request altogether: no source is set and not even the "Lese …" text has
    // been sent.
    EXPECT_FALSE(source.sourceURL());
    EXPECT_TRUE(statuses.isEmpty());

    source.open(fullFixture(), std::nullopt);
    guard.answer(WorkspaceGuard::Answer::discard);
    ASSERT_TRUE(test::waitFor([this] { return !tasks.loading(); }));
    EXPECT_EQ(source.sourceURL(), fullFixture());
}

TEST_F(SourceSessionTest, RemembersOneEntryPerFingerprintAndPathAndShowsAHiddenSourceAgain) {
    // The paths need not exist, because remembering a source works on its description without
    // reading the file.
    const SourceVersion live{UUID::random(), std::string(64, '1'), "/Sets", "/Sets/Live.PCG", {}, {}, {}};
    const SourceVersion other{UUID::random(), std::string(64, '2'), "/Sets", "/Sets/Other.PCG", {}, {}, {}};
    SourceVersion liveMoved = live;
    liveMoved.id = UUID::random();
    liveMoved.pcgLocationHint = "/Stick/Live.PCG";
    SourceVersion liveChanged = live;
    liveChanged.id = UUID::random();
    liveChanged.metadataFingerprint = std::string(64, '3');
    // The setting is a JSON array of fingerprints. The first is that of liveChanged and has to
    // disappear when it is remembered; "9" belongs to no source here and has to stay.
    settings.setData(
        AppSettings::hiddenBrowserSourcesKey,
        QByteArray(R"(["3333333333333333333333333333333333333333333333333333333333333333", "9"])"));

    source.rememberBrowserSource(live);
    source.rememberBrowserSource(other);
    source.rememberBrowserSource(liveMoved);   // same fingerprint: replaces live
    source.rememberBrowserSource(liveChanged); // same path as nothing left, new fingerprint, unhidden

    // Newest first, step by step: live; other, live; liveMoved, other; liveChanged, liveMoved,
    // other. The last step removes nothing, because liveMoved has another path and other differs
    // in both.
    EXPECT_EQ(source.rememberedSources(), (std::vector<SourceVersion>{liveChanged, liveMoved, other}));
    EXPECT_EQ(source.hiddenBrowserSources(), std::vector<std::string>{"9"});

    // A history that cannot be parsed counts as empty, so damaged settings do not keep the session
    // from working.
    settings.setData(AppSettings::browserSourceHistoryKey, QByteArray("{not json"));
    EXPECT_TRUE(source.rememberedSources().empty());
}

TEST(SourceMatching, FollowsTheExpectedSourceThenThePathThenTheFingerprint) {
    const fs::path pcg = "/Sets/Live.PCG";
    const std::string print(64, 'a');
    const SourceVersion elsewhere{UUID::random(), print, "/Old", "/Old/Live.PCG", {}, {}, {}};
    // The path is spelled with "./" on purpose: it must be recognised as the same file as
    // /Sets/Live.PCG.
    const SourceVersion here{UUID::random(), print, "/Sets", "/Sets/./Live.PCG", {}, {}, {}};
    // Has the fingerprint and path of here and stands before it in the list, so a match that
    // forgot to pass over variants would return it.
    SourceVersion variant = here;
    variant.id = UUID::random();
    variant.combiVariant = CombiVariantOrigin{here.id, {PCGObjectKind::combi, 0, 0}};
    const SourceVersion changed{UUID::random(), std::string(64, 'b'), "/Sets", "/Sets/Live.PCG", {}, {}, {}};

    KronosProject project;
    project.sources = {variant, elsewhere, here, changed};
    // Both elsewhere and here have the right fingerprint. The path decides for here, although
    // elsewhere comes earlier in the list.
    EXPECT_EQ(matchedProjectSource(project, print, std::nullopt, pcg), here.id);
    // A combi variant is matched when it is asked for by its id, and not otherwise.
    EXPECT_EQ(matchedProjectSource(project, print, variant.id, pcg), variant.id);
    // The expected source has another fingerprint, so the expectation is set aside and the path
    // decides again.
    EXPECT_EQ(matchedProjectSource(project, print, changed.id, pcg), here.id);

    project.sources = {variant, elsewhere};
    // No remaining candidate has the path, so the equal fingerprint is enough.
    EXPECT_EQ(matchedProjectSource(project, print, std::nullopt, pcg), elsewhere.id);
    project.sources = {variant};
    EXPECT_EQ(matchedProjectSource(project, print, std::nullopt, pcg), std::nullopt);
    project.sources = {changed};
    // The same path with different contents is a different source; a path never matches without
    // the fingerprint.
    EXPECT_EQ(matchedProjectSource(project, print, std::nullopt, pcg), std::nullopt);
}

// A source whose set list 0 holds "Warm Pad" (program), "Lead 3" (playing combi "Pad Layer") and
// "Bass" (program), at slots 0–2; set list 1 is named "Zweite".
PCGFixture searchSource() {
    PCGFixture fixture = PCGFixture::minimal();
    // Combi 0/5 gets its name here because slot 1 plays it (kind 0, index 5). The slot's own name
    // lacks "Pad", so a hit there can only come from the sound.
    fixture.addCombiBank(0).setCombiName(0, 5, "Pad Layer");
    const std::vector<std::pair<std::string, tessaro::test::FixtureSlotControl>> slots = {
        {"Warm Pad", {.kind = 1, .index = 1}},
        {"Lead 3", {.kind = 0, .index = 5}},
        {"Bass", {.kind = 1, .index = 2}},
    };
    for (std::size_t slot = 0; slot < slots.size(); ++slot) {
        fixture.setSlotName(0, static_cast<int>(slot), slots[slot].first);
        fixture.setSlotControl(0, static_cast<int>(slot), slots[slot].second.bytes());
    }
    fixture.setSetlistName(1, "Zweite");
    return fixture;
}

TEST_F(SourceSessionTest, SelectsSlotsWithClicksModifiersAndPagesAndForgetsThemWithTheSetList) {
    loadProject();
    open(fullFixture());
    const auto selected = [this] { return source.selectedSourceSlots(); };

    source.selectSource(3, Qt::NoModifier);
    EXPECT_EQ(selected(), std::set<int>{3});
    EXPECT_EQ(source.selectedSlot(), 3);
    // Shift selects the range from the anchor, 3, to the clicked slot and moves the focus there,
    // but not the anchor.
    source.selectSource(6, Qt::ShiftModifier);
    EXPECT_EQ(selected(), (std::set<int>{3, 4, 5, 6}));
    EXPECT_EQ(source.selectedSlot(), 6);
    source.selectSource(1, Qt::ShiftModifier); // the anchor stays at 3
    EXPECT_EQ(selected(), (std::set<int>{1, 2, 3}));
    // With Control as well, the range 3 to 9 is added to the existing selection, so 1 and 2 stay.
    source.selectSource(9, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_EQ(selected(), (std::set<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    source.selectSource(2, Qt::ControlModifier); // toggled off: the focus moves to the lowest
    EXPECT_FALSE(selected().contains(2));
    EXPECT_EQ(source.selectedSlot(), 1);

    source.setSourceMultiMode(true);
    source.clearSourceSelection();
    // In multi mode a plain click acts like one with Control: it adds a slot, and a second click
    // takes it off again. When the last slot goes, the focus goes with it.
    source.selectSource(20, Qt::NoModifier);
    source.selectSource(21, Qt::NoModifier);
    EXPECT_EQ(selected(), (std::set<int>{20, 21}));
    source.selectSource(20, Qt::NoModifier);
    source.selectSource(21, Qt::NoModifier);
    EXPECT_TRUE(selected().empty());
    EXPECT_FALSE(source.selectedSlot());
    source.setSourceMultiMode(false);

    // A page has 16 slots, so page 7 begins at 7 * 16 = 112 and ends at 127, the last slot of the
    // list.
    source.setSourcePage(7);
    source.selectSourcePage(SelectionScope::page, false);
    EXPECT_EQ(selected().size(), 16u);
    EXPECT_EQ(*selected().begin(), 112);
    EXPECT_EQ(source.selectedSlot(), 112);
    source.setSourcePage(0);
    // The second argument adds to the selection: slots 0 to 15 join 112 to 127, which makes 32.
    // With false the selection is replaced.
    source.selectSourcePage(SelectionScope::page, true);
    EXPECT_EQ(selected().size(), 32u);
    source.selectSourcePage(SelectionScope::all, false);
    EXPECT_EQ(selected().size(), 128u);
    EXPECT_EQ(source.sourcePage(), 0); // the selection survives the page

    // Slot numbers mean something within one set list only, so changing the list clears selection
    // and focus.
    source.setSelectedList(5);
    EXPECT_TRUE(selected().empty());
    EXPECT_FALSE(source.selectedSlot());
    EXPECT_EQ(source.sourcePage(), 0);
}

TEST_F(SourceSessionTest, TakesTheChosenSlotsInSlotOrderAndSkipsWhatTheSourceLacks) {
    loadProject();
    // With no source open there is nothing to choose from, and the result is empty, not an error.
    EXPECT_TRUE(source.chosenSlots().empty());
    open(fullFixture());
    // Clicked out of order on purpose: the result has to follow the slot numbers, not the clicks.
    for (const int slot : {7, 2, 5}) {
        source.selectSource(slot, Qt::ControlModifier);
    }
    std::vector<int> chosen;
    for (const PCGSlotSummary& summary : source.chosenSlots()) {
        chosen.push_back(summary.slot);
        EXPECT_EQ(summary.setlist, 0);
    }
    EXPECT_EQ(chosen, (std::vector<int>{2, 5, 7}));
}

TEST_F(SourceSessionTest, SearchKeepsSlotsWhoseNameOrSoundMatchesInAnyCase) {
    loadProject();
    open(searchSource().write(folder.path(), "Suche.PCG"));
    const auto matches = [this](int slot) { return source.matchesSearch(*source.slot(slot)); };
    // An empty search keeps every slot. The same slot has to drop out once "pad" is entered.
    EXPECT_TRUE(matches(2));
    source.setSearch(QStringLiteral("pad"));
    EXPECT_TRUE(matches(0));  // "Warm Pad"
    EXPECT_TRUE(matches(1));  // "Lead 3", playing combi "Pad Layer"
    EXPECT_FALSE(matches(2)); // "Bass"
    EXPECT_EQ(source.slot(1)->reference->objectName, "Pad Layer");
    EXPECT_EQ(source.sourceSetTitle(), QStringLiteral("Suche"));
    EXPECT_EQ(source.setlists()[1].second, "Zweite");
}

TEST_F(SourceSessionTest, OffersProjectSourcesFirstAndRemembersSourcesByTheirFiles) {
    fs::create_directories(folder / "A");
    fs::create_directories(folder / "B");
    // Two files with one name but different contents, so their titles can be told apart by the
    // fingerprint alone.
    const fs::path first = PCGFixture::minimal().write(folder / "A", "Live.PCG");
    const fs::path second = searchSource().write(folder / "B", "Live.PCG");
    const SourceVersion inProject{
        UUID::random(), std::string(64, '7'), "/Sets", "/Sets/Projekt.PCG", {}, {}, {}};
    SourceVersion variant = inProject;
    variant.id = UUID::random();
    variant.metadataFingerprint = std::string(64, '8');
    variant.combiVariant = CombiVariantOrigin{inProject.id, {PCGObjectKind::combi, 0, 0}};
    SourceVersion pathless = inProject;
    pathless.id = UUID::random();
    pathless.metadataFingerprint = std::string(64, '9');
    pathless.pcgLocationHint.reset();
    KronosProject stored = tessaro::test::ProjectFixture::withSetlists({"Live"});
    stored.sources = {inProject};
    fs::create_directories(folder / "Project");
    loadProject(tessaro::test::ProjectFixture::writeDocument(stored, folder / "Project"));
    // Remembered, but never offered: an own combi variant and a source without a file.
    source.rememberBrowserSource(variant);
    source.rememberBrowserSource(pathless);
    // The project's own source is offered although its file does not exist; the two remembered
    // ones are not.
    EXPECT_EQ(source.availableBrowserSources().size(), 1u);

    open(first);
    open(second);
    const std::vector<SourceVersion> offered = source.availableBrowserSources();
    ASSERT_EQ(offered.size(), 3u);
    EXPECT_EQ(offered[0].id, inProject.id);
    EXPECT_EQ(offered[1].pcgLocationHint, second.string()); // the newest remembered first
    EXPECT_EQ(offered[2].pcgLocationHint, first.string());
    EXPECT_EQ(source.browserSourceTitle(offered[0]), QStringLiteral("Projekt.PCG"));
    // Namesakes get the first 8 characters of their fingerprint, and the check mark shows which
    // source is open, here the one opened last.
    EXPECT_EQ(source.browserSourceTitle(offered[1]),
              QStringLiteral("Live.PCG \u00B7 ") +
                  QString::fromStdString(fingerprintOf(second).substr(0, 8)) + QStringLiteral(" \u2713"));
    EXPECT_EQ(source.browserSourceTitle(offered[2]),
              QStringLiteral("Live.PCG \u00B7 ") + QString::fromStdString(fingerprintOf(first).substr(0, 8)));
    // Without a path there is no file name to show, so the id serves as the title.
    EXPECT_EQ(source.browserSourceTitle(pathless), QString::fromStdString(pathless.id.toString()));

    // Removing hides the source (a project source too) and keeps every file.
    source.removeBrowserSource(offered[2]);
    source.removeBrowserSource(offered[0]);
    EXPECT_EQ(
        tasks.status(),
        QStringLiteral("Quelle aus der Auswahl entfernt. Dateien und übernommene Klänge bleiben erhalten."));
    EXPECT_EQ(source.availableBrowserSources().size(), 1u);
    // The hidden fingerprints are kept sorted, so the expected list is sorted as well instead of
    // following the order of removal.
    std::vector<std::string> hidden = {fingerprintOf(first), inProject.metadataFingerprint};
    std::sort(hidden.begin(), hidden.end());
    EXPECT_EQ(source.hiddenBrowserSources(), hidden);
    EXPECT_EQ(QString::fromUtf8(settings.data(AppSettings::hiddenBrowserSourcesKey)),
              QString::fromStdString(nlohmann::json(hidden).dump()));
    EXPECT_TRUE(fs::exists(first));
    // Hiding is a matter of the settings: the project still lists its source, even though it is no
    // longer offered.
    EXPECT_EQ(project.project()->sources, stored.sources);
    EXPECT_EQ(source.browserSourceTitle(offered[1]), QStringLiteral("Live.PCG \u2713")); // no namesake left

    // Opening a removed source again brings it back.
    open(first);
    // Opening takes just this file's fingerprint off the hidden list. Both Live.PCG files are
    // offered again, while the project's source stays hidden.
    EXPECT_EQ(source.availableBrowserSources().size(), 2u);
    EXPECT_EQ(source.hiddenBrowserSources(), std::vector<std::string>{inProject.metadataFingerprint});
}

} // namespace
} // namespace tessaro::app
