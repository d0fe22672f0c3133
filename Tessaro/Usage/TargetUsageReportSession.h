#pragma once

// The controllers' headers come first: they bring Qt's headers, without which Qt's moc cannot read the
// standard <concepts> that the core's headers include.
#include "Tessaro/Session/TaskRunner.h"
#include "Tessaro/Usage/TargetUsageController.h"
#include "Usage/TargetProgramCleanup.h"
#include "Usage/TargetTimbreOff.h"
#include "Usage/TargetUsageInspector.h"

#include <QObject>
#include <QString>
#include <optional>
#include <set>
#include <vector>

namespace tessaro::app {

// How a result's release stands, as its card's status shows it.
enum class UsageCardStatus { released, staleRelease, blocked, notReleased };

// The status text of a card in the interface language: "Freigegeben", "Freigabe veraltet", "Gesperrt",
// "Nicht freigegeben".
QString usageCardStatusText(UsageCardStatus status);

// What one listed result shows besides its reference lines.
struct UsageCardTexts {
    const TargetUsageResult* result = nullptr;
    QString title; // verbatim: "Program U-A 005 · Grand Piano", an empty name translated "Ohne Namen"
    UsageCardStatus status = UsageCardStatus::notReleased;
};

// The cards of `results` that pass the blocked-only filter and the search (the address label, one blank
// and the name, ignoring letter case; the search as typed, not trimmed), in the report's order.
std::vector<UsageCardTexts> usageCards(const std::vector<TargetUsageResult>& results, bool onlyBlocked,
                                       const QString& search);

// The state of the target usage sheet for one report: its filters, the timbre switch-off waiting for
// confirmation, the programs chosen for removal with their examined plan, the message of the last removal
// and the last action's error. Actions go to the controller's operations with this report; the view only
// presents. A report kept by the controller under the same identity (the re-check after a repair) replaces
// the shown one and keeps this state; one equal to the shown one changes nothing. Interface thread only.
class TargetUsageReportSession : public QObject {
    Q_OBJECT

public:
    // `onlyBlocked` starts ticked for an applied report with blocked results.
    TargetUsageReportSession(TargetUsageReport report, TargetUsageController& usage, TaskRunner& tasks,
                             QObject* parent = nullptr);

    const TargetUsageReport& report() const noexcept { return report_; }
    // Counts the reports taken in place of the shown one.
    std::size_t revision() const noexcept { return revision_; }
    bool busy() const { return tasks_.loading(); }
    bool working() const noexcept { return working_; }
    // Whether actions (and closing) are refused now: the window's or the sheet's own work runs.
    bool locked() const { return working_ || busy(); }

    bool onlyBlocked() const noexcept { return onlyBlocked_; }
    void setOnlyBlocked(bool on);
    const QString& search() const noexcept { return search_; }
    void setSearch(const QString& search);

    // The heading: "Ergebnis der Platzfreigabe" for an applied report, else "Verwendungen im Zielset".
    QString title() const;
    // The German summary line and the date line, composed with the numbers and the formatted date.
    QString summary() const;
    QString dateLine() const;
    std::size_t releasedCount() const;
    // At least one result is a user program that can be released.
    bool hasReportedPrograms() const;
    std::vector<UsageCardTexts> cards() const;

    // Reference lines: the owner's label and name (an empty name translated "Ohne Namen"), the German jump
    // title ("Setlist öffnen", "Timbre <n> öffnen", "Klang öffnen") and whether a blocker names the line.
    static QString ownerLabel(const TargetUsageReference& reference);
    static QString jumpTitle(const TargetUsageReference& reference);
    static bool blocking(const TargetUsageResult& result, const TargetUsageReference& reference);
    // Whether a card's head or a reference line offers "Auswählen", and for which program.
    static std::optional<PCGObjectAddress> selectable(const TargetUsageResult& result);
    static std::optional<PCGObjectAddress> selectable(const TargetUsageReference& reference);

    // The programs the clean-up may choose, from the whole report whatever the filters show.
    std::vector<PCGObjectAddress> candidates() const;
    const std::set<PCGObjectAddress>& selectedPrograms() const noexcept { return selectedPrograms_; }
    // Ticks or clears one program; any change of the choice drops the examined plan and the message.
    void setSelected(const PCGObjectAddress& program, bool selected);
    void selectAllCandidates();
    void clearSelection();
    bool cleanupOff() const noexcept { return cleanupOff_; }
    // A changed setting examines an examined choice again, so the summary always matches it.
    void setCleanupOff(bool off);
    const std::optional<TargetProgramCleanupPlan>& cleanupPlan() const noexcept { return cleanupPlan_; }
    const std::optional<QString>& cleanupMessage() const noexcept { return cleanupMessage_; }
    // The panel is shown while there is something to choose or an examined plan.
    bool showsCleanup() const;
    void prepareCleanup();
    void applyCleanup();

    const std::optional<TargetTimbreOffPlan>& timbrePlan() const noexcept { return timbrePlan_; }
    // Prepares switching off the timbres of every listed user program; an empty plan is not shown.
    void prepareTimbres();
    // "Zurück" of the confirmation.
    void cancelTimbres();
    void confirmTimbres();

    const std::optional<QString>& actionError() const noexcept { return actionError_; }

    // "Erneut prüfen": drops both plans, the choice and the error (the message stays) and checks the
    // report's addresses again.
    void refresh();
    // A jump button: closes the sheet; the jump follows its dismissal.
    void jump(const TargetUsageReference& reference);

Q_SIGNALS:
    // Emitted after any state above changed, the busy flag included; the view presents it again.
    void changed();

private:
    void reportKept();
    // Marks one of the sheet's own actions as running and clears the last error.
    void startAction();
    void failed(const std::exception_ptr& error);
    void dropExamined();

    TargetUsageReport report_;
    TargetUsageController& usage_;
    TaskRunner& tasks_;
    bool onlyBlocked_ = false;
    QString search_;
    std::optional<TargetTimbreOffPlan> timbrePlan_;
    std::set<PCGObjectAddress> selectedPrograms_;
    std::optional<TargetProgramCleanupPlan> cleanupPlan_;
    bool cleanupOff_ = false;
    std::optional<QString> cleanupMessage_;
    std::optional<QString> actionError_;
    bool working_ = false;
    std::size_t revision_ = 0;
};

} // namespace tessaro::app
