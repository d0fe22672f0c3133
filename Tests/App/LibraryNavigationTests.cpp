/*
 * Drives a LibraryController, wired to the other controllers of a window, through two flows:
 * filling an empty target library from a donor source, and revealing a sound in the library lists.
 * The base fixture holds the steps both flows share: load a document, open a source, move the
 * manual clock past the lists' wait, then wait until the task runner is idle. A spy on the status
 * signal is shared state, so the helpers that load and open clear it, and a test then reads the
 * texts of its own action. Tests of the timed path call refreshes.start() before they advance the
 * clock; others call the controller directly.
 */
#include "Project/ProjectStore.h"
#include "Tessaro/Controllers/LibraryController.h"
#include "Tests/App/AppTestSupport.h"
#include "Tests/Support/EmptyTargetFixture.h"
#include "Tests/Support/FileExpectations.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/ProjectFixture.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace tessaro::app {
namespace {

namespace fs = std::filesystem;
namespace Fixture = tessaro::test::ProjectFixture;
using std::chrono::milliseconds;
using tessaro::test::PCGFixture;

// Compared word for word. While a preparation runs, this text is also what the target list shows
// in place of its rows.
const QString kLibraryPreparing = QStringLiteral("Leere Program-/Combi-Bibliothek wird vorbereitet …");
const QString kLibraryPrepared =
    QStringLiteral("Zielbibliothek bereit. Quelle auf einen Zielplatz ziehen oder kopieren und einfügen.");

PCGObjectAddress revealedProgram(int bank, int index) {
    return {PCGObjectKind::program, bank, index};
}

// The window's controllers come in as a base class, so they are constructed before the members
// below that are built from them.
class LibraryNavigationTest : public ::testing::Test, protected test::WindowControllers {
protected:
    // Declared ahead of refreshes, which is built with it; library in turn needs refreshes.
    // Members are initialised in declaration order, so keep this sequence.
    test::ManualRefreshClock clock;
    WindowRefreshes refreshes{tasks, project, source, presenter, exportWorkflow, clock};
    LibraryController library{tasks, project, source, navigation, details, exportWorkflow, refreshes};
    QSignalSpy statuses{&tasks, &TaskRunner::statusChanged};

    // A timeout is recorded as a fatal failure but returns from this helper only; the calling test
    // runs on.
    void idle() { ASSERT_TRUE(test::waitFor([this] { return !tasks.loading(); })); }

    // Takes the route of a command line with --project. The texts of the load itself are dropped
    // from the spy.
    void loadDocument(const fs::path& document) {
        ASSERT_TRUE(loadProject({"Tessaro", "--project", document.string()}));
        statuses.clear();
    }

    // The project flagged emptyTarget whose one source is the empty-target source, not yet opened.
    void loadEmptyTargetProject() {
        fs::create_directories(folder / "Sources");
        fs::create_directories(folder / "Project");
        loadDocument(tessaro::test::writeEmptyTargetProject(folder / "Sources", folder / "Project"));
    }

    // Returns with the file read and the spy empty, so later texts come from what the test does
    // next.
    void openSource(const fs::path& file) {
        source.open(file, std::nullopt);
        idle();
        statuses.clear();
    }

    // Lets the source lists' wait pass; their last step prepares the empty library.
    void refreshSourceLists() {
        clock.advance(milliseconds(250));
        // Both flags must be down, as either one alone can drop while the other part of the source
        // side is still loading.
        ASSERT_TRUE(test::waitFor([this] {
            return !library.loading(LibrarySide::source) && !library.secondaryLoading(LibrarySide::source);
        }));
        // Delivers events still queued when the lists finish. Without it idle() could return
        // before a preparation started from there has begun.
        QCoreApplication::processEvents();
        idle();
    }

    // The detail must exist afterwards, because reveal() dereferences it.
    void openDetail(const PCGObjectAddress& address, const fs::path& file) {
        details.openProgram(address, file, std::nullopt, std::nullopt);
        idle();
        ASSERT_TRUE(details.detail());
        statuses.clear();
    }

    // Without an address the detail's own sound is shown. A successful reveal closes the detail,
    // so call openDetail() again before the next one.
    void reveal(std::optional<PCGObjectAddress> address = std::nullopt) {
        library.showSoundInLibrary(*details.detail(), address);
        idle();
    }

