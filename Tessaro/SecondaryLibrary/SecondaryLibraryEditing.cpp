/*
 * Keeps a source and a target list of library rows and carries one edit at a time from a key,
 * menu, button or drop to the saved project. setInputs() replaces the snapshot of the window's
 * state, and updateModels() rebuilds both table models with pointers into it. An edit becomes a
 * request, begin() has it previewed in a task, and the result either waits in preview_ for a
 * choice or goes straight to runApply(), which stores it and reloads the project. busy_ spans the
 * run and blocks a second one; panesChanged reports the lists, editStateChanged the edit.
 */
#include "Tessaro/SecondaryLibrary/SecondaryLibraryEditing.h"

#include "Project/ProjectStore.h"
#include "Services/AppLocalization.h"
#include "TargetLibrary/SecondaryLibraryApply.h"
#include "Tessaro/Common/ErrorDescription.h"
#include "Tessaro/Export/ExportWorkflow.h"
#include "Tessaro/Session/ProjectSession.h"
#include "Tessaro/Session/SourceSession.h"

#include <QPointer>
#include <algorithm>
#include <exception>

namespace tessaro::app {

namespace {

namespace fs = std::filesystem;

// The end of a preview can start an apply, so the two kinds of run carry separate keys.
const QString kSecondaryPreviewKey = QStringLiteral("secondaryLibraryPreview");
const QString kSecondaryApplyKey = QStringLiteral("secondaryLibraryApply");

// What an apply hands back: the project read back after the commit, or why it could not be read.
struct SecondaryApplyOutcome {
    // Just one of the two is set: runApply() fills project when the reload works and readError
    // when it throws. Either way the change itself is already stored.
    std::optional<KronosProject> project;
    std::exception_ptr readError;
};

QString secondaryAddressLabel(const PCGSecondaryAddress& address) {
    // The entry is built just to reach addressLabel(), so its second member stays empty.
    return QString::fromStdString(PCGSecondaryCatalogEntry{address, {}}.addressLabel());
}

std::vector<std::string> rowIDs(const std::vector<SecondaryBrowserRow>& rows) {
    std::vector<std::string> ids;
    ids.reserve(rows.size());
    for (const SecondaryBrowserRow& row : rows) {
        ids.push_back(row.id());
    }
    return ids;
}

// Keeps only ids still listed; true when any went.
bool prune(std::set<std::string>& selection, const std::vector<std::string>& ids) {
    // A selection {a, b} against the ids {b, c} becomes {b}, and the result is true. An empty id
    // list empties the selection.
    const std::set<std::string> listed(ids.begin(), ids.end());
    return std::erase_if(selection, [&listed](const std::string& id) { return !listed.contains(id); }) > 0;
}

std::optional<UUID> shownProjectID(const SecondaryLibraryInputs& inputs) {
    return inputs.project ? std::optional<UUID>(inputs.project->id) : std::nullopt;
}

} // namespace

// MARK: Inputs and core

SecondaryLibraryInputs SecondaryLibraryInputs::fromWindow(PCGSecondaryKind kind,
                                                          const LibraryController& library,
                                                          const SourceSession& source,
                                                          const ProjectSession& project,
                                                          const ExportWorkflow& exports) {
    SecondaryLibraryInputs inputs;
    inputs.kind = kind;
    inputs.project = project.sharedProject();
    inputs.projectURL = project.projectURL();
    inputs.sourceURL = source.sourceURL();
    // Without a version, sourceID and sourceFingerprint keep their defaults even when sourceURL is
    // set.
    if (const std::optional<SourceVersion>& version = source.sourceVersion()) {
        inputs.sourceID = version->id;
        inputs.sourceFingerprint = version->metadataFingerprint;
    }
    inputs.targetURL = library.comparisonURL();
    inputs.projectMode = library.comparisonMode() == 0;
    inputs.newSet = project.targetIsNewSet();
    inputs.sourceKey = library.browserKey(LibrarySide::source);
    inputs.targetKey = library.browserKey(LibrarySide::target);
    inputs.sourceRows = library.secondaryRows(LibrarySide::source);
    inputs.targetRows = library.secondaryRows(LibrarySide::target);
    inputs.sourceIssues = library.secondaryIssues(LibrarySide::source);
    inputs.targetIssues = library.secondaryIssues(LibrarySide::target);
    inputs.sourceBusy = library.secondaryLoading(LibrarySide::source);
    inputs.targetBusy = library.secondaryLoading(LibrarySide::target);
    // The placement report wins over the export plan when both exist. With neither, mappings stays
    // empty, and targetLabel() shows "Beim Export" for project rows that have no place of their
    // own.
    if (const std::shared_ptr<const ProjectPlacementReport>& report = exports.placementReport()) {
        inputs.mappings = report->secondary.copies;
    } else if (const std::shared_ptr<const ProjectExportPlan>& plan = exports.exportPlan()) {
        inputs.mappings = plan->placement.secondary.copies;
    }
    return inputs;
}

SecondaryLibraryCore SecondaryLibraryCore::standard() {
    // begin() and runApply() copy these callables into their tasks, so the work itself does not
    // reach into the editor object.
    return {&SecondaryLibraryEditor::preview, &SecondaryLibraryEditor::apply,
            [](const fs::path& url) { return ProjectStore::load(url); }};
}

// MARK: Model

SecondaryLibraryModel::SecondaryLibraryModel(QObject* parent) : QAbstractTableModel(parent) {}

int SecondaryLibraryModel::rowCount(const QModelIndex& parent) const {
    // Qt may ask for the children of a cell as well; 0 for a valid parent keeps the table flat.
    return parent.isValid() ? 0 : static_cast<int>(lines_.size());
}

int SecondaryLibraryModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : columnTotal;
}

