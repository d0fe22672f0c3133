#pragma once

#include "Tessaro/Controllers/AppSettings.h"
#include "Tessaro/Controllers/CombiEditorController.h"
#include "Tessaro/Controllers/ProgramChangeSession.h"
#include "Tessaro/Controllers/ProjectSession.h"
#include "Tessaro/Controllers/RefreshClock.h"
#include "Tessaro/Controllers/TaskRunner.h"
#include "Tessaro/Controllers/WorkspacePresenter.h"

#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QCheckBox;
class QDialog;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QRadioButton;
class QVBoxLayout;

namespace tessaro::app {

class ProgramChangeListModel;

// "Program wechseln …": the sheet in which one combi timbre gets another program. A searchable list of
// the programs offered (the chosen one highlighted and, at first, scrolled to the centre; a busy line
// while the session builds it), the choice
// between keeping the combi's effects and taking over the program's (with its master and total effects
// and which insert effects), the preview of the choice with its warnings and problems, and "Übernehmen",
// which stores exactly what the preview shows. Shows what its session holds; while the change is stored
// everything rests and the sheet cannot be dismissed.
class ProgramChangeDialog : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 1000;
    static constexpr int kHeight = 720;
    static constexpr int kProgramColumnWidth = 260;

    // `close` ends the sheet: on "Abbrechen" and once the change was stored.
    ProgramChangeDialog(ProgramChangeSession& session, std::function<void()> close,
                        QWidget* parent = nullptr);

    // Fills `dialog` with the sheet for the presenter's program change context, its session preparing at
    // once and following the window's project; the change is stored through `editor`. Nothing without a
    // context or a project.
    static ProgramChangeDialog* fill(QDialog& dialog, WorkspacePresenter& presenter, ProjectSession& project,
                                     CombiEditorController& editor, TaskRunner& tasks, RefreshClock& clock,
                                     const AppSettings& settings);

    ProgramChangeSession& session() const noexcept { return session_; }
    QLineEdit& searchField() const noexcept { return *search_; }
    // The programs as listed: each row's display text is its name ("Ohne Namen" for none), its tool tip
    // the slot label. A click chooses the program that was under the pointer when it was pressed.
    QListView& programList() const noexcept { return *list_; }
    // "Programs werden geladen …" while the session builds the list.
    QWidget& programsBusy() const noexcept { return *listBusy_; }
    QRadioButton& keepEffects() const noexcept { return *keep_; }
    QRadioButton& takeEffects() const noexcept { return *take_; }
    QCheckBox& mfxSwitch() const noexcept { return *mfx_; }
    QCheckBox& tfxSwitch() const noexcept { return *tfx_; }
    QPushButton& cancelButton() const noexcept { return *cancel_; }
    QPushButton& applyButton() const noexcept { return *apply_; }
    // The switches of the chain's effects, in chain order; links have none.
    const std::vector<QCheckBox*>& effectSwitches() const noexcept { return effectSwitches_; }
    // The rows' texts of the effect section, the summary first, as shown.
    QStringList effectTexts() const;
    // Warnings, problems and the error as shown.
    QStringList noticeTexts() const;
    // "Combi-Effekte behalten und nur Program wechseln"; none while the preview can be applied.
    QPushButton* keepEffectsButton() const noexcept { return keepButton_; }

    bool eventFilter(QObject* watched, QEvent* event) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void refreshList();
    void centreChosen();
    void rebuildPreview();
    void addEffectSection(QVBoxLayout& column, QWidget& parent, const ProgramEffectView& view);
    QLabel* addText(QVBoxLayout& column, QWidget& parent, const QString& text, int size,
                    const QString& color = {});

    ProgramChangeSession& session_;
    std::function<void()> close_;
    QLabel* title_;
    QLabel* subtitle_;
    QPushButton* cancel_;
    QLineEdit* search_;
    QListView* list_;
    ProgramChangeListModel* model_;
    QWidget* listBusy_;
    // The program under the pointer when a button went down, and the list it was seen in.
    std::optional<PCGObjectAddress> pressed_;
    std::uint64_t pressedRevision_ = 0;
    QRadioButton* keep_;
    QRadioButton* take_;
    QLabel* effectsCaption_;
    QWidget* takeOptions_;
    QCheckBox* mfx_;
    QCheckBox* tfx_;
    QLabel* sharedNote_;
    QLabel* keepNote_;
    QWidget* progress_;
    QLabel* progressText_;
    QWidget* previewArea_ = nullptr;
    QVBoxLayout* effectColumn_;
    QLabel* footerNote_;
    QPushButton* apply_;
    QPushButton* keepButton_ = nullptr;
    std::vector<QCheckBox*> effectSwitches_;
    std::vector<QLabel*> effectLabels_;
    std::vector<QLabel*> notices_;
    bool usageOpen_ = false;
    bool centred_ = false;
};

} // namespace tessaro::app
