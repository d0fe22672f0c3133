#pragma once

// The controllers' headers come first: they bring Qt's headers, without which Qt's moc cannot read the
// standard <concepts> that the core's headers include.
#include "Document/KronosProject.h"
#include "Library/LibraryEditRequest.h"
#include "PCG/PCGSecondaryAddress.h"
#include "TargetLibrary/SecondaryBrowserInventory.h"
#include "TargetLibrary/SecondaryLibraryRequest.h"
#include "Tessaro/Library/LibraryController.h"
#include "Tessaro/Library/LibraryEditing.h"
#include "Tessaro/Session/TaskRunner.h"

#include <QAbstractTableModel>
#include <QObject>
#include <QString>
#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tessaro::app {

class ExportWorkflow;
class ProjectSession;
class SourceSession;

// What the drum-kit and wave-sequence lists are shown from, taken afresh from the window whenever it
// changes: the kind both panes list, the project and its file, the open source, the compared PCG, the rows
// and issue texts of both listings with their loading flags, and the planned copies of the current
// placement plan.
struct SecondaryLibraryInputs {
    PCGSecondaryKind kind = PCGSecondaryKind::drumKit;
    std::shared_ptr<const KronosProject> project; // ProjectSession::sharedProject: taken, not copied
    std::optional<std::filesystem::path> projectURL;
    std::optional<std::filesystem::path> sourceURL;
    std::optional<UUID> sourceID;
    std::optional<std::string> sourceFingerprint;
    std::optional<std::filesystem::path> targetURL;
    bool projectMode = true; // the target side is the project's target library, not a compared PCG
    bool newSet = false;     // the project's whole-set base is the window's own new set
    QString sourceKey;       // what the source listing was read from
    QString targetKey;
    std::vector<SecondaryBrowserRow> sourceRows; // both kinds, as delivered
    std::vector<SecondaryBrowserRow> targetRows;
    std::vector<std::string> sourceIssues; // German
    std::vector<std::string> targetIssues;
    bool sourceBusy = false;
    bool targetBusy = false;
    std::vector<PCGSecondaryCopy> mappings;

    // The window's state as the drum-kit ("Drumkits") or wave-sequence ("WaveSeq") section shows it: the
    // planned copies of the placement report, else of the export plan's placement, else none.
    static SecondaryLibraryInputs fromWindow(PCGSecondaryKind kind, const LibraryController& library,
                                             const SourceSession& source, const ProjectSession& project,
                                             const ExportWorkflow& exports);
};

// The core calls behind a preview and an apply; tests hand in their own.
struct SecondaryLibraryCore {
    std::function<SecondaryLibraryPreview(const SecondaryLibraryRequest&,
                                          const std::optional<PCGSecondaryAddress>&, const KronosProject&)>
        preview;
    std::function<void(const SecondaryLibraryPreview&, LibraryConflictChoice, const std::filesystem::path&)>
        apply;
    // Reads the committed project back.
    std::function<KronosProject(const std::filesystem::path&)> load;

    // SecondaryLibraryEditor::preview and apply, ProjectStore::load.
    static SecondaryLibraryCore standard();
};

// What the lists report to the window.
struct SecondaryLibraryHooks {
    // A project an apply committed and read back, with the project file the apply started from.
    std::function<void(KronosProject committed, const std::optional<std::filesystem::path>& projectURL)>
        committed;
    // Releases the target slots for overwriting (true) or withdraws their release (false).
    std::function<void(const std::vector<PCGSecondaryAddress>&, bool released)> release;
    // Shows where the target slots are used.
    std::function<void(const std::vector<PCGSecondaryAddress>&)> inspect;
};

// One shown row of a pane with its cell texts. Names and file names are verbatim; `name` may be the
// German "Ohne Namen" and `targetLabel` "Beim Export" or "—", which are translated when shown.
struct SecondaryPaneLine {
    const SecondaryBrowserRow* row = nullptr;
    QString name;
    bool named = true;
    bool free = false; // the green "Frei" badge
    QString file;
    QString sourceLabel;
    QString targetLabel;
};

