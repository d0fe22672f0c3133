/*
 * Exercises UnifiedKSCLoadScripts on small script files in a temporary folder. The fixture lays
 * out the folders a write needs, write extends or creates the scripts and returns a record for
 * each, and verify is then given those records to check against the same folder. Files are
 * compared byte for byte, because the exact line ends matter. The last test calls combined
 * directly on bytes in memory and needs no folder.
 */
#include "Document/WholeSetExportError.h"
#include "Samples/KSCText.h"
#include "Support/Files.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/TemporaryDirectory.h"
#include "WholeSet/UnifiedKSCLoadScripts.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace tessaro {
namespace {

namespace fs = std::filesystem;

std::string fileText(const fs::path& file) {
    const Bytes bytes = readWholeFile(file, 1 << 20);
    return {bytes.begin(), bytes.end()};
}

// The view does not own its bytes, so the text must outlive it; the literals and named strings
// passed here do.
ByteView viewOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

class UnifiedKSCLoadScriptsTest : public testing::Test {
protected:
    // Set holds the sample files that the lines of Set.KSC name, so the entry A.KSF is found as
    // Set/A.KSF, while B.KSF, used further down, has no file there.
    UnifiedKSCLoadScriptsTest() {
        fs::create_directories(folder / "Verification");
        fs::create_directories(folder / "Set");
        fs::create_directories(folder / "Add");
        test::writeFixtureFile(folder / "Set" / "A.KSF", "sample");
    }

    // The path returned is relative to the export folder, the form in which the records carry it.
    // Each call overwrites the same file, so only the last text counts.
    std::optional<std::string> collection(std::string_view text) {
        test::writeFixtureFile(folder / "Add" / "Additional.KSC", text);
        return "Add/Additional.KSC";
    }

    test::TemporaryDirectory folder;
};

TEST_F(UnifiedKSCLoadScriptsTest, CollectionLinesAreAppendedWithCRLFBehindTheUntouchedOriginals) {
    // The baseline stops after A.KSF without a line end and the user bank ends in a lone LF, so
    // the two scripts are extended in different ways.
    const std::string baseline = "#KORG Script Version 1.0\r\n#v2\r\nA.KSF";
    const std::string userBank = "#KORG Script Version 1.0\r\n#v2\n";
    test::writeFixtureFile(folder / "Set.KSC", baseline);
    test::writeFixtureFile(folder / "Set_UserBank.KSC", userBank);
    // Of these five lines only the two bank lines may reach the scripts, without the header and
    // the blank line, and both the LF and the CR must come out as CRLF.
    const auto added = collection("#KORG Script Version 1.0\r\n#v2\r\n#>uuid:X1.B\n\n#>>uuid:Y2.S\r");

    const std::vector<WholeSetLoadScript> records = UnifiedKSCLoadScripts::write(folder.path(), "Set", added);
    const std::string block = "#>uuid:X1.B\r\n#>>uuid:Y2.S\r\n";
    EXPECT_EQ(fileText(folder / "Set.KSC"), baseline + "\r\n" + block);
    EXPECT_EQ(fileText(folder / "Set_UserBank.KSC"), userBank + block); // ends in LF: no extra line end
    EXPECT_EQ(fileText(folder / "Verification" / "LoadScript-0.bin"), baseline);
    EXPECT_EQ(fileText(folder / "Verification" / "LoadScript-1.bin"), userBank);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].path, "Set.KSC");
    EXPECT_EQ(records[1].baselineProof, "Verification/LoadScript-1.bin");
    EXPECT_EQ(records[1].appendedCollection, added);

    const std::vector<ExportFileChecksum> originals{{"Set.KSC", records[0].baselineSHA256},
                                                    {"Set_UserBank.KSC", records[1].baselineSHA256}};
    // The records go in reversed, so verify must not depend on their order. It returns the paths
    // it accounts for, here two scripts and their two proofs.
    EXPECT_EQ(
        UnifiedKSCLoadScripts::verify({records[1], records[0]}, folder.path(), "Set.PCG", added, originals),
        (std::set<std::string>{"Set.KSC", "Set_UserBank.KSC", "Verification/LoadScript-0.bin",
                               "Verification/LoadScript-1.bin"}));
    // Proofs are bound to their scripts, and the collection named must be the one appended.
    std::vector<WholeSetLoadScript> swapped = records;
    // Both records now name LoadScript-0.bin, which holds the main script's bytes and not those of
    // the user bank.
    swapped[1].baselineProof = "Verification/LoadScript-0.bin";
    for (const auto& refused :
         {std::pair{swapped, added}, std::pair{records, std::optional<std::string>()}}) {
        test::expectErrorCase<WholeSetExportError>(
            [&] {
                UnifiedKSCLoadScripts::verify(refused.first, folder.path(), "Set.PCG", refused.second,
                                              originals);
            },
            WholeSetExportError::Case::invalidOutput);
    }
}

