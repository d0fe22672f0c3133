#pragma once

// The controllers' headers come first: they bring Qt's headers, without which Qt's moc cannot read the
// standard <concepts> that the core's headers include.
#include "Support/Error.h"
#include "Tessaro/Session/ProjectSession.h"
#include "Tessaro/Session/TaskRunner.h"
#include "Tessaro/Session/WorkspaceGuard.h"
#include "Tessaro/Session/WorkspaceNavigation.h"
#include "Tessaro/Setlists/SetlistController.h"
#include "Tessaro/Setlists/SlotInspector.h"
#include "Tessaro/Workspace/DetailEditors.h"
#include "Tessaro/Workspace/SoundDetails.h"
#include "Tessaro/Workspace/WorkspacePresenter.h"
#include "Usage/TargetProgramCleanup.h"
#include "Usage/TargetTimbreOff.h"
#include "Usage/TargetUsageInspector.h"

#include <QObject>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <vector>

namespace tessaro::app {

// The core work behind the usage check and its repairs; standard() calls the core itself, tests hand in
// their own plans.
struct TargetUsageCore {
    std::function<TargetUsageReport(const std::vector<TargetUsageAddress>&, const KronosProject&)> inspect;
    std::function<TargetUsageReport(const std::vector<TargetUsageAddress>&, bool release,
                                    const std::filesystem::path&, const KronosProject& expected)>
        update;
    std::function<TargetTimbreOffPlan(const std::set<PCGObjectAddress>&, const KronosProject&)> timbresOf;
    std::function<TargetTimbreOffPlan(const TargetUsageReport&, const KronosProject&)> timbresOfReport;
    std::function<void(const TargetTimbreOffPlan&, const std::filesystem::path&)> applyTimbres;
    std::function<TargetProgramCleanupPlan(const std::set<PCGObjectAddress>&, const TargetUsageReport&,
                                           bool turnTimbresOff, const KronosProject&)>
        prepareCleanup;
    std::function<void(const TargetProgramCleanupPlan&, const std::filesystem::path&)> applyCleanup;

    static TargetUsageCore standard();
};

// A repair asked for while the window's work still runs: "Das Projekt wird gerade bearbeitet. Bitte kurz
// warten.". Unlike a stale plan, it asks only for a moment's patience.
class RepairWhileBusyError : public Error {
public:
    RepairWhileBusyError();
};

// A repair's preparation as the report sheet receives it: the plan or the error, never both.
template <typename Plan>
using RepairPlanned = std::function<void(std::optional<Plan>, std::exception_ptr)>;
// A repair's application: no error when it was committed.
using RepairApplied = std::function<void(std::exception_ptr)>;

// The usage check of chosen target addresses: what in the whole target still refers to them and whether
// they are released for overwriting, releasing them or withdrawing their release, the two repairs of the
// report sheet (switching off the combi timbres that play listed programs, removing chosen programs) and
// the jump chosen in the sheet. The check and the repairs run off the interface thread; a check's report
// is kept as the last one and shown in the target usage sheet. Interface thread only.
class TargetUsageController : public QObject {
    Q_OBJECT

public:
    // The jump's way out of the sheet goes through the set lists, the slot inspector, the sound details,
    // the combi editor's selection and the sections.
    struct JumpTargets {
        SetlistController& setlists;
        SlotInspector& inspector;
        SoundDetails& details;
        DetailEditors& editors;
        WorkspaceNavigation& navigation;
    };

    TargetUsageController(TaskRunner& tasks, WorkspaceGuard& guard, ProjectSession& project,
                          WorkspacePresenter& presenter, JumpTargets jumps, QObject* parent = nullptr);

    void setCore(TargetUsageCore core) { core_ = std::move(core); }

    // The most recent report; kept after its sheet closed.
    const std::optional<TargetUsageReport>& lastTargetUsageReport() const noexcept { return last_; }
    // The report the sheet shows; null while the sheet is closed.
    const TargetUsageReport* targetUsageReport() const;
    // Whether the report button is there: a last report of the open project.
    bool hasReportForProject() const;
    // The report button: shows the last report again. Nothing while work runs or without such a report.
    void showLastReport();

