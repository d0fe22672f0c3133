#include "Tools/WholeSetExample/WholeSetExampleRun.h"
#include "Support/Files.h"
#include "Tests/Support/FileExpectations.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/PCGRecordFixture.h"
#include "Tests/Support/PlacementFixture.h"
#include "Tests/Support/Printers.h"
#include "Tests/Support/SourceBankFixture.h"
#include "Tests/Support/TemporaryDirectory.h"
#include "Tests/Support/WholeSetFixture.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

namespace tessaro {
namespace {

namespace fs = std::filesystem;

// The reviewer's example from the set PCG to the verified folder: a renamed set list is the only change.
// The set folder's parent "Out" does not exist yet and is made; a refused run leaves nothing of itself.
TEST(WholeSetEndToEnd, TheExampleOpensRenamesWritesAndVerifiesASet) {
    test::TemporaryDirectory folder;
    fs::create_directories(folder / "Base");
    const test::PCGFixture base = test::wholeSetBase();
    const fs::path pcg = base.write(folder / "Base", "BASE.PCG");
    test::writeFixtureFile(folder / "Base" / "BASE.KSC", test::kBaseScript);

    example::WholeSetExampleInput input{
        pcg, {example::renameFrom("0=Probe")}, folder / "Workspaces", folder / "Out" / "LiveSet"};
    std::ostringstream out;
    const example::WholeSetExampleResult result = example::runWholeSetExample(input, out);

    ASSERT_FALSE(result.refusal) << *result.refusal;
    ASSERT_TRUE(result.manifest);
    EXPECT_EQ(result.manifest->changes.size(), 4u);
    EXPECT_EQ(result.checksums.size(), 6u); // PCG, KSC, two proofs, read-me, manifest
    const std::string printed = out.str();
    EXPECT_NE(printed.find("Geschrieben und geprüft: LiveSet\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("Geänderte Bytebereiche: 4\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("  LiveSet.PCG\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("Dateien: 7\n  Checksums.json\n  LiveSet.KSC\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("Stumme Init-Programs: 0\n"), std::string::npos) << printed;

    // A second run into the same folder is refused with the writer's sentence, for the caller to print,
    // and takes its own workspace away again; a run into a folder still to be made below a file makes
    // nothing either.
    std::ostringstream again;
    const example::WholeSetExampleResult refused = example::runWholeSetExample(input, again);
    EXPECT_EQ(refused.refusal, "Der Ausgabeordner existiert bereits.");
    EXPECT_EQ(again.str().find("Nicht geschrieben"), std::string::npos) << again.str();
    test::writeFixtureFile(folder / "Blocked", "a file where a folder is asked for");
    example::WholeSetExampleInput blocked = input;
    blocked.workspaceRoot = folder / "More" / "Workspaces";
    blocked.destination = folder / "Blocked" / "Out" / "LiveSet";
    std::ostringstream third;
    EXPECT_TRUE(example::runWholeSetExample(blocked, third).refusal);
    const auto entries = [](const fs::path& where) {
        return std::distance(fs::directory_iterator(where), fs::directory_iterator());
    };
    EXPECT_EQ(entries(folder / "Workspaces"), 1);
    EXPECT_FALSE(fs::exists(folder / "More"));
    EXPECT_THROW(example::renameFrom("128=X"), std::invalid_argument);
    EXPECT_THROW(example::renameFrom("Probe"), std::invalid_argument);
}

// The example merging the named slot of another set, whose program plays a sample bank of its own, into
// released places: the bank is added beside the set and the run says where everything went.
TEST(WholeSetEndToEnd, TheExampleMergesASlotOfAnotherSetWithItsSampleBank) {
    test::TemporaryDirectory folder;
    fs::create_directories(folder / "Base");
    fs::create_directories(folder / "Out");
    const fs::path pcg = test::wholeSetBase().addCombiBank(7).write(folder / "Base", "BASE.PCG");
    test::writeFixtureFile(folder / "Base" / "BASE.KSC", test::kBaseScript);
    test::SourceBankFixture bank(test::SourceBankFixture::kBankUUID, "A");
    bank.multisample(1, "Piano", {"A.KSF"});
    bank.writeBank(folder / "A");
    test::PCGFixture file = test::placementSource("A", {17}, {test::program(17, 3)});
    test::PCGRecordFixture::setZone(file.programRecord(17, 3), 0, 0, 1, test::SourceBankFixture::kBankHex, 1);
    const fs::path source = file.write(folder / "A", "A.PCG");

    example::WholeSetExampleInput input{pcg, {}, folder / "Workspaces", folder / "Out" / "LiveSet"};
    input.additions.push_back(example::additionFrom(source.string() + ":0:0"));
    input.released = example::placesFrom("17:0-4", PCGObjectKind::program);
    input.omitKarmaWaveformChanges = true;
    std::ostringstream out;
    const example::WholeSetExampleResult result = example::runWholeSetExample(input, out);
    const std::string printed = out.str();
    RecordProperty("output", printed);

    ASSERT_FALSE(result.refusal) << *result.refusal;
    ASSERT_TRUE(result.manifest && result.manifest->merge);
    EXPECT_EQ(result.manifest->merge->karmaWaveformPolicy, KarmaWaveformPolicy::omitWaveformChanges());
    EXPECT_NE(printed.find("Platzierungen: 1\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("Zusätzliche Samplebanken: 1 in LiveSet/UserBanks\n"), std::string::npos)
        << printed;
    EXPECT_NE(printed.find("Beibehaltene Samplebanken: 0\n"), std::string::npos) << printed;
    EXPECT_TRUE(fs::is_regular_file(folder / "Out" / "LiveSet" / "LiveSet" / "UserBanks" / "Additional.KSC"));

    EXPECT_EQ(example::additionFrom("/a:b/Set.PCG:2:3"),
              (example::WholeSetExampleAddition{"/a:b/Set.PCG", 2, 3}));
    EXPECT_THROW(example::additionFrom("Set.PCG:2"), std::invalid_argument);
    EXPECT_THROW(example::additionFrom("Set.PCG:2:128"), std::invalid_argument);
    EXPECT_EQ(example::placesFrom("", PCGObjectKind::combi), std::vector<PCGObjectAddress>{});
    EXPECT_EQ(example::placesFrom("7:1,7:3-4", PCGObjectKind::combi).size(), 3u);
    EXPECT_THROW(example::placesFrom("17:5-4", PCGObjectKind::program), std::invalid_argument);
}

// With --easy the set is first prepared by the easy export: a set without additions is ready at once.
TEST(WholeSetEndToEnd, AnEasyRunFindsTheSetReadyAndWritesIt) {
    test::TemporaryDirectory folder;
    fs::create_directories(folder / "Base");
    fs::create_directories(folder / "Out");
    const fs::path pcg = test::wholeSetBase().write(folder / "Base", "BASE.PCG");
    test::writeFixtureFile(folder / "Base" / "BASE.KSC", test::kBaseScript);

    example::WholeSetExampleInput input{pcg, {}, folder / "Workspaces", folder / "Out" / "LiveSet"};
    input.easy = true;
    std::ostringstream out;
    const example::WholeSetExampleResult result = example::runWholeSetExample(input, out);

    const std::string printed = out.str();
    ASSERT_FALSE(result.refusal) << *result.refusal;
    ASSERT_TRUE(result.easy);
    EXPECT_TRUE(result.easy->ready);
    EXPECT_NE(printed.find("EXs · \nbereit\nGeschrieben und geprüft: LiveSet\n"), std::string::npos) << printed;
    for (const std::string& name : test::folderEntries(result.projectURL.parent_path())) {
        EXPECT_FALSE(name.starts_with(".easy-")) << name;
    }
}

} // namespace
} // namespace tessaro
