#pragma once

// The controllers' headers come first: they bring Qt's headers, without which Qt's moc cannot read the
// standard <concepts> that the core's headers include.
#include "Tessaro/Controllers/ProjectSession.h"
#include "Tessaro/Controllers/TaskRunner.h"
#include "Tessaro/Controllers/WorkspaceGuard.h"
#include "Tessaro/Controllers/WorkspacePresenter.h"
#include "Usage/TargetUsageInspector.h"

#include <QObject>
#include <optional>
#include <vector>

namespace tessaro::app {

// The usage check of chosen target addresses: what in the whole target still refers to them and whether
// they are released for overwriting, and releasing them or withdrawing their release. The check runs off
// the interface thread; its report is kept as the last one and shown in the target usage sheet.
// Interface thread only.
class TargetUsageController : public QObject {
    Q_OBJECT

public:
    TargetUsageController(TaskRunner& tasks, WorkspaceGuard& guard, ProjectSession& project,
                          WorkspacePresenter& presenter, QObject* parent = nullptr);

    // The most recent report; kept after its sheet closed.
    const std::optional<TargetUsageReport>& lastTargetUsageReport() const noexcept { return last_; }

    // Checks the addresses without changing anything; an empty list is checked too. Nothing while work
    // runs; behind the unsaved-changes question while an editor holds values.
    void inspectTargetUsage(const std::vector<TargetUsageAddress>& addresses);
    // Releases the addresses (`released` true) or withdraws their release, then reports on them. Nothing
    // for an empty list or while work runs; behind the unsaved-changes question like the check.
    void updateTargetReleases(const std::vector<TargetUsageAddress>& addresses, bool released);
    // The shared body of both: `change` none checks only. A report that arrives when another project or
    // project file is open is dropped.
    void runTargetUsage(const std::vector<TargetUsageAddress>& addresses, std::optional<bool> change);

Q_SIGNALS:
    // Emitted after a new report was kept.
    void reportChanged();

private:
    void showReport(TargetUsageReport report);

    TaskRunner& tasks_;
    WorkspaceGuard& guard_;
    ProjectSession& project_;
    WorkspacePresenter& presenter_;
    std::optional<TargetUsageReport> last_;
};

} // namespace tessaro::app