QVariant SecondaryLibraryModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || static_cast<std::size_t>(index.row()) >= lines_.size()) {
        return {};
    }
    const SecondaryPaneLine& line = lines_[static_cast<std::size_t>(index.row())];
    // The row id is answered in every column, while the file and free roles below exist only in
    // the name column.
    if (role == rowIDRole) {
        return QString::fromStdString(line.row->id());
    }
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case nameColumn:
            return line.name;
        case sourceColumn:
            return line.sourceLabel;
        case targetColumn:
            return line.targetLabel;
        default:
            return {};
        }
    }
    if (index.column() == nameColumn && role == fileRole) {
        return line.file;
    }
    if (index.column() == nameColumn && role == freeRole) {
        return line.free;
    }
    return {};
}

QVariant SecondaryLibraryModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return {};
    }
    const auto title = [](std::string_view german) {
        // The German word is the lookup key. The language is read at each call, so a header drawn
        // after a language change gets the new text.
        return QString::fromStdString(AppLocalization::text(german, AppLocalization::currentLanguage()));
    };
    switch (section) {
    case nameColumn:
        return title("Name");
    case sourceColumn:
        return title("Quelle");
    case targetColumn:
        return title("Zieladresse");
    default:
        return {};
    }
}

void SecondaryLibraryModel::reset(std::vector<SecondaryPaneLine> lines) {
    // The list must be swapped between these two calls: views drop their indexes on a reset and
    // would otherwise hold rows that no longer exist.
    beginResetModel();
    lines_ = std::move(lines);
    endResetModel();
}

// MARK: Lists

SecondaryLibraryEditing::SecondaryLibraryEditing(TaskRunner& tasks, SecondaryLibraryCore core,
                                                 SecondaryLibraryHooks hooks, QObject* parent)
    : QObject(parent), tasks_(tasks), core_(std::move(core)), hooks_(std::move(hooks)) {
    // Each side gets its model here, before the first updateModels(), which uses them without a
    // null check.
    for (auto& model : models_) {
        model = std::make_unique<SecondaryLibraryModel>();
    }
}

void SecondaryLibraryEditing::setInputs(SecondaryLibraryInputs inputs) {
    // Until updateModels() has run, the models still point at rows of the replaced snapshot, so no
    // step in between may read a line.
    SecondaryLibraryInputs previous = std::exchange(inputs_, std::move(inputs));
    PaneState& source = pane(LibrarySide::source);
    PaneState& target = pane(LibrarySide::target);
    // Ids that are no longer listed go first. After that a whole selection goes when its list has
    // become a different one: a reload of the same source keeps it, but another kind, source URL
    // or source version clears it even where an id happens to match.
    prune(source.selection, rowIDs(inputs_.sourceRows));
    prune(target.selection, rowIDs(inputs_.targetRows));
    if (previous.kind != inputs_.kind) {
        source.selection.clear();
        target.selection.clear();
    }
    if (previous.sourceURL != inputs_.sourceURL || previous.sourceID != inputs_.sourceID) {
        source.selection.clear();
    }
    if (shownProjectID(previous) != shownProjectID(inputs_) || previous.projectURL != inputs_.projectURL ||
        previous.projectMode != inputs_.projectMode) {
        target.selection.clear();
    }
    // In project mode the target list shows the project's own library, so a change of the compared
    // file leaves its selection alone.
    if (previous.targetURL != inputs_.targetURL && !inputs_.projectMode) {
        target.selection.clear();
    }
    updateModels();
    Q_EMIT panesChanged();
}

