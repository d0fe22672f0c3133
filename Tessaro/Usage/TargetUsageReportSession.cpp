/*
 * Holds the state of the target usage sheet for one report and turns its results into card and
 * line texts. Changes to this state emit changed(), on which a listener reads everything anew.
 * Clean-up and timbre switch-off each take two steps: a prepare call stores a plan, and an apply
 * call hands that plan to the controller. startAction() locks the session through working_
 * beforehand; the controller's callback stores the outcome, unlocks and emits, in that order.
 * Callbacks hold the session by QPointer, so one that arrives after the session's end does
 * nothing.
 */
#include "Tessaro/Usage/TargetUsageReportSession.h"

#include "Services/AppLocalization.h"
#include "Tessaro/Common/ErrorDescription.h"

#include <QPointer>
#include <algorithm>

namespace tessaro::app {

namespace {

// An empty name becomes the placeholder in the current interface language. Other names are read as
// UTF-8 with an explicit length, since a string_view need not end in a zero byte.
QString unnamedOr(std::string_view name) {
    return name.empty() ? QString::fromStdString(
                              AppLocalization::text("Ohne Namen", AppLocalization::currentLanguage()))
                        : QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

bool userProgram(const PCGObjectAddress& address) {
    return address.kind == PCGObjectKind::program && address.isSupportedTarget();
}

// Two independent flags give four states. A result that is both released and blocked() shows
// staleRelease, so a blocker is never hidden behind an earlier release.
UsageCardStatus statusOf(const TargetUsageResult& result) {
    const bool blocked = result.blocked();
    if (result.released) {
        return blocked ? UsageCardStatus::staleRelease : UsageCardStatus::released;
    }
    return blocked ? UsageCardStatus::blocked : UsageCardStatus::notReleased;
}

} // namespace

QString usageCardStatusText(UsageCardStatus status) {
    const AppLanguage language = AppLocalization::currentLanguage();
    switch (status) {
    case UsageCardStatus::released:
        return QString::fromStdString(AppLocalization::text("Freigegeben", language));
    case UsageCardStatus::staleRelease:
        return QString::fromStdString(AppLocalization::text("Freigabe veraltet", language));
    case UsageCardStatus::blocked:
        return QString::fromStdString(AppLocalization::text("Gesperrt", language));
    case UsageCardStatus::notReleased:
        // Leaves the switch for the return below, which also covers a value outside the enum. With
        // no default case, a compiler can warn about a status added later but not handled here.
        break;
    }
    return QString::fromStdString(AppLocalization::text("Nicht freigegeben", language));
}

std::vector<UsageCardTexts> usageCards(const std::vector<TargetUsageResult>& results, bool onlyBlocked,
                                       const QString& search) {
    std::vector<UsageCardTexts> cards;
    // The same for every unnamed result, so it is translated once before the loop.
    const QString unnamed = unnamedOr({});
    for (const TargetUsageResult& result : results) {
        if (onlyBlocked && !result.blocked()) {
            continue;
        }
        const QString label = QString::fromStdString(result.address.label());
        const QString name = QString::fromStdString(result.name);
        // The match runs over label, blank and name, not over the title: "005 grand" finds
        // "Program U-A 005 · Grand Piano", while "005 · grand" does not. The name is the raw one,
        // so typing the placeholder does not find unnamed results.
        if (!search.isEmpty() && !(label + QLatin1Char(' ') + name).contains(search, Qt::CaseInsensitive)) {
            continue;
        }
        // The card points into `results` instead of copying the result, so it may be used only
        // while that vector lives unchanged.
        cards.push_back({&result, label + QStringLiteral(" · ") + (name.isEmpty() ? unnamed : name), statusOf(result)});
    }
    return cards;
}

// The start value of onlyBlocked_ reads the member report_, because the parameter has been moved
// from by then. This relies on report_ being declared before onlyBlocked_ in the class.
TargetUsageReportSession::TargetUsageReportSession(TargetUsageReport report, TargetUsageController& usage,
                                                   TaskRunner& tasks, QObject* parent)
    : QObject(parent), report_(std::move(report)), usage_(usage), tasks_(tasks),
      onlyBlocked_(report_.applied && report_.blockedCount() > 0) {
    connect(&usage_, &TargetUsageController::reportChanged, this, &TargetUsageReportSession::reportKept);
    // busy() and locked() read the task runner directly, so a change there is a change of this
    // session's state too.
    connect(&tasks_, &TaskRunner::loadingChanged, this, &TargetUsageReportSession::changed);
}

// Takes over a kept report only if it has the shown report's id and differs in content. Filters,
// choice, plans and messages are not touched.
void TargetUsageReportSession::reportKept() {
    const TargetUsageReport* shown = usage_.targetUsageReport();
    // The report the sheet was just opened with comes back here too: the same report builds no list again.
    if (shown == nullptr || shown->id != report_.id || *shown == report_) {
        return;
    }
    // The assignment replaces the results that handed-out cards point into. The revision rises
    // before the signal, so that a listener comparing revisions sees the change and fetches new
    // cards.
    report_ = *shown;
    ++revision_;
    Q_EMIT changed();
}

void TargetUsageReportSession::setOnlyBlocked(bool on) {
    // An equal value emits nothing, so a view may write the current state back into its check box
    // while it handles changed() without starting another round.
    if (on != onlyBlocked_) {
        onlyBlocked_ = on;
        Q_EMIT changed();
    }
}

void TargetUsageReportSession::setSearch(const QString& search) {
    if (search != search_) {
        search_ = search;
        Q_EMIT changed();
    }
}

QString TargetUsageReportSession::title() const {
    return report_.applied ? QStringLiteral("Ergebnis der Platzfreigabe") : QStringLiteral("Verwendungen im Zielset");
}

QString TargetUsageReportSession::summary() const {
    if (!report_.applied) {
        return QStringLiteral("Verweise aus dem vollständigen Zielbestand, einschließlich Klängen ohne Setlist-Eintrag.");
    }
    return QStringLiteral("%1 Plätze freigegeben · %2 gesperrt. Alle ausgewählten Plätze wurden geprüft.")
        .arg(releasedCount())
        .arg(report_.blockedCount());
}

QString TargetUsageReportSession::dateLine() const {
    return QStringLiteral("Stand: %1. Nach Änderungen erneut prüfen. Ein Sprung schließt diese Liste; du kannst sie "
                          "in der Bibliothek wieder öffnen.")
        .arg(QString::fromStdString(AppLocalization::date(report_.date)));
}

// Looks at the released flag alone, so results shown as staleRelease count here as well.
std::size_t TargetUsageReportSession::releasedCount() const {
    return static_cast<std::size_t>(std::count_if(report_.results.begin(), report_.results.end(),
                                                  [](const TargetUsageResult& result) { return result.released; }));
}

bool TargetUsageReportSession::hasReportedPrograms() const {
    return std::any_of(report_.results.begin(), report_.results.end(), [](const TargetUsageResult& result) {
        // get_if gives null when the address holds something other than an object address; such
        // results are passed over.
        const auto* address = std::get_if<PCGObjectAddress>(&result.address.value);
        return address != nullptr && userProgram(*address);
    });
}

std::vector<UsageCardTexts> TargetUsageReportSession::cards() const {
    return usageCards(report_.results, onlyBlocked_, search_);
}

QString TargetUsageReportSession::ownerLabel(const TargetUsageReference& reference) {
    return QString::fromStdString(TargetUsageAddress::primary(reference.owner).label()) + QStringLiteral(" · ") +
           unnamedOr(reference.name);
}

QString TargetUsageReportSession::jumpTitle(const TargetUsageReference& reference) {
    // The slot is tested first, so a reference with both a slot and a timbre gets the set-list
    // title.
    if (reference.slot) {
        return QStringLiteral("Setlist öffnen");
    }
    if (reference.timbre) {
        // Timbres are counted from 0 inside and from 1 on screen: a stored 0 reads "Timbre 1
        // öffnen".
        return QStringLiteral("Timbre %1 öffnen").arg(*reference.timbre + 1);
    }
    return QStringLiteral("Klang öffnen");
}

bool TargetUsageReportSession::blocking(const TargetUsageResult& result, const TargetUsageReference& reference) {
    // The entries of result.blocking are positions in result.references and must lie within it, as
    // the access is unchecked. Ids are compared, so a copy of a reference is recognised too.
    return std::ranges::any_of(result.blocking, [&](std::size_t position) {
        return result.references[position].id == reference.id;
    });
}

std::optional<PCGObjectAddress> TargetUsageReportSession::selectable(const TargetUsageResult& result) {
    const auto* address = std::get_if<PCGObjectAddress>(&result.address.value);
    // A released program needs no removal to free its place, so its card offers no choice.
    if (result.released || address == nullptr || !userProgram(*address)) {
        return std::nullopt;
    }
    return *address;
}

std::optional<PCGObjectAddress> TargetUsageReportSession::selectable(const TargetUsageReference& reference) {
    // The decision hangs on the start of the German reason text, before any translation. Rewording
    // that reason where it is made would take the choice away from these lines.
    if (!userProgram(reference.owner) || !reference.reason.view().starts_with("Drum-Track-Zuordnung")) {
        return std::nullopt;
    }
    return reference.owner;
}

std::vector<PCGObjectAddress> TargetUsageReportSession::candidates() const {
    return TargetProgramCleanup::candidates(report_);
}

// A plan and a message belong to the choice they were made for. Callers change selectedPrograms_
// first and leave the signal to this method, since listeners read the new choice as soon as it is
// emitted.
void TargetUsageReportSession::dropExamined() {
    cleanupPlan_.reset();
    cleanupMessage_.reset();
    Q_EMIT changed();
}

void TargetUsageReportSession::setSelected(const PCGObjectAddress& program, bool selected) {
    if (selected) {
        selectedPrograms_.insert(program);
    } else {
        selectedPrograms_.erase(program);
    }
    dropExamined();
}

void TargetUsageReportSession::selectAllCandidates() {
    const std::vector<PCGObjectAddress> all = candidates();
    selectedPrograms_ = std::set<PCGObjectAddress>(all.begin(), all.end());
    dropExamined();
}

void TargetUsageReportSession::clearSelection() {
    selectedPrograms_.clear();
    dropExamined();
}

void TargetUsageReportSession::setCleanupOff(bool off) {
    if (off == cleanupOff_) {
        return;
    }
    cleanupOff_ = off;
    if (cleanupPlan_) {
        // Dropped before the new examination starts, so the plan for the old setting cannot be
        // applied in the meantime or survive a failure.
        cleanupPlan_.reset();
        prepareCleanup();
    }
    Q_EMIT changed();
}

bool TargetUsageReportSession::showsCleanup() const {
    return cleanupPlan_.has_value() || !candidates().empty();
}

// A null error leaves actionError_ alone, so callbacks can pass on whatever they got, and a
// message set just before stays.
void TargetUsageReportSession::failed(const std::exception_ptr& error) {
    if (error) {
        actionError_ = describe(error);
    }
}

// Runs before the controller is called. If working_ were set afterwards, a callback that came at
// once would be overwritten and the sheet would stay locked.
void TargetUsageReportSession::startAction() {
    working_ = true;
    actionError_.reset();
    Q_EMIT changed();
}

void TargetUsageReportSession::prepareCleanup() {
    if (selectedPrograms_.empty()) {
        return;
    }
    cleanupMessage_.reset();
    startAction();
    usage_.prepareUsageCleanup(selectedPrograms_, report_, cleanupOff_,
                               [self = QPointer(this)](std::optional<TargetProgramCleanupPlan> plan,
                                                       std::exception_ptr error) {
                                   if (!self) {
                                       return;
                                   }
                                   // Without a plan the earlier one stays in place; only the error
                                   // tells of the failed run.
                                   if (plan) {
                                       self->cleanupPlan_ = std::move(plan);
                                   }
                                   self->failed(error);
                                   // Cleared before the signal, because listeners read locked()
                                   // while handling it.
                                   self->working_ = false;
                                   Q_EMIT self->changed();
                               });
}

// Applies the examined plan, takes the removed programs out of the choice and, if others remain,
// examines those in a second call. working_ stays true from the start to the end of both calls.
void TargetUsageReportSession::applyCleanup() {
    if (!cleanupPlan_) {
        return;
    }
    startAction();
    // A copy of its own, since the callback still needs the plan's counts and results for the
    // message and the choice, whatever has become of cleanupPlan_ by then.
    const TargetProgramCleanupPlan plan = *cleanupPlan_;
    usage_.applyUsageCleanup(plan, report_, [self = QPointer(this), plan](std::exception_ptr error) {
        if (!self) {
            return;
        }
        if (error) {
            self->failed(error);
            self->working_ = false;
            Q_EMIT self->changed();
            return;
        }
        self->cleanupMessage_ = QStringLiteral("%1 Programs entfernt und freigegeben · %2 Timbres auf Off. "
                                               "Rückgängig stellt die gesamte Aktion wieder her.")
                                    .arg(plan.removableCount())
                                    .arg(plan.timbres.size());
        // Of five results with three removable, three leave the choice and two stay chosen for the
        // next examination.
        for (const TargetProgramCleanupResult& result : plan.results) {
            const auto* address = std::get_if<PCGObjectAddress>(&result.usage.address.value);
            if (result.removable && address != nullptr) {
                self->selectedPrograms_.erase(*address);
            }
        }
        // The plan has been carried out, so it must not be offered for applying again.
        self->cleanupPlan_.reset();
        if (self->selectedPrograms_.empty()) {
            self->working_ = false;
            Q_EMIT self->changed();
            return;
        }
        // The protected programs stay chosen and are examined again at once, against the changed target.
        Q_EMIT self->changed();
        // Reads report_ and cleanupOff_ as they are now, not as they were when the removal began.
        self->usage_.prepareUsageCleanup(
            self->selectedPrograms_, self->report_, self->cleanupOff_,
            [self](std::optional<TargetProgramCleanupPlan> next, std::exception_ptr nextError) {
                if (!self) {
                    return;
                }
                if (next) {
                    self->cleanupPlan_ = std::move(next);
                }
                if (nextError) {
                    // The removal itself has succeeded at this point, so the text says that it was
                    // saved and limits the failure to the new examination. cleanupMessage_ stays
                    // beside it.
                    self->actionError_ = QStringLiteral("Die Sammelaktion wurde gespeichert. Verbleibende Einträge "
                                                        "bitte erneut prüfen: %1")
                                             .arg(describe(nextError));
                }
                self->working_ = false;
                Q_EMIT self->changed();
            });
    });
}

void TargetUsageReportSession::prepareTimbres() {
    startAction();
    usage_.prepareUsageTimbres(report_, std::nullopt,
                               [self = QPointer(this)](std::optional<TargetTimbreOffPlan> plan,
                                                       std::exception_ptr error) {
                                   if (!self) {
                                       return;
                                   }
                                   // A plan without entries becomes a message instead of a
                                   // confirmation with nothing to confirm, so timbrePlan_ never
                                   // holds an empty plan. The call to failed() below replaces the
                                   // message only if there is a real error.
                                   if (plan && plan->entries.empty()) {
                                       self->actionError_ =
                                           QStringLiteral("Keine aktiven internen Timbres für diese Programs gefunden.");
                                   } else if (plan) {
                                       self->timbrePlan_ = std::move(plan);
                                   }
                                   self->failed(error);
                                   self->working_ = false;
                                   Q_EMIT self->changed();
                               });
}

// Touches only the session's own state; the controller is not called.
void TargetUsageReportSession::cancelTimbres() {
    timbrePlan_.reset();
    actionError_.reset();
    Q_EMIT changed();
}

void TargetUsageReportSession::confirmTimbres() {
    if (!timbrePlan_) {
        return;
    }
    startAction();
    usage_.applyUsageTimbres(*timbrePlan_, report_, [self = QPointer(this)](std::exception_ptr error) {
        if (!self) {
            return;
        }
        if (error) {
            // The plan is kept after a failure, so the confirmation stays open with the error and
            // can be sent again. Success drops it, which leads back to the list.
            self->failed(error);
        } else {
            self->timbrePlan_.reset();
        }
        self->working_ = false;
        Q_EMIT self->changed();
    });
}

// The plans and the choice rest on the old findings, so they go before the new check is asked for.
// working_ is not set here; while the check runs, locked() depends on busy() alone.
void TargetUsageReportSession::refresh() {
    timbrePlan_.reset();
    cleanupPlan_.reset();
    selectedPrograms_.clear();
    actionError_.reset();
    Q_EMIT changed();
    std::vector<TargetUsageAddress> addresses;
    for (const TargetUsageResult& result : report_.results) {
        addresses.push_back(result.address);
    }
    usage_.inspectTargetUsage(addresses);
}

void TargetUsageReportSession::jump(const TargetUsageReference& reference) {
    usage_.chooseJump(reference);
}

} // namespace tessaro::app
