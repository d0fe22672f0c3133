/*
 * Runs an update check as a chain of callbacks: a timer or the user starts it, the feed answer is
 * compared with the running build, the package is downloaded, verified and unpacked beside the
 * prefix, and the prefix is then replaced at once or at quit. One busy flag admits a single check
 * at a time, and a chain ends through finish() or fail(), which both clear it. The staged flag
 * links the two halves: it is set once unpacking succeeded, and without it nothing is installed.
 * Timers and the quit hook are connected to the application only by start().
 */
#include "Tessaro/Controllers/FeedUpdateLayer.h"

#include "Services/AppLocalization.h"
#include "Support/Files.h"
#include "Tessaro/Controllers/AppInfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryFile>

namespace tessaro::app {

namespace {

const QString kAutomaticChecksKey = QStringLiteral("updateAutomaticChecks");
const QString kAutomaticInstallationKey = QStringLiteral("updateAutomaticInstallation");
const QString kLastCheckKey = QStringLiteral("updateLastCheck");
// The timer looks hourly although checks are a day apart, so in a program left running a check is
// made within about an hour of falling due.
constexpr int kScheduleMilliseconds = 60 * 60 * 1000;
// The first scheduled look waits until the window has settled after the start.
constexpr int kFirstLookMilliseconds = 60 * 1000;
constexpr qint64 kSecondsBetweenChecks = 24 * 60 * 60;

// Refuses http and file addresses, addresses without a host, and those carrying a user name or
// password. Applied to the package address, which comes from the feed.
bool isPlainHttps(const QUrl& url) {
    return url.isValid() && url.scheme() == QStringLiteral("https") && !url.host().isEmpty() &&
           url.userInfo().isEmpty();
}

} // namespace

FeedUpdateLayer::FeedUpdateLayer(AppUpdateConfiguration configuration,
                                 std::unique_ptr<AppUpdateTransport> transport, Installation installation,
                                 std::unique_ptr<QSettings> settings, QObject* parent)
    : AppUpdateLayer(parent), configuration_(std::move(configuration)), transport_(std::move(transport)),
      installation_(std::move(installation)), settings_(std::move(settings)) {
    // runningInstallation() leaves the folder empty, so the running program downloads to the
    // system's temporary folder.
    if (installation_.downloadFolder.isEmpty()) {
        installation_.downloadFolder = QDir::tempPath();
    }
    if (!installation_.prefix.empty()) {
        // An update unpacked in an earlier run and never put in place is not trusted to be current.
        std::error_code ignored;
        // The error code overload keeps a folder that cannot be removed from throwing out of the
        // constructor.
        std::filesystem::remove_all(AppUpdatePackage::stagingFolder(installation_.prefix), ignored);
    }
    schedule_.setInterval(kScheduleMilliseconds);
    connect(&schedule_, &QTimer::timeout, this, &FeedUpdateLayer::checkIfDue);
}

FeedUpdateLayer::~FeedUpdateLayer() = default;

// A program at /opt/app/bin/Tessaro yields the prefix /opt/app and the program bin/Tessaro. In any
// other folder the prefix stays empty, and feedArrived() then stops before downloading.
FeedUpdateLayer::Installation FeedUpdateLayer::runningInstallation() {
    Installation installation;
    const QFileInfo program(QCoreApplication::applicationFilePath());
    QDir folder = program.absoluteDir();
    // Only an installed layout ("<prefix>/bin/<program>") is replaced; a build folder never is.
    if (folder.dirName() == QStringLiteral("bin") && folder.cdUp()) {
        installation.prefix = folder.absolutePath().toStdString();
        installation.program = std::filesystem::path("bin") / program.fileName().toStdString();
    }
    installation.arguments = QCoreApplication::arguments().mid(1);
    bool numeric = false;
    const qint64 build = AppInfo::buildNumber().toLongLong(&numeric);
    // A build number that does not read as an integer counts as 0, so a feed offering build 1 or
    // higher is newer.
    installation.runningBuild = numeric ? build : 0;
    installation.relaunch = [](const std::filesystem::path& program, const QStringList& arguments) {
        QProcess::startDetached(QString::fromStdString(program.string()), arguments);
        QCoreApplication::quit();
    };
    return installation;
}

// Off until switched on: a missing setting reads as false.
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

void FeedUpdateLayer::checkIfDue() {
    if (!automaticallyChecksForUpdates() || staged_) {
        return;
    }
    const QDateTime last = settings_->value(kLastCheckKey).toDateTime();
    // 23 hours after the last check, 82800 seconds are below 86400 and nothing happens; at exactly
    // 24 hours the check runs. Without a stored time it runs at once.
    if (last.isValid() && last.secsTo(QDateTime::currentDateTimeUtc()) < kSecondsBetweenChecks) {
        return;
    }
    beginCheck(false);
}

// Both guards come before any state changes, so a check that is turned away leaves the origin, the
// stored time and the number of the running one alone.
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
    setBusy(true);
    // Stored before the answer is known, so a failed check also counts and the schedule waits a
    // full day before trying again.
    settings_->setValue(kLastCheckKey, QDateTime::currentDateTimeUtc());
    const quint64 generation = ++generation_;
    transport_->fetch(QUrl(QString::fromStdString(configuration_.feedURL())),
                      static_cast<qint64>(AppUpdatePackage::maximumFeedBytes), nullptr,
                      [this, generation](bool complete, const QByteArray& body) {
                          if (generation == generation_) {
                              feedArrived(complete, body);
                          }
                      });
}

