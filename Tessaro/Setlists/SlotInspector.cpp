/*
 * Keeps an editable working copy of the focused slot's values and writes it back to the project on
 * request. A change of focus in the set-list controller loads the copy, the setters alter it, and
 * a save commits it in the background. `loaded_` remembers what was last loaded, which tells
 * untouched values from edited ones when the project changes underneath. The same working values
 * also feed batch edits, where switches choose which of them the controller writes into the active
 * slots.
 */
#include "Tessaro/Setlists/SlotInspector.h"

#include "Document/DraftSlotEditor.h"
#include "Project/ProjectStore.h"
#include "Tessaro/Common/ErrorDescription.h"
#include "Tessaro/Common/SlotLabels.h"

#include <algorithm>

namespace tessaro::app {

const QString SlotInspector::kSettingsTab = QStringLiteral("Slot-Einstellungen");
const QString SlotInspector::kEQTab = QStringLiteral("Setlist-EQ");
const QString SlotInspector::kDependencyTab = QStringLiteral("Abhängigkeiten");

namespace {

const QString kSaveKey = QStringLiteral("saveDraftChanges");

// What the save hands to the background: the slot as found, where it lies and the values to apply.
struct SlotSave {
    // Both the base of the edits and, unchanged, the last argument to the store, so it must stay
    // as it was found.
    DraftSlot stored;
    UUID setlist;
    std::filesystem::path projectURL;
    std::string name;
    std::optional<std::string> comment; // only an edited comment is written
    int volume = 0;
    int transpose = 0;
    int hold = 0;
    int color = 0;
    int font = 0;

