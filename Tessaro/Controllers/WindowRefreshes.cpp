/*
 * Turns changes in the project, source, export and presenter into delayed background refreshes.
 * Each refresh has a text key built from the state it depends on; a signal from any of the watched
 * objects recomputes the keys, and a key that differs restarts its refresh. A restart gives up the
 * old run, waits on the clock and then runs the registered steps one after another, the work in a
 * quiet task and its result applied afterwards. The export sheet's two preparations follow the
 * same signals with keys of their own. Nothing runs before start() or after cancelAll().
 */
#include "Tessaro/Controllers/WindowRefreshes.h"

#include "Tessaro/Controllers/ErrorDescription.h"

#include <QStringList>
#include <utility>

namespace tessaro::app {

namespace {

// An absent path becomes an empty field rather than a missing one, so the other parts of a joined
// key keep their places.
QString pathText(const std::optional<std::filesystem::path>& path) {
    return path ? QString::fromStdString(path->string()) : QString();
}

QString refreshText(const std::optional<UUID>& refresh) {
    return refresh ? QString::fromStdString(refresh->toString()) : QString();
}

QString flagText(bool flag) {
    return flag ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

WindowRefreshes::WindowRefreshes(TaskRunner& tasks, ProjectSession& project, SourceSession& source,
                                 WorkspacePresenter& presenter, ExportWorkflow& exports, RefreshClock& clock,
                                 QObject* parent)
    : QObject(parent), tasks_(tasks), project_(project), source_(source), presenter_(presenter),
      exports_(exports), clock_(clock) {
    // The keys are taken before the signals are connected, so the first signal is compared with
    // the state at construction and not with empty text.
    for (const WindowRefresh refresh : kWindowRefreshes) {
        run(refresh).key = key(refresh);
    }
    connect(&project_, &ProjectSession::projectChanged, this, &WindowRefreshes::keysMayHaveChanged);
    connect(&source_, &SourceSession::sourceChanged, this, &WindowRefreshes::keysMayHaveChanged);
    connect(&tasks_, &TaskRunner::loadingChanged, this, &WindowRefreshes::keysMayHaveChanged);
    connect(&presenter_, &WorkspacePresenter::presentationChanged, this,
            &WindowRefreshes::keysMayHaveChanged);
    connect(&presenter_, &WorkspacePresenter::openSheetChanged, this, &WindowRefreshes::keysMayHaveChanged);
    connect(&exports_, &ExportWorkflow::changed, this, &WindowRefreshes::keysMayHaveChanged);
}

// Cancelling may still call into the export workflow and the task runner, so the objects passed to
// the constructor must outlive this one.
WindowRefreshes::~WindowRefreshes() {
    cancelAll();
}

std::chrono::milliseconds WindowRefreshes::wait(WindowRefresh refresh) {
    switch (refresh) {
    case WindowRefresh::sourceLists:
    case WindowRefresh::targetLists:
        return std::chrono::milliseconds(250);
    case WindowRefresh::targetSamples:
        return std::chrono::milliseconds(300);
    case WindowRefresh::automaticAllocation:
        return std::chrono::milliseconds(600);
    }
    return std::chrono::milliseconds(0);
}

// The parts feed both browser keys, so the keys are compared again at once. Without a function,
// default parts stand in for them.
void WindowRefreshes::setComparisonParts(std::function<ComparisonKeyParts()> parts) {
    comparison_ = std::move(parts);
    keysMayHaveChanged();
}

// With no source and no refresh requested the key is "::". A new refresh id changes it even when
// path and version stay the same, which is how the same source can be read again.
QString WindowRefreshes::sourceBrowserKey() const {
    const std::optional<SourceVersion>& version = source_.sourceVersion();
    const ComparisonKeyParts comparison = comparison_ ? comparison_() : ComparisonKeyParts{};
    return QStringList{pathText(source_.sourceURL()),
                       version ? QString::fromStdString(version->id.toString()) : QString(),
                       refreshText(comparison.refresh)}
        .join(QLatin1Char(':'));
}

QString WindowRefreshes::targetBrowserKey() const {
    const ComparisonKeyParts comparison = comparison_ ? comparison_() : ComparisonKeyParts{};
    // In comparison mode 0 the target side shows the working project, so the project is part of the key.
    return QStringList{QString::number(comparison.mode), pathText(comparison.file),
                       refreshText(comparison.refresh),
                       comparison.mode == 0 ? projectBrowserKey() : QString()}
        .join(QLatin1Char(':'));
}

// Holds the project's id and the allocation revision, not its contents: an edit that changes
// neither leaves this key as it is. Without a project it starts with "none/".
QString WindowRefreshes::projectBrowserKey() const {
    const std::optional<KronosProject>& project = project_.project();
    const QString allocationRevision = QString::fromStdString(exports_.allocationRevision().toString());
    return (project ? QString::fromStdString(project->id.toString()) : QStringLiteral("none")) +
           QLatin1Char('/') + allocationRevision;
}

// Includes the loading flag, so the key changes when work begins and again when it ends, and a
// pending allocation is put off each time. The open review panel counts too; with none open the
// last field is empty.
QString WindowRefreshes::automaticAllocationKey() const {
    const std::optional<ExportExperience>& chosen = exports_.experience();
    const QString experience = chosen ? toString(*chosen) : QStringLiteral("choice");
    const QString inputs = exports_.automaticAllocationInputsKey();
    QString panel;
    if (const std::optional<ExportReviewPanel>& open = presenter_.reviewPanel()) {
        panel = *open == ExportReviewPanel::hardware ? QStringLiteral("hardware") : QStringLiteral("sounds");
    }
    return QStringList{experience, inputs, flagText(tasks_.loading()), flagText(presenter_.showExport()),
                       panel}
        .join(QLatin1Char('/'));
}

// targetSamples adds the project key in every comparison mode, while targetLists has it in mode 0
// alone. In mode 1 a new allocation revision therefore restarts the samples but not the lists.
QString WindowRefreshes::key(WindowRefresh refresh) const {
    const QString projectFile = pathText(project_.projectURL());
    const std::optional<KronosProject>& project = project_.project();
    const QString projectID = project ? QString::fromStdString(project->id.toString()) : QString();
    switch (refresh) {
    case WindowRefresh::sourceLists:
        return sourceBrowserKey() + QLatin1Char('/') + projectFile + QLatin1Char('/') + projectID;
    case WindowRefresh::targetLists:
        return targetBrowserKey() + QLatin1Char('/') + projectFile;
    case WindowRefresh::targetSamples:
        return targetBrowserKey() + QLatin1Char('/') + projectBrowserKey() + QLatin1Char('/') + projectFile;
    case WindowRefresh::automaticAllocation:
        return automaticAllocationKey();
    }
    return {};
}

// One task key per refresh, so cancelling one leaves the tasks of the others running.
QString WindowRefreshes::taskKey(WindowRefresh refresh) {
    return QStringLiteral("windowRefresh %1").arg(static_cast<int>(refresh));
}

void WindowRefreshes::addStep(WindowRefresh refresh, RefreshStep step) {
    run(refresh).steps.push_back(std::move(step));
}

// Restarts every refresh even if its key is unchanged, because changes seen before the start were
// recorded without running anything.
void WindowRefreshes::start() {
    started_ = true;
    for (const WindowRefresh refresh : kWindowRefreshes) {
        run(refresh).key = key(refresh);
        restart(refresh);
    }
    exportSheetMayHaveChanged();
}

// Before start() and after cancelAll() the sheet counts as closed, whatever the presenter says;
// cancelAll() relies on this to drop the preparation.
void WindowRefreshes::exportSheetMayHaveChanged() {
    const bool open = started_ && presenter_.openSheet() == WorkspaceSheet::exportSheet;
    easySheetMayHaveChanged(open);
    // At the choice, in the easy export and in the whole-set sheet the expert sheet is not shown, and its
    // preparation waits: a whole set is prepared by the allocation's merge, and the expert preparation
    // would only refuse it and leave its failure in the status line beside a prepared set.
    const bool shown = open && exports_.exportSheetContent() == ExportSheetContent::expert;
    if (shown != exportShown_) {
        exportShown_ = shown;
        // Forgetting the key makes a reopened sheet prepare again even if nothing changed since
        // the last visit.
        exportKey_.reset();
        exportWait_.reset();
        // Showing resets what the sheet shows of an earlier visit before its task starts.
        exports_.setExportSheetShown(shown);
    }
    if (!shown) {
        return;
    }
    QString now = exports_.exportAutoCheckKey();
    if (exportKey_ == now) {
        return;
    }
    // Stored before the preparation begins: its own change signals lead back here, and an equal
    // key then ends the nested call instead of starting the preparation again.
    exportKey_ = now;
    exportWait_.reset();
    std::unique_ptr<RefreshClock::Wait> wait = exports_.automaticallyPrepareExport(clock_);
    // A change made by the step itself may have started a newer run meanwhile; that one stays.
    if (exportKey_ == now) {
        exportWait_ = std::move(wait);
    }
}

// The new open state is stored before the flag is cleared, so a signal raised by clearing it does
// not see the sheet closing a second time.
void WindowRefreshes::easySheetMayHaveChanged(bool open) {
    if (std::exchange(exportOpen_, open) && !open && exports_.easyPreparing()) {
        // Closing the sheet gave up the resolution, whose outcome is never applied (the presenter's
        // dismissal): nothing prepares the easy export any more.
        exports_.setEasyPreparing(false);
    }
    // Leaving the easy export forgets its key, so coming back to it prepares afresh.
    if (!open || exports_.experience() != ExportExperience::easy) {
        easyKey_.reset();
        return;
    }
    QString now = automaticAllocationKey();
    if (easyKey_ == now) {
        return;
    }
    // Set before the call for the same reason as the expert key: signals raised by the preparation
    // must find the key already current.
    easyKey_ = std::move(now);
    exports_.prepareEasyExport();
}

// Many signals may arrive for one change; the comparison makes all but the first harmless. The
// export sheet goes first, so the keys below include what its preparation changed.
void WindowRefreshes::keysMayHaveChanged() {
    exportSheetMayHaveChanged();
    for (const WindowRefresh refresh : kWindowRefreshes) {
        QString now = key(refresh);
        if (now == run(refresh).key) {
            continue;
        }
        // Recorded even when not started, and before the restart, whose signals could otherwise
        // find the old key and restart once more.
        run(refresh).key = std::move(now);
        if (started_) {
            restart(refresh);
        }
    }
}

void WindowRefreshes::cancelAll() {
    // Must come first: the call below treats the sheet as closed because of it, and later signals
    // then update keys without restarting anything.
    started_ = false;
    exportSheetMayHaveChanged();
    for (const WindowRefresh refresh : kWindowRefreshes) {
        giveUp(refresh);
    }
}

// Covers a run in either stage, still waiting or already working. The generation rises before the
// cancel, so a result that arrives anyway is recognised as old and dropped.
void WindowRefreshes::giveUp(WindowRefresh refresh) {
    Run& current = run(refresh);
    ++current.generation;
    current.wait.reset();
    tasks_.cancel(taskKey(refresh));
    Q_EMIT givenUp(refresh);
}

// A refresh without steps ends here having emitted givenUp but not waiting. Otherwise the wait
// starts anew: for targetSamples, changes at 0 and 200 ms lead to one run at 500 ms.
void WindowRefreshes::restart(WindowRefresh refresh) {
    giveUp(refresh);
    Run& current = run(refresh);
    if (current.steps.empty()) {
        return;
    }
    const std::uint64_t generation = current.generation;
    current.wait =
        clock_.after(wait(refresh), [this, refresh, generation] { runStep(refresh, generation, 0); });
    Q_EMIT waiting(refresh);
}

// The generation ties the call to the restart that began it. If a run of generation 4 is overtaken
// by a restart, the counter is 5 and the remaining steps of 4 end here.
void WindowRefreshes::runStep(WindowRefresh refresh, std::uint64_t generation, std::size_t step) {
    const Run& current = run(refresh);
    if (generation != current.generation || step >= current.steps.size()) {
        return;
    }
    // The step is called now, so it reads the state its predecessors left. Returning no work means
    // there is nothing to do, and the next step follows directly.
    RefreshWork work = current.steps[step]();
    if (!work) {
        runStep(refresh, generation, step + 1);
        return;
    }
    tasks_.runQuietly<RefreshApply>(taskKey(refresh), std::move(work),
                                    [this, refresh, generation, step](TaskOutcome<RefreshApply> outcome) {
                                        if (generation != run(refresh).generation || outcome.cancelled) {
                                            return;
                                        }
                                        // An error goes to the status line and ends the run; later
                                        // steps build on earlier ones and wait for the next
                                        // restart.
                                        if (outcome.error) {
                                            tasks_.setStatus(
                                                QString::fromStdString(errorDescription(outcome.error)));
                                            return;
                                        }
                                        // Applying may itself change a key and restart this
                                        // refresh. The runStep call that follows then carries the
                                        // old generation and does nothing.
                                        if (*outcome.value) {
                                            (*outcome.value)();
                                        }
                                        runStep(refresh, generation, step + 1);
                                    });
}

} // namespace tessaro::app
