/*
 * Shows an offered version and the progress of its download in two non-modal dialogs.
 * AppUpdateWindows registers itself with the updater, and the update layer then calls it to open,
 * advance and close them. Each dialog holds one callback and empties its member before calling it,
 * so that closing along several paths, or again from inside the callback, cannot run it twice. The
 * dialogs delete themselves when closed, which is why they are tracked through QPointer and tested
 * before use.
 */
#include "Tessaro/Updates/AppUpdateWindows.h"

#include "Tessaro/Common/LocalizedText.h"
#include "Tessaro/Common/StudioTheme.h"
#include "Tessaro/Samples/SampleMemoryFigures.h"
#include "Tessaro/Updates/AppUpdater.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace tessaro::app {

namespace {

constexpr int kUpdateIconPixels = 64;
constexpr int kUpdateWindowGap = 16;
constexpr int kAvailableWidth = 560;
constexpr int kAvailableHeight = 420;
constexpr int kDownloadWidth = 460;
constexpr int kUpdateWindowHeadingPixels = 15;
constexpr int kUpdateWindowTextPixels = 12;
// The progress bar counts in thousandths, so that a package of any size fits its int range.
constexpr int kProgressSteps = 1000;

QLabel* iconLabel(QWidget* parent) {
    auto* icon = new QLabel(parent);
    icon->setPixmap(StudioTheme::applicationIcon().pixmap(kUpdateIconPixels, kUpdateIconPixels));
    icon->setAlignment(Qt::AlignTop);
    return icon;
}

// A label for texts that may carry what the feed says: shown as plain text, never as markup.
QLabel* plainLabel(QWidget* parent, int pixelSize, QFont::Weight weight = QFont::Normal) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(StudioTheme::font(pixelSize, weight));
    return label;
}

} // namespace

// `reply` is moved into the dialog, which from then on owes exactly one answer: a button gives it,
// or else the closing of the dialog does.
AppUpdateAvailableDialog::AppUpdateAvailableDialog(const AppUpdateOffer& offer,
                                                   std::function<void(AppUpdateChoice)> reply,
                                                   QWidget* parent)
    : QDialog(parent), reply_(std::move(reply)),
      heading_(plainLabel(this, kUpdateWindowHeadingPixels, QFont::DemiBold)),
      notes_(new QPlainTextEdit(this)), install_(new QPushButton(this)), later_(new QPushButton(this)),
      skip_(new QPushButton(this)) {
    setObjectName(QStringLiteral("updateAvailable"));
    setWindowTitle(localized(std::string_view("Update verfügbar")));
    resize(kAvailableWidth, kAvailableHeight);

    // localized() receives the finished sentence with the version already filled in, not the
    // pattern with its placeholder.
    heading_->setText(localized(QStringLiteral("Tessaro %1 ist verfügbar.").arg(offer.version)));
    auto* question = plainLabel(this, kUpdateWindowTextPixels);
    question->setText(localized(
        QStringLiteral("Installiert ist Version %1. Möchtest du das Update jetzt laden und installieren?")
            .arg(offer.runningVersion)));
    StudioTheme::useSecondaryText(question);
    auto* notesTitle = plainLabel(this, kUpdateWindowTextPixels, QFont::DemiBold);
    notesTitle->setText(localized(std::string_view("Versionshinweise")));
    notes_->setReadOnly(true);
    notes_->setObjectName(QStringLiteral("updateNotes"));
    // The notes come from the feed, so they are set as plain text. Empty notes are replaced by a
    // sentence, so that the field does not look as if loading had failed.
    notes_->setPlainText(offer.notes.isEmpty() ? localized(std::string_view(
                                                     "Für diese Version liegen keine Versionshinweise vor."))
                                               : offer.notes);

    skip_->setText(localized(std::string_view("Diese Version überspringen")));
    later_->setText(localized(std::string_view("Später")));
    install_->setText(localized(std::string_view("Installieren")));
    StudioTheme::useProminentStyle(install_);
    // Enter therefore means install, while Escape goes through reject() and means later.
    install_->setDefault(true);

    auto* text = new QVBoxLayout();
    text->setSpacing(8);
    text->addWidget(heading_);
    text->addWidget(question);
    text->addSpacing(4);
    text->addWidget(notesTitle);
    // The stretch factor gives the notes all the extra height when the window is enlarged.
    text->addWidget(notes_, 1);
    auto* top = new QHBoxLayout();
    top->setSpacing(kUpdateWindowGap);
    top->addWidget(iconLabel(this), 0, Qt::AlignTop);
    top->addLayout(text, 1);
    auto* buttons = new QHBoxLayout();
    buttons->addWidget(skip_);
    buttons->addStretch(1);
    buttons->addWidget(later_);
    buttons->addWidget(install_);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 16);
    column->setSpacing(kUpdateWindowGap);
    column->addLayout(top, 1);
    column->addLayout(buttons);

    connect(install_, &QPushButton::clicked, this, [this] {
        // The answer has to come before accept(). accept() emits finished, whose handler answers
        // `later`; by then the reply is used up and that second answer does nothing. In the
        // reverse order every installation would be reported as `later`.
        answer(AppUpdateChoice::install);
        accept();
    });
    connect(skip_, &QPushButton::clicked, this, [this] {
        answer(AppUpdateChoice::skipVersion);
        accept();
    });
    // Gives no answer itself: reject() emits finished, and the handler below answers.
    connect(later_, &QPushButton::clicked, this, &QDialog::reject);
    // Closed any other way (the window's close button, Escape): later.
    connect(this, &QDialog::finished, this, [this] { answer(AppUpdateChoice::later); });
}

