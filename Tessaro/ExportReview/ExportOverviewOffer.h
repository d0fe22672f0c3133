#pragma once

#include "Tessaro/Export/ExportWorkflow.h"
#include "Tessaro/ExportReview/ExportOverviewSession.h"
#include "Tessaro/Session/ProjectSession.h"
#include "Tessaro/Session/TaskRunner.h"

#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <functional>

class QLabel;
class QVBoxLayout;

namespace tessaro::app {

class StudioPopover;

// The content of the export overview popover (640 × 580): what the export will change, read by its
// session: the sound changes, the omitted entries, the banks loading the set replaces and keeps, or why
// the overview is not available. Its note turns orange while decisions are staged but not applied.
class ExportOverviewPanel : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 640;
    static constexpr int kHeight = 580;

    // Takes `session` over.
    ExportOverviewPanel(ExportOverviewSession* session, QWidget* parent = nullptr);

    ExportOverviewSession& session() const noexcept { return *session_; }
    QPushButton& closeButton() const noexcept { return *close_; }
    QLabel& note() const noexcept { return *note_; }
    // The texts the scrolling area shows now, in order, the folded groups' contents included.
    std::vector<QString> shownTexts() const;

Q_SIGNALS:
    // "Schließen" was clicked.
    void closeRequested();

private:
    void refresh();
    void showReport(const ExportOverview& report);
    void addBankSection(const QString& heading, const ExportOverview& report, bool replaced);
    QLabel* addLine(QVBoxLayout& layout, const QString& text, int pixels, QFont::Weight weight, const QColor& color);

    ExportOverviewSession* session_;
    QPushButton* close_ = nullptr;
    QLabel* note_ = nullptr;
    QWidget* content_ = nullptr;
};

// "Exportübersicht anzeigen …": opens the export overview in a popover below itself; disabled while the
// window works or without a project.
class ExportOverviewOffer : public QPushButton {
    Q_OBJECT

public:
    ExportOverviewOffer(ExportWorkflow& exports, ProjectSession& project, TaskRunner& tasks,
                        std::function<QString()> browserKey, QWidget* parent = nullptr);
    ~ExportOverviewOffer() override;

    // The open popover's panel; null while closed.
    ExportOverviewPanel* panel() const;

private:
    void refresh();
    void open();

    ExportWorkflow& exports_;
    ProjectSession& project_;
    TaskRunner& tasks_;
    std::function<QString()> browserKey_;
    QPointer<StudioPopover> popover_;
};

} // namespace tessaro::app
