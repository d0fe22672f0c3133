/*
 * Keeps the library's two sound lists, source and target, with their banks, search, selection and
 * comparison choice, and feeds one table model per side. WindowRefreshes drives the building: a
 * step notes a request and returns work on a snapshot, the work returns a closure, and the closure
 * applies its result only if the request is still the current one. The model's lines point into a
 * side's rows, so code that replaces rows has to call updatePane before the view reads the model
 * again. Changes of mode, source or file end in comparisonStateChanged. Preparing an empty target
 * library and revealing a sound run as tasks, which check at their end that the window still shows
 * the project they started from.
 */
#include "Tessaro/Library/LibraryController.h"

#include "Document/SlotBatchError.h"
#include "Document/WholeSetMergeSettings.h"
#include "Library/LibraryEditor.h"
#include "PCG/PCGInspectionCache.h"
#include "Services/AppLocalization.h"
#include "Support/Cancellation.h"
#include "Support/FileStamp.h"
#include "Support/Text.h"
#include "TargetLibrary/EmptyTargetPromotion.h"
#include "Tessaro/Common/ErrorDescription.h"

#include <QPointer>
#include <QStringList>
#include <algorithm>
#include <utility>

namespace tessaro::app {

namespace {

const QString kEmptyLibraryKey = QStringLiteral("prepareEmptyLibrary");
const QString kRevealKey = QStringLiteral("showSoundInLibrary");
// One constant for the status line and the empty list; the failure path also compares the status
// line with it to see whether it may put the earlier text back.
const QString kPreparingEmptyLibrary = QStringLiteral("Leere Program-/Combi-Bibliothek wird vorbereitet …");

// The row a reveal found and in which list.
struct RevealedRow {
    SoundBrowserRow row;
    // False means that the row was found in the sound's own file, and the target pane then has to
    // switch to comparison mode 1 to show it.
    bool inTarget = false;
};

QString libraryPathText(const std::optional<std::filesystem::path>& path) {
    return path ? QString::fromStdString(path->string()) : QString();
}

QString libraryUUIDText(const std::optional<UUID>& id) {
    return id ? QString::fromStdString(id->toString()) : QString();
}

// The German text itself is the key of the translation.
QString translatedLibraryText(const QString& german) {
    return QString::fromStdString(
        AppLocalization::text(german.toStdString(), AppLocalization::currentLanguage()));
}

// Sources with a combi variant are passed over wherever a default source is sought or the
// comparison entries are listed.
bool isPlainSource(const SourceVersion& source) {
    return !source.combiVariant.has_value();
}

// Reduces a selection to the ids that the new rows still contain: {a, b, c} against rows b and d
// leaves {b}. An empty selection returns early and spares making the id of each row.
std::set<std::string> keptSelection(const std::set<std::string>& selection,
                                    const std::vector<SoundBrowserRow>& rows) {
    if (selection.empty()) {
        return {};
    }
    std::set<std::string> kept;
    for (const SoundBrowserRow& row : rows) {
        if (std::string id = row.id(); selection.contains(id)) {
            kept.insert(std::move(id));
        }
    }
    return kept;
}

} // namespace

// MARK: - Model

SoundLibraryModel::SoundLibraryModel(const LibraryController& library, LibrarySide side, QObject* parent)
    : QAbstractTableModel(parent), library_(library), side_(side) {}

// A table has no children, so a valid parent has to answer zero here and in columnCount.
int SoundLibraryModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(lines_.size());
}

int SoundLibraryModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : columnTotal;
}

QVariant SoundLibraryModel::data(const QModelIndex& index, int role) const {
    // The sign is checked before the cast; a negative row would otherwise become a huge unsigned
    // number, and the comparison would rest on that wrap.
    if (!index.isValid() || index.row() < 0 || static_cast<std::size_t>(index.row()) >= lines_.size()) {
        return {};
    }
    const LibraryPaneLine& line = lines_[static_cast<std::size_t>(index.row())];
    // Answered before the column is looked at, so that any cell of a line yields the id of its
    // row.
    if (role == rowIDRole) {
        return QString::fromStdString(line.row->id());
    }
    switch (index.column()) {
    case nameColumn:
        // A line with a name of its own shows it unchanged; the name of any other line is German
        // text and is translated.
        if (role == Qt::DisplayRole) {
            return line.named ? line.name : translatedLibraryText(line.name);
        }
        if (role == detailRole) {
            return line.detail;
        }
        if (role == freeRole) {
            return line.free;
        }
        break;
    case catalogColumn:
        if (role == Qt::DisplayRole) {
            return line.catalogAddress;
        }
        break;
    case targetColumn:
        if (role == Qt::DisplayRole) {
            // With the warning tone the address field holds a German message instead of an
            // address, hence the translation in that case alone.
            return line.targetTone == LibraryTargetTone::warning ? translatedLibraryText(line.targetAddress)
                                                                 : line.targetAddress;
        }
        if (role == toneRole) {
            return static_cast<int>(line.targetTone);
        }
        break;
    default:
        break;
    }
    return {};
}

QVariant SoundLibraryModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return {};
    }
    switch (section) {
    case nameColumn:
        return QString::fromStdString(AppLocalization::text("Name", AppLocalization::currentLanguage()));
    // These two titles depend on the comparison mode, and the target one also on the project, so
    // the model asks the controller instead of keeping them.
    case catalogColumn:
        return library_.catalogColumnTitle(side_);
    case targetColumn:
        return library_.targetColumnTitle(side_);
    default:
        return QString();
    }
}

// Looks through the lines shown, not the rows of the side: a row hidden by bank or search has no
// position and gives nullopt.
std::optional<int> SoundLibraryModel::position(const std::string& rowID) const {
    for (std::size_t line = 0; line < lines_.size(); ++line) {
        if (lines_[line].row->id() == rowID) {
            return static_cast<int>(line);
        }
    }
    return std::nullopt;
}

void SoundLibraryModel::reset(std::vector<LibraryPaneLine> lines) {
    beginResetModel();
    lines_ = std::move(lines);
    endResetModel();
    // The column titles may have changed along with the lines, for example when the comparison
    // mode was switched, so the header is told to ask for them again.
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, columnTotal - 1);
}

// MARK: - Controller