    // Checks the addresses without changing anything; an empty list is checked too. Nothing while work
    // runs; behind the unsaved-changes question while an editor holds values.
    void inspectTargetUsage(const std::vector<TargetUsageAddress>& addresses);
    // Releases the addresses (`released` true) or withdraws their release, then reports on them. Nothing
    // for an empty list or while work runs; behind the unsaved-changes question like the check.
    void updateTargetReleases(const std::vector<TargetUsageAddress>& addresses, bool released);
    // The shared body of both: `change` none checks only. A report that arrives when another project or
    // project file is open is dropped and the status line says again what it said before. A release
    // change stored but not read back counts as made: the report is shown and the status line says why
    // the window still shows the earlier project.
    void runTargetUsage(const std::vector<TargetUsageAddress>& addresses, std::optional<bool> change);

    // The sheet's way out: keeps `jump` and closes the sheet, whose dismissal carries it out.
    void chooseJump(const TargetUsageReference& jump);
    // Carries out a kept jump once the sheet has closed: a set-list slot is shown on its page, selected and
    // loaded into the slot inspector; any other use opens the sound that uses it (the timbre selected in
    // place when that combi is shown already, else once its detail arrives). The jump stays kept while
    // the last report belongs to no open project; a source without a PCG file opens nothing.
    void finishTargetUsage();

    // The repairs of the report sheet for `report`. Each refuses at once, changing nothing, with
    // RepairWhileBusyError while work runs, and with WholeSetMergeError stalePlan without a project, a
    // project file (applications), a report of the open project or (preparations) of its whole-set base.
    // Preparations write nothing and leave the status line alone; the core's errors reach `done` unchanged.
    void prepareUsageTimbres(const TargetUsageReport& report, std::optional<PCGObjectAddress> program,
                             RepairPlanned<TargetTimbreOffPlan> done);
    void prepareUsageCleanup(const std::set<PCGObjectAddress>& programs, const TargetUsageReport& report,
                             bool off, RepairPlanned<TargetProgramCleanupPlan> done);
    // Applications commit the plan as one undo step, read the project back, close the detail of a removed
    // program or reload the editors, write the status sentence and check the report again, keeping its
    // identity so that the open sheet stays. A result for another project is dropped without a word; a
    // commit whose read-back fails counts as made (the status line says so) and is not checked again.
    void applyUsageCleanup(const TargetProgramCleanupPlan& plan, const TargetUsageReport& report,
                           RepairApplied done);
    void applyUsageTimbres(const TargetTimbreOffPlan& plan, const TargetUsageReport& report, RepairApplied done);

Q_SIGNALS:
    // Emitted after a new report was kept, also one that replaced the shown report in place; the sheet
    // and the report button follow.
    void reportChanged();

private:
    struct Applied;

    void showReport(TargetUsageReport report);
    // A preparation of either repair: refused as the class comment says, else `work` on the project shown.
    template <typename Plan>
    void preparePlan(const TargetUsageReport& report, RepairPlanned<Plan> done,
                     std::function<Plan(const KronosProject&)> work);
    // The refusal of a repair for `report`, none when it may run.
    std::exception_ptr refusal(const TargetUsageReport& report, bool preparation) const;
    void applyRepair(std::function<void(const std::filesystem::path&)> commit, const TargetUsageReport& report,
                     std::vector<TargetUsageAddress> recheck, std::function<QString()> sentence,
                     std::function<void(const KronosProject&)> editors, RepairApplied done);
    void recheck(const std::vector<TargetUsageAddress>& addresses, const KronosProject& project,
                 const UUID& reportID, RepairApplied done);
    void jumpToSlot(const ReviewSlotLink& slot);
    void jumpToSound(const TargetUsageReference& ref, const TargetUsageReport& report);

    TaskRunner& tasks_;
    WorkspaceGuard& guard_;
    ProjectSession& project_;
    WorkspacePresenter& presenter_;
    JumpTargets jumps_;
    TargetUsageCore core_ = TargetUsageCore::standard();
    std::optional<TargetUsageReport> last_;
};

} // namespace tessaro::app
