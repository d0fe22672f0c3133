/*
 * Stands between the workspace, the update layer and the interface. It passes the user's wishes to
 * the layer, refuses checks and holds installations while the workspace is blocked, and copies the
 * layer's flags into fields whose changes it announces with changed(). Without a usable
 * configuration there is no layer, and the requests do nothing. answering_ remembers where the
 * user's check was started, from check() until it is answered, cancelled or the layer is free
 * again.
 */
#include "Tessaro/Updates/AppUpdater.h"

#include "Services/AppLocalization.h"
#include "Services/AppUpdatePackage.h"

#include <QTimer>

namespace tessaro::app {

namespace {

constexpr std::string_view kUpdatesWait =
    "Updates warten, bis laufende Vorgänge und ungespeicherte Änderungen abgeschlossen sind.";

} // namespace

AppUpdater::AppUpdater(WorkspaceExitRegistry& exits, std::optional<QString> feedURL,
                       std::optional<QString> publicKey, std::optional<QStringList> additionalKeys,
                       const LayerFactory& makeLayer, QObject* parent)
    : QObject(parent), exits_(exits) {
    // Set before the early returns below, so the workspace is followed even without a layer. The
    // listener captures `this`, so the destructor has to remove it.
    exits_.setChangeListener([this] { workspaceChanged(); });
    // All three values must be present. An empty list of additional keys is accepted, a missing
    // one is not.
    if (!feedURL || !publicKey || !additionalKeys) {
        return;
    }
    std::vector<std::string> keys;
    for (const QString& key : *additionalKeys) {
        keys.push_back(key.toStdString());
    }
    try {
        const AppUpdateConfiguration configuration(feedURL->toStdString(), publicKey->toStdString(), keys);
        layer_ = makeLayer(configuration);
    } catch (const AppUpdateConfigurationError&) {
        // An unusable configuration is the same as none: the application offers no updates.
        return;
    }
    if (!layer_) {
        return;
    }
    layer_->setDelegate(this);
    connect(layer_.get(), &AppUpdateLayer::flagsChanged, this, &AppUpdater::mirrorFlags);
    // Connected and copied before start(), so that the fields are filled first and changes made by
    // start() are followed.
    mirrorFlags();
    layer_->start();
}

AppUpdater::~AppUpdater() {
    exits_.setChangeListener({});
    if (layer_) {
        layer_->setDelegate(nullptr);
    }
}

// Announces each changed field by itself, so a listener may run while the fields after it still
// hold their old values.
void AppUpdater::setState(bool AppUpdater::*field, bool value) {
    if (this->*field != value) {
        this->*field = value;
        Q_EMIT changed();
    }
}

void AppUpdater::setUserDriver(AppUpdateUserDriver* driver) {
    if (layer_) {
        layer_->setUserDriver(driver);
    }
}

void AppUpdater::mirrorFlags() {
    if (layer_->canCheckForUpdates()) {
        // The layer is free again: the user's check ended with an offer the windows took up.
        answering_.reset();
    }
    setState(&AppUpdater::canCheck_, layer_->canCheckForUpdates());
    setState(&AppUpdater::readingFeed_, layer_->readingFeed());
    setState(&AppUpdater::automaticChecks_, layer_->automaticallyChecksForUpdates());
    setState(&AppUpdater::automaticInstallation_, layer_->automaticallyDownloadsUpdates());
}

void AppUpdater::setAutomaticChecks(bool automatic) {
    if (layer_) {
        layer_->setAutomaticallyChecksForUpdates(automatic);
    }
}

void AppUpdater::setAutomaticInstallation(bool automatic) {
    if (layer_) {
        layer_->setAutomaticallyDownloadsUpdates(automatic);
    }
}

void AppUpdater::check(CheckOrigin origin) {
    workspaceChanged();
    // Asks the workspace directly, because blocked_ is only brought up to date by the deferred
    // lookAtWorkspace().
    if (!configured() || !canCheck_ || workspaceBlocked()) {
        return;
    }
    if (lastError_) {
        lastError_.reset();
        Q_EMIT changed();
    }
    // Set before the call because the layer may end the check within it, and updateAborted() needs
    // the origin to answer.
    answering_ = origin;
    layer_->checkForUpdates();
}

std::optional<AppUpdater::CheckOrigin> AppUpdater::cancellableCheck() const noexcept {
    // A scheduled check has no origin, so it cannot be cancelled even while it reads the feed.
    return readingFeed_ ? answering_ : std::nullopt;
}

void AppUpdater::cancelCheck() {
    if (!cancellableCheck()) {
        return;
    }
    // Cleared first, so that whatever the layer reports while stopping is not shown as an answer.
    answering_.reset();
    layer_->cancelCheck();
}

void AppUpdater::workspaceChanged() {
    // Work already waiting on the interface thread (a window finishing its update) runs first; the timer
    // belongs to the updater, so it never runs after the updater is gone.
    QTimer::singleShot(0, this, &AppUpdater::lookAtWorkspace);
}

void AppUpdater::lookAtWorkspace() {
    installationGate_.update(workspaceBlocked());
    setState(&AppUpdater::blocked_, installationGate_.blocked());
    setState(&AppUpdater::postponed_, installationGate_.hasPendingInstallation());
}

std::optional<AppUpdateFailure> AppUpdater::mayCheckForUpdates() {
    workspaceChanged();
    if (!workspaceBlocked()) {
        return std::nullopt;
    }
    return AppUpdateFailure{
        QStringLiteral("TessaroUpdate"), 1,
        QString::fromStdString(AppLocalization::text(kUpdatesWait, AppLocalization::currentLanguage()))};
}

bool AppUpdater::shouldPostponeRelaunch(std::function<void()> installation) {
    // Brings the gate up to date first, so that the decision rests on the workspace as it is now
    // and not as last looked at.
    installationGate_.update(workspaceBlocked());
    const bool held = installationGate_.postpone(std::move(installation));
    setState(&AppUpdater::blocked_, installationGate_.blocked());
    setState(&AppUpdater::postponed_, held);
    return held;
}

void AppUpdater::updateAborted(const AppUpdateFailure& failure) {
    installationGate_.cancel();
    setState(&AppUpdater::postponed_, false);
    // Finding no newer version leaves lastError_ alone, yet the place that asked still gets its
    // sentence.
    const bool failed = failure.code != AppUpdateError::noNewerVersionCode;
    if (failed && lastError_ != failure.description) {
        lastError_ = failure.description;
        Q_EMIT changed();
    }
    // The origin is taken out before the signal, so a slot that starts another check keeps the new
    // origin.
    if (const std::optional<CheckOrigin> origin = std::exchange(answering_, std::nullopt)) {
        Q_EMIT checkAnswered(*origin, failure.description, failed);
    }
}

} // namespace tessaro::app
