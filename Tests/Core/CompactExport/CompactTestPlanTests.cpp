/*
 * Checks the German checklist text that CompactTestPlan makes from an export plan, a manifest and
 * the PCG's bytes. TestPlanInput holds these inputs; a test changes the fixture's records or the
 * manifest and then calls lines, which makes the text anew and splits it for matching. The
 * manifest decides which slots and banks are listed, while names, sounds and GE numbers come from
 * the PCG, so a test often has to change both.
 */
#include "CompactExport/CompactTestPlan.h"
#include "Samples/CompactExportError.h"
#include "Tests/Support/CompactFolderFixture.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/PCGFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tessaro {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;

constexpr std::size_t kGEOffset = 1814;
constexpr std::size_t kKarmaModuleSize = 744;

// Stores the number in two bytes, low byte first, at the module's own offset. For module 2 and
// 2048 (0x0800) the offset is 1814 + 2 * 744 = 3302, which gets 0x00, and 3303 gets 0x08.
void setGE(std::span<std::uint8_t> record, std::size_t module, int number) {
    record[kGEOffset + kKarmaModuleSize * module] = static_cast<std::uint8_t>(number & 0xFF);
    record[kGEOffset + kKarmaModuleSize * module + 1] = static_cast<std::uint8_t>(number >> 8);
}

std::vector<std::string> linesOf(const Bytes& bytes) {
    std::vector<std::string> lines;
    std::string line;
    for (const std::uint8_t byte : bytes) {
        if (byte == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += static_cast<char>(byte);
        }
    }
    // The rest after the last newline is kept even when empty, so "a\n" gives "a" and an empty
    // line.
    lines.push_back(line);
    return lines;
}

// The compact fixture's PCG (program 17:0 and combi 7:0 in slots 0 and 1, drum program 17:1 in slot 2)
// with a manifest naming them and no banks.
struct TestPlanInput {
    test::CompactFolderFixture fixture;
    ProjectExportPlan plan;
    CompactSetManifest manifest;

    TestPlanInput() {
        manifest.exportID = UUID::random();
        manifest.programs = fixture.programs;
        manifest.combis = fixture.combis;
        manifest.slots = fixture.slots;
        manifest.destinationStem = "Live";
    }

    std::vector<std::string> lines() const {
        const Bytes text = CompactTestPlan::make(plan, manifest, fixture.pcg.bytes(), AppLanguage::de);
        // Together these two checks demand exactly one newline at the end.
        EXPECT_EQ(text.back(), '\n');
        EXPECT_NE(text[text.size() - 2], '\n');
        return linesOf(text);
    }
};

TEST(CompactTestPlan, AddressLabelsFollowTheInstrumentsBankNames) {
    // User banks run from A to G and then double the letter. Program bank 17 is U-A, so 24, seven
    // further, is U-AA and 30 is U-GG; combi banks do the same from 7, which makes 20 U-GG.
    const std::vector<std::pair<PCGObjectAddress, std::string>> cases{
        {{PCGObjectKind::program, 0, 5}, "PRG I-A 005"},   {{PCGObjectKind::program, 5, 127}, "PRG I-F 127"},
        {{PCGObjectKind::program, 6, 0}, "PRG GM-6 000"},  {{PCGObjectKind::program, 17, 0}, "PRG U-A 000"},
        {{PCGObjectKind::program, 24, 9}, "PRG U-AA 009"}, {{PCGObjectKind::program, 30, 1}, "PRG U-GG 001"},
        {{PCGObjectKind::combi, 6, 3}, "COMBI I-G 003"},   {{PCGObjectKind::combi, 7, 0}, "COMBI U-A 000"},
        {{PCGObjectKind::combi, 13, 12}, "COMBI U-G 012"}, {{PCGObjectKind::combi, 20, 0}, "COMBI U-GG 000"},
    };
    for (const auto& [address, label] : cases) {
        EXPECT_EQ(CompactTestPlan::address(address), label);
    }
    test::expectErrorCase<CompactExportError>(
        [] {
            // Bank 21 is one past U-GG, the last combi label, and is refused rather than given an
            // invented name.
            CompactTestPlan::address({PCGObjectKind::combi, 21, 0});
        },
        CompactExportError::Case::invalidOutput);
}

