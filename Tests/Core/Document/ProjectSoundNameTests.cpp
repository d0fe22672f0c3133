#include "Document/ProjectSoundName.h"
#include "Tests/Support/SoundRecordFixture.h"

#include <gtest/gtest.h>

namespace tessaro {
namespace {

const UUID kSource = *UUID::fromString("3C4D5E6F-7081-4293-A4B5-C6D7E8F90A1B");
const PCGObjectAddress kProgram{PCGObjectKind::program, 17, 5};

SoundControlEdit edit(std::optional<std::string> nameOverride, PCGObjectAddress address = kProgram) {
    SoundControlEdit result{kSource, address, test::SoundRecordFixture::recordWithSettings(4960),
                            SoundCommonSettings::neutral()};
    result.settings.nameOverride = std::move(nameOverride);
    return result;
}

TEST(ProjectSoundName, NameIsTheOverrideOfTheFirstEditOfTheSound) {
    KronosProject project;
    project.soundEdits = {edit("Other", {PCGObjectKind::combi, 17, 5}), edit("Lead"), edit("Later")};
    EXPECT_EQ(ProjectSoundName::name(kSource, kProgram, &project, "Stored"), "Lead");

    project.soundEdits = {edit(std::nullopt), edit("Later")};
    EXPECT_EQ(ProjectSoundName::name(kSource, kProgram, &project, "Stored"), "Stored");
    EXPECT_EQ(ProjectSoundName::name(std::nullopt, kProgram, &project, "Stored"), "Stored");
    EXPECT_EQ(ProjectSoundName::name(UUID::random(), kProgram, &project, "Stored"), "Stored");
    EXPECT_EQ(ProjectSoundName::name(kSource, kProgram, nullptr, "Stored"), "Stored");
}

} // namespace
} // namespace tessaro
