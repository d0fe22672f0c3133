/*
 * Edits one set list's settings on a working copy, kept beside the stored value it was loaded from
 * and a flag for whether own settings are in use. The setters copy the working values, change one
 * field and pass the result to setWorking, which tells the guard and the listeners. A save sends
 * copies of the working and the loaded values to a background commit and reloads the buffer on
 * success. A read from a PCG runs as a cancellable task, and its result enters the working copy
 * only if project and set list are still those it was started for.
 */
#include "Tessaro/Editors/SetlistSettingsEditor.h"

#include "Project/SourceFingerprint.h"
#include "Slots/ProjectSetlistSettingsEditor.h"
#include "Support/Cancellation.h"
#include "Tessaro/Common/ErrorDescription.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <limits>

namespace tessaro::app {

namespace {

namespace fs = std::filesystem;

const QString kEQSaveKey = QStringLiteral("saveEQEditor");
const QString kEQReadKey = QStringLiteral("readEQSettings");

// The settings of one set list of a PCG that must still be the file the user opened, before and after
// the read.
PCGSetlistSettings readChecked(const fs::path& pcg, const SourceVersion& version, int setlist) {
    // Verifying on both sides of the read also catches a file that is replaced while the reader is
    // at work, not just one changed beforehand. The cancellation checks keep a cancelled job from
    // opening the file or handing out a result.
    throwIfCancelled();
    SourceFingerprint::verify(version, pcg);
    PCGSetlistSettings settings = PCGSetlistSettingsReader::read(pcg, setlist);
    SourceFingerprint::verify(version, pcg);
    throwIfCancelled();
    return settings;
}

} // namespace

SetlistSettingsEditor::SetlistSettingsEditor(TaskRunner& tasks, WorkspaceGuard& guard,
                                             ProjectSession& project, SourceSession& source,
                                             ExportWorkflow& exportWorkflow, QObject* parent)
    : QObject(parent), tasks_(tasks), guard_(guard), project_(project), source_(source),
      exportWorkflow_(exportWorkflow) {
    // The callbacks tell the guard whether something is unsaved, save and then carry on with a
    // waiting action, and discard by reloading. They capture this, so the registration must not
    // outlive the object.
    guard_.registerEditor(EditorRole::setlistSettings,
                          {[this] { return hasUnsavedSetlistSettings(); },
                           [this](std::function<void()> afterSave) {
                               saveEQEditor(false, [afterSave = std::move(afterSave)](bool saved) {
                                   // After a refused save the waiting action is not run, so the
                                   // unsaved values it might have replaced stay in the buffer.
                                   if (saved) {
                                       afterSave();
                                   }
                               });
                           },
                           [this] { loadEQEditor(); }});
    // A change of the set list reloads without asking for unsaved values, whereas a change of the
    // project goes through projectChanged, which keeps them.
    connect(&project_, &ProjectSession::selectedSetlistChanged, this, &SetlistSettingsEditor::loadEQEditor);
    connect(&project_, &ProjectSession::projectChanged, this, &SetlistSettingsEditor::projectChanged);
    // The open source and the export controls decide which reads are possible, not what the buffer
    // holds, so these signals are just passed on.
    connect(&source_, &SourceSession::sourceChanged, this, &SetlistSettingsEditor::settingsChanged);
    connect(&exportWorkflow_, &ExportWorkflow::changed, this, &SetlistSettingsEditor::settingsChanged);
    // Restoring the export controls means the whole project was replaced: the buffer follows, as it follows
    // every change of the project, keeping only values the user has not saved yet.
    connect(&exportWorkflow_, &ExportWorkflow::exportControlsRestoring, this,
            &SetlistSettingsEditor::projectChanged);
    loadEQEditor();
}

SetlistSettingsEditor::~SetlistSettingsEditor() {
    // An empty entry takes the place of the callbacks that capture this, so the guard cannot call
    // into a destroyed object. The guard therefore has to outlive the editor.
    guard_.registerEditor(EditorRole::setlistSettings, {});
}

bool SetlistSettingsEditor::hasUnsavedSetlistSettings() const {
    if (!eqUsesOwnSettings_) {
        return false;
    }
    // Own settings just started count as unsaved even while neutral, because nothing is stored to
    // compare them with. With stored settings, moving a band from 0 to 3 and back to 0 ends up as
    // saved again.
    return !eqPreviousSettings_ || *eqPreviousSettings_ != eqWorkingSettings_;
}

void SetlistSettingsEditor::loadEQEditor() {
    const DraftSetlist* setlist = project_.currentDraftSetlist();
    // All three fields are set before the guard and the listeners hear of it, since
    // hasUnsavedSetlistSettings combines them and would answer wrongly on a half-filled buffer.
    eqPreviousSettings_ = setlist != nullptr ? setlist->settings : std::nullopt;
    eqUsesOwnSettings_ = eqPreviousSettings_.has_value();
    eqWorkingSettings_ = eqPreviousSettings_.value_or(PCGSetlistSettings::neutral());
    guard_.noteEditorChange();
    Q_EMIT settingsChanged();
}

void SetlistSettingsEditor::projectChanged() {
    // Values the user has not saved wait for their save or for "Verwerfen".
    if (!hasUnsavedSetlistSettings()) {
        loadEQEditor();
    } else {
        // eqPreviousSettings_ keeps its older value here, so a later save still names the settings
        // this edit started from as the ones it expects to replace.
        Q_EMIT settingsChanged();
    }
}

void SetlistSettingsEditor::startOwnSettings() {
    // With own settings already in use, going on would overwrite the working values with neutral
    // ones.
    if (eqUsesOwnSettings_ || currentSetlist() == nullptr) {
        return;
    }
    // The flag has to be set before setWorking, which notifies listeners that may ask at once
    // whether anything is unsaved.
    eqUsesOwnSettings_ = true;
    setWorking(PCGSetlistSettings::neutral());
}

void SetlistSettingsEditor::setWorking(const PCGSetlistSettings& settings) {
    eqWorkingSettings_ = settings;
    guard_.noteEditorChange();
    Q_EMIT settingsChanged();
}

void SetlistSettingsEditor::setBypass(bool bypass) {
    PCGSetlistSettings settings = eqWorkingSettings_;
    settings.bypass = bypass;
    setWorking(settings);
}

void SetlistSettingsEditor::setInputTrim(int trim) {
    PCGSetlistSettings settings = eqWorkingSettings_;
    // Values outside the range are pulled to its ends instead of refused: -5 becomes 0. The
    // explicit type lets the int argument and the limits meet in one type.
    settings.inputTrim = std::clamp<std::int64_t>(trim, 0, PCGSetlistSettings::kMaximumInputTrim);
    setWorking(settings);
}

void SetlistSettingsEditor::setBand(int band, double halfDB) {
    // An unknown band is ignored without a signal. The cast keeps the comparison signed.
    if (band < 0 || band >= static_cast<int>(PCGSetlistSettings::kBands)) {
        return;
    }
    PCGSetlistSettings settings = eqWorkingSettings_;
    // The list can have another length than kBands; resizing fills missing bands with 0 and makes
    // the indexed write below valid.
    settings.bandHalfDB.resize(PCGSetlistSettings::kBands, 0);
    settings.bandHalfDB[static_cast<std::size_t>(band)] = bandStep(halfDB);
    setWorking(settings);
}

void SetlistSettingsEditor::resetBands() {
    PCGSetlistSettings settings = eqWorkingSettings_;
    // Sets the length as well as the values, and leaves bypass, trim and the display settings as
    // they are.
    settings.bandHalfDB.assign(PCGSetlistSettings::kBands, 0);
    setWorking(settings);
}

void SetlistSettingsEditor::setSlotStyle(int style) {
    PCGSetlistSettings settings = eqWorkingSettings_;
    // A style of -1, which a combo box without a selection reports, becomes 0.
    settings.slotStyle = std::clamp<std::int64_t>(style, 0, PCGSetlistSettings::kMaximumSlotStyle);
    setWorking(settings);
}

void SetlistSettingsEditor::setControlAssignFromSlot(bool follows) {
    PCGSetlistSettings settings = eqWorkingSettings_;
    settings.controlAssignFromSlot = follows;
    setWorking(settings);
}

void SetlistSettingsEditor::saveEQEditor(bool useBasis, std::function<void(bool)> done) {
    if (!done) {
        done = [](bool) {};
    }
    const DraftSetlist* setlist = currentSetlist();
    if (tasks_.loading() || !project_.projectURL() || setlist == nullptr) {
        done(false);
        return;
    }
    // No value means that the own settings are to be removed. The working values are copied, so
    // the background job does not depend on the buffer.
    const std::optional<PCGSetlistSettings> settings =
        useBasis ? std::nullopt : std::optional<PCGSetlistSettings>(eqWorkingSettings_);
    // The commit is started as one that runs to its end. The job captures copies of the id, the
    // expected settings and the path, and not this, so it does not touch the editor's fields.
    project_.commit<bool>(
        kEQSaveKey, TaskRunner::Cancellation::runsToEnd,
        [settings, id = setlist->id, previous = eqPreviousSettings_, url = *project_.projectURL()] {
            ProjectSetlistSettingsEditor::save(settings, id, previous, url);
            return true;
        },
        [this, done](const TaskOutcome<bool>& outcome) {
            // Without an error no status text is set, but done still learns that nothing was
            // stored.
            if (outcome.error) {
                tasks_.setStatus(
                    QStringLiteral("Setlist nicht gespeichert: %1").arg(describe(outcome.error)));
            }
            done(false);
        },
        [this, useBasis, done](const bool&) {
            // The reload takes the stored value as the new eqPreviousSettings_, so the buffer no
            // longer counts as unsaved by the time done(true) runs.
            loadEQEditor();
            // An action waiting for the save runs once the save no longer counts as running work.
            QMetaObject::invokeMethod(
                this, [done] { done(true); }, Qt::QueuedConnection);
            return useBasis ? QStringLiteral("Setlist verwendet wieder die Einstellungen der Exportbasis.")
                            : QStringLiteral("Setlist-EQ und Anzeigeeinstellungen gespeichert.");
        });
}

void SetlistSettingsEditor::readEQSettings(const fs::path& pcg, const SourceVersion& version, int setlist) {
    const std::optional<KronosProject>& project = project_.project();
    if (tasks_.loading() || !project) {
        return;
    }
    // What the read is for: values of another set list or project must not land in this buffer, where
    // a save would store them.
    const UUID projectID = project->id;
    const std::optional<fs::path> projectURL = project_.projectURL();
    const UUID setlistID = project_.selectedDraftSetlist();
    eqReadTask_ = tasks_.run<PCGSetlistSettings>(
        kEQReadKey, TaskRunner::Cancellation::allowed,
        [pcg, version, setlist] { return readChecked(pcg, version, setlist); },
        [this, projectID, projectURL, setlistID](TaskOutcome<PCGSetlistSettings> outcome) {
            // Cleared first, so that reading() is already false when a listener reacts to the
            // signals sent further down.
            eqReadTask_.reset();
            const std::optional<KronosProject>& current = project_.project();
            const bool sameTarget =
                current && current->id == projectID && project_.projectURL() == projectURL &&
                project_.selectedDraftSetlist() == setlistID && currentSetlist() != nullptr;
            // A value that arrives for another set list or project is dropped and reported like a
            // cancelled read. An error is still reported as an error, even if the target has
            // changed.
            if (outcome.cancelled || (outcome.value && !sameTarget)) {
                tasks_.setStatus(QStringLiteral("Lesen der Setlist-Einstellungen abgebrochen."));
            } else if (outcome.error) {
                tasks_.setStatus(
                    QStringLiteral("Setlist-Einstellungen nicht gelesen: %1").arg(describe(outcome.error)));
            } else if (outcome.value) {
                // Turns a set list without own settings into one with unsaved own settings. This
                // branch returns early because setWorking has already emitted settingsChanged; the
                // other branches reach the signal at the end.
                eqUsesOwnSettings_ = true;
                setWorking(*outcome.value);
                tasks_.setStatus(QStringLiteral("Einstellungen eingelesen. Zum Übernehmen bitte speichern."));
                return;
            }
            Q_EMIT settingsChanged();
        });
    // Announces that a read has started, since reading() is true from here on.
    Q_EMIT settingsChanged();
}

bool SetlistSettingsEditor::canReadFromSource() const {
    // Both values are needed, because readFromSource dereferences both after this check.
    return source_.sourceURL() && source_.sourceVersion();
}

void SetlistSettingsEditor::readFromSource() {
    if (canReadFromSource()) {
        readEQSettings(*source_.sourceURL(), *source_.sourceVersion(), source_.selectedList());
    }
}

std::optional<int> SetlistSettingsEditor::exportBaseSetlist() const {
    const std::optional<SourceVersion> target = exportWorkflow_.selectedTargetSource();
    const std::optional<KronosProject>& project = project_.project();
    if (!target || !target->pcgLocationHint || !project) {
        return std::nullopt;
    }
    // toLongLong ignores surrounding whitespace, so the pattern is what refuses " 5 ". The parsed
    // flag is needed as well: a number of thirty digits fits the pattern but not the type.
    static const QRegularExpression decimal(QStringLiteral("^[+-]?[0-9]+$"));
    const QString text = exportWorkflow_.text(ExportText::startSetlist);
    bool parsed = false;
    const qlonglong start = text.toLongLong(&parsed, 10);
    if (!decimal.match(text).hasMatch() || !parsed) {
        return std::nullopt;
    }
    const auto& lists = project->draftSetlists;
    const auto found = std::find_if(lists.begin(), lists.end(), [this](const DraftSetlist& list) {
        return list.id == project_.selectedDraftSetlist();
    });
    if (found == lists.end()) {
        return std::nullopt;
    }
    // The position of the selected set list within the project's list, counted from 0.
    const qlonglong index = found - lists.begin();
    // Far outside the range either way; the sum below cannot overflow once both are bounded.
    if (start < -std::numeric_limits<int>::max() || start > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    const qlonglong setlist = start + index;
    // Only the sum has to be in range. Start 10 with index 3 gives 13, start -1 with index 1 gives
    // 0, and start 126 with index 2 gives 128 and so no set list.
    if (setlist < 0 || setlist > 127) {
        return std::nullopt;
    }
    return static_cast<int>(setlist);
}

void SetlistSettingsEditor::readFromExportBase() {
    const std::optional<int> setlist = exportBaseSetlist();
    if (!setlist) {
        return;
    }
    // A set list number was found, so exportBaseSetlist has already seen a target with a PCG
    // location and both can be dereferenced.
    const SourceVersion target = *exportWorkflow_.selectedTargetSource();
    readEQSettings(fs::path(*target.pcgLocationHint), target, *setlist);
}

QString SetlistSettingsEditor::frequencyLabel(int hertz) {
    // 500 gives "500" and 16000 gives "16k"; the integer division drops any remainder.
    return hertz < 1000 ? QString::number(hertz) : QStringLiteral("%1k").arg(hertz / 1000);
}

QString SetlistSettingsEditor::decibelText(std::int64_t halfDB) {
    // One step is half a decibel: 3 gives "+1.5", -4 gives "-2.0" and 0 gives "+0.0". The decimal
    // sign is a point in every locale.
    return QString::asprintf("%+.1f", static_cast<double>(halfDB) * 0.5);
}

std::int64_t SetlistSettingsEditor::bandStep(double halfDB) {
    // Rounds first and limits afterwards: 2.5 becomes 3, -2.5 becomes -3, and 40.2 becomes 40 and
    // then the upper limit of 36.
    return std::clamp<std::int64_t>(std::llround(halfDB), -PCGSetlistSettings::kBandLimitHalfDB,
                                    PCGSetlistSettings::kBandLimitHalfDB);
}

} // namespace tessaro::app
