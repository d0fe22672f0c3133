/*
 * Checks the report that SlotDependencyInspector builds for one set-list slot: findings, links
 * between objects, and blockers that keep it from being exportable. Each test changes an in-memory
 * PCG, and the fixture writes it to a temporary folder, reads the slot summary back and runs the
 * inspector on the files there. Stored edits, a library object and aliases are fixture fields
 * handed to every inspection, so setting one affects all later calls in that test. A derived
 * fixture adds a sample bank beside the PCG, to follow zones down to sample files. Expected texts
 * are compared literally, mostly in report order.
 */
#include "Dependencies/SlotDependencyInspector.h"
#include "PCG/PCGErrors.h"
#include "PCG/PCGSetListReader.h"
#include "PCG/TargetPlanError.h"
#include "Support/Cancellation.h"
#include "Support/Error.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/KGEFixture.h"
#include "Tests/Support/KSFFixture.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/PCGRecordFixture.h"
#include "Tests/Support/SoundRecordFixture.h"
#include "Tests/Support/SourceBankFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <algorithm>
#include <fmt/format.h>
#include <functional>
#include <gtest/gtest.h>
#include <stop_token>
#include <string>
#include <vector>

namespace tessaro {
namespace {

namespace fs = std::filesystem;
using test::KSFFixture;
using test::PCGFixture;
using test::SourceBankFixture;
namespace Record = test::PCGRecordFixture;
using Texts = std::vector<std::string>;

// Edits carrying this ID apply to the inspected PCG. Tests give a copy another random ID to show
// that edits of other sources are ignored.
const UUID kInspectedSource = UUID::random();
constexpr std::string_view kBankHex = SourceBankFixture::kBankHex;

using test::cmb;
using test::prg;

// "kind address: detail" per finding, in report order.
Texts findings(const SlotDependencyReport& report) {
    Texts texts;
    for (const DependencyFinding& finding : report.findings) {
        texts.push_back(finding.kind + " " + finding.address + ": " + finding.detail);
    }
    return texts;
}

// "kind address -relation-> kind address" per link, in report order.
Texts links(const SlotDependencyReport& report) {
    Texts texts;
    for (const DependencyLink& link : report.links) {
        texts.push_back(fmt::format("{} {} -{}-> {} {}", link.owner.kind, link.owner.address, link.relation,
                                    link.required.kind, link.required.address));
    }
    return texts;
}

// Compares whole texts, not parts of them. An EXPECT_FALSE on a text also holds once its wording
// has changed, so such checks must be updated together with the inspector's messages.
bool contains(const Texts& texts, std::string_view text) {
    return std::ranges::find(texts, text) != texts.end();
}

// The instrument's own bank of code `code`: "KORG", eight zero bytes, "MS", the code.
std::string korgMSBank(int code) {
    // The code becomes four hex digits, so code 3 ends in "0003" and the whole ID has 32 digits,
    // or 16 bytes.
    return fmt::format("4b4f524700000000000000004d53{:04x}", code);
}

// A source "Live.PCG" whose set list 0 slot 0 plays program 17/5 (drum track on itself) and slot 1 combi
// 7/0 "Pad"; the bank files beside it only when a test writes them.
class SlotDependencyInspection : public ::testing::Test {
protected:
    // Banks are added before anything is written into their records. Bank 17 holds the programs
    // most tests use, bank 18 is the EXi case, and bank 20 is left out, which the library-object
    // test relies on.
    SlotDependencyInspection() : pcg(PCGFixture::minimal()) {
        pcg.addProgramBank(17).addProgramBank(18, PCGProgramEngine::exi).addCombiBank(7);
        play(0, prg(17, 5));
        play(1, cmb(7, 0));
        pcg.setCombiName(7, 0, "Pad");
        Record::setDrumTrackProgram(program(17, 5), 17, 5);
    }

    // With the default kind of -1 the slot kind follows the address: 1 for a program, 0 for a
    // combi. Passing 2 keeps the bank and index but makes the slot a song.
    void play(int slot, const PCGObjectAddress& address, int kind = -1) {
        test::FixtureSlotControl control;
        control.kind = kind >= 0 ? kind : address.kind == PCGObjectKind::program ? 1 : 0;
        control.bankID = static_cast<int>(address.bankID);
        control.index = static_cast<int>(address.index);
        pcg.setSlotControl(0, slot, control.bytes());
    }

    // The span gives direct access to the record inside pcg, so a write through it shows up in the
    // file at the next write().
    std::span<std::uint8_t> program(int bank, int index) { return pcg.programRecord(bank, index); }

    void setTimbre(int timbre, const Record::FixtureTimbre& values) {
        Record::setTimbre(pcg.combiRecord(7, 0), timbre, values);
    }

    fs::path write() { return pcg.write(folder.path(), "Live.PCG"); }