TEST(CompactTestPlan, SlotRowsEscapeTheirCellsAndNameGeneralMIDIPrograms) {
    TestPlanInput input;
    // The name is A|B\C. A bare pipe would end the table cell early, so the row has to show a
    // backslash before the pipe and before the backslash.
    input.fixture.pcg.setSlotName(0, 0, "A|B\\C");
    test::FixtureSlotControl generalMIDI;
    generalMIDI.kind = 1;
    generalMIDI.bankID = 6;
    generalMIDI.index = 0;
    input.fixture.pcg.setSlotControl(0, 3, generalMIDI.bytes()).setSlotName(0, 3, "GM");
    input.manifest.slots.push_back({0, 3});
    ExportRequirement outside{"x",     std::nullopt, ExportRequirementFamily::externalBank,
                              "EXs|5", false,        std::string("zwei\r\nZeilen") + '\0' + "!"};
    input.manifest.externalRequirements.push_back(outside);

    const std::vector<std::string> lines = input.lines();
    EXPECT_THAT(lines, Contains(::testing::StartsWith("| 000 / 000 | A\\|B\\\\C | PRG U-A 000 |")));
    EXPECT_THAT(lines, Contains("| 000 / 003 | GM | PRG GM-6 000 | GM | ☐ |"));
    EXPECT_THAT(lines, Contains("- EXs\\|5: zwei  Zeilen!"));
    EXPECT_THAT(lines, Contains("| – | – | Keine lokalen Samplebanken benötigt | – | – |"));
    EXPECT_EQ(lines[0], "# Prüfliste für den Kronos");
    EXPECT_EQ(lines[2], "Export-ID: `" + input.manifest.exportID.toString() + "`");
}

TEST(CompactTestPlan, UserGEsComeFromCombisAndDirectlyPlayedProgramsOnly) {
    TestPlanInput input;
    // The numbers are set in descending order and expected in ascending order. The 17 in program
    // 17:0 is missing from the expected line although slot 0 plays that program, so it does not
    // count as a user GE.
    setGE(input.fixture.pcg.combiRecord(7, 0), 0, 3000);
    setGE(input.fixture.pcg.combiRecord(7, 0), 2, 2048);
    setGE(input.fixture.pcg.programRecord(17, 0), 0, 17);
    EXPECT_THAT(input.lines(), Contains("User-GE-Nummern: 2048, 3000. Zugehörige Live.KGE laden."));

    // Program 17:1 is left out of the slots: then its own user GE is nobody's.
    TestPlanInput onlyTimbre;
    setGE(onlyTimbre.fixture.pcg.programRecord(17, 1), 0, 4000);
    onlyTimbre.manifest.slots = {{0, 0}, {0, 1}};
    EXPECT_THAT(
        onlyTimbre.lines(),
        Contains("Keine User-GEs benötigt; eine KGE-Datei ist für neue leere Sets nicht erforderlich."));
    // Slot 2 plays program 17:1 directly, so its 4000 now counts. Without a stem the file name
    // falls back to Set.KGE.
    onlyTimbre.manifest.slots = {{0, 2}};
    onlyTimbre.manifest.destinationStem.reset();
    EXPECT_THAT(onlyTimbre.lines(), Contains("User-GE-Nummern: 4000. Zugehörige Set.KGE laden."));
}

TEST(CompactTestPlan, SampleRowsListEachBankByNewNumber) {
    TestPlanInput input;
    CompactBankMapping bank;
    bank.sourceID = UUID::random();
    bank.targetBankUUID = "0123456789abcdef0123456789abcdef";
    bank.stem = "B0000000";
    // Pairs of old and new number. Rows are sorted by the new one, so 9 → 1 comes before 5 → 2
    // although it is listed second.
    bank.multisamples = {{5, 2}, {9, 1}};
    bank.drumSamples = {{7, 3}};
    // The multisample row takes its path from the file record with the same numbers, 9 and 1. No
    // record matches 5 → 2, so that row keeps an empty last cell.
    bank.files = {{"Samples/B0000000/D0000000.KSF", "Kick.KSF", CompactFileKind::sample, 7, 3, "", ""},
                  {"Samples/B0000000/M0000001.KMP", "MS009.KMP", CompactFileKind::multisample, 9, 1, "", ""}};
    // The drum sample row shows this bare name, not the longer path of the file record.
    bank.directSamples = {"D0000000.KSF"};
    input.manifest.banks = {bank};

    const std::vector<std::string> lines = input.lines();
    const std::string prefix =
        "| " + bank.sourceID.toString() + " | B0000000 / `" + bank.targetBankUUID + "` | ";
    std::vector<std::string> rows;
    for (const std::string& line : lines) {
        if (line.starts_with(prefix)) {
            rows.push_back(line.substr(prefix.size()));
        }
    }
    EXPECT_THAT(rows, ElementsAre("MS | 9 → 1 | Samples/B0000000/M0000001.KMP |", "MS | 5 → 2 |  |",
                                  "DS | 7 → 3 | D0000000.KSF |"));
}

TEST(CompactTestPlan, ASlotWithoutASoundIsRefused) {
    TestPlanInput input;
    input.manifest.slots.push_back({0, 9}); // an empty slot of the fixture
    test::FixtureSlotControl song;
    song.kind = 2;
    // Kind 1 gave a program row in the test above; kind 2 gives no sound to list, so the whole
    // plan is refused instead of leaving the row out.
    input.fixture.pcg.setSlotControl(0, 9, song.bytes());
    test::expectErrorCase<CompactExportError>([&] { input.lines(); },
                                              CompactExportError::Case::invalidOutput);
}

} // namespace
} // namespace tessaro