// The shown rows of one pane as a table: "Name" (the name, the badge and the file), "Quelle" and
// "Zieladresse".
class SecondaryLibraryModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { nameColumn, sourceColumn, targetColumn, columnTotal };
    static constexpr int fileRole = Qt::UserRole + 1;  // the file line, verbatim
    static constexpr int freeRole = Qt::UserRole + 2;  // whether the "Frei" badge shows
    static constexpr int rowIDRole = Qt::UserRole + 3; // the row's id, in every column

    explicit SecondaryLibraryModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    const std::vector<SecondaryPaneLine>& lines() const noexcept { return lines_; }
    void reset(std::vector<SecondaryPaneLine> lines);

private:
    std::vector<SecondaryPaneLine> lines_;
};

// The drum-kit and wave-sequence lists of the "Drumkits" and "WaveSeq" sections: the source's objects
// beside the target's, each pane with its search, bank filter and selection; in project mode the copies,
// moves and deletes of the project's target library (previewed off the interface thread, applied at once
// onto a free unused slot, else decided in the conflict sheet), its clipboard, the release of target
// slots and the usage check. Kept while either section shows; its state goes with it. Interface thread
// only.
class SecondaryLibraryEditing : public QObject {
    Q_OBJECT

public:
    SecondaryLibraryEditing(TaskRunner& tasks, SecondaryLibraryCore core, SecondaryLibraryHooks hooks,
                            QObject* parent = nullptr);

    // Takes what the window shows now and reacts to what changed: rows gone from a listing leave its
    // selection, another kind empties both selections, another source the source selection, another
    // project, project file or mode the target selection, and in PCG mode another compared file too.
    void setInputs(SecondaryLibraryInputs inputs);
    const SecondaryLibraryInputs& inputs() const noexcept { return inputs_; }

    const QString& search(LibrarySide side) const { return pane(side).search; }
    void setSearch(LibrarySide side, const QString& search);
    // -1 for every bank.
    std::int64_t bank(LibrarySide side) const { return pane(side).bank; }
    void setBank(LibrarySide side, std::int64_t bank);
    const std::set<std::string>& selection(LibrarySide side) const { return pane(side).selection; }
    // Changing a pane's selection moves the focus to that pane.
    void setSelection(LibrarySide side, std::set<std::string> selection);
    // Whether copy and cut act on the target pane.
    bool focusTarget() const noexcept { return focusTarget_; }
    void setFocusTarget(bool target);

    // The rows of the pane's kind that pass its bank filter and search, in delivered order.
    SecondaryLibraryModel& model(LibrarySide side) { return *models_[index(side)]; }
    const SecondaryLibraryModel& model(LibrarySide side) const { return *models_[index(side)]; }
    // The distinct banks of the shown addresses of every row of the kind, ascending.
    std::vector<std::int64_t> bankChoices(LibrarySide side) const;
    // The target slots of the selected shown target rows in user banks, in row order.
    std::vector<PCGSecondaryAddress> releasableAddresses() const;
    // The "Zieladresse" of a target row: its physical slot, its own address when retained, the target of
    // its planned copy, else "Beim Export".
    QString targetLabel(const SecondaryBrowserRow& row) const;
    // A row's slot in the target: its physical address, else its own.
    static PCGSecondaryAddress targetAddress(const SecondaryBrowserRow& row);
    // The pane's subtitle in German and whether it is a file name, shown verbatim.
    std::pair<QString, bool> subtitle(LibrarySide side) const;
    // "Keine Einträge vorhanden.", "Keine passenden Einträge." or nothing (rows shown, or loading).
    QString emptyText(LibrarySide side) const;
    // The scroll memory's scope of a pane: what it lists, its bank filter and its search.
    QString scrollScope(LibrarySide side) const;
    bool listing(LibrarySide side) const;

    const std::optional<SecondaryLibraryRequest>& clipboard() const noexcept { return clipboard_; }
    // The preview waiting in the conflict sheet.
    const std::optional<SecondaryLibraryPreview>& preview() const noexcept { return preview_; }
    bool busy() const noexcept { return busy_; }
    // The last failure of a preview or apply, until the next one starts.
    const std::optional<QString>& error() const noexcept { return error_; }