void SecondaryLibraryEditing::setSearch(LibrarySide side, const QString& search) {
    // An unchanged value returns before the rebuild, so a listener that writes the same value back
    // on panesChanged ends here instead of looping. setBank() and setSelection() keep the same
    // rule.
    if (pane(side).search == search) {
        return;
    }
    pane(side).search = search;
    updateModels();
    Q_EMIT panesChanged();
}

void SecondaryLibraryEditing::setBank(LibrarySide side, std::int64_t bank) {
    if (pane(side).bank == bank) {
        return;
    }
    pane(side).bank = bank;
    updateModels();
    Q_EMIT panesChanged();
}

void SecondaryLibraryEditing::setSelection(LibrarySide side, std::set<std::string> selection) {
    if (pane(side).selection == selection) {
        return;
    }
    pane(side).selection = std::move(selection);
    // Selecting in a list also moves the focus there, and the focus decides which side copy()
    // reads. An unchanged selection returns above without touching it, so callers that depend on
    // the focus set it themselves with setFocusTarget().
    focusTarget_ = side == LibrarySide::target;
    Q_EMIT panesChanged();
}

void SecondaryLibraryEditing::setFocusTarget(bool target) {
    if (focusTarget_ != target) {
        focusTarget_ = target;
        Q_EMIT panesChanged();
    }
}

PCGSecondaryAddress SecondaryLibraryEditing::targetAddress(const SecondaryBrowserRow& row) {
    // A row without a physical address counts as standing at the address of its own entry.
    return row.physicalAddress.value_or(row.entry.address);
}

PCGSecondaryAddress SecondaryLibraryEditing::shownAddress(const SecondaryBrowserRow& row,
                                                          LibrarySide side) const {
    // The bank filter, the address search and bankChoices() all use this address, so a bank
    // offered as a choice has at least one row until a search narrows the list further.
    return paneProjectMode(side) ? targetAddress(row) : row.entry.address;
}

bool SecondaryLibraryEditing::released(const PCGSecondaryAddress& address) const {
    if (!inputs_.project || !inputs_.project->exportSettings) {
        return false;
    }
    const std::vector<PCGSecondaryAddress>& slots = inputs_.project->exportSettings->secondaryAddresses;
    return std::find(slots.begin(), slots.end(), address) != slots.end();
}

QString SecondaryLibraryEditing::targetLabel(const SecondaryBrowserRow& row) const {
    // The cases run in order and the first that fits wins: the entry's own address in a compared
    // file, a known physical address, the old place of a retained row, then the target mapped to
    // the same source id and address. If the mappings send source S at address A to B, that row
    // shows B. A row that none of them covers has no settled place and shows "Beim Export".
    if (!inputs_.projectMode) {
        return secondaryAddressLabel(row.entry.address);
    }
    if (row.physicalAddress) {
        return secondaryAddressLabel(*row.physicalAddress);
    }
    if (row.retained) {
        return secondaryAddressLabel(row.entry.address);
    }
    if (row.sourceID) {
        for (const PCGSecondaryCopy& copy : inputs_.mappings) {
            if (copy.sourceID == *row.sourceID && copy.source == row.entry.address) {
                return secondaryAddressLabel(copy.target);
            }
        }
    }
    return QStringLiteral("Beim Export");
}

void SecondaryLibraryEditing::updateModels() {
    for (const LibrarySide side : {LibrarySide::source, LibrarySide::target}) {
        const PaneState& state = pane(side);
        std::vector<SecondaryPaneLine> lines;
        for (const SecondaryBrowserRow& row : rows(side)) {
            if (row.entry.address.kind != inputs_.kind) {
                continue;
            }
            const PCGSecondaryAddress shown = shownAddress(row, side);
            // A bank of -1 lets every bank through. With bank 2, a row whose entry lies in bank 0
            // still stays when its shown address lies in bank 2.
            if (state.bank != -1 && shown.bank != state.bank) {
                continue;
            }
            SecondaryPaneLine line;
            // This is a pointer, not a copy: after any change to the row vectors in inputs_,
            // updateModels() has to run before a line is read again.
            line.row = &row;
            line.named = !row.entry.name.empty();
            // The German placeholder is what a search finds, whatever the interface language.
            line.name = QString::fromStdString(row.name());
            // A new set's own places come from no file of the user's: "Empty.PCG" would only puzzle.
            const bool newSetPlace = side == LibrarySide::target && inputs_.projectMode && inputs_.newSet &&
                                     inputs_.project && row.sourceID == inputs_.project->fullSetBaseSourceID;
            line.file = newSetPlace ? QString() : QString::fromStdString(row.url.path().filename().string());
            const QString shownLabel = secondaryAddressLabel(shown);
            // A match in the name, the shown address or the file name is enough, ignoring case.
            // The file name is already blank for a new set's own places, so searching for it does
            // not bring them up.
            if (!state.search.isEmpty() && !line.name.contains(state.search, Qt::CaseInsensitive) &&
                !shownLabel.contains(state.search, Qt::CaseInsensitive) &&
                !line.file.contains(state.search, Qt::CaseInsensitive)) {
                continue;
            }
            line.sourceLabel = secondaryAddressLabel(row.entry.address);
            line.targetLabel = side == LibrarySide::target ? targetLabel(row) : QStringLiteral("—");
            // A row that is not retained stays unmarked, even at an address the project has
            // released.
            line.free = paneProjectMode(side) && row.retained && released(targetAddress(row));
            lines.push_back(std::move(line));
        }
        models_[index(side)]->reset(std::move(lines));
    }
}

