#include "Document/WholeSetMergeSettings.h"

#include <gtest/gtest.h>

namespace tessaro {
namespace {

TEST(WholeSetMergeSettings, ReleasesTheStoredSlotsOnlyWhileTheyBelongToTheBase) {
    KronosProject project;
    SourceVersion base;
    base.id = UUID::random();
    ProjectExportSettings settings;
    settings.baseSource = base;
    // Unsorted on purpose: the stored order is returned as it stands.
    settings.availableAddresses = {{PCGObjectKind::program, 29, 3}, {PCGObjectKind::combi, 7, 1}};

    EXPECT_TRUE(WholeSetMergeSettings::released(project).empty()); // no base, no settings
    project.fullSetBaseSourceID = base.id;
    EXPECT_TRUE(WholeSetMergeSettings::released(project).empty()); // no settings
    project.exportSettings = settings;
    EXPECT_EQ(WholeSetMergeSettings::released(project), settings.availableAddresses);
    project.fullSetBaseSourceID = UUID::random();
    EXPECT_TRUE(WholeSetMergeSettings::released(project).empty()); // settings of another base
    project.fullSetBaseSourceID.reset();
    EXPECT_TRUE(WholeSetMergeSettings::released(project).empty()); // settings without a whole-set base
}

} // namespace
} // namespace tessaro
