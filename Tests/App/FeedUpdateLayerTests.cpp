#include "Services/AppUpdateInstallation.h"
#include "Tessaro/Updates/FeedUpdateLayer.h"
#include "Tessaro/Updates/NetworkUpdateTransport.h"
#include "Tests/App/AppTestSupport.h"
#include "Tests/App/UpdateTestServer.h"
#include "Tests/Support/FileExpectations.h"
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
const QString kPackageAddress = QStringLiteral("https://updates.tessaro.example/Tessaro-6.tar");

QByteArray qBytes(const Bytes& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

// Everything below `root` outside Tessaro's home, with its bytes or link target; links not followed.
std::map<std::string, std::string> othersBelow(const fs::path& root, const fs::path& home) {
    std::map<std::string, std::string> found;
    for (auto entry = fs::recursive_directory_iterator(root); entry != fs::recursive_directory_iterator();
         ++entry) {
        if (entry->path() == home) {
            entry.disable_recursion_pending();
            continue;
        }
        const std::string name = entry->path().lexically_relative(root).string();
        if (entry->is_symlink()) {
            found[name] = "-> " + fs::read_symlink(entry->path()).string();
        } else if (entry->is_regular_file()) {
            std::ifstream file(entry->path(), std::ios::binary);
            found[name] = std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        } else {
            found[name] = "folder";
        }
    }
    return found;
}

// Serves fixed bytes per address and hands over all of them, however many were allowed: the layer's own
// checks must hold even when a transport does not keep its bound. An address in `failing` ends with that
// outcome. With `holdPackages` (or `holdFeed`), a package (or the feed) is not answered until the test
// says so.
class FakeTransport final : public AppUpdateTransport {
public:
    std::map<QString, QByteArray> resources;
    std::map<QString, AppUpdateFetch::Outcome> failing;
    QStringList fetched;
    std::vector<AppUpdateRequest> requests;
    bool holdPackages = false;
    bool holdFeed = false;
    std::function<void()> heldAnswer;
    int cancels = 0;

    void fetch(AppUpdateRequest request, std::function<void(AppUpdateFetch)> done) override {
        const QString address = request.url.toString();
        fetched << address;
        requests.push_back(request);
        AppUpdateFetch answer;
        answer.host = request.url.host();
        if (const auto failure = failing.find(address); failure != failing.end()) {
            answer.outcome = failure->second;
            answer.status = 200;
            done(answer);
            return;
        }
        const auto found = resources.find(address);
        if (found == resources.end()) {
            answer.outcome = AppUpdateFetch::Outcome::unreachable;
            done(answer);
            return;
        }
        answer.outcome = AppUpdateFetch::Outcome::complete;
        answer.status = 200;
        if (request.file == nullptr) {
            answer.body = found->second;
            if (holdFeed) {
                heldAnswer = [answer, done] { done(answer); };
                return;
            }
            done(answer);
            return;
        }
        const auto deliver = [request, answer, bytes = found->second, done]() {
            request.file->write(bytes);
            if (request.progress) {
                request.progress(bytes.size());
            }
            done(answer);
        };
        if (holdPackages) {
            heldAnswer = deliver;
            return;
        }
        deliver();
    }
    void cancel() override {
        ++cancels;
        heldAnswer = nullptr;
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

// Stands in for the update windows: records what they would show and keeps the answers for the test.
class RecordingWindows final : public AppUpdateUserDriver {
public:
    std::vector<AppUpdateOffer> offers;
    std::function<void(AppUpdateChoice)> reply;
    std::function<void()> cancel;
    std::vector<qint64> progress;
    bool downloadShown = false;

    void showUpdateFound(const AppUpdateOffer& offer, std::function<void(AppUpdateChoice)> answer) override {
        offers.push_back(offer);
        reply = std::move(answer);
    }
    void showDownloadStarted(const AppUpdateOffer&, std::function<void()> stop) override {
        downloadShown = true;
        cancel = std::move(stop);
    }
    void showDownloadProgress(qint64 received) override { progress.push_back(received); }
    void dismissDownload() override { downloadShown = false; }
};

// Tessaro build 5 installed in a prefix it shares with other programs, a feed offering build 6 and a
// layer over both.
class FeedUpdateLayerTest : public ::testing::Test {
protected:
    tessaro::test::TemporaryDirectory root;
    tessaro::test::UpdateSigningKey key;
    fs::path prefix = root.path() / "local";
    fs::path home;
    FakeTransport* transport = nullptr;
    RecordingDelegate delegate;
    std::vector<std::pair<fs::path, QStringList>> relaunches;
    std::unique_ptr<FeedUpdateLayer> layer;

    void SetUp() override {
        home = tessaro::test::installTessaro(prefix, 5, "build 5");
        fs::create_directories(prefix / "share/other-app");
        std::ofstream(prefix / "bin/other-tool") << "#!/bin/sh\n";
        std::ofstream(prefix / "share/other-app/notes.db") << "notes";
        std::ofstream(prefix / "lib/libother.so") << "library";
        makeLayer({key.publicKeyBase64()});
    }

    void makeLayer(const std::vector<std::string>& keys, std::int64_t runningBuild = 5) {
        auto fake = std::make_unique<FakeTransport>();
        transport = fake.get();
        FeedUpdateLayer::Installation installation;
        installation.home = home;
        installation.arguments = {QStringLiteral("--project"),
                                  QStringLiteral("/Sets/Sommerfest/project.json")};
        installation.runningBuild = runningBuild;
        installation.runningVersion = QStringLiteral("1.5");
        installation.relaunch = [this](const fs::path& program, const QStringList& arguments) {
            relaunches.emplace_back(program, arguments);
        };
        layer = nullptr;
        layer = std::make_unique<FeedUpdateLayer>(
            AppUpdateConfiguration(kFeedAddress.toStdString(), keys.front(),
                                   std::vector<std::string>(keys.begin() + 1, keys.end())),
            std::move(fake), std::move(installation),
            std::make_unique<QSettings>(QString::fromStdString((root.path() / "settings.ini").string()),
                                        QSettings::IniFormat));
        layer->setDelegate(&delegate);
    }

    // Offers `served` at the package address, announced as build `build` with `length` and `signature`.
    void offer(const Bytes& served, std::uint64_t length, const Bytes& signature, std::int64_t build = 6,
               const QString& address = kPackageAddress, std::string_view notes = {}) {
        transport->resources[kFeedAddress] = QByteArray::fromStdString(
            tessaro::test::updateFeed("2.0", build, address.toStdString(), length, signature, notes));
        transport->resources[address] = qBytes(served);
    }
    void offer(const Bytes& package) { offer(package, package.size(), key.sign(package)); }
    static Bytes newVersion() { return tessaro::test::updatePackage("2.0", 6, "build 6"); }

    // The hidden download folders in the home.
    std::vector<std::string> downloadsInHome() const {
        std::vector<std::string> found;
        for (const std::string& name : tessaro::test::namesIn(home)) {
            if (name.ends_with(AppUpdateInstallation::downloadSuffix)) {
                found.push_back(name);
            }
        }
        return found;
    }

    // The old build still starts, and nothing is left of the attempt.
    void expectNothingInstalled() const {
        EXPECT_EQ(tessaro::test::startInstalledTessaro(prefix), "build 5");
        EXPECT_EQ(AppUpdateInstallation::currentBuild(home), 5);
        for (const std::string& name : tessaro::test::namesIn(home)) {
            EXPECT_TRUE(name == "5" || name == "current" || name == AppUpdateInstallation::lockName) << name;
        }
        EXPECT_TRUE(relaunches.empty());
        EXPECT_TRUE(layer->canCheckForUpdates());
    }

    // A check by the user, waited for until the layer is free again: a package is staged in the background.
    void check() {
        layer->checkForUpdates();
        waitForLayer();
    }
    void waitForLayer() const {
        ASSERT_TRUE(test::waitFor([this] { return layer->canCheckForUpdates(); }));
    }

    std::optional<int> failureCode() const {
        return delegate.failures.empty() ? std::nullopt : std::optional<int>(delegate.failures.back().code);
    }
};

TEST_F(FeedUpdateLayerTest, InstallsInsideItsHomeOnlyAndRelaunchesTheNewBuild) {
    const std::map<std::string, std::string> others = othersBelow(prefix, home);
    offer(newVersion());
    delegate.postpone = true;
    check();
    // Held by the program: the new build is staged, the old one still starts.
    ASSERT_TRUE(delegate.held);
    EXPECT_EQ(tessaro::test::startInstalledTessaro(prefix), "build 5");
    EXPECT_TRUE(fs::exists(home / "6/bin/Tessaro"));
    EXPECT_TRUE(downloadsInHome().empty());

    delegate.held();
    EXPECT_TRUE(delegate.failures.empty());
    EXPECT_EQ(tessaro::test::startInstalledTessaro(prefix), "build 6");
    ASSERT_EQ(relaunches.size(), 1u);
    EXPECT_EQ(relaunches[0].first, home / "current/bin/Tessaro");
    EXPECT_EQ(relaunches[0].second,
              (QStringList{QStringLiteral("--project"), QStringLiteral("/Sets/Sommerfest/project.json")}));
    // Other programs' files in the shared prefix, "<prefix>/bin/Tessaro" included, are as they were.
    EXPECT_EQ(othersBelow(prefix, home), others);
    EXPECT_TRUE(fs::exists(prefix / "share/other-app/notes.db"));

    // The next start, of build 6, clears build 5 away, and still nothing else.
    makeLayer({key.publicKeyBase64()}, 6);
    EXPECT_FALSE(fs::exists(home / "5"));
    EXPECT_EQ(tessaro::test::startInstalledTessaro(prefix), "build 6");
    EXPECT_EQ(othersBelow(prefix, home), others);
}

TEST_F(FeedUpdateLayerTest, RefusesWhatCouldHarmTheInstallationAndKeepsTheOldBuildStarting) {
    const tessaro::test::UpdateSigningKey stranger;
    const Bytes package = newVersion();
    Bytes changed = package;
    changed[1100] ^= 1;
    Bytes longer = package;
    longer.resize(longer.size() + 512, 0);
    const auto signedPackage = [this](const Bytes& bytes) {
        return std::make_tuple(bytes, static_cast<std::uint64_t>(bytes.size()), key.sign(bytes));
    };
    const std::string manifest = R"({"CFBundleShortVersionString":"2.0","CFBundleVersion":"6"})";
    const Bytes withoutProgram = tessaro::test::ustarArchive(
        {{"Info.json", Bytes(manifest.begin(), manifest.end())}, {"share/readme.txt", Bytes{'x'}}});
    struct Case {
        std::string name;
        std::tuple<Bytes, std::uint64_t, Bytes> offered;
        UpdateCase refusal;
    };
    const std::vector<Case> cases = {
        {"signed by another key",
         {package, package.size(), stranger.sign(package)},
         UpdateCase::signatureInvalid},
        {"one byte changed", {changed, changed.size(), key.sign(package)}, UpdateCase::signatureInvalid},
        {"longer than declared", {longer, package.size(), key.sign(package)}, UpdateCase::downloadFailed},
        {"shorter than declared", {package, longer.size(), key.sign(longer)}, UpdateCase::downloadFailed},
        {"a signed older build offered as build 6",
         signedPackage(tessaro::test::updatePackage("1.0", 4, "build 4")), UpdateCase::notNewer},
        {"a signed build 7 offered as build 6",
         signedPackage(tessaro::test::updatePackage("2.0", 7, "build 7")), UpdateCase::feedMismatch},
        {"no program", signedPackage(withoutProgram), UpdateCase::programMissing},
        {"climbing entry",
         signedPackage(tessaro::test::updatePackage("2.0", 6, "build 6", {{"../x", Bytes{'x'}}})),
         UpdateCase::packageInvalid},
        {"link entry",
         signedPackage(
             tessaro::test::updatePackage("2.0", 6, "build 6", {{"bin/link", {}, '2', 0777, "/etc"}})),
         UpdateCase::packageInvalid},
    };
    for (const Case& refused : cases) {
        SCOPED_TRACE(refused.name);
        delegate.failures.clear();
        const auto& [served, length, signature] = refused.offered;
        offer(served, length, signature);
        check();
        EXPECT_EQ(failureCode(), AppUpdateError(refused.refusal).code());
        expectNothingInstalled();
        EXPECT_FALSE(fs::exists(root.path() / "x"));
    }
    // The older build's refusal and the feed that does not match its package say why in sentences of
    // their own.
    const std::vector<std::pair<Bytes, QString>> explained = {
        {tessaro::test::updatePackage("1.0", 4, "build 4"),
         QStringLiteral("Das angebotene Update ist nicht neuer als die installierte Version.")},
        {tessaro::test::updatePackage("2.0", 7, "build 7"),
         QStringLiteral("Die Update-Informationen passen nicht zum signierten Update-Paket. Das Update wurde "
                        "verworfen.")},
    };
    for (const auto& [served, sentence] : explained) {
        delegate.failures.clear();
        offer(served, served.size(), key.sign(served));
        check();
        ASSERT_EQ(delegate.failures.size(), 1u);
        EXPECT_EQ(delegate.failures[0].description, sentence);
    }
}

TEST_F(FeedUpdateLayerTest, AReplayedFeedSaysTessaroIsUpToDateAndOthersAreRefusedByName) {
    const Bytes package = newVersion();
    struct Case {
        std::string name;
        std::function<void()> serve;
        UpdateCase refusal;
        QString sentence;
    };
    const std::vector<Case> cases = {
        {"the running build replayed", [&] { offer(package, package.size(), key.sign(package), 5); },
         UpdateCase::noNewerVersion, QStringLiteral("Tessaro ist auf dem neuesten Stand.")},
        {"an older feed replayed", [&] { offer(package, package.size(), key.sign(package), 3); },
         UpdateCase::noNewerVersion, QStringLiteral("Tessaro ist auf dem neuesten Stand.")},
        {"feed over 64 KiB",
         [&] {
             offer(package);
             QByteArray& feed = transport->resources[kFeedAddress];
             feed.insert(feed.size() - 1, ",\"notes\":\"" + QByteArray(64 * 1024, 'x') + "\"");
         },
         UpdateCase::feedUnreadable,
         QStringLiteral("Die Update-Informationen konnten nicht gelesen werden.")},
        {"plain http package",
         [&] {
             offer(package, package.size(), key.sign(package), 6, QStringLiteral("http://x/Tessaro-6.tar"));
         },
         UpdateCase::feedUnreadable,
         QStringLiteral("Die Update-Informationen konnten nicht gelesen werden.")},
        {"feed unreachable", [&] { transport->resources.clear(); }, UpdateCase::serverUnreachable,
         QStringLiteral("Der Update-Server „updates.tessaro.example“ ist nicht erreichbar.")},
        // An honest server announcing a feed above the bound is cut off before the body comes.
        {"feed announced over 64 KiB",
         [&] { transport->failing[kFeedAddress] = AppUpdateFetch::Outcome::bodyTooLarge; },
         UpdateCase::feedTooLarge,
         QStringLiteral("Die Update-Informationen des Servers „updates.tessaro.example“ sind größer als die "
                        "erlaubten 64 KiB.")},
        {"feed trickling past its deadline",
         [&] { transport->failing[kFeedAddress] = AppUpdateFetch::Outcome::deadlineExceeded; },
         UpdateCase::feedTooSlow,
         QStringLiteral("Der Update-Server „updates.tessaro.example“ hat die Update-Informationen nicht "
                        "rechtzeitig geliefert.")},
        {"feed stalled", [&] { transport->failing[kFeedAddress] = AppUpdateFetch::Outcome::stalled; },
         UpdateCase::transferStalled,
         QStringLiteral(
             "Der Update-Server „updates.tessaro.example“ sendet keine Daten mehr. Die Übertragung "
             "wurde abgebrochen.")},
    };
    for (const Case& refused : cases) {
        SCOPED_TRACE(refused.name);
        delegate.failures.clear();
        transport->fetched.clear();
        transport->failing.clear();
        refused.serve();
        check();
        ASSERT_EQ(delegate.failures.size(), 1u);
        EXPECT_EQ(delegate.failures[0].code, AppUpdateError(refused.refusal).code());
        EXPECT_EQ(delegate.failures[0].description, refused.sentence);
        EXPECT_EQ(transport->fetched, QStringList{kFeedAddress}); // no package was fetched
        expectNothingInstalled();
    }
}

// A key is rotated by a release that accepts the old key and the new one: a package signed by the new key
// installs, one by a key of neither does not.
TEST_F(FeedUpdateLayerTest, AcceptsAPackageSignedByTheSecondKeyOfARotation) {
    const tessaro::test::UpdateSigningKey next;
    makeLayer({key.publicKeyBase64(), next.publicKeyBase64()});
    const Bytes package = newVersion();
    offer(package, package.size(), next.sign(package));
    check();
    EXPECT_TRUE(delegate.failures.empty());
    EXPECT_EQ(tessaro::test::startInstalledTessaro(prefix), "build 6");
}

TEST_F(FeedUpdateLayerTest, TheWindowsOfferTheVersionAndFetchItOnlyWhenAskedTo) {
    RecordingWindows windows;
    layer->setUserDriver(&windows);
    const Bytes package = newVersion();
    offer(package, package.size(), key.sign(package), 6, kPackageAddress, "Neu: Export in Sets.");

    // "Später": nothing fetched, nothing failed, the layer free again.
    layer->checkForUpdates(); // the window waits for an answer
    ASSERT_EQ(windows.offers.size(), 1u);
    EXPECT_EQ(windows.offers[0].version, QStringLiteral("2.0"));
    EXPECT_EQ(windows.offers[0].build, 6);
    EXPECT_EQ(windows.offers[0].notes, QStringLiteral("Neu: Export in Sets."));
    EXPECT_EQ(windows.offers[0].runningVersion, QStringLiteral("1.5"));
    EXPECT_FALSE(layer->canCheckForUpdates());
    windows.reply(AppUpdateChoice::later);
    EXPECT_TRUE(layer->canCheckForUpdates());
    EXPECT_EQ(transport->fetched, QStringList{kFeedAddress});
    EXPECT_TRUE(delegate.failures.empty());

    // "Diese Version überspringen": scheduled checks pass it over, the user's own check offers it again.
    layer->checkForUpdates();
    windows.reply(AppUpdateChoice::skipVersion);
    layer->setAutomaticallyChecksForUpdates(true);
    {
        QSettings settings(QString::fromStdString((root.path() / "settings.ini").string()),
                           QSettings::IniFormat);
        settings.setValue(QStringLiteral("updateLastCheck"), QDateTime::currentDateTimeUtc().addDays(-2));
    }
    layer->checkIfDue();
    EXPECT_EQ(windows.offers.size(), 2u);
    EXPECT_TRUE(layer->canCheckForUpdates());

    // "Installieren" with "Abbrechen" in the download window: nothing installed, no failure.
    transport->holdPackages = true;
    layer->checkForUpdates();
    ASSERT_EQ(windows.offers.size(), 3u);
    windows.reply(AppUpdateChoice::install);
    EXPECT_TRUE(windows.downloadShown);
    // The package goes into a hidden folder of the home, none of the system's temporary folder.
    ASSERT_EQ(downloadsInHome().size(), 1u);
    EXPECT_TRUE(fs::exists(home / downloadsInHome()[0] / "package"));
    windows.cancel();
    EXPECT_EQ(transport->cancels, 1);
    EXPECT_FALSE(windows.downloadShown);
    EXPECT_TRUE(delegate.failures.empty());
    expectNothingInstalled();

    // "Installieren" to the end: the window follows the download and goes when it is done.
    layer->checkForUpdates();
    windows.reply(AppUpdateChoice::install);
    ASSERT_TRUE(transport->heldAnswer);
    transport->heldAnswer();
    waitForLayer();
    EXPECT_EQ(windows.progress.back(), static_cast<qint64>(package.size()));
    EXPECT_FALSE(windows.downloadShown);
    EXPECT_TRUE(delegate.failures.empty());
    EXPECT_EQ(tessaro::test::startInstalledTessaro(prefix), "build 6");
    EXPECT_EQ(relaunches.size(), 1u);
}

TEST_F(FeedUpdateLayerTest, ScheduledChecksRunDailyAndInstallAtQuitWithoutRelaunch) {
    offer(newVersion());
    layer->checkIfDue(); // automatic checks are off
    EXPECT_TRUE(transport->fetched.isEmpty());

    layer->setAutomaticallyChecksForUpdates(true);
    layer->checkIfDue(); // without automatic installation and without windows only the feed is read
    EXPECT_EQ(transport->fetched, QStringList{kFeedAddress});
    EXPECT_FALSE(layer->hasStagedUpdate());
    layer->setAutomaticallyDownloadsUpdates(true);
    layer->checkIfDue(); // checked a moment ago
    EXPECT_EQ(transport->fetched.size(), 1);

    // Two days later, in a new run of the program.
    {
        QSettings settings(QString::fromStdString((root.path() / "settings.ini").string()),
                           QSettings::IniFormat);
        settings.setValue(QStringLiteral("updateLastCheck"), QDateTime::currentDateTimeUtc().addDays(-2));
    }
    makeLayer({key.publicKeyBase64()});
    offer(newVersion());
    EXPECT_TRUE(layer->automaticallyChecksForUpdates());
    layer->checkIfDue();
    waitForLayer();
    EXPECT_TRUE(layer->hasStagedUpdate());
    EXPECT_EQ(tessaro::test::startInstalledTessaro(prefix), "build 5");

    layer->installAtQuit();
    EXPECT_EQ(tessaro::test::startInstalledTessaro(prefix), "build 6");
    EXPECT_TRUE(relaunches.empty());
    EXPECT_TRUE(delegate.failures.empty());
}

// Fetched by the schedule and waiting for the quit, an update is installed by the user's own check at once.
TEST_F(FeedUpdateLayerTest, AUsersCheckInstallsWhatTheScheduleStaged) {
    offer(newVersion());
    layer->setAutomaticallyChecksForUpdates(true);
    layer->setAutomaticallyDownloadsUpdates(true);
    layer->checkIfDue();
    waitForLayer();
    ASSERT_TRUE(layer->hasStagedUpdate());
    transport->fetched.clear();
    check();
    EXPECT_TRUE(transport->fetched.isEmpty());
    EXPECT_EQ(tessaro::test::startInstalledTessaro(prefix), "build 6");
    EXPECT_EQ(relaunches.size(), 1u);
    EXPECT_FALSE(layer->hasStagedUpdate());
}

// Two windows: one still runs build 5 after the other (or an installation by hand) made build 7 current.
// A replayed, genuinely signed build 6 is not newer than what is installed, whichever step finds out.
TEST_F(FeedUpdateLayerTest, AnOlderProgramStillRunningNeverBringsBackAnOlderBuild) {
    const auto installSeven = [this] {
        AppUpdateInstallation::stage(tessaro::test::updatePackage("3.0", 7, "build 7"), home, 7);
        AppUpdateInstallation::activate(home, 7);
    };
    const auto expectSevenWhole = [this] {
        EXPECT_EQ(AppUpdateInstallation::currentBuild(home), 7);
        EXPECT_EQ(tessaro::test::startInstalledTessaro(prefix), "build 7");
        EXPECT_FALSE(fs::exists(home / "6"));
        EXPECT_TRUE(downloadsInHome().empty());
        EXPECT_TRUE(relaunches.empty());
    };
    const Bytes six = newVersion();

    // Build 7 already current when the feed is read: nothing is fetched.
    installSeven();
    offer(six);
    check();
    EXPECT_EQ(failureCode(), AppUpdateError(UpdateCase::noNewerVersion).code());
    EXPECT_EQ(transport->fetched, QStringList{kFeedAddress});
    expectSevenWhole();

    // A feed claiming build 8 for the signed build 6: the package's own build decides.
    delegate.failures.clear();
    offer(six, six.size(), key.sign(six), 8);
    check();
    EXPECT_EQ(failureCode(), AppUpdateError(UpdateCase::notNewer).code());
    expectSevenWhole();

    // Build 7 made current while build 6 waits for its relaunch: the switch, looked at again under the
    // home's lock, is refused, and build 6 is gone.
    makeLayer({key.publicKeyBase64()});
    fs::remove(home / "current");
    fs::create_directory_symlink("5", home / "current");
    fs::remove_all(home / "7");
    delegate.failures.clear();
    delegate.postpone = true;
    offer(six);
    check();
    ASSERT_TRUE(delegate.held);
    ASSERT_TRUE(fs::exists(home / "6/bin/Tessaro"));
    installSeven();
    delegate.held();
    EXPECT_EQ(failureCode(), AppUpdateError(UpdateCase::notNewer).code());
    expectSevenWhole();

    // And the older program's next start removes no newer build.
    makeLayer({key.publicKeyBase64()}, 6);
    expectSevenWhole();
    EXPECT_TRUE(fs::exists(home / "7/bin/Tessaro"));
}

// A download killed with its process leaves its folder in the home with a lock nobody holds: the next
// start clears it. One whose lock a live layer holds stays.
TEST_F(FeedUpdateLayerTest, TheNextStartClearsADownloadItsKilledProcessLeft) {
    const fs::path killed = home / ".0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D.download";
    fs::create_directories(killed);
    std::ofstream(killed / TemporaryFolder::kLockName) << "";
    std::ofstream(killed / "package") << std::string(4096, 'p');

    offer(newVersion());
    RecordingWindows windows;
    layer->setUserDriver(&windows);
    transport->holdPackages = true;
    layer->checkForUpdates();
    windows.reply(AppUpdateChoice::install);
    std::vector<std::string> live = downloadsInHome();
    live.erase(std::remove(live.begin(), live.end(), killed.filename().string()), live.end());
    ASSERT_EQ(live.size(), 1u);

    // Another start while this download runs.
    FeedUpdateLayer other(
        AppUpdateConfiguration(kFeedAddress.toStdString(), key.publicKeyBase64()),
        std::make_unique<FakeTransport>(),
        {home, {}, 5, QStringLiteral("1.5"), [](const fs::path&, const QStringList&) {}},
        std::make_unique<QSettings>(QString::fromStdString((root.path() / "other.ini").string()),
                                    QSettings::IniFormat));
    EXPECT_EQ(downloadsInHome(), live);
    windows.cancel();
    EXPECT_TRUE(downloadsInHome().empty());
}

// "Diese Version überspringen" passes over exactly the package the user saw: not a genuine build that a
// feed claiming an absurd build hid, and not one a skip of an earlier version stored the old way.
TEST_F(FeedUpdateLayerTest, ASkipCoversOnlyThePackageTheUserSaw) {
    RecordingWindows windows;
    layer->setUserDriver(&windows);
    layer->setAutomaticallyChecksForUpdates(true);
    const auto scheduledCheck = [this] {
        QSettings settings(QString::fromStdString((root.path() / "settings.ini").string()),
                           QSettings::IniFormat);
        settings.setValue(QStringLiteral("updateLastCheck"), QDateTime::currentDateTimeUtc().addDays(-2));
        settings.sync();
        layer->checkIfDue();
    };
    const Bytes six = newVersion();
    const Bytes seven = tessaro::test::updatePackage("2.0", 7, "build 7");

    // A feed claiming build 999999, skipped by the user.
    offer(six, six.size(), key.sign(six), 999999);
    layer->checkForUpdates();
    ASSERT_EQ(windows.offers.size(), 1u);
    windows.reply(AppUpdateChoice::skipVersion);
    scheduledCheck();
    EXPECT_EQ(windows.offers.size(), 1u); // the same offer again: passed over
    EXPECT_TRUE(layer->canCheckForUpdates());

    // The genuine build 6 is offered, and so after its skip is the build 7 after it.
    offer(six);
    scheduledCheck();
    ASSERT_EQ(windows.offers.size(), 2u);
    EXPECT_EQ(windows.offers.back().build, 6);
    windows.reply(AppUpdateChoice::skipVersion);
    scheduledCheck();
    EXPECT_EQ(windows.offers.size(), 2u);
    offer(seven, seven.size(), key.sign(seven), 7);
    scheduledCheck();
    ASSERT_EQ(windows.offers.size(), 3u);
    EXPECT_EQ(windows.offers.back().build, 7);
    windows.reply(AppUpdateChoice::later);

    // A claim skipped the old way, by its build number alone, is forgotten at the next start.
    {
        QSettings settings(QString::fromStdString((root.path() / "settings.ini").string()),
                           QSettings::IniFormat);
        settings.remove(QStringLiteral("updateSkippedPackage"));
        settings.setValue(QStringLiteral("updateSkippedBuild"), 999999);
    }
    makeLayer({key.publicKeyBase64()});
    layer->setUserDriver(&windows);
    offer(seven, seven.size(), key.sign(seven), 7);
    scheduledCheck();
    EXPECT_EQ(windows.offers.size(), 4u);
    EXPECT_TRUE(delegate.failures.empty());
}

// A feed that trickles is given a deadline, and the check reading it stops when the user cancels it:
// nothing offered, nothing said, the layer free for the next check.
TEST_F(FeedUpdateLayerTest, ACheckReadingTheFeedHasADeadlineAndCanBeCancelled) {
    offer(newVersion());
    transport->holdFeed = true;
    layer->checkForUpdates();
    ASSERT_EQ(transport->requests.size(), 1u);
    EXPECT_EQ(transport->requests[0].deadline, FeedUpdateLayer::feedDeadline);
    EXPECT_TRUE(layer->readingFeed());
    EXPECT_FALSE(layer->canCheckForUpdates());
    layer->cancelCheck();
    EXPECT_EQ(transport->cancels, 1);
    EXPECT_FALSE(layer->readingFeed());
    EXPECT_TRUE(layer->canCheckForUpdates());
    EXPECT_TRUE(delegate.failures.empty());
    expectNothingInstalled();

    // Once the feed is read the check is past cancelling here; the download window cancels the rest.
    transport->holdFeed = false;
    delegate.postpone = true;
    check();
    EXPECT_FALSE(layer->readingFeed());
    ASSERT_TRUE(delegate.held);
}

// An installation made by another user (the superuser) is said to be one as soon as the feed offers a
// newer build: no window offers what cannot be installed, and nothing is fetched.
TEST_F(FeedUpdateLayerTest, AnInstallationWithoutWritePermissionIsNamedBeforeAnyDownload) {
    if (!tessaro::test::permissionsBind()) {
        GTEST_SKIP() << "folder permissions do not bind the superuser";
    }
    RecordingWindows windows;
    layer->setUserDriver(&windows);
    offer(newVersion());
    fs::permissions(home, fs::perms::owner_read | fs::perms::owner_exec);
    check();
    fs::permissions(home, fs::perms::owner_all);
    ASSERT_EQ(delegate.failures.size(), 1u);
    EXPECT_EQ(delegate.failures[0].code, AppUpdateError(UpdateCase::installationReadOnly).code());
    EXPECT_EQ(
        delegate.failures[0].description,
        QStringLiteral("Tessaro kann sich nicht selbst aktualisieren, weil du den Ordner „%1“ nicht "
                       "ändern darfst. Installiere die neue Version so, wie Tessaro installiert wurde, mit "
                       "den Rechten des Besitzers dieses Ordners.")
            .arg(QString::fromStdString(home.string())));
    EXPECT_TRUE(windows.offers.empty());
    EXPECT_EQ(transport->fetched, QStringList{kFeedAddress});
    expectNothingInstalled();
}

// The whole way over https against a local server: the feed behind redirects, the package behind more,
// and a feed that is missing named with its server and status.
TEST_F(FeedUpdateLayerTest, FetchesOverHttpsThroughRedirectsAndNamesAFailingServer) {
    const tessaro::test::TestCertificate certificate = tessaro::test::makeLocalhostCertificate();
    const test::TrustedTestCertificate trusted(certificate);
    test::UpdateTestServer server(certificate);
    const Bytes package = newVersion();
    server.redirectChain(QStringLiteral("/Tessaro-6.tar"), 3, {200, qBytes(package), {}, std::nullopt});
    server.redirectChain(QStringLiteral("/feed.json"), 2,
                         {200,
                          QByteArray::fromStdString(tessaro::test::updateFeed(
                              "2.0", 6, server.url(QStringLiteral("/Tessaro-6.tar")).toString().toStdString(),
                              package.size(), key.sign(package))),
                          {},
                          std::nullopt});
    FeedUpdateLayer::Installation installation;
    installation.home = home;
    installation.runningBuild = 5;
    installation.relaunch = [this](const fs::path& program, const QStringList& arguments) {
        relaunches.emplace_back(program, arguments);
    };
    const auto layerFor = [&](const QString& feed) {
        auto made = std::make_unique<FeedUpdateLayer>(
            AppUpdateConfiguration(feed.toStdString(), key.publicKeyBase64()),
            std::make_unique<NetworkUpdateTransport>(), installation,
            std::make_unique<QSettings>(QString::fromStdString((root.path() / "settings.ini").string()),
                                        QSettings::IniFormat));
        made->setDelegate(&delegate);
        return made;
    };

    const auto missing = layerFor(server.url(QStringLiteral("/old-feed.json")).toString());
    missing->checkForUpdates();
    ASSERT_TRUE(test::waitFor([this] { return !delegate.failures.empty(); }));
    EXPECT_EQ(delegate.failures[0].description,
              QStringLiteral("Der Update-Server „127.0.0.1“ hat mit Status 404 geantwortet."));
    expectNothingInstalled();

    // An honest length above the bound: the feed is too large, not "more than announced".
    delegate.failures.clear();
    server.respond(QStringLiteral("/large-feed.json"), {200, QByteArray(70 * 1024, ' '), {}, std::nullopt});
    const auto large = layerFor(server.url(QStringLiteral("/large-feed.json")).toString());
    large->checkForUpdates();
    ASSERT_TRUE(test::waitFor([this] { return !delegate.failures.empty(); }));
    EXPECT_EQ(
        delegate.failures[0].description,
        QStringLiteral("Die Update-Informationen des Servers „127.0.0.1“ sind größer als die erlaubten 64 "
                       "KiB."));
    delegate.failures.clear();

    const auto found = layerFor(server.url(QStringLiteral("/feed.json")).toString());
    found->checkForUpdates();
    ASSERT_TRUE(test::waitFor([this] { return !relaunches.empty() || !delegate.failures.empty(); }));
    EXPECT_TRUE(delegate.failures.empty());
    EXPECT_EQ(tessaro::test::startInstalledTessaro(prefix), "build 6");
}

} // namespace
} // namespace tessaro::app
