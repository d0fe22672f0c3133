#include "Services/AppUpdateConfiguration.h"
#include "Services/AppUpdatePackage.h"
#include "Support/Base64.h"
#include "Tests/Support/FileExpectations.h"
#include "Tests/Support/TemporaryDirectory.h"
#include "Tests/Support/UpdatePackageFixture.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/stat.h>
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

// A key is rotated by a release that accepts the old key and the new one; each must be usable, and a
// build accepts only a short list.
TEST(AppUpdateConfiguration, AcceptsAShortListOfFurtherKeysEachOfThemUsable) {
    const std::string first = keyOfLength(32, 1);
    const std::string second = keyOfLength(32, 40);
    const AppUpdateConfiguration rotating(kFeed, first, {second});
    EXPECT_EQ(rotating.publicKey(), first);
    EXPECT_EQ(rotating.publicKeys(), (std::vector<std::string>{first, second}));
    EXPECT_EQ(AppUpdateConfiguration(kFeed, first).publicKeys(), std::vector<std::string>{first});

    const auto refusedWith =
        [&](const std::vector<std::string>& additional) -> std::optional<AppUpdateConfigurationCase> {
        try {
            AppUpdateConfiguration(kFeed, first, additional);
        } catch (const AppUpdateConfigurationError& error) {
            return error.errorCase();
        }
        return std::nullopt;
    };
    EXPECT_EQ(refusedWith({second, keyOfLength(32, 80), keyOfLength(32, 120)}), std::nullopt);
    EXPECT_EQ(refusedWith({second, keyOfLength(32, 80), keyOfLength(32, 120), keyOfLength(32, 160)}),
              AppUpdateConfigurationCase::invalidKey);
    EXPECT_EQ(refusedWith({second, keyOfLength(31)}), AppUpdateConfigurationCase::invalidKey);
    EXPECT_EQ(refusedWith({Base64::encode(Bytes(32, 0))}), AppUpdateConfigurationCase::invalidKey);
    EXPECT_EQ(refusedWith({""}), AppUpdateConfigurationCase::invalidKey);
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

// The package side of updates: the feed, the signature and the archive of a new version.

namespace fs = std::filesystem;
using test::TarEntry;
using UpdateCase = AppUpdateError::Case;

std::optional<UpdateCase> feedRefusal(std::string_view text) {
    try {
        AppUpdatePackage::readFeed(test::bytesOf(text));
    } catch (const AppUpdateError& error) {
        return error.errorCase();
    }
    return std::nullopt;
}

std::optional<UpdateCase> unpackRefusal(const Bytes& archive, const fs::path& destination) {
    try {
        AppUpdatePackage::unpack(archive, destination);
    } catch (const AppUpdateError& error) {
        return error.errorCase();
    }
    return std::nullopt;
}

std::string contentsOf(const fs::path& file) {
    std::ifstream stream(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

TEST(AppUpdateFeed, ReadsTheItemAndRefusesEveryMalformedFeed) {
    const Bytes signature(64, 7);
    const std::string feed =
        test::updateFeed("1.4", 42, "https://updates.example/Tessaro-42.tar", 4096, signature);
    const AppUpdateFeedItem item = AppUpdatePackage::readFeed(test::bytesOf(feed));
    EXPECT_EQ(item,
              (AppUpdateFeedItem{"1.4", 42, "https://updates.example/Tessaro-42.tar", 4096, signature, ""}));
    const std::string withNotes = test::updateFeed("1.4", 42, "https://updates.example/Tessaro-42.tar", 4096,
                                                   signature, "Neu: Set-Export.");
    EXPECT_EQ(AppUpdatePackage::readFeed(test::bytesOf(withNotes)).notes, "Neu: Set-Export.");

    const std::string key = Base64::encode(signature);
    const std::vector<std::string> refused = {
        "",
        "[]",
        "{\"version\":\"1.4\",\"build\":42,\"url\":\"https://u/p\",\"length\":4096}",
        "{\"version\":\"1.4\",\"build\":\"42\",\"url\":\"https://u/p\",\"length\":4096,\"signature\":\"" +
            key + "\"}",
        "{\"version\":\"1.4\",\"build\":0,\"url\":\"https://u/p\",\"length\":4096,\"signature\":\"" + key +
            "\"}",
        "{\"version\":\"1.4\",\"build\":42,\"url\":\"https://u/p\",\"length\":0,\"signature\":\"" + key +
            "\"}",
        "{\"version\":\"1.4\",\"build\":42,\"url\":\"https://u/p\",\"length\":-5,\"signature\":\"" + key +
            "\"}",
        "{\"version\":\"1.4\",\"build\":42,\"url\":\"https://u/"
        "p\",\"length\":9999999999999,\"signature\":\"" +
            key + "\"}",
        "{\"version\":\"1.4\",\"build\":42,\"url\":\"https://u/p\",\"length\":4096,\"signature\":\"AAAA\"}",
        "{\"version\":\"\",\"build\":42,\"url\":\"https://u/p\",\"length\":4096,\"signature\":\"" + key +
            "\"}",
        "{\"version\":\"1.4\",\"build\":42,\"url\":\"https://u/p\",\"length\":4096,\"signature\":\"" + key +
            "\",\"notes\":[\"Neu\"]}",
    };
    for (const std::string& text : refused) {
        EXPECT_EQ(feedRefusal(text), UpdateCase::feedUnreadable) << text;
    }
    // A feed over 64 KiB is refused whatever it holds.
    std::string padded = feed;
    padded.insert(padded.size() - 1,
                  ",\"notes\":\"" + std::string(AppUpdatePackage::maximumFeedBytes, 'x') + "\"");
    EXPECT_EQ(feedRefusal(padded), UpdateCase::feedUnreadable);
    // Nesting deeper than any document the program reads is refused before a tree is built, even in a
    // member the feed does not use.
    std::string nested = feed;
    nested.insert(nested.size() - 1, ",\"more\":" + std::string(200, '[') + std::string(200, ']'));
    EXPECT_EQ(feedRefusal(nested), UpdateCase::feedUnreadable);
}

TEST(AppUpdateSignature, VerifiesOnlyTheExactBytesUnderTheMatchingKey) {
    const test::UpdateSigningKey key;
    const test::UpdateSigningKey other;
    const Bytes package = test::ustarArchive({{"bin/Tessaro", test::bytesOf("new program"), '0', 0755}});
    const Bytes signature = key.sign(package);
    EXPECT_TRUE(AppUpdatePackage::verifySignature(package, signature, key.publicKeyBase64()));
    EXPECT_FALSE(AppUpdatePackage::verifySignature(package, other.sign(package), key.publicKeyBase64()));
    Bytes changed = package;
    changed[600] ^= 1;
    EXPECT_FALSE(AppUpdatePackage::verifySignature(changed, signature, key.publicKeyBase64()));
    Bytes longer = package;
    longer.push_back(0);
    EXPECT_FALSE(AppUpdatePackage::verifySignature(longer, signature, key.publicKeyBase64()));
    EXPECT_FALSE(AppUpdatePackage::verifySignature(package, signature, Base64::encode(Bytes(31, 1))));
    EXPECT_FALSE(AppUpdatePackage::verifySignature(package, signature, "not base64"));
    // Any key of a rotation verifies, none other does.
    const std::vector<std::string> rotation = {other.publicKeyBase64(), key.publicKeyBase64()};
    EXPECT_TRUE(AppUpdatePackage::verifySignature(package, signature, rotation));
    EXPECT_FALSE(AppUpdatePackage::verifySignature(package, signature,
                                                   std::vector<std::string>{other.publicKeyBase64()}));
    EXPECT_FALSE(AppUpdatePackage::verifySignature(package, signature, std::vector<std::string>{}));
}

// The feed is not signed; the package is, and so is the build it says it is. Running build 5, a feed
// offering build 6.
TEST(AppUpdatePackage, ChecksTheSignedBuildAndProgramBeforeAnythingIsWritten) {
    const AppUpdateFeedItem offered{"2.0", 6, "https://u/p", 1, Bytes(64), ""};
    const auto checked = [&offered](const Bytes& package) -> std::optional<UpdateCase> {
        try {
            AppUpdatePackage::checkPackage(package, offered, 5);
        } catch (const AppUpdateError& error) {
            return error.errorCase();
        }
        return std::nullopt;
    };
    const auto manifest = [](std::string text) {
        return TarEntry{"Info.json", Bytes(text.begin(), text.end())};
    };
    const TarEntry program{"bin/Tessaro", test::bytesOf("program"), '0', 0755};
    EXPECT_EQ(checked(test::updatePackage("2.0", 6, "new")), std::nullopt);
    const std::vector<std::tuple<std::string, Bytes, UpdateCase>> refused = {
        {"an older release offered as build 6", test::updatePackage("1.0", 4, "old"), UpdateCase::notNewer},
        {"the running release again", test::updatePackage("1.5", 5, "same"), UpdateCase::notNewer},
        {"a newer build than offered", test::updatePackage("2.0", 7, "new"), UpdateCase::feedMismatch},
        {"another version than offered", test::updatePackage("2.1", 6, "new"), UpdateCase::feedMismatch},
        {"no manifest", test::ustarArchive({program}), UpdateCase::packageInvalid},
        {"manifest not JSON", test::ustarArchive({manifest("build 6"), program}), UpdateCase::packageInvalid},
        {"build a number",
         test::ustarArchive(
             {manifest(R"({"CFBundleShortVersionString":"2.0","CFBundleVersion":6})"), program}),
         UpdateCase::packageInvalid},
        {"build with a sign",
         test::ustarArchive(
             {manifest(R"({"CFBundleShortVersionString":"2.0","CFBundleVersion":"+6"})"), program}),
         UpdateCase::packageInvalid},
        {"manifest in a folder", test::ustarArchive({{"share/Info.json", test::bytesOf("{}")}, program}),
         UpdateCase::packageInvalid},
        {"no program",
         test::ustarArchive({manifest(R"({"CFBundleShortVersionString":"2.0","CFBundleVersion":"6"})")}),
         UpdateCase::programMissing},
        {"program not executable",
         test::ustarArchive({manifest(R"({"CFBundleShortVersionString":"2.0","CFBundleVersion":"6"})"),
                             {"bin/Tessaro", test::bytesOf("program"), '0', 0644}}),
         UpdateCase::programMissing},
    };
    for (const auto& [name, package, refusal] : refused) {
        EXPECT_EQ(checked(package), refusal) << name;
    }
}

TEST(AppUpdatePackage, UnpacksFilesAndFoldersWithTheirExecutableMark) {
    const test::TemporaryDirectory folder;
    const Bytes archive = test::ustarArchive({
        {"./", {}, '5', 0755},
        {"bin/", {}, '5', 0755},
        {"bin/Tessaro", test::bytesOf("program"), '0', 0755},
        {"share/tessaro/notes.txt", Bytes(700, 'n'), '0', 0644},
    });
    const fs::path destination = folder.path() / "unpacked";
    AppUpdatePackage::unpack(archive, destination);
    EXPECT_EQ(contentsOf(destination / "bin/Tessaro"), "program");
    EXPECT_EQ(contentsOf(destination / "share/tessaro/notes.txt"), std::string(700, 'n'));
    struct stat status {};
    ASSERT_EQ(::stat((destination / "bin/Tessaro").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0755u);
    ASSERT_EQ(::stat((destination / "share/tessaro/notes.txt").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0644u);
}

TEST(AppUpdatePackage, RefusesUnsafeOrDamagedArchivesBeforeWritingAnything) {
    const test::TemporaryDirectory folder;
    const TarEntry good{"bin/Tessaro", test::bytesOf("program"), '0', 0755};
    Bytes badChecksum = test::ustarArchive({good});
    badChecksum[0] = 'c';
    Bytes truncated = test::ustarArchive({good});
    truncated.resize(truncated.size() - 1024 - 512);
    Bytes withoutEnd = test::ustarArchive({good});
    withoutEnd.resize(withoutEnd.size() - 512);
    const std::vector<std::pair<std::string, Bytes>> refused = {
        {"climbing path", test::ustarArchive({good, {"../x", test::bytesOf("x")}})},
        {"climbing inside", test::ustarArchive({good, {"bin/../../x", test::bytesOf("x")}})},
        {"absolute path", test::ustarArchive({good, {"/tmp/x", test::bytesOf("x")}})},
        {"symbolic link", test::ustarArchive({good, {"bin/link", {}, '2', 0777, "/etc/passwd"}})},
        {"hard link", test::ustarArchive({good, {"bin/hard", {}, '1', 0644, "bin/Tessaro"}})},
        {"path twice", test::ustarArchive({good, good})},
        {"through a file", test::ustarArchive({good, {"bin/Tessaro/x", test::bytesOf("x")}})},
        {"checksum", badChecksum},
        {"cut data", truncated},
        {"no end blocks", withoutEnd},
    };
    for (const auto& [name, archive] : refused) {
        const fs::path destination = folder.path() / name;
        EXPECT_EQ(unpackRefusal(archive, destination), UpdateCase::packageInvalid) << name;
        EXPECT_FALSE(fs::exists(destination)) << name;
    }
    EXPECT_FALSE(fs::exists(folder.path() / "x"));
}

TEST(AppUpdateError, KeepsTheNoNewerVersionCodeAndNumbersTheOthersAfterIt) {
    EXPECT_EQ(AppUpdateError(UpdateCase::noNewerVersion).code(), 1001);
    EXPECT_EQ(AppUpdateError(UpdateCase::installFailed).code(), 1006);
    EXPECT_EQ(AppUpdateError(UpdateCase::bodyTooLarge).code(), 1015);
}

// A server's failure names the server, so that the user knows whom it concerns.
TEST(AppUpdateError, NamesTheServerThatFailed) {
    EXPECT_EQ(AppUpdateError(UpdateCase::httpStatus, "cdn.example.org", 404).description(),
              "Der Update-Server „cdn.example.org“ hat mit Status 404 geantwortet.");
    EXPECT_EQ(AppUpdateError(UpdateCase::redirectLoop, "updates.example.org").description(),
              "Der Update-Server „updates.example.org“ leitet im Kreis weiter.");
    EXPECT_EQ(AppUpdateError(UpdateCase::noNewerVersion).description(),
              "Tessaro ist auf dem neuesten Stand.");
    EXPECT_EQ(AppUpdateError(UpdateCase::notNewer).description(),
              "Das angebotene Update ist nicht neuer als die installierte Version.");
}

} // namespace

} // namespace tessaro