std::vector<std::int64_t> SecondaryLibraryEditing::bankChoices(LibrarySide side) const {
    // The set sorts and drops duplicates: shown banks 2, 0, 2 give 0, 2. The search and the chosen
    // bank play no part, so the choices do not shrink once one is picked.
    std::set<std::int64_t> banks;
    for (const SecondaryBrowserRow& row : rows(side)) {
        if (row.entry.address.kind == inputs_.kind) {
            banks.insert(shownAddress(row, side).bank);
        }
    }
    return {banks.begin(), banks.end()};
}

// The pointers lead into the current inputs and go stale with the next setInputs(). Use them at
// once, and keep copies in anything that runs later.
std::vector<const SecondaryBrowserRow*> SecondaryLibraryEditing::shownRows(LibrarySide side) const {
    std::vector<const SecondaryBrowserRow*> shown;
    for (const SecondaryPaneLine& line : model(side).lines()) {
        shown.push_back(line.row);
    }
    return shown;
}

std::vector<PCGSecondaryAddress> SecondaryLibraryEditing::releasableAddresses() const {
    std::vector<PCGSecondaryAddress> addresses;
    const std::set<std::string>& selection = pane(LibrarySide::target).selection;
    for (const SecondaryBrowserRow* row : shownRows(LibrarySide::target)) {
        // Bank 0 is passed over: of selected rows in banks 0, 1 and 3, the last two are returned.
        // A selected row that the search or bank filter hides is not returned either, because the
        // loop sees only shown rows.
        if (selection.contains(row->id()) && targetAddress(*row).bank >= 1) {
            addresses.push_back(targetAddress(*row));
        }
    }
    return addresses;
}

std::pair<QString, bool> SecondaryLibraryEditing::subtitle(LibrarySide side) const {
    // The flag is true where the text is a file name and false for the fixed German sentences, so
    // a caller can tell the two apart.
    if (side == LibrarySide::source) {
        if (inputs_.sourceURL) {
            return {QString::fromStdString(inputs_.sourceURL->filename().string()), true};
        }
        return {QStringLiteral("Keine Quelle geöffnet"), false};
    }
    if (!inputs_.projectMode) {
        if (inputs_.targetURL) {
            return {QString::fromStdString(inputs_.targetURL->filename().string()), true};
        }
        return {QStringLiteral("Ziel-PCG wählen"), false};
    }
    if (inputs_.project && inputs_.project->fullSetBaseSourceID) {
        return {inputs_.newSet ? QStringLiteral("Neues Set · freie Plätze und benötigte Ergänzungen")
                               : QStringLiteral("Vollständiger Zielbestand und benötigte Ergänzungen"),
                false};
    }
    return {QStringLiteral("Benötigte Ressourcen der übernommenen Klänge"), false};
}

bool SecondaryLibraryEditing::listing(LibrarySide side) const {
    return side == LibrarySide::source ? inputs_.sourceBusy : inputs_.targetBusy;
}

QString SecondaryLibraryEditing::emptyText(LibrarySide side) const {
    // Nothing is said while the list loads, since being empty is not final then. Afterwards the
    // two texts tell a list emptied by the search or bank filter from one without a row of this
    // kind.
    if (!model(side).lines().empty() || listing(side)) {
        return {};
    }
    const std::vector<SecondaryBrowserRow>& all = rows(side);
    const bool anyOfKind = std::any_of(all.begin(), all.end(), [this](const SecondaryBrowserRow& row) {
        return row.entry.address.kind == inputs_.kind;
    });
    return anyOfKind ? QStringLiteral("Keine passenden Einträge.")
                     : QStringLiteral("Keine Einträge vorhanden.");
}

