#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>
#include <chrono>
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
    // Told after an update action ended with a failure, "no newer version" (code 1001) included.
    virtual void updateAborted(const AppUpdateFailure& failure) = 0;
};

// A newer version, as the update windows show it.
struct AppUpdateOffer {
    QString version;        // the new version, e.g. "1.4"
    qint64 build = 0;       // its build number
    QString notes;          // the feed's release notes as plain text; empty when it has none
    QString runningVersion; // the version now running, as "Über Tessaro" shows it
    qint64 length = 0;      // the package's size in bytes
};

// What the user chose in "Update verfügbar".
enum class AppUpdateChoice { install, later, skipVersion };

// The update layer's own windows ("Update verfügbar" and the download window). The layer shows them
// through this interface, so that tests answer for the user without a window. Interface thread only.
class AppUpdateUserDriver {
public:
    virtual ~AppUpdateUserDriver() = default;
    // A newer version was found; `reply` is called once with the user's choice.
    virtual void showUpdateFound(const AppUpdateOffer& offer, std::function<void(AppUpdateChoice)> reply) = 0;
    // The download of `offer` began; `cancel` stops it (the layer then ends the check without a failure).
    virtual void showDownloadStarted(const AppUpdateOffer& offer, std::function<void()> cancel) = 0;
    // `received` of the offer's length arrived.
    virtual void showDownloadProgress(qint64 received) = 0;
    // The download ended, whatever the outcome: its window goes away.
    virtual void dismissDownload() = 0;
};

// Looks for, fetches, verifies and installs new versions of the application. The updater owns one and
// talks to it only through this interface, so that tests put a fake in its place.
class AppUpdateLayer : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~AppUpdateLayer() override;

    virtual void setDelegate(AppUpdateLayerDelegate* delegate) = 0;
    // The windows the layer shows; none (the default) lets a check by the user install what it finds and
    // a scheduled one pass it over.
    virtual void setUserDriver(AppUpdateUserDriver* driver) = 0;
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
    // Whether a check is reading the feed now, and so can still be cancelled.
    virtual bool readingFeed() const = 0;
    // Stops a check that is reading the feed: nothing is offered and no failure is told.
    virtual void cancelCheck() = 0;

Q_SIGNALS:
    // Emitted after any of the three flags above changed.
    void flagsChanged();
};

// One resource the update layer asks for.
struct AppUpdateRequest {
    QUrl url;                  // an https address
    qint64 maximumBytes = 0;   // a reply announcing or bringing more is cut off (bodyTooLarge)
    qint64 expectedBytes = 0;  // when not 0, a reply bringing fewer is a short body
    QIODevice* file = nullptr; // open for writing: the body goes there instead of into the answer
    std::function<void(qint64 received)> progress; // optional, after each piece
    // When not 0, the whole fetch, redirects included, must end within this (deadlineExceeded).
    std::chrono::milliseconds deadline{0};
    // An answer that brings no byte for this long is given up (stalled).
    std::chrono::milliseconds stallLimit{std::chrono::seconds(60)};
};

// How a fetch ended.
struct AppUpdateFetch {
    enum class Outcome {
        complete,
        unreachable,      // no HTTP answer: no connection, no name, no trusted certificate, none in time
        insecureRedirect, // a redirect to anything but an https address
        tooManyRedirects,
        redirectLoop,     // a redirect to an address already asked
        httpStatus,       // a final answer other than 2xx
        shortBody,        // fewer bytes than announced or expected
        bodyTooLarge,     // more bytes than allowed, or announced so
        notWritten,       // the file did not take the bytes
        stalled,          // an answer begun and then no byte for the request's stall limit
        deadlineExceeded, // not done within the request's deadline
    };
    Outcome outcome = Outcome::unreachable;
    QString host;    // the host of the last address asked
    int status = 0;  // the HTTP status of the last answer, 0 without one
    QByteArray body; // the whole body when complete and not written to a file
};

// Fetches one resource at a time for the update layer. Behind an interface so that tests fetch without
// a network.
class AppUpdateTransport {
public:
    virtual ~AppUpdateTransport() = default;
    // Fetches the request's address, following a few redirects to https addresses only, and calls `done`
    // on the interface thread exactly once, unless cancel() comes first.
    virtual void fetch(AppUpdateRequest request, std::function<void(AppUpdateFetch)> done) = 0;
    // Stops the fetch under way, if any, without calling its `done`.
    virtual void cancel() = 0;
};

} // namespace tessaro::app