void AppUpdateAvailableDialog::answer(AppUpdateChoice choice) {
    // The exchange empties reply_ before the call, so a second answer, even one made from within
    // the reply, finds nothing to run. The local copy keeps the callback alive meanwhile, whatever
    // happens to the member.
    if (const std::function<void(AppUpdateChoice)> reply = std::exchange(reply_, nullptr)) {
        reply(choice);
    }
}

// The length is raised to at least 1 because showProgress() divides by it, and an offer without a
// size carries 0.
AppUpdateDownloadDialog::AppUpdateDownloadDialog(const AppUpdateOffer& offer, std::function<void()> cancel,
                                                 QWidget* parent)
    : QDialog(parent), cancelDownload_(std::move(cancel)), length_(std::max<qint64>(offer.length, 1)),
      progress_(new QProgressBar(this)), amount_(plainLabel(this, kUpdateWindowTextPixels)),
      cancel_(new QPushButton(this)) {
    setObjectName(QStringLiteral("updateDownload"));
    setWindowTitle(localized(std::string_view("Update wird geladen")));
    setMinimumWidth(kDownloadWidth);

    auto* heading = plainLabel(this, kUpdateWindowHeadingPixels, QFont::DemiBold);
    heading->setText(localized(QStringLiteral("Tessaro %1 wird geladen …").arg(offer.version)));
    progress_->setRange(0, kProgressSteps);
    progress_->setValue(0);
    progress_->setTextVisible(false);
    StudioTheme::useSecondaryText(amount_);
    cancel_->setText(localized(std::string_view("Abbrechen")));

    auto* text = new QVBoxLayout();
    text->setSpacing(8);
    text->addWidget(heading);
    text->addWidget(progress_);
    text->addWidget(amount_);
    auto* top = new QHBoxLayout();
    top->setSpacing(kUpdateWindowGap);
    top->addWidget(iconLabel(this), 0, Qt::AlignTop);
    top->addLayout(text, 1);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    buttons->addWidget(cancel_);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 16);
    column->setSpacing(kUpdateWindowGap);
    column->addLayout(top);
    column->addLayout(buttons);

    // reject() is virtual, so naming the base's slot still runs the override below. The close
    // button and Escape arrive there too, which makes all three cancel the download.
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    // Fills the amount label before the first piece arrives; it would otherwise stand empty.
    showProgress(0);
}

// Counts outside the range are clamped: a negative one shows as 0, and one beyond the announced
// length leaves the bar full.
void AppUpdateDownloadDialog::showProgress(qint64 received) {
    const qint64 shown = std::clamp<qint64>(received, 0, length_);
    // Multiplied before dividing, as the integer quotient alone would be 0 until the end. With
    // 12,000,000 of 48,000,000 bytes this is 12,000,000,000 / 48,000,000 = 250, a quarter of the
    // bar. The product does not fit an int, so the cast comes last.
    progress_->setValue(static_cast<int>(shown * kProgressSteps / length_));
    amount_->setText(
        localized(QStringLiteral("%1 von %2 geladen")
                      .arg(SampleMemoryFigures::megabytes(shown), SampleMemoryFigures::megabytes(length_))));
}

// The callback is dropped first, so that no later way of closing can cancel a download that has
// ended. A dialog the user has closed already may still exist until its deferred deletion; the
// visibility test leaves that one alone.
void AppUpdateDownloadDialog::finish() {
    cancelDownload_ = nullptr;
    if (isVisible()) {
        accept();
    }
}

// Takes the callback out, closes, and only then cancels. If cancelling leads back to
// dismissDownload(), finish() meets a hidden dialog and an empty callback and does nothing. After
// finish() the callback is null, and this merely closes.
void AppUpdateDownloadDialog::reject() {
    const std::function<void()> cancel = std::exchange(cancelDownload_, nullptr);
    QDialog::reject();
    if (cancel) {
        cancel();
    }
}

// A child of the window, so it is destroyed with it at the latest. The updater has to be alive at
// that point because the destructor still calls it.
AppUpdateWindows::AppUpdateWindows(QWidget& window, AppUpdater& updater)
    : QObject(&window), window_(window), updater_(updater) {
    updater_.setUserDriver(this);
}

AppUpdateWindows::~AppUpdateWindows() {
    // Without this the update layer would keep a pointer to a destroyed driver.
    updater_.setUserDriver(nullptr);
}

void AppUpdateWindows::showUpdateFound(const AppUpdateOffer& offer,
                                       std::function<void(AppUpdateChoice)> reply) {
    if (available_ != nullptr) {
        // Closing the older offer answers it with `later`, so its reply is not left open when the
        // new one takes its place.
        available_->close();
    }
    available_ = new AppUpdateAvailableDialog(offer, std::move(reply), &window_);
    available_->setAttribute(Qt::WA_DeleteOnClose);
    // show() does not wait for the user. The layer gets control back at once, and the choice
    // reaches it later through `reply`.
    available_->show();
    available_->raise();
    available_->activateWindow();
}

void AppUpdateWindows::showDownloadStarted(const AppUpdateOffer& offer, std::function<void()> cancel) {
    if (download_ != nullptr) {
        // finish() rather than close(): closing would run the old dialog's cancel callback, which
        // could stop the download now beginning.
        download_->finish();
    }
    download_ = new AppUpdateDownloadDialog(offer, std::move(cancel), &window_);
    download_->setAttribute(Qt::WA_DeleteOnClose);
    download_->show();
    download_->raise();
}

void AppUpdateWindows::showDownloadProgress(qint64 received) {
    // The user may have closed the window while pieces were still arriving; those are ignored.
    if (download_ != nullptr) {
        download_->showProgress(received);
    }
}

void AppUpdateWindows::dismissDownload() {
    if (download_ != nullptr) {
        download_->finish();
    }
}

} // namespace tessaro::app
