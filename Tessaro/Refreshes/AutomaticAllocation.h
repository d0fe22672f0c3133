#pragma once

// Qt's headers first: Qt's moc cannot read the core's first standard headers without them.
// clang-format off
#include <QObject>
// clang-format on

#include "Document/KronosProject.h"
#include "Export/KarmaWaveformPolicy.h"
#include "Export/ProjectPlacementPlanner.h"
#include "Tessaro/Export/ExportWorkflow.h"
#include "Tessaro/Refreshes/WindowRefreshes.h"
#include "Tessaro/Session/ProjectSession.h"
#include "Tessaro/Session/TaskRunner.h"
#include "Tessaro/Workspace/WorkspacePresenter.h"
#include "WholeSet/WholeSetMergePreview.h"

#include <QString>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

namespace tessaro::app {

// The core work the allocation hands to the pool. The window uses the core's own operations; a test may
// script them to reach outcomes its fixtures cannot produce cheaply.
struct AllocationOperations {
    using ReviewWork =
        std::function<KronosProject(const std::filesystem::path& projectURL, const KronosProject& expected)>;
    using PathWork = std::function<KronosProject(const std::filesystem::path& projectURL)>;
    using MergeWork =
        std::function<WholeSetMergePreview(const KronosProject& project, KarmaWaveformPolicy policy)>;
    using PlanWork = std::function<ProjectPlacementReport(const ProjectPlacementRequest& request)>;

    // The automatic decisions of the sound review (ExportReview::resolveAutomatic).
    ReviewWork resolveReview;
    // The Init slots of a whole-set base released (TargetInitSlots::registerSlots).
    PathWork registerInitSlots;
    // The merge into the whole-set base previewed (WholeSetMergePreview::prepare).
    MergeWork previewMerge;
    // The sources archived, then the empty target base made (EmptySetTarget::prepare).
    PathWork prepareEmptyTarget;
    // The target slots of the set's sounds (ProjectPlacementPlanner::plan).
    PlanWork plan;

    static AllocationOperations core();
};

// The automatic target allocation: keeps a placement of the working project ready while the user works.
// Registered as the step of the window's automatic-allocation refresh, so each change of the project or
// of a placement input runs it once more after the refresh's wait; a run prepares what the chosen kind of
// target still lacks (the instrument profile, automatic review decisions, released Init slots of a whole
// set, an empty target base, a default target), then plans the target slots or previews the merge into a
// whole existing set, and says how it went in one sentence (ExportWorkflow::allocationMessage).
//
// A run that changed an input ends there; the change re-keys the refresh, which runs again. Core work runs
// on the pool without the window's busy flag, each result is taken only while the project it started from
// is still the window's, and a run is given up when the refresh's key changes or the window goes away.
// Interface thread only.
class AutomaticAllocation : public QObject {
    Q_OBJECT

public:
    AutomaticAllocation(TaskRunner& tasks, ProjectSession& project, ExportWorkflow& exports,
                        WorkspacePresenter& presenter, WindowRefreshes& refreshes,
                        AllocationOperations operations = AllocationOperations::core(),
                        QObject* parent = nullptr);
    ~AutomaticAllocation() override;

    // One run; an earlier run still going is given up first.
    void refreshAutomaticAllocation();
    // Gives up the running run: its core work is asked to stop (the Init-slot scan aside, which runs to its
    // end) and what it brings back is dropped, apart from clearing the busy flag and reporting failures
    // where a given-up run still reports them.
    void cancel();

private:
    // What a run started from. The project is the session's shared value, not a copy: a whole set's
    // project holds sixteen thousand slots, and each step of a run hands its snapshot on.
    struct Snapshot {
        std::uint64_t run = 0;
        std::shared_ptr<const KronosProject> project;
        std::filesystem::path projectURL;
    };

    bool current(const Snapshot& snapshot) const noexcept { return snapshot.run == run_; }
    bool projectUnchanged(const Snapshot& snapshot) const;
    QString taskKey(const Snapshot& snapshot) const;

    bool saveInstrumentProfileIfStale(const Snapshot& snapshot);
    void resolveReview(const Snapshot& snapshot);
    void afterReview(const Snapshot& snapshot);
    void scanInitSlots(const Snapshot& snapshot);
    void checkMerge(const Snapshot& snapshot);
    void prepareEmptyTarget(const Snapshot& snapshot);
    void planPlacement(const Snapshot& snapshot);
    // Takes a project the allocation prepared as the window's, without an undo step.
    void adopt(KronosProject project);

    TaskRunner& tasks_;
    ProjectSession& project_;
    ExportWorkflow& exports_;
    WorkspacePresenter& presenter_;
    AllocationOperations operations_;
    std::uint64_t run_ = 0;
};

} // namespace tessaro::app
