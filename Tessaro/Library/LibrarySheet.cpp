/*
 * Builds the common parts of a sheet inside a dialog and keeps them in step with running work. A
 * derived sheet calls beginColumn, addUse for its uses and addErrorAndProgress, and then start;
 * the first three store the widgets that refreshCommon later shows, hides and enables. After
 * start, a signal from the task runner or the presenter leads to the derived refresh, and the
 * dialog's events pass through eventFilter first.
 */
#include "Tessaro/Library/LibrarySheet.h"

#include "Target/TargetUsageAddress.h"
#include "Tessaro/Common/BusyIndicator.h"
#include "Tessaro/Common/LocalizedText.h"
#include "Tessaro/Common/StudioTheme.h"
#include "Tessaro/Workspace/WorkspaceSheets.h"

#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QStringList>
#include <QPushButton>
#include <QVBoxLayout>

namespace tessaro::app {

namespace {

constexpr int kLibrarySheetMargin = 24;

} // namespace

QString libraryAddressLabel(const PCGObjectAddress& address) {
    return QString::fromStdString(TargetUsageAddress::primary(address).label());
}

LibrarySheet::LibrarySheet(QDialog& dialog, LibraryEditing& editing, WorkspacePresenter& presenter,
                           TaskRunner& tasks)
    : QWidget(&dialog), dialog_(dialog), editing_(editing), presenter_(presenter), tasks_(tasks) {}

// Has to come last, because it refreshes at once: a refresh that calls refreshCommon dereferences
// the error, progress and cancel pointers, which stay null until beginColumn and
// addErrorAndProgress have run.
void LibrarySheet::start() {
    connect(&tasks_, &TaskRunner::loadingChanged, this, [this] { refresh(); });
    connect(&presenter_, &WorkspacePresenter::presentationChanged, this, [this] { refresh(); });
    dialog_.installEventFilter(this);
    refresh();
}

// Installs the column as this widget's own layout. A widget holds one layout, so a sheet calls
// this once.
QVBoxLayout* LibrarySheet::beginColumn(const QString& title, std::function<void()> cancel) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kLibrarySheetMargin, kLibrarySheetMargin, kLibrarySheetMargin, kLibrarySheetMargin);
    column->setSpacing(16);
    auto* header = new QHBoxLayout();
    auto* heading = new QLabel(title, this);
    heading->setObjectName(QStringLiteral("librarySheetTitle"));
    heading->setFont(StudioTheme::font(20, QFont::Bold));
    cancel_ = new QPushButton(localized(std::string_view("Abbrechen")), this);
    header->addWidget(heading);
    header->addStretch(1);
    header->addWidget(cancel_);
    column->addLayout(header);
    // The callback must not be empty: calling an empty std::function throws.
    connect(cancel_, &QPushButton::clicked, this, [cancel = std::move(cancel)] { cancel(); });
    return column;
}

// The physical owner's address, where the reference has one, takes precedence over the address of
// the owner itself.
void LibrarySheet::addUse(QVBoxLayout& rows, QWidget& list, const LibraryReference& reference,
                          const QString& detail, std::function<void()> open) {
    auto* row = new QHBoxLayout();
    auto* lines = new QVBoxLayout();
    lines->setSpacing(3);
    // The user's own address and name, verbatim; an unnamed user shows its address alone.
    QStringList user{libraryAddressLabel(reference.physicalOwner.value_or(reference.owner.address)),
                     QString::fromStdString(reference.name)};
    // A null QString compares equal to an empty one, so this drops an empty part before the join,
    // which would otherwise leave a dangling separator.
    user.removeAll(QString());
    lines->addWidget(new QLabel(user.join(QStringLiteral(" · ")), &list));
    auto* second = new QLabel(detail, &list);
    second->setFont(StudioTheme::font(11));
    StudioTheme::useSecondaryText(second);
    // Each call adds one entry to details_ and one to opens_, so the same index in both lists
    // belongs to the same use.
    details_.push_back(second);
    lines->addWidget(second);
    row->addLayout(lines);
    row->addStretch(1);
    auto* button = new QPushButton(localized(std::string_view("Öffnen")), &list);
    connect(button, &QPushButton::clicked, this, [open = std::move(open)] { open(); });
    opens_.push_back(button);
    row->addWidget(button);
    rows.addLayout(row);
}

void LibrarySheet::addErrorAndProgress(QVBoxLayout& column, const QString& progress) {
    error_ = new QLabel(this);
    error_->setWordWrap(true);
    error_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    paintWarning(*error_);
    column.addWidget(error_);
    // The indicator and its text sit in one widget, so a single setVisible call switches both.
    progress_ = new QWidget(this);
    auto* row = new QHBoxLayout(progress_);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new BusyIndicator(progress_));
    row->addWidget(new QLabel(progress, progress_));
    row->addStretch(1);
    column.addWidget(progress_);
}

void LibrarySheet::refreshCommon(bool busy) {
    const std::optional<QString>& error = presenter_.libraryEditError();
    error_->setVisible(error.has_value());
    error_->setText(error.value_or(QString()));
    progress_->setVisible(busy);
    cancel_->setEnabled(!busy);
    for (QPushButton* open : opens_) {
        open->setEnabled(!busy);
    }
}

// Changes a copy of the label's palette and sets it back, so the other colour roles stay as they
// were.
void LibrarySheet::paintWarning(QLabel& label) {
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, StudioTheme::warning());
    label.setPalette(palette);
}

// Returning true swallows the event before the dialog handles it. That takes all four conditions;
// a key press that refuseSheetDismissal does not refuse still reaches the dialog while work runs.
bool LibrarySheet::eventFilter(QObject* watched, QEvent* event) {
    // Only a dismissal asks whether work runs: the dialog still gets events while the window is torn down.
    const bool dismissal = event->type() == QEvent::KeyPress || event->type() == QEvent::Close;
    if (watched == &dialog_ && dismissal && tasks_.loading() && refuseSheetDismissal(*event)) {
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tessaro::app
