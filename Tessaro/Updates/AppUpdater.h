#pragma once

#include "Services/AppUpdateConfiguration.h"
#include "Tessaro/Session/WorkspaceExitRegistry.h"
#include "Tessaro/Updates/AppUpdateLayer.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace tessaro::app {

// The one object of the process that owns the update layer: it decides at start-up whether updates are
// configured at all, mirrors the layer's flags for the views, and keeps checks and installations away
// while any workspace window blocks updates (work running, unsaved editor values, pending export
// decisions). Interface thread only.
class AppUpdater : public QObject, private AppUpdateLayerDelegate {
    Q_OBJECT

public:
    using LayerFactory = std::function<std::unique_ptr<AppUpdateLayer>(const AppUpdateConfiguration&)>;

    // Where the user asked for a check: the answer of a check that finds nothing or fails is shown there.
    enum class CheckOrigin { menu, settings };

    // `feedURL` and `publicKey` are the entries "UpdateFeedURL" and "UpdatePublicKey" of the
    // application's information list, absent when missing or not text; `additionalKeys` its entry
    // "UpdateAdditionalPublicKeys" (empty when missing, absent when not a list of texts). Without entries
    // that AppUpdateConfiguration accepts nothing is configured and no layer is made; otherwise
    // `makeLayer` makes it, the flags are mirrored and the layer started. Listens to `exits` as long as it
    // lives.
    AppUpdater(WorkspaceExitRegistry& exits, std::optional<QString> feedURL, std::optional<QString> publicKey,
               std::optional<QStringList> additionalKeys, const LayerFactory& makeLayer,
               QObject* parent = nullptr);
    ~AppUpdater() override;

    bool configured() const noexcept { return static_cast<bool>(layer_); }
    bool canCheck() const noexcept { return canCheck_; }
    bool automaticChecks() const noexcept { return automaticChecks_; }
    bool automaticInstallation() const noexcept { return automaticInstallation_; }
    bool blocked() const noexcept { return blocked_; }
    bool postponed() const noexcept { return postponed_; }
    const std::optional<QString>& lastError() const noexcept { return lastError_; }
    // Where the user started the check that is still reading the feed; absent when none is. That place
    // offers to cancel it.
    std::optional<CheckOrigin> cancellableCheck() const noexcept;

    // The switches of the settings: written to the layer, read back from it.
    void setAutomaticChecks(bool automatic);
    void setAutomaticInstallation(bool automatic);

    // The update windows the layer shows; none while no window is attached.
    void setUserDriver(AppUpdateUserDriver* driver);

    // "Nach Updates suchen …": a check by the user, when configured, allowed now and the workspace does
    // not block updates; otherwise nothing. Its answer, when it finds nothing or fails, is announced by
    // checkAnswered for `origin`.
    void check(CheckOrigin origin = CheckOrigin::menu);
    // Stops the user's check while it reads the feed: nothing is offered and nothing is said.
    void cancelCheck();
    // Looks at the workspace again after one turn of the event loop: releases a held installation once
    // nothing blocks any more and refreshes `blocked` and `postponed`.
    void workspaceChanged();
    bool workspaceBlocked() const { return exits_.blocksUpdates(); }

Q_SIGNALS:
    // Emitted after any of the values above changed.
    void changed();
    // Emitted when a check the user asked for at `origin` ended without an update to offer: `sentence` is
    // "Tessaro ist auf dem neuesten Stand." or the failure (`failed`), in the interface language. The view
    // the user clicked in shows it there.
    void checkAnswered(AppUpdater::CheckOrigin origin, const QString& sentence, bool failed);

private:
    std::optional<AppUpdateFailure> mayCheckForUpdates() override;
    bool shouldPostponeRelaunch(std::function<void()> installation) override;
    void updateAborted(const AppUpdateFailure& failure) override;

    void mirrorFlags();
    void lookAtWorkspace();
    void setState(bool AppUpdater::*field, bool value);

    WorkspaceExitRegistry& exits_;
    std::unique_ptr<AppUpdateLayer> layer_;
    AppUpdateInstallationGate installationGate_;
    bool canCheck_ = false;
    bool automaticChecks_ = false;
    bool automaticInstallation_ = false;
    bool blocked_ = false;
    bool postponed_ = false;
    bool readingFeed_ = false;
    std::optional<QString> lastError_;
    // The origin of the user's check under way, until it is answered or the layer is free again.
    std::optional<CheckOrigin> answering_;
};

} // namespace tessaro::app