    QStringList statusTexts() const { return test::statusTexts(statuses); }
};

// MARK: - Empty target library

TEST_F(LibraryNavigationTest, AnEmptyTargetGetsItsLibraryFromTheOpenSourceOnceAndWithoutAnUndoStep) {
    loadEmptyTargetProject();
    openSource(tessaro::test::emptyTargetSource().write(folder.path(), "Donor.PCG"));
    // Kept to show later that the opened file, and not the project's own source, was taken in as
    // donor.
    const UUID donor = source.sourceVersion()->id;
    const UUID tokenBefore = library.comparisonRefresh();
    const std::size_t undoSteps = project.undoProjects().size();
    // Started only after the donor is open and the token and undo count are read, so the changes
    // checked below come from the list refresh.
    refreshes.start();
    refreshSourceLists();

    EXPECT_EQ(statusTexts(), (QStringList{kLibraryPreparing, kLibraryPrepared}));
    const KronosProject& prepared = *project.project();
    EXPECT_TRUE(prepared.fullSetBaseSourceID.has_value());
    EXPECT_FALSE(prepared.emptyTarget);
    EXPECT_TRUE(std::any_of(prepared.sources.begin(), prepared.sources.end(),
                            [&donor](const SourceVersion& version) { return version.id == donor; }));
    EXPECT_EQ(project.undoProjects().size(), undoSteps);
    EXPECT_NE(library.comparisonRefresh(), tokenBefore);

    // The new token rebuilt the source lists and ran the preparation again: the base stops it, as it
    // stops another source.
    refreshSourceLists();
    // openSource() empties the spy, so the check below covers what follows the opening of the
    // third file.
    openSource(tessaro::test::emptyTargetSource().write(folder.path(), "Third.PCG"));
    refreshSourceLists();
    EXPECT_TRUE(statusTexts().isEmpty());
    EXPECT_EQ(project.project()->fullSetBaseSourceID, prepared.fullSetBaseSourceID);
}

TEST_F(LibraryNavigationTest, WithoutAnOpenSourceTheProjectsOwnSourceDonates) {
    loadEmptyTargetProject();
    // Called directly with no source open, which leaves the project's single source as the only
    // candidate.
    library.prepareEmptyLibrary();
    idle();
    EXPECT_EQ(statusTexts(), (QStringList{kLibraryPreparing, kLibraryPrepared}));
    EXPECT_TRUE(project.project()->fullSetBaseSourceID.has_value());
}

TEST_F(LibraryNavigationTest, NothingIsPreparedWithoutAnOwnEmptyTargetOrADonor) {
    ASSERT_TRUE(loadProject());
    statuses.clear();
    // A project without its own empty target.
    KronosProject plain = *project.project();
    // This project does have a PCG source, so the cleared flag alone has to stop the preparation.
    plain.emptyTarget = false;
    plain.sources = {Fixture::pcgSource(folder / "Plain.PCG")};
    project.adoptReloadedProject(plain);
    library.prepareEmptyLibrary();
    // An empty target whose only source is an own combi variant, and no source open.
    KronosProject variantOnly = plain;
    variantOnly.emptyTarget = true;
    SourceVersion variant = Fixture::pcgSource(folder / "Variant.PCG");
    // Apart from its file name and id, the source is built like the plain one; the variant origin
    // is what rules it out as a donor.
    variant.combiVariant = CombiVariantOrigin{UUID::random(), {PCGObjectKind::combi, 0, 0}};
    variantOnly.sources = {variant};
    project.adoptReloadedProject(variantOnly);
    library.prepareEmptyLibrary();

    // Checked without idle() first: the refusal has to come within the call, before any task
    // starts.
    EXPECT_FALSE(tasks.loading());
    EXPECT_TRUE(statusTexts().isEmpty());
    EXPECT_FALSE(project.project()->fullSetBaseSourceID.has_value());
}

TEST_F(LibraryNavigationTest, ABusyWindowPreparesNothing) {
    loadEmptyTargetProject();
    {
        // The runner counts as busy until the end of this block. Waiting after it would expose a
        // request that had been queued instead of dropped.
        test::PoolHold hold(tasks);
        library.prepareEmptyLibrary();
    }
    idle();
    EXPECT_TRUE(statusTexts().isEmpty());
    EXPECT_FALSE(project.project()->fullSetBaseSourceID.has_value());
}

TEST_F(LibraryNavigationTest, AFailedPromotionSaysWhyInTheLibraryAndLeavesTheStatusLineAndTheProject) {
    loadEmptyTargetProject();
    // The window shows a state the file does not hold: the promotion refuses it.
    KronosProject shown = *project.project();
    shown.draftSetlists.at(0).name = "Anders";
    project.adoptReloadedProject(shown);
    // Gives the status line a known text, so its return after the failure can be seen.
    tasks.setStatus(QStringLiteral("Bereit."));
    statuses.clear();
    library.prepareEmptyLibrary();
    // Read before idle(), because the text has to change in the call itself and is replaced once
    // the task ends.
    EXPECT_EQ(library.emptyText(LibrarySide::target), kLibraryPreparing);
    idle();
    // The second entry is the earlier line put back; the reason for the failure goes to the target
    // list instead.
    EXPECT_EQ(statusTexts(), (QStringList{kLibraryPreparing, QStringLiteral("Bereit.")}));
    EXPECT_EQ(
        library.emptyText(LibrarySide::target),
        QStringLiteral("Leere Zielbibliothek aus „Source.PCG“ nicht vorbereitet: Das Zielset hat sich seit "
                       "der Prüfung geändert. Bitte die Aktion mit dem aktuellen Stand erneut starten."));
    EXPECT_EQ(*project.project(), shown);
}

TEST_F(LibraryNavigationTest, ARefusedDonorLeavesNothingBehindAndIsNotTriedAgainUntilTheProjectChanges) {
    // An empty target of the project's own and no source of it: only an opened file can donate, and these
    // banks of sounds hold none of the records an empty base is made from.
    KronosProject stored = Fixture::withSetlists({"Mein Set"});
    stored.sources.clear();
    stored.emptyTarget = true;
    fs::create_directories(folder / "Project");
    fs::create_directories(folder / "Card");
    const fs::path document = Fixture::writeDocument(stored, folder / "Project");
    loadDocument(document);
    const fs::path live = tessaro::test::soundBankFixture({17}, {0}).write(folder / "Card", "Live.PCG");
    // Differs from the first file by bank 18, which makes it a second donor with its own refusal.
    const fs::path other = tessaro::test::soundBankFixture({17, 18}, {0}).write(folder / "Card", "Other.PCG");
    // Taken after the load, so any file an attempt leaves in the project folder shows up as a
    // difference.
    const auto before = tessaro::test::folderTree(folder / "Project");
    refreshes.start();
    // Does not use openSource(), since the status text has to be read between the opening and the
    // clearing of the spy.
    const auto openAndList = [&](const fs::path& file) {
        source.open(file, std::nullopt);
        idle();
        const QString opened = tasks.status();
        statuses.clear();
        refreshSourceLists();
        // Whatever the library did, the status line still says what the opening did.
        EXPECT_EQ(tasks.status(), opened);
    };

    openAndList(live);
    // value(0) yields an empty string for an empty list, so a missing attempt fails the comparison
    // instead of reading out of range.
    EXPECT_EQ(statusTexts().value(0), kLibraryPreparing);
    const QString refusal = QStringLiteral(
        "Leere Zielbibliothek aus „Live.PCG“ nicht vorbereitet: Die Quellen enthalten noch keine "
        "geeigneten HD-1-/AL-1- und Ressourcen-Datensätze für die leere Zielbasis.");
    EXPECT_EQ(library.emptyText(LibrarySide::target), refusal);
    EXPECT_EQ(tessaro::test::folderTree(folder / "Project"), before);

    openAndList(other);
    EXPECT_TRUE(statusTexts().contains(kLibraryPreparing));
    // Both refusals must be remembered side by side. If only the latest were kept, opening Live
    // after Other would start a new attempt in round 0.
    for (int round = 0; round < 3; ++round) {
        openAndList(live);
        EXPECT_FALSE(statusTexts().contains(kLibraryPreparing)) << "round " << round;
        EXPECT_EQ(library.emptyText(LibrarySide::target), refusal);
        openAndList(other);
        EXPECT_FALSE(statusTexts().contains(kLibraryPreparing)) << "round " << round;
        EXPECT_EQ(tessaro::test::folderTree(folder / "Project"), before) << "round " << round;
    }

    // Another state of the project may take templates from elsewhere: the donor is tried again.
    stored.draftSetlists.at(0).name = "Anders";
    // The file is written first and the project then loaded from it, so the shown state and the
    // stored one agree; a mismatch would be a reason for refusal of its own.
    Fixture::writeDocument(stored, folder / "Project");
    project.adoptReloadedProject(ProjectStore::load(document));
    openAndList(live);
    EXPECT_TRUE(statusTexts().contains(kLibraryPreparing));
}

TEST_F(LibraryNavigationTest, ThePreparationWaitsForTheAllocationsOwnEmptyBase) {
    loadEmptyTargetProject();
    exportWorkflow.setAutomaticAllocationBusy(true);
    library.prepareEmptyLibrary();
    EXPECT_FALSE(tasks.loading());
    EXPECT_TRUE(statusTexts().isEmpty());

    // Clearing the flag is enough to start the postponed preparation; no second call is made.
    exportWorkflow.setAutomaticAllocationBusy(false);
    idle();
    EXPECT_EQ(statusTexts(), (QStringList{kLibraryPreparing, kLibraryPrepared}));
    EXPECT_TRUE(project.project()->fullSetBaseSourceID.has_value());
}

// MARK: - Reveal

class LibraryRevealTest : public LibraryNavigationTest {
protected:
    fs::path pcg;
    // Fixed up front so that the stored source, its slots and the expected row id share one value.
    UUID sourceID = UUID::random();

