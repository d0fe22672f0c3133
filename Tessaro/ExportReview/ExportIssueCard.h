#pragma once

// Qt's headers first: Qt's moc cannot read the core's first standard headers without them.
// clang-format off
#include <QFrame>
// clang-format on

#include "Document/ExportReviewSettings.h"
#include "Document/KronosProject.h"
#include "Review/ExportIssueResolution.h"
#include "Review/ExportPreparationIssue.h"
#include "Review/ExportReviewInventory.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace tessaro::app {

// What an issue card shows and where its choices go; the card itself keeps none of them.
struct ExportIssueCardInput {
    ExportPreparationIssue issue;
    KronosProject project; // only to find the file of the issue's source
    std::function<QString(const PCGObjectAddress&)> addressLabel;
    bool focused = false; // the issue the user last left the sheet from: its uses start open
    std::vector<std::string> additionalDetails;
    bool disabled = false;
    std::function<void(const ExportIssueUse& use, bool program)> onJump;
    std::optional<ExportIssueAction> selectedAction;
    bool pianoAvailable = false;
    std::vector<ToneReviewCase> toneCases;
    std::function<ToneReviewChoice(const ToneReviewCase&)> toneChoice;
    std::function<void(const ToneReviewCase&, ToneReviewChoice)> onTone;
    std::function<void(ExportIssueAction)> onChoose;
    std::function<void(std::int64_t pianoType, bool available)> onPiano;
    std::function<void()> onReview;
};

// One export issue of a working set on a whole-set base: what is wrong, the source file, the set-list
// uses with buttons that open their program or combi, the missing sample zones, and the solutions (piano
// confirmation, a choice per tone-selecting controller, the issue actions). Outlined in blue while an
// action is staged.
class ExportIssueCard : public QFrame {
    Q_OBJECT

public:
    explicit ExportIssueCard(ExportIssueCardInput input, QWidget* parent = nullptr);

    // The action buttons, in the order offered.
    const std::vector<QPushButton*>& actionButtons() const noexcept { return actions_; }
    const std::vector<QPushButton*>& openButtons() const noexcept { return opens_; }
    QToolButton* usesFold() const noexcept { return usesFold_; }
    QCheckBox* pianoSwitch() const noexcept { return piano_; }
    const std::vector<QComboBox*>& tonePickers() const noexcept { return tonePickers_; }
    QPushButton* reviewButton() const noexcept { return review_; }
    const ExportIssueCardInput& input() const noexcept { return input_; }

    // The texts the card shows, in order (for tests and the accessible description).
    std::vector<QString> shownTexts() const;
    // The action offered for the issue, in order; none for an issue that is not actionable or has no uses.
    static std::vector<ExportIssueAction> offeredActions(const ExportPreparationIssue& issue);
    // The line of one missing sample zone.
    static QString zoneLine(const ExportIssueSampleZone& zone,
                            const std::function<QString(const PCGObjectAddress&)>& addressLabel);
    // The first line of a use.
    static QString useLine(const ExportIssueUse& use,
                           const std::function<QString(const PCGObjectAddress&)>& addressLabel);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void addHeader(QVBoxLayout& column);
    void addToneCase(QVBoxLayout& column, const ToneReviewCase& toneCase);
    void addUses(QVBoxLayout& column);

    ExportIssueCardInput input_;
    std::vector<QPushButton*> actions_;
    std::vector<QPushButton*> opens_;
    std::vector<QComboBox*> tonePickers_;
    QToolButton* usesFold_ = nullptr;
    QCheckBox* piano_ = nullptr;
    QPushButton* review_ = nullptr;
};

} // namespace tessaro::app