LibraryController::LibraryController(TaskRunner& tasks, ProjectSession& project, SourceSession& source,
                                     WorkspaceNavigation& navigation, SoundDetails& details,
                                     ExportWorkflow& exports, WindowRefreshes& refreshes, QObject* parent)
    : QObject(parent), tasks_(tasks), project_(project), source_(source), navigation_(navigation),
      details_(details), exports_(exports), refreshes_(refreshes), section_(navigation.section()) {
    models_[0] = std::make_unique<SoundLibraryModel>(*this, LibrarySide::source);
    models_[1] = std::make_unique<SoundLibraryModel>(*this, LibrarySide::target);

    // For each side the sound step is registered before the secondary step, because the secondary
    // step picks up the inventory that the sound step's result left in the side's run.
    for (const LibrarySide side : {LibrarySide::source, LibrarySide::target}) {
        const WindowRefresh refresh =
            side == LibrarySide::source ? WindowRefresh::sourceLists : WindowRefresh::targetLists;
        // The refreshes outlive this controller, so the steps hold a guarded pointer and return
        // empty work once it is gone.
        refreshes_.addStep(refresh, [self = QPointer(this), side]() -> RefreshWork {
            return self ? self->soundStep(side) : RefreshWork{};
        });
        refreshes_.addStep(refresh, [self = QPointer(this), side]() -> RefreshWork {
            return self ? self->secondaryStep(side) : RefreshWork{};
        });
    }
    // Once the source side has its lists, an empty target library of the project can be prepared.
    refreshes_.addStep(WindowRefresh::sourceLists, [self = QPointer(this)]() -> RefreshWork {
        if (self) {
            self->prepareEmptyLibrary();
        }
        return {};
    });
    connect(&exports_, &ExportWorkflow::fieldChanged, this, [this](ExportField field) {
        // The exchange is evaluated only after the allocation has ended, so the deferral survives
        // other field changes. It is cleared before the call, which may set it again.
        if (field == ExportField::automaticAllocationBusy && !exports_.automaticAllocationBusy() &&
            std::exchange(emptyLibraryDeferred_, false)) {
            prepareEmptyLibrary();
        }
    });
    // An opened detail ends the reveal; the same signal for a closed one leaves it alone.
    connect(&details_, &SoundDetails::detailChanged, this, [this] {
        if (details_.detail()) {
            forgetReveal();
        }
    });
    // Lists of another context are emptied as soon as a refresh is waiting, before its steps run.
    connect(&refreshes_, &WindowRefreshes::waiting, this, [this](WindowRefresh refresh) {
        if (refresh == WindowRefresh::sourceLists) {
            runWaiting(LibrarySide::source);
        } else if (refresh == WindowRefresh::targetLists) {
            runWaiting(LibrarySide::target);
        }
    });
    // The parts carry the resolved file, not the raw choice: a different export target can change
    // the comparison file without a click in the comparison row.
    refreshes_.setComparisonParts([self = QPointer(this)]() -> ComparisonKeyParts {
        if (!self) {
            return {};
        }
        return {self->comparisonMode_, self->comparisonURL(), self->comparisonRefresh_};
    });

    connect(&navigation_, &WorkspaceNavigation::sectionChanged, this, &LibraryController::sectionChanged);
    connect(&project_, &ProjectSession::historyRestored, this, &LibraryController::historyRestored);
    // A chosen source id or file belongs to the former working set. Kept, it would steer the
    // comparison of the next project.
    const auto resetComparison = [this] {
        comparisonSourceID_.reset();
        comparisonPCGURL_.reset();
        comparisonMode_ = 0;
        comparisonStateChanged();
    };
    connect(&project_, &ProjectSession::workingSetActivated, this, resetComparison);
    connect(&project_, &ProjectSession::workingSetCleared, this, resetComparison);
    // The target lines are made from the project and the planned addresses, so they are laid out
    // anew even if the refresh keys turn out unchanged.
    connect(&project_, &ProjectSession::projectChanged, this, [this] {
        updatePaneSoon(LibrarySide::target);
        refreshes_.keysMayHaveChanged();
    });
    connect(&source_, &SourceSession::sourceChanged, this, [this] { updatePaneSoon(LibrarySide::source); });
    connect(&exports_, &ExportWorkflow::changed, this, [this] {
        updatePaneSoon(LibrarySide::target);
        refreshes_.keysMayHaveChanged();
    });
}

LibraryController::~LibraryController() {
    // The refreshes outlive this controller and restart on the change below: they must neither call back
    // into it nor reach, through its signals, views whose other controllers are already gone.
    disconnect(&refreshes_, nullptr, this, nullptr);
    blockSignals(true);
    refreshes_.setComparisonParts({});
}

// MARK: Comparison

void LibraryController::comparisonStateChanged() {
    // The refresh keys come first. The pane is then laid out in any case, since titles and lines
    // depend on the mode even where no list is rebuilt, and the comparison controls hear of the
    // change last.
    refreshes_.keysMayHaveChanged();
    updatePane(LibrarySide::target);
    Q_EMIT comparisonChanged();
}

void LibraryController::setComparisonMode(int mode) {
    if (mode == comparisonMode_) {
        return;
    }
    comparisonMode_ = mode;
    comparisonStateChanged();
}

void LibraryController::refreshComparison() {
    // A fresh random id makes the comparison parts differ although mode and file are the same,
    // which is what lets a plain refresh count as a change.
    comparisonRefresh_ = UUID::random();
    comparisonStateChanged();
}

// The opened file has to go, because comparisonURL prefers it to any source. Passing nullopt
// returns to the default source.
void LibraryController::chooseComparisonSource(const std::optional<UUID>& sourceID) {
    comparisonSourceID_ = sourceID;
    comparisonPCGURL_.reset();
    comparisonStateChanged();
}

// Drops the file but keeps a source chosen earlier. After comparisonPCGChosen, which clears that
// choice, the default source applies.
void LibraryController::useProjectSource() {
    comparisonPCGURL_.reset();
    comparisonStateChanged();
}

// Resolves the file to compare with. An opened file wins, even without a project; then comes the
// chosen source, then the target selected for export, then the first plain source of the project.
// The result is empty if none of them exists or if the one found has no location.
std::optional<std::filesystem::path> LibraryController::comparisonURL() const {
    if (comparisonPCGURL_) {
        return comparisonPCGURL_;
    }
    const std::optional<KronosProject>& project = project_.project();
    if (!project) {
        return std::nullopt;
    }
    std::optional<SourceVersion> chosen;
    if (comparisonSourceID_) {
        const auto found =
            std::find_if(project->sources.begin(), project->sources.end(),
                         [this](const SourceVersion& source) { return source.id == *comparisonSourceID_; });
        if (found != project->sources.end()) {
            chosen = *found;
        } else if (project->exportSettings &&
                   project->exportSettings->baseSource.id == *comparisonSourceID_) {
            chosen = project->exportSettings->baseSource;
        }
    }
    // Also reached when a chosen id matches nothing in the project any more: the comparison then
    // falls back on the default.
    if (!chosen) {
        chosen = exports_.selectedTargetSource();
    }
    if (!chosen) {
        const auto plain = std::find_if(project->sources.begin(), project->sources.end(), isPlainSource);
        if (plain != project->sources.end()) {
            chosen = *plain;
        }
    }
    // A source without a location ends the search; no further source is tried in its place.
    if (!chosen || !chosen->pcgLocationHint) {
        return std::nullopt;
    }
    return std::filesystem::path(*chosen->pcgLocationHint);
}

