#include "Services/AppUpdateInstallation.h"
#include "Services/AppUpdatePackage.h"
#include "Support/AtomicFile.h"
#include "Tests/Support/FileExpectations.h"
#include "Tests/Support/FullVolume.h"
#include "Tests/Support/KilledChild.h"
#include "Tests/Support/TemporaryDirectory.h"
#include "Tests/Support/UpdatePackageFixture.h"

#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <random>

namespace tessaro {
namespace {

namespace fs = std::filesystem;
using UpdateCase = AppUpdateError::Case;

// Everything below `root` but Tessaro's home: each path with its file's bytes, its link's target, or
// "folder". Links are not followed.
std::map<std::string, std::string> everythingBut(const fs::path& root, const fs::path& home) {
    std::map<std::string, std::string> found;
    for (auto entry = fs::recursive_directory_iterator(root); entry != fs::recursive_directory_iterator();
         ++entry) {
        const fs::path path = entry->path();
        if (path == home) {
            entry.disable_recursion_pending();
            continue;
        }
        const std::string name = path.lexically_relative(root).string();
        if (entry->is_symlink()) {
            found[name] = "link to " + fs::read_symlink(path).string();
        } else if (entry->is_directory()) {
            found[name] = "folder";
        } else {
            std::ifstream file(path, std::ios::binary);
            found[name] = std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        }
    }
    return found;
}

using test::namesIn;

std::optional<UpdateCase> stageRefusal(const Bytes& package, const fs::path& home, std::int64_t build) {
    try {
        AppUpdateInstallation::stage(package, home, build);
    } catch (const AppUpdateError& error) {
        return error.errorCase();
    }
    return std::nullopt;
}

std::optional<UpdateCase> activationRefusal(const fs::path& home, std::int64_t build) {
    try {
        AppUpdateInstallation::activate(home, build);
    } catch (const AppUpdateError& error) {
        return error.errorCase();
    }
    return std::nullopt;
}

// A prefix shared with other programs, as "~/.local" is, with Tessaro build 5 installed in it.
class AppUpdateInstallationTest : public ::testing::Test {
protected:
    test::TemporaryDirectory root;
    fs::path prefix = root.path() / "local";
    fs::path home;