TEST_F(UnifiedKSCLoadScriptsTest, AMissingMainScriptStartsFromTheHeaderAndIsProvenOnlyWithoutAnOriginal) {
    // No Set.KSC exists here, so the script starts from kDefaultBaseline. That claim verifies with
    // an empty list of originals and fails once the list names a Set.KSC.
    const std::vector<WholeSetLoadScript> records =
        UnifiedKSCLoadScripts::write(folder.path(), "Set", std::nullopt);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(fileText(folder / "Set.KSC"), UnifiedKSCLoadScripts::kDefaultBaseline);
    EXPECT_FALSE(records[0].appendedCollection);
    EXPECT_NO_THROW(UnifiedKSCLoadScripts::verify(records, folder.path(), "Set.PCG", std::nullopt, {}));
    test::expectErrorCase<WholeSetExportError>(
        [&] {
            UnifiedKSCLoadScripts::verify(records, folder.path(), "Set.PCG", std::nullopt,
                                          {{"Set.KSC", "00"}});
        },
        WholeSetExportError::Case::invalidOutput);
}

TEST_F(UnifiedKSCLoadScriptsTest, ScriptsAndCollectionsOutsideTheGrammarAreRefusedBeforeAnythingIsWritten) {
    const std::string header = "#KORG Script Version 1.0\r\n#v2\r\n";
    struct Case {
        std::string script;
        std::string collection;
    };
    // Each case pairs one faulty text with a plain header in the other file, so the refusal points
    // to a single text.
    const std::vector<Case> cases{
        {header, header + "#uuid:X1.B\r\n"},       // a bank line of a script, not of a collection
        {header, header + "#>User.0.2.A.KSF\r\n"}, // an entry line
        {header, "#v2\r\n#>uuid:X1.B\r\n"},        // no header
        {header + "Sub/A.KSF\r\n", header},        // an entry with a folder
        {header + "B.KSF\r\n", header},            // an entry whose file is missing
        {"#v2\r\n", header},                       // a script without the header
    };
    for (const Case& refused : cases) {
        test::writeFixtureFile(folder / "Set.KSC", refused.script);
        const auto added = collection(refused.collection);
        test::expectErrorCase<WholeSetExportError>(
            [&] { UnifiedKSCLoadScripts::write(folder.path(), "Set", added); },
            WholeSetExportError::Case::invalidOutput);
        // The script must keep its bytes and no proof may appear, even when the fault lies in the
        // collection and not in the script itself.
        EXPECT_EQ(fileText(folder / "Set.KSC"), refused.script);
        EXPECT_FALSE(fs::exists(folder / "Verification" / "LoadScript-0.bin"));
    }
    test::writeFixtureFile(folder / "Set.KSC", header);
    // The dot ends the hex escape, so the byte is 0x1C; a hex digit in its place would be read
    // into the number. This refusal is a KSCTextError, not the export error of the cases above.
    const auto withControl = collection(header + "#>uuid:X\x1c.B\r\n");
    test::expectErrorCase<KSCTextError>(
        [&] { UnifiedKSCLoadScripts::write(folder.path(), "Set", withControl); },
        KSCTextError::Case::unsupportedText);
}

TEST(UnifiedKSCLoadScriptsCombined, ALineEndIsAddedOnlyWhereTheScriptLacksOne) {
    const std::string suffix = "#>uuid:X\r\n";
    // A lone CR counts as a line end just as LF does, and an empty script gets no blank first
    // line.
    for (const auto& [script, expected] : std::vector<std::pair<std::string, std::string>>{
             {"A", "A\r\n" + suffix}, {"A\n", "A\n" + suffix}, {"A\r", "A\r" + suffix}, {"", suffix}}) {
        const Bytes combined = UnifiedKSCLoadScripts::combined(viewOf(script), viewOf(suffix));
        EXPECT_EQ(std::string(combined.begin(), combined.end()), expected) << script;
    }
    // With nothing to append, the missing line end is not added either, so the script keeps its
    // exact bytes.
    const Bytes unchanged = UnifiedKSCLoadScripts::combined(viewOf("A"), {});
    EXPECT_EQ(std::string(unchanged.begin(), unchanged.end()), "A");
}

} // namespace
} // namespace tessaro
