#pragma once

// Qt's headers first: Qt's moc cannot read the core's first standard headers without them.
// clang-format off
#include <QObject>
// clang-format on

#include "Document/CombiTimbreEdit.h"
#include "SoundEditing/CombiOutputRouting.h"
#include "SoundEditing/ProgramChange.h"
#include "Tessaro/Editors/CombiTimbreTexts.h"
#include "Tessaro/Editors/SoundEditorPrompts.h"
#include "Tessaro/Export/ExportWorkflow.h"
#include "Tessaro/Library/LibraryController.h"
#include "Tessaro/Session/ProjectSession.h"
#include "Tessaro/Session/SourceSession.h"
#include "Tessaro/Session/TaskRunner.h"
#include "Tessaro/Session/WorkspaceGuard.h"
#include "Tessaro/Workspace/DetailEditors.h"
#include "Tessaro/Workspace/SoundDetails.h"
#include "Tessaro/Workspace/WorkspacePresenter.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

namespace tessaro::app {

// The set list and slot of the working project a combi on display was opened from, as they stood when
// looked up.
struct CombiVariantSlot {
    UUID setlistID;
    std::string setlistName;
    DraftSlot slot;

    bool operator==(const CombiVariantSlot&) const = default;
};

// What the variant box shows of that slot: how many slots of all set lists play this combi of this source
// version (the slot itself included), and whether that version is an own variant rather than the shared
// combi.
struct CombiVariantControls {
    CombiVariantSlot place;
    std::size_t usage = 0;
    bool ownVariant = false;

    bool operator==(const CombiVariantControls&) const = default;
};

// The combi editor of the sound on display: the working values of one timbre, loaded from the combi
// overlaid with the timbre's stored edit and saved back as one CombiTimbreEdit; the table's direct saves of
// status, mute, solo and output; the selection of timbre rows; and the texts every view of the combi shows
// for a timbre. It is the guard's combi editor: unsaved means the working values differ by value from what
// they were loaded from (mute, solo and output never count). Only a combi of a project source is edited;
// every other combi is shown read-only. Interface thread only; saves commit in the background.
class CombiEditorController : public QObject {
    Q_OBJECT

public:
    CombiEditorController(TaskRunner& tasks, WorkspaceGuard& guard, ProjectSession& project,
                          SoundDetails& details, DetailEditors& editors, SourceSession& source,
                          LibraryController& library, ExportWorkflow& exports, QObject* parent = nullptr);
    ~CombiEditorController() override;

    // Where the output question is asked; without prompts a change that needs consent only waits in
    // pendingCombiOutput for answerCombiOutput.
    void setPrompts(SoundEditorPrompts& prompts) { prompts_ = &prompts; }

    int selectedTimbreIndex() const noexcept { return selectedTimbreIndex_; }
    const CombiTimbreValues& working() const noexcept { return working_; }
    // The stored edit the working values were loaded from: the baseline of the unsaved test and the
    // expected state of saving and restoring.
    const std::optional<CombiTimbreEdit>& combiPreviousEdit() const noexcept { return combiPreviousEdit_; }

    // The detail is a combi of a source of the working project.
    bool ownsCombi(const SoundDetail& detail) const;
    // The timbre the editor may change now: the selected one of an owned combi on display, when its
    // settings decode.
    const DetailTimbre* editableCombiTimbre() const;
    // The first of the project's edits of that timbre of that combi.
    std::optional<CombiTimbreEdit> storedCombiEdit(const SoundDetail& detail, int timbre) const;

    // Selects `timbre` and fills the working values from its stored edit, else from the combi; a timbre
    // without decoded settings leaves them as they were. Drops any draft; status and busy flag stay.
    void loadCombiEditor(int timbre);
    bool hasUnsavedCombiEdits() const;
    // The panel's and the program change's way to change the draft. Nothing without an editable timbre.
    void setWorking(const CombiTimbreValues& values);

