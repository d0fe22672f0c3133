#pragma once

#include "Document/SourceVersion.h"
#include "PCG/PCGSetlistSettings.h"
#include "Tessaro/Export/ExportWorkflow.h"
#include "Tessaro/Session/ProjectSession.h"
#include "Tessaro/Session/SourceSession.h"
#include "Tessaro/Session/TaskRunner.h"
#include "Tessaro/Session/WorkspaceGuard.h"

#include <QObject>
#include <QString>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

namespace tessaro::app {

// The own settings of the current set list (9-band EQ, bypass, input trim, the instrument's slot display
// and whether its control surface follows the slot), edited on a buffer that reaches the project only
// when saved. It is the guard's set-list settings editor. Interface thread only.
//
// The buffer is in one of three states: no own settings (nothing stored, nothing started), own settings
// stored (the working values equal the stored ones) and own settings unsaved (started but never stored,
// or differing from what is stored). It follows the current set list whenever another becomes current,
// and the project whenever that changes while nothing is unsaved.
class SetlistSettingsEditor : public QObject {
    Q_OBJECT

public:
    SetlistSettingsEditor(TaskRunner& tasks, WorkspaceGuard& guard, ProjectSession& project,
                          SourceSession& source, ExportWorkflow& exportWorkflow, QObject* parent = nullptr);
    ~SetlistSettingsEditor() override;

    const PCGSetlistSettings& eqWorkingSettings() const noexcept { return eqWorkingSettings_; }
    // The current set list's stored own settings as last loaded: what a save expects to replace.
    const std::optional<PCGSetlistSettings>& eqPreviousSettings() const noexcept {
        return eqPreviousSettings_;
    }
    bool eqUsesOwnSettings() const noexcept { return eqUsesOwnSettings_; }
    // True while settings are read from a PCG.
    bool reading() const noexcept { return eqReadTask_.has_value(); }
    bool hasUnsavedSetlistSettings() const;

    // Fills the buffer from the current set list's stored own settings; neutral values and no own
    // settings without a current set list or without stored settings.
    void loadEQEditor();

    // "Eigene Einstellungen anlegen": neutral own settings, not stored yet.
    void startOwnSettings();
    // The controls; each writes into the working values only, and only while own settings are used.
    void setBypass(bool bypass);
    // Kept to 0–99.
    void setInputTrim(int trim);
    // A band slider's value in half decibels, rounded to the nearest step (halves away from zero) and
    // kept to −36…+36.
    void setBand(int band, double halfDB);
    // "Bänder auf 0 dB".
    void resetBands();
    // 0 "16 Slots", 1 "8 Slots", 2 "4 Slots".
    void setSlotStyle(int style);
    void setControlAssignFromSlot(bool follows);

    // "Einstellungen speichern" (`useBasis` false) or "Wieder Basis verwenden" (true, the own settings
    // are removed): stored in the background against the settings last loaded, then the project is read
    // back and the buffer reloaded. "Setlist nicht gespeichert: " and why on a refusal, the buffer kept.
    // `done` learns whether it was stored; false at once, with nothing said, while work runs, without a
    // project file or without a current set list.
    void saveEQEditor(bool useBasis, std::function<void(bool)> done = {});

    // Reads the settings of set list `setlist` of the PCG at `pcg`, which must still be the file of
    // `version` before and after the read, into the working values (stored only when saved). The read
    // belongs to the set list and project current when it starts; when either is no longer current as
    // it ends, it is dropped with "Lesen der Setlist-Einstellungen abgebrochen.". Nothing while work runs.
    void readEQSettings(const std::filesystem::path& pcg, const SourceVersion& version, int setlist);

    // "Aus linker Setlist lesen": the open source's shown set list; offered while a source is open.
    bool canReadFromSource() const;
    void readFromSource();
    // "Aus Exportbasis lesen": the export base's set list that the current set list replaces on export
    // (the start set list plus the current set list's index); none unless the target has a known PCG,
    // the start is a decimal number and the sum lies in 0–127.
    std::optional<int> exportBaseSetlist() const;
    void readFromExportBase();

    // The set list the editor works on; null without one.
    const DraftSetlist* currentSetlist() const { return project_.currentDraftSetlist(); }

    // A band's label: the frequency below 1000 Hz, else whole kilohertz with "k".
    static QString frequencyLabel(int hertz);
    // A band's value in decibels, "%+.1f" of half the step count.
    static QString decibelText(std::int64_t halfDB);
    // A slider's value as a band step: nearest integer, halves away from zero.
    static std::int64_t bandStep(double halfDB);

Q_SIGNALS:
    // Emitted after the buffer, its state or the running read changed.
    void settingsChanged();

private:
    void setWorking(const PCGSetlistSettings& settings);
    void projectChanged();

    TaskRunner& tasks_;
    WorkspaceGuard& guard_;
    ProjectSession& project_;
    SourceSession& source_;
    ExportWorkflow& exportWorkflow_;
    PCGSetlistSettings eqWorkingSettings_ = PCGSetlistSettings::neutral();
    std::optional<PCGSetlistSettings> eqPreviousSettings_;
    bool eqUsesOwnSettings_ = false;
    std::optional<TaskRunner::RequestID> eqReadTask_;
};

} // namespace tessaro::app
