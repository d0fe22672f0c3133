#pragma once

// The controllers' headers come first: they bring Qt's headers, without which Qt's moc cannot read the
// standard <concepts> that the core's headers include.
#include "Browser/SoundBrowserDisplayHistory.h"
#include "Browser/SoundBrowserInventory.h"
#include "TargetLibrary/SecondaryBrowserInventory.h"
#include "Tessaro/Export/ExportWorkflow.h"
#include "Tessaro/Library/EmptyLibraryRefusals.h"
#include "Tessaro/Library/LibraryPaneLines.h"
#include "Tessaro/Refreshes/WindowRefreshes.h"
#include "Tessaro/Session/ProjectSession.h"
#include "Tessaro/Session/SourceSession.h"
#include "Tessaro/Session/TaskRunner.h"
#include "Tessaro/Session/WorkspaceGuard.h"
#include "Tessaro/Session/WorkspaceNavigation.h"
#include "Tessaro/Workspace/SoundDetails.h"
#include "Tessaro/Workspace/WorkspacePresenter.h"

#include <QAbstractTableModel>
#include <QObject>
#include <QString>
#include <array>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tessaro::app {

// The two sides of the library workspace: the open source on the left, the compared target on the right.
enum class LibrarySide { source, target };

class LibraryController;

// The shown rows of one library pane as a table: "Name" (the name, the "Frei" badge and the detail line),
// the catalog address, the target address and the details column. Filled by the controller whenever what
// the pane shows changed; texts are translated when shown.
class SoundLibraryModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { nameColumn, catalogColumn, targetColumn, detailsColumn, columnTotal };
    // Extra data of the name column, besides the display text (the name).
    static constexpr int detailRole = Qt::UserRole + 1; // the detail line, verbatim
    static constexpr int freeRole = Qt::UserRole + 2;   // whether the "Frei" badge shows
    static constexpr int rowIDRole = Qt::UserRole + 3;  // the row's id, in every column
    static constexpr int toneRole = Qt::UserRole + 4;   // LibraryTargetTone of the target column

    SoundLibraryModel(const LibraryController& library, LibrarySide side, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    const std::vector<LibraryPaneLine>& lines() const noexcept { return lines_; }
    // The table position of the row with id `rowID`; none when it is not shown.
    std::optional<int> position(const std::string& rowID) const;

    // Takes the lines and the column titles anew.
    void reset(std::vector<LibraryPaneLine> lines);

private:
    const LibraryController& library_;
    LibrarySide side_;
    std::vector<LibraryPaneLine> lines_;
};

// One entry of the "Zielquelle" picker: its German text (shown verbatim when `verbatim`) and the source
// it chooses (none for "Ziel wählen").
struct ComparisonSourceEntry {
    QString text;
    bool verbatim = false;
    std::optional<UUID> value;

    bool operator==(const ComparisonSourceEntry&) const = default;
};

// A request to show one row of the target list: made by showSoundInLibrary, taken again by every refresh of
// the target rows until they hold the row (then no longer pending), and handed by the target pane to its
// scroll memory, which scrolls once per token. A search typed, another bank or another selection in the
// target pane, another section or another sound opened forgets it.
struct LibraryListReveal {
    QString token;     // fresh for each reveal
    std::string rowID; // the SoundBrowserRow id of the row
    std::int64_t bank = -1;
    bool pending = true;

    bool operator==(const LibraryListReveal&) const = default;
};

// The library workspace of the "Programs" and "Combis" sections: what the right-hand side compares with
// ("Mein Projekt" or a "Ziel-PCG"), the two panes' searches, bank filters and selections, and the rows of
// both sides, which the window's keyed refreshes rebuild in the background, dropping every result that no
// longer belongs to what the window shows. Interface thread only.
class LibraryController : public QObject {
    Q_OBJECT

public:
    static constexpr std::ptrdiff_t kDisplayHistoryLimit = 8;

    // Registers its steps with `refreshes` and gives it the comparison's parts of the browser keys.
    LibraryController(TaskRunner& tasks, ProjectSession& project, SourceSession& source,
                      WorkspaceNavigation& navigation, SoundDetails& details, ExportWorkflow& exports,
                      WindowRefreshes& refreshes, QObject* parent = nullptr);
    ~LibraryController() override;

