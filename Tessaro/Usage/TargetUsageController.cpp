/*
 * Runs the usage check, the release changes and the two repairs as background tasks on copies of
 * the open project, then brings their results back into the session, the status line and the
 * report sheet. Checks and release changes pass through runTargetUsage() and showReport(). Repairs
 * are planned through preparePlan() and committed through applyRepair(), which ends in a recheck
 * of the same report. Results are matched against the project and file open at that moment before
 * they are adopted, since either may have changed meanwhile. last_ keeps the newest report, and a
 * jump chosen in the sheet waits in the presenter until the sheet is dismissed.
 */
#include "Tessaro/Usage/TargetUsageController.h"

#include "Document/WholeSetMergeError.h"
#include "Library/LibraryEditor.h"
#include "Project/ProjectStore.h"
#include "Tessaro/Common/ErrorDescription.h"

#include <algorithm>

namespace tessaro::app {

namespace {

// Shared by the check, the release change and the recheck after a repair.
const QString kUsageKey = QStringLiteral("targetUsage");
// Shared by preparing and applying a repair.
const QString kRepairKey = QStringLiteral("targetUsageRepair");

// What the check hands back: the report and, after a change of the releases, the project as stored or
// why it could not be read back.
struct UsageOutcome {
    // After a plain check the two fields below stay empty; after a release change exactly one of
    // them is set.
    TargetUsageReport report;
    std::optional<KronosProject> stored;
    std::exception_ptr readError;
};

// A repair's commit and the project read back after it, or why that read failed.
struct RepairOutcome {
    std::optional<KronosProject> loaded;
    std::exception_ptr readError;
};

// Turns a failed load into a value, because the caller has already written to the file and must
// still report that. Cancelled is caught first and passed on; the general handler would otherwise
// record it as a read error.
std::optional<KronosProject> readBack(const std::filesystem::path& url, std::exception_ptr& error) {
    try {
        return ProjectStore::load(url);
    } catch (const Cancelled&) {
        throw;
    } catch (...) {
        error = std::current_exception();
        return std::nullopt;
    }
}

// `done` as a call that comes once the operation has ended and no longer counts as running work, so that
// the sheet may start its next action from it (the examination that follows a removal).
template <typename... Args>
std::function<void(Args...)> afterWork(QObject* context, std::function<void(Args...)> done) {
    // The arguments are copied into the queued call, as the caller's own are gone by the time the
    // event loop of `context` runs it.
    return [context, done = std::move(done)](Args... args) {
        QMetaObject::invokeMethod(
            context, [done, args...] { done(args...); }, Qt::QueuedConnection);
    };
}

std::vector<TargetUsageAddress> resultAddresses(const TargetUsageReport& report) {
    std::vector<TargetUsageAddress> addresses;
    addresses.reserve(report.results.size());
    for (const TargetUsageResult& result : report.results) {
        addresses.push_back(result.address);
    }
    return addresses;
}

} // namespace

// The lambdas fill the struct by position, so their order must follow its declaration. timbresOf
// and timbresOfReport reach two overloads of TargetTimbreOff::prepare, chosen by the first
// argument. The lambdas capture nothing, so the copies of the core that the tasks take share no
// state.
TargetUsageCore TargetUsageCore::standard() {
    return {
        [](const std::vector<TargetUsageAddress>& addresses, const KronosProject& project) {
            return TargetUsageInspector::inspect(addresses, project);
        },
        [](const std::vector<TargetUsageAddress>& addresses, bool release, const std::filesystem::path& url,
           const KronosProject& expected) { return TargetUsageInspector::update(addresses, release, url, expected); },
        [](const std::set<PCGObjectAddress>& programs, const KronosProject& project) {
            return TargetTimbreOff::prepare(programs, project);
        },
        [](const TargetUsageReport& report, const KronosProject& project) {
            return TargetTimbreOff::prepare(report, project);
        },
        [](const TargetTimbreOffPlan& plan, const std::filesystem::path& url) { TargetTimbreOff::apply(plan, url); },
        [](const std::set<PCGObjectAddress>& programs, const TargetUsageReport& report, bool off,
           const KronosProject& project) { return TargetProgramCleanup::prepare(programs, report, off, project); },
        [](const TargetProgramCleanupPlan& plan, const std::filesystem::path& url) {
            TargetProgramCleanup::apply(plan, url);
        },
    };
}

RepairWhileBusyError::RepairWhileBusyError() : Error("Das Projekt wird gerade bearbeitet. Bitte kurz warten.") {}

TargetUsageController::TargetUsageController(TaskRunner& tasks, WorkspaceGuard& guard, ProjectSession& project,
                                             WorkspacePresenter& presenter, JumpTargets jumps, QObject* parent)
    : QObject(parent), tasks_(tasks), guard_(guard), project_(project), presenter_(presenter), jumps_(jumps) {
    // Runs on each dismissal of the sheet; finishTargetUsage() does nothing when no jump was kept.
    presenter_.setDismissalHandler(WorkspaceSheet::targetUsage, [this] { finishTargetUsage(); });
}

// Points into the presenter's item, so it must not be held beyond that item's life.
const TargetUsageReport* TargetUsageController::targetUsageReport() const {
    const std::optional<SheetItem>& item = presenter_.item(WorkspaceSheet::targetUsage);
    return item ? std::get_if<TargetUsageReport>(&item->value) : nullptr;
}

// last_ is not cleared when another project opens; comparing the ids is what hides a report that
// belongs elsewhere.
bool TargetUsageController::hasReportForProject() const {
    const std::optional<KronosProject>& project = project_.project();
    return last_ && project && last_->projectID == project->id;
}

void TargetUsageController::showLastReport() {
    if (tasks_.loading() || !hasReportForProject()) {
        return;
    }
    presenter_.present(WorkspaceSheet::targetUsage,
                       SheetItem{QString::fromStdString(last_->id.toString()), *last_});
}

void TargetUsageController::inspectTargetUsage(const std::vector<TargetUsageAddress>& addresses) {
    if (tasks_.loading()) {
        return;
    }
    // The addresses are captured by value because the guard may go on only after the user has
    // answered its question, when the caller's list may be gone.
    guard_.requestDetailNavigation([this, addresses] { runTargetUsage(addresses, std::nullopt); });
}

void TargetUsageController::updateTargetReleases(const std::vector<TargetUsageAddress>& addresses,
                                                 bool released) {
    // Unlike the check, a release change with no addresses is dropped here.
    if (tasks_.loading() || addresses.empty()) {
        return;
    }
    guard_.requestDetailNavigation([this, addresses, released] { runTargetUsage(addresses, released); });
}

void TargetUsageController::runTargetUsage(const std::vector<TargetUsageAddress>& addresses,
                                           std::optional<bool> change) {
    const std::optional<KronosProject>& shown = project_.project();
    const std::optional<std::filesystem::path>& shownURL = project_.projectURL();
    if (!shown || !shownURL) {
        return;
    }
    // A dropped result must not leave the progress sentence behind as if the check still ran.
    const QString before = tasks_.status();
    tasks_.setStatus(QStringLiteral("Zielplätze und Verwendungen werden geprüft …"));
    // The worker gets its own copies and does not touch the session. The same copies later tell
    // whether the result still fits what is open.
    const KronosProject project = *shown;
    const std::filesystem::path url = *shownURL;
    tasks_.run<UsageOutcome>(
        kUsageKey, TaskRunner::Cancellation::runsToEnd,
        [core = core_, addresses, change, project, url] {
            if (!change) {
                return UsageOutcome{core.inspect(addresses, project), std::nullopt, nullptr};
            }
            // The project as shown goes along as the expected state. If update throws, nothing is
            // read back and the error arrives in place of a value.
            UsageOutcome outcome{core.update(addresses, *change, url, project), std::nullopt, nullptr};
            // The stored releases are read back with the report, so that the window shows what was kept.
            outcome.stored = readBack(url, outcome.readError);
            return outcome;
        },
        [this, project, url, before](TaskOutcome<UsageOutcome> outcome) {
            // A missing value without an error is no failure to report, so no message is written
            // for it.
            if (!outcome.value) {
                if (outcome.error) {
                    tasks_.setStatus(QStringLiteral("Platzprüfung fehlgeschlagen: %1").arg(describe(outcome.error)));
                }
                return;
            }
            // A result for another project or project file is dropped; a changed content of the same
            // project is not a reason to drop it.
            if (project_.projectURL() != url || !project_.project() || project_.project()->id != project.id) {
                tasks_.setStatus(before);
                return;
            }
            // Adopted before the report is shown, so that those who follow reportChanged() find
            // the project with the new releases.
            if (outcome.value->stored) {
                project_.adoptReloadedProject(std::move(*outcome.value->stored));
            }
            showReport(std::move(outcome.value->report));
            // Comes after showReport(), because the sentence is built on the status line that
            // showReport() has just written.
            if (outcome.value->readError) {
                tasks_.setStatus(ProjectSession::savedButNotRead(tasks_.status(), outcome.value->readError));
            }
        });
}

void TargetUsageController::showReport(TargetUsageReport report) {
    // Copied here and moved into the sheet below, which is why the counts and the id are read
    // before that move. The signal comes last, when both last_ and the sheet hold the new report.
    last_ = report;
    tasks_.setStatus(QStringLiteral("%1 Plätze geprüft · %2 gesperrt. Details in der Prüfliste.")
                         .arg(report.results.size())
                         .arg(report.blockedCount()));
    const QString id = QString::fromStdString(report.id.toString());
    presenter_.present(WorkspaceSheet::targetUsage, SheetItem{id, std::move(report)});
    Q_EMIT reportChanged();
}

void TargetUsageController::chooseJump(const TargetUsageReference& jump) {
    // Stored before the close, because the dismissal handler looks for it and returns when there
    // is none.
    presenter_.setTargetUsageJump(jump);
    presenter_.close(WorkspaceSheet::targetUsage);
}

void TargetUsageController::finishTargetUsage() {
    const std::optional<TargetUsageReference>& jump = presenter_.targetUsageJump();
    if (!jump || !hasReportForProject()) {
        return;
    }
    // `jump` refers to the presenter's own value, which the next line clears, so it is copied
    // first. Clearing it before the jump keeps a later dismissal from repeating it.
    const TargetUsageReference ref = *jump;
    presenter_.setTargetUsageJump({});
    if (ref.slot) {
        jumpToSlot(*ref.slot);
        return;
    }
    jumpToSound(ref, *last_);
}

void TargetUsageController::jumpToSlot(const ReviewSlotLink& slot) {
    // All the steps wait for the guard, so a refused navigation leaves search, page and inspector
    // as they are. The inspector loads last, once the slot is shown.
    guard_.requestDetailNavigation([this, slot] {
        jumps_.setlists.setTargetSearch(QString());
        presenter_.showSetlistSlot(slot);
        jumps_.inspector.loadDraftEditor();
    });
}

void TargetUsageController::jumpToSound(const TargetUsageReference& ref, const TargetUsageReport& report) {
    // Relies on finishTargetUsage() having checked hasReportForProject(), which implies an open
    // project.
    const KronosProject& project = *project_.project();
    const std::optional<LibraryObjectID> owner = LibraryEditor::immediateOwner(ref.owner, project);
    // The most specific source wins: the one named by the use, then that of the immediate owner,
    // then the report's. The address below is chosen separately in the same manner, so a use with
    // a sourceID but no originalOwner takes its own source and the immediate owner's address.
    const UUID sourceID = ref.sourceID ? *ref.sourceID : owner ? owner->sourceID : report.sourceID;
    const std::optional<std::filesystem::path> file = presenter_.sourceFile(sourceID);
    // Left before section or focus change, so a jump without a file moves nothing on the screen.
    if (!file) {
        return;
    }
    const PCGObjectAddress address = ref.originalOwner ? *ref.originalOwner : owner ? owner->address : ref.owner;
    jumps_.navigation.showSection(ref.owner.kind == PCGObjectKind::combi ? WorkspaceSection::combis
                                                                         : WorkspaceSection::programs);
    // Drops a focus left by an earlier jump, which could otherwise be applied to the sound opened
    // now.
    presenter_.setTargetUsageFocus(std::nullopt);
    if (ref.timbre) {
        const std::optional<SoundDetail>& detail = jumps_.details.detail();
        // Source and address must both match, as the same address can occur in several sources.
        // The sound is then already open and only its timbre is selected.
        if (detail && detail->sourceID == sourceID && detail->entry.address == address) {
            jumps_.editors.focusTimbre(*ref.timbre);
            return;
        }
        // Set before openProgram(), so that it is waiting when the detail arrives.
        presenter_.setTargetUsageFocus(TimbreFocus{sourceID, address, *ref.timbre});
    }
    jumps_.details.openProgram(address, *file, sourceID, std::nullopt);
}

// Running work is tested first, so a busy window is reported as busy even when the report is stale
// as well. A null result means the repair may run.
std::exception_ptr TargetUsageController::refusal(const TargetUsageReport& report, bool preparation) const {
    if (tasks_.loading()) {
        return std::make_exception_ptr(RepairWhileBusyError());
    }
    const std::optional<KronosProject>& project = project_.project();
    // The project must match in both cases. A preparation also needs the whole-set base that the
    // report was made from, while an application needs a project file to write to: a project
    // without a file can be planned for but not changed.
    const bool current = project && project->id == report.projectID &&
                         (preparation ? project->fullSetBaseSourceID == report.sourceID
                                      : project_.projectURL().has_value());
    return current ? nullptr : std::make_exception_ptr(WholeSetMergeError::stalePlan());
}

template <typename Plan>
void TargetUsageController::preparePlan(const TargetUsageReport& report, RepairPlanned<Plan> done,
                                        std::function<Plan(const KronosProject&)> work) {
    // Wrapped before the refusal is tested, so a refusal also arrives queued and not inside the
    // caller's own call.
    done = afterWork(this, std::move(done));
    if (std::exception_ptr refused = refusal(report, true)) {
        done(std::nullopt, refused);
        return;
    }
    // The project can be dereferenced because refusal() returned null. It is copied into the task,
    // so the plan is made from the state at this moment.
    tasks_.run<Plan>(
        kRepairKey, TaskRunner::Cancellation::runsToEnd,
        [work = std::move(work), project = *project_.project()] { return work(project); },
        [done = std::move(done)](TaskOutcome<Plan> outcome) { done(std::move(outcome.value), outcome.error); });
}

void TargetUsageController::prepareUsageTimbres(const TargetUsageReport& report,
                                                 std::optional<PCGObjectAddress> program,
                                                 RepairPlanned<TargetTimbreOffPlan> done) {
    preparePlan<TargetTimbreOffPlan>(report, std::move(done),
                                     [core = core_, report, program](const KronosProject& project) {
                                         // With a program, the plan covers the timbres of that
                                         // one; without, those of the whole report.
                                         return program ? core.timbresOf({*program}, project)
                                                        : core.timbresOfReport(report, project);
                                     });
}

void TargetUsageController::prepareUsageCleanup(const std::set<PCGObjectAddress>& programs,
                                                const TargetUsageReport& report, bool off,
                                                RepairPlanned<TargetProgramCleanupPlan> done) {
    preparePlan<TargetProgramCleanupPlan>(report, std::move(done),
                                          [core = core_, programs, report, off](const KronosProject& project) {
                                              return core.prepareCleanup(programs, report, off, project);
                                          });
}

void TargetUsageController::applyUsageCleanup(const TargetProgramCleanupPlan& plan, const TargetUsageReport& report,
                                              RepairApplied done) {
    // The recheck covers the report's addresses, those in the plan's results and those whose
    // release the plan revokes. Ten, two and one make a list of 13; duplicates are not removed
    // here.
    std::vector<TargetUsageAddress> addresses = resultAddresses(report);
    for (const TargetProgramCleanupResult& result : plan.results) {
        addresses.push_back(result.usage.address);
    }
    addresses.insert(addresses.end(), plan.revokedReleases.begin(), plan.revokedReleases.end());
    // Worded now from the plan, as the reference to it may be gone when the commit ends.
    const QString sentence = QStringLiteral("%1 Programs entfernt und freigegeben · %2 Timbres auf Off. "
                                            "Rückgängig ist verfügbar.")
                                 .arg(plan.removableCount())
                                 .arg(plan.timbres.size());
    applyRepair([core = core_, plan](const std::filesystem::path& url) { core.applyCleanup(plan, url); }, report,
                std::move(addresses), [sentence] { return sentence; },
                [this](const KronosProject& loaded) {
                    // The removed program's detail would show a sound the target no longer has.
                    const std::optional<SoundDetail>& detail = jumps_.details.detail();
                    // The detail is closed when it comes from the whole-set base and its address
                    // is among the removed programs. The editors are then not reloaded; in every
                    // other case both are.
                    if (detail && detail->sourceID == loaded.fullSetBaseSourceID &&
                        std::find(loaded.removedPrograms.begin(), loaded.removedPrograms.end(),
                                  detail->entry.address) != loaded.removedPrograms.end()) {
                        jumps_.details.closeDetails();
                        return;
                    }
                    guard_.reloadEditor(EditorRole::combiEditor);
                    guard_.reloadEditor(EditorRole::soundEditor);
                },
                std::move(done));
}

void TargetUsageController::applyUsageTimbres(const TargetTimbreOffPlan& plan, const TargetUsageReport& report,
                                              RepairApplied done) {
    std::vector<TargetUsageAddress> addresses = resultAddresses(report);
    // A timbre repair removes no program, so the report's addresses and the revoked releases are
    // enough.
    addresses.insert(addresses.end(), plan.revokedReleases.begin(), plan.revokedReleases.end());
    const QString sentence =
        QStringLiteral("%1 Timbres in %2 Combis auf Off gesetzt. Rückgängig ist verfügbar.")
            .arg(plan.entries.size())
            .arg(plan.combiCount());
    applyRepair([core = core_, plan](const std::filesystem::path& url) { core.applyTimbres(plan, url); }, report,
                std::move(addresses), [sentence] { return sentence; },
                [this](const KronosProject&) {
                    guard_.reloadEditor(EditorRole::combiEditor);
                    guard_.reloadEditor(EditorRole::soundEditor);
                },
                std::move(done));
}

// The shared course of both repairs: commit and read back in the task, then adopt the project,
// refresh the editors, write the sentence and recheck. The callers supply what differs: the
// commit, the addresses, the sentence and the editor step.
void TargetUsageController::applyRepair(std::function<void(const std::filesystem::path&)> commit,
                                        const TargetUsageReport& report, std::vector<TargetUsageAddress> recheck,
                                        std::function<QString()> sentence,
                                        std::function<void(const KronosProject&)> editors, RepairApplied done) {
    done = afterWork(this, std::move(done));
    if (std::exception_ptr refused = refusal(report, false)) {
        done(refused);
        return;
    }
    const std::filesystem::path url = *project_.projectURL();
    // The id is copied because `report` may not outlive this call; recheck() gives it to the new
    // report.
    const UUID reportID = report.id;
    tasks_.run<RepairOutcome>(
        kRepairKey, TaskRunner::Cancellation::runsToEnd,
        [commit = std::move(commit), url] {
            // If the commit throws, the read-back is skipped and the error reaches `done`, with
            // project and status line untouched.
            commit(url);
            RepairOutcome outcome;
            outcome.loaded = readBack(url, outcome.readError);
            return outcome;
        },
        [this, url, reportID, recheck = std::move(recheck), sentence = std::move(sentence),
         editors = std::move(editors), done = std::move(done)](TaskOutcome<RepairOutcome> outcome) {
            if (!outcome.value) {
                // Only the window going away stops a repair; nobody is left to tell then.
                if (outcome.error) {
                    done(outcome.error);
                }
                return;
            }
            // The commit stands whatever the read brings: a failed read-back is told, not taken for a
            // failed repair, which the sheet would offer to apply again.
            if (outcome.value->readError) {
                tasks_.setStatus(ProjectSession::savedButNotRead(sentence(), outcome.value->readError));
                done(nullptr);
                return;
            }
            // Without a readError the read has succeeded, so `loaded` holds a value.
            const KronosProject& loaded = *outcome.value->loaded;
            if (project_.projectURL() != url || !project_.project() || project_.project()->id != loaded.id) {
                // No error is passed, since the commit was made; it just has no place in the
                // project now open.
                done(nullptr);
                return;
            }
            // Adopted first, so that the editors reload against the repaired project and not the
            // earlier one.
            project_.adoptReloadedProject(loaded);
            editors(loaded);
            tasks_.setStatus(sentence());
            // `this->` is needed because the captured address list of the same name hides the
            // method. `done` is already wrapped by afterWork and is handed on as it is.
            this->recheck(recheck, loaded, reportID, std::move(done));
        });
}

void TargetUsageController::recheck(const std::vector<TargetUsageAddress>& addresses, const KronosProject& project,
                                    const UUID& reportID, RepairApplied done) {
    tasks_.run<TargetUsageReport>(
        kUsageKey, TaskRunner::Cancellation::runsToEnd,
        [core = core_, addresses, project] { return core.inspect(addresses, project); },
        [this, reportID, done = std::move(done)](TaskOutcome<TargetUsageReport> outcome) {
            if (!outcome.value) {
                if (outcome.error) {
                    // The status line still holds the repair's sentence, which is kept in front of
                    // the request to check again. Both texts go into one arg() call, so a %2
                    // inside the first is not taken for a placeholder.
                    tasks_.setStatus(QStringLiteral("%1 Prüfliste bitte erneut prüfen: %2")
                                         .arg(tasks_.status(), describe(outcome.error)));
                }
                // Also without an error here: the repair is stored, and a failed check must not
                // make it look undone.
                done(nullptr);
                return;
            }
            // The sheet is bound to the report's identity: keeping it updates the open sheet in place.
            TargetUsageReport refreshed = std::move(*outcome.value);
            // Replaced before the copy into last_, so that the kept report and the sheet carry the
            // same identity.
            refreshed.id = reportID;
            last_ = refreshed;
            presenter_.present(WorkspaceSheet::targetUsage,
                               SheetItem{QString::fromStdString(reportID.toString()), std::move(refreshed)});
            Q_EMIT reportChanged();
            done(nullptr);
        });
}

} // namespace tessaro::app