    // Each editor call returns a changed copy that feeds the next one; starting again from
    // `stored` midway would lose the earlier changes. The result is true on every normal return,
    // so it says nothing about what was written.
    bool run() const {
        DraftSlot edited = DraftSlotEditor::name(name, stored);
        edited = DraftSlotEditor::volume(volume, edited);
        edited = DraftSlotEditor::transpose(transpose, edited);
        edited = DraftSlotEditor::holdSeconds(hold, edited);
        edited = DraftSlotEditor::color(color, edited);
        edited = DraftSlotEditor::font(font, edited);
        if (comment) {
            edited = DraftSlotEditor::comment(*comment, edited);
        }
        ProjectStore::replaceDraftSlot(edited, setlist, projectURL, stored);
        return true;
    }
};

} // namespace

SlotInspector::SlotInspector(TaskRunner& tasks, WorkspaceGuard& guard, ProjectSession& project,
                             SetlistController& setlists, QObject* parent)
    : QObject(parent), tasks_(tasks), guard_(guard), project_(project), setlists_(setlists) {
    // Makes the untouched defaults count as loaded, so that the first `projectChanged` may replace
    // them.
    loaded_ = workingValues();
    // The guard gets three callbacks: whether edits are unsaved, how to save and then go on, and
    // how to discard by loading the stored values again. The waiting action runs only after a
    // successful save; a failed one drops it.
    guard_.registerEditor(EditorRole::slotInspector,
                          {[this] { return hasUnsavedSlotEdits(); },
                           [this](std::function<void()> afterSave) {
                               saveDraftChanges([afterSave = std::move(afterSave)](bool saved) {
                                   if (saved) {
                                       afterSave();
                                   }
                               });
                           },
                           [this] { loadDraftEditor(); }});
    connect(&setlists_, &SetlistController::targetChanged, this, &SlotInspector::focusMayHaveChanged);
    connect(&project_, &ProjectSession::selectedSetlistChanged, this, &SlotInspector::focusMayHaveChanged);
    connect(&project_, &ProjectSession::projectChanged, this, &SlotInspector::followProject);
}

SlotInspector::~SlotInspector() {
    // The registered callbacks capture `this`, so an empty entry takes their place before the
    // object is gone.
    guard_.registerEditor(EditorRole::slotInspector, {});
}

void SlotInspector::chooseInspectorTab(const QString& tab) {
    // Checked before the guard is involved, so choosing the open tab asks nothing.
    // `setInspectorTab` checks again when the request is carried out.
    if (tab == inspectorTab_) {
        return;
    }
    guard_.requestDetailNavigation([this, tab] { setInspectorTab(tab); });
}

void SlotInspector::setInspectorTab(const QString& tab) {
    if (tab == inspectorTab_) {
        return;
    }
    inspectorTab_ = tab;
    Q_EMIT inspectorTabChanged();
}

namespace {

void switchTo(bool& flag, bool on, SlotInspector& inspector) {
    if (flag != on) {
        flag = on;
        Q_EMIT inspector.draftChanged();
    }
}

} // namespace

void SlotInspector::setApplyBatchVolume(bool on) {
    switchTo(applyBatchVolume_, on, *this);
}
void SlotInspector::setApplyBatchTranspose(bool on) {
    switchTo(applyBatchTranspose_, on, *this);
}
void SlotInspector::setApplyBatchColor(bool on) {
    switchTo(applyBatchColor_, on, *this);
}
void SlotInspector::setApplyBatchHold(bool on) {
    switchTo(applyBatchHold_, on, *this);
}

BatchSlotValues SlotInspector::batchValues() const {
    const auto chosen = [](bool on, int value) { return on ? std::optional<int>(value) : std::nullopt; };
    // The order is that of `BatchSlotValues`, with color before hold, while `Values` has hold
    // before color. All are ints, so a swap would compile unnoticed. With only the color switch on
    // and a draft color of 2, the result is none, none, 2, none.
    return {chosen(applyBatchVolume_, draftVolume_), chosen(applyBatchTranspose_, draftTranspose_),
            chosen(applyBatchColor_, draftColor_), chosen(applyBatchHold_, draftHold_)};
}

bool SlotInspector::canApplyBatch() const {
    return applyBatchVolume_ || applyBatchTranspose_ || applyBatchColor_ || applyBatchHold_;
}

void SlotInspector::applyBatch() {
    // With no switch on, all four values would be absent, so no edit is started.
    if (canApplyBatch()) {
        setlists_.editTargetSelection(batchValues());
    }
}

bool SlotInspector::batchSelection() const {
    return setlists_.activeTargetIDs().size() >= 2;
}

// None means there is nothing to compare or load: no slot has the focus, or its record does not
// decode. Callers then leave the working values alone.
std::optional<SlotInspector::Values> SlotInspector::storedValues() const {
    const DraftSlot* slot = setlists_.focusedDraftSlot();
    if (slot == nullptr) {
        return std::nullopt;
    }
    try {
        const PCGSlotSettings settings = DraftSlotEditor::settings(*slot);
        return Values{QString::fromStdString(slot->name),
                      slotComment(*slot),
                      settings.volume,
                      settings.transpose,
                      settings.holdSeconds,
                      settings.colorIndex,
                      settings.fontIndex};
    } catch (const Error&) {
        // A record that does not decode has nothing to edit: the working values stay as they are.
        return std::nullopt;
    }
}

SlotInspector::Values SlotInspector::workingValues() const {
    return {draftName_, draftComment_, draftVolume_, draftTranspose_, draftHold_, draftColor_, draftFont_};
}

// Sets the fields directly instead of through the setters. That gives one signal for the whole
// set, and a stored value outside a setter's range is not clamped, which would make it differ from
// the project and look like an unsaved edit.
void SlotInspector::install(const Values& values) {
    draftName_ = values.name;
    draftComment_ = values.comment;
    draftVolume_ = values.volume;
    draftTranspose_ = values.transpose;
    draftHold_ = values.hold;
    draftColor_ = values.color;
    draftFont_ = values.font;
    Q_EMIT draftChanged();
}

void SlotInspector::setDraftName(const QString& name) {
    if (name != draftName_) {
        draftName_ = name;
        Q_EMIT draftChanged();
    }
}

void SlotInspector::setDraftComment(const QString& comment) {
    if (comment != draftComment_) {
        draftComment_ = comment;
        Q_EMIT draftChanged();
    }
}

void SlotInspector::setDraftVolume(int volume) {
    // Clamping comes before the comparison, so a request past the limit is no change when the
    // value is already there: -5 at volume 0 becomes 0 and emits nothing. The other numeric
    // setters work the same way.
    volume = std::clamp(volume, 0, kMaximumVolume);
    if (volume != draftVolume_) {
        draftVolume_ = volume;
        Q_EMIT draftChanged();
    }
}

void SlotInspector::setDraftTranspose(int transpose) {
    transpose = std::clamp(transpose, -kTransposeRange, kTransposeRange);
    if (transpose != draftTranspose_) {
        draftTranspose_ = transpose;
        Q_EMIT draftChanged();
    }
}

void SlotInspector::setDraftHold(int hold) {
    hold = std::clamp(hold, 0, kMaximumHold);
    if (hold != draftHold_) {
        draftHold_ = hold;
        Q_EMIT draftChanged();
    }
}

void SlotInspector::setDraftColor(int color) {
    color = std::clamp(color, 0, kMaximumColor);
    if (color != draftColor_) {
        draftColor_ = color;
        Q_EMIT draftChanged();
    }
}

void SlotInspector::setDraftFont(int font) {
    font = std::clamp(font, 0, kMaximumFont);
    if (font != draftFont_) {
        draftFont_ = font;
        Q_EMIT draftChanged();
    }
}

bool SlotInspector::hasUnsavedSlotEdits() const {
    // With several active slots the working values are input for a batch, not edits of one slot,
    // so they never count as unsaved here.
    if (setlists_.activeTargetIDs().size() != 1) {
        return false;
    }
    const std::optional<Values> stored = storedValues();
    // Compares with the project's present values rather than `loaded_`, so typing the old value
    // back leaves nothing to save.
    return stored && *stored != workingValues();
}

void SlotInspector::loadDraftEditor() {
    if (const std::optional<Values> stored = storedValues()) {
        // `loaded_` and the working values change together; `followProject` relies on their being
        // equal until the user edits something.
        loaded_ = *stored;
        install(*stored);
    }
}

void SlotInspector::focusMayHaveChanged() {
    const std::optional<UUID>& focused = setlists_.selectedDraftSlot();
    // `targetChanged` also reports page and search changes. Reloading for the same slot would
    // throw away what the user has typed, so only a different focus loads.
    if (focused == focusedSlot_) {
        Q_EMIT draftChanged(); // the number of active slots may have changed
        return;
    }
    focusedSlot_ = focused;
    loadDraftEditor();
    // `loadDraftEditor` emits only when it found values; this signal covers a focus that was lost
    // or cannot be read.
    Q_EMIT draftChanged();
}

void SlotInspector::followProject() {
    // Values the user changed wait for their save or for "Verwerfen"; untouched ones show the slot as
    // the project now stores it.
    if (workingValues() == loaded_) {
        loadDraftEditor();
    }
    // Needed even when the values were kept, because whether they count as unsaved depends on the
    // project's stored slot.
    Q_EMIT draftChanged();
}

void SlotInspector::saveDraftChanges(std::function<void(bool)> done) {
    if (!done) {
        done = [](bool) {};
    }
    const DraftSlot* stored = setlists_.focusedDraftSlot();
    const DraftSetlist* setlist = project_.currentDraftSetlist();
    // Refused at once, with no status text, while work runs or when there is no focused slot,
    // current set list or project file.
    if (tasks_.loading() || stored == nullptr || setlist == nullptr || !project_.projectURL()) {
        done(false);
        return;
    }
    // Everything is copied, because `stored` and `setlist` point into project data while the save
    // runs in the background.
    SlotSave save{*stored,      setlist->id,  *project_.projectURL(), draftName_.toStdString(),
                  std::nullopt, draftVolume_, draftTranspose_,        draftHold_,
                  draftColor_,  draftFont_};
    // An emptied comment differs from the stored one too, so it is passed on as an empty string;
    // only an unchanged comment stays absent.
    if (draftComment_ != slotComment(*stored)) {
        save.comment = draftComment_.toStdString();
    }
    project_.commit<bool>(
        kSaveKey, TaskRunner::Cancellation::runsToEnd, [save] { return save.run(); },
        [this, done](const TaskOutcome<bool>& outcome) {
            if (outcome.error) {
                tasks_.setStatus(QStringLiteral("Änderung nicht gespeichert: %1")
                                     .arg(QString::fromStdString(errorDescription(outcome.error))));
            }
            // Reported even when the outcome carries no error, so the caller hears of every save
            // that did not succeed.
            done(false);
        },
        [this, done](const bool&) {
            // Brings `loaded_` level with the saved slot before anyone is told. Until then the
            // saved values still differ from it, and `followProject` would go on keeping them as
            // edits.
            loadDraftEditor();
            Q_EMIT slotSettingsSaved();
            // An action waiting for the save runs once the save has ended, not while it still counts
            // as running work (which would refuse it).
            QMetaObject::invokeMethod(
                this, [done] { done(true); }, Qt::QueuedConnection);
            return QStringLiteral("Slot-Einstellungen gespeichert.");
        });
}

} // namespace tessaro::app