// Entries for the picker, led by one without a value. A project with plain source a.PCG, a combi
// variant and a separate export base gives "Ziel wählen", "a.PCG" and "Gesicherte Exportbasis".
// The flag is true for file names, which must not be translated.
std::vector<ComparisonSourceEntry> LibraryController::comparisonSourceEntries() const {
    std::vector<ComparisonSourceEntry> entries{{QStringLiteral("Ziel wählen"), false, std::nullopt}};
    const std::optional<KronosProject>& project = project_.project();
    if (!project) {
        return entries;
    }
    for (const SourceVersion& source : project->sources) {
        if (!isPlainSource(source)) {
            continue;
        }
        // Asked before the location, so the base of a new set goes by this text even if it has a
        // file.
        if (project_.isNewSetBase(source)) {
            entries.push_back({QStringLiteral("Neues Set"), false, source.id});
        } else if (source.pcgLocationHint) {
            entries.push_back(
                {QString::fromStdString(std::filesystem::path(*source.pcgLocationHint).filename().string()),
                 true, source.id});
        } else {
            entries.push_back({QStringLiteral("Quelle"), false, source.id});
        }
    }
    if (project->exportSettings) {
        const UUID& base = project->exportSettings->baseSource.id;
        // An export base that is also a project source gets no second entry under the same id.
        const bool isSource = std::any_of(project->sources.begin(), project->sources.end(),
                                          [&base](const SourceVersion& source) { return source.id == base; });
        if (!isSource) {
            entries.push_back({QStringLiteral("Gesicherte Exportbasis"), false, base});
        }
    }
    return entries;
}

// Follows the order of comparisonURL so that the picker marks the source really compared. The
// chosen id is returned unchecked, and an opened file plays no part, because the picker is hidden
// then.
std::optional<UUID> LibraryController::comparisonSourceSelection() const {
    if (comparisonSourceID_) {
        return comparisonSourceID_;
    }
    if (const std::optional<SourceVersion> target = exports_.selectedTargetSource()) {
        return target->id;
    }
    if (const std::optional<KronosProject>& project = project_.project()) {
        const auto plain = std::find_if(project->sources.begin(), project->sources.end(), isPlainSource);
        if (plain != project->sources.end()) {
            return plain->id;
        }
    }
    return std::nullopt;
}

void LibraryController::chooseComparisonPCG() {
    // Without a chooser the request does nothing.
    if (!chooser_) {
        return;
    }
    // The callback may come after the controller is gone, hence the guarded pointer.
    chooser_(QStringLiteral("Ziel-PCG öffnen …"), [self = QPointer(this)](const std::filesystem::path& file) {
        if (self) {
            self->comparisonPCGChosen(file);
        }
    });
}

void LibraryController::comparisonPCGChosen(const std::filesystem::path& file) {
    // Upper case makes ".pcg" and ".Pcg" pass. Any other extension, or none, gives a status
    // message and leaves the comparison as it was.
    if (uppercased(file.extension().string()) != ".PCG") {
        tasks_.setStatus(QStringLiteral("Bitte eine PCG-Datei als Ziel auswählen."));
        return;
    }
    // File, source and mode are set together before the single notification, so listeners do not
    // meet the new file with the old mode.
    comparisonPCGURL_ = file;
    comparisonSourceID_.reset();
    comparisonMode_ = 1;
    comparisonStateChanged();
}

// Sections other than the combis count as programs.
PCGObjectKind LibraryController::libraryKind() const noexcept {
    return navigation_.section() == WorkspaceSection::combis ? PCGObjectKind::combi : PCGObjectKind::program;
}

void LibraryController::setLibraryFocusTarget(bool target) {
    if (target == focusTarget_) {
        return;
    }
    focusTarget_ = target;
    Q_EMIT focusChanged();
}

// MARK: Panes

void LibraryController::setSearch(LibrarySide side, const QString& search) {
    // An unchanged text returns early, so setting the same search again neither rebuilds the lines
    // nor sends a signal.
    if (pane(side).search == search) {
        return;
    }
    // Typing a search ends the reveal, while clearing the field keeps it.
    if (side == LibrarySide::target && !search.isEmpty()) {
        forgetReveal();
    }
    pane(side).search = search;
    // The bank list is left as it is. A queued full update stays pending too, since this one does
    // not do its whole work.
    updatePane(side, false);
}

void LibraryController::setBank(LibrarySide side, std::int64_t bank) {
    if (pane(side).bank == bank) {
        return;
    }
    // With a reveal in bank 5, choosing 5 or -1 keeps it and choosing 3 ends it; -1 is the value a
    // section change resets to.
    if (side == LibrarySide::target && reveal_ && bank != -1 && bank != reveal_->bank) {
        forgetReveal();
    }
    pane(side).bank = bank;
    updatePane(side);
}

void LibraryController::setSelection(LibrarySide side, std::set<std::string> selection) {
    if (pane(side).selection == selection) {
        return;
    }
    // With row r revealed, the selections {r, s} and {} keep the reveal, and {s} ends it.
    if (side == LibrarySide::target && reveal_ && !selection.empty() && !selection.contains(reveal_->rowID)) {
        forgetReveal();
    }
    pane(side).selection = std::move(selection);
    // Clearing a selection does not move the focus; otherwise emptying one list would take the
    // focus from the other.
    if (!pane(side).selection.empty()) {
        setLibraryFocusTarget(side == LibrarySide::target);
    }
    Q_EMIT paneChanged(side);
}

void LibraryController::sectionChanged() {
    // The section last handled is remembered, so a signal without a real change does not throw
    // away bank and selection.
    if (navigation_.section() == section_) {
        return;
    }
    section_ = navigation_.section();
    // A reveal switches the section before it makes its request, so only another choice meets one here.
    forgetReveal();
    for (const LibrarySide side : {LibrarySide::source, LibrarySide::target}) {
        // Bank and selection belong to the kind shown before, programs or combis, and are reset
        // before the lines of the new kind are made. The search text stays.
        pane(side).bank = -1;
        pane(side).selection.clear();
        updatePane(side);
    }
}

void LibraryController::openBrowserSound(const SoundBrowserRow& row) {
    // A released place still has a row, but there is no sound behind it that could be opened.
    if (row.isEmpty) {
        tasks_.setStatus(
            QStringLiteral("Dieser Program-Platz wurde geleert und ist für neue Klänge freigegeben."));
        return;
    }
    details_.openProgram(row.entry.address, row.url, row.sourceID, std::nullopt);
}

PlannedAddresses LibraryController::plannedBrowserAddresses() const {
    const std::optional<KronosProject>& project = project_.project();
    // The qualifier is needed: inside the class the member of the same name hides the free
    // function. Whatever is not there is passed as a null pointer.
    return app::plannedBrowserAddresses(
        project ? &*project : nullptr, exports_.placementReport().get(), exports_.exportPlan().get(),
        exports_.wholeSetMergePreview() ? &*exports_.wholeSetMergePreview() : nullptr,
        rows(LibrarySide::target));
}

