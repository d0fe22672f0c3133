#pragma once

#include "Tessaro/Session/ProjectSession.h"
#include "Tessaro/Session/SourceSession.h"
#include "Tessaro/Session/TaskRunner.h"
#include "Tessaro/Workspace/ProjectChecks.h"

#include <QWidget>
#include <vector>

class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace tessaro::app {

// The German line of one project source: "<PCG name> · <fingerprint> · gesichert|extern", prefixed with
// "Combi-Variante · " for an own combi variant; "Quelle" stands for a source without a known PCG path.
QString projectSourceLine(const SourceVersion& source);
// The German line of one stored-source audit, with the first characters of the source's fingerprint.
QString sourceAuditLine(const DraftSourceAudit& audit, const std::optional<KronosProject>& project);
// The German line of one staged file that is not intact.
QString stagedFileLine(const StagedFileAuditEntry& entry);

// How a result line of the panel looks.
enum class SourcesLineLook { footnote, secondary, caption, captionSecondary, warning };

struct SourcesPanelLine {
    QString german;
    SourcesLineLook look = SourcesLineLook::footnote;

    bool operator==(const SourcesPanelLine&) const = default;
};

// One draft of the whole-project check: its title "<set list> · <slot>" and its lines.
struct SourcesPanelGroup {
    QString title;
    std::vector<SourcesPanelLine> lines;

    bool operator==(const SourcesPanelGroup&) const = default;
};

// The German result lines below the source rows: the source audits, the staged-file audit (at most 30
// problems listed) and the whole-project check, whose drafts become groups (at most 12 open points each)
// before its closing line.
struct SourcesPanelResults {
    std::vector<SourcesPanelLine> lines;
    std::vector<SourcesPanelGroup> drafts;
    std::optional<SourcesPanelLine> closing;

    bool operator==(const SourcesPanelResults&) const = default;
};
SourcesPanelResults sourcesPanelResults(const std::optional<KronosProject>& project,
                                        const std::vector<DraftSourceAudit>& sourceAudits,
                                        const std::optional<StagedFileAuditReport>& stagedAudit,
                                        const std::optional<ProjectReadinessReport>& readiness);

// "Projektquellen" on the settings page: archiving the project's sources, the three checks, one row per
// source with its "Quelle öffnen" button, and what the last checks found. Owns no state: it shows the
// controllers' results and calls their operations. Starts collapsed.
class ProjectSourcesPanel : public QWidget {
    Q_OBJECT

public:
    static constexpr std::size_t kShownStagedProblems = 30;
    static constexpr std::size_t kShownDraftBlockers = 12;

    ProjectSourcesPanel(ProjectChecks& checks, TaskRunner& tasks, ProjectSession& project,
                        SourceSession& source, QWidget* parent = nullptr);

    QToolButton& header() const noexcept { return *header_; }
    QWidget& content() const noexcept { return *content_; }
    QPushButton& archiveButton() const noexcept { return *archive_; }
    QPushButton& wholeProjectButton() const noexcept { return *wholeProject_; }
    QPushButton& sourcesButton() const noexcept { return *sources_; }
    QPushButton& stagedButton() const noexcept { return *staged_; }
    // The "Quelle öffnen" buttons of the source rows, in row order (combi variants have none).
    std::vector<QPushButton*> openButtons() const;
    // Every text line below the buttons as shown, in order, the titles of the draft groups included.
    std::vector<QString> lines() const;

    void retranslate();

private:
    void refresh();
    void refreshEnabled();
    QLabel* addLine(QVBoxLayout* layout, QWidget* parent, const SourcesPanelLine& line);
    QToolButton* addGroup(QVBoxLayout* layout, QWidget* parent, const QString& title, bool expanded,
                          QWidget* body);

    ProjectChecks& checks_;
    TaskRunner& tasks_;
    ProjectSession& project_;
    SourceSession& source_;
    QToolButton* header_;
    QWidget* content_;
    QPushButton* archive_;
    QPushButton* wholeProject_;
    QPushButton* sources_;
    QPushButton* staged_;
    QWidget* results_ = nullptr;
    QVBoxLayout* resultsColumn_;
    // The lines and group titles below the buttons, in order.
    std::vector<QWidget*> shown_;
    // (button, whether the source has a PCG path) of each open button shown.
    std::vector<std::pair<QPushButton*, bool>> openButtons_;
};

} // namespace tessaro::app