QString SecondaryLibraryEditing::scrollScope(LibrarySide side) const {
    // Target side, bank 2 and the search "pad" give "secondary/true/…/2/pad", so a change of side,
    // kind, bank or search gives another scope. All four values go into one arg() call, which
    // replaces them in a single pass; a search text that contains "%1" is therefore kept as typed.
    return QStringLiteral("secondary/%1/%2/%3/%4")
        .arg(side == LibrarySide::target ? QStringLiteral("true") : QStringLiteral("false"),
             QString::fromUtf8(toString(inputs_.kind)), QString::number(pane(side).bank), pane(side).search);
}

// MARK: Requests

std::optional<SecondaryLibraryRequest>
SecondaryLibraryEditing::request(const SecondaryBrowserRow& row, bool target, LibraryEditMode mode) const {
    // An empty row or a missing project gives no request, which callers take as nothing to do.
    if (!inputs_.project || row.isEmpty) {
        return std::nullopt;
    }
    const KronosProject& project = *inputs_.project;
    SecondaryLibraryRequest request;
    request.projectID = project.id;
    request.sourceID = row.sourceID;
    request.sourcePath = row.url.path().string();
    request.address = row.entry.address;
    if (target) {
        request.physicalSource = targetAddress(row);
    }
    request.mode = mode;
    // The fingerprint comes from the project's own record of the source if there is one, otherwise
    // from the open source if the row belongs to it, and with neither it keeps its default. A row
    // without a source id is given the end iterator, so it takes the same path as an id the
    // project does not know.
    const auto version =
        row.sourceID
            ? std::find_if(project.sources.begin(), project.sources.end(),
                           [&row](const SourceVersion& source) { return source.id == *row.sourceID; })
            : project.sources.end();
    if (version != project.sources.end()) {
        request.sourceFingerprint = version->metadataFingerprint;
    } else if (row.sourceID == inputs_.sourceID) {
        request.sourceFingerprint = inputs_.sourceFingerprint;
    }
    return request;
}

const SecondaryBrowserRow* SecondaryLibraryEditing::firstSelected(LibrarySide side) const {
    // The search covers the whole list and not just the shown lines, so a selected row counts even
    // while a filter hides it. With several selected, the first in list order wins.
    const std::set<std::string>& selection = pane(side).selection;
    for (const SecondaryBrowserRow& row : rows(side)) {
        if (selection.contains(row.id())) {
            return &row;
        }
    }
    return nullptr;
}

void SecondaryLibraryEditing::copy(bool cutting) {
    const LibrarySide side = focusTarget_ ? LibrarySide::target : LibrarySide::source;
    // The clipboard holds a single request, so no selection or a multiple one leaves it as it was.
    if (pane(side).selection.size() != 1) {
        return;
    }
    const SecondaryBrowserRow* row = firstSelected(side);
    if (row == nullptr) {
        return;
    }
    // Only a row of the project's own target library has a slot there; a compared file's row is copied as
    // from any other file.
    std::optional<SecondaryLibraryRequest> made = request(
        *row, focusTarget_ && inputs_.projectMode, cutting ? LibraryEditMode::move : LibraryEditMode::copy);
    // A cut without a slot of its own in the target would move nothing.
    if (!made || (cutting && !made->physicalSource)) {
        return;
    }
    // A finished request is stored instead of a row pointer, so a later setInputs() cannot leave
    // the clipboard dangling.
    clipboard_ = std::move(*made);
    Q_EMIT panesChanged();
}

void SecondaryLibraryEditing::paste() {
    if (!clipboard_) {
        return;
    }
    if (const SecondaryBrowserRow* row = firstSelected(LibrarySide::target)) {
        // The clipboard is kept here, so a copied resource can be pasted again; runApply() clears
        // it after a stored move.
        begin(*clipboard_, targetAddress(*row));
    }
}

QString SecondaryLibraryEditing::drag(const SecondaryBrowserRow& row, bool target) const {
    // Dragging from the target asks for a move and dragging from the source for a copy. An empty
    // text means the row gave no request.
    const std::optional<SecondaryLibraryRequest> made =
        request(row, target, target ? LibraryEditMode::move : LibraryEditMode::copy);
    return made ? QString::fromStdString(made->dragText()) : QString();
}

