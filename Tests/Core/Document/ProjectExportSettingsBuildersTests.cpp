/*
 * Builds export settings along four routes: a chosen target file, a new empty base, the release of
 * a whole set and an edit in the library. Each route fills the same settings value but differs in
 * which places it releases, whether it sorts them and what it takes over from earlier settings.
 * Comparing complete values catches a field that a route leaves out or puts in the wrong position.
 */
#include "Document/ProjectExportSettingsBuilders.h"
#include "PCG/PCGErrors.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/PCGFixture.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <set>
#include <vector>

namespace tessaro {
namespace {

namespace Builders = ProjectExportSettingsBuilders;
using test::PCGFixture;

// Builds an equal value on each call, so tests can compare the base source with a fresh one. The
// archive path is set, and the release and library tests dereference it without a check.
SourceVersion baseSource() {
    return SourceVersion{*UUID::fromString("0A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D3"), "ab12", "/sets/Live",
                         std::string("/sets/Live/Live.PCG"),
                         std::string("Sources/0A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D3/files/Live.PCG")};
}

// Both ends are included: range(0, 999) has 1000 numbers. If first is greater than last, the
// result is empty.
std::vector<std::int64_t> range(std::int64_t first, std::int64_t last) {
    std::vector<std::int64_t> numbers;
    for (std::int64_t number = first; number <= last; ++number) {
        numbers.push_back(number);
    }
    return numbers;
}

TEST(SetlistSettingsPolicy, ReadsOnlyItsTwoStrings) {
    EXPECT_EQ(setlistSettingsPolicyFromString("preserveBase"), SetlistSettingsPolicy::preserveBase);
    EXPECT_EQ(setlistSettingsPolicyFromString("unresolved"), SetlistSettingsPolicy::unresolved);
    // Matching is case-sensitive, and an unknown string gives nullopt here.
    EXPECT_EQ(setlistSettingsPolicyFromString("PreserveBase"), std::nullopt);
    EXPECT_EQ(nlohmann::json(SetlistSettingsPolicy::preserveBase), "preserveBase");
    // The JSON route throws for an unknown policy, so a stored file with a wrong value does not
    // decode to some default.
    EXPECT_THROW(nlohmann::json("keep").get<SetlistSettingsPolicy>(), nlohmann::json::exception);
}

TEST(ProjectExportSettingsBuilders, ExportPlanStoresTheTargetFileUnderExportBaseAndSortsGEs) {
    const std::vector<PCGObjectAddress> slots = {{PCGObjectKind::program, 20, 1},
                                                 {PCGObjectKind::combi, 7, 0}};
    const std::vector<PCGSecondaryAddress> places = {{PCGSecondaryKind::waveSequence, 2, 0}};
    // Of the target path, the file name alone survives: /Volumes/Stick/Sets/Live.PCG becomes
    // ExportBase/Live.PCG. The slots, the patterns {7, 3} and the GEs {2050, 2048} are all passed
    // unsorted, so the expected value shows which of them get sorted.
    const ProjectExportSettings settings =
        Builders::forExportPlan(baseSource(), "/Volumes/Stick/Sets/Live.PCG", slots, 5, places, {7, 3},
                                {2050, 2048}, SetlistSettingsPolicy::preserveBase);
    EXPECT_EQ(settings,
              (ProjectExportSettings{
                  baseSource(), "ExportBase/Live.PCG", slots, 5, places, {7, 3}, {2048, 2050}, true}))
        << "the released slots, places and patterns stay in the order given";
    // An unresolved policy is stored as false, the same value as not preserving the settings.
    // Empty lists and a path without a folder are accepted.
    EXPECT_FALSE(Builders::forExportPlan(baseSource(), "Live.PCG", {}, 0, {}, {}, {},
                                         SetlistSettingsPolicy::unresolved)
                     .preserveBaseSetlistSettings);
}

TEST(ProjectExportSettingsBuilders, EmptyBaseReleasesEveryUserPlaceOfTheFile) {
    const Bytes pcg = PCGFixture::full().bytes();
    const ProjectExportSettings settings = Builders::forNewEmptyBase(baseSource(), "EmptyTarget-X", pcg);
    EXPECT_EQ(settings.basePCGRelativePath, "EmptyTarget-X/Empty.PCG");
    EXPECT_EQ(settings.baseSource, baseSource());

    // 14 program banks and 7 combi banks with 128 places each: 1792 + 896 = 2688.
    ASSERT_EQ(settings.availableAddresses.size(), 2688u);
    const auto firstCombi =
        std::find_if(settings.availableAddresses.begin(), settings.availableAddresses.end(),
                     [](const PCGObjectAddress& a) { return a.kind == PCGObjectKind::combi; });
    // The first combi sits right behind 14 * 128 = 1792 programs. Together with the check that
    // combis alone follow, this proves that the two kinds are not mixed.
    EXPECT_EQ(firstCombi - settings.availableAddresses.begin(), 14 * 128) << "programs first";
    EXPECT_TRUE(std::all_of(firstCombi, settings.availableAddresses.end(),
                            [](const PCGObjectAddress& a) { return a.kind == PCGObjectKind::combi; }));
    EXPECT_TRUE(std::all_of(settings.availableAddresses.begin(), settings.availableAddresses.end(),
                            [](const PCGObjectAddress& a) { return a.isSupportedTarget(); }));
    // The count above would also hold if one place were listed twice and another missing; the set
    // rules that out.
    const std::set<PCGObjectAddress> distinct(settings.availableAddresses.begin(),
                                              settings.availableAddresses.end());
    EXPECT_EQ(distinct.size(), 2688u);
    // Programs begin at bank 17, index 0, and the index runs before the bank.
    EXPECT_EQ(
        (std::vector<PCGObjectAddress>(settings.availableAddresses.begin(),
                                       settings.availableAddresses.begin() + 2)),
        (std::vector<PCGObjectAddress>{{PCGObjectKind::program, 17, 0}, {PCGObjectKind::program, 17, 1}}));

    // 448 wave sequence places come first, then 672 - 448 = 224 drum kit places. With 16 places to
    // a kit bank, as the next test shows, that makes 14 kit banks.
    ASSERT_EQ(settings.secondaryAddresses.size(), 672u);
    EXPECT_TRUE(std::all_of(settings.secondaryAddresses.begin(), settings.secondaryAddresses.begin() + 448,
                            [](const PCGSecondaryAddress& a) {
                                // Bank 0 is left out for both kinds, since it is not a user bank.
                                return a.kind == PCGSecondaryKind::waveSequence && a.bank >= 1 && a.valid();
                            }));
    EXPECT_TRUE(std::all_of(settings.secondaryAddresses.begin() + 448, settings.secondaryAddresses.end(),
                            [](const PCGSecondaryAddress& a) {
                                return a.kind == PCGSecondaryKind::drumKit && a.bank >= 1 && a.valid();
                            }));
    EXPECT_EQ(settings.drumPatternTargets, range(0, 999));
    // 1536 GE targets, both ends included. The list starts at 2048, so lower numbers are not
    // released.
    EXPECT_EQ(settings.geTargets, range(2048, 3583));
    EXPECT_EQ(settings.startSetlist, 0);
    EXPECT_TRUE(settings.preserveBaseSetlistSettings);
}

TEST(ProjectExportSettingsBuilders, EmptyBaseTakesOnlyTheBanksTheFileHas) {
    PCGFixture fixture = PCGFixture::minimal();
    // Program bank 0 and wave sequence bank 0 are in the file but must add nothing. What remains
    // is program bank 30 and combi bank 13, 2 * 128 = 256 places, and the 16 places of drum kit
    // bank 2.
    fixture.addProgramBank(0)
        .addProgramBank(30, PCGProgramEngine::exi)
        .addCombiBank(13)
        .addWaveSequenceBank(0);
    fixture.addDrumKitBank(2);
    const ProjectExportSettings settings = Builders::forNewEmptyBase(baseSource(), "E", fixture.bytes());
    ASSERT_EQ(settings.availableAddresses.size(), 256u);
    // Front and back together show that bank 30 comes first and bank 13 ends the list, with no
    // place from program bank 0 ahead of them.
    EXPECT_EQ(settings.availableAddresses.front(), (PCGObjectAddress{PCGObjectKind::program, 30, 0}));
    EXPECT_EQ(settings.availableAddresses.back(), (PCGObjectAddress{PCGObjectKind::combi, 13, 127}));
    ASSERT_EQ(settings.secondaryAddresses.size(), 16u);
    EXPECT_EQ(settings.secondaryAddresses.back(), (PCGSecondaryAddress{PCGSecondaryKind::drumKit, 2, 15}));
}

TEST(ProjectExportSettingsBuilders, EmptyBaseRefusesABankCodeTheInstrumentNeverWrites) {
    PCGFixture fixture = PCGFixture::minimal();
    // Bank 17 is added the ordinary way, so the hand-built bank is what triggers the refusal. One
    // bank with an unknown code refuses the file instead of being skipped.
    fixture.addProgramBank(17).addChunk("PRG1", test::makeBank("PBK1", 0, 4960, 0x2000E));
    test::expectErrorCase<PCGSetListError>(
        [&] { Builders::forNewEmptyBase(baseSource(), "E", fixture.bytes()); },
        PCGSetListError::Case::unsupportedLayout);
}

TEST(ProjectExportSettingsBuilders, WholeSetReleaseSortsSlotsAndReleasesNoPatternsOrGEs) {
    const std::vector<PCGSecondaryAddress> places = {{PCGSecondaryKind::waveSequence, 3, 1},
                                                     {PCGSecondaryKind::drumKit, 1, 0}};
    // Slots go in as 18/4, 17/9 and a combi. Sorted, the combi comes first, then 17/9 and 18/4;
    // this is not the programs-first order of an empty base. The places are passed with wave
    // sequence ahead of drum kit and keep that order.
    const ProjectExportSettings settings = Builders::forWholeSetRelease(
        baseSource(), *baseSource().archiveRelativePath,
        {{PCGObjectKind::program, 18, 4}, {PCGObjectKind::program, 17, 9}, {PCGObjectKind::combi, 8, 0}},
        places);
    EXPECT_EQ(settings, (ProjectExportSettings{baseSource(),
                                               *baseSource().archiveRelativePath,
                                               {{PCGObjectKind::combi, 8, 0},
                                                {PCGObjectKind::program, 17, 9},
                                                {PCGObjectKind::program, 18, 4}},
                                               0,
                                               places,
                                               {},
                                               {},
                                               true}));
}

TEST(ProjectExportSettingsBuilders, LibraryEditKeepsTheRestOfThePreviousSettings) {
    // Each field has a value that differs from the defaults, so a field that is dropped instead of
    // carried over shows up in the comparison.
    const ProjectExportSettings previous{baseSource(),
                                         "ExportBase/Live.PCG",
                                         {{PCGObjectKind::program, 20, 0}},
                                         9,
                                         {{PCGSecondaryKind::drumKit, 4, 2}},
                                         {5},
                                         {2049},
                                         false};
    const std::vector<PCGObjectAddress> released = {{PCGObjectKind::program, 21, 3},
                                                    {PCGObjectKind::program, 17, 1}};
    // The base, the path and the released slots are replaced, and the slots are sorted. Start set
    // list 9, the kit place, the pattern and the GE come from the previous settings. The last flag
    // does not: it was false and becomes true.
    EXPECT_EQ(Builders::forLibraryEdit(baseSource(), *baseSource().archiveRelativePath, released, previous),
              (ProjectExportSettings{baseSource(),
                                     *baseSource().archiveRelativePath,
                                     {{PCGObjectKind::program, 17, 1}, {PCGObjectKind::program, 21, 3}},
                                     9,
                                     {{PCGSecondaryKind::drumKit, 4, 2}},
                                     {5},
                                     {2049},
                                     true}));
    // Without previous settings the carried fields fall back to start set list 0 and empty lists,
    // while the flag is true here as well.
    EXPECT_EQ(Builders::forLibraryEdit(baseSource(), "p", released, std::nullopt),
              (ProjectExportSettings{baseSource(),
                                     "p",
                                     {{PCGObjectKind::program, 17, 1}, {PCGObjectKind::program, 21, 3}},
                                     0,
                                     {},
                                     {},
                                     {},
                                     true}));
}

} // namespace
} // namespace tessaro