    // A project whose only source is a PCG with program bank 17 where it lies, its set list playing
    // programs 17/1 ("Eins") and 17/2.
    void loadNamedSounds() {
        PCGFixture fixture = tessaro::test::soundBankFixture({17}, {0});
        fixture.setProgramName(17, 1, "Eins");
        fixture.setProgramName(17, 2, "Zwei");
        // Gets no slot below, so this program can be found in the file but not among the set
        // list's sounds.
        fixture.setProgramName(17, 9, "Neun");
        pcg = fixture.write(folder.path(), "Live.PCG");
        KronosProject stored = Fixture::withSetlists({"Live"});
        stored.sources = {Fixture::pcgSource(pcg, sourceID)};
        // Adds two slots, both pointing to bank 17 of the source, with index 1 and 2.
        for (int index : {1, 2}) {
            tessaro::test::FixtureSlotControl control;
            control.kind = 1;
            control.bankID = 17;
            control.index = index;
            stored.draftSetlists[0].slots.push_back(Fixture::sourceSlot(sourceID, "Slot", 0, index, control));
        }
        fs::create_directories(folder / "Project");
        loadDocument(Fixture::writeDocument(stored, folder / "Project"));
    }

    // State after a successful reveal: detail closed, search empty, and the bank filter, selection
    // and reveal all agreeing on one row.
    void expectRevealed(const std::string& rowID, std::int64_t bank) {
        EXPECT_FALSE(details.detail());
        EXPECT_EQ(library.search(LibrarySide::target), QString());
        EXPECT_EQ(library.bank(LibrarySide::target), bank);
        EXPECT_EQ(library.selection(LibrarySide::target), std::set<std::string>{rowID});
        EXPECT_TRUE(library.libraryFocusTarget());
        // Stops here when there is no reveal, as the next lines dereference it.
        ASSERT_TRUE(library.libraryListReveal());
        EXPECT_EQ(library.libraryListReveal()->rowID, rowID);
        EXPECT_EQ(library.libraryListReveal()->bank, bank);
    }
};

TEST_F(LibraryRevealTest, WithoutProjectTheSoundIsShownInItsOwnFileUntilTheRowsArrive) {
    PCGFixture fixture = tessaro::test::soundBankFixture({17}, {0});
    fixture.setProgramName(17, 9, "Neun");
    pcg = fixture.write(folder.path(), "Bank.PCG");
    openDetail(revealedProgram(17, 9), pcg);
    // Starts in another section, so the switch to programs is visible.
    navigation.showSection(WorkspaceSection::setlists);
    reveal();

    EXPECT_EQ(statusTexts(),
              QStringList{QStringLiteral("Klang im PCG-Bestand markiert; noch nicht im Zielprojekt vorhanden.")});
    EXPECT_EQ(library.comparisonMode(), 1);
    EXPECT_EQ(library.comparisonPCGURL(), pcg);
    EXPECT_EQ(navigation.section(), WorkspaceSection::programs);
    // With no project source to name, the row id begins with the file path.
    const std::string rowID = pcg.string() + "/" + structuredText(revealedProgram(17, 9));
    expectRevealed(rowID, 17);
    // The refreshes have not started, so the list cannot hold the row yet and the reveal has to
    // wait for it.
    EXPECT_TRUE(library.libraryListReveal()->pending);

    // The target list is rebuilt for the file: once it holds the row, the reveal is applied.
    refreshes.start();
    clock.advance(milliseconds(250));
    ASSERT_TRUE(test::waitFor([this] { return !library.loading(LibrarySide::target); }));
    expectRevealed(rowID, 17);
    EXPECT_FALSE(library.libraryListReveal()->pending);
    ASSERT_TRUE(library.model(LibrarySide::target).position(rowID));

    // Its own filters keep it; a typed search forgets it.
    library.setBank(LibrarySide::target, -1);
    library.setSelection(LibrarySide::target, {});
    EXPECT_TRUE(library.libraryListReveal());
    // The text would match "Neun", yet typing any search is enough to drop the reveal.
    library.setSearch(LibrarySide::target, QStringLiteral("Ne"));
    EXPECT_FALSE(library.libraryListReveal());
}

TEST_F(LibraryRevealTest, ASoundOfTheProjectIsMarkedInTheTargetLibrary) {
    loadNamedSounds();
    openDetail(revealedProgram(17, 1), pcg);
    ASSERT_EQ(details.detail()->sourceID, sourceID);
    // Set away from 0 first, so that the reveal has to switch it back.
    library.setComparisonMode(1);
    reveal();

    EXPECT_EQ(statusTexts(), QStringList{QStringLiteral("Klang in der Zielbibliothek markiert.")});
    EXPECT_EQ(library.comparisonMode(), 0);
    ASSERT_TRUE(library.libraryListReveal());
    const QString firstToken = library.libraryListReveal()->token;
    // The row id is taken from the reveal itself; this checks that the selection agrees with it,
    // not how the id is spelled.
    expectRevealed(library.libraryListReveal()->rowID, 17);

    // Revealing the same sound again brings a new token, so the list scrolls again.
    openDetail(revealedProgram(17, 1), pcg);
    EXPECT_FALSE(library.libraryListReveal()); // another sound opened forgets the reveal
    reveal();
    ASSERT_TRUE(library.libraryListReveal());
    EXPECT_NE(library.libraryListReveal()->token, firstToken);
}

TEST_F(LibraryRevealTest, SoundsInNoListAndProjectsChangedMeanwhileChangeNoFilter) {
    loadNamedSounds();
    openDetail(revealedProgram(17, 1), pcg);

    reveal(revealedProgram(30, 5)); // a bank the file does not have
    EXPECT_EQ(statusTexts(), QStringList{QStringLiteral("Dieser Klang ist in der Bibliothek nicht vorhanden.")});
    EXPECT_TRUE(details.detail());
    EXPECT_FALSE(library.libraryListReveal());

    statuses.clear();
    // Called without the wait in reveal(), so that the edit below lands while the request is still
    // open.
    library.showSoundInLibrary(*details.detail());
    KronosProject edited = *project.project();
    edited.draftSetlists.at(0).name = "Während";
    project.adoptReloadedProject(edited);
    idle();
    EXPECT_EQ(statusTexts(), QStringList{QStringLiteral("Liste nicht geöffnet: Das Projekt wurde inzwischen "
                                                        "geändert. Bitte erneut prüfen.")});
    EXPECT_TRUE(details.detail());
    EXPECT_FALSE(library.libraryListReveal());
    // The bank filter still has its unset value of -1, although the sound lies in bank 17.
    EXPECT_EQ(library.bank(LibrarySide::target), -1);
}

TEST_F(LibraryRevealTest, ATimbresProgramOpensProgramsAndABusyWindowIgnoresTheRequest) {
    loadNamedSounds();
    openDetail({PCGObjectKind::combi, 0, 0}, pcg);
    navigation.showSection(WorkspaceSection::combis);
    {
        test::PoolHold hold(tasks);
        // Not through reveal(), whose wait for an idle runner could not end while the hold lasts.
        library.showSoundInLibrary(*details.detail(), revealedProgram(17, 9));
        EXPECT_EQ(navigation.section(), WorkspaceSection::combis);
    }
    idle();
    EXPECT_TRUE(statusTexts().isEmpty());

    reveal(revealedProgram(17, 9)); // not in the set list: found in the file
    EXPECT_EQ(navigation.section(), WorkspaceSection::programs);
    EXPECT_EQ(library.comparisonMode(), 1);
    // The file belongs to a project source here, so the row id begins with the source's id and not
    // with the path.
    expectRevealed(sourceID.toString() + "/" + structuredText(revealedProgram(17, 9)), 17);
}

} // namespace
} // namespace tessaro::app
