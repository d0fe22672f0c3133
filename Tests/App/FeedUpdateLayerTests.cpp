#include "Tessaro/Controllers/FeedUpdateLayer.h"
#include "Tests/Support/TemporaryDirectory.h"
#include "Tests/Support/UpdatePackageFixture.h"

#include <QDateTime>
#include <QIODevice>
#include <QSettings>
#include <fstream>
#include <gtest/gtest.h>
#include <map>

namespace tessaro::app {
namespace {

namespace fs = std::filesystem;
using tessaro::test::TarEntry;
using UpdateCase = AppUpdateError::Case;

const QString kFeedAddress = QStringLiteral("https://updates.tessaro.example/feed.json");
const QString kPackageAddress = QStringLiteral("https://updates.tessaro.example/Tessaro-2.tar");

Bytes bytesOf(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

QByteArray qBytes(const Bytes& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

std::string contentsOf(const fs::path& file) {
    std::ifstream stream(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

// Serves fixed bytes per address and hands over all of them, however many were allowed: the layer's own
// checks must hold even when a transport does not keep its bound.
class FakeTransport final : public AppUpdateTransport {
public:
    std::map<QString, QByteArray> resources;
    QStringList fetched;

    void fetch(const QUrl& url, qint64, QIODevice* file,
               std::function<void(bool complete, QByteArray body)> done) override {
        fetched << url.toString();
        const auto found = resources.find(url.toString());
        if (found == resources.end()) {
            done(false, {});
            return;
        }
        if (file != nullptr) {
            file->write(found->second);
            done(true, {});
            return;
        }
        done(true, found->second);
    }
};

// Answers the layer's questions the way the test says and records the failures.
class RecordingDelegate final : public AppUpdateLayerDelegate {
public:
    bool postpone = false;
    std::function<void()> held;
    std::vector<AppUpdateFailure> failures;

    std::optional<AppUpdateFailure> mayCheckForUpdates() override { return std::nullopt; }
    bool shouldPostponeRelaunch(std::function<void()> installation) override {
        if (postpone) {
            held = std::move(installation);
        }
        return postpone;
    }
    void updateAborted(const AppUpdateFailure& failure) override { failures.push_back(failure); }
};

// An installed Tessaro at "<root>/Tessaro" running build 1, a feed offering build 2 and a layer over both.
class FeedUpdateLayerTest : public ::testing::Test {
protected:
    tessaro::test::TemporaryDirectory root;
    tessaro::test::UpdateSigningKey key;
    fs::path prefix = root.path() / "Tessaro";
    fs::path downloads = root.path() / "Downloads";
    FakeTransport* transport = nullptr;
    RecordingDelegate delegate;
    std::vector<std::pair<fs::path, QStringList>> relaunches;
    std::unique_ptr<FeedUpdateLayer> layer;

    void SetUp() override {
        fs::create_directories(prefix / "bin");
        std::ofstream(prefix / "bin/Tessaro") << "old";
        fs::create_directories(downloads);
        auto fake = std::make_unique<FakeTransport>();
        transport = fake.get();
        FeedUpdateLayer::Installation installation;
        installation.prefix = prefix;
        installation.program = "bin/Tessaro";
        installation.arguments = {QStringLiteral("--project"), QStringLiteral("/Sets/Sommerfest/project.json")};
        installation.runningBuild = 1;
        installation.downloadFolder = QString::fromStdString(downloads.string());
        installation.relaunch = [this](const fs::path& program, const QStringList& arguments) {
            relaunches.emplace_back(program, arguments);
        };
        layer = std::make_unique<FeedUpdateLayer>(
            AppUpdateConfiguration(kFeedAddress.toStdString(), key.publicKeyBase64()), std::move(fake),
            std::move(installation),
            std::make_unique<QSettings>(QString::fromStdString((root.path() / "settings.ini").string()),
                                        QSettings::IniFormat));
        layer->setDelegate(&delegate);
    }

    static Bytes newVersion(std::vector<TarEntry> extra = {}) {
        std::vector<TarEntry> entries = {{"bin/", {}, '5', 0755}, {"bin/Tessaro", bytesOf("new"), '0', 0755}};
        entries.insert(entries.end(), extra.begin(), extra.end());
        return tessaro::test::ustarArchive(entries);
    }

    // Offers `served` at the package address, announced with `length` and `signature`.
    void offer(const Bytes& served, std::uint64_t length, const Bytes& signature, std::int64_t build = 2,
               const QString& address = kPackageAddress) {
        transport->resources[kFeedAddress] = QByteArray::fromStdString(
            tessaro::test::updateFeed("2.0", build, address.toStdString(), length, signature));
        transport->resources[address] = qBytes(served);
    }
    void offer(const Bytes& package) { offer(package, package.size(), key.sign(package)); }

    // Nothing but the old program and an empty download folder is left.
    void expectNothingInstalled() const {
        EXPECT_EQ(contentsOf(prefix / "bin/Tessaro"), "old");
        EXPECT_TRUE(fs::is_empty(downloads));
        EXPECT_FALSE(fs::exists(AppUpdatePackage::stagingFolder(prefix)));
        EXPECT_TRUE(relaunches.empty());
        EXPECT_TRUE(layer->canCheckForUpdates());
    }

    std::optional<int> failureCode() const {
        return delegate.failures.empty() ? std::nullopt : std::optional<int>(delegate.failures.back().code);
    }
};

TEST_F(FeedUpdateLayerTest, InstallsAVerifiedPackageAndRelaunchesWithTheSameArguments) {
    offer(newVersion());
    delegate.postpone = true;
    layer->checkForUpdates();
    // Held by the program: unpacked beside the prefix, nothing replaced yet.
    ASSERT_TRUE(delegate.held);
    EXPECT_EQ(contentsOf(prefix / "bin/Tessaro"), "old");
    EXPECT_TRUE(fs::exists(AppUpdatePackage::stagingFolder(prefix) / "bin/Tessaro"));
    EXPECT_TRUE(fs::is_empty(downloads));

    delegate.held();
    EXPECT_TRUE(delegate.failures.empty());
    EXPECT_EQ(contentsOf(prefix / "bin/Tessaro"), "new");
    ASSERT_EQ(relaunches.size(), 1u);
    EXPECT_EQ(relaunches[0].first, prefix / "bin/Tessaro");
    EXPECT_EQ(relaunches[0].second,
              (QStringList{QStringLiteral("--project"), QStringLiteral("/Sets/Sommerfest/project.json")}));
    // Neither the unpacked update nor the old prefix is left beside the prefix.
    for (const fs::directory_entry& entry : fs::directory_iterator(root.path())) {
        EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
    }
}

TEST_F(FeedUpdateLayerTest, RefusesForgedDamagedOrUnsafePackagesAndLeavesNothing) {
    const tessaro::test::UpdateSigningKey stranger;
    const Bytes package = newVersion();
    Bytes changed = package;
    changed[1100] ^= 1;
    Bytes longer = package;
    longer.resize(longer.size() + 512, 0);
    const auto signedPackage = [this](std::vector<TarEntry> extra) {
        const Bytes bytes = newVersion(std::move(extra));
        return std::make_tuple(bytes, static_cast<std::uint64_t>(bytes.size()), key.sign(bytes));
    };
    struct Case {
        std::string name;
        std::tuple<Bytes, std::uint64_t, Bytes> offered;
        UpdateCase refusal;
    };
    const std::vector<Case> cases = {
        {"signed by another key", {package, package.size(), stranger.sign(package)}, UpdateCase::signatureInvalid},
        {"one byte changed", {changed, changed.size(), key.sign(package)}, UpdateCase::signatureInvalid},
        {"longer than declared", {longer, package.size(), key.sign(package)}, UpdateCase::downloadFailed},
        {"shorter than declared", {package, longer.size(), key.sign(longer)}, UpdateCase::downloadFailed},
        {"climbing entry", signedPackage({{"../x", bytesOf("x")}}), UpdateCase::packageInvalid},
        {"absolute entry", signedPackage({{"/tmp/x", bytesOf("x")}}), UpdateCase::packageInvalid},
        {"link entry", signedPackage({{"bin/link", {}, '2', 0777, "/etc"}}), UpdateCase::packageInvalid},
    };
    for (const Case& refused : cases) {
        SCOPED_TRACE(refused.name);
        delegate.failures.clear();
        const auto& [served, length, signature] = refused.offered;
        offer(served, length, signature);
        layer->checkForUpdates();
        EXPECT_EQ(failureCode(), AppUpdateError(refused.refusal).code());
        expectNothingInstalled();
        EXPECT_FALSE(fs::exists(root.path() / "x"));
    }
}

TEST_F(FeedUpdateLayerTest, RefusesFeedsThatAreTooLargeOldOrPointAwayFromHttps) {
    const Bytes package = newVersion();
    struct Case {
        std::string name;
        std::function<void()> serve;
        UpdateCase refusal;
    };
    const std::vector<Case> cases = {
        {"feed over 64 KiB",
         [&] {
             offer(package);
             QByteArray& feed = transport->resources[kFeedAddress];
             feed.insert(feed.size() - 1, ",\"notes\":\"" + QByteArray(64 * 1024, 'x') + "\"");
         },
         UpdateCase::feedUnreadable},
        {"same build", [&] { offer(package, package.size(), key.sign(package), 1); }, UpdateCase::noNewerVersion},
        {"plain http package",
         [&] { offer(package, package.size(), key.sign(package), 2, QStringLiteral("http://x/Tessaro-2.tar")); },
         UpdateCase::feedUnreadable},
        {"feed unreachable", [&] { transport->resources.clear(); }, UpdateCase::feedUnreadable},
    };
    for (const Case& refused : cases) {
        SCOPED_TRACE(refused.name);
        delegate.failures.clear();
        transport->fetched.clear();
        refused.serve();
        layer->checkForUpdates();
        EXPECT_EQ(failureCode(), AppUpdateError(refused.refusal).code());
        EXPECT_EQ(transport->fetched, QStringList{kFeedAddress}); // no package was fetched
        expectNothingInstalled();
    }
}

TEST_F(FeedUpdateLayerTest, ScheduledChecksRunDailyAndInstallAtQuitWithoutRelaunch) {
    offer(newVersion());
    layer->checkIfDue(); // automatic checks are off
    EXPECT_TRUE(transport->fetched.isEmpty());

    layer->setAutomaticallyChecksForUpdates(true);
    layer->checkIfDue(); // without automatic installation only the feed is read
    EXPECT_EQ(transport->fetched, QStringList{kFeedAddress});
    EXPECT_FALSE(layer->hasStagedUpdate());
    layer->setAutomaticallyDownloadsUpdates(true);
    layer->checkIfDue(); // checked a moment ago
    EXPECT_EQ(transport->fetched.size(), 1);

    // Two days later, in a new run of the program.
    layer = nullptr;
    {
        QSettings settings(QString::fromStdString((root.path() / "settings.ini").string()), QSettings::IniFormat);
        settings.setValue(QStringLiteral("updateLastCheck"), QDateTime::currentDateTimeUtc().addDays(-2));
    }
    SetUp();
    offer(newVersion());
    EXPECT_TRUE(layer->automaticallyChecksForUpdates());
    layer->checkIfDue();
    EXPECT_TRUE(layer->hasStagedUpdate());
    EXPECT_EQ(contentsOf(prefix / "bin/Tessaro"), "old");

    layer->installAtQuit();
    EXPECT_EQ(contentsOf(prefix / "bin/Tessaro"), "new");
    EXPECT_TRUE(relaunches.empty());
    EXPECT_TRUE(delegate.failures.empty());
}

} // namespace
} // namespace tessaro::app
