#include "Benchmarks/WholeSetExample/WholeSetExampleRun.h"
#include "Support/Files.h"
#include "Tests/Support/FileExpectations.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/Printers.h"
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
TEST(WholeSetEndToEnd, TheExampleOpensRenamesWritesAndVerifiesASet) {
    test::TemporaryDirectory folder;
    fs::create_directories(folder / "Base");
    fs::create_directories(folder / "Out");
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
    EXPECT_NE(printed.find("Stumme Init-Programs: 0\n"), std::string::npos) << printed;

    // A second run into the same folder is refused with the writer's sentence, and nothing changes.
    std::ostringstream again;
    const example::WholeSetExampleResult refused = example::runWholeSetExample(input, again);
    EXPECT_EQ(refused.refusal, "Der Ausgabeordner existiert bereits.");
    EXPECT_THROW(example::renameFrom("128=X"), std::invalid_argument);
    EXPECT_THROW(example::renameFrom("Probe"), std::invalid_argument);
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