// The context keeps a pointer to the planned addresses, so the caller must hold them for as long
// as it uses the context.
LibraryPaneContext LibraryController::paneContext(LibrarySide side, const PlannedAddresses& planned) const {
    LibraryPaneContext context;
    context.target = side == LibrarySide::target;
    context.comparisonMode = comparisonMode_;
    context.kind = libraryKind();
    context.bank = pane(side).bank;
    context.search = pane(side).search;
    context.planned = &planned;
    context.allocationBusy = exports_.automaticAllocationBusy();
    if (const std::optional<KronosProject>& project = project_.project()) {
        context.projectOpen = true;
        context.baseSourceID = project->fullSetBaseSourceID;
        context.newSetBase = project_.targetIsNewSet();
        // Released places concern the target alone, so the source side is spared from collecting
        // them.
        if (context.target) {
            const std::vector<PCGObjectAddress> released = WholeSetMergeSettings::released(*project);
            context.released.insert(released.begin(), released.end());
        }
    }
    return context;
}

// The flag beside the text is true for the name of a file and false for the fixed German texts,
// which can thus be told apart for translation.
std::pair<QString, bool> LibraryController::paneSubtitle(LibrarySide side) const {
    if (side == LibrarySide::source) {
        return {source_.sourceName(), source_.sourceURL().has_value()};
    }
    if (comparisonMode_ != 0) {
        if (const std::optional<std::filesystem::path> file = comparisonURL()) {
            return {QString::fromStdString(file->filename().string()), true};
        }
        return {QStringLiteral("Ziel-PCG wählen"), false};
    }
    const std::optional<KronosProject>& project = project_.project();
    if (project && project->fullSetBaseSourceID) {
        return {project_.targetIsNewSet() ? QStringLiteral("Neues Set · freie Plätze und übernommene Klänge")
                                          : QStringLiteral("Vollständiger Zielbestand und ergänzte Klänge"),
                false};
    }
    return {QStringLiteral("Übernommene Klänge aus allen Projekt-Setlists"), false};
}

// The target side reads "Bestand" while a file is compared; in mode 0 and on the source side the
// title is "Quelle".
QString LibraryController::catalogColumnTitle(LibrarySide side) const {
    const AppLanguage language = AppLocalization::currentLanguage();
    return QString::fromStdString(side == LibrarySide::target && comparisonMode_ != 0
                                      ? AppLocalization::text("Bestand", language)
                                      : AppLocalization::text("Quelle", language));
}

QString LibraryController::targetColumnTitle(LibrarySide side) const {
    const AppLanguage language = AppLocalization::currentLanguage();
    // The source side and a compared file have the plain title. In the project's own list it
    // depends on whether the set has a base: "Zieladresse" with one, "Ziel geplant" without.
    if (side != LibrarySide::target || comparisonMode_ != 0) {
        return QString::fromStdString(AppLocalization::text("Ziel", language));
    }
    const std::optional<KronosProject>& project = project_.project();
    return QString::fromStdString(project && project->fullSetBaseSourceID
                                      ? AppLocalization::text("Zieladresse", language)
                                      : AppLocalization::text("Ziel geplant", language));
}

QString LibraryController::emptyText(LibrarySide side) const {
    // A list that is loading or has lines needs no text.
    if (loading(side) || models_[index(side)]->rowCount() > 0) {
        return {};
    }
    if (side == LibrarySide::target && comparisonMode_ == 0 && rows(side).empty()) {
        if (preparingEmptyLibrary_) {
            return kPreparingEmptyLibrary;
        }
        const std::optional<KronosProject>& project = project_.project();
        const std::optional<SourceVersion> donor = emptyLibraryDonor();
        // The same conditions as in prepareEmptyLibrary: a recorded refusal is shown only while
        // the project still lacks its base and the donor is the one that was refused.
        if (project && project->emptyTarget && !project->fullSetBaseSourceID && project_.projectURL() &&
            donor) {
            if (std::optional<QString> refusal = emptyLibraryRefusals_.text(*project_.projectURL(), *donor)) {
                return *refusal;
            }
        }
    }
    // Tells a side without rows from one whose rows are hidden by bank or search.
    return rows(side).empty() ? QStringLiteral("Noch kein Bestand geladen.")
                              : QStringLiteral("Keine passenden Einträge.");
}

// Joins what decides which list is shown into one text, so a change of any part gives a different
// scope. Project P with its target programs, bank 3 and the search "pad" gives
// "P/true/0/program/3/pad".
QString LibraryController::scrollScope(LibrarySide side) const {
    QString context;
    if (side == LibrarySide::source) {
        context = libraryPathText(source_.sourceURL());
    } else if (comparisonMode_ == 0) {
        const std::optional<KronosProject>& project = project_.project();
        context = project ? QString::fromStdString(project->id.toString()) : QString();
    } else {
        context = libraryPathText(comparisonURL());
    }
    return QStringList{context,
                       side == LibrarySide::target ? QStringLiteral("true") : QStringLiteral("false"),
                       QString::number(comparisonMode_),
                       libraryKind() == PCGObjectKind::combi ? QStringLiteral("combi")
                                                             : QStringLiteral("program"),
                       QString::number(pane(side).bank),
                       pane(side).search}
        .join(QLatin1Char('/'));
}

void LibraryController::updatePane(LibrarySide side, bool banks) {
    // A full update does the work of a queued one, so the pending mark is dropped and the later
    // delivery skips this side.
    if (banks) {
        panePending_[index(side)] = false;
    }
    // This local must live until the lines are made, because the context points to it.
    const PlannedAddresses planned =
        side == LibrarySide::target ? plannedBrowserAddresses() : PlannedAddresses{};
    const LibraryPaneContext context = paneContext(side, planned);
    if (banks) {
        banks_[index(side)] = libraryPaneBanks(rows(side), context);
    }
    // The new lines point into the current rows. Until this call the model still holds lines into
    // whatever rows were there before.
    models_[index(side)]->reset(libraryPaneLines(rows(side), context));
    Q_EMIT paneChanged(side);
}

void LibraryController::updatePaneSoon(LibrarySide side) {
    // The mark is set before the early return: three changes in a row queue one delivery, and a
    // side marked by the second or third is still included.
    panePending_[index(side)] = true;
    if (std::exchange(paneUpdateQueued_, true)) {
        return;
    }
    // Queued, so that the lines are made in a delivery of their own: the window answers in between.
    QMetaObject::invokeMethod(this, &LibraryController::updatePendingPanes, Qt::QueuedConnection);
}

void LibraryController::updatePendingPanes() {
    // Cleared first, so that a change arriving while the panes are updated queues a new delivery
    // instead of being lost.
    paneUpdateQueued_ = false;
    for (const LibrarySide side : {LibrarySide::source, LibrarySide::target}) {
        if (panePending_[index(side)]) {
            updatePane(side);
        }
    }
}

