#pragma once

#include "Tessaro/Session/ProjectSession.h"
#include "Tessaro/Session/SourceSession.h"
#include "Tessaro/Session/TaskRunner.h"
#include "Tessaro/Session/WorkspaceGuard.h"
#include "Tessaro/Setlists/SetlistController.h"
#include "Tessaro/Workspace/SoundDetail.h"

#include <QObject>
#include <filesystem>
#include <optional>
#include <vector>

namespace tessaro::app {

// The sound shown in the detail page and the ones shown before it, most recent last. Details are read in
// the background from the file's snapshot in the shared inspection cache and shown when ready; going back
// shows the stored record again without reading. Interface thread only.
class SoundDetails : public QObject {
    Q_OBJECT

public:
    SoundDetails(TaskRunner& tasks, WorkspaceGuard& guard, ProjectSession& project, SourceSession& source,
                 SetlistController& setlists, QObject* parent = nullptr);

    const std::optional<SoundDetail>& detail() const noexcept { return detail_; }
    const std::vector<SoundDetail>& detailHistory() const noexcept { return detailHistory_; }

    // Opens the sound at `address` of `file`, through the guard. `projectSourceID` names the project
    // source the file is, when the caller knows it; `draftSlotID` the target slot it was opened from.
    void openProgram(const PCGObjectAddress& address, const std::filesystem::path& file,
                     std::optional<UUID> projectSourceID, std::optional<UUID> draftSlotID);
    // The program or combi a slot of the open source plays.
    void openSourceDetail(const PCGSlotSummary& slot);
    // Selects target slot `slot` and opens the program or combi it plays; a slot of the whole-set base
    // opens the sound that now lies where the slot's sound went in the target library.
    void openDraftDetail(const DraftSlot& slot);
    // The load itself, once the entries' guards have passed.
    void loadSoundDetails(const PCGObjectAddress& address, const std::filesystem::path& file,
                          std::optional<UUID> projectSourceID, std::optional<UUID> draftSlotID);
    // Shows the previous detail, or closes the page when there is none; through the guard.
    void goBackFromDetail();
    // Closes the page and forgets the history (another section chosen, another source opened).
    void closeDetails();

Q_SIGNALS:
    // Emitted after the detail or the history changed.
    void detailChanged();

private:
    std::optional<UUID> detailSourceID(const std::filesystem::path& file,
                                       std::optional<UUID> projectSourceID) const;

    TaskRunner& tasks_;
    WorkspaceGuard& guard_;
    ProjectSession& project_;
    SourceSession& source_;
    SetlistController& setlists_;
    std::optional<SoundDetail> detail_;
    std::vector<SoundDetail> detailHistory_;
};

} // namespace tessaro::app