    // Stores the working values as the timbre's edit (keeping the mute, solo and output the table stored):
    // "Speichere Combi-Änderungen im Arbeitsprojekt …", then "Timbre-Änderungen gespeichert. …" and
    // `afterSave`; a refusal says "Combi nicht gespeichert: " and why and keeps the draft. Nothing while
    // work runs or without an editable timbre, source id or project file.
    void saveCombiEditor(std::function<void()> afterSave);
    // Removes the timbre's stored edit: "Originalwerte dieses Timbres wiederhergestellt."; a refusal says
    // "Originalwerte nicht wiederhergestellt: " and why. Nothing while work runs or without a stored edit.
    void restoreCombiTimbre();

    // What the views show of timbre `timbre` of `detail`: the working values while it is the one open in
    // the editor, else its stored edit over the combi's values; none when its settings do not decode.
    bool isOpenInEditor(const SoundDetail& detail, const DetailTimbre& timbre) const;
    std::optional<CombiTimbreValues> effectiveValues(const SoundDetail& detail, const DetailTimbre& timbre) const;
    PCGObjectAddress effectiveCombiProgram(const SoundDetail& detail, const DetailTimbre& timbre) const;
    std::int64_t effectiveCombiStatus(const SoundDetail& detail, const DetailTimbre& timbre) const;
    CombiProgramName effectiveCombiName(const SoundDetail& detail, const DetailTimbre& timbre) const;
    PCGObjectAddress displayedCombiProgram(const SoundDetail& detail, const DetailTimbre& timbre) const;
    QString combiDisplayValue(const SoundDetail& detail, const DetailTimbre& timbre, std::string_view field) const;
    CombiTimbreRowTexts rowTexts(const SoundDetail& detail, const DetailTimbre& timbre) const;
    // Opens the program the timbre plays; on the library side the sound that owns its place there.
    void openEffectiveTimbreProgram(const SoundDetail& detail, const DetailTimbre& timbre);

    // The table's direct save of status codes, mute and solo switches by timbre and one output change:
    // "Speichere Timbre-Änderungen …", then "<n> Timbre-Status gespeichert. …" or "Output gespeichert. …";
    // a refusal says "Timbres nicht geändert: " and why. A combi the project does not own saves only mutes
    // and solos, and only when it is of the opened source (which then joins the project).
    void saveCombiTable(const SoundDetail& detail, const std::map<std::int64_t, std::int64_t>& statuses,
                        const std::map<std::int64_t, bool>& mutes, const std::map<std::int64_t, bool>& solos,
                        const std::optional<CombiOutputChange>& output);
    // The status picker and "Ausgewählte auf Off", behind the guard.
    void setTimbreStatus(const SoundDetail& detail, const DetailTimbre& timbre, std::int64_t status);
    void switchSelectedOff(const SoundDetail& detail);

    // The mute and solo switches of a row: shown state, whether they act, and the guarded toggles.
    bool timbreMuted(const SoundDetail& detail, const DetailTimbre& timbre) const;
    bool timbreSoloed(const SoundDetail& detail, const DetailTimbre& timbre) const;
    bool muteSoloEnabled(const SoundDetail& detail) const;
    void toggleMute(const SoundDetail& detail, const DetailTimbre& timbre);
    void toggleSolo(const SoundDetail& detail, const DetailTimbre& timbre);

    // The timbre's decoded route with the project's edits applied; none when it cannot be decoded.
    std::optional<CombiOutputPath> combiOutputPath(const SoundDetail& detail, const DetailTimbre& timbre) const;
    // Behind the guard: saves a direct route at once, else asks "Output-Zuordnung ändern?" first.
    void changeCombiOutput(const SoundDetail& detail, const DetailTimbre& timbre, CombiOutput output);
    const std::optional<CombiOutputChange>& pendingCombiOutput() const noexcept { return pendingCombiOutput_; }
    const QString& combiOutputConfirmation() const noexcept { return combiOutputConfirmation_; }
    // The answer to the output question: "Ausgang ändern" saves the waiting change; either clears it.
    void answerCombiOutput(bool change);

    // The selected rows (kept by the detail's editors) and the three steps of a selection gesture.
    const std::set<int>& selectedCombiTimbres() const noexcept { return editors_.selectedCombiTimbres(); }
    void beginCombiSelection(int row, bool shift, bool command);
    void dragCombiSelection(int target);
    // A double click opens the timbre's program; a click that leaves exactly another row selected switches
    // the editor to it, behind the guard.
    void finishCombiSelection(const SoundDetail& detail, int row, bool isDouble);
    // "Alle auswählen", or "Auswahl aufheben" when all sixteen are selected.
    void toggleAllTimbres(const SoundDetail& detail);

