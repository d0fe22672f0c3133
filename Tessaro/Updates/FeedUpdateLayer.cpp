#include "Tessaro/Updates/FeedUpdateLayer.h"

#include "Services/AppLocalization.h"
#include "Support/Base64.h"
#include "Support/Files.h"
#include "Tessaro/Updates/AppInfo.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QSettings>

namespace tessaro::app {

namespace {

using UpdateCase = AppUpdateError::Case;
using FetchOutcome = AppUpdateFetch::Outcome;

const QString kAutomaticChecksKey = QStringLiteral("updateAutomaticChecks");
const QString kAutomaticInstallationKey = QStringLiteral("updateAutomaticInstallation");
const QString kLastCheckKey = QStringLiteral("updateLastCheck");
// The package the user skipped: its build and signature. The signature covers the package's bytes and with
// them its signed build, so a skip stands for exactly the offer the user saw and for nothing a feed may
// claim later. Earlier versions kept the feed's claimed build alone under "updateSkippedBuild", which a
// feed claiming a huge build turned into a skip of every genuine update: that key is dropped.
const QString kSkippedPackageKey = QStringLiteral("updateSkippedPackage");
const QString kFormerSkippedBuildKey = QStringLiteral("updateSkippedBuild");
constexpr int kScheduleMilliseconds = 60 * 60 * 1000;
// The first scheduled look waits until the window has settled after the start.
constexpr int kFirstLookMilliseconds = 60 * 1000;
constexpr qint64 kSecondsBetweenChecks = 24 * 60 * 60;

bool isPlainHttps(const QUrl& url) {
    return url.isValid() && url.scheme() == QStringLiteral("https") && !url.host().isEmpty() &&
           url.userInfo().isEmpty();
}

// The skip entry of a feed item.
QString skipEntryOf(const AppUpdateFeedItem& item) {
    return QStringLiteral("%1 %2")
        .arg(item.build)
        .arg(QString::fromStdString(Base64::encode(item.signature)));
}

// Why a fetch did not bring the resource, naming the server that failed.
std::optional<AppUpdateError> fetchFailure(const AppUpdateFetch& fetched) {
    const std::string host = fetched.host.toStdString();
    switch (fetched.outcome) {
    case FetchOutcome::complete:
        return std::nullopt;
    case FetchOutcome::unreachable:
        return AppUpdateError(UpdateCase::serverUnreachable, host);
    case FetchOutcome::insecureRedirect:
        return AppUpdateError(UpdateCase::insecureRedirect, host);
    case FetchOutcome::tooManyRedirects:
        return AppUpdateError(UpdateCase::tooManyRedirects, host);
    case FetchOutcome::redirectLoop:
        return AppUpdateError(UpdateCase::redirectLoop, host);
    case FetchOutcome::httpStatus:
        return AppUpdateError(UpdateCase::httpStatus, host, fetched.status);
    case FetchOutcome::shortBody:
        return AppUpdateError(UpdateCase::shortBody, host);
    case FetchOutcome::bodyTooLarge:
        return AppUpdateError(UpdateCase::bodyTooLarge, host);
    case FetchOutcome::stalled:
        return AppUpdateError(UpdateCase::transferStalled, host);
    case FetchOutcome::deadlineExceeded:
        return AppUpdateError(UpdateCase::feedTooSlow, host);
    case FetchOutcome::notWritten:
        break;
    }
    return AppUpdateError(UpdateCase::downloadFailed);
}

// The same for the feed, which is bounded by the layer and not by an announced length: more than that is
// a feed too large, whatever its server announced.
std::optional<AppUpdateError> feedFetchFailure(const AppUpdateFetch& fetched) {
    if (fetched.outcome == FetchOutcome::bodyTooLarge) {
        return AppUpdateError(UpdateCase::feedTooLarge, fetched.host.toStdString());
    }
    return fetchFailure(fetched);
}

ByteView bytesOf(const QByteArray& bytes) {
    return ByteView(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                    static_cast<std::size_t>(bytes.size()));
}

} // namespace

FeedUpdateLayer::FeedUpdateLayer(AppUpdateConfiguration configuration,
                                 std::unique_ptr<AppUpdateTransport> transport, Installation installation,
                                 std::unique_ptr<QSettings> settings, QObject* parent)
    : AppUpdateLayer(parent), configuration_(std::move(configuration)), transport_(std::move(transport)),
      installation_(std::move(installation)), settings_(std::move(settings)) {
    if (!installation_.home.empty()) {
        // Downloads and stagings of killed runs, and the builds before the running and the current one.
        AppUpdateInstallation::removeStale(installation_.home, installation_.runningBuild);
    }
    settings_->remove(kFormerSkippedBuildKey);
    work_.setMaxThreadCount(1);
    schedule_.setInterval(kScheduleMilliseconds);
    connect(&schedule_, &QTimer::timeout, this, &FeedUpdateLayer::checkIfDue);
}

FeedUpdateLayer::~FeedUpdateLayer() {
    transport_->cancel();
    // A package being staged finishes first; its outcome, posted to this object, is then discarded.
    work_.waitForDone();
}

FeedUpdateLayer::Installation FeedUpdateLayer::runningInstallation() {
    Installation installation;
    const std::optional<std::int64_t> build =
        AppUpdatePackage::buildNumber(AppInfo::buildNumber().toStdString());
    installation.runningBuild = build.value_or(0);
    installation.runningVersion = AppInfo::displayedVersion();
    // The resolved path of the running executable: inside Tessaro's home when it was installed.
    const std::filesystem::path program = QCoreApplication::applicationFilePath().toStdString();
    const std::optional<std::filesystem::path> home = AppUpdateInstallation::homeOf(program);
    // Only the layout the installer writes, the running folder named after the running build, is ever
    // changed; a build tree or an older layout never is.
    if (home && build &&
        program.parent_path().parent_path() == AppUpdateInstallation::buildFolder(*home, *build)) {
        installation.home = *home;
    }
    installation.arguments = QCoreApplication::arguments().mid(1);
    installation.relaunch = [](const std::filesystem::path& started, const QStringList& arguments) {
        QProcess::startDetached(QString::fromStdString(started.string()), arguments);
        QCoreApplication::quit();
    };
    return installation;
}

bool FeedUpdateLayer::automaticallyChecksForUpdates() const {
    return settings_->value(kAutomaticChecksKey, false).toBool();
}

void FeedUpdateLayer::setAutomaticallyChecksForUpdates(bool automatic) {
    if (automatic != automaticallyChecksForUpdates()) {
        settings_->setValue(kAutomaticChecksKey, automatic);
        Q_EMIT flagsChanged();
    }
}

bool FeedUpdateLayer::automaticallyDownloadsUpdates() const {
    return settings_->value(kAutomaticInstallationKey, false).toBool();
}

void FeedUpdateLayer::setAutomaticallyDownloadsUpdates(bool automatic) {
    if (automatic != automaticallyDownloadsUpdates()) {
        settings_->setValue(kAutomaticInstallationKey, automatic);
        Q_EMIT flagsChanged();
    }
}

void FeedUpdateLayer::start() {
    schedule_.start();
    QTimer::singleShot(kFirstLookMilliseconds, this, &FeedUpdateLayer::checkIfDue);
    if (QCoreApplication::instance() != nullptr) {
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
                &FeedUpdateLayer::installAtQuit);
    }
}

