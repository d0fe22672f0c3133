#include "Services/AppLocalization.h"
#include "Tessaro/Session/AppSettings.h"
#include "Tessaro/Updates/AppInfo.h"
#include "Tests/App/AppTestSupport.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace tessaro::app {
namespace {

// Puts the application's view of the settings in place for one test.
class InstalledSettings {
public:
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
    EXPECT_FALSE(QSettings(QStringLiteral("Tessaro"), QStringLiteral("Tessaro")).contains("app.language.v1"));
    EXPECT_EQ(appEnvironment()->storedText(AppSettings::activeProjectKey), std::nullopt);

    settings.setAppLanguage(QStringLiteral("fr"));
    EXPECT_EQ(changes.size(), 1);
    EXPECT_EQ(AppSettings().appLanguage(), QStringLiteral("fr")); // stored: every window sees it
    EXPECT_EQ(AppLocalization::currentLanguage(), AppLanguage::fr);
    settings.setAppLanguage(QStringLiteral("fr"));
    EXPECT_EQ(changes.size(), 1);
}

TEST(AppSettings, KeepsBytesAndIgnoresAValueOfAnotherType) {
    test::CleanSettings clean;
    AppSettings settings;
    EXPECT_TRUE(settings.data(AppSettings::browserSourceHistoryKey).isEmpty());
    settings.setData(AppSettings::browserSourceHistoryKey, QByteArray("[1,2]"));
    EXPECT_EQ(settings.data(AppSettings::browserSourceHistoryKey), QByteArray("[1,2]"));
    EXPECT_EQ(settings.text(AppSettings::browserSourceHistoryKey), std::nullopt);
}

TEST(AppInfo, ShowsTheVersionOfTheBuildLeftToRight) {
    EXPECT_EQ(AppInfo::displayedVersion(), QStringLiteral("\u2066" TESSARO_TEST_VERSION "\u2069"));
    EXPECT_FALSE(AppInfo::buildNumber().isEmpty());
}

} // namespace
} // namespace tessaro::app
