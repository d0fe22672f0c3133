#pragma once

#include "Services/AppUpdateConfiguration.h"
#include "Services/AppUpdatePackage.h"
#include "Tessaro/Controllers/AppUpdateLayer.h"

#include <QDateTime>
#include <QStringList>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <memory>

class QSettings;

namespace tessaro::app {

// The update layer of our own: it reads the signed feed of the configured address, fetches a newer
// package into a temporary file, verifies its Ed25519 signature against the configured key before it
// looks at a single entry, unpacks it into a hidden sibling of the installation prefix and, once the
// program lets it, puts it in place of the prefix and starts the new program with the same arguments.
// With automatic installation a scheduled check installs what it found when the application quits,
// without a relaunch. Automatic checks run at most once a day. Interface thread only.
class FeedUpdateLayer final : public AppUpdateLayer {
    Q_OBJECT

public:
    // Where the running program is installed and how it is started again.
    struct Installation {
        // The installation prefix, replaced whole by an update; empty when the program does not run from
        // an installed layout, and then nothing is installed.
        std::filesystem::path prefix;
        // The program below the prefix, e.g. "bin/Tessaro".
        std::filesystem::path program;
        // The arguments the program was started with, without the program itself.
        QStringList arguments;
        // The build now running ("CFBundleVersion"); a feed must offer a greater one.
        std::int64_t runningBuild = 0;
        // Where packages are downloaded to, each into a temporary file removed after use.
        QString downloadFolder;
        // Starts `program` with `arguments` and ends this process; replaced in tests.
        std::function<void(const std::filesystem::path& program, const QStringList& arguments)> relaunch;
    };

    // The settings live in `settings` ("updateAutomaticChecks", "updateAutomaticInstallation",
    // "updateLastCheck").
    FeedUpdateLayer(AppUpdateConfiguration configuration, std::unique_ptr<AppUpdateTransport> transport,
                    Installation installation, std::unique_ptr<QSettings> settings, QObject* parent = nullptr);
    ~FeedUpdateLayer() override;

    // The installation of the running program: the folder above "bin" when the program lies in one.
    static Installation runningInstallation();

    void setDelegate(AppUpdateLayerDelegate* delegate) override { delegate_ = delegate; }
    bool canCheckForUpdates() const override { return !busy_; }
    bool automaticallyChecksForUpdates() const override;
    void setAutomaticallyChecksForUpdates(bool automatic) override;
    bool automaticallyDownloadsUpdates() const override;
    void setAutomaticallyDownloadsUpdates(bool automatic) override;
    void start() override;
    void checkForUpdates() override;

    // A scheduled check, when automatic checks are on and the last one is a day old.
    void checkIfDue();
    // At quit, with automatic installation: an update found and unpacked by a scheduled check takes the
    // prefix's place unless the program holds it back.
    void installAtQuit();
    bool hasStagedUpdate() const noexcept { return staged_; }

private:
    void beginCheck(bool byUser);
    void feedArrived(bool complete, const QByteArray& body);
    void packageArrived(bool complete);
    void install(bool relaunch);
    void fail(AppUpdateError::Case errorCase);
    void finish();
    void setBusy(bool busy);

    AppUpdateConfiguration configuration_;
    std::unique_ptr<AppUpdateTransport> transport_;
    Installation installation_;
    std::unique_ptr<QSettings> settings_;
    AppUpdateLayerDelegate* delegate_ = nullptr;
    QTimer schedule_;
    bool busy_ = false;
    bool byUser_ = false;
    bool staged_ = false;
    AppUpdateFeedItem item_;
    std::unique_ptr<class QTemporaryFile> download_;
    // Each check gets its own number, so that a late answer of an earlier one is ignored.
    quint64 generation_ = 0;
};

} // namespace tessaro::app