void FeedUpdateLayer::checkForUpdates() {
    beginCheck(true);
}

void FeedUpdateLayer::cancelCheck() {
    if (!readingFeed_) {
        return;
    }
    ++generation_;
    transport_->cancel();
    readingFeed_ = false;
    finish();
}

void FeedUpdateLayer::checkIfDue() {
    if (!automaticallyChecksForUpdates() || staged_) {
        return;
    }
    const QDateTime last = settings_->value(kLastCheckKey).toDateTime();
    if (last.isValid() && last.secsTo(QDateTime::currentDateTimeUtc()) < kSecondsBetweenChecks) {
        return;
    }
    beginCheck(false);
}

void FeedUpdateLayer::beginCheck(bool byUser) {
    if (busy_) {
        return;
    }
    if (delegate_ != nullptr) {
        if (const std::optional<AppUpdateFailure> refusal = delegate_->mayCheckForUpdates()) {
            // A scheduled check simply tries again later; the user is told why nothing happens.
            if (byUser) {
                delegate_->updateAborted(*refusal);
            }
            return;
        }
    }
    byUser_ = byUser;
    if (staged_ && byUser) {
        // Fetched already and waiting for the quit: the user's check installs it now.
        const auto installation = [this] { install(true); };
        if (delegate_ == nullptr || !delegate_->shouldPostponeRelaunch(installation)) {
            installation();
        }
        return;
    }
    // Set before the layer says it is busy, so that the one change tells both.
    readingFeed_ = true;
    setBusy(true);
    settings_->setValue(kLastCheckKey, QDateTime::currentDateTimeUtc());
    const quint64 generation = ++generation_;
    AppUpdateRequest request;
    request.url = QUrl(QString::fromStdString(configuration_.feedURL()));
    request.maximumBytes = static_cast<qint64>(AppUpdatePackage::maximumFeedBytes);
    request.deadline = feedDeadline;
    transport_->fetch(std::move(request), [self = QPointer(this), generation](const AppUpdateFetch& fetched) {
        if (self != nullptr && generation == self->generation_) {
            self->readingFeed_ = false;
            Q_EMIT self->flagsChanged();
            self->feedArrived(fetched);
        }
    });
}