    // The program change of a timbre. Opening goes through the guard (dropped while busy, parked while an
    // editor is unsaved) and, once it runs, gives `presenter` a context for timbre `timbre` of the combi on
    // display, with the program the timbre plays then preselected; nothing for a combi of no project
    // source, a program or another sound shown meanwhile.
    void openProgramChange(const SoundDetail& detail, const DetailTimbre& timbre,
                           WorkspacePresenter& presenter);
    // Stores `preview` in the background and reads the project back; `done` receives none once it is
    // stored (the editors reloaded, "Programwechsel gespeichert. …" in the status line, one undo step),
    // else the text to show, the status line left alone: "Das Projekt wird gerade bearbeitet. Bitte kurz
    // warten." while work runs or without a project file, or the refusal's description. A read-back that
    // fails after the commit counts as stored: the change cannot be made again on the stored project.
    void applyProgramChange(const ProgramChangePreview& preview,
                            std::function<void(std::optional<QString>)> done);

private:
    // Timbre `timbre` of the sound on display when that is still the owned combi `detailID`; null otherwise.
    // For actions that run later, behind the guard.
    const DetailTimbre* ownedShownTimbre(const std::string& detailID, int timbre) const;

public:
    // Own variants of a slot's combi (CombiEditorVariants.cpp).
    // The set list and slot behind a combi opened from a draft slot, while that slot still plays this
    // combi of this source version; none otherwise.
    std::optional<CombiVariantSlot> variantSlot(const SoundDetail& detail) const;
    // The variant box of `detail`; none when variantSlot finds no slot.
    std::optional<CombiVariantControls> combiVariantControls(const SoundDetail& detail) const;
    // Behind the guard: gives the slot behind `detail` an own variant of its combi in the background
    // ("Lege eigene Combi-Variante an …", cancellable), then shows the slot again, now playing the variant:
    // "Eigene Combi-Variante angelegt.". A refusal says "Combi-Variante nicht angelegt: " and why and keeps
    // the detail. Nothing without such a slot or a project file.
    void createCombiVariant(const SoundDetail& detail);

Q_SIGNALS:
    // Emitted after the working values, the stored edits, the selection, the pending output change or
    // anything a timbre's texts depend on changed; the combi views redraw.
    void changed();

private:
    const KronosProject* shownProject() const;
    const CombiTimbreLookup& lookup() const;
    void lookupChanged();
    void projectChanged();
    // Runs `action` through the guard's three steps (dropped while busy, parked while unsaved).
    void guarded(std::function<void()> action);
    void setSelection(std::set<int> selection, std::optional<int> anchor);
    // The guarded toggle of a row's mute (`solo` false) or solo switch.
    void toggleSwitch(const SoundDetail& detail, const DetailTimbre& timbre, bool solo);

    TaskRunner& tasks_;
    WorkspaceGuard& guard_;
    ProjectSession& project_;
    SoundDetails& details_;
    DetailEditors& editors_;
    SourceSession& source_;
    LibraryController& library_;
    SoundEditorPrompts* prompts_ = nullptr;
    int selectedTimbreIndex_ = 0;
    CombiTimbreValues working_;
    std::optional<CombiTimbreEdit> combiPreviousEdit_;
    std::optional<CombiOutputChange> pendingCombiOutput_;
    QString combiOutputConfirmation_;
    std::set<int> combiDragBase_;
    int combiDragAnchor_ = 0;
    bool combiDragAdds_ = false;
    void startCombiVariant(const SoundDetail& detail);
    void reopenVariantSlot(const UUID& setlist, const UUID& slot, const UUID& variant);
    void announceCombiVariant();

    // While a save of this editor commits, the project it reads back is applied by the save itself.
    bool saving_ = false;
    // Made again on first use after the project, the target rows or the plan changed.
    mutable std::unique_ptr<CombiTimbreLookup> lookup_;
    // The slot and the new variant whose reopened detail still has to say that the variant was made.
    std::optional<std::pair<UUID, UUID>> variantAnnouncement_;
};

} // namespace tessaro::app