// MARK: Refresh

QString LibraryController::browserKey(LibrarySide side) const {
    return side == LibrarySide::source ? refreshes_.sourceBrowserKey() : refreshes_.targetBrowserKey();
}

// Names what a side's rows belong to. runWaiting compares it with the text of the last run to
// decide whether the old rows may stay visible during a rebuild.
QString LibraryController::contextText(LibrarySide side) const {
    if (side == LibrarySide::source) {
        const std::optional<SourceVersion>& version = source_.sourceVersion();
        return libraryPathText(source_.sourceURL()) + QLatin1Char('/') +
               libraryUUIDText(version ? std::optional<UUID>(version->id) : std::nullopt);
    }
    const std::optional<KronosProject>& project = project_.project();
    QString text = libraryPathText(project_.projectURL()) + QLatin1Char('/') +
                   libraryUUIDText(project ? std::optional<UUID>(project->id) : std::nullopt) +
                   QLatin1Char('/') + QString::number(comparisonMode_) + QLatin1Char('/');
    // In mode 0 the comparison file is left out, so choosing another one there does not count as a
    // new context.
    if (comparisonMode_ != 0) {
        text += libraryPathText(comparisonURL());
    }
    return text;
}

void LibraryController::runWaiting(LibrarySide side) {
    SideRun& run = runs_[index(side)];
    // Records the state this run is meant for, with no accepted inventory yet. secondaryStep later
    // checks the target's state against it.
    run = SideRun{comparisonMode_, project_.sharedProject(), project_.projectURL(), nullptr};
    SideLists& sideLists = lists(side);
    const QString context = contextText(side);
    sideLists.loading = true;
    sideLists.secondaryLoading = true;
    // The same project or file is only being read again: its rows stay on screen until the new
    // ones arrive, which avoids a flash of an empty list.
    if (sideLists.context == context) {
        updatePaneSoon(side);
        return;
    }
    sideLists.rows.clear();
    sideLists.secondaryRows.clear();
    sideLists.issues.clear();
    sideLists.secondaryIssues.clear();
    // Selected ids of another context would otherwise stay selected without a row.
    pane(side).selection.clear();
    sideLists.context = context;
    updatePane(side); // at once: the lines shown point into the rows just let go
}

// Finds the project source that belongs to the compared file by exact comparison of the path text.
// Without a file it gives the first source that has no location.
std::optional<UUID>
LibraryController::targetSourceID(const std::optional<std::filesystem::path>& file) const {
    const std::optional<KronosProject>& project = project_.project();
    if (!project) {
        return std::nullopt;
    }
    for (const SourceVersion& source : project->sources) {
        const bool matches =
            file ? source.pcgLocationHint == file->string() : !source.pcgLocationHint.has_value();
        if (matches) {
            return source.id;
        }
    }
    return std::nullopt;
}

// Tells whether a result made for this mode, project and path still fits the window. A project
// made anew with equal content still matches, and a missing project matches only a missing one.
bool LibraryController::sameProjectState(int mode, const std::shared_ptr<const KronosProject>& project,
                                         const std::optional<std::filesystem::path>& projectURL) const {
    const std::optional<KronosProject>& now = project_.project();
    // The session hands out one shared value per project state: the same value needs no comparison.
    const bool sameProject =
        project ? now && (project == project_.sharedProject() || *now == *project) : !now.has_value();
    return comparisonMode_ == mode && sameProject && project_.projectURL() == projectURL;
}

bool LibraryController::sameProjectState(const SideRun& run) const {
    return sameProjectState(run.mode, run.project, run.projectURL);
}

// Takes a snapshot of what a build needs, so that its work does not have to ask the controller.
// The shared project value stays alive even if the session moves on to another.
LibraryController::Build LibraryController::newBuild(LibrarySide side) const {
    Build build;
    build.side = side;
    // The random id marks this build. Storing a newer one in the side's lists makes the results of
    // earlier builds count for nothing.
    build.request = UUID::random();
    build.mode = comparisonMode_;
    build.project = project_.sharedProject();
    build.projectURL = project_.projectURL();
    build.key = browserKey(side);
    if (side == LibrarySide::target) {
        build.file = comparisonURL();
        // Depends on the file resolved one line before.
        build.sourceID = targetSourceID(build.file);
    } else {
        build.file = source_.sourceURL();
        const std::optional<SourceVersion>& version = source_.sourceVersion();
        build.sourceID = version ? std::optional<UUID>(version->id) : std::nullopt;
    }
    return build;
}

// Wraps a build in two stages. The returned work calls make on the snapshot alone; it does not
// touch the controller but returns a closure, and that closure calls built or failed if the
// controller still exists. Both handlers decide for themselves whether the result is still wanted.
template <typename Inventory>
RefreshWork LibraryController::buildWork(Build build, std::function<Inventory(const Build&)> make,
                                         void (LibraryController::*built)(const Build&, Inventory),
                                         void (LibraryController::*failed)(const Build&,
                                                                           std::exception_ptr)) {
    return [self = QPointer(this), build = std::move(build), make = std::move(make), built,
            failed]() -> RefreshApply {
        try {
            // Behind a shared pointer the closure can be copied without copying the inventory, and
            // the closure, though not mutable, can move the content out. It can therefore deliver
            // the inventory once.
            auto inventory = std::make_shared<Inventory>(make(build));
            // Catches a cancellation that came while make was finishing, before its result is
            // passed on.
            throwIfCancelled();
            return [self, build, inventory, built] {
                if (self) {
                    (self->*built)(build, std::move(*inventory));
                }
            };
        } catch (const Cancelled&) {
            // Passed on, so that a cancelled build is not shown as an issue of the list.
            throw;
        } catch (...) {
            // A failed build is shown as the list's issue, not in the status line.
            return [self, build, failed, error = std::current_exception()] {
                if (self) {
                    (self->*failed)(build, error);
                }
            };
        }
    };
}

RefreshWork LibraryController::soundStep(LibrarySide side) {
    Build build = newBuild(side);
    // The inventory of an earlier build must not reach the secondary step of this one.
    runs_[index(side)].accepted.reset();
    SideLists& sideLists = lists(side);
    // From here on, results of earlier sound builds for this side are dropped by
    // soundBuildApplies.
    sideLists.request = build.request;
    std::optional<SoundBrowserInventory> shown;
    // A project state recorded before can be shown at once. The build still runs and replaces
    // these rows when it applies.
    if (side == LibrarySide::target && build.mode == 0 && build.project && build.projectURL) {
        shown = history_.inventory(*build.project, *build.projectURL);
    }
    if (shown) {
        showRows(side, std::move(shown->rows), std::move(shown->issues));
    } else {
        // Without recorded rows the side is marked as loading, and the lines are made again from
        // the rows it still holds.
        sideLists.loading = true;
        updatePane(side);
    }
    return buildWork<SoundBrowserInventory>(
        std::move(build),
        [](const Build& build) {
            // Mode 0 lists the project's own target; otherwise a file is read. A missing project
            // or file gives an empty inventory rather than a failure.
            if (build.side == LibrarySide::target && build.mode == 0) {
                return build.project
                           ? SoundBrowserInventory::project(build.project, PCGInspectionCache::shared())
                           : SoundBrowserInventory{};
            }
            return build.file ? SoundBrowserInventory::source(*build.file, build.sourceID,
                                                              PCGInspectionCache::shared())
                              : SoundBrowserInventory{};
        },
        &LibraryController::applySoundInventory, &LibraryController::applySoundFailure);
}

