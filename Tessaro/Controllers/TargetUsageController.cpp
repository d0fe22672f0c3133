/*
 * Runs the check or the change of target releases as a background task and turns its result into a
 * kept report, a status line and a sheet. inspectTargetUsage and updateTargetReleases pass the
 * guard first and meet in runTargetUsage, which tells them apart by an optional flag. The task
 * works on copies of the project and its path; the completion compares both with the session
 * before it adopts a reloaded project and calls showReport.
 */
#include "Tessaro/Controllers/TargetUsageController.h"

#include "Project/ProjectStore.h"
#include "Tessaro/Controllers/ErrorDescription.h"

namespace tessaro::app {

namespace {

const QString kUsageKey = QStringLiteral("targetUsage");

// What the check hands back: the report and, after a change of the releases, the project as stored.
struct UsageOutcome {
    TargetUsageReport report;
    // None after a plain check; its presence is what makes the completion replace the session's
    // project.
    std::optional<KronosProject> stored;
};

} // namespace

TargetUsageController::TargetUsageController(TaskRunner& tasks, WorkspaceGuard& guard, ProjectSession& project,
                                             WorkspacePresenter& presenter, QObject* parent)
    : QObject(parent), tasks_(tasks), guard_(guard), project_(project), presenter_(presenter) {}

void TargetUsageController::inspectTargetUsage(const std::vector<TargetUsageAddress>& addresses) {
    if (tasks_.loading()) {
        return;
    }
    // The addresses are copied into the callback, since the guard may run it after the caller's
    // vector is gone.
    guard_.requestDetailNavigation([this, addresses] { runTargetUsage(addresses, std::nullopt); });
}

void TargetUsageController::updateTargetReleases(const std::vector<TargetUsageAddress>& addresses,
                                                 bool released) {
    if (tasks_.loading() || addresses.empty()) {
        return;
    }
    // `released` becomes a filled optional here, so false still means a change (withdraw) and not
    // a check.
    guard_.requestDetailNavigation([this, addresses, released] { runTargetUsage(addresses, released); });
}

void TargetUsageController::runTargetUsage(const std::vector<TargetUsageAddress>& addresses,
                                           std::optional<bool> change) {
    const std::optional<KronosProject>& shown = project_.project();
    const std::optional<std::filesystem::path>& shownURL = project_.projectURL();
    if (!shown || !shownURL) {
        return;
    }
    tasks_.setStatus(QStringLiteral("Zielplätze und Verwendungen werden geprüft …"));
    const KronosProject project = *shown;
    const std::filesystem::path url = *shownURL;
    tasks_.run<UsageOutcome>(
        kUsageKey, TaskRunner::Cancellation::runsToEnd,
        [addresses, change, project, url] {
            // Tests whether a change was asked for, not its value: an optional holding false goes
            // on to update.
            if (!change) {
                return UsageOutcome{TargetUsageInspector::inspect(addresses, project), std::nullopt};
            }
            TargetUsageReport report = TargetUsageInspector::update(addresses, *change, url, project);
            // The stored releases are read back with the report, so that the window shows what was kept.
            return UsageOutcome{std::move(report), ProjectStore::load(url)};
        },
        [this, project, url](TaskOutcome<UsageOutcome> outcome) {
            if (!outcome.value) {
                if (outcome.error) {
                    tasks_.setStatus(QStringLiteral("Platzprüfung fehlgeschlagen: %1").arg(describe(outcome.error)));
                }
                return;
            }
            // A result for another project or project file is dropped; a changed content of the same
            // project is not a reason to drop it.
            if (project_.projectURL() != url || !project_.project() || project_.project()->id != project.id) {
                // An update has already run by now; just its report and the reloaded project are
                // given up.
                return;
            }
            if (outcome.value->stored) {
                // Adopted before the report is shown, so that listeners of reportChanged already
                // find the stored releases in the session.
                project_.adoptReloadedProject(std::move(*outcome.value->stored));
            }
            showReport(std::move(outcome.value->report));
        });
}

void TargetUsageController::showReport(TargetUsageReport report) {
    last_ = report;
    tasks_.setStatus(QStringLiteral("%1 Plätze geprüft · %2 gesperrt. Details in der Prüfliste.")
                         .arg(report.results.size())
                         .arg(report.blockedCount()));
    // Taken before the report is moved into the sheet item below.
    const QString id = QString::fromStdString(report.id.toString());
    presenter_.present(WorkspaceSheet::targetUsage, SheetItem{id, std::move(report)});
    Q_EMIT reportChanged();
}

} // namespace tessaro::app
