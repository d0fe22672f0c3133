#pragma once

// Qt's headers first: Qt's moc cannot read the core's first standard headers without them.
// clang-format off
#include <QObject>
// clang-format on

#include "Document/SoundControlEdit.h"
#include "PCG/PCGEffectCatalog.h"
#include "PCG/SoundParameterDefinition.h"
#include "Tessaro/Editors/SoundEditorPrompts.h"
#include "Tessaro/Session/ProjectSession.h"
#include "Tessaro/Session/TaskRunner.h"
#include "Tessaro/Session/WorkspaceGuard.h"
#include "Tessaro/Workspace/SoundDetails.h"

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace tessaro::app {

class LibraryController;

// The sections of the advanced parameter editor.
enum class AdvancedSoundSection { engine = 0, effects = 1, karma = 2 };

// The name of effect slot 0–15: "IFX 1"–"IFX 12", "MFX 1", "MFX 2", "TFX 1", "TFX 2".
QString effectSlotName(int slot);

// One page of the advanced editor's filtered parameter list.
struct AdvancedSoundPage {
    std::size_t count = 0; // parameters after the section and search filters
    std::size_t first = 0; // the range shown, 1-based; 0–0 for an empty list
    std::size_t last = 0;
    bool canGoBack = false;
    bool canGoForward = false;
    std::vector<SoundParameterDefinition> rows; // at most kAdvancedPageSize, catalog order
};

// The common sound settings editor of the sound on display (KARMA, tempo, effect switches, master returns
// and volume) with its advanced parameter group: a working buffer loaded from the source record overlaid
// with the stored edit, saved into the project as one SoundControlEdit. It is the guard's sound editor:
// unsaved means the buffer differs by value from what it was loaded from. Sounds the project does not own
// are shown read-only and are never unsaved. Interface thread only; the save commits in the background.
//
// The buffer is loaded afresh whenever the window loads the editors for another sound (through
// loadSoundEditor) and after every change of the project, unless it holds unsaved values: those wait for
// their save or "Verwerfen".
class SoundEditorController : public QObject {
    Q_OBJECT

public:
    static constexpr std::size_t kAdvancedPageSize = 30;
    static constexpr std::int64_t kMinimumTempo = 4000;
    static constexpr std::int64_t kMaximumTempo = 30000;
    static constexpr std::int64_t kMaximumLevel = 127;

    SoundEditorController(TaskRunner& tasks, WorkspaceGuard& guard, ProjectSession& project,
                          SoundDetails& details, QObject* parent = nullptr);
    ~SoundEditorController() override;

    const SoundCommonSettings& soundWorking() const noexcept { return soundWorking_; }
    const std::optional<SoundControlEdit>& soundPrevious() const noexcept { return soundPrevious_; }

    // Whether the project may change this sound's common settings (see the free function of SoundDetail.h).
    bool ownsSoundControls(const SoundDetail& detail) const;
    // The project's stored edit of the sound on display; none without a sound, project or source id.
    std::optional<SoundControlEdit> storedSoundEdit() const;
    // The buffer differs from the stored edit's settings (or, without one, the source's) in any field; an
    // absent list and an empty one differ. False without a sound on display, for a sound not owned and
    // for a record that does not read as common settings. A pure read.
    bool hasUnsavedSoundEdits() const;
    // What the panel shows for `detail`: the buffer for an owned sound, else the source's settings; none
    // when the record is missing or does not read.
    std::optional<SoundCommonSettings> shownSettings(const SoundDetail& detail) const;

    // Loads the stored edit of the sound on display and fills the buffer from it, or from the source's
    // settings; a sound without readable record keeps the buffer. `resetNavigation` also empties the
    // advanced search and returns to its first page.
    void loadSoundEditor(bool resetNavigation);
    // Stores the buffer (`original` false) or the source's settings with the stored name kept (`original`
    // true) as the sound's edit, in the background: "Speichere Klang-, Effekt- und KARMA-Einstellungen …",
    // then the project read back, the editor reloaded and "Klangeinstellungen gespeichert. Alle
    // Verwendungen dieser Klangfassung werden beim Export aktualisiert."; `afterSave` runs after that. A
    // refusal says "Klangeinstellungen nicht gespeichert: " and why and keeps the buffer. Nothing at all
    // (and no `afterSave`) while work runs, without a sound, an owned sound, its record, source id or the
    // project file.
    void saveSoundEditor(std::function<void()> afterSave, bool original);

    // The controls of the panel; values are kept within their ranges. Nothing for a sound not owned.
    void setMasterVolume(std::int64_t volume);
    void setTempo(std::int64_t tempo);
    void setKarmaEnabled(bool enabled);
    void setKarmaLatch(bool latch);
    void setEffectEnabled(int slot, bool enabled);
    void setMasterReturn(int index, std::int64_t value);

    // The advanced group's window state; changing the section, the effect slot or the search returns to
    // the first page.
    bool showAdvancedSound() const noexcept { return showAdvancedSound_; }
    void setShowAdvancedSound(bool shown);
    AdvancedSoundSection advancedSoundTab() const noexcept { return advancedSoundTab_; }
    void setAdvancedSoundTab(AdvancedSoundSection section);
    int advancedEffectSlot() const noexcept { return advancedEffectSlot_; }
    void setAdvancedEffectSlot(int slot); // kept within 0–15
    const QString& advancedSoundSearch() const noexcept { return advancedSoundSearch_; }
    void setAdvancedSoundSearch(const QString& search);
    std::size_t advancedSoundPage() const noexcept { return advancedSoundPage_; }
    void setAdvancedSoundPage(std::size_t page);

    // The record the editors show for `detail`: the buffer written into its record when owned, else the
    // record as read; none without record or when the buffer does not apply.
    std::optional<Bytes> currentSoundRecord(const SoundDetail& detail) const;
    // The current page of the parameter list: the section's definitions of the current record (the chosen
    // effect slot's in the effect section), "KARMA" in the label only in the KARMA section and never in
    // the engine section, labels containing the search in any letter case.
    AdvancedSoundPage advancedSoundParameters(const SoundDetail& detail) const;
    // A row's value in `record` (0 when it does not read) and whether it may be edited there: an editable
    // definition whose value lies within its range.
    static std::int64_t parameterValue(const SoundParameterDefinition& definition, ByteView record);
    static bool offersEditor(const SoundParameterDefinition& definition, std::int64_t value);
    // Stores `value`, kept within the definition's range, as the parameter's change; a value equal to the
    // one the record has with every other working setting applied removes the change instead, and no
    // change left makes the list absent.
    void setSoundParameter(const SoundParameterDefinition& definition, std::int64_t value, ByteView original);
    // The effect settings of the sound's source offered for the chosen slot: those of slots of its role.
    std::vector<SoundEffectTemplate> adoptableTemplates(const SoundDetail& detail) const;
    // Gives the chosen effect slot the template's effect block (replacing an earlier one for that slot),
    // drops the slot's parameter changes and returns to the first page. Nothing without a source id or
    // for a sound not owned.
    void adoptEffectTemplate(const SoundDetail& detail, const SoundEffectTemplate& effect);

    // Where renaming asks for the name and whose target rows show the new one; without them renaming
    // does nothing.
    void setRenaming(SoundEditorPrompts& prompts, LibraryController& library);
    // "Umbenennen …" of a library row or the detail page: behind the guard, asks for the name of the sound
    // (`source`, `address`) offering the project's name for it, else `currentName`, and stores it in the
    // background; a new name relabels the target rows, reloads the editor and says "Klangname gespeichert.
    // Rückgängig mit Strg+Z.", the same name changes nothing and a refusal shows its description alone.
    // Nothing while work runs, without a project, its file or a source of the project. A result is shown
    // only while the window keeps the project file and project it started from.
    void renameSound(std::optional<UUID> source, const PCGObjectAddress& address, const QString& currentName);

Q_SIGNALS:
    // Emitted after the buffer, the stored edit or the advanced group's state changed; the panel redraws.
    void changed();

private:
    const KronosProject* shownProject() const;
    std::optional<SoundCommonSettings> sourceSettings(const SoundDetail& detail) const;
    // The buffer changes only for an owned sound on display.
    bool editable() const;
    void setWorking(SoundCommonSettings settings);
    void projectChanged();

    TaskRunner& tasks_;
    WorkspaceGuard& guard_;
    ProjectSession& project_;
    SoundDetails& details_;
    SoundCommonSettings soundWorking_ = SoundCommonSettings::neutral();
    std::optional<SoundControlEdit> soundPrevious_;
    bool showAdvancedSound_ = false;
    AdvancedSoundSection advancedSoundTab_ = AdvancedSoundSection::engine;
    int advancedEffectSlot_ = 0;
    QString advancedSoundSearch_;
    std::size_t advancedSoundPage_ = 0;
    void askSoundName(std::optional<UUID> source, const PCGObjectAddress& address, const QString& currentName);
    void storeSoundName(const UUID& source, const PCGObjectAddress& address, const QString& name);

    // While a save of this editor commits, the project it reads back is applied by the save itself.
    bool saving_ = false;
    SoundEditorPrompts* prompts_ = nullptr;
    LibraryController* library_ = nullptr;
};

} // namespace tessaro::app
