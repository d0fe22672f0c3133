#pragma once

#include "Tessaro/Export/ExportReviewSession.h"
#include "Tessaro/Export/ExportWorkflow.h"
#include "Tessaro/Workspace/WorkspacePresenter.h"

#include <QWidget>
#include <functional>
#include <vector>

class QCheckBox;
class QDialog;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace tessaro::app {

class BusyIndicator;

// "Aufgaben für dein Set": the tone-selecting controllers and the missing EXs libraries of the working
// project, shown from an ExportReviewSession, which holds every choice; the view only presents it. Its
// dialog refuses Escape and the window's close while the review saves or holds unsaved choices.
class ExportReviewView : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 850;
    static constexpr int kHeight = 640;

    // The session is owned by the view; the view loads the inventory when shown without one.
    ExportReviewView(ExportReviewSession* session, QDialog& dialog);

    // Fills `dialog` (850 × 640) with a review of `session`.
    static ExportReviewView* fill(QDialog& dialog, ExportReviewSession* session);

    ExportReviewSession& session() const noexcept { return *session_; }
    QPushButton& headerButton() const noexcept { return *header_; }
    QCheckBox& onlyOpenSwitch() const noexcept { return *onlyOpen_; }
    QLabel& openCountLabel() const noexcept { return *openCount_; }
    QLabel& hint() const noexcept { return *hint_; }
    QLabel& errorLabel() const noexcept { return *error_; }
    QLabel& confirmationLabel() const noexcept { return *confirmation_; }
    QLabel& omittedCount() const noexcept { return *omitted_; }
    QPushButton& primaryButton() const noexcept { return *primary_; }
    // The rows listed now, each its case's identity as object name.
    std::vector<QWidget*> rows() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void rebuildRows();
    QWidget* toneRow(const ToneReviewCase& toneCase);
    QWidget* exsRow(const EXsReviewCase& exsCase);
    void scrollToFocus();

    ExportReviewSession* session_;
    QDialog& dialog_;
    QPushButton* header_ = nullptr;
    QLabel* hint_ = nullptr;
    QCheckBox* onlyOpen_ = nullptr;
    QWidget* countBlock_ = nullptr;
    QLabel* countSymbol_ = nullptr;
    QLabel* openCount_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QVBoxLayout* list_ = nullptr;
    QLabel* loadFailure_ = nullptr;
    QWidget* loadingBlock_ = nullptr;
    QWidget* savingBlock_ = nullptr;
    QLabel* confirmation_ = nullptr;
    QLabel* error_ = nullptr;
    QLabel* omitted_ = nullptr;
    QPushButton* primary_ = nullptr;
    // The listed cases the rows were built for, and how each row shows the session again.
    std::vector<std::string> builtRows_;
    std::vector<std::function<void()>> rowRefreshes_;
    bool focused_ = false;
};

// The review sheet's view for the presenter's panel: the EXs profile for `hardware`, the sound review for
// `sounds` (nothing without a project or project file). The panels save through `exports` and close the
// dialog when done.
void fillReviewDialog(QDialog& dialog, ExportWorkflow& exports, WorkspacePresenter& presenter,
                      TaskRunner& tasks, AppSettings& settings);

} // namespace tessaro::app