    // The request for `row` (for the target list when `target`); none without a project or for an empty row.
    std::optional<SecondaryLibraryRequest> request(const SecondaryBrowserRow& row, bool target,
                                                   LibraryEditMode mode) const;
    // Copy (a move when cutting, which needs a target row) of the one selected row of the focused pane.
    void copy(bool cutting);
    // The clipboard onto the first selected target row.
    void paste();
    // The drag text of a row: a move within the project's target library, else a copy; empty when the
    // row cannot be dragged.
    QString drag(const SecondaryBrowserRow& row, bool target) const;
    // A text dropped on a target row. Only this program's drag texts count; any other is ignored. The file
    // it names is checked before it is read, since any program can drop text.
    void accept(const QString& text, const SecondaryBrowserRow& row);
    void beginDelete(const SecondaryBrowserRow& row);
    // Deletes the one selected row among `rows`.
    void deleteSelection(const std::vector<const SecondaryBrowserRow*>& rows);
    // Strg+C, X or V ("c", "x", "v"), ignored while anything is busy; cut and paste only in project mode,
    // cut only from the target pane.
    void key(const QString& key);

    // Previews in the background; an edit onto a free slot that nothing uses is applied at once, a used
    // or occupied slot and every delete wait in the conflict sheet. Nothing while busy or without project.
    void begin(const SecondaryLibraryRequest& request, const std::optional<PCGSecondaryAddress>& target,
               std::optional<LibraryDropFiles> drop = std::nullopt);
    // Applies the previewed edit with the choice; a failure keeps the sheet with its error.
    void apply(const SecondaryLibraryPreview& preview, LibraryConflictChoice choice);
    // "Abbrechen" of the sheet; not while busy.
    void cancelPreview();

    // The entries of a pane's row menu for the rows it acts on, and the pane's footer.
    std::vector<LibraryRowAction> rowMenu(LibrarySide side, const std::set<std::string>& actedOn);
    LibraryActionBar footer(LibrarySide side);

Q_SIGNALS:
    // Emitted after anything a pane shows changed: inputs, search, bank, selection, clipboard or focus.
    void panesChanged();
    // Emitted after the preview, busy or the error changed; the sheet and the error line follow.
    void editStateChanged();

private:
    struct PaneState {
        QString search;
        std::int64_t bank = -1;
        std::set<std::string> selection;
    };

    static std::size_t index(LibrarySide side) { return side == LibrarySide::source ? 0 : 1; }
    PaneState& pane(LibrarySide side) { return panes_[index(side)]; }
    const PaneState& pane(LibrarySide side) const { return panes_[index(side)]; }
    const std::vector<SecondaryBrowserRow>& rows(LibrarySide side) const {
        return side == LibrarySide::source ? inputs_.sourceRows : inputs_.targetRows;
    }
    bool paneProjectMode(LibrarySide side) const {
        return side == LibrarySide::target && inputs_.projectMode;
    }
    PCGSecondaryAddress shownAddress(const SecondaryBrowserRow& row, LibrarySide side) const;
    bool released(const PCGSecondaryAddress& address) const;
    void updateModels();
    std::vector<const SecondaryBrowserRow*> shownRows(LibrarySide side) const;
    const SecondaryBrowserRow* firstSelected(LibrarySide side) const;
    void runApply(SecondaryLibraryPreview preview, LibraryConflictChoice choice);
    void finishEdit(std::optional<QString> error);

    TaskRunner& tasks_;
    SecondaryLibraryCore core_;
    SecondaryLibraryHooks hooks_;
    SecondaryLibraryInputs inputs_;
    std::array<PaneState, 2> panes_{};
    std::array<std::unique_ptr<SecondaryLibraryModel>, 2> models_;
    bool focusTarget_ = false;
    std::optional<SecondaryLibraryRequest> clipboard_;
    std::optional<SecondaryLibraryPreview> preview_;
    bool busy_ = false;
    std::optional<QString> error_;
};

} // namespace tessaro::app
