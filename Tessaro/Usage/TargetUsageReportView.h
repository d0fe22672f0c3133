#pragma once

#include "Tessaro/Usage/TargetUsageReportSession.h"
#include "Tessaro/Workspace/WorkspacePresenter.h"

#include <QPushButton>
#include <QWidget>
#include <cstddef>
#include <optional>
#include <vector>

class QCheckBox;
class QDialog;
class QLabel;
class QLineEdit;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace tessaro::app {

// The report button of the library headers, "Prüfliste": shown while the last usage report belongs to
// the open project, disabled while work runs; it shows that report again.
class TargetUsageReportButton : public QPushButton {
    Q_OBJECT

public:
    TargetUsageReportButton(TargetUsageController& usage, ProjectSession& project, TaskRunner& tasks,
                            QWidget* parent = nullptr);

    void retranslate();

private:
    void refresh();

    TargetUsageController& usage_;
    TaskRunner& tasks_;
};

// The sheet "Verwendungen im Zielset" (or "Ergebnis der Platzfreigabe" after a release change): one card
// per checked address with its status and uses, the search and the blocked-only filter, the check again,
// the jump to each use, the timbre switch-off with its confirmation in place of the list and the program
// clean-up with its summary. It presents a TargetUsageReportSession and cannot be dismissed while the
// window's or its own work runs.
class TargetUsageReportView : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMinimumWidth = 680;
    static constexpr int kMinimumHeight = 520;
    static constexpr int kIdealWidth = 900;
    static constexpr int kIdealHeight = 760;

    // Fills `dialog` with the view of the report the presenter's usage sheet holds; nothing without one.
    static TargetUsageReportView* fill(QDialog& dialog, TargetUsageController& usage, WorkspacePresenter& presenter,
                                       TaskRunner& tasks);

    TargetUsageReportSession& session() noexcept { return session_; }

    QLabel& titleLabel() const { return *title_; }
    QLabel& summaryLabel() const { return *summary_; }
    QLabel& dateLabel() const { return *date_; }
    QLabel& errorLabel() const { return *error_; }
    QLineEdit& searchField() const { return *search_; }
    QCheckBox& onlyBlockedBox() const { return *onlyBlocked_; }
    QPushButton& closeButton() const { return *close_; }
    QPushButton& refreshButton() const { return *refresh_; }
    QPushButton& timbresButton() const { return *timbres_; }
    // The cards built so far, each named "usageCard" and holding its labels, boxes and buttons; the last
    // may not show all its uses yet, the rest following as the list is scrolled to its end.
    std::vector<QWidget*> cards() const;
    QWidget& cleanupPanel() const { return *cleanupPanel_; }
    QPushButton& selectAllButton() const { return *selectAll_; }
    QPushButton& examineButton() const { return *examine_; }
    QPushButton& cleanupApplyButton() const { return *cleanupApply_; }
    QCheckBox& cleanupOffBox() const { return *cleanupOff_; }
    // The confirmation of the timbre switch-off, null while none is shown.
    QWidget* timbreConfirmation() const;

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TargetUsageReportView(QDialog& dialog, TargetUsageReport report, TargetUsageController& usage,
                          WorkspacePresenter& presenter, TaskRunner& tasks);
    void build();
    void buildCleanupPanel(QVBoxLayout& column);
    void refresh();
    void rebuildList();
    void appendCards();
    QWidget* cardFor(const UsageCardTexts& card);
    QWidget* referenceLine(const TargetUsageResult& result, const TargetUsageReference& reference, QWidget& parent);
    QCheckBox* selectionBox(const PCGObjectAddress& program, QWidget& parent);
    QPushButton* jumpButton(const QString& german, const TargetUsageReference& reference, QWidget& parent);
    QWidget* cleanupSummary(const TargetProgramCleanupPlan& plan);
    void rebuildConfirmation();

    QDialog& dialog_;
    WorkspacePresenter& presenter_;
    TargetUsageReportSession session_;
    QLabel* title_ = nullptr;
    QLabel* summary_ = nullptr;
    QLabel* date_ = nullptr;
    QLabel* appliedNote_ = nullptr;
    QLineEdit* search_ = nullptr;
    QCheckBox* onlyBlocked_ = nullptr;
    QWidget* progress_ = nullptr;
    QPushButton* close_ = nullptr;
    QPushButton* refresh_ = nullptr;
    QLabel* error_ = nullptr;
    QStackedWidget* modes_ = nullptr;
    QPushButton* timbres_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* list_ = nullptr;
    QVBoxLayout* listRows_ = nullptr;
    QWidget* confirmationPage_ = nullptr;
    QVBoxLayout* confirmationColumn_ = nullptr;
    QWidget* confirmation_ = nullptr;
    QWidget* cleanupPanel_ = nullptr;
    QLabel* cleanupHeader_ = nullptr;
    QPushButton* selectAll_ = nullptr;
    QPushButton* clearSelection_ = nullptr;
    QCheckBox* cleanupOff_ = nullptr;
    QPushButton* examine_ = nullptr;
    QPushButton* cleanupApply_ = nullptr;
    // What the list was built from; a change of any of it builds the list again.
    struct ListKey {
        QString search;
        bool onlyBlocked = false;
        std::optional<UUID> plan;
        std::optional<QString> message;
        std::size_t revision = 0;
        bool operator==(const ListKey&) const = default;
    };
    std::optional<ListKey> listKey_;
    std::vector<UsageCardTexts> pending_; // the cards of the list, in list order
    std::size_t built_ = 0;               // of pending_, built so far
    // The last card built while some of its uses are not: its box, the box's column and how many of its
    // uses it shows.
    struct OpenCard {
        QWidget* frame = nullptr;
        QVBoxLayout* column = nullptr;
        const TargetUsageResult* result = nullptr;
        std::size_t built = 0;
    };
    std::optional<OpenCard> openCard_;
    std::vector<QWidget*> cards_;
    std::vector<std::pair<QCheckBox*, PCGObjectAddress>> boxes_;
    std::vector<QPushButton*> jumps_;
    std::optional<UUID> confirmationPlan_;
    bool refreshing_ = false;
};

} // namespace tessaro::app