std::int64_t FeedUpdateLayer::newestInstalled() const {
    return installation_.home.empty()
               ? installation_.runningBuild
               : AppUpdateInstallation::newestInstalled(installation_.home, installation_.runningBuild);
}

void FeedUpdateLayer::feedArrived(const AppUpdateFetch& fetched) {
    if (const std::optional<AppUpdateError> failure = feedFetchFailure(fetched)) {
        fail(*failure);
        return;
    }
    try {
        item_ = AppUpdatePackage::readFeed(bytesOf(fetched.body));
    } catch (const AppUpdateError& error) {
        fail(error);
        return;
    }
    const QUrl package(QString::fromStdString(item_.url), QUrl::StrictMode);
    if (!isPlainHttps(package)) {
        fail(AppUpdateError(UpdateCase::feedUnreadable));
        return;
    }
    // Another window of an older build may still run after a newer one was installed: what counts is the
    // newest build of the installation, not only the one running here.
    if (item_.build <= newestInstalled()) {
        fail(AppUpdateError(UpdateCase::noNewerVersion));
        return;
    }
    if (installation_.home.empty()) {
        fail(AppUpdateError(UpdateCase::installFailed));
        return;
    }
    try {
        AppUpdateInstallation::checkChangeable(installation_.home);
    } catch (const AppUpdateError& error) {
        fail(error);
        return;
    }
    if (!byUser_) {
        // A skipped package is offered again only to the user's own check.
        if (settings_->value(kSkippedPackageKey).toString() == skipEntryOf(item_)) {
            finish();
            return;
        }
        if (automaticallyDownloadsUpdates()) {
            download(false);
            return;
        }
    }
    if (driver_ == nullptr) {
        // Without windows to ask in, only the user's own check goes on.
        if (byUser_) {
            download(true);
        } else {
            finish();
        }
        return;
    }
    const quint64 generation = generation_;
    driver_->showUpdateFound(offer(), [self = QPointer(this), generation](AppUpdateChoice choice) {
        if (self != nullptr && generation == self->generation_ && self->busy_) {
            self->chosen(choice);
        }
    });
}

void FeedUpdateLayer::chosen(AppUpdateChoice choice) {
    switch (choice) {
    case AppUpdateChoice::install:
        download(true);
        return;
    case AppUpdateChoice::skipVersion:
        settings_->setValue(kSkippedPackageKey, skipEntryOf(item_));
        break;
    case AppUpdateChoice::later:
        break;
    }
    finish();
}

void FeedUpdateLayer::download(bool asked) {
    byUser_ = asked;
    // Inside the home, locked while this process lives: a kill leaves nothing that the next start does
    // not clear, and the package lies on the volume it is unpacked to.
    try {
        downloadFolder_ = std::make_unique<AppUpdateInstallation::Download>(installation_.home);
    } catch (const AppUpdateError& error) {
        fail(error);
        return;
    }
    download_ = std::make_unique<QFile>(QString::fromStdString(downloadFolder_->file().string()));
    if (!download_->open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        fail(AppUpdateError(UpdateCase::downloadFailed));
        return;
    }
    const quint64 generation = generation_;
    downloadShown_ = asked && driver_ != nullptr;
    if (downloadShown_) {
        driver_->showDownloadStarted(offer(), [self = QPointer(this), generation] {
            if (self != nullptr && generation == self->generation_) {
                self->cancelDownload();
            }
        });
    }
    AppUpdateRequest request;
    request.url = QUrl(QString::fromStdString(item_.url), QUrl::StrictMode);
    request.maximumBytes = static_cast<qint64>(item_.length);
    request.expectedBytes = static_cast<qint64>(item_.length);
    request.file = download_.get();
    request.progress = [self = QPointer(this), generation](qint64 received) {
        if (self != nullptr && generation == self->generation_ && self->downloadShown_) {
            self->driver_->showDownloadProgress(received);
        }
    };
    transport_->fetch(std::move(request), [self = QPointer(this), generation](const AppUpdateFetch& fetched) {
        if (self != nullptr && generation == self->generation_) {
            self->packageArrived(fetched);
        }
    });
}

void FeedUpdateLayer::dropDownload() {
    download_.reset();
    downloadFolder_.reset();
}

void FeedUpdateLayer::cancelDownload() {
    ++generation_;
    transport_->cancel();
    dropDownload();
    if (std::exchange(downloadShown_, false) && driver_ != nullptr) {
        driver_->dismissDownload();
    }
    finish();
}