    // Writes the PCG first, so the summary reflects the changes made so far. The slot number
    // serves directly as index because set list 0 comes first in the table.
    PCGSlotSummary summary(int slot) {
        return PCGSetListReader::read(write())[static_cast<std::size_t>(slot)];
    }

    // Writes the current PCG and reads the slot from it before inspecting, so a test can change
    // pcg and call this again.
    SlotDependencyReport inspect(int slot = 0) { return inspect(summary(slot)); }

    // Does not write the PCG: it inspects whatever Live.PCG was written last. A test that passes
    // its own summary must have called write() or summary() before.
    SlotDependencyReport inspect(const PCGSlotSummary& slot) {
        return SlotDependencyInspector::inspect(slot, folder / "Live.PCG", kInspectedSource, combiEdits,
                                                soundEdits, libraryObject, aliases);
    }

    // Findings and links name files by their full path, which differs from run to run with the
    // temporary folder.
    std::string path(std::string_view relative) const { return (folder / relative).string(); }

    test::TemporaryDirectory folder;
    PCGFixture pcg;
    std::vector<CombiTimbreEdit> combiEdits;
    std::vector<SoundControlEdit> soundEdits;
    // While this is set, the object has to be what the slot plays, and the slot's position in the
    // set list is no longer checked.
    std::optional<PCGObjectAddress> libraryObject;
    // Objects listed here still appear as a finding and as the slot's target, but their own
    // dependencies are not followed.
    std::unordered_set<PCGObjectAddress> aliases;
};

TEST_F(SlotDependencyInspection, AProgramSlotWithoutSideFilesReportsItsPerformanceReferences) {
    Record::setKarmaGE(program(17, 5), 2048);
    Record::setDrumPattern(program(17, 5), 300, true);
    const SlotDependencyReport report = inspect();
    EXPECT_EQ(report.slotName, summary(0).name);
    // The lists compared as a whole have their blockers in alphabetical order, whereas links and
    // findings follow the path of the inspection.
    EXPECT_EQ(report.blockers,
              (Texts{"KARMA, vollständiger Klangexport und Instrumenttest fehlen",
                     "KGE-Datei fehlt; KARMA-Voraussetzungen ungeklärt", "Normale KSC nicht eindeutig lesbar",
                     "Program 17/5: weitere Klangparameter und Abhängigkeiten ungeprüft"}));
    EXPECT_EQ(links(report), (Texts{"slot 0/0 -slot-target-> program 17/5",
                                    "program 17/5 -drum-track-program-> program 17/5"}));
    // Program 17/5 is both the slot's target and its own drum-track program, yet it is found once.
    // The two links above still show both uses.
    EXPECT_EQ(findings(report), (Texts{"program 17/5: ", "user-drum-pattern 300: Drum Track von Program 17/5",
                                       "user-karma-ge 2048: Program 17/5"}));
    EXPECT_FALSE(report.exportable());
    // Repeating the inspection on unchanged input must give the same texts in the same order.
    EXPECT_EQ(links(inspect()), links(report));
    EXPECT_EQ(findings(inspect()), findings(report));
}

TEST_F(SlotDependencyInspection, TellsPresetFromUserPatternsAndGEs) {
    // 2047 is the last preset GE and 2048, used in the test above, the first user GE. For drum
    // patterns the flag passed to setDrumPattern decides, not the number.
    Record::setKarmaGE(program(17, 5), 2047);
    Record::setDrumPattern(program(17, 5), 12, false);
    EXPECT_EQ(findings(inspect()),
              (Texts{"program 17/5: ", "preset-drum-pattern 12: Drum Track von Program 17/5",
                     "preset-karma-ge 2047: Program 17/5"}));
}

TEST_F(SlotDependencyInspection, ASongSlotGetsOnlyItsOneBlocker) {
    play(2, prg(17, 5), 2);
    // The KGE file is there on purpose: a song slot must not even report the karma-file finding
    // that a readable KGE otherwise produces.
    test::writeFixtureFile(folder / "Live.KGE", test::KGEFixture::build());
    const SlotDependencyReport report = inspect(2);
    EXPECT_EQ(report.blockers, Texts{"Song oder unbekannter Slot-Verweis"});
    EXPECT_TRUE(report.findings.empty());
    EXPECT_TRUE(report.links.empty());
}

TEST_F(SlotDependencyInspection, ReadsTheKGEAndTheUserBankScriptBesideThePCG) {
    test::writeFixtureFile(folder / "Live.KGE", test::KGEFixture::build());
    // The KGE finding comes first, ahead of the slot's own program, hence front() below.
    Texts found = findings(inspect());
    EXPECT_EQ(found.front(),
              "karma-file " + path("Live.KGE") + ": 32 GE-/Template-Bankblöcke; Referenzen noch unbekannt");

    // Overwrites the readable KGE with four bytes, so the same path now fails to parse. Both side
    // files are broken at once, and each must still add its own blocker.
    test::writeFixtureFile(folder / "Live.KGE", "KORG");
    test::writeFixtureFile(folder / "Live_UserBank.KSC", "kein Skript");
    const Texts blockers = inspect().blockers;
    EXPECT_TRUE(contains(blockers, "KGE-Bankblöcke nicht lesbar"));
    EXPECT_TRUE(contains(blockers, "UserBank-KSC-Metadaten nicht eindeutig lesbar"));
}

TEST_F(SlotDependencyInspection, ACombiLinksTheProgramsOfItsSoundingTimbres) {
    // Status 1 and 2 count as sounding; status 0, status 3 and a muted timbre do not. Every timbre
    // that must stay silent has its own program index, so a wrongly followed one would show up in
    // the links.
    setTimbre(0, {.programIndex = 5, .programBankID = 17, .status = 1});
    setTimbre(3, {.programIndex = 5, .programBankID = 17, .status = 2});
    setTimbre(1, {.programIndex = 6, .programBankID = 17, .status = 1, .muted = true});
    setTimbre(2, {.programIndex = 7, .programBankID = 17, .status = 0});
    setTimbre(4, {.programIndex = 8, .programBankID = 17, .status = 3});
    // Bank 8 is a built-in GM bank: its program is linked and reported as builtin-program and is
    // not looked up in the PCG.
    setTimbre(5, {.programIndex = 9, .programBankID = 8, .status = 1});
    const SlotDependencyReport report = inspect(1);
    // Timbres 0 and 3 play the same program, which gives two links but one finding. Links follow
    // the timbre number, not the order in which the timbres were set.
    EXPECT_EQ(links(report),
              (Texts{"slot 0/1 -slot-target-> combi 7/0", "combi 7/0 -timbre-0-> program 17/5",
                     "combi 7/0 -timbre-3-> program 17/5", "combi 7/0 -timbre-5-> builtin-program 8/9"}));
    // Timbre programs are examined for zones only: no drum track, pattern or GE.
    EXPECT_EQ(findings(report),
              (Texts{"combi 7/0: Pad", "program 17/5: ", "builtin-program 8/9: Feste GM-Instrumentadresse"}));
    EXPECT_TRUE(
        contains(report.blockers, "Combi-Timbre-Zonen, KARMA und Drum Track nicht vollständig geprüft"));
    EXPECT_TRUE(contains(report.blockers, "KARMA, vollständiger Klangexport und Instrumenttest fehlen"));

    // A stored edit muting timbre 3 silences its link; an edit of another source changes nothing.
    const auto block = Record::timbreBlock(pcg.combiRecord(7, 0), 3);
    // The edit carries a copy of the timbre's current bytes. The inspector compares them with the
    // PCG and refuses the edit if they differ, as the last step of this test shows.
    CombiTimbreEdit mute{kInspectedSource, 7, 0, 3, Bytes(block.begin(), block.end())};
    mute.muted = true;
    CombiTimbreEdit elsewhere = mute;
    elsewhere.sourceID = UUID::random();
    combiEdits = {mute, elsewhere};
    EXPECT_FALSE(contains(links(inspect(1)), "combi 7/0 -timbre-3-> program 17/5"));
    EXPECT_TRUE(contains(links(inspect(1)), "combi 7/0 -timbre-0-> program 17/5"));

    // An edit made against other bytes fails the inspection.
    mute.expectedTimbre[0] ^= 1;
    combiEdits = {mute};
    test::expectErrorCase<CombiEditError>([&] { inspect(1); }, CombiEditError::Case::changedSource);
}

// Timbre 0 sounds and 17/5 has a drum track, so without the aliases both inspections would report
// further links.
TEST_F(SlotDependencyInspection, AliasesAreReportedButNotExamined) {
    setTimbre(0, {.programIndex = 5, .programBankID = 17, .status = 1});
    aliases = {cmb(7, 0), prg(17, 5)};
    const SlotDependencyReport combi = inspect(1);
    EXPECT_EQ(links(combi), Texts{"slot 0/1 -slot-target-> combi 7/0"});
    EXPECT_EQ(findings(combi), Texts{"combi 7/0: Pad"});
    // The general combi blocker stays even for an alias, while the matching program blocker
    // checked below disappears.
    EXPECT_TRUE(
        contains(combi.blockers, "Combi-Timbre-Zonen, KARMA und Drum Track nicht vollständig geprüft"));

    const SlotDependencyReport program = inspect(0);
    EXPECT_EQ(links(program), Texts{"slot 0/0 -slot-target-> program 17/5"});
    EXPECT_EQ(findings(program), Texts{"program 17/5: "});
    EXPECT_FALSE(
        contains(program.blockers, "Program 17/5: weitere Klangparameter und Abhängigkeiten ungeprüft"));
}

TEST_F(SlotDependencyInspection, FollowsTheSlotProgramsDrumTrackOneLevel) {
    struct Row {
        const char* what;
        int bank;
        int index;
        Texts links;
        Texts findings;
        bool unreadable;
    };
    // Bank and index become the drum track of program 17/5. A GM bank gives a built-in program,
    // and a user program is reported as well. Index 128 and bank 31 cannot be read, and that ends
    // the examination: the pattern and GE findings of the readable rows are missing there.
    const std::vector<Row> rows{
        {"a GM program",
         8,
         3,
         {"slot 0/0 -slot-target-> program 17/5", "program 17/5 -drum-track-program-> builtin-program 8/3"},
         {"program 17/5: ", "preset-drum-pattern 0: Drum Track von Program 17/5",
          "preset-karma-ge 0: Program 17/5"},
         false},
        {"a user program",
         17,
         6,
         {"slot 0/0 -slot-target-> program 17/5", "program 17/5 -drum-track-program-> program 17/6"},
         {"program 17/5: ", "preset-drum-pattern 0: Drum Track von Program 17/5",
          "preset-karma-ge 0: Program 17/5", "program 17/6: "},
         false},
        {"an index with bit 7", 17, 128, {"slot 0/0 -slot-target-> program 17/5"}, {"program 17/5: "}, true},
        {"bank 31", 31, 0, {"slot 0/0 -slot-target-> program 17/5"}, {"program 17/5: "}, true},
    };
    // The drum-track program's own drum track is not followed.
    Record::setDrumTrackProgram(program(17, 6), 17, 7);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Record::setDrumTrackProgram(program(17, 5), row.bank, row.index);
        const SlotDependencyReport report = inspect();
        EXPECT_EQ(links(report), row.links);
        EXPECT_EQ(findings(report), row.findings);
        EXPECT_EQ(contains(report.blockers, "Program 17/5: gemeinsame Ressourcenfelder nicht lesbar"),
                  row.unreadable);
        // Exactly one of the two blockers appears: a readable program reports what remains
        // unchecked, an unreadable one reports that its fields could not be read.
        EXPECT_NE(
            contains(report.blockers, "Program 17/5: weitere Klangparameter und Abhängigkeiten ungeprüft"),
            row.unreadable);
    }
}

// The edit's drum-track switch and zone switch show in the report: the edited record is the one examined.
TEST_F(SlotDependencyInspection, AProgramIsInspectedWithItsStoredSoundEditApplied) {
    const auto record = program(17, 5);
    // Must come before the drum track and zones are set, and before SoundCommonSettings::read
    // takes the settings the edit is based on.
    test::SoundRecordFixture::setCommonSettings(record, {});
    Record::setDrumTrackProgram(record, 17, 6);
    Record::setZone(record, 0, 0, 1, korgMSBank(3), 0);
    Record::setZone(record, 0, 1, 1, korgMSBank(4), 0);
    const Texts unedited{"slot 0/0 -slot-target-> program 17/5",
                         "program 17/5 -drum-track-program-> program 17/6",
                         "program 17/5 -osc-0-zone-0-> korg-ms-bank KORG-MS/3",
                         "program 17/5 -osc-0-zone-1-> korg-ms-bank KORG-MS/4"};
    EXPECT_EQ(links(inspect()), unedited);

    // The edit keeps the whole record as its expected bytes, so it is built after the last write
    // to the record. A later change would turn it into an edit made against other bytes.
    SoundControlEdit edit{kInspectedSource, prg(17, 5), Bytes(record.begin(), record.end()),
                          SoundCommonSettings::read(record)};
    edit.settings.disabledDrumTrack = true;
    // Zone numbers run on across the oscillators: 0 to 7 belong to the first and 8 onwards to the
    // second. Number 1 is therefore osc-0-zone-1, the link missing below.
    edit.settings.disabledSampleZones = std::vector<std::int64_t>{1};
    SoundControlEdit otherSource = edit;
    otherSource.sourceID = UUID::random();
    // This edit would silence zone 0 instead and stands first in the list. Taking the first edit
    // for the address without comparing the source would remove the wrong link.
    otherSource.settings.disabledSampleZones = std::vector<std::int64_t>{0};
    soundEdits = {otherSource, edit};
    const SlotDependencyReport report = inspect();
    // Switching the drum track off does not drop its link but points it at built-in program 6/0,
    // and program 17/6 is no longer reached.
    EXPECT_EQ(links(report), (Texts{"slot 0/0 -slot-target-> program 17/5",
                                    "program 17/5 -drum-track-program-> builtin-program 6/0",
                                    "program 17/5 -osc-0-zone-0-> korg-ms-bank KORG-MS/3"}));
    EXPECT_FALSE(contains(findings(report), "program 17/6: "));
    EXPECT_FALSE(contains(report.blockers, "Program 17/5: gemeinsame Ressourcenfelder nicht lesbar"));
    EXPECT_TRUE(
        contains(report.blockers, "Program 17/5: weitere Klangparameter und Abhängigkeiten ungeprüft"));

    soundEdits = {otherSource};
    EXPECT_EQ(links(inspect()), unedited);
}

// An edit that cannot be applied ends its own program's examination; the combi's other program is examined.
TEST_F(SlotDependencyInspection, AStoredSoundEditThatCannotBeAppliedBlocksItsProgram) {
    setTimbre(0, {.programIndex = 5, .programBankID = 17, .status = 1});
    setTimbre(1, {.programIndex = 6, .programBankID = 17, .status = 1});
    const auto record = program(17, 5);
    test::SoundRecordFixture::setCommonSettings(record, {});
    Record::setZone(record, 0, 0, 1, korgMSBank(3), 0);
    const SoundControlEdit edit{kInspectedSource, prg(17, 5), Bytes(record.begin(), record.end()),
                                SoundCommonSettings::read(record)};
    SoundControlEdit otherBytes = edit;
    otherBytes.expectedRecord[3000] ^= 1;
    SoundControlEdit unfitting = edit; // zone 8 is oscillator 2's, and the program has one oscillator
    unfitting.settings.disabledSampleZones = std::vector<std::int64_t>{8};
    // Two edits of one program are refused even though they are identical. In contrast to a combi
    // edit that does not match, which throws, a sound edit that does not fit becomes a blocker and
    // the inspection goes on.
    const std::vector<std::pair<const char*, std::vector<SoundControlEdit>>> cases{
        {"two edits of the program", {edit, edit}},
        {"an edit made against other bytes", {otherBytes}},
        {"settings the record cannot take", {unfitting}}};
    for (const auto& [what, edits] : cases) {
        SCOPED_TRACE(what);
        soundEdits = edits;
        const SlotDependencyReport report = inspect(1);
        EXPECT_TRUE(contains(report.blockers, "Program 17/5: gemeinsame Ressourcenfelder nicht lesbar"));
        // The program is still found because the finding is added before its record is examined.
        // Program 17/6 follows, so the failure of the first timbre does not end the combi.
        EXPECT_EQ(findings(report), (Texts{"combi 7/0: Pad", "program 17/5: ", "program 17/6: "}));
        EXPECT_FALSE(contains(links(report), "program 17/5 -osc-0-zone-0-> korg-ms-bank KORG-MS/3"));
        EXPECT_FALSE(
            contains(report.blockers, "Program 17/5: weitere Klangparameter und Abhängigkeiten ungeprüft"));
        EXPECT_TRUE(
            contains(report.blockers, "Program 17/6: weitere Klangparameter und Abhängigkeiten ungeprüft"));
    }
    // The counter-check: the same edit, given once and unchanged, applies, so the blockers above
    // come from the three variations.
    soundEdits = {edit};
    EXPECT_TRUE(contains(links(inspect(1)), "program 17/5 -osc-0-zone-0-> korg-ms-bank KORG-MS/3"));
}

TEST_F(SlotDependencyInspection, RefusesASlotThatDoesNotFitThePCG) {
    // The name no longer matches the PCG. The other summary keeps its name but points at set list
    // 128, one past the last valid 127.
    PCGSlotSummary renamed = summary(0);
    renamed.name = "Anders";
    PCGSlotSummary outside = summary(0);
    outside.setlist = 128;
    for (const PCGSlotSummary& slot : {renamed, outside}) {
        test::expectErrorCase<PCGSetListError>([&] { inspect(slot); },
                                               PCGSetListError::Case::unsupportedLayout);
    }

    // A library object must be a catalogued source object and be what the slot plays; then the slot's
    // position does not matter.
    const std::vector<std::pair<const char*, PCGObjectAddress>> objects{{"unsupported", prg(6, 0)},
                                                                        {"not in the catalog", prg(20, 5)},
                                                                        {"another index", prg(17, 6)},
                                                                        {"another kind", cmb(7, 5)}};
    for (const auto& [what, object] : objects) {
        SCOPED_TRACE(what);
        // The summary with the wrong name is used again, but now the error is about the object:
        // with a library object set, the name and position check no longer decides.
        libraryObject = object;
        test::expectErrorCase<TargetPlanError>([&] { inspect(renamed); },
                                               TargetPlanError::Case::invalidSourceAddress);
    }
    libraryObject = prg(17, 5);
    // Set list 128 was refused above and is accepted here, because the library object matches the
    // program the slot plays.
    EXPECT_EQ(inspect(outside).slotName, summary(0).name);
}

TEST_F(SlotDependencyInspection, ReadsTheZonesOfTheOscillatorsInUse) {
    const auto zones = program(17, 5);
    for (int zone = 0; zone < 8; ++zone) {
        // Arguments are oscillator, zone, zone mode, bank and number. Mode 1 refers to a
        // multisample, mode 2 to a wave sequence, and mode 3 is unknown to the inspector.
        Record::setZone(zones, 0, zone, 1, korgMSBank(3), 0);
    }
    // An unknown zone mode on the second oscillator. It must go unnoticed while the program uses
    // the first oscillator alone, and show up once both are in use.
    Record::setZone(zones, 1, 0, 3, kBankHex, 0);
    const SlotDependencyReport single = inspect();
    EXPECT_EQ(std::ranges::count(findings(single),
                                 "korg-ms-bank KORG-MS/3: Gerätebank-Code; ROM-/EXs-Zuordnung ungeprüft"),
              1);
    EXPECT_TRUE(contains(links(single), "program 17/5 -osc-0-zone-7-> korg-ms-bank KORG-MS/3"));
    // One slot target, one drum track and eight zones. The eight zones share a bank, which is why
    // its finding is counted once above.
    EXPECT_EQ(single.links.size(), 10u);
    EXPECT_TRUE(contains(single.blockers, "KORG-MS-Bankcode 3: Voraussetzung am Zielgerät ungeprüft"));
    EXPECT_FALSE(contains(single.blockers, "Program 17/5: unbekannter Zonenmodus 3"));

    // Mode 1 brings the second oscillator into use, so its zone 0 is now read.
    Record::setOscillatorMode(zones, 1);
    EXPECT_TRUE(contains(inspect().blockers, "Program 17/5: unbekannter Zonenmodus 3"));

    // Mode 2 uses neither oscillator's zones, leaving the slot target and the drum track as the
    // two links.
    Record::setOscillatorMode(zones, 2);
    const SlotDependencyReport none = inspect();
    EXPECT_EQ(none.links.size(), 2u);
    EXPECT_TRUE(contains(none.blockers, "Program 17/5: weitere Klangparameter und Abhängigkeiten ungeprüft"));

    play(3, prg(18, 0));
    // Bank 18 was added as EXi, so its zones cannot be read as an HD-1 program. That blocker
    // replaces the general one about unchecked parameters.
    EXPECT_TRUE(contains(inspect(3).blockers, "Program 18/0: HD-1-Profil nicht lesbar oder EXi"));
    EXPECT_FALSE(
        contains(inspect(3).blockers, "Program 18/0: weitere Klangparameter und Abhängigkeiten ungeprüft"));
}

TEST_F(SlotDependencyInspection, TiesWaveSequenceNumbersToTheBankOrderOfThePCG) {
    for (int bank = 0; bank < 15; ++bank) {
        pcg.addWaveSequenceBank(bank);
    }
    const std::string name = "Pulse Seq";
    // The name is written to record 2 of wave-sequence bank 1, the record that zone number 152
    // must lead to. The report shows it as 131072/2, so finding the name there proves that the
    // right record was chosen.
    std::ranges::copy(test::nameField(name), pcg.waveSequenceRecord(1, 2).begin());
    Record::setOscillatorMode(program(17, 5), 1);
    Record::setZone(program(17, 5), 0, 0, 2, kBankHex, 152);
    Record::setZone(program(17, 5), 1, 4, 2, kBankHex, 152);
    const SlotDependencyReport report = inspect();
    // Two zones use number 152. Each gets its own link to the candidate, but the link from the
    // candidate to the wave sequence appears once.
    EXPECT_EQ(
        links(report),
        (Texts{"slot 0/0 -slot-target-> program 17/5", "program 17/5 -drum-track-program-> program 17/5",
               "program 17/5 -osc-0-zone-0-> wave-sequence-candidate OS3/152",
               "wave-sequence-candidate OS3/152 -observed-bank-order-> wave-sequence 131072/2",
               "program 17/5 -osc-1-zone-4-> wave-sequence-candidate OS3/152"}));
    EXPECT_TRUE(contains(
        findings(report),
        "wave-sequence-candidate OS3/152: Numerischer Zonenwert; Bank- und Sampleverweise ungeprüft"));
    EXPECT_TRUE(contains(findings(report), "wave-sequence 131072/2: " + name));
    // The program, its preset pattern and GE, the candidate and the wave sequence. The second zone
    // adds no finding.
    EXPECT_EQ(report.findings.size(), 5u);
    // Finding the matching record does not settle the number: the blocker stays, because the match
    // rests on the observed bank order.
    EXPECT_TRUE(contains(report.blockers, "Program 17/5: WaveSequence 152 nicht vollständig aufgelöst"));
}

TEST_F(SlotDependencyInspection, StopsWhenCancelled) {
    write();
    // The slot is read before the cancellation scope opens, so the exception checked below can
    // come from the inspection alone.
    const PCGSlotSummary slot = summary(0);
    std::stop_source stop;
    stop.request_stop();
    const CancellationScope scope(stop.get_token());
    EXPECT_THROW(inspect(slot), Cancelled);
}

// Program 17/5 plays multisample 1 of the source's bank: its zones "a.KSF" (linked to shared audio),
// "b.KSF" and a skipped sample.
class SampleChainInspection : public SlotDependencyInspection {
protected:
    SampleChainInspection() {
        // The link names the bare file "Shared.KSF", while the file lies in Audio and not beside
        // a.KSF. The target has to be searched for across the bank's folders.
        bank.sample("MS001/a.KSF",
                    KSFFixture(1, "a", KSFFixture::ramp(1000), 44'100).shareAudioOf("Shared.KSF"));
        bank.sample("Audio/Shared.KSF", KSFFixture(9, "Shared", KSFFixture::ramp(1000), 44'100));
        // No content is given for b.KSF, so it gets the fixture's default audio, reported below as
        // 8 frames at 48000 Hz.
        bank.multisample(1, "Strings", {"a.KSF", "b.KSF", std::string(test::KMPFixture::kSkippedSample)});
        Record::setZone(program(17, 5), 0, 0, 1, kBankHex, 1);
    }

    // Writes the bank files first and then runs the inherited inspection, so changes to bank take
    // effect here just as changes to pcg do. It hides both base overloads, so tests of this
    // fixture inspect by slot number.
    SlotDependencyReport inspect(int slot = 0) {
        bank.writeBank(folder.path());
        return SlotDependencyInspection::inspect(slot);
    }

    SourceBankFixture bank;
};

TEST_F(SampleChainInspection, FollowsAZoneThroughTheBankScriptToSamplesAndSharedAudio) {
    const SlotDependencyReport report = inspect();
    const std::string a = path("Live/MS001/a.KSF");
    const std::string shared = path("Live/Audio/Shared.KSF");
    const std::string multisample = std::string(kBankHex) + "/1";
    // Files appear in the order they are reached: sample a, its shared audio, then b. The shared
    // file is found as "shared-audio", although the link to it names it as "sample".
    EXPECT_EQ(
        findings(report),
        (Texts{"program 17/5: ", "preset-drum-pattern 0: Drum Track von Program 17/5",
               "preset-karma-ge 0: Program 17/5", "multisample " + multisample + ": MS001.KMP",
               "sample " + a + ": 1000 Frames · 44100 Hz", "shared-audio " + shared + ": SMF1 von a.KSF",
               "sample " + path("Live/MS001/b.KSF") + ": 8 Frames · 48000 Hz"}));
    EXPECT_EQ(
        links(report),
        (Texts{"slot 0/0 -slot-target-> program 17/5", "program 17/5 -drum-track-program-> program 17/5",
               "program 17/5 -osc-0-zone-0-> multisample " + multisample,
               "multisample " + multisample + " -sample-zone-0-> sample " + a,
               "sample " + a + " -shared-audio-> sample " + shared,
               "multisample " + multisample + " -sample-zone-1-> sample " + path("Live/MS001/b.KSF")}));
    // The blocker for an unreadable normal KSC is gone because the bank's script now exists. The
    // skipped third zone gives a blocker and no link.
    EXPECT_EQ(report.blockers, (Texts{"KARMA, vollständiger Klangexport und Instrumenttest fehlen",
                                      "KGE-Datei fehlt; KARMA-Voraussetzungen ungeklärt",
                                      "Multisample " + multisample + ": übersprungene Samplezone 2",
                                      "Program 17/5: weitere Klangparameter und Abhängigkeiten ungeprüft"}));
}

TEST_F(SampleChainInspection, NamesWhatKeepsASampleOrItsSharedAudioOpen) {
    // A missing target and several targets share one message, so the rows differ in how they get
    // there.
    const std::string twice = "KSF a.KSF: SMF1-Ziel fehlt oder ist mehrdeutig";
    // linksSharedAudio is false by default because most faults break the link from a.KSF. The last
    // row damages b.KSF instead and must leave that link in place.
    struct Row {
        const char* fault;
        std::function<void(SourceBankFixture&)> change;
        std::string blocker;
        bool linksSharedAudio = false;
    };
    // "Other/shared.ksf" counts as a second match for "Shared.KSF", so names are compared without
    // regard to case.
    const std::vector<Row> rows{
        {"two shared-audio targets",
         [](SourceBankFixture& bank) { bank.sample("Other/shared.ksf", KSFFixture()); }, twice},
        {"no shared-audio target",
         [](SourceBankFixture& bank) { bank.sampleAt("MS001/a.KSF").shareAudioOf("None.KSF"); }, twice},
        {"a target only in a hidden folder",
         [](SourceBankFixture& bank) {
             // The one file of this name lies in a folder starting with a dot. Such folders are
             // not searched, so the result is the same as for no target.
             bank.sampleAt("MS001/a.KSF").shareAudioOf("Hidden.KSF");
             bank.sample(".Trash/Hidden.KSF", KSFFixture());
         },
         twice},
        {"a target linked onward",
         [](SourceBankFixture& bank) { bank.sampleAt("Audio/Shared.KSF").shareAudioOf("b.KSF"); },
         "KSF a.KSF: verschachtelter SMF1-Verweis"},
        {"an unreadable target",
         [](SourceBankFixture& bank) { bank.sampleAt("Audio/Shared.KSF").chunk("SNO1").payload.clear(); },
         "KSF a.KSF: nicht lesbar"},
        {"an unreadable sample",
         [](SourceBankFixture& bank) { bank.sampleAt("MS001/b.KSF").chunk("SMP1").payload.clear(); },
         "KSF b.KSF: nicht lesbar", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fault);
        // Each row changes the shared bank, so its state is saved here and restored at the end of
        // the loop.
        const SourceBankFixture before = bank;
        row.change(bank);
        const SlotDependencyReport report = inspect();
        EXPECT_TRUE(contains(report.blockers, row.blocker));
        EXPECT_EQ(
            std::ranges::any_of(report.links,
                                [](const DependencyLink& link) { return link.relation == "shared-audio"; }),
            row.linksSharedAudio);
        bank = before;
        // The files must go as well as the in-memory changes. Otherwise Other/shared.ksf from the
        // first row could remain a second match for Shared.KSF in later rows.
        fs::remove_all(folder / "Live");
    }
}

TEST_F(SampleChainInspection, ResolvesEachMultisampleOnceAndFallsBackToTheUserBankScript) {
    // Program 17/6 (played by the drum track) shares multisample 1 and uses number 7, which only the
    // user-bank script names, and number 3, whose file holds another number.
    Record::setDrumTrackProgram(program(17, 5), 17, 6);
    // Brings the second oscillator into use, so that its zone with the foreign bank ID is read as
    // well.
    Record::setOscillatorMode(program(17, 6), 1);
    Record::setZone(program(17, 6), 0, 0, 1, kBankHex, 1);
    Record::setZone(program(17, 6), 0, 1, 1, kBankHex, 7);
    Record::setZone(program(17, 6), 0, 2, 1, kBankHex, 3);
    Record::setZone(program(17, 6), 1, 0, 1, "00112233445566778899aabbccddeeff", 1);
    // Adds number 7 to the user-bank script alone. The inspector can then name it "Choir" but has
    // no KMP file to follow, which gives a finding and a blocker.
    bank.extraUserBankLines.push_back(fmt::format("#>>uuid:{}.MS7.1.0.Choir", SourceBankFixture::kBankUUID));
    // The file carries the name expected for number 3 but holds number 4. Number 3 must therefore
    // stay unresolved instead of being taken from the file name.
    bank.multisample(4, "Renumbered", {"c.KSF"}, "MS003.KMP");
    // Lists a KMP file that is never written, which accounts for the one missing file in the
    // blocker checked below.
    bank.extraScriptLines.push_back("#>User.0.2.MS005.KMP");

    const SlotDependencyReport report = inspect();
    const std::string multisample = std::string(kBankHex) + "/1";
    const Texts found = findings(report);
    // Programs 17/5 and 17/6 both use this multisample: one finding, but a link from each program.
    EXPECT_EQ(std::ranges::count(found, "multisample " + multisample + ": MS001.KMP"), 1);
    EXPECT_TRUE(contains(links(report), "program 17/5 -osc-0-zone-0-> multisample " + multisample));
    EXPECT_TRUE(contains(links(report), "program 17/6 -osc-0-zone-0-> multisample " + multisample));
    EXPECT_TRUE(contains(links(report), "program 17/6 -osc-0-zone-1-> userbank-multisample " +
                                            std::string(kBankHex) + "/7"));
    EXPECT_TRUE(contains(found, "userbank-multisample " + std::string(kBankHex) + "/7: Choir"));
    EXPECT_TRUE(contains(report.blockers, "UserBank-Multisample " + std::string(kBankHex) +
                                              "/7: KMP/KSF-Audiodaten nicht zugeordnet"));
    EXPECT_TRUE(contains(report.blockers, "Program 17/6: Multisample 3 nicht auflösbar"));
    EXPECT_TRUE(
        contains(report.blockers,
                 "Program 17/6: externe oder unbekannte Samplebank 00112233445566778899aabbccddeeff"));
    EXPECT_TRUE(contains(report.blockers, "Normale KSC: 1 gelistete KMP-Dateien fehlen"));
    // The shared multisample's file is walked once: its first zone is linked once.
    EXPECT_EQ(std::ranges::count_if(
                  report.links, [](const DependencyLink& link) { return link.relation == "sample-zone-0"; }),
              1);
}

} // namespace
} // namespace tessaro
