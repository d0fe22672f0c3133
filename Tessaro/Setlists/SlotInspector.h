#pragma once

#include "Tessaro/Session/ProjectSession.h"
#include "Tessaro/Session/TaskRunner.h"
#include "Tessaro/Session/WorkspaceGuard.h"
#include "Tessaro/Setlists/SetlistController.h"

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace tessaro::app {

// The inspector below the two set-list panels: which of its tabs is shown, and the working values of
// the focused target slot's settings (name, comment, volume, transpose, hold, colour, font), edited here
// and written back into the project with one save. It is the guard's slot-inspector editor: while the
// working values differ from the stored slot, actions that would leave them ask first. Interface thread
// only.
//
// The working values follow the stored slot whenever another slot becomes the focused one, after a save,
// after "Verwerfen", and after any other change of the project that left them untouched; values the user
// changed stay until they are saved or discarded.
class SlotInspector : public QObject {
    Q_OBJECT

public:
    // The tab texts, German; each is also the tab's identity.
    static const QString kSettingsTab;   // "Slot-Einstellungen"
    static const QString kEQTab;         // "Setlist-EQ"
    static const QString kDependencyTab; // "Abhängigkeiten"

    static constexpr int kMaximumVolume = 127;
    static constexpr int kTransposeRange = 24;
    static constexpr int kMaximumHold = 60;
    static constexpr int kMaximumColor = 15;
    static constexpr int kMaximumFont = 4;

    SlotInspector(TaskRunner& tasks, WorkspaceGuard& guard, ProjectSession& project,
                  SetlistController& setlists, QObject* parent = nullptr);
    ~SlotInspector() override;

    // The tab shown; any text but the EQ and dependency tabs shows the settings tab.
    const QString& inspectorTab() const noexcept { return inspectorTab_; }
    // A pick of the tab switch: nothing while work runs, behind the unsaved-changes question while an
    // editor holds values, else at once.
    void chooseInspectorTab(const QString& tab);
    // Shows `tab` without asking (the source tiles' "Abhängigkeiten prüfen").
    void setInspectorTab(const QString& tab);

    // The focused slot as stored, when it lies in the current set list; null otherwise.
    const DraftSlot* inspectedSlot() const { return setlists_.focusedDraftSlot(); }
    // The focused slot's position in the current set list, for its tile.
    std::optional<int> inspectedPosition() const { return setlists_.selectedDraftIndex(); }
    // True while two or more target slots are active: the settings tab waits for the batch editor.
    bool batchSelection() const;

    const QString& draftName() const noexcept { return draftName_; }
    const QString& draftComment() const noexcept { return draftComment_; }
    int draftVolume() const noexcept { return draftVolume_; }
    int draftTranspose() const noexcept { return draftTranspose_; }
    int draftHold() const noexcept { return draftHold_; }
    int draftColor() const noexcept { return draftColor_; }
    int draftFont() const noexcept { return draftFont_; }
    void setDraftName(const QString& name);
    void setDraftComment(const QString& comment);
    // Numbers outside their ranges are kept to the nearest end (the controls stop there too).
    void setDraftVolume(int volume);
    void setDraftTranspose(int transpose);
    void setDraftHold(int hold);
    void setDraftColor(int color);
    void setDraftFont(int font);

    // The batch inspector's opt-in switches: only the settings switched on are written into the active
    // slots, from the working values above. Nothing resets them but their own toggles.
    bool applyBatchVolume() const noexcept { return applyBatchVolume_; }
    bool applyBatchTranspose() const noexcept { return applyBatchTranspose_; }
    bool applyBatchColor() const noexcept { return applyBatchColor_; }
    bool applyBatchHold() const noexcept { return applyBatchHold_; }
    void setApplyBatchVolume(bool on);
    void setApplyBatchTranspose(bool on);
    void setApplyBatchColor(bool on);
    void setApplyBatchHold(bool on);
    // The values a batch edit writes now: each switched-on setting with its working value.
    BatchSlotValues batchValues() const;
    // "Auf Auswahl anwenden": at least one switch is on.
    bool canApplyBatch() const;
    // Writes the switched-on settings into every active slot (SetlistController::editTargetSelection).
    void applyBatch();

    // True exactly when one target slot is active, the focused slot lies in the current set list, its
    // record decodes and a working value differs from it (texts compared exactly).
    bool hasUnsavedSlotEdits() const;

    // Fills the working values from the focused slot; leaves them alone without one or when its record
    // does not decode.
    void loadDraftEditor();

    // "Änderungen speichern": applies the working values to a copy of the stored slot (the comment only
    // when it was edited, so extra data behind a stored comment survives an unchanged one) and commits it
    // in the background against the slot as found; the project is read back, the working values refilled
    // and "Slot-Einstellungen gespeichert." written. A refusal says "Änderung nicht gespeichert: " and
    // why and keeps the working values. `done` learns whether the slot was stored; without a focused slot
    // of the current set list or a project file it is told false at once and nothing is said. Nothing
    // while work runs.
    void saveDraftChanges(std::function<void(bool)> done = {});

Q_SIGNALS:
    void inspectorTabChanged();
    // Emitted after a working value or the focused slot changed.
    void draftChanged();
    // Emitted after the settings were stored (the stored slot differs now; its usage preview is stale).
    void slotSettingsSaved();

private:
    struct Values {
        QString name;
        QString comment;
        int volume = 127;
        int transpose = 0;
        int hold = 6;
        int color = 0;
        int font = 0;

        bool operator==(const Values&) const = default;
    };

    std::optional<Values> storedValues() const;
    Values workingValues() const;
    void install(const Values& values);
    void focusMayHaveChanged();
    void followProject();

    TaskRunner& tasks_;
    WorkspaceGuard& guard_;
    ProjectSession& project_;
    SetlistController& setlists_;
    QString inspectorTab_ = kSettingsTab;
    QString draftName_;
    QString draftComment_;
    int draftVolume_ = 127;
    int draftTranspose_ = 0;
    int draftHold_ = 6;
    int draftColor_ = 0;
    int draftFont_ = 0;
    // The values last filled in; while the working values still equal them, the user changed nothing
    // and they may follow the project.
    Values loaded_;
    std::optional<UUID> focusedSlot_;
    bool applyBatchVolume_ = false;
    bool applyBatchTranspose_ = false;
    bool applyBatchColor_ = false;
    bool applyBatchHold_ = false;
};

} // namespace tessaro::app
