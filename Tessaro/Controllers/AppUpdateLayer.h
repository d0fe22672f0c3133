#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

class QIODevice;

namespace tessaro::app {

// Why an update action did not go on: the domain and code it is known by and the sentence shown for it,
// already in the interface language.
struct AppUpdateFailure {
    QString domain;
    int code = 0;
    QString description;
};

// The questions the update layer puts to the program before it acts. All on the interface thread.
class AppUpdateLayerDelegate {
public:
    virtual ~AppUpdateLayerDelegate() = default;
    // Asked before every check, started by the user or by the schedule: a failure refuses the check.
    virtual std::optional<AppUpdateFailure> mayCheckForUpdates() = 0;
    // Asked before an installed update takes effect. True holds the installation until the program calls
    // `installation`; false lets it go on now.
    virtual bool shouldPostponeRelaunch(std::function<void()> installation) = 0;
    // Told after an update action ended with a failure.
    virtual void updateAborted(const AppUpdateFailure& failure) = 0;
};

// Looks for, fetches, verifies and installs new versions of the application. The updater owns one and
// talks to it only through this interface, so that tests put a fake in its place.
class AppUpdateLayer : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~AppUpdateLayer() override;

    virtual void setDelegate(AppUpdateLayerDelegate* delegate) = 0;
    // Whether a check may start now (none is running).
    virtual bool canCheckForUpdates() const = 0;
    virtual bool automaticallyChecksForUpdates() const = 0;
    virtual void setAutomaticallyChecksForUpdates(bool automatic) = 0;
    // Whether updates are fetched on their own and installed when the application quits.
    virtual bool automaticallyDownloadsUpdates() const = 0;
    virtual void setAutomaticallyDownloadsUpdates(bool automatic) = 0;
    // Starts the schedule of automatic checks.
    virtual void start() = 0;
    // A check the user asked for.
    virtual void checkForUpdates() = 0;

Q_SIGNALS:
    // Emitted after any of the three flags above changed.
    void flagsChanged();
};

// Fetches one resource for the update layer. Behind an interface so that tests fetch without a network.
class AppUpdateTransport {
public:
    virtual ~AppUpdateTransport() = default;
    // Fetches `url`, an https address, following redirects only to https addresses, and takes at most
    // `maximumBytes`: into `file` when given (open for writing), otherwise into the body handed to `done`.
    // `done` runs on the interface thread once, with false when anything failed or more bytes came.
    virtual void fetch(const QUrl& url, qint64 maximumBytes, QIODevice* file,
                       std::function<void(bool complete, QByteArray body)> done) = 0;
};

} // namespace tessaro::app