    // The comparison. Mode 0 compares with the working project ("Mein Projekt"), mode 1 with a PCG file
    // ("Ziel-PCG"). Nothing of it is stored.
    int comparisonMode() const noexcept { return comparisonMode_; }
    void setComparisonMode(int mode);
    const std::optional<UUID>& comparisonSourceID() const noexcept { return comparisonSourceID_; }
    const std::optional<std::filesystem::path>& comparisonPCGURL() const noexcept {
        return comparisonPCGURL_;
    }
    const UUID& comparisonRefresh() const noexcept { return comparisonRefresh_; }
    // "Beide Bestände aktualisieren": a new token reloads both sides.
    void refreshComparison();
    // An entry of "Zielquelle": compares with that source (none for "Ziel wählen") instead of a file.
    void chooseComparisonSource(const std::optional<UUID>& sourceID);
    // "Projektquelle wählen": forgets the opened file, so that "Zielquelle" decides again.
    void useProjectSource();
    // The PCG file the target side shows in mode 1: the opened file, else the chosen source's file (the
    // chosen source, the saved export base, the export target, the first plain source, the first of them
    // that exists); none when that source has no file.
    std::optional<std::filesystem::path> comparisonURL() const;
    // The entries of "Zielquelle" and the one it shows as chosen.
    std::vector<ComparisonSourceEntry> comparisonSourceEntries() const;
    std::optional<UUID> comparisonSourceSelection() const;

    // "Ziel-PCG öffnen …": asks for a file through the chooser the window gives; a chosen file goes to
    // comparisonPCGChosen.
    using FileChooser =
        std::function<void(const QString& title, std::function<void(const std::filesystem::path&)>)>;
    void setFileChooser(FileChooser chooser) { chooser_ = std::move(chooser); }
    void chooseComparisonPCG();
    // A file ending in ".pcg" in any letter case becomes the compared file in mode 1; any other only says
    // "Bitte eine PCG-Datei als Ziel auswählen." in the status line.
    void comparisonPCGChosen(const std::filesystem::path& file);

    // Programs in every section but "Combis".
    PCGObjectKind libraryKind() const noexcept;
    // Whether the library's edit commands act on the target pane.
    bool libraryFocusTarget() const noexcept { return focusTarget_; }
    void setLibraryFocusTarget(bool target);

    // A pane's search, bank filter (-1 for every bank) and selected row ids. A non-empty selection moves
    // the focus to its pane; an emptied one leaves the focus where it is. A change of section resets both
    // bank filters and empties both selections.
    const QString& search(LibrarySide side) const { return pane(side).search; }
    void setSearch(LibrarySide side, const QString& search);
    std::int64_t bank(LibrarySide side) const { return pane(side).bank; }
    void setBank(LibrarySide side, std::int64_t bank);
    const std::set<std::string>& selection(LibrarySide side) const { return pane(side).selection; }
    void setSelection(LibrarySide side, std::set<std::string> selection);

    // The rows of a side as last accepted, their issue texts (or the one text of a failed build) and
    // whether newer ones are awaited.
    const std::vector<SoundBrowserRow>& rows(LibrarySide side) const { return lists(side).rows; }
    const std::vector<std::string>& issues(LibrarySide side) const { return lists(side).issues; }
    bool loading(LibrarySide side) const { return lists(side).loading; }
    const std::vector<SecondaryBrowserRow>& secondaryRows(LibrarySide side) const {
        return lists(side).secondaryRows;
    }
    const std::vector<std::string>& secondaryIssues(LibrarySide side) const {
        return lists(side).secondaryIssues;
    }
    bool secondaryLoading(LibrarySide side) const { return lists(side).secondaryLoading; }
    const SoundBrowserDisplayHistory& displayHistory() const noexcept { return history_; }
    // Shows a sound just copied into the project's target library without rebuilding the list: the row
    // replaces any row of its id, and the rows are ordered by address again (combis first, then bank and
    // index; equal addresses keep their order). The selections stay.
    void acceptPinnedRow(SoundBrowserRow row);

    // The details of a row's sound (by its catalog address in its own file); an emptied place only says
    // so in the status line.
    void openBrowserSound(const SoundBrowserRow& row);
    // The key of what a side shows, which changes whenever its rows are rebuilt.
    QString browserKey(LibrarySide side) const;

    // The target addresses the sounds not yet placed will have, computed on every call.
    PlannedAddresses plannedBrowserAddresses() const;

