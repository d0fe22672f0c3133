/*
 * Holds the working copy of one sound's settings between reading and saving. loadSoundEditor()
 * sets soundPrevious_ to the edit stored in the project and soundWorking_ to its settings, or to
 * those read from the record when there is none. The setters change a copy and pass it to
 * setWorking(), which refuses sounds that are not editable, ignores equal values and announces the
 * rest. saveSoundEditor() commits the copy with soundPrevious_ as the expected earlier state and
 * reloads on success. The advanced functions list the parameters of the record with the working
 * settings applied and store edits as changes by key. The constructor connects only to project
 * changes, so a newly shown sound needs a call to loadSoundEditor().
 */
#include "Tessaro/Editors/SoundEditorController.h"

#include "PCG/SoundParameterCatalog.h"
#include "Project/ProjectStore.h"
#include "SoundEditing/ProjectSoundEditorSources.h"
#include "Support/Error.h"
#include "Tessaro/Common/ErrorDescription.h"

#include <algorithm>
#include <iterator>

namespace tessaro::app {

namespace {

const QString kSoundSaveKey = QStringLiteral("saveSoundEditor");
constexpr int kInsertEffects = 12;
constexpr int kMasterEffects = 2;

// Slots count from 0: 0 to 11 give role 0, 12 and 13 role 1, later ones role 2. The numbers must
// match those of SoundEffectTemplate::role(), which adoptableTemplates() compares them with.
int effectRole(int slot) {
    if (slot < kInsertEffects) {
        return 0;
    }
    return slot < kInsertEffects + kMasterEffects ? 1 : 2;
}

} // namespace

// Each group counts from 1 again: slot 13 gives 13 - 12 + 1, "MFX 2", and slot 14 gives 14 - 12 -
// 2 + 1, "TFX 1".
QString effectSlotName(int slot) {
    if (slot < kInsertEffects) {
        return QStringLiteral("IFX %1").arg(slot + 1);
    }
    if (slot < kInsertEffects + kMasterEffects) {
        return QStringLiteral("MFX %1").arg(slot - kInsertEffects + 1);
    }
    return QStringLiteral("TFX %1").arg(slot - kInsertEffects - kMasterEffects + 1);
}

SoundEditorController::SoundEditorController(TaskRunner& tasks, WorkspaceGuard& guard, ProjectSession& project,
                                             SoundDetails& details, QObject* parent)
    : QObject(parent), tasks_(tasks), guard_(guard), project_(project), details_(details) {
    // The guard gets three callbacks: whether values are unsaved, how to save and then continue,
    // and how to discard. Discarding is simply a fresh load, which overwrites the working copy.
    guard_.registerEditor(EditorRole::soundEditor,
                          {[this] { return hasUnsavedSoundEdits(); },
                           [this](std::function<void()> afterSave) { saveSoundEditor(std::move(afterSave), false); },
                           [this] { loadSoundEditor(true); }});
    connect(&project_, &ProjectSession::projectChanged, this, &SoundEditorController::projectChanged);
    loadSoundEditor(true);
}

SoundEditorController::~SoundEditorController() {
    // Replaces the callbacks, which capture this, with empty ones so the guard cannot call into a
    // destroyed object. The guard must therefore outlive the controller.
    guard_.registerEditor(EditorRole::soundEditor, {});
}

const KronosProject* SoundEditorController::shownProject() const {
    const std::optional<KronosProject>& project = project_.project();
    return project ? &*project : nullptr;
}

bool SoundEditorController::ownsSoundControls(const SoundDetail& detail) const {
    // The qualifier is needed because the member function of the same name hides the free one.
    return app::ownsSoundControls(detail, shownProject());
}

std::optional<SoundCommonSettings> SoundEditorController::sourceSettings(const SoundDetail& detail) const {
    if (!detail.originalRecord) {
        return std::nullopt;
    }
    try {
        return SoundCommonSettings::read(*detail.originalRecord);
    } catch (const Error&) {
        // A record that does not read has no editor; the detail page shows it without one.
        return std::nullopt;
    }
}

std::optional<SoundControlEdit> SoundEditorController::storedSoundEdit() const {
    const std::optional<SoundDetail>& detail = details_.detail();
    const KronosProject* project = shownProject();
    if (!detail || project == nullptr || !detail->sourceID) {
        return std::nullopt;
    }
    // Source and address must both match, since sounds from different files can share an address.
    // The result is a copy and stays valid when the project is replaced.
    const auto found = std::ranges::find_if(project->soundEdits, [&detail](const SoundControlEdit& edit) {
        return edit.sourceID == *detail->sourceID && edit.address == detail->entry.address;
    });
    return found == project->soundEdits.end() ? std::nullopt : std::optional(*found);
}

// Compares values instead of remembering that something was touched: a volume moved from 100 to 90
// and back to 100 counts as saved again.
bool SoundEditorController::hasUnsavedSoundEdits() const {
    const std::optional<SoundDetail>& detail = details_.detail();
    if (!detail || !ownsSoundControls(*detail)) {
        return false;
    }
    const std::optional<SoundCommonSettings> source = sourceSettings(*detail);
    if (!source) {
        return false;
    }
    return soundWorking_ != (soundPrevious_ ? soundPrevious_->settings : *source);
}

// The source must be readable even for an owned sound. loadSoundEditor() leaves soundWorking_ as
// it was when a record does not read, so without this test the values of the sound shown before
// could appear.
std::optional<SoundCommonSettings> SoundEditorController::shownSettings(const SoundDetail& detail) const {
    std::optional<SoundCommonSettings> source = sourceSettings(detail);
    if (source && ownsSoundControls(detail)) {
        return soundWorking_;
    }
    return source;
}

// Overwrites unsaved values without asking, so callers have to check first. The reset covers the
// page and the search text; the chosen tab and effect slot stay.
void SoundEditorController::loadSoundEditor(bool resetNavigation) {
    if (resetNavigation) {
        advancedSoundPage_ = 0;
        advancedSoundSearch_.clear();
    }
    soundPrevious_ = storedSoundEdit();
    if (const std::optional<SoundDetail>& detail = details_.detail()) {
        if (const std::optional<SoundCommonSettings> source = sourceSettings(*detail)) {
            soundWorking_ = soundPrevious_ ? soundPrevious_->settings : *source;
        }
    }
    guard_.noteEditorChange();
    Q_EMIT changed();
}

void SoundEditorController::projectChanged() {
    // The save reloads by itself once the project is read back; unsaved values wait for their save or
    // for "Verwerfen".
    if (saving_) {
        return;
    }
    // soundPrevious_ is deliberately left alone here along with the working copy: a later save
    // still names the state the edit started from, not the one the project has now.
    if (hasUnsavedSoundEdits()) {
        Q_EMIT changed();
        return;
    }
    loadSoundEditor(true);
}

// With original set, the record's own settings are saved instead of the working copy. If a
// precondition fails the function returns silently, and afterSave is not called.
void SoundEditorController::saveSoundEditor(std::function<void()> afterSave, bool original) {
    const std::optional<SoundDetail>& detail = details_.detail();
    if (tasks_.loading() || !detail || !ownsSoundControls(*detail) || !detail->originalRecord ||
        !detail->sourceID || !project_.projectURL()) {
        return;
    }
    SoundCommonSettings settings = soundWorking_;
    if (original) {
        const std::optional<SoundCommonSettings> source = sourceSettings(*detail);
        if (!source) {
            return;
        }
        settings = *source;
        // Restoring the original sound does not undo its renaming: the stored name override is
        // carried over, which the settings taken from the source would otherwise replace.
        settings.nameOverride = soundPrevious_ ? soundPrevious_->settings.nameOverride : std::nullopt;
    }
    const SoundControlEdit edit{*detail->sourceID, detail->entry.address, *detail->originalRecord,
                                std::move(settings)};
    const std::optional<SoundControlEdit> expectedPrevious = soundPrevious_;
    const std::filesystem::path projectURL = *project_.projectURL();
    // The save checks the parameter changes against the table the editor showed them from.
    const SoundParameterTable* table = &SoundParameterCatalog::tables();
    tasks_.setStatus(QStringLiteral("Speichere Klang-, Effekt- und KARMA-Einstellungen …"));
    // Set before the commit so that projectChanged() ignores the change the save itself causes.
    // Both outcome callbacks clear it; if one did not, later project changes would be ignored for
    // good.
    saving_ = true;
    // The work function captures copies and the table pointer but not this, so it does not depend
    // on members that may change while it runs.
    project_.commit<bool>(
        kSoundSaveKey, TaskRunner::Cancellation::allowed,
        [edit, expectedPrevious, projectURL, table] {
            // A named local, so the binding lasts until save() has returned.
            const SoundParameterCatalog::TableBinding binding(*table);
            ProjectSoundEditor::save(edit, expectedPrevious, projectURL);
            return true;
        },
        [this](const TaskOutcome<bool>& outcome) {
            // The working copy is not touched on failure, so the user can try again with the same
            // values. An outcome without an error is reported as a cancellation.
            saving_ = false;
            const QString reason = outcome.error ? describe(outcome.error)
                                                 : QString::fromUtf8(Cancelled().what());
            tasks_.setStatus(QStringLiteral("Klangeinstellungen nicht gespeichert: %1").arg(reason));
            Q_EMIT changed();
        },
        [this, original, afterSave = std::move(afterSave)](const bool&) {
            saving_ = false;
            // Runs after the flag is cleared. An ordinary save keeps the page and search text of
            // the advanced list, while restoring the original resets them.
            loadSoundEditor(original);
            if (afterSave) {
                // A parked action runs once the save no longer counts as running work.
                QMetaObject::invokeMethod(this, afterSave, Qt::QueuedConnection);
            }
            return QStringLiteral("Klangeinstellungen gespeichert. Alle Verwendungen dieser Klangfassung "
                                  "werden beim Export aktualisiert.");
        });
}

bool SoundEditorController::editable() const {
    const std::optional<SoundDetail>& detail = details_.detail();
    return detail && ownsSoundControls(*detail) && sourceSettings(*detail).has_value();
}

// The single way in for edited values. The equality test also ends echoes: a control that reports
// back the value it was just given causes no second signal.
void SoundEditorController::setWorking(SoundCommonSettings settings) {
    if (!editable() || settings == soundWorking_) {
        return;
    }
    soundWorking_ = std::move(settings);
    guard_.noteEditorChange();
    Q_EMIT changed();
}

// As in the setters below, a value meant for a sound that is not editable is dropped in
// setWorking(). The explicit type is needed because std::clamp wants all three arguments alike and
// the literal 0 is an int.
void SoundEditorController::setMasterVolume(std::int64_t volume) {
    SoundCommonSettings settings = soundWorking_;
    settings.masterVolume = std::clamp<std::int64_t>(volume, 0, kMaximumLevel);
    setWorking(std::move(settings));
}

void SoundEditorController::setTempo(std::int64_t tempo) {
    SoundCommonSettings settings = soundWorking_;
    settings.tempo = std::clamp(tempo, kMinimumTempo, kMaximumTempo);
    setWorking(std::move(settings));
}

void SoundEditorController::setKarmaEnabled(bool enabled) {
    SoundCommonSettings settings = soundWorking_;
    settings.karmaEnabled = enabled;
    setWorking(std::move(settings));
}

void SoundEditorController::setKarmaLatch(bool latch) {
    SoundCommonSettings settings = soundWorking_;
    settings.karmaLatch = latch;
    setWorking(std::move(settings));
}

void SoundEditorController::setEffectEnabled(int slot, bool enabled) {
    if (slot < 0 || slot >= static_cast<int>(SoundCommonSettings::kEffectSlotCount)) {
        return;
    }
    SoundCommonSettings settings = soundWorking_;
    // Entries missing from a shorter list count as switched on. With 16 slots, a list of 12 in
    // which slot 14 is switched off grows to 16, with 12, 13 and 15 on.
    settings.effectsEnabled.resize(SoundCommonSettings::kEffectSlotCount, true);
    settings.effectsEnabled[static_cast<std::size_t>(slot)] = enabled;
    setWorking(std::move(settings));
}

void SoundEditorController::setMasterReturn(int index, std::int64_t value) {
    if (index < 0 || index > 1) {
        return;
    }
    SoundCommonSettings settings = soundWorking_;
    // A missing return counts as fully open: setting index 1 to 40 in an empty list yields
    // kMaximumLevel and 40.
    settings.masterReturns.resize(2, kMaximumLevel);
    settings.masterReturns[static_cast<std::size_t>(index)] = std::clamp<std::int64_t>(value, 0, kMaximumLevel);
    setWorking(std::move(settings));
}

// This and the four setters below change only what is displayed. They emit changed() but bypass
// setWorking() and the guard, so browsing never counts as an unsaved edit.
void SoundEditorController::setShowAdvancedSound(bool shown) {
    if (showAdvancedSound_ != shown) {
        showAdvancedSound_ = shown;
        Q_EMIT changed();
    }
}

void SoundEditorController::setAdvancedSoundTab(AdvancedSoundSection section) {
    if (advancedSoundTab_ != section) {
        advancedSoundTab_ = section;
        advancedSoundPage_ = 0;
        Q_EMIT changed();
    }
}

void SoundEditorController::setAdvancedEffectSlot(int slot) {
    // Clamped rather than refused: -1 selects slot 0.
    slot = std::clamp(slot, 0, SoundParameterCatalog::kEffectSlotCount - 1);
    if (advancedEffectSlot_ != slot) {
        advancedEffectSlot_ = slot;
        advancedSoundPage_ = 0;
        Q_EMIT changed();
    }
}

void SoundEditorController::setAdvancedSoundSearch(const QString& search) {
    if (advancedSoundSearch_ != search) {
        advancedSoundSearch_ = search;
        advancedSoundPage_ = 0;
        Q_EMIT changed();
    }
}

void SoundEditorController::setAdvancedSoundPage(std::size_t page) {
    // No upper limit is applied here; advancedSoundParameters() cuts the page to the length of the
    // list.
    if (advancedSoundPage_ != page) {
        advancedSoundPage_ = page;
        Q_EMIT changed();
    }
}

// Gives the bytes as the working settings would make them, so the parameters listed reflect edits
// not yet saved. A sound the project does not own yields its record unchanged.
std::optional<Bytes> SoundEditorController::currentSoundRecord(const SoundDetail& detail) const {
    if (!detail.originalRecord) {
        return std::nullopt;
    }
    if (!ownsSoundControls(detail)) {
        return detail.originalRecord;
    }
    try {
        return soundWorking_.applying(*detail.originalRecord);
    } catch (const Error&) {
        // Settings the core refuses show no parameters; saving reports the refusal.
        return std::nullopt;
    }
}

AdvancedSoundPage SoundEditorController::advancedSoundParameters(const SoundDetail& detail) const {
    AdvancedSoundPage page;
    const std::optional<Bytes> record = currentSoundRecord(detail);
    if (!record) {
        return page;
    }
    const bool effects = advancedSoundTab_ == AdvancedSoundSection::effects;
    std::vector<SoundParameterDefinition> listed = SoundParameterCatalog::definitions(
        *record, effects ? std::optional<int>(advancedEffectSlot_) : std::nullopt);
    const QString search = advancedSoundSearch_;
    // The two tabs other than effects share one list, split by whether the label contains "KARMA"
    // in capitals. The search then narrows the result regardless of case.
    std::erase_if(listed, [this, effects, &search](const SoundParameterDefinition& definition) {
        const QString label = QString::fromStdString(definition.label);
        if (!effects) {
            const bool karma = label.contains(QStringLiteral("KARMA"), Qt::CaseSensitive);
            if (karma != (advancedSoundTab_ == AdvancedSoundSection::karma)) {
                return true;
            }
        }
        return !search.isEmpty() && !label.contains(search, Qt::CaseInsensitive);
    });
    page.count = listed.size();
    // If the page size were 50, page 2 of 120 entries would run from 100 to 120 and be shown as
    // 101 to 120. A page past the end has start equal to end and no rows, and an empty list
    // reports 0 to 0.
    const std::size_t start = std::min(advancedSoundPage_ * kAdvancedPageSize, listed.size());
    const std::size_t end = std::min(start + kAdvancedPageSize, listed.size());
    page.first = std::min(advancedSoundPage_ * kAdvancedPageSize + 1, listed.size());
    page.last = end;
    page.canGoBack = advancedSoundPage_ > 0;
    page.canGoForward = advancedSoundPage_ * kAdvancedPageSize + kAdvancedPageSize < listed.size();
    page.rows.assign(listed.begin() + static_cast<std::ptrdiff_t>(start),
                     listed.begin() + static_cast<std::ptrdiff_t>(end));
    return page;
}

// A value that cannot be read comes back as 0, the same as a real 0. setSoundParameter() needs the
// difference and therefore calls value() itself.
std::int64_t SoundEditorController::parameterValue(const SoundParameterDefinition& definition, ByteView record) {
    try {
        return definition.value(record);
    } catch (const Error&) {
        return 0;
    }
}

// A value outside its range gets no editor either: with a range of 0 to 127, a record that reads
// 200 is only displayed.
bool SoundEditorController::offersEditor(const SoundParameterDefinition& definition, std::int64_t value) {
    // A row whose range is empty cannot be edited sensibly; it is shown as it reads.
    return definition.editable() && definition.minimum <= definition.maximum && definition.minimum <= value &&
           value <= definition.maximum;
}

// Stores a change only where the value differs from what the sound has without parameter changes.
// With a range of 0 to 100 and a baseline of 40, asking for 130 stores 100, and asking for 40
// removes the entry.
void SoundEditorController::setSoundParameter(const SoundParameterDefinition& definition, std::int64_t value,
                                              ByteView original) {
    if (!editable() || definition.minimum > definition.maximum) {
        return;
    }
    const std::int64_t kept = std::min(std::max(value, definition.minimum), definition.maximum);
    const std::string key = definition.key();
    std::vector<SoundParameterChange> changes = soundWorking_.parameterChanges.value_or(
        std::vector<SoundParameterChange>{});
    // The old entry goes first, so a key occurs at most once in the list.
    std::erase_if(changes, [&key](const SoundParameterChange& change) { return change.key == key; });

    // The baseline must leave out the parameter changes. If a value of 40 had been changed to 60
    // and that change were still applied, choosing 60 again would look like no change and drop the
    // entry.
    SoundCommonSettings withoutChanges = soundWorking_;
    withoutChanges.parameterChanges.reset();
    Bytes baseline(original.begin(), original.end());
    try {
        baseline = withoutChanges.applying(original);
    } catch (const Error&) {
        // The record as read is the best baseline left.
    }
    bool same = false;
    try {
        // If the baseline value cannot be read, the two count as different and the change is kept.
        same = definition.value(baseline) == kept;
    } catch (const Error&) {
        same = false;
    }
    if (!same) {
        changes.push_back({key, kept});
    }
    SoundCommonSettings settings = soundWorking_;
    // An empty list is stored as no value at all, because an optional holding an empty list does
    // not equal an empty optional and undoing the last change would still look like an edit.
    settings.parameterChanges =
        changes.empty() ? std::nullopt : std::optional<std::vector<SoundParameterChange>>(std::move(changes));
    setWorking(std::move(settings));
}

std::vector<SoundEffectTemplate> SoundEditorController::adoptableTemplates(const SoundDetail& detail) const {
    std::vector<SoundEffectTemplate> offered;
    const int role = effectRole(advancedEffectSlot_);
    std::ranges::copy_if(detail.effectTemplates, std::back_inserter(offered),
                         [role](const SoundEffectTemplate& effect) { return effect.role() == role; });
    return offered;
}

void SoundEditorController::adoptEffectTemplate(const SoundDetail& detail, const SoundEffectTemplate& effect) {
    if (!detail.sourceID || !editable()) {
        return;
    }
    const int slot = advancedEffectSlot_;
    SoundCommonSettings settings = soundWorking_;
    std::vector<SoundEffectOverride> overrides =
        settings.effectOverrides.value_or(std::vector<SoundEffectOverride>{});
    // A slot holds at most one adopted effect, so the earlier override gives way to the new one.
    std::erase_if(overrides, [slot](const SoundEffectOverride& adopted) { return adopted.slot == slot; });
    overrides.push_back({slot, *detail.sourceID, effect.address, effect.slot, effect.block});
    settings.effectOverrides = std::move(overrides);
    if (settings.parameterChanges) {
        // Changes made to the slot's parameters belong to the effect being replaced and are
        // dropped. The slash closes the number: "fx1/" does not match the keys of "fx12/".
        const std::string prefix = "fx" + std::to_string(slot) + "/";
        std::erase_if(*settings.parameterChanges,
                      [&prefix](const SoundParameterChange& change) { return change.key.starts_with(prefix); });
        if (settings.parameterChanges->empty()) {
            settings.parameterChanges.reset();
        }
    }
    advancedSoundPage_ = 0;
    // setWorking() would ignore equal settings without a signal, but the page may just have been
    // reset, so the views are told here.
    if (settings == soundWorking_) {
        Q_EMIT changed();
        return;
    }
    setWorking(std::move(settings));
}

} // namespace tessaro::app
