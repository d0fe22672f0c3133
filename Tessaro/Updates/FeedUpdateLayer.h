#pragma once

#include "Services/AppUpdateConfiguration.h"
#include "Services/AppUpdateInstallation.h"
#include "Services/AppUpdatePackage.h"
#include "Tessaro/Updates/AppUpdateLayer.h"

#include <QDateTime>
#include <QStringList>
#include <QThreadPool>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <memory>

class QFile;
class QSettings;

namespace tessaro::app {

// The update layer of our own: it reads the feed of the configured address and, when it offers a newer
// build than both the running one and the installation's current one, and the installation can be changed
// by this user, shows "Update verfügbar" (through the user driver). On "Installieren" it fetches the
// package into a hidden download folder of Tessaro's home with the download window open and then, on a
// thread of its own, verifies its Ed25519 signature against the configured keys before it looks at a single
// entry, checks that the package's own signed build is newer than what is installed and is the one offered,
// unpacks it into a build folder of the home and, once the program lets it, switches "current" to it (if no
// other program installed a newer build meanwhile) and starts the new program with the same arguments.
// Nothing outside the home is ever written (see AppUpdateInstallation). With automatic installation a
// scheduled check fetches what it found without asking and installs it when the application quits, without
// a relaunch. Automatic checks run at most once a day; the package the user skipped is passed over by
// them. Interface thread only.
class FeedUpdateLayer final : public AppUpdateLayer {
    Q_OBJECT

public:
    // Where the running program is installed and how it is started again.
    struct Installation {
        // Tessaro's home ("<prefix>/lib/tessaro"); empty when the program does not run from an installed
        // layout, and then nothing is installed.
        std::filesystem::path home;
        // The arguments the program was started with, without the program itself.
        QStringList arguments;
        // The build now running ("CFBundleVersion"); a feed must offer a greater one.
        std::int64_t runningBuild = 0;
        // The version now running, for the windows.
        QString runningVersion;
        // Starts `program` with `arguments` and ends this process; replaced in tests.
        std::function<void(const std::filesystem::path& program, const QStringList& arguments)> relaunch;
    };

    // The whole time a feed may take to arrive: it is one small object.
    static constexpr std::chrono::seconds feedDeadline{30};

    // The settings live in `settings` ("updateAutomaticChecks", "updateAutomaticInstallation",
    // "updateLastCheck", "updateSkippedPackage").
    FeedUpdateLayer(AppUpdateConfiguration configuration, std::unique_ptr<AppUpdateTransport> transport,
                    Installation installation, std::unique_ptr<QSettings> settings,
                    QObject* parent = nullptr);
    ~FeedUpdateLayer() override;

    // The installation of the running program: its home when it runs from one (AppUpdateInstallation).
    static Installation runningInstallation();

    void setDelegate(AppUpdateLayerDelegate* delegate) override { delegate_ = delegate; }
    void setUserDriver(AppUpdateUserDriver* driver) override { driver_ = driver; }
    bool canCheckForUpdates() const override { return !busy_; }
    bool automaticallyChecksForUpdates() const override;
    void setAutomaticallyChecksForUpdates(bool automatic) override;
    bool automaticallyDownloadsUpdates() const override;
    void setAutomaticallyDownloadsUpdates(bool automatic) override;
    void start() override;
    void checkForUpdates() override;
    bool readingFeed() const override { return readingFeed_; }
    void cancelCheck() override;

    // A scheduled check, when automatic checks are on and the last one is a day old.
    void checkIfDue();
    // At quit, with automatic installation: an update found and staged by a scheduled check becomes the
    // current build unless the program holds it back.
    void installAtQuit();
    bool hasStagedUpdate() const noexcept { return staged_; }

private:
    void beginCheck(bool byUser);
    void feedArrived(const AppUpdateFetch& fetched);
    void chosen(AppUpdateChoice choice);
    void download(bool shown);
    void cancelDownload();
    void packageArrived(const AppUpdateFetch& fetched);
    // Reads the downloaded package, verifies it and stages it in the home; throws AppUpdateError. Runs on
    // the work pool.
    static void stagePackage(const std::filesystem::path& file, const AppUpdateFeedItem& item,
                             const std::vector<std::string>& keys, std::int64_t runningBuild,
                             const std::filesystem::path& home);
    // The newest build installed or running now.
    std::int64_t newestInstalled() const;
    // Drops the download and its folder.
    void dropDownload();
    // Back on the interface thread once the package was staged or refused.
    void staged(const std::optional<AppUpdateError>& failure);
    void install(bool relaunch);
    void fail(const AppUpdateError& error);
    void finish();
    void setBusy(bool busy);
    AppUpdateOffer offer() const;

    AppUpdateConfiguration configuration_;
    std::unique_ptr<AppUpdateTransport> transport_;
    Installation installation_;
    std::unique_ptr<QSettings> settings_;
    AppUpdateLayerDelegate* delegate_ = nullptr;
    AppUpdateUserDriver* driver_ = nullptr;
    QTimer schedule_;
    // Stages a downloaded package off the interface thread.
    QThreadPool work_;
    bool busy_ = false;
    bool byUser_ = false;
    bool staged_ = false;
    bool downloadShown_ = false;
    bool readingFeed_ = false;
    AppUpdateFeedItem item_;
    std::unique_ptr<AppUpdateInstallation::Download> downloadFolder_;
    std::unique_ptr<QFile> download_;
    // Each check gets its own number, so that a late answer of an earlier one (or of a cancelled
    // download, or a second click in a window) is ignored.
    quint64 generation_ = 0;
};

} // namespace tessaro::app