void SecondaryLibraryEditing::accept(const QString& text, const SecondaryBrowserRow& row) {
    if (!inputs_.projectMode) {
        return;
    }
    // Bounded on this thread as the library's drops are (LibraryEditing::acceptLibraryText).
    if (static_cast<std::size_t>(text.size()) > LibraryDragText::kMaximumBytes) {
        return;
    }
    const std::optional<SecondaryLibraryRequest> dropped =
        SecondaryLibraryRequest::fromDragText(text.toStdString());
    if (!dropped) {
        return;
    }
    // The open files are handed over as they are now, because the drop is checked later, inside
    // the task.
    begin(*dropped, targetAddress(row), LibraryDropFiles{inputs_.sourceURL, inputs_.targetURL});
}

void SecondaryLibraryEditing::beginDelete(const SecondaryBrowserRow& row) {
    if (const std::optional<SecondaryLibraryRequest> made = request(row, true, LibraryEditMode::remove)) {
        begin(*made, targetAddress(row));
    }
}

void SecondaryLibraryEditing::deleteSelection(const std::vector<const SecondaryBrowserRow*>& rows) {
    const std::set<std::string>& selection = pane(LibrarySide::target).selection;
    if (selection.size() != 1) {
        return;
    }
    // Only the rows handed in are considered. footer() passes the shown ones, so a selected row
    // hidden by a filter is not deleted.
    const auto selected =
        std::find_if(rows.begin(), rows.end(),
                     [&selection](const SecondaryBrowserRow* row) { return selection.contains(row->id()); });
    if (selected != rows.end() && !(*selected)->isEmpty) {
        beginDelete(**selected);
    }
}

void SecondaryLibraryEditing::key(const QString& key) {
    // Keys are ignored, not queued, during an edit and while either list loads. Cut and paste need
    // project mode, and cut also needs the focus in the target; copy works from a compared file
    // too.
    if (busy_ || inputs_.sourceBusy || inputs_.targetBusy) {
        return;
    }
    if (key == QStringLiteral("c")) {
        copy(false);
    } else if (key == QStringLiteral("x") && focusTarget_ && inputs_.projectMode) {
        copy(true);
    } else if (key == QStringLiteral("v") && inputs_.projectMode) {
        paste();
    }
}

// MARK: Preview and apply

void SecondaryLibraryEditing::begin(const SecondaryLibraryRequest& request,
                                    const std::optional<PCGSecondaryAddress>& target,
                                    std::optional<LibraryDropFiles> drop) {
    if (busy_ || !inputs_.project || !inputs_.projectURL) {
        return;
    }
    // busy_ goes up before the task starts and comes down in finishEdit(), so a drop or paste in
    // the meantime is ignored.
    busy_ = true;
    error_.reset();
    Q_EMIT editStateChanged();
    // The task works on the project as it is now; the shared pointer keeps that snapshot alive
    // even if setInputs() puts another in its place. Id and path are kept apart from it so the
    // handler can compare them with what is shown when the preview ends.
    const std::shared_ptr<const KronosProject> shown = inputs_.project;
    const UUID projectID = shown->id;
    const fs::path url = *inputs_.projectURL;
    const auto preview = core_.preview;
    // The task runs to its end even if this object is deleted first. The QPointer then turns null,
    // and the handler leaves without touching it.
    QPointer<SecondaryLibraryEditing> self(this);
    tasks_.run<SecondaryLibraryPreview>(
        kSecondaryPreviewKey, TaskRunner::Cancellation::runsToEnd,
        [request, target, drop, shown, preview] {
            if (drop) {
                // A dropped text may come from any program: the file it names is read only when it is one
                // of this project's sources or a PCG the window has open.
                request.checkDrop(*shown, *drop);
            }
            return preview(request, target, *shown);
        },
        [self, projectID, url](TaskOutcome<SecondaryLibraryPreview> outcome) {
            if (!self) {
                return;
            }
            // An outcome may carry neither value nor error; the edit then ends without a message.
            if (!outcome.value) {
                self->finishEdit(outcome.error ? std::optional<QString>(describe(outcome.error))
                                               : std::nullopt);
                return;
            }
            // Another project or project file is shown now: the preview belongs to neither.
            if (shownProjectID(self->inputs_) != projectID || self->inputs_.projectURL != url) {
                self->finishEdit(std::nullopt);
                return;
            }
            SecondaryLibraryPreview& made = *outcome.value;
            // An occupied target and any deletion wait for a decision. preview_ is set before
            // finishEdit() emits editStateChanged, so a listener that opens the sheet from that
            // signal already finds it.
            if (made.occupied || made.request.mode == LibraryEditMode::remove) {
                self->preview_ = std::move(made);
                self->finishEdit(std::nullopt);
                return;
            }
            // Onto a free slot nothing uses no choice is needed; the apply follows while the preview still
            // counts as running, so nothing slips in between.
            self->runApply(std::move(made), LibraryConflictChoice::overwrite);
        });
}