    void SetUp() override {
        home = test::installTessaro(prefix, 5, "build 5");
        fs::create_directories(prefix / "share/other-app");
        fs::create_directories(prefix / "lib");
        std::ofstream(prefix / "bin/other-tool") << "#!/bin/sh\n";
        std::ofstream(prefix / "share/other-app/notes.db") << "notes";
        std::ofstream(prefix / "lib/libother.so") << "library";
        fs::create_symlink("libother.so", prefix / "lib/libother.so.1");
    }
};

TEST_F(AppUpdateInstallationTest, FindsItsHomeOnlyInTheInstallersLayout) {
    EXPECT_EQ(AppUpdateInstallation::homeOf(home / "5/bin/Tessaro"), home);
    EXPECT_EQ(AppUpdateInstallation::currentBuild(home), 5);

    fs::create_directories(root.path() / "build/Tessaro");
    fs::create_directories(root.path() / "elsewhere/5/bin");
    fs::create_directory_symlink("5", root.path() / "elsewhere/current");
    fs::create_directories(root.path() / "odd/tessaro/1.5/bin");
    fs::create_directory_symlink("1.5", root.path() / "odd/tessaro/current");
    const std::vector<std::pair<std::string, fs::path>> others = {
        {"a build tree", root.path() / "build/Tessaro/Tessaro"},
        {"the program in <prefix>/bin, as installed before", prefix / "bin/Tessaro"},
        {"a relative path", "lib/tessaro/5/bin/Tessaro"},
        {"another program in the build folder", home / "5/bin/other-tool"},
        {"a home of another name", root.path() / "elsewhere/5/bin/Tessaro"},
        {"a build that is no number", root.path() / "odd/tessaro/1.5/bin/Tessaro"},
    };
    for (const auto& [name, program] : others) {
        EXPECT_EQ(AppUpdateInstallation::homeOf(program), std::nullopt) << name;
    }
    // Without "current", or with "current" a folder of its own, it is not the installer's layout.
    fs::remove(home / "current");
    EXPECT_EQ(AppUpdateInstallation::homeOf(home / "5/bin/Tessaro"), std::nullopt);
    fs::create_directory(home / "current");
    EXPECT_EQ(AppUpdateInstallation::homeOf(home / "5/bin/Tessaro"), std::nullopt);
}

TEST_F(AppUpdateInstallationTest, AnUpdateChangesNothingOutsideTheHomeAndTheNewBuildStarts) {
    const std::map<std::string, std::string> before = everythingBut(root.path(), home);
    ASSERT_EQ(test::startInstalledTessaro(prefix), "build 5");

    AppUpdateInstallation::stage(test::updatePackage("2.0", 6, "build 6"), home, 6);
    // Staged, not yet switched: the old build still starts.
    EXPECT_EQ(test::startInstalledTessaro(prefix), "build 5");
    AppUpdateInstallation::activate(home, 6);
    EXPECT_EQ(test::startInstalledTessaro(prefix), "build 6");
    EXPECT_EQ(AppUpdateInstallation::currentBuild(home), 6);
    EXPECT_EQ(everythingBut(root.path(), home), before);
    // The running build stays until a later start has no more use for it.
    EXPECT_EQ(namesIn(home), (std::vector<std::string>{".install.lock", "5", "6", "current"}));
    AppUpdateInstallation::removeStale(home, 6);
    EXPECT_EQ(namesIn(home), (std::vector<std::string>{".install.lock", "6", "current"}));
    EXPECT_EQ(everythingBut(root.path(), home), before);
}

TEST_F(AppUpdateInstallationTest, APackageWhoseProgramCannotStartIsRefusedBeforeAnythingChanges) {
    const std::vector<std::pair<std::string, std::vector<test::TarEntry>>> packages = {
        {"no program", {{"Info.json", {}}, {"bin/", {}, '5', 0755}}},
        {"program not executable", {{"bin/Tessaro", test::programSaying("build 6"), '0', 0644}}},
        {"program a folder", {{"bin/Tessaro/", {}, '5', 0755}}},
    };
    for (const auto& [name, entries] : packages) {
        EXPECT_EQ(stageRefusal(test::ustarArchive(entries), home, 6), UpdateCase::programMissing) << name;
        EXPECT_EQ(namesIn(home), (std::vector<std::string>{"5", "current"})) << name;
        EXPECT_EQ(test::startInstalledTessaro(prefix), "build 5") << name;
    }
}

TEST_F(AppUpdateInstallationTest, AFailedStageOrSwitchLeavesTheOldBuildStarting) {
    const Bytes package = test::updatePackage("2.0", 6, "build 6", {{"share/big.bin", Bytes(64 * 1024, 7)}});
    {
        // The disk fills while the package is unpacked.
        const test::FullVolume full(home, 16 * 1024, test::FullVolume::Failure::noSpace);
        EXPECT_EQ(stageRefusal(package, home, 6), UpdateCase::installFailed);
    }
    for (const std::string& name : namesIn(home)) {
        EXPECT_TRUE(name == "5" || name == "current" || name == AppUpdateInstallation::lockName) << name;
    }
    EXPECT_EQ(test::startInstalledTessaro(prefix), "build 5");

    // A staged build that went missing before the switch is not switched to.
    AppUpdateInstallation::stage(package, home, 6);
    fs::remove(home / "6/bin/Tessaro");
    EXPECT_EQ(activationRefusal(home, 6), UpdateCase::installFailed);
    EXPECT_EQ(activationRefusal(home, 7), UpdateCase::installFailed);
    EXPECT_EQ(AppUpdateInstallation::currentBuild(home), 5);
    EXPECT_EQ(test::startInstalledTessaro(prefix), "build 5");

    // Staged again, the incomplete folder of that build is replaced.
    AppUpdateInstallation::stage(package, home, 6);
    AppUpdateInstallation::activate(home, 6);
    EXPECT_EQ(test::startInstalledTessaro(prefix), "build 6");
}

TEST_F(AppUpdateInstallationTest, ClearingUpTouchesOnlyNamesOfItsOwnLayout) {
    // Another program's folder reached through a link named like a build, and names of other forms.
    fs::create_directories(root.path() / "theirs");
    std::ofstream(root.path() / "theirs/keep.txt") << "keep";
    fs::create_directory_symlink(root.path() / "theirs", home / "7");
    fs::create_directories(home / "05");
    fs::create_directories(home / "notes");
    std::ofstream(home / "README") << "readme";
    // What earlier updates left: a build never switched to, a staging folder of a stopped process. A build
    // newer than the current and the running one is another program's update on its way: it stays.
    fs::create_directories(home / "4/bin");
    fs::create_directories(home / "6/bin");
    const fs::path abandoned = home / ".0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D.update";
    fs::create_directories(abandoned / "bin");
    std::ofstream(abandoned / TemporaryFolder::kLockName) << "";
    std::ofstream(abandoned / "bin/Tessaro") << "half";

    AppUpdateInstallation::removeStale(home, 5);
    EXPECT_EQ(namesIn(home),
              (std::vector<std::string>{".install.lock", "05", "5", "6", "7", "README", "current", "notes"}));
    EXPECT_TRUE(fs::exists(root.path() / "theirs/keep.txt"));
    EXPECT_EQ(test::startInstalledTessaro(prefix), "build 5");
}

// One program updated the installation to build 7 while a program of build 5 still runs. Whatever the
// older one was offered, it never switches back nor removes the newer build.
TEST_F(AppUpdateInstallationTest, AnOlderRunningBuildNeverReplacesOrRemovesANewerOne) {
    AppUpdateInstallation::stage(test::updatePackage("2.0", 6, "build 6"), home, 6);
    AppUpdateInstallation::stage(test::updatePackage("3.0", 7, "build 7"), home, 7);
    AppUpdateInstallation::activate(home, 7);
    EXPECT_EQ(AppUpdateInstallation::newestInstalled(home, 5), 7);
    EXPECT_EQ(AppUpdateInstallation::newestInstalled(home, 8), 8);

    EXPECT_EQ(activationRefusal(home, 6), UpdateCase::notNewer);
    EXPECT_EQ(AppUpdateInstallation::currentBuild(home), 7);
    EXPECT_EQ(activationRefusal(home, 7), std::nullopt); // already current: nothing to do
    // The current build is never discarded.
    AppUpdateInstallation::discard(home, 7);
    // The older program's next look clears build 6, older than the current one, and keeps its own.
    AppUpdateInstallation::removeStale(home, 5);
    EXPECT_EQ(namesIn(home), (std::vector<std::string>{".install.lock", "5", "7", "current"}));
    // A newer build staged by another program and not yet current is not the older one's to remove.
    AppUpdateInstallation::stage(test::updatePackage("4.0", 8, "build 8"), home, 8);
    AppUpdateInstallation::removeStale(home, 5);
    EXPECT_TRUE(fs::exists(home / "8/bin/Tessaro"));
    AppUpdateInstallation::discard(home, 8);
    EXPECT_FALSE(fs::exists(home / "8"));
    EXPECT_EQ(test::startInstalledTessaro(prefix), "build 7");
    EXPECT_TRUE(fs::exists(home / "7/bin/Tessaro"));
}

// A download killed halfway leaves its hidden folder in the home; the next start of the update layer
// clears it, and nothing else.
TEST_F(AppUpdateInstallationTest, ADownloadKilledHalfwayIsClearedAtTheNextStart) {
    const std::map<std::string, std::string> before = everythingBut(root.path(), home);
    ASSERT_TRUE(test::runUntilKilledAtHook(TESSARO_CRASH_CHILD, {"download", home.string()}));
    const std::vector<std::string> left = namesIn(home);
    ASSERT_EQ(std::count_if(left.begin(), left.end(),
                            [](const std::string& name) {
                                return name.ends_with(AppUpdateInstallation::downloadSuffix);
                            }),
              1);
    AppUpdateInstallation::removeStale(home, 5);
    EXPECT_EQ(namesIn(home), (std::vector<std::string>{".install.lock", "5", "current"}));
    EXPECT_EQ(everythingBut(root.path(), home), before);

    // A download of a live process stays.
    const AppUpdateInstallation::Download live(home);
    AppUpdateInstallation::removeStale(home, 5);
    EXPECT_TRUE(fs::exists(live.file().parent_path()));
}

// Installed by the superuser and run by a user: said before anything is fetched, naming the folder.
TEST_F(AppUpdateInstallationTest, AHomeWithoutWritePermissionIsNamedAsNotChangeable) {
    if (!test::permissionsBind()) {
        GTEST_SKIP() << "folder permissions do not bind the superuser";
    }
    EXPECT_NO_THROW(AppUpdateInstallation::checkChangeable(home));
    fs::permissions(home, fs::perms::owner_read | fs::perms::owner_exec);
    std::optional<AppUpdateError> refusal;
    try {
        AppUpdateInstallation::checkChangeable(home);
    } catch (const AppUpdateError& error) {
        refusal = error;
    }
    fs::permissions(home, fs::perms::owner_all);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->errorCase(), UpdateCase::installationReadOnly);
    EXPECT_EQ(
        std::string(refusal->what()),
        "Tessaro kann sich nicht selbst aktualisieren, weil du den Ordner „" + home.string() +
            "“ nicht ändern darfst. Installiere die neue Version so, wie Tessaro installiert wurde, mit "
            "den Rechten des Besitzers dieses Ordners.");
}

// A worker installs one build after another and is killed at random moments, ten times. After each kill
// the installed program starts, as the last build switched to or the one before it, and nothing outside
// the home has changed.
TEST_F(AppUpdateInstallationTest, AKillAtAnyMomentLeavesTheOldOrTheNewBuildStarting) {
    const std::map<std::string, std::string> before = everythingBut(root.path(), home);
    const auto calibration = std::chrono::milliseconds(300);
    const test::KilledChildReport warmUp =
        test::runAndKill(TESSARO_CRASH_CHILD, {"update", home.string()},
                         std::chrono::duration_cast<std::chrono::microseconds>(calibration));
    const long updateTime = std::chrono::duration_cast<std::chrono::microseconds>(calibration).count() /
                            std::max(1, warmUp.endedCount);

    std::mt19937 random(111);
    std::uniform_int_distribution<long> delay(0, 2 * updateTime);
    for (int kill = 0; kill < 10; ++kill) {
        const test::KilledChildReport said = test::runAndKill(TESSARO_CRASH_CHILD, {"update", home.string()},
                                                              std::chrono::microseconds(delay(random)));
        ASSERT_TRUE(said.lastBegun) << "kill " << kill;
        const std::string started = test::startInstalledTessaro(prefix);
        EXPECT_TRUE(started == "build " + std::to_string(*said.lastBegun) ||
                    started == "build " + std::to_string(*said.lastBegun - 1))
            << "kill " << kill << " after build " << *said.lastBegun << " began: " << started;
        EXPECT_EQ(everythingBut(root.path(), home), before) << "kill " << kill;
    }
}

} // namespace
} // namespace tessaro
