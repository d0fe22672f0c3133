#include "Document/KronosProject.h"
#include "Project/ProjectStore.h"
#include "Project/ProjectWorkspaceEditor.h"
#include "Support/Files.h"
#include "Tests/Support/KilledChild.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <gtest/gtest.h>
#include <random>

namespace tessaro {
namespace {

namespace fs = std::filesystem;

// The project as the worker leaves it after its commit `generation`: only the first set list's name moves.
KronosProject atGeneration(KronosProject project, long generation) {
    project.draftSetlists.front().name = "Gen " + std::to_string(generation);
    return project;
}

// A worker commits to one project in a loop and is killed at random moments, about half of them inside
// a commit. After every kill the document must load and validate and hold exactly the state before or
// after the commit that was cut off; the source beside it must be untouched; leftovers must be hidden.
// Four shards with seeds of their own, so that CTest spreads them over the cores; 50 kills each (13 in
// the sanitised build, where every kill costs several times more).
class ProjectCommitKill : public testing::TestWithParam<unsigned> {};

TEST_P(ProjectCommitKill, EveryKillLeavesTheStateBeforeOrAfterTheCommit) {
    const test::TemporaryDirectory folder = test::TemporaryDirectory::inMemory();
    const fs::path project = ProjectWorkspaceEditor::create(folder / "Work", "Gen 0");
    const fs::path source = test::PCGFixture::minimal().write(folder.path(), "Source.PCG");
    const Bytes sourceBytes = readWholeFile(source, 64 * 1024 * 1024);
    const KronosProject initial = ProjectStore::load(project);

    // One undisturbed stretch tells how long a commit takes on this machine.
    const auto calibration = std::chrono::milliseconds(300);
    const test::KilledChildReport warmUp =
        test::runAndKill(TESSARO_CRASH_CHILD, {"commit", project.string()},
                         std::chrono::duration_cast<std::chrono::microseconds>(calibration));
    const long commitTime = std::chrono::duration_cast<std::chrono::microseconds>(calibration).count() /
                            std::max(1, warmUp.endedCount);

    std::mt19937 random(20261214 + GetParam());
    long generation = 0;
    int cutCommits = 0;
    for (int kill = 0; kill < TESSARO_KILLS_PER_SHARD; ++kill) {
        // A delay of up to two commits: some kills land between commits, most inside one.
        std::uniform_int_distribution<long> delay(0, 2 * commitTime);
        const test::KilledChildReport said = test::runAndKill(
            TESSARO_CRASH_CHILD, {"commit", project.string()}, std::chrono::microseconds(delay(random)));
        ASSERT_TRUE(said.lastBegun) << "kill " << kill;

        KronosProject loaded;
        ASSERT_NO_THROW(loaded = ProjectStore::load(project)) << "kill " << kill;
        const long begun = *said.lastBegun;
        const bool finished = said.lastEnded == begun;
        if (finished) {
            ASSERT_EQ(loaded, atGeneration(initial, begun)) << "kill " << kill;
        } else {
            ASSERT_TRUE(loaded == atGeneration(initial, begun - 1) || loaded == atGeneration(initial, begun))
                << "kill " << kill << " cut commit " << begun << " and left "
                << loaded.draftSetlists.front().name;
        }
        generation = std::stol(loaded.draftSetlists.front().name.substr(4));
        cutCommits += finished ? 0 : 1;
    }
    EXPECT_GT(generation, 0);
    EXPECT_GT(cutCommits, 0) << "no kill landed inside a commit";
    EXPECT_EQ(readWholeFile(source, 64 * 1024 * 1024), sourceBytes);
    for (const fs::directory_entry& entry : fs::directory_iterator(project.parent_path())) {
        if (entry.path() != project) {
            EXPECT_TRUE(test::isHiddenTemporary(entry.path())) << entry.path();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Shards, ProjectCommitKill, testing::Range(0u, 4u));

} // namespace
} // namespace tessaro
