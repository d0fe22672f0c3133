#pragma once

#include "Tessaro/Session/TaskRunner.h"
#include "Tessaro/Workspace/ProjectChecks.h"

#include <QWidget>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tessaro::app {

// The German texts of the dependency page's report block, before translation: the hint or the summary
// line, the open points shown (the first 15, in the report's order) and the removal line.
struct DependencyBlock {
    QString summary;
    bool hint = true;
    std::vector<QString> blockers;
    std::optional<QString> removal;

    bool operator==(const DependencyBlock&) const = default;
};
DependencyBlock dependencyBlock(const SlotDependencyReport* report,
                                const std::optional<DraftRemovalPreview>& preview);

// The "Abhängigkeiten" tab of the slot inspector: the four checks of the focused slots and what the last
// ones found: counts of the shown report's findings, links and open points, its first 15 open points,
// and after a usage check how many of the slot's resources only it uses.
class DependencyInspectorView : public QWidget {
    Q_OBJECT

public:
    static constexpr std::size_t kShownBlockers = 15;

    DependencyInspectorView(ProjectChecks& checks, TaskRunner& tasks, SourceSession& source,
                            SetlistController& setlists, QWidget* parent = nullptr);

    QPushButton& sourceSlotButton() const noexcept { return *sourceSlot_; }
    QPushButton& draftSlotButton() const noexcept { return *draftSlot_; }
    QPushButton& stagingButton() const noexcept { return *staging_; }
    QPushButton& usageButton() const noexcept { return *usage_; }
    // The hint, or the summary line, as shown.
    QLabel& summary() const noexcept { return *summary_; }
    // The blocker lines shown, in order.
    std::vector<QString> blockerLines() const;
    // The removal line; hidden without a usage preview.
    QLabel& removalLine() const noexcept { return *removal_; }

    void retranslate();

private:
    void refresh();
    void refreshEnabled();

    ProjectChecks& checks_;
    TaskRunner& tasks_;
    QPushButton* sourceSlot_;
    QPushButton* draftSlot_;
    QPushButton* staging_;
    QPushButton* usage_;
    QLabel* summary_;
    QVBoxLayout* blockers_;
    QLabel* removal_;
};

} // namespace tessaro::app
