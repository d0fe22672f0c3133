#pragma once

#include "Tessaro/Session/AppSettings.h"
#include "Tessaro/Session/ProjectSession.h"
#include "Tessaro/Session/TaskRunner.h"
#include "Tessaro/Session/WorkspaceGuard.h"
#include "Tessaro/Session/WorkspaceNavigation.h"

#include <QWidget>
#include <map>
#include <set>

class QLabel;
class QScrollArea;
class QPushButton;
class QVBoxLayout;

namespace tessaro::app {

class LanguagePicker;

// The sidebar, 165 pixels wide: one row per section, the language picker and the summary of the
// working project ("ARBEITSPROJEKT": its set lists and archived sources). Rows and picker are disabled
// while work runs; a section whose page the window does not have yet stays disabled. Where the window is
// too low for the rows at their full height (at its smallest sizes), the rows close up, compact first and
// then tight (less padding, closer together), so that every section stays in view above the picker; only
// lower still do they scroll.
class WorkspaceSidebar : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 165;
    // How far the rows are closed up; the theme gives each its padding.
    enum class Density { full, compact, tight };

    WorkspaceSidebar(WorkspaceNavigation& navigation, TaskRunner& tasks, ProjectSession& project,
                     WorkspaceGuard& guard, AppSettings& settings, std::set<WorkspaceSection> available,
                     QWidget* parent = nullptr);

    QPushButton& row(WorkspaceSection section) const { return *rows_.at(section); }
    LanguagePicker& languagePicker() const noexcept { return *picker_; }
    bool compact() const noexcept { return density_ != Density::full; }
    Density density() const noexcept { return density_; }
    QString summaryText() const;
    // Shows every text again in the interface language.
    void retranslate();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refreshRows();
    void refreshSummary();
    void refreshCompact();

    WorkspaceNavigation& navigation_;
    TaskRunner& tasks_;
    ProjectSession& project_;
    std::set<WorkspaceSection> available_;
    std::map<WorkspaceSection, QPushButton*> rows_;
    LanguagePicker* picker_;
    QLabel* heading_;
    QLabel* summary_;
    QScrollArea* scroll_ = nullptr;
    QWidget* list_ = nullptr;
    QVBoxLayout* listLayout_ = nullptr;
    Density density_ = Density::full;
};

} // namespace tessaro::app