// The request alone decides for lists read from a file. The project's own list also needs the same
// mode, project and path, since the project can change while the build runs.
bool LibraryController::soundBuildApplies(const Build& build) const {
    if (lists(build.side).request != build.request) {
        return false;
    }
    if (build.side == LibrarySide::target && build.mode == 0) {
        return sameProjectState(0, build.project, build.projectURL);
    }
    return true;
}

void LibraryController::showRows(LibrarySide side, std::vector<SoundBrowserRow> rows,
                                 std::vector<std::string> issues) {
    SideLists& sideLists = lists(side);
    // Trimmed before the rows are moved away, and before updatePane announces the pane.
    pane(side).selection = keptSelection(pane(side).selection, rows);
    sideLists.rows = std::move(rows);
    sideLists.issues = std::move(issues);
    // Lowered before updatePane, because emptyText says nothing while a side is loading.
    sideLists.loading = false;
    updatePane(side);
    // A reveal may have been waiting for these rows. It comes after the update and makes another
    // one itself if it finds its row.
    if (side == LibrarySide::target) {
        applyLibraryListReveal();
    }
    Q_EMIT rowsApplied(side);
}

// Gives the rows shown the names of the changed project without a rebuild. The rows are moved out
// and back, so the model's lines are made again right after.
void LibraryController::relabelTargetRows(const KronosProject& project, const KronosProject& prior) {
    SideLists& target = lists(LibrarySide::target);
    target.rows = SoundBrowserInventory::displayingNames(std::move(target.rows), project, &prior);
    updatePane(LibrarySide::target);
    Q_EMIT rowsApplied(LibrarySide::target);
}

// Puts one row into the target list without a rebuild: a row with the same id gives way, and the
// list is brought back into address order.
void LibraryController::acceptPinnedRow(SoundBrowserRow row) {
    std::vector<SoundBrowserRow>& rows = lists(LibrarySide::target).rows;
    // Taken before the row is moved into the list.
    const std::string id = row.id();
    std::erase_if(rows, [&id](const SoundBrowserRow& shown) { return shown.id() == id; });
    rows.push_back(std::move(row));
    const auto sortAddress = [](const SoundBrowserRow& shown) {
        // The place in the target counts; a row without one is sorted by the address of its entry.
        return shown.physicalAddress.value_or(shown.entry.address);
    };
    // Stable, so rows with the same address keep their order and the new one comes last among
    // them.
    std::stable_sort(rows.begin(), rows.end(), [&sortAddress](const SoundBrowserRow& left, const SoundBrowserRow& right) {
        return sortAddress(left) < sortAddress(right);
    });
    updatePane(LibrarySide::target);
    Q_EMIT rowsApplied(LibrarySide::target);
}

void LibraryController::applySoundInventory(const Build& build, SoundBrowserInventory inventory) {
    if (!soundBuildApplies(build)) {
        return;
    }
    // Recorded only for a project with a path, since soundStep and historyRestored look states up
    // by project and path.
    if (build.side == LibrarySide::target && build.mode == 0 && build.project && build.projectURL) {
        history_.record(inventory, build.project, *build.projectURL);
    }
    if (build.side == LibrarySide::target && build.mode == 0) {
        // A copy, because the rows themselves are moved into the list below. The secondary build
        // gets this copy and need not make the sound inventory again.
        runs_[index(build.side)].accepted = std::make_shared<const SoundBrowserInventory>(inventory);
    }
    showRows(build.side, std::move(inventory.rows), std::move(inventory.issues));
}

void LibraryController::applySoundFailure(const Build& build, std::exception_ptr error) {
    if (!soundBuildApplies(build)) {
        return;
    }
    SideLists& sideLists = lists(build.side);
    // The rows of the last good build stay; only the issue text is replaced.
    sideLists.issues = {errorDescription(error)};
    sideLists.loading = false;
    updatePane(build.side);
}

RefreshWork LibraryController::secondaryStep(LibrarySide side) {
    const SideRun& run = runs_[index(side)];
    // If the project has moved on since the refresh was announced, the accepted inventory no
    // longer describes it, and the step gives no work.
    if (side == LibrarySide::target && !sameProjectState(run)) {
        return {};
    }
    Build build = newBuild(side);
    lists(side).secondaryRequest = build.request;
    lists(side).secondaryLoading = true;
    // Holding a reference of its own keeps the inventory alive for the build even if a later sound
    // step resets the run.
    const std::shared_ptr<const SoundBrowserInventory> displayed = run.accepted;
    return buildWork<SecondaryBrowserInventory>(
        std::move(build),
        [displayed](const Build& build) {
            PCGInspectionCache& cache = PCGInspectionCache::shared();
            if (build.side == LibrarySide::target && build.mode == 0) {
                if (!build.project) {
                    return SecondaryBrowserInventory{};
                }
                // With the accepted inventory the secondary rows are based on the sounds already
                // listed; without one, after a failed sound build for example, they come from the
                // project alone.
                return displayed ? SecondaryBrowserInventory::project(*build.project, *displayed, cache)
                                 : SecondaryBrowserInventory::project(*build.project, cache);
            }
            return build.file ? SecondaryBrowserInventory::source(*build.file, build.sourceID, cache)
                              : SecondaryBrowserInventory{};
        },
        &LibraryController::applySecondaryInventory, &LibraryController::applySecondaryFailure);
}

bool LibraryController::secondaryBuildApplies(const Build& build) const {
    // Stricter than for the sounds: besides the request, the refresh key must still be the one the
    // build was made under. The target's project state is checked on top of that.
    if (lists(build.side).secondaryRequest != build.request || browserKey(build.side) != build.key) {
        return false;
    }
    return build.side == LibrarySide::source || sameProjectState(build.mode, build.project, build.projectURL);
}

void LibraryController::applySecondaryInventory(const Build& build, SecondaryBrowserInventory inventory) {
    if (!secondaryBuildApplies(build)) {
        return;
    }
    SideLists& sideLists = lists(build.side);
    sideLists.secondaryRows = std::move(inventory.rows);
    sideLists.secondaryIssues = std::move(inventory.issues);
    sideLists.secondaryLoading = false;
    // No updatePane is needed: the model's lines are made from the sound rows, which stay
    // untouched here.
    Q_EMIT paneChanged(build.side);
}

