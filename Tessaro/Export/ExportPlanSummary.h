#pragma once

#include "Tessaro/Export/ExportPanelLines.h"
#include "Tessaro/Export/ExportWorkflow.h"
#include "Tessaro/Session/ProjectSession.h"

#include <QWidget>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace tessaro::app {

// One folded group of blockers: its German title with the count, its explanation and one verbatim row per
// requirement ("<source file> · <address>: <detail>").
struct ExportBlockerSection {
    QString title;
    ExportPanelLine explanation;
    std::vector<ExportPanelLine> rows;

    bool operator==(const ExportBlockerSection&) const = default;
};

// What the summary of a prepared plan says, top to bottom: the counts and PCG lines before the blocker
// groups, the notes and compact-set figures after them.
struct ExportPlanSummaryLines {
    std::vector<ExportPanelLine> head;
    std::vector<ExportBlockerSection> groups;
    std::vector<ExportPanelLine> tail;
};
ExportPlanSummaryLines exportPlanSummary(const ProjectExportPlan& plan,
                                         const std::optional<CompactExportSummary>& summary,
                                         const std::optional<QString>& problem,
                                         const std::optional<KronosProject>& project);

// The summary of the prepared export plan: blockers left, local sample banks prepared and merged, whether
// the PCG part can be written, the blockers by group, what the packages contain and the compact-set
// figures or why there are none. Shows nothing while there is no plan; has no controls.
class ExportPlanSummary : public QWidget {
    Q_OBJECT

public:
    ExportPlanSummary(ExportWorkflow& exports, ProjectSession& project, QWidget* parent = nullptr);

    // Every line as shown, group titles and their contents included; empty without a plan.
    std::vector<QString> lines() const;

    void retranslate() { refresh(); }

private:
    void refresh();

    ExportWorkflow& exports_;
    ProjectSession& project_;
    QVBoxLayout* column_;
    QWidget* content_ = nullptr;
    std::vector<QWidget*> shown_;
};

} // namespace tessaro::app