    // What a pane shows: the context its lines are made in, the bank menu and the texts around the table.
    LibraryPaneContext paneContext(LibrarySide side, const PlannedAddresses& planned) const;
    const std::vector<std::int64_t>& paneBanks(LibrarySide side) const { return banks_[index(side)]; }
    SoundLibraryModel& model(LibrarySide side) { return *models_[index(side)]; }
    // The pane's subtitle in German, and whether it is shown verbatim (a file name).
    std::pair<QString, bool> paneSubtitle(LibrarySide side) const;
    // The titles of the address columns, translated.
    QString catalogColumnTitle(LibrarySide side) const;
    QString targetColumnTitle(LibrarySide side) const;
    // "Noch kein Bestand geladen.", "Keine passenden Einträge." or nothing (while loading, or rows shown).
    // An empty target list of "Mein Projekt" says instead that its empty library is being prepared, or why
    // it could not be prepared from the donor it would be prepared from now ("Leere Zielbibliothek aus „…“
    // nicht vorbereitet: " and the reason).
    QString emptyText(LibrarySide side) const;
    // The pane's scroll scope: what it shows, its filters and its search.
    QString scrollScope(LibrarySide side) const;

    // Gives a project with an empty target of its own and no whole-set base its target library: the open
    // source (else the project's first source that is no combi variant) donates a new empty target set,
    // committed as the project's base and taken without an undo step; both lists then reload.
    // "Leere Program-/Combi-Bibliothek wird vorbereitet …", then "Zielbibliothek bereit. …". A failure is
    // no step of the user's: the status line goes back to what it said before, and the target list's
    // empty state names the donor and the reason; that donor is not tried again until its file or the
    // project document changes. Silently nothing while work runs, without such a project, its file or a
    // donor; while the automatic allocation prepares a target of its own it waits for it to end, since two
    // commits started from the same project would refuse each other. Runs after each rebuild of the source
    // lists.
    void prepareEmptyLibrary();

    // "In Liste anzeigen": looks the sound `address` (the detail's own when absent) up in the working
    // project's target library, else in the detail's own PCG, then closes the detail and shows the row
    // selected in the target list ("Mein Projekt" or that file as "Ziel-PCG") with its bank as filter.
    // Ignored while work runs; passes the unsaved-changes guard; busy until the search ends.
    void showSoundInLibrary(const SoundDetail& detail, std::optional<PCGObjectAddress> address = std::nullopt);
    // Sets the target pane's search, bank and selection again for a pending reveal once the target rows
    // hold its row; nothing otherwise.
    void applyLibraryListReveal();
    // Shows the target rows with the names `project` gives them after a rename committed in place of
    // `prior`, at once and without reading anything; the next rebuild confirms them.
    void relabelTargetRows(const KronosProject& project, const KronosProject& prior);
    const std::optional<LibraryListReveal>& libraryListReveal() const noexcept { return reveal_; }

Q_SIGNALS:
    // Emitted after the comparison (mode, source, file or token) changed.
    void comparisonChanged();
    // Emitted after what a pane shows changed: its rows, issues, loading flag, search, bank or selection.
    void paneChanged(tessaro::app::LibrarySide side);
    // Emitted after a side's program and combi rows were replaced by a built or remembered inventory.
    void rowsApplied(tessaro::app::LibrarySide side);
    // Emitted after libraryFocusTarget changed.
    void focusChanged();

private:
    struct PaneState {
        QString search;
        std::int64_t bank = -1;
        std::set<std::string> selection;
    };
    struct SideLists {
        std::vector<SoundBrowserRow> rows;
        std::vector<std::string> issues;
        std::vector<SecondaryBrowserRow> secondaryRows;
        std::vector<std::string> secondaryIssues;
        bool loading = false;
        bool secondaryLoading = false;
        std::optional<QString> context;
        UUID request = UUID::random();
        UUID secondaryRequest = UUID::random();
    };
    // What a run of a side noted when it began, and what its program and combi step accepted.
    struct SideRun {
        int mode = 0;
        std::shared_ptr<const KronosProject> project; // the session's shared value, never a copy
        std::optional<std::filesystem::path> projectURL;
        // Kept only where the wave-sequence and drum-kit step needs it: the project's own target list.
        std::shared_ptr<const SoundBrowserInventory> accepted;
    };
    // One build, with what it noted when it started.
    struct Build {
        LibrarySide side = LibrarySide::source;
        UUID request;
        int mode = 0;
        std::shared_ptr<const KronosProject> project;
        std::optional<std::filesystem::path> projectURL;
        std::optional<std::filesystem::path> file;
        std::optional<UUID> sourceID;
        QString key;
    };

