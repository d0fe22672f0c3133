#pragma once

// Qt's headers first: Qt's moc cannot read the core's first standard headers without them.
// clang-format off
#include <QObject>
// clang-format on

#include "Review/ExportOverview.h"
#include "Tessaro/Export/ExportWorkflow.h"
#include "Tessaro/Session/ProjectSession.h"
#include "Tessaro/Session/TaskRunner.h"

#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

namespace tessaro::app {

// The state of the export overview while its popover is open: the overview of the project as stored,
// read quietly off the interface thread for the project, its file, its allocation revision and the KARMA
// policy in force (the reload key). A change of that key starts a new read and gives up the running one;
// closing the popover (destroying the session) gives it up too. Only the newest read is ever applied.
// Interface thread only.
class ExportOverviewSession : public QObject {
    Q_OBJECT

public:
    using Reader = std::function<ExportOverview(const KronosProject& project, const KarmaWaveformPolicy& policy)>;

    // `browserKey` gives the project's identity and allocation revision as the window's lists key them;
    // `read` is ExportOverview::read by default. Reads at once when a project is open.
    ExportOverviewSession(TaskRunner& tasks, ProjectSession& project, ExportWorkflow& exports,
                          std::function<QString()> browserKey, Reader read = {}, QObject* parent = nullptr);
    ~ExportOverviewSession() override;

    // The overview last read; none while reading or after a failure.
    const std::optional<ExportOverview>& report() const noexcept { return report_; }
    // Why the last read failed.
    const std::optional<QString>& problem() const noexcept { return problem_; }
    // Decisions are staged that the overview, reading the stored project, does not show yet.
    bool pending() const { return exports_.hasPendingDecisions(); }
    const std::optional<KronosProject>& project() const noexcept { return project_.project(); }
    // The browser key, the project file and the KARMA policy's case name, joined by "/".
    QString reloadKey() const;

    // The label of a program or combi address: its bank's label and the index written with three digits
    // ("I-A 005", "U-AA 127", "Bank 15 001").
    static QString addressText(const PCGObjectAddress& address);
    // The file name of the PCG of project source `sourceID`; empty without such a source or file.
    QString sourceFileName(const std::optional<UUID>& sourceID) const;

Q_SIGNALS:
    // Emitted after the report, the problem or the pending flag changed; the panel shows them again.
    void changed();

private:
    void reloadIfKeyChanged();
    void reload();

    TaskRunner& tasks_;
    // The popover holding this session can outlive the window's task runner at teardown.
    QPointer<TaskRunner> livingTasks_;
    ProjectSession& project_;
    ExportWorkflow& exports_;
    std::function<QString()> browserKey_;
    Reader read_;
    QString key_;
    std::optional<UUID> request_;
    std::optional<ExportOverview> report_;
    std::optional<QString> problem_;
};

} // namespace tessaro::app