void FeedUpdateLayer::feedArrived(bool complete, const QByteArray& body) {
    if (!complete) {
        fail(AppUpdateError::Case::feedUnreadable);
        return;
    }
    try {
        item_ = AppUpdatePackage::readFeed(
            ByteView(reinterpret_cast<const std::uint8_t*>(body.constData()), static_cast<std::size_t>(body.size())));
    } catch (const AppUpdateError& error) {
        fail(error.errorCase());
        return;
    }
    const QUrl package(QString::fromStdString(item_.url), QUrl::StrictMode);
    // An address that strict parsing rejects is invalid and ends here too, reported as an
    // unreadable feed.
    if (!isPlainHttps(package)) {
        fail(AppUpdateError::Case::feedUnreadable);
        return;
    }
    // An equal build is not newer: running 120, a feed with 120 stops here and 121 goes on.
    if (item_.build <= installation_.runningBuild) {
        fail(AppUpdateError::Case::noNewerVersion);
        return;
    }
    if (installation_.prefix.empty()) {
        fail(AppUpdateError::Case::installFailed);
        return;
    }
    if (!byUser_ && !automaticallyDownloadsUpdates()) {
        // Without automatic installation only the user's own check fetches a package.
        finish();
        return;
    }
    // The transport writes through a plain pointer to this file, so download_ must keep it alive
    // until the answer arrives. Destroying the object also deletes the file on disk.
    download_ = std::make_unique<QTemporaryFile>(
        QDir(installation_.downloadFolder).filePath(QStringLiteral("Tessaro-Update-XXXXXX.tar")));
    if (!download_->open()) {
        fail(AppUpdateError::Case::downloadFailed);
        return;
    }
    const quint64 generation = generation_;
    transport_->fetch(package, static_cast<qint64>(item_.length), download_.get(),
                      [this, generation](bool complete, const QByteArray&) {
                          if (generation == generation_) {
                              packageArrived(complete);
                          }
                      });
}

void FeedUpdateLayer::packageArrived(bool complete) {
    // The flush hands Qt's buffered bytes to the system, since the file is read again below by its
    // name and not through this object.
    if (!complete || !download_->flush() || download_->size() != static_cast<qint64>(item_.length)) {
        fail(AppUpdateError::Case::downloadFailed);
        return;
    }
    Bytes package;
    try {
        package = readWholeFile(download_->fileName().toStdString(), static_cast<std::size_t>(item_.length));
    } catch (const std::exception&) {
        fail(AppUpdateError::Case::downloadFailed);
        return;
    }
    // From here on only the bytes in memory count: the signature is checked over the same buffer
    // that is unpacked.
    download_.reset();
    // Nothing of the package is looked at before its signature is known to be ours.
    if (package.size() != item_.length ||
        !AppUpdatePackage::verifySignature(package, item_.signature, configuration_.publicKey())) {
        fail(AppUpdateError::Case::signatureInvalid);
        return;
    }
    const std::filesystem::path staging = AppUpdatePackage::stagingFolder(installation_.prefix);
    std::error_code ignored;
    // Clears what an earlier check unpacked, so files of two packages cannot mix.
    std::filesystem::remove_all(staging, ignored);
    try {
        AppUpdatePackage::unpack(package, staging);
    } catch (const AppUpdateError& error) {
        fail(error.errorCase());
        return;
    }
    staged_ = true;
    // Ends the busy state before the delegate is asked, because a postponed installation may wait
    // long and further checks stay possible meanwhile.
    finish();
    if (!byUser_) {
        return; // installed at quit
    }
    // The delegate may keep this function and call it later. It holds a bare pointer to this
    // object, so it must not be called after the layer is gone.
    const auto installation = [this] { install(true); };
    if (delegate_ == nullptr || !delegate_->shouldPostponeRelaunch(installation)) {
        installation();
    }
}

// Also covers an update from the user's own check whose relaunch is still postponed, as the origin
// is not looked at. The delegate can hold it back here as well.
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
    // Cleared first, so a second call of a kept function does nothing, and neither does
    // installAtQuit() when the relaunch below makes the application quit.
    staged_ = false;
    try {
        AppUpdatePackage::replacePrefix(installation_.prefix, AppUpdatePackage::stagingFolder(installation_.prefix));
    } catch (const AppUpdateError& error) {
        fail(error.errorCase());
        return;
    }
    if (relaunch && installation_.relaunch) {
        // The program must be a relative path; joining an absolute one would discard the prefix.
        installation_.relaunch(installation_.prefix / installation_.program, installation_.arguments);
    }
}

// Also drops an update staged by an earlier check, whose folder a later check may already have
// cleared or half overwritten, so the flag never outlives its files.
void FeedUpdateLayer::fail(AppUpdateError::Case errorCase) {
    download_.reset();
    if (staged_ || errorCase == AppUpdateError::Case::installFailed) {
        staged_ = false;
        if (!installation_.prefix.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(AppUpdatePackage::stagingFolder(installation_.prefix), ignored);
        }
    }
    // Precedes the report, so the delegate already finds the layer ready for a new check.
    finish();
    if (delegate_ != nullptr) {
        const AppUpdateError error(errorCase);
        delegate_->updateAborted(
            {QStringLiteral("TessaroUpdate"), error.code(),
             QString::fromStdString(AppLocalization::text(error.description(), AppLocalization::currentLanguage()))});
    }
}

void FeedUpdateLayer::finish() {
    setBusy(false);
}

// Signals only a real change; canCheckForUpdates() is derived from this flag, so listeners read it
// anew.
void FeedUpdateLayer::setBusy(bool busy) {
    if (busy_ != busy) {
        busy_ = busy;
        Q_EMIT flagsChanged();
    }
}

} // namespace tessaro::app