    static std::size_t index(LibrarySide side) { return side == LibrarySide::source ? 0 : 1; }
    PaneState& pane(LibrarySide side) { return panes_[index(side)]; }
    const PaneState& pane(LibrarySide side) const { return panes_[index(side)]; }
    SideLists& lists(LibrarySide side) { return lists_[index(side)]; }
    const SideLists& lists(LibrarySide side) const { return lists_[index(side)]; }

    void comparisonStateChanged();
    void sectionChanged();
    void historyRestored();
    // A run of a side begins its wait: notes what it starts from, empties the side when it shows
    // something else now and marks it loading.
    void runWaiting(LibrarySide side);
    QString contextText(LibrarySide side) const;
    std::optional<UUID> targetSourceID(const std::optional<std::filesystem::path>& file) const;
    // The project, its file and the mode still equal what the build noted.
    bool sameProjectState(int mode, const std::shared_ptr<const KronosProject>& project,
                          const std::optional<std::filesystem::path>& projectURL) const;
    bool sameProjectState(const SideRun& run) const;
    // A build of `side` from what the window shows now.
    Build newBuild(LibrarySide side) const;
    // The pool's part of a step: `make` builds the inventory; on the interface thread `built` or `failed`
    // takes the outcome (a cancellation ends the refresh).
    template <typename Inventory>
    RefreshWork buildWork(Build build, std::function<Inventory(const Build&)> make,
                          void (LibraryController::*built)(const Build&, Inventory),
                          void (LibraryController::*failed)(const Build&, std::exception_ptr));
    RefreshWork soundStep(LibrarySide side);
    RefreshWork secondaryStep(LibrarySide side);
    bool soundBuildApplies(const Build& build) const;
    void applySoundInventory(const Build& build, SoundBrowserInventory inventory);
    void applySoundFailure(const Build& build, std::exception_ptr error);
    bool secondaryBuildApplies(const Build& build) const;
    void applySecondaryInventory(const Build& build, SecondaryBrowserInventory inventory);
    void applySecondaryFailure(const Build& build, std::exception_ptr error);
    void showRows(LibrarySide side, std::vector<SoundBrowserRow> rows, std::vector<std::string> issues);
    // Makes the pane's lines anew, and its bank menu unless only the search changed.
    void updatePane(LibrarySide side, bool banks = true);
    // updatePane once the delivery under way has ended, however often it is asked for meanwhile: one
    // change of the project changes the export's state and the refresh keys and marks the lists loading,
    // each asking for the same lines, which a large target takes milliseconds to make. Only for changes
    // that leave the rows as they are: the lines point into them.
    void updatePaneSoon(LibrarySide side);
    void updatePendingPanes();
    void revealSound(const SoundDetail& detail, const PCGObjectAddress& wanted);
    void showRevealedRow(const SoundBrowserRow& row, bool inTarget, const SoundDetail& detail,
                         const PCGObjectAddress& wanted);
    void forgetReveal();
    // The source an empty target library is prepared from: the open one, else the project's first source
    // that is no combi variant.
    std::optional<SourceVersion> emptyLibraryDonor() const;

    TaskRunner& tasks_;
    ProjectSession& project_;
    SourceSession& source_;
    WorkspaceNavigation& navigation_;
    SoundDetails& details_;
    ExportWorkflow& exports_;
    WindowRefreshes& refreshes_;
    FileChooser chooser_;

    int comparisonMode_ = 0;
    std::optional<UUID> comparisonSourceID_;
    std::optional<std::filesystem::path> comparisonPCGURL_;
    UUID comparisonRefresh_ = UUID::random();
    bool focusTarget_ = false;
    WorkspaceSection section_;
    std::array<PaneState, 2> panes_{};
    std::array<SideLists, 2> lists_{};
    std::array<SideRun, 2> runs_{};
    SoundBrowserDisplayHistory history_{kDisplayHistoryLimit};
    std::array<std::unique_ptr<SoundLibraryModel>, 2> models_;
    std::array<std::vector<std::int64_t>, 2> banks_; // the bank menus, made with the models' lines
    std::array<bool, 2> panePending_{};              // asked for by updatePaneSoon, not yet made
    bool paneUpdateQueued_ = false;
    std::optional<LibraryListReveal> reveal_;
    // The empty library waits for the automatic allocation to end.
    bool emptyLibraryDeferred_ = false;
    bool preparingEmptyLibrary_ = false;
    EmptyLibraryRefusals emptyLibraryRefusals_;
};

} // namespace tessaro::app
