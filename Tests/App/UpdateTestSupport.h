#pragma once

#include "Support/Base64.h"
#include "Tessaro/Updates/AppUpdater.h"

#include <memory>
#include <optional>

namespace tessaro::app::test {

// A feed address and a key that AppUpdateConfiguration accepts.
inline const QString kUsableFeed = QStringLiteral("https://updates.tessaro.example/feed.json");
inline QString usableKey() {
    return QString::fromStdString(Base64::encode(Bytes(32, 0x5A)));
}

// An update layer that only records what the updater asks of it and lets the test answer the layer's
// questions through `delegate`.
class FakeUpdateLayer final : public AppUpdateLayer {
public:
    AppUpdateLayerDelegate* delegate = nullptr;
    AppUpdateUserDriver* driver = nullptr;
    int checks = 0;
    bool started = false;
    bool canCheck = true;
    bool automaticChecks = false;
    bool automaticInstallation = false;
    bool reading = false;
    int cancelledChecks = 0;

    void setDelegate(AppUpdateLayerDelegate* given) override { delegate = given; }
    void setUserDriver(AppUpdateUserDriver* given) override { driver = given; }
    bool canCheckForUpdates() const override { return canCheck; }
    bool automaticallyChecksForUpdates() const override { return automaticChecks; }
    void setAutomaticallyChecksForUpdates(bool automatic) override {
        automaticChecks = automatic;
        Q_EMIT flagsChanged();
    }
    bool automaticallyDownloadsUpdates() const override { return automaticInstallation; }
    void setAutomaticallyDownloadsUpdates(bool automatic) override {
        automaticInstallation = automatic;
        Q_EMIT flagsChanged();
    }
    void start() override { started = true; }
    void checkForUpdates() override { ++checks; }
    bool readingFeed() const override { return reading; }
    void cancelCheck() override {
        ++cancelledChecks;
        reading = false;
        canCheck = true;
        Q_EMIT flagsChanged();
    }
    // Sets what a check reading the feed shows.
    void setReading(bool feed) {
        reading = feed;
        canCheck = !feed;
        Q_EMIT flagsChanged();
    }
};

// An updater over `exits` with a fake layer, configured unless told otherwise.
struct FakeUpdater {
    explicit FakeUpdater(WorkspaceExitRegistry& exits, std::optional<QString> feed = kUsableFeed,
                         std::optional<QString> key = usableKey(),
                         std::optional<QStringList> additionalKeys = QStringList())
        : updater(exits, std::move(feed), std::move(key), std::move(additionalKeys),
                  [this](const AppUpdateConfiguration&) {
                      auto made = std::make_unique<FakeUpdateLayer>();
                      layer = made.get();
                      return made;
                  }) {}

    FakeUpdateLayer* layer = nullptr;
    AppUpdater updater;
};

} // namespace tessaro::app::test
