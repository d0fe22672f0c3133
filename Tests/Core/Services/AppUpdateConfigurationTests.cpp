#include "Services/AppUpdateConfiguration.h"
#include "Support/Base64.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace tessaro {

namespace {

using AppUpdateConfigurationCase = AppUpdateConfigurationError::Case;

constexpr std::string_view kFeed = "https://updates.example.com/tessaro/appcast.xml";

std::string keyOfLength(std::size_t length, std::uint8_t firstByte = 1) {
    Bytes key(length);
    for (std::size_t i = 0; i < length; ++i) {
        key[i] = static_cast<std::uint8_t>(firstByte + i);
    }
    return Base64::encode(key);
}

std::optional<AppUpdateConfigurationCase> refusal(std::string_view feed, std::string_view key) {
    try {
        AppUpdateConfiguration(feed, key);
    } catch (const AppUpdateConfigurationError& error) {
        return error.errorCase();
    }
    return std::nullopt;
}

TEST(AppUpdateConfiguration, AcceptsHttpsFeedsAndKeepsBothTextsAsGiven) {
    const std::string key = keyOfLength(32);
    const std::vector<std::string> feeds = {
        std::string(kFeed),
        "https://example.com",
        "https://example.com/",
        "https://example.com:8443/feed/appcast.xml",
        "https://127.0.0.1/appcast.xml",
        "https://[2001:db8::1]:443/appcast.xml",
        "https://example.com/Tessaro%20Updates/appcast.xml",
    };
    for (const std::string& feed : feeds) {
        try {
            const AppUpdateConfiguration configuration(feed, key);
            EXPECT_EQ(configuration.feedURL(), feed);
            EXPECT_EQ(configuration.publicKey(), key);
        } catch (const AppUpdateConfigurationError& error) {
            ADD_FAILURE() << feed << " refused with case " << static_cast<int>(error.errorCase());
        }
    }
}

TEST(AppUpdateConfiguration, RefusesFeedsThatAreNotPlainHttpsAddresses) {
    const std::string key = keyOfLength(32);
    const std::vector<std::string> feeds = {
        "",
        "updates.example.com/appcast.xml",
        "not an address",
        "http://updates.example.com/appcast.xml",
        "HTTPS://updates.example.com/appcast.xml",
        "ftp://updates.example.com/appcast.xml",
        "file:///Users/me/appcast.xml",
        "https:updates.example.com/appcast.xml",
        "https://",
        "https:///appcast.xml",
        "https://:443/appcast.xml",
        "https://user@updates.example.com/appcast.xml",
        "https://user:secret@updates.example.com/appcast.xml",
        "https://@updates.example.com/appcast.xml",
        "https://updates.example.com/appcast.xml?channel=beta",
        "https://updates.example.com/appcast.xml?",
        "https://updates.example.com/appcast.xml#latest",
        "https://updates.example.com/appcast.xml#",
        " https://updates.example.com/appcast.xml",
        "https://updates.example.com/appcast.xml\n",
        "https://updates example.com/appcast.xml",
        "https://updates.example.com/app cast.xml",
        "https://updates.example.com/%zzappcast.xml",
        "https://updates.example.com/appcast.xml%2",
        "https://updäte.example.com/appcast.xml",
        "https://updates.example.com:65536/appcast.xml",
        "https://updates.example.com:44a/appcast.xml",
        "https://[2001:db8::1/appcast.xml",
        "https://[not-an-address]/appcast.xml",
        "https://[2001:db8::1]x/appcast.xml",
        "https://updates.example.com\\appcast.xml",
    };
    for (const std::string& feed : feeds) {
        EXPECT_EQ(refusal(feed, key), AppUpdateConfigurationCase::invalidFeed) << '"' << feed << '"';
    }
}

TEST(AppUpdateConfiguration, RefusesKeysThatAreNotThirtyTwoUsableBytes) {
    const std::string valid = keyOfLength(32);
    const std::vector<std::string> keys = {
        "",
        keyOfLength(31),
        keyOfLength(33),
        Base64::encode(Bytes(32, 0)),
        valid.substr(0, valid.size() - 1),             // padding left out
        valid.substr(0, 20) + "\n" + valid.substr(20), // line break
        valid + " ",
        valid.substr(0, 4) + "-" + valid.substr(5), // URL-safe alphabet
        "not base64 at all!!",
    };
    for (const std::string& key : keys) {
        EXPECT_EQ(refusal(kFeed, key), AppUpdateConfigurationCase::invalidKey) << '"' << key << '"';
    }

    // One non-zero byte is enough.
    Bytes almostZero(32, 0);
    almostZero.back() = 1;
    EXPECT_EQ(refusal(kFeed, Base64::encode(almostZero)), std::nullopt);
}

TEST(AppUpdateConfiguration, ChecksTheFeedBeforeTheKey) {
    EXPECT_EQ(refusal("http://updates.example.com/appcast.xml", "not a key"),
              AppUpdateConfigurationCase::invalidFeed);
}

TEST(AppUpdateInstallationGate, AnOpenGateKeepsNothingAndTheCallerInstallsNow) {
    AppUpdateInstallationGate gate;
    int runs = 0;
    EXPECT_FALSE(gate.blocked());
    EXPECT_FALSE(gate.postpone([&] { ++runs; }));
    EXPECT_FALSE(gate.hasPendingInstallation());
    gate.update(true);
    gate.update(false);
    EXPECT_EQ(runs, 0);
}

TEST(AppUpdateInstallationGate, KeepsOnlyTheLastPostponedActionAndRunsItOnceWhenIdle) {
    AppUpdateInstallationGate gate;
    int firstRuns = 0;
    int secondRuns = 0;
    gate.update(true);
    EXPECT_TRUE(gate.postpone([&] { ++firstRuns; }));
    EXPECT_TRUE(gate.postpone([&] { ++secondRuns; }));
    gate.update(true); // still busy: nothing runs
    EXPECT_TRUE(gate.hasPendingInstallation());
    EXPECT_EQ(secondRuns, 0);

    gate.update(false);
    EXPECT_FALSE(gate.blocked());
    EXPECT_FALSE(gate.hasPendingInstallation());
    gate.update(false);
    EXPECT_EQ(firstRuns, 0);
    EXPECT_EQ(secondRuns, 1);
}

TEST(AppUpdateInstallationGate, CancelDropsTheActionAndLeavesTheGateBlocked) {
    AppUpdateInstallationGate gate;
    int runs = 0;
    gate.update(true);
    gate.postpone([&] { ++runs; });
    gate.cancel();
    EXPECT_TRUE(gate.blocked());
    EXPECT_FALSE(gate.hasPendingInstallation());
    gate.update(false);
    EXPECT_EQ(runs, 0);
}

// The workspace may turn busy again while the released relaunch runs; what it postpones then must survive.
TEST(AppUpdateInstallationGate, TheReleasedActionFindsNonePendingAndMayPostponeAnother) {
    AppUpdateInstallationGate gate;
    int laterRuns = 0;
    bool pendingSeenByAction = true;
    gate.update(true);
    gate.postpone([&] {
        pendingSeenByAction = gate.hasPendingInstallation();
        gate.update(true);
        gate.postpone([&] { ++laterRuns; });
    });
    gate.update(false);
    EXPECT_FALSE(pendingSeenByAction);
    EXPECT_TRUE(gate.hasPendingInstallation());
    EXPECT_EQ(laterRuns, 0);
    gate.update(false);
    EXPECT_EQ(laterRuns, 1);
}

} // namespace

} // namespace tessaro
