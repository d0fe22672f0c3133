/*
 * Checks which name is shown for a sound: the override of the first edit matching both source and
 * address, or else the stored name passed in.
 */
#include "Document/ProjectSoundName.h"
#include "Tests/Support/SoundRecordFixture.h"

#include <gtest/gtest.h>

namespace tessaro {
namespace {

const UUID kNamedSource = *UUID::fromString("3C4D5E6F-7081-4293-A4B5-C6D7E8F90A1B");
const PCGObjectAddress kNamedProgram{PCGObjectKind::program, 17, 5};

SoundControlEdit edit(std::optional<std::string> nameOverride, PCGObjectAddress address = kNamedProgram) {
    SoundControlEdit result{kNamedSource, address, test::SoundRecordFixture::recordWithSettings(4960),
                            SoundCommonSettings::neutral()};
    result.settings.nameOverride = std::move(nameOverride);
    return result;
}

TEST(ProjectSoundName, NameIsTheOverrideOfTheFirstEditOfTheSound) {
    KronosProject project;
    // The combi shares bank 17 and index 5 with the program, so only the object kind rules it out.
    project.soundEdits = {edit("Other", {PCGObjectKind::combi, 17, 5}), edit("Lead"), edit("Later")};
    EXPECT_EQ(ProjectSoundName::name(kNamedSource, kNamedProgram, &project, "Stored"), "Lead");

    // The first matching edit decides even when it has no override; the search does not go on to
    // "Later", and the stored name is used.
    project.soundEdits = {edit(std::nullopt), edit("Later")};
    EXPECT_EQ(ProjectSoundName::name(kNamedSource, kNamedProgram, &project, "Stored"), "Stored");
    EXPECT_EQ(ProjectSoundName::name(std::nullopt, kNamedProgram, &project, "Stored"), "Stored");
    EXPECT_EQ(ProjectSoundName::name(UUID::random(), kNamedProgram, &project, "Stored"), "Stored");
    EXPECT_EQ(ProjectSoundName::name(kNamedSource, kNamedProgram, nullptr, "Stored"), "Stored");
}

} // namespace
} // namespace tessaro