void FeedUpdateLayer::packageArrived(const AppUpdateFetch& fetched) {
    if (std::exchange(downloadShown_, false) && driver_ != nullptr) {
        driver_->dismissDownload();
    }
    if (const std::optional<AppUpdateError> failure = fetchFailure(fetched)) {
        fail(*failure);
        return;
    }
    if (!download_->flush() || download_->size() != static_cast<qint64>(item_.length)) {
        fail(AppUpdateError(UpdateCase::downloadFailed));
        return;
    }
    // Reading, verifying and unpacking up to 512 MiB takes a while: off the interface thread. The work
    // gets copies only; the download stays open until it has ended.
    const quint64 generation = generation_;
    work_.start([this, generation, file = download_->fileName().toStdString(), item = item_,
                 keys = configuration_.publicKeys(), running = installation_.runningBuild,
                 home = installation_.home] {
        std::optional<AppUpdateError> failure;
        try {
            stagePackage(file, item, keys, running, home);
        } catch (const AppUpdateError& error) {
            failure = error;
        } catch (const std::exception&) {
            failure = AppUpdateError(UpdateCase::downloadFailed);
        }
        // The layer waits for this work before it goes, so `this` outlives the call.
        QMetaObject::invokeMethod(
            this,
            [this, generation, failure] {
                if (generation == generation_) {
                    staged(failure);
                }
            },
            Qt::QueuedConnection);
    });
}

void FeedUpdateLayer::stagePackage(const std::filesystem::path& file, const AppUpdateFeedItem& item,
                                   const std::vector<std::string>& keys, std::int64_t runningBuild,
                                   const std::filesystem::path& home) {
    const Bytes package = readWholeFile(file, static_cast<std::size_t>(item.length));
    // Nothing of the package is looked at before its signature is known to be ours.
    if (package.size() != item.length || !AppUpdatePackage::verifySignature(package, item.signature, keys)) {
        throw AppUpdateError(UpdateCase::signatureInvalid);
    }
    // The signed build, not the feed's word, decides whether this is newer: newer than what is installed
    // now, which another program may have changed since the feed was read.
    AppUpdatePackage::checkPackage(package, item, AppUpdateInstallation::newestInstalled(home, runningBuild));
    AppUpdateInstallation::stage(package, home, item.build);
}

void FeedUpdateLayer::staged(const std::optional<AppUpdateError>& failure) {
    dropDownload();
    if (failure) {
        fail(*failure);
        return;
    }
    staged_ = true;
    finish();
    if (!byUser_) {
        return; // installed at quit
    }
    const auto installation = [this] { install(true); };
    if (delegate_ == nullptr || !delegate_->shouldPostponeRelaunch(installation)) {
        installation();
    }
}

void FeedUpdateLayer::installAtQuit() {
    if (!staged_ || !automaticallyDownloadsUpdates()) {
        return;
    }
    const auto installation = [this] { install(false); };
    if (delegate_ == nullptr || !delegate_->shouldPostponeRelaunch(installation)) {
        installation();
    }
}

void FeedUpdateLayer::install(bool relaunch) {
    if (!staged_) {
        return;
    }
    staged_ = false;
    try {
        AppUpdateInstallation::activate(installation_.home, item_.build);
    } catch (const AppUpdateError& error) {
        // Refused under the home's lock (a newer build became current meanwhile, or the staged one is no
        // longer whole): the staged build goes, "current" stays.
        AppUpdateInstallation::discard(installation_.home, item_.build);
        fail(error);
        return;
    }
    if (relaunch && installation_.relaunch) {
        installation_.relaunch(AppUpdateInstallation::startedProgram(installation_.home),
                               installation_.arguments);
    }
}

void FeedUpdateLayer::fail(const AppUpdateError& error) {
    dropDownload();
    if (std::exchange(downloadShown_, false) && driver_ != nullptr) {
        driver_->dismissDownload();
    }
    if (std::exchange(staged_, false) && !installation_.home.empty()) {
        // The staged build did not become current: it goes, and "current" stays as it was.
        AppUpdateInstallation::discard(installation_.home, item_.build);
    }
    // Told before the layer is free again, so that the updater still knows whose check this was.
    if (delegate_ != nullptr) {
        delegate_->updateAborted({QStringLiteral("TessaroUpdate"), error.code(),
                                  QString::fromStdString(AppLocalization::text(
                                      error.description(), AppLocalization::currentLanguage()))});
    }
    finish();
}

void FeedUpdateLayer::finish() {
    setBusy(false);
}

void FeedUpdateLayer::setBusy(bool busy) {
    if (busy_ != busy) {
        busy_ = busy;
        Q_EMIT flagsChanged();
    }
}

AppUpdateOffer FeedUpdateLayer::offer() const {
    AppUpdateOffer offer;
    offer.version = QString::fromStdString(item_.version);
    offer.build = item_.build;
    offer.notes = QString::fromStdString(item_.notes);
    offer.runningVersion = installation_.runningVersion;
    offer.length = static_cast<qint64>(item_.length);
    return offer;
}

} // namespace tessaro::app