void SecondaryLibraryEditing::apply(const SecondaryLibraryPreview& preview, LibraryConflictChoice choice) {
    // This guard is for choices made from outside. begin() calls runApply() directly, because
    // busy_ is still true at that point and would turn it away here.
    if (busy_ || !inputs_.projectURL) {
        return;
    }
    runApply(preview, choice);
}

// The preview is taken by value, since the task outlives this call and may outlive the sheet whose
// preview was passed in.
void SecondaryLibraryEditing::runApply(SecondaryLibraryPreview preview, LibraryConflictChoice choice) {
    busy_ = true;
    error_.reset();
    Q_EMIT editStateChanged();
    const fs::path url = *inputs_.projectURL;
    const bool moving = preview.request.mode == LibraryEditMode::move;
    const SecondaryLibraryCore core = core_;
    // The window takes the commit even when these lists are gone by then.
    const auto committed = hooks_.committed;
    TaskRunner& tasks = tasks_;
    QPointer<SecondaryLibraryEditing> self(this);
    tasks_.run<SecondaryApplyOutcome>(
        kSecondaryApplyKey, TaskRunner::Cancellation::runsToEnd,
        [preview = std::move(preview), choice, url, core] {
            // A failure to store is not caught here and ends in the branch without a value below.
            // That branch keeps preview_, so the choices stay open beside the error. The reload
            // has its own try block so that its failure is not reported as a failed save.
            core.apply(preview, choice, url);
            SecondaryApplyOutcome outcome;
            try {
                outcome.project = core.load(url);
            } catch (...) {
                // The change is stored all the same; only showing it failed.
                outcome.readError = std::current_exception();
            }
            return outcome;
        },
        [self, url, moving, committed, &tasks](TaskOutcome<SecondaryApplyOutcome> outcome) {
            if (!outcome.value) {
                if (self) {
                    self->finishEdit(outcome.error ? std::optional<QString>(describe(outcome.error))
                                                   : std::nullopt);
                }
                return;
            }
            const QString saved =
                QStringLiteral("Ressourcenbibliothek gespeichert. Rückgängig ist verfügbar.");
            if (outcome.value->project) {
                if (committed) {
                    committed(std::move(*outcome.value->project), url);
                }
                tasks.setStatus(saved);
            } else {
                // Counted as saved: a second apply of this preview could only meet the stale-plan refusal.
                tasks.setStatus(ProjectSession::savedButNotRead(saved, outcome.value->readError));
            }
            // self is tested only after the hook, which runs outside code and may have removed the
            // editor.
            if (!self) {
                return;
            }
            // preview_ is cleared first, so the one editStateChanged from finishEdit() shows the
            // idle state and the missing preview together.
            self->preview_.reset();
            // A cut request names a place whose content has just moved, so it must not be pasted a
            // second time. After a stored copy the clipboard stays.
            if (moving && self->clipboard_) {
                self->clipboard_.reset();
                Q_EMIT self->panesChanged();
            }
            self->finishEdit(std::nullopt);
        });
}

void SecondaryLibraryEditing::finishEdit(std::optional<QString> error) {
    // Both fields are set before the signal, because listeners such as the conflict sheet read
    // busy() and error() from inside it.
    busy_ = false;
    error_ = std::move(error);
    Q_EMIT editStateChanged();
}

void SecondaryLibraryEditing::cancelPreview() {
    // A run in progress cannot be called back from here, and without a preview there is no change
    // to signal.
    if (busy_ || !preview_) {
        return;
    }
    preview_.reset();
    Q_EMIT editStateChanged();
}

// MARK: Menus and buttons