void LibraryController::applySecondaryFailure(const Build& build, std::exception_ptr error) {
    if (!secondaryBuildApplies(build)) {
        return;
    }
    SideLists& sideLists = lists(build.side);
    // As with the sounds, earlier secondary rows survive a failure.
    sideLists.secondaryIssues = {errorDescription(error)};
    sideLists.secondaryLoading = false;
    Q_EMIT paneChanged(build.side);
}

// MARK: Empty target library

std::optional<SourceVersion> LibraryController::emptyLibraryDonor() const {
    // The loaded source goes first and is taken as it is; otherwise the first plain source of the
    // project serves. Without either there is no donor and nothing is prepared.
    if (source_.sourceVersion()) {
        return source_.sourceVersion();
    }
    const std::optional<KronosProject>& project = project_.project();
    if (!project) {
        return std::nullopt;
    }
    const auto plain = std::find_if(project->sources.begin(), project->sources.end(), isPlainSource);
    return plain == project->sources.end() ? std::nullopt : std::optional<SourceVersion>(*plain);
}

// Gives a saved project with an empty target its base, taken from the donor. It is called after
// the source lists were built and again when a deferred allocation has ended, so it has to find
// out for itself whether there is anything to do.
void LibraryController::prepareEmptyLibrary() {
    if (tasks_.loading()) {
        return;
    }
    const std::optional<KronosProject>& project = project_.project();
    // Stops for a target that already has its base, so repeated calls after a success do nothing.
    if (!project || !project->emptyTarget || project->fullSetBaseSourceID || !project_.projectURL()) {
        return;
    }
    const std::optional<SourceVersion> donor = emptyLibraryDonor();
    if (!donor) {
        return;
    }
    // Copied, since the session's path may change while the task runs; the end compares both.
    const std::filesystem::path projectURL = *project_.projectURL();
    // A donor already refused would be archived and refused again at every opening of its file.
    const std::optional<FileStamp> document = FileStamp::of(projectURL);
    if (emptyLibraryRefusals_.refused(projectURL, document, *donor)) {
        return;
    }
    // The allocation's own empty base commits against the same project: started together, one of the
    // two commits would fail with a changed project. The preparation follows once the allocation ends.
    if (exports_.automaticAllocationBusy()) {
        emptyLibraryDeferred_ = true;
        return;
    }
    // A copy of the state the promotion is made against; the session's project may change
    // meanwhile.
    const KronosProject expected = *project;
    // Read before the preparation sets its own status text, so that a failure can put it back.
    const QString before = tasks_.status();
    preparingEmptyLibrary_ = true;
    tasks_.run<KronosProject>(
        kEmptyLibraryKey, TaskRunner::Cancellation::runsToEnd,
        [projectURL, expected, donor] {
            return LibraryEditor::promoteEmptyTarget(projectURL, expected, donor);
        },
        [self = QPointer(this), projectURL, document, donor = *donor,
         before](TaskOutcome<KronosProject> outcome) {
            if (!self) {
                return;
            }
            // Lowered for success and failure alike, and before paneChanged, so that emptyText no
            // longer reports a running preparation.
            self->preparingEmptyLibrary_ = false;
            if (outcome.error) {
                // The preparation runs for the library, not for what the user did: its failure is said in
                // the library, and the status line keeps what it said before.
                const QString file = QString::fromStdString(
                    std::filesystem::path(donor.pcgLocationHint.value_or(std::string())).filename().string());
                self->emptyLibraryRefusals_.record(
                    projectURL, document, donor,
                    QStringLiteral("Leere Zielbibliothek aus „%1“ nicht vorbereitet: %2")
                        .arg(file, describe(outcome.error)));
                // Only the preparation's own text is replaced; a message that another action has
                // set meanwhile stays.
                if (self->tasks_.status() == kPreparingEmptyLibrary) {
                    self->tasks_.setStatus(before);
                }
                // Lets the pane ask emptyText again, which now finds the recorded refusal.
                Q_EMIT self->paneChanged(LibrarySide::target);
                return;
            }
            Q_EMIT self->paneChanged(LibrarySide::target);
            const std::optional<KronosProject>& now = self->project_.project();
            // The result is adopted only if the window still shows the same project at the same
            // path. The order matters: the value is tested before its id is read.
            if (!outcome.value || self->project_.projectURL() != projectURL || !now ||
                now->id != outcome.value->id) {
                return;
            }
            // Prepared for the user, not by them: undo must not return to a library without a base.
            self->project_.setRestoringHistory(true);
            self->project_.adoptReloadedProject(std::move(*outcome.value));
            // The new base changes the target, and the fresh comparison id asks for lists made
            // from the adopted project.
            self->refreshComparison();
            self->exports_.restoreExportControls();
            self->tasks_.setStatus(QStringLiteral(
                "Zielbibliothek bereit. Quelle auf einen Zielplatz ziehen oder kopieren und einfügen."));
        });
    tasks_.setStatus(kPreparingEmptyLibrary);
    Q_EMIT paneChanged(LibrarySide::target);
}

// MARK: Reveal

void LibraryController::showSoundInLibrary(const SoundDetail& detail, std::optional<PCGObjectAddress> address) {
    if (tasks_.loading()) {
        return;
    }
    // Without an explicit address the sound is looked for at its own.
    const PCGObjectAddress wanted = address.value_or(detail.entry.address);
    // The guard may answer later, so the controller is held by a guarded pointer and revealSound
    // asks once more whether a task is loading.
    navigation_.guard().requestDetailNavigation([self = QPointer(this), detail, wanted] {
        if (self) {
            self->revealSound(detail, wanted);
        }
    });
}

