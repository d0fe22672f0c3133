/*
 * Mirrors the TaskRunner in one row: its signals for loading, progress and status each lead to a
 * slot that reads or shows the runner's present state. The loading state switches the busy and
 * idle symbols and the cancel button, while the progress bar follows the optional progress value
 * on its own. The cancel button calls the runner directly, and the row changes when the runner's
 * signals come back.
 */
#include "Tessaro/Shell/WorkspaceStatusBar.h"

#include "Tessaro/Common/BusyIndicator.h"
#include "Tessaro/Common/LocalizedText.h"
#include "Tessaro/Common/StudioTheme.h"
#include "Tessaro/Updates/AppInfo.h"

#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>

namespace tessaro::app {

namespace {

constexpr int kStatusLines = 2;
constexpr int kProgressWidth = 220;

} // namespace

WorkspaceStatusBar::WorkspaceStatusBar(TaskRunner& tasks, QWidget* parent)
    : QWidget(parent), tasks_(tasks), version_(new QLabel(this)), busy_(new BusyIndicator(this)),
      idle_(new QLabel(this)), status_(new QLabel(this)), progress_(new QProgressBar(this)),
      cancel_(new QPushButton(this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 10, 20, 10);
    row->setSpacing(8);

    QFont versionFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    versionFont.setPixelSize(11);
    versionFont.setWeight(QFont::Medium);
    version_->setFont(versionFont);
    StudioTheme::useSecondaryText(version_);
    row->addWidget(version_);

    QFrame* divider = StudioTheme::dividerLine(Qt::Vertical, this);
    divider->setFixedHeight(14);
    row->addWidget(divider);

    // The disabled rendering of the symbol gives the idle mark its subdued look.
    idle_->setPixmap(StudioTheme::symbol({"dialog-information"}, QStyle::SP_MessageBoxInformation)
                         .pixmap(14, 14, QIcon::Disabled));
    // refreshBusy shows one of these two at a time, so they take turns at the same place in the
    // row.
    row->addWidget(busy_);
    row->addWidget(idle_);

    status_->setFont(StudioTheme::font(12));
    status_->setWordWrap(true);
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Caps the wrapped text: at a line spacing of 15 pixels the label grows to 30 and no further,
    // so a long status cannot push the bar higher.
    status_->setMaximumHeight(QFontMetrics(status_->font()).lineSpacing() * kStatusLines);
    status_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    row->addWidget(status_, 1);

    progress_->setObjectName(QStringLiteral("progressBar"));
    progress_->setFixedWidth(kProgressWidth);
    progress_->setTextVisible(true);
    row->addWidget(progress_);

    cancel_->setObjectName(QStringLiteral("cancelButton"));
    row->addWidget(cancel_);
    connect(cancel_, &QPushButton::clicked, &tasks_, &TaskRunner::cancelWorkspaceTasks);

    connect(&tasks_, &TaskRunner::loadingChanged, this, &WorkspaceStatusBar::refreshBusy);
    connect(&tasks_, &TaskRunner::progressChanged, this, &WorkspaceStatusBar::refreshProgress);
    connect(&tasks_, &TaskRunner::statusChanged, this,
            [this](const QString& status) { status_->setText(localized(status)); });
    // Signals report changes only, so these two calls set the texts and visibility for the state
    // the runner is in now.
    retranslate();
    refreshBusy();
}

void WorkspaceStatusBar::retranslate() {
    version_->setText(localized(QStringLiteral("Version %1").arg(AppInfo::displayedVersion())));
    version_->setToolTip(localized(QStringLiteral("Build %1").arg(AppInfo::buildNumber())));
    cancel_->setText(localized(std::string_view("Abbrechen")));
    // The runner keeps the untranslated status, so it can be translated again after a language
    // change.
    status_->setText(localized(tasks_.status()));
    refreshProgress();
}

void WorkspaceStatusBar::refreshBusy() {
    const bool loading = tasks_.loading();
    busy_->setVisible(loading);
    idle_->setVisible(!loading);
    cancel_->setVisible(loading);
}

void WorkspaceStatusBar::refreshProgress() {
    const std::optional<TaskProgress>& progress = tasks_.progress();
    progress_->setVisible(progress.has_value());
    if (!progress) {
        return;
    }
    // A total of 128 with 37 done fills 37 of 128 parts; a total of 0 gives the range 0 to 0,
    // which Qt draws as a busy bar.
    progress_->setRange(0, static_cast<int>(progress->total));
    progress_->setValue(static_cast<int>(progress->done));
    progress_->setFormat(localized(progress->text));
}

void WorkspaceStatusBar::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), StudioTheme::withOpacity(StudioTheme::surface(), 0.5));
}

} // namespace tessaro::app
