/*
 * Edits one timbre of the combi shown and saves changes to its timbres in the project file.
 * Loading lays the project's stored edit over the recorded values and keeps the result as a
 * working draft; setters change that draft, and the unsaved state is the difference between the
 * two. Saves from the editor and from the table copy what they need, write it in a commit off the
 * interface thread and reload the timbre once the project has been read back. While saving_ is
 * set, project changes do not reload by themselves. Navigation and table actions pass the
 * workspace guard first, so they may run later than they were asked for and look up the shown
 * combi again.
 */
#include "Tessaro/Editors/CombiEditorController.h"

#include "Library/LibraryEditor.h"
#include "SoundEditing/ProjectCombiEditorSources.h"
#include "SoundEditing/ProjectCombiTableEditor.h"
#include "Support/Error.h"
#include "Tessaro/Common/ErrorDescription.h"
#include "WholeSet/WholeSetExporter.h"

#include <QStringList>
#include <algorithm>
#include <utility>

namespace tessaro::app {

namespace {

// The one running save of the combi editor and its table.
const QString kCombiSaveKey = QStringLiteral("saveCombiEditor");
// The size of a complete selection, which toggleAllTimbres() uses to tell "all" from "some".
constexpr std::size_t kCombiTimbres = 16;

// A failed outcome without an exception means the task was cancelled; it then gets the text of
// Cancelled, so the status line has a reason in both cases.
QString combiFailureReason(const std::exception_ptr& error) {
    return error ? describe(error) : QString::fromUtf8(Cancelled().what());
}

// Two missing sources match, one missing source does not, and two present ones are compared by id.
// The comparison of presence comes first, so right is only read when it holds a value.
bool combiSourceMatches(const std::optional<UUID>& left, const std::optional<SourceVersion>& right) {
    return left.has_value() == right.has_value() && (!left || *left == right->id);
}

} // namespace

// Registers with the guard and subscribes to everything the shown values depend on. The project,
// the library's target rows and the export workflow also feed the program lookup, so their signals
// drop it; the other signals just ask the views to read again.
CombiEditorController::CombiEditorController(TaskRunner& tasks, WorkspaceGuard& guard, ProjectSession& project,
                                             SoundDetails& details, DetailEditors& editors, SourceSession& source,
                                             LibraryController& library, ExportWorkflow& exports, QObject* parent)
    : QObject(parent), tasks_(tasks), guard_(guard), project_(project), details_(details), editors_(editors),
      source_(source), library_(library) {
    // The guard's three questions to this editor: is there a draft, save it and then go on,
    // discard it. Discarding is a reload of the selected timbre, which replaces the draft by the
    // stored state.
    guard_.registerEditor(EditorRole::combiEditor,
                          {[this] { return hasUnsavedCombiEdits(); },
                           [this](std::function<void()> afterSave) { saveCombiEditor(std::move(afterSave)); },
                           [this] { loadCombiEditor(selectedTimbreIndex_); }});
    connect(&project_, &ProjectSession::projectChanged, this, &CombiEditorController::projectChanged);
    // The lookup is built from the target rows alone, so new rows on another side leave it valid.
    connect(&library_, &LibraryController::rowsApplied, this, [this](LibrarySide side) {
        if (side == LibrarySide::target) {
            lookupChanged();
        }
    });
    connect(&exports, &ExportWorkflow::changed, this, &CombiEditorController::lookupChanged);
    connect(&details_, &SoundDetails::detailChanged, this, &CombiEditorController::changed);
    connect(&details_, &SoundDetails::detailChanged, this, &CombiEditorController::announceCombiVariant);
    connect(&editors_, &DetailEditors::combiSelectionChanged, this, &CombiEditorController::changed);
    connect(&tasks_, &TaskRunner::loadingChanged, this, &CombiEditorController::changed);
}

CombiEditorController::~CombiEditorController() {
    // The registered callbacks capture this object; the empty registration replaces them before it
    // is gone.
    guard_.registerEditor(EditorRole::combiEditor, {});
}

// Null without a project. The pointer leads into the session's own project, so it is for use
// within the current call; what a background task needs is copied out of it.
const KronosProject* CombiEditorController::shownProject() const {
    const std::optional<KronosProject>& project = project_.project();
    return project ? &*project : nullptr;
}

// Builds the lookup at the first request and keeps it for the many rows that ask for names. It
// reflects the project and target rows of that moment, so whatever replaces them must reset it.
// The reference ends with that reset and should not be stored.
const CombiTimbreLookup& CombiEditorController::lookup() const {
    if (!lookup_) {
        lookup_ = std::make_unique<CombiTimbreLookup>(shownProject(), library_.rows(LibrarySide::target),
                                                      [this] { return library_.plannedBrowserAddresses(); });
    }
    return *lookup_;
}

void CombiEditorController::lookupChanged() {
    // Dropped before the signal, because views read names again in response to it and would
    // otherwise get those of the old lookup.
    lookup_.reset();
    Q_EMIT changed();
}

void CombiEditorController::projectChanged() {
    // Needed on both paths below: even when a draft is kept, the names shown beside it come from
    // the new project.
    lookup_.reset();
    // A save reloads by itself once the project is read back; a draft waits for its save or "Verwerfen".
    if (saving_ || hasUnsavedCombiEdits()) {
        Q_EMIT changed();
        return;
    }
    loadCombiEditor(selectedTimbreIndex_);
}

// A combi belongs to the project when its source is among the project's sources. A combi of a
// source that is merely open does not, and neither does any other kind of object.
bool CombiEditorController::ownsCombi(const SoundDetail& detail) const {
    const KronosProject* project = shownProject();
    return detail.entry.address.kind == PCGObjectKind::combi && detail.sourceID && project != nullptr &&
           std::ranges::find(project->sources, *detail.sourceID, &SourceVersion::id) != project->sources.end();
}

// The timbre the draft stands for, or null if the combi is not owned, the selected number does not
// occur in it or the timbre has no settings. The pointer leads into the shown detail and ends when
// that is replaced.
const DetailTimbre* CombiEditorController::editableCombiTimbre() const {
    const std::optional<SoundDetail>& detail = details_.detail();
    if (!detail || !ownsCombi(*detail)) {
        return nullptr;
    }
    const auto found = std::ranges::find_if(detail->timbres, [this](const DetailTimbre& timbre) {
        return timbre.id == selectedTimbreIndex_ && timbre.settings.has_value();
    });
    return found == detail->timbres.end() ? nullptr : &*found;
}

// Finds the project's edit by source, bank, index and timbre together. The kind is checked first
// because edits carry no kind of their own, so another object with the same bank and index could
// be taken for the combi. No result means the project changes nothing in this timbre.
std::optional<CombiTimbreEdit> CombiEditorController::storedCombiEdit(const SoundDetail& detail, int timbre) const {
    const KronosProject* project = shownProject();
    const PCGObjectAddress& address = detail.entry.address;
    if (project == nullptr || !detail.sourceID || address.kind != PCGObjectKind::combi) {
        return std::nullopt;
    }
    const auto found = std::ranges::find_if(project->combiEdits, [&](const CombiTimbreEdit& edit) {
        return edit.sourceID == *detail.sourceID && edit.bank == address.bankID && edit.index == address.index &&
               edit.timbre == timbre;
    });
    return found == project->combiEdits.end() ? std::nullopt : std::optional(*found);
}

// Selects a timbre and starts its draft anew; an existing draft is replaced without a question, so
// user actions come here through the guard. If the timbre is missing or has no recorded values,
// the old working values remain but do not count as a draft.
void CombiEditorController::loadCombiEditor(int timbre) {
    selectedTimbreIndex_ = timbre;
    combiPreviousEdit_.reset();
    if (const std::optional<SoundDetail>& detail = details_.detail()) {
        const auto found = std::ranges::find(detail->timbres, timbre, &DetailTimbre::id);
        if (found != detail->timbres.end()) {
            if (const std::optional<CombiTimbreValues> recorded = CombiTimbreValues::recorded(*found)) {
                // The stored edit is remembered as the base of the draft. Unsaved changes are
                // measured against it, and a save hands it on as the state it expects in the file.
                combiPreviousEdit_ = storedCombiEdit(*detail, timbre);
                working_ = recorded->overlaid(combiPreviousEdit_);
            }
        }
    }
    guard_.noteEditorChange();
    Q_EMIT changed();
}

bool CombiEditorController::hasUnsavedCombiEdits() const {
    const DetailTimbre* timbre = editableCombiTimbre();
    if (timbre == nullptr) {
        return false;
    }
    const std::optional<CombiTimbreValues> recorded = CombiTimbreValues::recorded(*timbre);
    // Compares values instead of keeping a flag: a volume moved from 100 to 90 is a draft, and
    // moved back to 100 it is none. The base is the edit remembered at loading, so a project that
    // changes in the meantime does not alter the answer.
    return recorded && working_ != recorded->overlaid(combiPreviousEdit_);
}

void CombiEditorController::setWorking(const CombiTimbreValues& values) {
    // Equal values end here, so a control that writes back what it has just been shown causes no
    // further round of signals.
    if (editableCombiTimbre() == nullptr || values == working_) {
        return;
    }
    working_ = values;
    guard_.noteEditorChange();
    Q_EMIT changed();
}

// Turns the draft into an edit and commits it. Returns silently while work runs or when there is
// no editable timbre or project file. afterSave runs only after a successful commit; after a
// failure the draft stays, and so does whatever waited for it.
void CombiEditorController::saveCombiEditor(std::function<void()> afterSave) {
    const std::optional<SoundDetail>& detail = details_.detail();
    const DetailTimbre* timbre = editableCombiTimbre();
    if (tasks_.loading() || !detail || !detail->sourceID || timbre == nullptr || !project_.projectURL()) {
        return;
    }
    CombiTimbreEdit edit;
    edit.sourceID = *detail->sourceID;
    edit.bank = detail->entry.address.bankID;
    edit.index = detail->entry.address.index;
    edit.timbre = timbre->id;
    // The timbre's recorded bytes travel with the edit, which ties it to the record it was made
    // for.
    edit.expectedTimbre = timbre->originalRecord;
    edit.volume = working_.volume;
    edit.pan = working_.pan;
    edit.transpose = working_.transpose;
    edit.midiChannelCode = working_.midiChannel;
    edit.keyLow = working_.keyLow;
    edit.keyHigh = working_.keyHigh;
    edit.velocityLow = working_.velocityLow;
    edit.velocityHigh = working_.velocityHigh;
    // Status and program are stored only where they differ from the recording; an empty field
    // means "as recorded". With a recorded status of 2 and a working status of 2 nothing is
    // stored, and effectiveCombiStatus() later falls back to the recorded 2.
    if (working_.status != timbre->status) {
        edit.statusCode = working_.status;
    }
    if (working_.program != timbre->address) {
        edit.program = working_.program;
    }
    // Mute, solo and output belong to the table; a save of the editor keeps what the table stored.
    if (combiPreviousEdit_) {
        edit.muted = combiPreviousEdit_->muted;
        edit.solo = combiPreviousEdit_->solo;
        edit.busCode = combiPreviousEdit_->busCode;
        edit.useDrumKitBus = combiPreviousEdit_->useDrumKitBus;
    }
    // Base, path and timbre number are copied here, because the write runs off the interface
    // thread and the members may change meanwhile.
    const std::optional<CombiTimbreEdit> expected = combiPreviousEdit_;
    const std::filesystem::path projectURL = *project_.projectURL();
    const int saved = timbre->id;
    tasks_.setStatus(QStringLiteral("Speichere Combi-Änderungen im Arbeitsprojekt …"));
    // Set before the commit starts, so that projectChanged() leaves the reload to the success
    // handler. Both handlers clear it; if one did not, later project changes would no longer
    // reload the timbre.
    saving_ = true;
    project_.commit<bool>(
        kCombiSaveKey, TaskRunner::Cancellation::allowed,
        [edit, expected, projectURL] {
            ProjectCombiEditor::save(edit, expected, projectURL);
            return true;
        },
        [this](const TaskOutcome<bool>& outcome) {
            // Neither draft nor base is touched, so the user can simply save again.
            saving_ = false;
            tasks_.setStatus(QStringLiteral("Combi nicht gespeichert: %1").arg(combiFailureReason(outcome.error)));
            Q_EMIT changed();
        },
        [this, saved, afterSave = std::move(afterSave)](const bool&) {
            saving_ = false;
            // Reloads the timbre that was saved, by the number noted at the start. The new stored
            // edit becomes the base, and the draft is thereby no longer unsaved.
            loadCombiEditor(saved);
            if (afterSave) {
                // A parked action runs once the save no longer counts as running work.
                QMetaObject::invokeMethod(this, afterSave, Qt::QueuedConnection);
            }
            return QStringLiteral("Timbre-Änderungen gespeichert. Alle Verwendungen dieser Combi im Projekt "
                                  "werden beim Export aktualisiert.");
        });
}

// Takes the stored edit of the selected timbre out of the project. Without a stored edit there is
// nothing to restore, and a mere draft is discarded through the guard instead. The reload at the
// end also replaces a draft that existed beside the stored edit.
void CombiEditorController::restoreCombiTimbre() {
    if (tasks_.loading() || !combiPreviousEdit_ || !project_.projectURL()) {
        return;
    }
    const CombiTimbreEdit edit = *combiPreviousEdit_;
    const std::filesystem::path projectURL = *project_.projectURL();
    tasks_.setStatus(QStringLiteral("Stelle Originalwerte des Timbres wieder her …"));
    saving_ = true;
    // Committed off the interface thread like every other change of the project, so a held project lock
    // never freezes the window.
    project_.commit<bool>(
        kCombiSaveKey, TaskRunner::Cancellation::allowed,
        [edit, projectURL] {
            ProjectCombiEditor::restore(edit, projectURL);
            return true;
        },
        [this](const TaskOutcome<bool>& outcome) {
            saving_ = false;
            tasks_.setStatus(
                QStringLiteral("Originalwerte nicht wiederhergestellt: %1").arg(combiFailureReason(outcome.error)));
            Q_EMIT changed();
        },
        [this, timbre = static_cast<int>(edit.timbre)](const bool&) {
            saving_ = false;
            loadCombiEditor(timbre);
            return QStringLiteral("Originalwerte dieses Timbres wiederhergestellt.");
        });
}

// Says whether the draft speaks for this timbre. The number alone is not enough, since the same
// number occurs in other combis; the detail must be the one shown, and its timbre editable.
bool CombiEditorController::isOpenInEditor(const SoundDetail& detail, const DetailTimbre& timbre) const {
    const std::optional<SoundDetail>& shown = details_.detail();
    return shown && timbre.id == selectedTimbreIndex_ && editableCombiTimbre() != nullptr &&
           shown->id() == detail.id();
}

// The values to show, in order of precedence: the draft if the timbre is open in the editor,
// otherwise the recording with the stored edit laid over it. This way a table row follows the
// editor before anything is saved. A timbre without recorded values has none.
std::optional<CombiTimbreValues> CombiEditorController::effectiveValues(const SoundDetail& detail,
                                                                        const DetailTimbre& timbre) const {
    const std::optional<CombiTimbreValues> recorded = CombiTimbreValues::recorded(timbre);
    if (!recorded) {
        return std::nullopt;
    }
    if (isOpenInEditor(detail, timbre)) {
        return working_;
    }
    return recorded->overlaid(storedCombiEdit(detail, timbre.id));
}

// The same precedence for the program alone. It does not need recorded values, so it also answers
// for timbres where effectiveValues() has nothing to return.
PCGObjectAddress CombiEditorController::effectiveCombiProgram(const SoundDetail& detail,
                                                              const DetailTimbre& timbre) const {
    if (isOpenInEditor(detail, timbre)) {
        return working_.program;
    }
    const std::optional<CombiTimbreEdit> stored = storedCombiEdit(detail, timbre.id);
    return stored && stored->program ? *stored->program : timbre.address;
}

// As for the program: draft, then stored status, then recorded status. With a recorded 2 and a
// stored 0 the answer is 0, unless the editor holds another value.
std::int64_t CombiEditorController::effectiveCombiStatus(const SoundDetail& detail,
                                                         const DetailTimbre& timbre) const {
    if (isOpenInEditor(detail, timbre)) {
        return working_.status;
    }
    const std::optional<CombiTimbreEdit> stored = storedCombiEdit(detail, timbre.id);
    return stored && stored->statusCode ? *stored->statusCode : timbre.status;
}

CombiProgramName CombiEditorController::effectiveCombiName(const SoundDetail& detail,
                                                           const DetailTimbre& timbre) const {
    return lookup().programName(detail, timbre, effectiveCombiProgram(detail, timbre));
}

PCGObjectAddress CombiEditorController::displayedCombiProgram(const SoundDetail& detail,
                                                              const DetailTimbre& timbre) const {
    return lookup().displayedProgram(detail, effectiveCombiProgram(detail, timbre));
}

QString CombiEditorController::combiDisplayValue(const SoundDetail& detail, const DetailTimbre& timbre,
                                                 std::string_view field) const {
    // The qualification reaches the free function; the bare name would find this method instead.
    return app::combiDisplayValue(effectiveValues(detail, timbre), field);
}

CombiTimbreRowTexts CombiEditorController::rowTexts(const SoundDetail& detail, const DetailTimbre& timbre) const {
    return combiTimbreRowTexts(detail, timbre, effectiveValues(detail, timbre),
                               effectiveCombiProgram(detail, timbre), lookup());
}

// Opens the program the timbre plays in the file it comes from. For a combi whose source takes
// part in the project's library, that file may be another one than the combi's own, so the owner
// of the displayed address is looked up. Wherever that search ends without a result, the program
// is opened from the combi's file.
void CombiEditorController::openEffectiveTimbreProgram(const SoundDetail& detail, const DetailTimbre& timbre) {
    const PCGObjectAddress program = effectiveCombiProgram(detail, timbre);
    const KronosProject* project = shownProject();
    const auto fromCombiFile = [&] { details_.openProgram(program, detail.url, detail.sourceID, std::nullopt); };
    if (project == nullptr || !detail.sourceID) {
        fromCombiFile();
        return;
    }
    const UUID& source = *detail.sourceID;
    // A source takes part in the library as the base of the full set, through at least one library
    // entry or through at least one redirect. For other sources the addresses are meant within
    // their own file.
    const bool librarySide =
        project->fullSetBaseSourceID == source ||
        std::ranges::any_of(project->libraryEntries,
                            [&source](const LibraryEntry& entry) { return entry.slot.sourceID == source; }) ||
        std::ranges::any_of(project->libraryRedirects,
                            [&source](const LibraryRedirect& redirect) { return redirect.sourceID == source; });
    if (!librarySide) {
        fromCombiFile();
        return;
    }
    // The owner is searched under the displayed address, while the fallback uses the effective
    // one, which is valid in the combi's own file.
    const std::optional<LibraryObjectID> owner =
        LibraryEditor::immediateOwner(displayedCombiProgram(detail, timbre), *project);
    // A missing owner is mapped to the end of the list, so the check below covers an unknown owner
    // and an unknown source in one.
    const auto ownerSource =
        owner ? std::ranges::find(project->sources, owner->sourceID, &SourceVersion::id) : project->sources.end();
    if (ownerSource == project->sources.end() || !ownerSource->pcgLocationHint) {
        fromCombiFile();
        return;
    }
    details_.openProgram(owner->address, std::filesystem::path(*ownerSource->pcgLocationHint), owner->sourceID,
                         std::nullopt);
}

// Runs the action once the guard lets it pass, possibly after a question or a save. Actions
// therefore capture ids and numbers, not references to a detail, and look up the shown detail when
// they run.
void CombiEditorController::guarded(std::function<void()> action) {
    guard_.requestDetailNavigation(std::move(action));
}

// Writes table changes of one or more timbres in a single commit; each map is keyed by timbre
// number and holds just what changes. The callers have passed the guard already, which matters
// because the reload after success replaces the working values.
void CombiEditorController::saveCombiTable(const SoundDetail& detail,
                                           const std::map<std::int64_t, std::int64_t>& statuses,
                                           const std::map<std::int64_t, bool>& mutes,
                                           const std::map<std::int64_t, bool>& solos,
                                           const std::optional<CombiOutputChange>& output) {
    if (tasks_.loading()) {
        return;
    }
    // A combi the project does not own is accepted for mute and solo changes if it comes from the
    // open source, which is handed to the save as donor. Without such a change it is refused.
    if (!ownsCombi(detail) &&
        ((mutes.empty() && solos.empty()) || !combiSourceMatches(detail.sourceID, source_.sourceVersion()))) {
        return;
    }
    const KronosProject* project = shownProject();
    if (!detail.sourceID || project == nullptr || !project_.projectURL()) {
        return;
    }
    // A set, so that a timbre with several changes counts once: statuses for 2 and 3 with a mute
    // for 3 make two timbres in the message, not three.
    std::set<std::int64_t> timbres;
    for (const auto& entry : statuses) {
        timbres.insert(entry.first);
    }
    for (const auto& entry : mutes) {
        timbres.insert(entry.first);
    }
    for (const auto& entry : solos) {
        timbres.insert(entry.first);
    }
    const std::size_t count = timbres.size();
    const bool changesOutput = output.has_value();
    tasks_.setStatus(QStringLiteral("Speichere Timbre-Änderungen …"));
    // As in saveCombiEditor(), holds back the reload by projectChanged() until the success handler
    // has run. The task works on its own copies, including the whole project as it stood when the
    // save began.
    saving_ = true;
    project_.commit<bool>(
        kCombiSaveKey, TaskRunner::Cancellation::allowed,
        [source = *detail.sourceID, address = detail.entry.address, statuses, mutes, solos, output,
         expected = *project, projectURL = *project_.projectURL(), donor = source_.sourceVersion()] {
            ProjectCombiTableEditor::save(source, address, statuses, mutes, solos, output, expected, projectURL,
                                          donor, WholeSetExporter::exportWriters().exportFolders);
            return true;
        },
        [this](const TaskOutcome<bool>& outcome) {
            saving_ = false;
            tasks_.setStatus(QStringLiteral("Timbres nicht geändert: %1").arg(combiFailureReason(outcome.error)));
            Q_EMIT changed();
        },
        [this, count, changesOutput](const bool&) {
            saving_ = false;
            // The selected timbre may be among those changed. Without the reload the editor would
            // keep an outdated base, and its next save would expect an edit the file no longer
            // holds.
            loadCombiEditor(selectedTimbreIndex_);
            if (changesOutput) {
                return QStringLiteral("Output gespeichert. Die Zuordnung wird beim Export übernommen.");
            }
            return QStringLiteral("%1 Timbre-Status gespeichert. Benötigte Programs und Samples werden "
                                  "automatisch neu ermittelt.")
                .arg(count);
        });
}

// Saves one status directly, without going through the draft. By the time the guard lets it run,
// another combi may be shown; the id check then drops the change instead of applying it to the
// wrong one.
void CombiEditorController::setTimbreStatus(const SoundDetail& detail, const DetailTimbre& timbre,
                                            std::int64_t status) {
    guarded([this, id = detail.id(), timbre = timbre.id, status] {
        const std::optional<SoundDetail>& shown = details_.detail();
        if (shown && shown->id() == id && ownsCombi(*shown)) {
            saveCombiTable(*shown, {{timbre, status}}, {}, {}, std::nullopt);
        }
    });
}

void CombiEditorController::switchSelectedOff(const SoundDetail& detail) {
    // Checked before the guard, so an empty selection does not raise a question about unsaved
    // changes.
    if (selectedCombiTimbres().empty()) {
        return;
    }
    guarded([this, id = detail.id()] {
        const std::optional<SoundDetail>& shown = details_.detail();
        if (!shown || shown->id() != id || !ownsCombi(*shown)) {
            return;
        }
        std::map<std::int64_t, std::int64_t> statuses;
        // The selection is read when the action runs and not when it was asked for. With timbres 1
        // and 4 selected, the map becomes 1 to 0 and 4 to 0.
        for (const int timbre : selectedCombiTimbres()) {
            statuses[timbre] = 0;
        }
        saveCombiTable(*shown, statuses, {}, {}, std::nullopt);
    });
}

// The stored switch wins, even when it says "not muted" over a muted recording. Without one the
// recorded setting counts, and a timbre without settings is not muted.
bool CombiEditorController::timbreMuted(const SoundDetail& detail, const DetailTimbre& timbre) const {
    const std::optional<CombiTimbreEdit> stored = storedCombiEdit(detail, timbre.id);
    if (stored && stored->muted) {
        return *stored->muted;
    }
    return timbre.settings && timbre.settings->muted;
}

// Solo is taken from the stored edit alone; without one the timbre is not soloed.
bool CombiEditorController::timbreSoloed(const SoundDetail& detail, const DetailTimbre& timbre) const {
    const std::optional<CombiTimbreEdit> stored = storedCombiEdit(detail, timbre.id);
    return stored && stored->solo.value_or(false);
}

// Mirrors the conditions under which saveCombiTable() accepts a mute or solo. The source must be
// present in its own right, because two missing sources would count as matching.
bool CombiEditorController::muteSoloEnabled(const SoundDetail& detail) const {
    return !tasks_.loading() && detail.sourceID &&
           (ownsCombi(detail) || combiSourceMatches(detail.sourceID, source_.sourceVersion()));
}

void CombiEditorController::toggleMute(const SoundDetail& detail, const DetailTimbre& timbre) {
    toggleSwitch(detail, timbre, false);
}

void CombiEditorController::toggleSolo(const SoundDetail& detail, const DetailTimbre& timbre) {
    toggleSwitch(detail, timbre, true);
}

// Ownership is not checked here: saveCombiTable() decides that and also admits combis of the open
// source. The new value is the opposite of the stored or recorded one.
void CombiEditorController::toggleSwitch(const SoundDetail& detail, const DetailTimbre& timbre, bool solo) {
    guarded([this, id = detail.id(), timbre = timbre.id, solo] {
        const std::optional<SoundDetail>& shown = details_.detail();
        if (!shown || shown->id() != id) {
            return;
        }
        const auto found = std::ranges::find(shown->timbres, timbre, &DetailTimbre::id);
        if (found == shown->timbres.end()) {
            return;
        }
        // The state as it is when the toggle runs: a parked toggle may follow a save.
        if (solo) {
            saveCombiTable(*shown, {}, {}, {{timbre, !timbreSoloed(*shown, *found)}}, std::nullopt);
        } else {
            saveCombiTable(*shown, {}, {{timbre, !timbreMuted(*shown, *found)}}, {}, std::nullopt);
        }
    });
}

// Reads the output path from the combi's record as the project would leave it, so saved table
// changes count. Works from the stored program and not from the draft, unlike
// effectiveCombiProgram(). Returns nothing without an original record or when the record cannot be
// resolved.
std::optional<CombiOutputPath> CombiEditorController::combiOutputPath(const SoundDetail& detail,
                                                                      const DetailTimbre& timbre) const {
    if (!detail.originalRecord) {
        return std::nullopt;
    }
    try {
        const KronosProject* project = shownProject();
        // Starts from the recorded bytes and replaces them only when project and source are known,
        // so a combi outside a project still shows its recorded routing.
        Bytes record = *detail.originalRecord;
        if (project != nullptr && detail.sourceID) {
            record = ProjectCombiTableEditor::effectiveRecord(*project, *detail.sourceID, detail.entry.address,
                                                              *detail.originalRecord);
        }
        const std::optional<CombiTimbreEdit> stored = storedCombiEdit(detail, timbre.id);
        const PCGObjectAddress program = stored && stored->program ? *stored->program : timbre.address;
        // A program the file's catalogue lacks may be a drum kit as well.
        const bool drumKit =
            std::ranges::find(detail.programs, program, &PCGCatalogEntry::address) == detail.programs.end() ||
            detail.drumPrograms.contains(program);
        return CombiOutputRouting::read(record, timbre.id, drumKit);
    } catch (const Error&) {
        // The cell then shows "Nicht aufgelöst"; saving reports why.
        return std::nullopt;
    }
}

// Saves a new output at once if it concerns this timbre alone, and asks first otherwise. A
// question leaves the change in pendingCombiOutput_ until answerCombiOutput() takes it.
void CombiEditorController::changeCombiOutput(const SoundDetail& detail, const DetailTimbre& timbre,
                                              CombiOutput output) {
    guarded([this, id = detail.id(), timbre = timbre.id, output] {
        const DetailTimbre* found = ownedShownTimbre(id, timbre);
        if (found == nullptr) {
            return;
        }
        const std::optional<SoundDetail>& shown = details_.detail();
        const std::optional<CombiOutputPath> path = combiOutputPath(*shown, *found);
        if (!path) {
            return;
        }
        // Collects the other timbres the change would reach: those ending in the same effect, and
        // drum kits, whose keys may use it. Without a terminal effect the list stays empty. Ids
        // count from 0 and the message from 1, so id 4 appears as "5".
        QStringList sharing;
        if (const std::optional<int> terminal = path->terminalEffect()) {
            for (const DetailTimbre& other : shown->timbres) {
                if (other.id == timbre) {
                    continue;
                }
                const std::optional<CombiOutputPath> otherPath = combiOutputPath(*shown, other);
                if (otherPath && (otherPath->terminalEffect() == terminal || otherPath->drumKit)) {
                    sharing.push_back(QString::number(other.id + 1));
                }
            }
        }
        const QString raw = QString::fromUtf8(toString(output).data(), static_cast<qsizetype>(toString(output).size()));
        // Tested before the shared timbres, so a drum kit gets its own question even if nothing
        // else uses the chain. The true in the change marks this case for the save.
        if (path->drumKit) {
            pendingCombiOutput_ = CombiOutputChange{timbre, output, true};
            combiOutputConfirmation_ =
                QStringLiteral("Dieses Drumkit verteilt seine Tasten auf unterschiedliche Ausgänge und Effekte. "
                               "Mit %1 werden alle Tasten gemeinsam direkt geroutet; die bisherige Verteilung und "
                               "deren IFX-Wege werden für dieses Timbre ersetzt.")
                    .arg(raw);
        } else if (sharing.isEmpty()) {
            saveCombiTable(*shown, {}, {}, {}, CombiOutputChange{timbre, output, false});
            return;
        } else {
            pendingCombiOutput_ = CombiOutputChange{timbre, output, false};
            combiOutputConfirmation_ =
                QStringLiteral("%1 erhält Ausgang %2. Das betrifft auch Timbres %3, die diese Kette nutzen oder "
                               "deren Drumkit-Routing sie nutzen kann. Die IFX-Kette bleibt erhalten.")
                    .arg(QString::fromStdString(path->description()), raw, sharing.join(QStringLiteral(", ")));
        }
        // Sent after change and text are in place, so a view reacting to it finds the complete
        // question.
        Q_EMIT changed();
        // Without prompts the question stays pending, and the answer comes through a direct call
        // of answerCombiOutput().
        if (prompts_ != nullptr) {
            prompts_->confirmCombiOutput(combiOutputConfirmation_, [this](bool change) { answerCombiOutput(change); });
        }
    });
}

void CombiEditorController::answerCombiOutput(bool change) {
    // Takes the pending change out before anything is saved, so a second answer to the same
    // question finds none. A refusal clears it in the same way and saves nothing.
    const std::optional<CombiOutputChange> pending = std::exchange(pendingCombiOutput_, std::nullopt);
    combiOutputConfirmation_.clear();
    const std::optional<SoundDetail>& detail = details_.detail();
    if (change && pending && detail) {
        saveCombiTable(*detail, {}, {}, {}, pending);
    }
    Q_EMIT changed();
}

// The selection itself is kept by DetailEditors; its change signal is passed on as this
// controller's own.
void CombiEditorController::setSelection(std::set<int> selection, std::optional<int> anchor) {
    editors_.setCombiSelection(std::move(selection), anchor);
}

// Handles the press on a row and notes what a following drag starts from. A plain press selects
// the row alone, command toggles it, shift selects the range from the anchor, and both together
// add that range. With the anchor at 3, a shift press on 6 selects 3, 4, 5 and 6.
void CombiEditorController::beginCombiSelection(int row, bool shift, bool command) {
    combiDragBase_ = selectedCombiTimbres();
    const std::optional<int> anchor = editors_.combiSelectionAnchor();
    // A range without an anchor starts at the timbre open in the editor.
    combiDragAnchor_ = shift ? anchor.value_or(selectedTimbreIndex_) : row;
    combiDragAdds_ = command;
    if (shift) {
        std::set<int> selection = command ? combiDragBase_ : std::set<int>{};
        for (int timbre = std::min(combiDragAnchor_, row); timbre <= std::max(combiDragAnchor_, row); ++timbre) {
            selection.insert(timbre);
        }
        // Shift passes the old anchor on, so the next shift press spans its range from the same
        // end; the other presses make the pressed row the anchor.
        setSelection(std::move(selection), anchor);
        return;
    }
    std::set<int> selection{row};
    if (command) {
        selection = combiDragBase_;
        // erase() returns the number of removed rows: 0 means the row was not selected, and it is
        // added instead.
        if (!selection.erase(row)) {
            selection.insert(row);
        }
    }
    setSelection(std::move(selection), row);
}

// Rebuilds the selection from the state at the press instead of extending the last one, so
// dragging back shrinks it. With 0 selected, command held and a start at 3, dragging to 5 gives 0,
// 3, 4, 5, and returning to 4 gives 0, 3, 4.
void CombiEditorController::dragCombiSelection(int target) {
    std::set<int> selection = combiDragAdds_ ? combiDragBase_ : std::set<int>{};
    for (int timbre = std::min(combiDragAnchor_, target); timbre <= std::max(combiDragAnchor_, target); ++timbre) {
        selection.insert(timbre);
    }
    setSelection(std::move(selection), editors_.combiSelectionAnchor());
}

// Ends a press on a row: a double click opens the timbre's program, a single one may load the
// timbre into the editor. A row without a timbre does nothing.
void CombiEditorController::finishCombiSelection(const SoundDetail& detail, int row, bool isDouble) {
    const auto found = std::ranges::find(detail.timbres, row, &DetailTimbre::id);
    if (found == detail.timbres.end()) {
        return;
    }
    if (isDouble) {
        openEffectiveTimbreProgram(detail, *found);
        return;
    }
    // The editor follows only a selection of exactly this row, so ranges and multiple selections
    // leave it alone. Pressing the timbre already open does not reload it, which would cost a
    // draft.
    if (selectedCombiTimbres() == std::set<int>{row} && row != selectedTimbreIndex_) {
        guarded([this, row] { loadCombiEditor(row); });
    }
}

// Clears a complete selection and completes any other one: with 5 timbres selected, the first call
// selects all timbres of the detail, and with 16 selected the next one clears them. The anchor
// stays in both cases.
void CombiEditorController::toggleAllTimbres(const SoundDetail& detail) {
    if (selectedCombiTimbres().size() == kCombiTimbres) {
        setSelection({}, editors_.combiSelectionAnchor());
        return;
    }
    std::set<int> all;
    for (const DetailTimbre& timbre : detail.timbres) {
        all.insert(timbre.id);
    }
    setSelection(std::move(all), editors_.combiSelectionAnchor());
}

} // namespace tessaro::app
