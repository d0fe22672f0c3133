#include "PCG/PCGChunkReader.h"
#include "PCG/PCGErrors.h"
#include "Target/TargetAllowlist.h"
#include "Support/Latin1.h"
#include "Target/TargetInitSlots.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/PCGRecordFixture.h"
#include "Tests/Support/PCGSecondaryFixture.h"
#include "Tests/Support/Printers.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace tessaro {

namespace {

using test::PCGFixture;
namespace record = test::PCGRecordFixture;

using test::combi;
using test::program;
PCGSecondaryAddress waveSequence(std::int64_t bank, std::int64_t index) {
    return {PCGSecondaryKind::waveSequence, bank, index};
}
PCGSecondaryAddress drumKit(std::int64_t bank, std::int64_t index) {
    return {PCGSecondaryKind::drumKit, bank, index};
}

TEST(TargetInitSlots, MatchesInitAsAWordOrBeforeAKindName) {
    for (const char* name : {"Init HD-1", "Init EXi", "Init Combi", "INIT", "init", "InitProg", "Initcombi",
                             "InitWave", "Init-Drum", "My Init", "InitExi", "Init.", "Ein Init"}) {
        EXPECT_TRUE(TargetInitSlots::matches(name)) << name;
    }
    // Letters of any script and the underscore are word characters; text that is not UTF-8 matches nothing.
    for (const char* name :
         {"Initial", "Reinit", "MyInit", "Init2", "Init_A", "", "ÉInit", "Inité", "Ïnit", "Init\xFF"}) {
        EXPECT_FALSE(TargetInitSlots::matches(name)) << name;
    }
}

// Boundaries and letter case at every place a plain comparison could judge differently from the
// pattern, and names decoded from Latin-1 records, whose letters, digits and signs beyond ASCII count
// as word characters or not by their Unicode category.
TEST(TargetInitSlots, MatchesAtWordBoundariesAndInLatin1NamesAsThePatternDoes) {
    struct Case {
        std::string name;
        bool matches;
    };
    const auto latin1 = [](std::string_view bytes) {
        return Latin1::decodeField(ByteView(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    };
    const std::vector<Case> cases = {
        {"_Init", false},          {"9Init", false},         {"-Init", true},
        {"x.init", true},          {"iInit", false},         {"IniT", true},
        {"Init9", false},          {"Init_Prog", false},     {"INITPROG", true},
        {"InitProgram", true},     {"InitDrums", true},      {"Initexi", true},
        {"InitEx", false},         {"Initcomb", false},      {"InitPRoG", true},
        {"Initial Init", true},    {"Reinit init", true},    {"Initial Reinit", false},
        {"Ini", false},            {"nit", false},           {"Init\tA", true},
        {std::string("Init\0A", 6), true},
        {latin1("Init\xB7"), true},  // middle dot, punctuation
        {latin1("Init\xD7"), true},  // multiplication sign
        {latin1("Init\xA0"), true},  // no-break space
        {latin1("Init\xB5"), false}, // micro sign, a letter
        {latin1("Init\xB2"), false}, // superscript two, a number
        {latin1("Init\xBC"), false}, // one quarter, a number
        {latin1("\xAAInit"), false}, // feminine ordinal, a letter
        {latin1("\xC4Init"), false},
        {latin1("Gr\xF6\xDF" "e Init"), true},
        {latin1("Init Gr\xF6\xDF" "e"), true},
        {latin1("\xBFInit?"), true},
    };
    for (const Case& row : cases) {
        EXPECT_EQ(TargetInitSlots::matches(row.name), row.matches) << '"' << row.name << '"';
    }
}

TEST(TargetInitSlots, FreesOnlyUserSlotsThatAreInitOrUnnamedAndNeutral) {
    PCGFixture fixture =
        PCGFixture::minimal().addProgramBank(5).addProgramBank(17).addProgramBank(24, PCGProgramEngine::exi);
    fixture.addCombiBank(7);
    record::setZone(fixture.programRecord(17, 2), 0, 0, 1, test::PCGSecondaryFixture::kUserBank, 1);
    record::setOscillatorMode(fixture.programRecord(24, 0), 3);
    record::setOscillatorMode(fixture.programRecord(24, 1), 1);
    record::setTimbre(fixture.combiRecord(7, 1), 0, {.status = 1});
    const Bytes data = fixture.bytes();
    const PCGChunk root = PCGChunkReader::read(data);

    struct Case {
        PCGCatalogEntry entry;
        bool free;
    };
    const auto hd1 = PCGProgramEngine::hd1;
    const auto exi = PCGProgramEngine::exi;
    const std::vector<Case> cases = {
        {{program(5, 0), "Init HD-1", hd1}, false}, // not a user bank
        {{program(5, 1), "", hd1}, false},          // unnamed and neutral, but not a user bank
        {{combi(14, 0), "Init Combi", {}}, false},  // no combi bank 14 in any file
        {{program(17, 128), "Init", hd1}, false},   // index beyond a bank
        {{program(17, 0), "Init HD-1", hd1}, true},
        {{combi(7, 0), "Init Combi", {}}, true},
        {{program(17, 1), "", hd1}, true},           // unnamed, every zone off
        {{program(17, 1), "Ohne Namen", hd1}, true}, // the instrument's word for no name
        {{program(17, 2), "", hd1}, false},          // unnamed, a zone plays
        {{program(17, 1), "Piano", hd1}, false},     // named, never judged by its bytes
        {{program(17, 1), "", std::nullopt}, false}, // an engine unknown is never neutral
        {{program(24, 0), "", exi}, true},           // EXi mode, both EXi slots empty
        {{program(24, 1), "", exi}, false},          // unnamed EXi program in oscillator mode 1
        {{combi(7, 2), " ", {}}, true},              // every timbre off
        {{combi(7, 1), "", {}}, false},              // timbre 1 plays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.entry.address) + " \"" + c.entry.name.str() + "\"");
        EXPECT_EQ(TargetInitSlots::automaticallyFree(c.entry, data, root), c.free);
    }
    // An unnamed user slot whose record cannot be located.
    test::expectErrorCase<PCGSetListError>(
        [&] {
            TargetInitSlots::automaticallyFree({program(18, 0), "", hd1}, data, root);
        },
        PCGSetListError::Case::unsupportedLayout);
}

// Every record named "Sound" except those a test names or leaves unnamed itself.
void nameEverything(PCGFixture& fixture, const std::vector<int>& programBanks,
                    const std::vector<int>& combiBanks) {
    for (const int bank : programBanks) {
        for (int index = 0; index < 128; ++index) {
            fixture.setProgramName(bank, index, "Sound");
        }
    }
    for (const int bank : combiBanks) {
        for (int index = 0; index < 128; ++index) {
            fixture.setCombiName(bank, index, "Sound");
        }
    }
}

void nameSecondary(std::span<std::uint8_t> record, std::string_view name) {
    const auto field = test::nameField(name);
    std::copy(field.begin(), field.end(), record.begin());
}

TEST(TargetInitSlots, ReadsTheInitSlotsOfAFile) {
    test::TemporaryDirectory folder;
    PCGFixture fixture =
        PCGFixture::minimal().addProgramBank(5).addProgramBank(17).addProgramBank(24, PCGProgramEngine::exi);
    fixture.addCombiBank(0).addCombiBank(7).addCombiBank(13);
    fixture.addWaveSequenceBank(0).addWaveSequenceBank(1).addDrumKitBank(1).addDrumKitBank(3);
    nameEverything(fixture, {5, 17, 24}, {0, 7, 13});
    fixture.setProgramName(5, 0, "Init").setProgramName(17, 0, "Init HD-1").setProgramName(17, 9, "");
    fixture.setProgramName(24, 4, "");
    record::setOscillatorMode(fixture.programRecord(24, 4), 3);
    fixture.setCombiName(0, 0, "Init").setCombiName(7, 5, "Init Combi").setCombiName(7, 6, "");
    fixture.setCombiName(7, 7, "");
    record::setTimbre(fixture.combiRecord(7, 7), 3, {.status = 2});
    fixture.setCombiName(13, 127, "INIT");

    for (int bank : {1}) {
        for (int index = 0; index < 32; ++index) {
            nameSecondary(fixture.waveSequenceRecord(bank, index), "Sequence");
        }
    }
    nameSecondary(fixture.waveSequenceRecord(1, 3), "InitWave");
    nameSecondary(fixture.waveSequenceRecord(1, 4), ""); // zero steps are not neutral
    nameSecondary(fixture.waveSequenceRecord(1, 5), "");
    for (int step = 0; step < 64; ++step) {
        test::PCGSecondaryFixture::setWaveSequenceStepTypeByte(fixture.waveSequenceRecord(1, 5), step, 0x01);
    }
    for (int bank : {1, 3}) {
        for (int index = 0; index < 16; ++index) {
            nameSecondary(fixture.drumKitRecord(bank, index), "Kit");
        }
    }
    nameSecondary(fixture.drumKitRecord(1, 0), "");
    nameSecondary(fixture.drumKitRecord(1, 1), "Init-Drum");
    nameSecondary(fixture.drumKitRecord(3, 2), "");
    test::PCGSecondaryFixture::setDrumKitSample(fixture.drumKitRecord(3, 2), 0, 0,
                                                test::PCGSecondaryFixture::kUserBank, 1);
    nameSecondary(fixture.drumKitRecord(3, 15), "");
    // A preset wave sequence named Init is no user slot.
    nameSecondary(fixture.waveSequenceRecord(0, 0), "Init");

    const TargetInitSlots slots = TargetInitSlots::read(fixture.write(folder.path()));
    EXPECT_EQ(slots.primary, (std::vector<PCGObjectAddress>{combi(7, 5), combi(7, 6), combi(13, 127),
                                                            program(17, 0), program(17, 9), program(24, 4)}));
    EXPECT_EQ(slots.secondary,
              (std::vector<PCGSecondaryAddress>{waveSequence(1, 3), waveSequence(1, 5), drumKit(1, 0),
                                                drumKit(1, 1), drumKit(3, 15)}));
}

// An Init name frees a place only while nothing that stays plays it: a real combi's timbre, a real
// program's drum track or a set-list slot makes it a used place; an Init combi playing it does not.
TEST(TargetInitSlots, AnInitPlaceThatAKeptSoundPlaysIsUsed) {
    test::TemporaryDirectory folder;
    PCGFixture fixture = PCGFixture::minimal().addProgramBank(17).addCombiBank(7);
    nameEverything(fixture, {17}, {7});
    for (const int index : {0, 1, 2, 3, 4}) {
        fixture.setProgramName(17, index, "Init Pad");
    }
    fixture.setCombiName(7, 9, "Init Combi");
    record::setTimbre(fixture.combiRecord(7, 2), 4, {.programIndex = 0, .programBankID = 17, .status = 1});
    record::setTimbre(fixture.combiRecord(7, 3), 0, {.programIndex = 1, .programBankID = 17, .status = 3});
    record::setTimbre(fixture.combiRecord(7, 9), 0, {.programIndex = 2, .programBankID = 17, .status = 2});
    record::setDrumTrackProgram(fixture.programRecord(17, 20), 17, 3);
    fixture.setSlotControl(5, 7, test::FixtureSlotControl{.kind = 1, .bankID = 17, .index = 4}.bytes());

    const TargetInitSlots slots = TargetInitSlots::read(fixture.write(folder.path()));
    // 17:0 plays in a real combi, 17:3 is a real program's drum track, a slot plays 17:4; an EXT timbre
    // plays nothing in the set, and what the Init combi plays stays free with it.
    EXPECT_EQ(slots.primary, (std::vector<PCGObjectAddress>{combi(7, 9), program(17, 1), program(17, 2)}));
}

TEST(TargetInitSlots, FailsOnAFileItCannotCatalogueOrLocate) {
    test::TemporaryDirectory folder;
    const std::vector<std::pair<std::string, std::function<void(PCGFixture&)>>> cases = {
        {"a program bank of 127 records",
         [](PCGFixture& f) {
             f.addChunk("PRG1", test::makeBank("PBK1", 127, test::PCGLayout::kProgramRecordBytes,
                                               test::programCode(18)));
         }},
        {"unnamed programs of 100 bytes",
         [](PCGFixture& f) { f.addChunk("PRG1", test::makeBank("PBK1", 128, 100, test::programCode(18))); }},
    };
    for (const auto& [what, change] : cases) {
        SCOPED_TRACE(what);
        PCGFixture fixture = PCGFixture::minimal();
        change(fixture);
        const auto path = fixture.write(folder.path());
        test::expectErrorCase<PCGSetListError>([&] { TargetInitSlots::read(path); },
                                               PCGSetListError::Case::unsupportedLayout);
    }
}

// A wave-sequence or drum-kit bank whose records cannot be read holds no Init slot, and the scan goes on
// with every other bank: a damaged user bank of the target must not refuse the whole list.
TEST(TargetInitSlots, SkipsASecondaryBankItCannotReadAndListsEveryOtherBank) {
    test::TemporaryDirectory folder;
    const std::vector<std::pair<std::string, test::FixtureChunk>> damaged = {
        {"31 wave sequences", test::makeBank("WBK1", 31, test::PCGLayout::kWaveSequenceRecordBytes,
                                             test::secondaryCode(2))},
        {"wave sequences of 100 bytes", test::makeBank("WBK1", 32, 100, test::secondaryCode(2))},
    };
    for (const auto& [what, bank] : damaged) {
        SCOPED_TRACE(what);
        PCGFixture fixture = PCGFixture::minimal().addProgramBank(17);
        fixture.addWaveSequenceBank(1).addChunk("WSQ1", bank).addWaveSequenceBank(3).addDrumKitBank(2);
        nameEverything(fixture, {17}, {});
        fixture.setProgramName(17, 8, "Init Prog");
        for (const int waveBank : {1, 3}) {
            for (int index = 0; index < 32; ++index) {
                nameSecondary(fixture.waveSequenceRecord(waveBank, index), "Sequence");
            }
        }
        for (int index = 0; index < 16; ++index) {
            nameSecondary(fixture.drumKitRecord(2, index), "Kit");
        }
        nameSecondary(fixture.waveSequenceRecord(1, 31), "Init");
        nameSecondary(fixture.waveSequenceRecord(3, 0), "InitWave");
        nameSecondary(fixture.drumKitRecord(2, 7), "Init Drum");

        const TargetInitSlots slots = TargetInitSlots::read(fixture.write(folder.path()));
        EXPECT_EQ(slots.primary, std::vector<PCGObjectAddress>{program(17, 8)});
        EXPECT_EQ(slots.secondary, (std::vector<PCGSecondaryAddress>{waveSequence(1, 31), waveSequence(3, 0),
                                                                     drumKit(2, 7)}));
    }
}

TEST(TargetInitSlots, FormatsAddressesAsReleasedSlotText) {
    EXPECT_EQ(TargetInitSlots::format({}), "");
    EXPECT_EQ(TargetInitSlots::format({combi(7, 0), combi(7, 1), combi(7, 2), combi(7, 5), combi(13, 127)}),
              "U-A:0-2, U-A:5, U-G:127");
    std::vector<PCGObjectAddress> mixed = {program(29, 127), program(17, 5), combi(7, 3),
                                           program(5, 1),    combi(14, 0),   program(17, 5)};
    for (int index = 100; index < 127; ++index) {
        mixed.push_back(program(29, index));
    }
    EXPECT_EQ(TargetInitSlots::format(mixed), "U-A:3, U-A:5, U-FF:100-127");
}

TEST(TargetInitSlots, PrintsListsThatParseBackToTheSameSlots) {
    std::mt19937 random(20);
    for (int round = 0; round < 50; ++round) {
        std::set<PCGObjectAddress> programs;
        std::set<PCGObjectAddress> combis;
        const int count = 1 + static_cast<int>(random() % 300);
        for (int i = 0; i < count; ++i) {
            const auto index = static_cast<std::int64_t>(random() % 128);
            if (random() % 3 == 0) {
                combis.insert(combi(7 + static_cast<std::int64_t>(random() % 7), index));
            } else {
                programs.insert(program(17 + static_cast<std::int64_t>(random() % 14), index));
            }
        }
        const std::string programText = TargetInitSlots::format({programs.begin(), programs.end()});
        const std::string combiText = TargetInitSlots::format({combis.begin(), combis.end()});
        const std::vector<PCGObjectAddress> parsed = TargetAllowlist::parse(programText, combiText);
        std::set<PCGObjectAddress> expected = programs;
        expected.insert(combis.begin(), combis.end());
        EXPECT_EQ(std::set<PCGObjectAddress>(parsed.begin(), parsed.end()), expected)
            << programText << " | " << combiText;
    }
}

// A whole-set project on a base file whose Init slots are programs 17:0 and 17:1, combi 7:2 and drum kit
// 1:0 (flat number 40); every other slot holds a named sound.
class TargetInitRegistrationTest : public testing::Test {
protected:
    void SetUp() override {
        PCGFixture fixture = PCGFixture::minimal().addProgramBank(17).addProgramBank(18).addCombiBank(7);
        fixture.addDrumKitBank(1);
        nameEverything(fixture, {17, 18}, {7});
        fixture.setProgramName(17, 0, "Init").setProgramName(17, 1, "InitProg").setCombiName(7, 2, "Init");
        for (int index = 1; index < 16; ++index) {
            nameSecondary(fixture.drumKitRecord(1, index), "Kit");
        }
        base.id = UUID::random();
        base.pcgLocationHint = fixture.write(folder.path(), "Base.PCG").string();
        project.sources = {base};
        project.fullSetBaseSourceID = base.id;
    }

    // The project with the given lists stored as its whole-set release.
    void store(const TargetInitRegistration& lists) {
        ProjectExportSettings settings;
        settings.baseSource = base;
        settings.availableAddresses = lists.primary;
        settings.secondaryAddresses = lists.secondary;
        project.exportSettings = settings;
    }

    test::TemporaryDirectory folder;
    SourceVersion base;
    KronosProject project;
};

TEST_F(TargetInitRegistrationTest, RegistersTheBaseInitSlotsOnceAndThenNothing) {
    const TargetInitRegistration expected{{combi(7, 2), program(17, 0), program(17, 1)}, {drumKit(1, 0)}};
    EXPECT_EQ(TargetInitSlots::registration(project), expected);
    store(expected);
    EXPECT_EQ(TargetInitSlots::registration(project), std::nullopt);
}

TEST_F(TargetInitRegistrationTest, RegistersNothingWithoutAReadableBase) {
    const std::vector<std::pair<std::string, std::function<void(KronosProject&)>>> cases = {
        {"no base", [](KronosProject& p) { p.fullSetBaseSourceID.reset(); }},
        {"a base among no sources", [](KronosProject& p) { p.sources.clear(); }},
        {"a base without PCG path", [](KronosProject& p) { p.sources.front().pcgLocationHint.reset(); }},
    };
    for (const auto& [what, change] : cases) {
        SCOPED_TRACE(what);
        KronosProject changed = project;
        change(changed);
        EXPECT_EQ(TargetInitSlots::registration(changed), std::nullopt);
    }
}

TEST_F(TargetInitRegistrationTest, KeepsEditedBaseSoundsOutAndLibraryTargetsIn) {
    // Program 18:4 was released before; the user then edited it, and the Init program 17:1 and the Init
    // combi 7:2 too. Library entries stay released wherever they lie.
    store({{program(18, 4)}, {}});
    SoundControlEdit programEdit;
    programEdit.sourceID = base.id;
    programEdit.address = program(17, 1);
    SoundControlEdit releasedEdit = programEdit;
    releasedEdit.address = program(18, 4);
    SoundControlEdit otherSource = programEdit;
    otherSource.sourceID = UUID::random();
    otherSource.address = program(17, 0);
    project.soundEdits = {programEdit, releasedEdit, otherSource};
    CombiTimbreEdit combiEdit;
    combiEdit.sourceID = base.id;
    combiEdit.bank = 7;
    combiEdit.index = 2;
    project.combiEdits = {combiEdit};
    LibraryEntry entry;
    entry.slot.sourceID = UUID::random();
    entry.target = program(17, 1);
    LibraryEntry elsewhere = entry;
    elsewhere.target = program(18, 9);
    project.libraryEntries = {entry, elsewhere};

    const auto lists = TargetInitSlots::registration(project);
    ASSERT_TRUE(lists);
    EXPECT_EQ(lists->primary,
              (std::vector<PCGObjectAddress>{program(17, 0), program(17, 1), program(18, 9)}));
}

TEST_F(TargetInitRegistrationTest, PlacesInitSlotsWhereTheLibraryMovedThem) {
    project.removedPrograms = {program(17, 0)};
    project.libraryRelocations = {{program(17, 1), program(18, 7)}};
    SecondaryLibraryState library{base.id};
    library.removed = {drumKit(1, 0)};
    library.entries = {{UUID::random(), {UUID::random(), waveSequence(2, 1)}, waveSequence(2, 1)}};
    project.secondaryLibrary = library;
    ProjectExportSettings settings;
    settings.baseSource = base;
    settings.secondaryAddresses = {waveSequence(3, 0), drumKit(2, 0), waveSequence(2, 1)};
    project.exportSettings = settings;

    const auto lists = TargetInitSlots::registration(project);
    ASSERT_TRUE(lists);
    EXPECT_EQ(lists->primary, (std::vector<PCGObjectAddress>{combi(7, 2), program(18, 7)}));
    EXPECT_EQ(lists->secondary,
              (std::vector<PCGSecondaryAddress>{drumKit(2, 0), waveSequence(2, 1), waveSequence(3, 0)}));

    // A relocation of a wave sequence into a released place takes that place out of the release.
    project.secondaryLibrary->relocations = {{waveSequence(1, 0), waveSequence(3, 0)}};
    EXPECT_EQ(TargetInitSlots::registration(project)->secondary,
              (std::vector<PCGSecondaryAddress>{drumKit(2, 0), waveSequence(2, 1)}));
}

} // namespace
} // namespace tessaro