void LibraryController::revealSound(const SoundDetail& detail, const PCGObjectAddress& wanted) {
    if (tasks_.loading()) {
        return;
    }
    // A copy, used twice: the task searches it, and the end compares it with the project then
    // open.
    const std::optional<KronosProject> captured = project_.project();
    // The place the sound was redirected to in the target. It can be asked for only if the sound
    // has a source and a project is open.
    std::optional<PCGObjectAddress> physical;
    if (detail.sourceID && captured) {
        try {
            physical = LibraryEditor::physicalAddress(wanted, *detail.sourceID, *captured);
        } catch (const Error&) {
            // A broken redirect chain only means the sound is looked for by its own address.
        }
    }
    const std::optional<UUID> sourceID = detail.sourceID;
    const std::filesystem::path url = detail.url;
    tasks_.run<std::optional<RevealedRow>>(
        kRevealKey, TaskRunner::Cancellation::runsToEnd,
        [captured, sourceID, url, wanted, physical]() -> std::optional<RevealedRow> {
            PCGInspectionCache& cache = PCGInspectionCache::shared();
            if (captured) {
                const SoundBrowserInventory target = SoundBrowserInventory::project(*captured, cache);
                // First choice: the same source and the same original address. Empty rows are
                // skipped, as they hold no sound to mark.
                const auto bySource = std::find_if(target.rows.begin(), target.rows.end(), [&](const auto& row) {
                    return !row.isEmpty && row.sourceID == sourceID && row.entry.address == wanted;
                });
                if (bySource != target.rows.end()) {
                    return RevealedRow{*bySource, true};
                }
                // Second choice: whatever sound lies at the redirected place, even if its row
                // names another source or address.
                if (physical) {
                    const auto byPlace =
                        std::find_if(target.rows.begin(), target.rows.end(), [&](const auto& row) {
                            return !row.isEmpty && row.physicalAddress == physical;
                        });
                    if (byPlace != target.rows.end()) {
                        return RevealedRow{*byPlace, true};
                    }
                }
            }
            // The id of the project source with the same path text, so that the rows read from the
            // file carry it. It stays empty for a file the project does not know.
            std::optional<UUID> fileSource;
            if (captured) {
                const auto matching =
                    std::find_if(captured->sources.begin(), captured->sources.end(), [&url](const auto& source) {
                        return source.pcgLocationHint == url.string();
                    });
                if (matching != captured->sources.end()) {
                    fileSource = matching->id;
                }
            }
            // Last resort: the file the sound came from. Here the address alone decides.
            const SoundBrowserInventory file = SoundBrowserInventory::source(url, fileSource, cache);
            const auto found = std::find_if(file.rows.begin(), file.rows.end(),
                                            [&wanted](const auto& row) { return row.entry.address == wanted; });
            if (found == file.rows.end()) {
                return std::nullopt;
            }
            return RevealedRow{*found, false};
        },
        [self = QPointer(this), captured, detail, wanted](TaskOutcome<std::optional<RevealedRow>> outcome) {
            if (!self) {
                return;
            }
            const QString failed = QStringLiteral("Liste nicht geöffnet: %1");
            if (outcome.error) {
                self->tasks_.setStatus(failed.arg(describe(outcome.error)));
                return;
            }
            // Two levels of optional: an empty outer one means that the task gave no result, and
            // nothing is said. An empty inner one, handled below, means that the sound was not
            // found.
            if (!outcome.value) {
                return;
            }
            // Found in a project that is no longer the window's, the row may lie elsewhere by now.
            if (self->project_.project() != captured) {
                self->tasks_.setStatus(
                    failed.arg(QString::fromStdString(SlotBatchError::staleProject().description())));
                return;
            }
            if (!*outcome.value) {
                self->tasks_.setStatus(QStringLiteral("Dieser Klang ist in der Bibliothek nicht vorhanden."));
                return;
            }
            self->showRevealedRow((*outcome.value)->row, (*outcome.value)->inTarget, detail, wanted);
        });
}

// Prepares the target pane for the row and leaves a pending reveal behind. If the list has to be
// built first, showRows completes the reveal later; if it holds the row already, the last call
// here does.
void LibraryController::showRevealedRow(const SoundBrowserRow& row, bool inTarget, const SoundDetail& detail,
                                        const PCGObjectAddress& wanted) {
    // A target row is listed under the bank of its place there, which can differ from its original
    // bank; rows without a place use their own address.
    const std::int64_t bank =
        inTarget && row.physicalAddress ? row.physicalAddress->bankID : row.entry.address.bankID;
    // Set directly instead of through setComparisonMode, which would notify before file, bank and
    // selection are in place.
    comparisonMode_ = inTarget ? 0 : 1;
    if (!inTarget) {
        comparisonPCGURL_ = detail.url;
    }
    details_.closeDetails();
    // Has to come before the pane is filled in: a change of section leads to sectionChanged, which
    // forgets the reveal and resets bank and selection.
    navigation_.showSection(wanted.kind == PCGObjectKind::combi ? WorkspaceSection::combis
                                                                : WorkspaceSection::programs);
    std::string rowID = row.id();
    PaneState& target = pane(LibrarySide::target);
    // A search left in the field could hide the row.
    target.search.clear();
    target.bank = bank;
    target.selection = {rowID};
    setLibraryFocusTarget(true);
    // The last field marks the reveal as pending until its row is in the list. The row id is moved
    // here, after the selection has taken its copy.
    reveal_ = LibraryListReveal{QString::fromStdString(UUID::random().toString()), std::move(rowID), bank, true};
    tasks_.setStatus(inTarget ? QStringLiteral("Klang in der Zielbibliothek markiert.")
                              : QStringLiteral("Klang im PCG-Bestand markiert; noch nicht im Zielprojekt vorhanden."));
    // One notification for all the changes above. It may empty the target list and its selection,
    // so the reveal keeps row and bank itself.
    comparisonStateChanged();
    // A list that needs no reload holds the row already.
    applyLibraryListReveal();
}

void LibraryController::applyLibraryListReveal() {
    if (!reveal_ || !reveal_->pending) {
        return;
    }
    const std::vector<SoundBrowserRow>& targetRows = rows(LibrarySide::target);
    const bool shown = std::any_of(targetRows.begin(), targetRows.end(),
                                   [this](const SoundBrowserRow& row) { return row.id() == reveal_->rowID; });
    // The row is not listed yet, so the reveal stays pending and the next showRows for the target
    // tries again.
    if (!shown) {
        return;
    }
    // Search, bank and selection are set again, because a rebuild in between may have cleared the
    // selection while the row was missing.
    PaneState& target = pane(LibrarySide::target);
    target.search.clear();
    target.bank = reveal_->bank;
    target.selection = {reveal_->rowID};
    // The reveal itself is kept after it has been shown, until forgetReveal; just the waiting is
    // over, so later lists do not force the selection back.
    reveal_->pending = false;
    setLibraryFocusTarget(true);
    updatePane(LibrarySide::target);
}

void LibraryController::forgetReveal() {
    if (!reveal_) {
        return;
    }
    reveal_.reset();
    // Sent only if there was a reveal, so callers can use this freely without causing needless
    // updates.
    Q_EMIT paneChanged(LibrarySide::target);
}

void LibraryController::historyRestored() {
    // A compared file does not change with undo or redo, so its list and any build for it are left
    // alone.
    if (comparisonMode_ != 0) {
        return;
    }
    // A target build still running was made for the state before the step.
    lists(LibrarySide::target).request = UUID::random();
    const std::optional<KronosProject>& project = project_.project();
    const std::optional<std::filesystem::path>& projectURL = project_.projectURL();
    if (!project || !projectURL) {
        return;
    }
    // A state listed before is shown at once, without waiting for a build; showRows also trims the
    // selection to the rows of that state. If the state is not recorded, the rows stay as they are
    // here.
    if (std::optional<SoundBrowserInventory> shown = history_.inventory(*project, *projectURL)) {
        showRows(LibrarySide::target, std::move(shown->rows), std::move(shown->issues));
    }
}

} // namespace tessaro::app
