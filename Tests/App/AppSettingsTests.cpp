/*
 * Checks that stored settings can be read back at once, in this process and from the disk. The
 * settings tests each create CleanSettings first, so it is destroyed last and clears the store
 * after the AppSettings objects are gone. Values go in through AppSettings and are read back
 * through it, through a second instance, through the installed environment or from the raw file,
 * depending on which layer is being proved. One further test covers the version text.
 */
#include "Services/AppLocalization.h"
#include "Tessaro/Session/AppSettings.h"
#include "Tessaro/Updates/AppInfo.h"
#include "Tests/App/AppTestSupport.h"

#include <QFile>
#include <QLockFile>
#include <QSettings>
#include <QSignalSpy>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <thread>

namespace tessaro::app {
namespace {

// Puts the application's view of the settings in place for one test.
class InstalledSettings {
public:
    // installAppEnvironment() hands back the environment it replaces, and the destructor installs
    // that one again. Declare this after the AppSettings it is given, so that the swap back
    // happens before those settings are destroyed.
    explicit InstalledSettings(const AppSettings& settings)
        : previous_(installAppEnvironment(std::make_shared<SettingsEnvironment>(settings))) {}
    ~InstalledSettings() { installAppEnvironment(previous_); }
    InstalledSettings(const InstalledSettings&) = delete;
    InstalledSettings& operator=(const InstalledSettings&) = delete;

private:
    std::shared_ptr<const AppEnvironment> previous_;
};

TEST(AppSettings, ReadsTheLanguageAsSystemUntilOneIsChosenWithoutStoringTheDefault) {
    test::CleanSettings clean;
    AppSettings settings;
    const InstalledSettings installed(settings);
    QSignalSpy changes(&settings, &AppSettings::appLanguageChanged);

    EXPECT_EQ(settings.appLanguage(), QStringLiteral("system"));
    EXPECT_EQ(appEnvironment()->storedText(AppLocalization::preferenceKey), "system");
    // A separate QSettings looks for the key itself, because appLanguage() gives "system" whether
    // or not anything is stored.
    EXPECT_FALSE(QSettings(QStringLiteral("Tessaro"), QStringLiteral("Tessaro")).contains("app.language.v1"));
    EXPECT_EQ(appEnvironment()->storedText(AppSettings::activeProjectKey), std::nullopt);

    settings.setAppLanguage(QStringLiteral("fr"));
    EXPECT_EQ(changes.size(), 1);
    EXPECT_EQ(AppSettings().appLanguage(), QStringLiteral("fr")); // stored: every window sees it
    EXPECT_EQ(AppLocalization::currentLanguage(), AppLanguage::fr);
    // Choosing the language already set must not signal again, so the count stays at 1.
    settings.setAppLanguage(QStringLiteral("fr"));
    EXPECT_EQ(changes.size(), 1);
}

TEST(AppSettings, KeepsBytesAndIgnoresAValueOfAnotherType) {
    test::CleanSettings clean;
    AppSettings settings;
    EXPECT_TRUE(settings.data(AppSettings::browserSourceHistoryKey).isEmpty());
    settings.setData(AppSettings::browserSourceHistoryKey, QByteArray("[1,2]"));
    EXPECT_EQ(settings.data(AppSettings::browserSourceHistoryKey), QByteArray("[1,2]"));
    // The key holds bytes, so reading it as text gives no value instead of a conversion.
    EXPECT_EQ(settings.text(AppSettings::browserSourceHistoryKey), std::nullopt);
}

// Writes reach the file in the background: every read of the process sees the last value written at
// once, and once the last instance is gone the file on disk holds it, as the next start reads it.
TEST(AppSettings, AWriteIsReadAtOnceEverywhereAndStoredOnceTheLastInstanceIsGone) {
    test::CleanSettings clean;
    const QString file = QSettings(QStringLiteral("Tessaro"), QStringLiteral("Tessaro")).fileName();
    {
        AppSettings settings;
        // Reading straight after each of the 50 writes would catch a read served from an older
        // value; the last round leaves "/projekte/49".
        for (int round = 0; round < 50; ++round) {
            settings.setText(AppSettings::activeProjectKey, QStringLiteral("/projekte/%1").arg(round));
            ASSERT_EQ(settings.text(AppSettings::activeProjectKey), "/projekte/" + std::to_string(round));
        }
        EXPECT_EQ(AppSettings().text(AppSettings::activeProjectKey), "/projekte/49");
        EXPECT_EQ(SettingsEnvironment(settings).storedText(AppSettings::activeProjectKey), "/projekte/49");
        // Written and removed in quick succession, the key must not turn up in the file either,
        // which is checked below.
        settings.setData(AppSettings::browserSourceHistoryKey, QByteArray("[1]"));
        settings.remove(AppSettings::browserSourceHistoryKey);
        EXPECT_TRUE(settings.data(AppSettings::browserSourceHistoryKey).isEmpty());
        settings.setSampleMemoryInstalledGB(8);
        EXPECT_EQ(settings.sampleMemoryInstalledGB(), 8);
    }
    // Read as plain bytes and only after the block has ended, so that no settings object can
    // answer from memory.
    QFile stored(file);
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    const QByteArray contents = stored.readAll();
    EXPECT_TRUE(contents.contains("activeKronosProject=/projekte/49")) << contents.toStdString();
    EXPECT_FALSE(contents.contains("browserSourceHistory")) << contents.toStdString();
    EXPECT_TRUE(contents.contains("sampleMemory.installedGB=8")) << contents.toStdString();
}

TEST(AppInfo, ShowsTheVersionOfTheBuildLeftToRight) {
    // U+2066 and U+2069 are the Unicode left-to-right isolate and its end; they keep the version
    // in order inside right-to-left text.
    EXPECT_EQ(AppInfo::displayedVersion(), QStringLiteral("\u2066" TESSARO_TEST_VERSION "\u2069"));
    EXPECT_FALSE(AppInfo::buildNumber().isEmpty());
}

// Storing a write holds the settings file's lock until the disk confirms it; a read made meanwhile must
// not wait for that. The file's lock is held here, as a slow disk holds it, while a write is stored.
TEST(AppSettings, AReadWhileAWriteIsStoredIsAnsweredWithoutWaitingForTheFile) {
    test::CleanSettings clean;
    const QString file = QSettings(QStringLiteral("Tessaro"), QStringLiteral("Tessaro")).fileName();
    // Opens the file anew on each call and gives false when it can't be opened, so it can be
    // polled before the file exists.
    const auto fileHolds = [&file](const QByteArray& text) {
        QFile stored(file);
        return stored.open(QIODevice::ReadOnly) && stored.readAll().contains(text);
    };
    std::future<std::optional<std::string>> read;
    {
        AppSettings settings;
        settings.setText(AppSettings::sourcePanelFolderKey, QStringLiteral("/quellen"));
        // The first write has to be in the file before the lock is taken below, or it would be
        // held up as well.
        ASSERT_TRUE(test::waitFor([&] { return fileHolds("sourcePanelFolder=/quellen"); }));
        EXPECT_EQ(settings.text(AppSettings::sourcePanelFolderKey), "/quellen");

        QLockFile slowDisk(file + QStringLiteral(".lock"));
        ASSERT_TRUE(slowDisk.tryLock(0));
        settings.setText(AppSettings::activeProjectKey, QStringLiteral("/projekte/zwei"));
        std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the write now waits for the lock
        read = std::async(std::launch::async,
                          [&settings] { return settings.text(AppSettings::sourcePanelFolderKey); });
        // An expectation, not an assertion: the test must go on to unlock, so that a read that did
        // wait can still finish.
        const bool answered = read.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        EXPECT_TRUE(answered) << "the read waited for the write being stored";
        EXPECT_EQ(settings.text(AppSettings::activeProjectKey), "/projekte/zwei");
        slowDisk.unlock();
        // Also waits for the reading thread, which uses `settings` by reference and so must end
        // before the block does.
        EXPECT_EQ(read.get(), "/quellen");
    }
    // The write held back by the lock must have reached the file by the time the last instance is
    // gone.
    EXPECT_TRUE(fileHolds("activeKronosProject=/projekte/zwei"));
}

} // namespace
} // namespace tessaro::app
