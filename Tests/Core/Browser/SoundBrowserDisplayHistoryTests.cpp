#include "Browser/SoundBrowserDisplayHistory.h"
#include "Tests/Support/ProjectFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <gtest/gtest.h>

namespace tessaro {
namespace {

namespace fs = std::filesystem;

// An inventory told apart by its one issue.
SoundBrowserInventory inventoryNamed(const std::string& issue) {
    SoundBrowserInventory inventory;
    inventory.issues = {issue};
    SoundBrowserRow row;
    row.entry.name = issue;
    inventory.rows = {row};
    return inventory;
}

std::shared_ptr<const KronosProject> shared(const KronosProject& project) {
    return std::make_shared<const KronosProject>(project);
}

std::optional<std::string> issueOf(const std::optional<SoundBrowserInventory>& inventory) {
    if (!inventory) {
        return std::nullopt;
    }
    return inventory->issues.at(0);
}

TEST(SoundBrowserDisplayHistory, KeepsTheNewestEntriesUpToItsLimit) {
    EXPECT_EQ(SoundBrowserDisplayHistory(0).limit(), 1u);
    EXPECT_EQ(SoundBrowserDisplayHistory(-3).limit(), 1u);

    SoundBrowserDisplayHistory single(0);
    const KronosProject first;
    const KronosProject second;
    single.record(inventoryNamed("a"), shared(first), "/p/w");
    single.record(inventoryNamed("b"), shared(second), "/p/w");
    EXPECT_FALSE(single.inventory(first, "/p/w"));
    EXPECT_EQ(issueOf(single.inventory(second, "/p/w")), "b");

    SoundBrowserDisplayHistory history(8);
    std::vector<KronosProject> projects(9);
    for (std::size_t n = 0; n < projects.size(); ++n) {
        history.record(inventoryNamed(std::to_string(n)), shared(projects[n]), "/p/w");
    }
    EXPECT_FALSE(history.inventory(projects[0], "/p/w")) << "the oldest of nine went";
    for (std::size_t n = 1; n < projects.size(); ++n) {
        EXPECT_EQ(issueOf(history.inventory(projects[n], "/p/w")), std::to_string(n));
    }
    // Recording a pair again moves it to the newest place with the new inventory, so it outlives the rest.
    history.record(inventoryNamed("again"), shared(projects[1]), "/p/w");
    history.record(inventoryNamed("new"), shared(KronosProject{}), "/p/w");
    EXPECT_EQ(issueOf(history.inventory(projects[1], "/p/w")), "again");
    EXPECT_FALSE(history.inventory(projects[2], "/p/w"));
}

TEST(SoundBrowserDisplayHistory, LooksUpTheSameLocationAndTheSameProjectValue) {
    const test::TemporaryDirectory folder;
    fs::create_directory(folder / "w");
    fs::create_directory_symlink(folder / "w", folder / "link");

    SoundBrowserDisplayHistory history(8);
    KronosProject project = test::ProjectFixture::withSetlists({"Live"});
    SoundBrowserInventory shown = inventoryNamed("shown");
    shown.displayedProject = std::make_shared<const KronosProject>(project);
    shown.displayedSecondary = std::vector<PCGSecondaryCopy>{};
    history.record(shown, shared(project), folder / "w");

    const std::optional<SoundBrowserInventory> found =
        history.inventory(project, folder / "." / "a" / ".." / "w");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->issues, shown.issues);
    ASSERT_EQ(found->rows.size(), 1u);
    EXPECT_EQ(found->rows[0].entry.name, "shown");
    EXPECT_FALSE(found->displayedProject);
    EXPECT_FALSE(found->displayedSecondary);

    EXPECT_FALSE(history.inventory(project, folder / "link")) << "a link is another location";
    KronosProject renamed = project;
    renamed.draftSetlists[0].name = "Probe";
    EXPECT_FALSE(history.inventory(renamed, folder / "w"));
    KronosProject oneMore = project;
    oneMore.draftSetlists[0].slots = test::ProjectFixture::numberedSlots(project, "S", 1);
    EXPECT_FALSE(history.inventory(oneMore, folder / "w"));
}

TEST(SoundBrowserDisplayHistory, KeepsTheSharedProjectItIsGivenAndFindsItByValueOrItself) {
    SoundBrowserDisplayHistory history(8);
    const auto project = std::make_shared<const KronosProject>(test::ProjectFixture::withSetlists({"Live"}));
    history.record(inventoryNamed("shown"), project, "/p/w");
    EXPECT_EQ(project.use_count(), 2) << "kept, not copied";
    EXPECT_EQ(issueOf(history.inventory(*project, "/p/w")), "shown");
    EXPECT_EQ(issueOf(history.inventory(KronosProject(*project), "/p/w")), "shown");
    history.record(inventoryNamed("none"), nullptr, "/p/w");
    EXPECT_EQ(issueOf(history.inventory(*project, "/p/w")), "shown");
}

TEST(SoundBrowserDisplayHistory, SurvivingRowsBelongToSourcesOfTheProject) {
    const KronosProject project = test::ProjectFixture::withSetlists({"Live"});
    const auto rowOf = [](std::optional<UUID> source, std::string name) {
        SoundBrowserRow row;
        row.sourceID = source;
        row.entry.name = std::move(name);
        return row;
    };
    const UUID kept = project.sources[0].id;
    const std::vector<SoundBrowserRow> rows{rowOf(kept, "first"), rowOf(std::nullopt, "target"),
                                            rowOf(UUID::random(), "removed"), rowOf(kept, "second")};
    const std::vector<SoundBrowserRow> surviving = SoundBrowserDisplayHistory::survivingRows(rows, project);
    ASSERT_EQ(surviving.size(), 2u);
    EXPECT_EQ(surviving[0].entry.name, "first");
    EXPECT_EQ(surviving[1].entry.name, "second");
    EXPECT_TRUE(SoundBrowserDisplayHistory::survivingRows({rowOf(std::nullopt, "target")}, project).empty());
}

} // namespace
} // namespace tessaro
