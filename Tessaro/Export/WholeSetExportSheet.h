#pragma once

#include "Tessaro/Export/ExportWorkflow.h"
#include "Tessaro/Export/WholeSetWorkflow.h"
#include "Tessaro/Session/ProjectSession.h"
#include "Tessaro/Session/TaskRunner.h"
#include "Tessaro/Session/WorkspaceGuard.h"
#include "Tessaro/Workspace/WorkspacePresenter.h"

#include <QWidget>
#include <array>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace tessaro::app {

class ExportFailureBanner;

// The expert export of a project on a whole-set base, "Vollständiges Zielset speichern": what the save
// keeps and adds, how far the preparation of the additions is, the KARMA and sampling-bank options, the
// tasks, the released places new sounds may take ("Freie Zielplätze verwalten"), the progress and result
// of the last save, and "Set speichern unter …". Holds no state: everything it shows is read from the
// export and whole-set workflows, the project, the window's busy flag and its editors. Showing it fills
// the release fields from the project.
class WholeSetExportSheet : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 850;
    static constexpr int kHeight = 700;

    WholeSetExportSheet(ExportWorkflow& exports, WholeSetWorkflow& wholeSet, ProjectSession& project,
                        TaskRunner& tasks, WorkspacePresenter& presenter, WorkspaceGuard& guard,
                        QWidget* parent);

    // "Vollständiges Zielset speichern", for a new set "Neues Set speichern".
    QLabel& titleLabel() const noexcept { return *title_; }
    // What is kept, or for a new set what it holds.
    QLabel& keepsNote() const noexcept { return *keeps_; }
    QPushButton& closeButton() const noexcept { return *close_; }
    QLabel& removedPrograms() const noexcept { return *removed_; }
    QWidget& additionsProgress() const noexcept { return *additionsProgress_; }
    QCheckBox& karmaSwitch() const noexcept { return *karma_; }
    QWidget& keptLabel() const noexcept { return *kept_; }
    QCheckBox& singleBankSwitch() const noexcept { return *singleBank_; }
    QToolButton& releasesFold() const noexcept { return *releasesFold_; }
    QPlainTextEdit& releaseField(MergeTargetText field) const {
        return *fields_[static_cast<std::size_t>(field)];
    }
    QPushButton& releaseButton() const noexcept { return *releaseSave_; }
    QLabel& originalsNote() const noexcept { return *originals_; }
    QWidget& saveProgress() const noexcept { return *saveProgress_; }
    ExportFailureBanner& failureBanner() const noexcept { return *banner_; }
    QLabel& resultLine() const noexcept { return *result_; }
    QLabel& setlistCount() const noexcept { return *setlists_; }
    QPushButton& saveButton() const noexcept { return *save_; }

    // False while the save may not start: work runs, the additions are still being prepared or lack
    // their merge, an editor holds unsaved values, or decisions are staged.
    bool canSave() const;

    void retranslate();
    // Puts the tasks card and the decision parts below the sampling-bank switch, each below the one added
    // before it; the sheet owns them from then on.
    void addTasksPart(QWidget* part);
    // Puts `part` below the scrolling area, above the save row, at the left by default. A part with
    // wrapping text passes no alignment: an aligned item is laid out at its size hint, and its height for
    // the sheet's width is never asked, so its lines would overlap what follows.
    void addBelowBody(QWidget* part, Qt::Alignment alignment = Qt::AlignLeft);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildReleases(QWidget* parent);
    void refresh();
    void showMergeTexts();

    ExportWorkflow& exports_;
    WholeSetWorkflow& wholeSet_;
    ProjectSession& project_;
    TaskRunner& tasks_;
    WorkspacePresenter& presenter_;
    WorkspaceGuard& guard_;

    QLabel* title_ = nullptr;
    QPushButton* close_ = nullptr;
    QLabel* intro_ = nullptr;
    QLabel* keeps_ = nullptr;
    QLabel* removed_ = nullptr;
    QWidget* additionsProgress_ = nullptr;
    QLabel* additionsText_ = nullptr;
    QCheckBox* karma_ = nullptr;
    QLabel* karmaNote_ = nullptr;
    QWidget* kept_ = nullptr;
    QLabel* keptText_ = nullptr;
    QCheckBox* singleBank_ = nullptr;
    QLabel* singleBankNote_ = nullptr;
    QToolButton* releasesFold_ = nullptr;
    QLabel* releasesNote_ = nullptr;
    std::array<QLabel*, kMergeTargetTexts.size()> fieldLabels_{};
    std::array<QPlainTextEdit*, kMergeTargetTexts.size()> fields_{};
    QPushButton* releaseSave_ = nullptr;
    QLabel* originals_ = nullptr;
    QWidget* saveProgress_ = nullptr;
    QLabel* saveText_ = nullptr;
    ExportFailureBanner* banner_ = nullptr;
    QLabel* result_ = nullptr;
    QLabel* setlists_ = nullptr;
    QPushButton* save_ = nullptr;
    QWidget* lastAdded_ = nullptr;
};

// A row of a small busy indicator and its title, in the export sheets' callout size; the title goes to
// `text`.
QWidget* exportProgressRow(QWidget* parent, QLabel*& text);

} // namespace tessaro::app