std::vector<LibraryRowAction> SecondaryLibraryEditing::rowMenu(LibrarySide side,
                                                               const std::set<std::string>& actedOn) {
    std::vector<const SecondaryBrowserRow*> acted;
    // Walking the shown rows instead of the id set keeps list order, so first below is the topmost
    // row acted on.
    for (const SecondaryBrowserRow* row : shownRows(side)) {
        if (actedOn.contains(row->id())) {
            acted.push_back(row);
        }
    }
    if (acted.empty()) {
        return {};
    }
    // This is a copy because a menu entry can run after setInputs() has replaced the rows. The id
    // and the addresses are captured by value for the same reason.
    const SecondaryBrowserRow first = *acted.front();
    const std::string id = first.id();
    const bool target = side == LibrarySide::target;
    const bool projectMode = paneProjectMode(side);
    std::vector<LibraryRowAction> entries;
    if (!first.isEmpty) {
        entries.push_back({QStringLiteral("Kopieren"), true, false, [this, side, target, id] {
                               // The focus is set separately because setSelection() leaves it
                               // alone when this row is already the whole selection, and copy()
                               // would then read the other list. Narrowing to one id matters too,
                               // as copy() refuses any other count.
                               setFocusTarget(target);
                               setSelection(side, {id});
                               copy(false);
                           }});
        if (projectMode) {
            entries.push_back({QStringLiteral("Ausschneiden"), true, false, [this, id] {
                                   setFocusTarget(true);
                                   setSelection(LibrarySide::target, {id});
                                   copy(true);
                               }});
            // Whether this entry is enabled is settled when the menu is built. It needs no focus
            // change, since paste() reads the target selection whatever the focus is.
            entries.push_back({QStringLiteral("Einfügen"), clipboard_.has_value(), false, [this, id] {
                                   setSelection(LibrarySide::target, {id});
                                   paste();
                               }});
            entries.push_back(
                {QStringLiteral("Ressource löschen …"), true, true, [this, first] { beginDelete(first); }});
        }
    }
    if (!projectMode) {
        return entries;
    }
    // The entries above act on the first row alone; those from here on take all acted-on rows in
    // bank 1 or higher, empty ones included. Rows in banks 0, 1 and 1 hand two addresses to the
    // hooks.
    std::vector<PCGSecondaryAddress> userBank;
    for (const SecondaryBrowserRow* row : acted) {
        if (targetAddress(*row).bank >= 1) {
            userBank.push_back(targetAddress(*row));
        }
    }
    if (userBank.empty()) {
        return entries;
    }
    entries.push_back({QStringLiteral("Verwendungen anzeigen"), true, false, [this, userBank] {
                           if (hooks_.inspect) {
                               hooks_.inspect(userBank);
                           }
                       }});
    for (const bool release : {true, false}) {
        entries.push_back(
            {release ? QStringLiteral("Auswahl freigeben") : QStringLiteral("Freigabe zurücknehmen"), true,
             false, [this, userBank, release] {
                 if (hooks_.release) {
                     hooks_.release(userBank, release);
                 }
             }});
    }
    return entries;
}

LibraryActionBar SecondaryLibraryEditing::footer(LibrarySide side) {
    LibraryActionBar bar;
    bar.count = QStringLiteral("%1 Einträge").arg(static_cast<qsizetype>(model(side).lines().size()));
    if (side == LibrarySide::source) {
        const bool one = pane(side).selection.size() == 1 && !inputs_.sourceBusy;
        bar.edits.push_back({QStringLiteral("Kopieren"), one, false, [this] {
                                 setFocusTarget(false);
                                 copy(false);
                             }});
        return bar;
    }
    // This counts the whole selection, while the number of entries counts shown lines. With 3 rows
    // selected and 2 of them hidden by a search, it still reads "3 ausgewählt".
    bar.selected = QStringLiteral("%1 ausgewählt").arg(static_cast<qsizetype>(pane(side).selection.size()));
    if (!inputs_.projectMode) {
        return bar;
    }
    const bool one = pane(side).selection.size() == 1 && !inputs_.targetBusy;
    for (const bool cutting : {true, false}) {
        bar.edits.push_back({cutting ? QStringLiteral("Ausschneiden") : QStringLiteral("Kopieren"), one,
                             false, [this, cutting] {
                                 setFocusTarget(true);
                                 copy(cutting);
                             }});
    }
    bar.edits.push_back(
        {QStringLiteral("Einfügen"), one && clipboard_.has_value(), false, [this] { paste(); }});
    // The shown rows are fetched when the button is pressed, so no row pointers are kept in the
    // bar.
    bar.edits.push_back({QStringLiteral("Löschen …"), one, true,
                         [this] { deleteSelection(shownRows(LibrarySide::target)); }});
    if (!inputs_.project || !inputs_.project->fullSetBaseSourceID) {
        return bar;
    }
    // These addresses are fixed when the bar is built, so the bar has to be asked for again after
    // panesChanged to match a new selection. Unlike the edits, which need exactly one row, the
    // release buttons take any number of them.
    const std::vector<PCGSecondaryAddress> releasable = releasableAddresses();
    const bool any = !releasable.empty() && !inputs_.targetBusy;
    bar.releases.push_back({QStringLiteral("Verwendungen"), any, false, [this, releasable] {
                                if (hooks_.inspect) {
                                    hooks_.inspect(releasable);
                                }
                            }});
    bar.releases.push_back({QStringLiteral("Auswahl freigeben"), any, false, [this, releasable] {
                                if (hooks_.release) {
                                    hooks_.release(releasable, true);
                                }
                            }});
    return bar;
}

} // namespace tessaro::app
