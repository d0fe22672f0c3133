/*
 * Checks the exchange of a timbre's program inside a combi, optionally together with the program's
 * insert effects. Preparing a change works on a project value and returns a preview with the
 * project as it was, the project as it would become, and the problems found. If there are
 * problems, both projects are equal and nothing can be applied. When effects are taken along, the
 * program's chain is moved into slots the combi does not use and its links are rewritten for the
 * new positions. Applying is a separate step, which writes the prepared project only if the stored
 * one still equals the one the preview started from.
 */
#include "SoundEditing/ProgramChange.h"

#include "Document/CombiEditError.h"
#include "Document/WholeSetMergeError.h"
#include "PCG/SoundEditError.h"
#include "PCG/SoundParameterCatalog.h"
#include "PCG/SoundParameterDefinition.h"
#include "Project/ProjectRepository.h"
#include "Support/CoreResources.h"
#include "Support/Files.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/PCGWriterTesting.h"
#include "Tests/Support/PCGRecordFixture.h"
#include "Tests/Support/ProjectFixture.h"
#include "Tests/Support/SoundRecordFixture.h"
#include "Tests/Support/SourceFolderFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tessaro {
namespace {

using test::cmb;
using test::PCGFixture;
using test::prg;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;
namespace Record = test::PCGRecordFixture;

// Given to the changed timbre and expected again in each slot that receives one of the program's
// effects.
constexpr int kMidiChannel = 3;
constexpr int kRoutedOutputCode = 2; // output code of the program's last chain slot
// Also the last part of the parameter keys in the tweak test: a row at bit 0 gives
// "fx0/effect/10:0". Changing one means changing the other.
constexpr std::size_t kEffectRowBit = 0;

// The combi's own routing keys.
std::string combiKey(std::size_t byte, int bit = 0) {
    return "combi:" + std::to_string(byte * 8 + static_cast<std::size_t>(bit));
}

// The effect blocks lie 74 bytes apart. The first slot's byte 89 is at 89 + 74 * 2 = 237 for slot
// 2.
std::size_t effectByte(std::size_t firstSlotByte, int slot) {
    return firstSlotByte + 74 * static_cast<std::size_t>(slot);
}

// Gives no value both when the edit has no parameter changes at all and when the key is not among
// them.
std::optional<std::int64_t> changeOf(const SoundControlEdit& edit, const std::string& key) {
    for (const SoundParameterChange& change : edit.settings.parameterChanges.value_or(std::vector<SoundParameterChange>{})) {
        if (change.key == key) {
            return change.value;
        }
    }
    return std::nullopt;
}

// The shipped parameter table with `edit` applied to its rows.
SoundParameterTable shippedTable(const std::function<void(nlohmann::json&)>& edit) {
    const auto file = findCoreResource(coreResourceFolder().value(), "", "ParameterDefinitions.json").value();
    const Bytes bytes = readWholeFile(file, std::size_t{1} << 24);
    nlohmann::json document = nlohmann::json::parse(bytes.begin(), bytes.end());
    edit(document["parameters"]);
    // The edited rows are turned back into text and decoded again, so they have to meet the same
    // format demands as a table read from disk.
    const std::string text = document.dump();
    return SoundParameterTable::decode(Bytes(text.begin(), text.end()));
}

// A source whose combi 7/0 plays program 17/5 on timbre 1 through IFX 1 → 2 → 4 → 5 → 7 → 8 → 9 → 10 → 11,
// leaving IFX 3, 6 and 12 free; timbre 0, on MIDI channel code 3, is the one changed. Program 17/6 runs its
// signal through IFX 1 → IFX 4 → IFX 8 (types 10, 20, 30); IFX 8 leaves on output code 2.
class ProgramChangeTest : public ::testing::Test {
protected:
    ProgramChangeTest() : fixture(PCGFixture::minimal()) {
        fixture.addProgramBank(17).addCombiBank(7);
        const auto combi = fixture.combiRecord(7, 0);
        test::SoundRecordFixture::setCommonSettings(combi, {});
        for (int timbre = 0; timbre < 16; ++timbre) {
            Record::setTimbre(combi, timbre, {});
        }
        Record::setTimbre(combi, 0, {.programIndex = 5, .programBankID = 17, .status = 1, .midiChannel = kMidiChannel});
        Record::setTimbre(combi, 1, {.programIndex = 5, .programBankID = 17, .status = 1});
        Record::setTimbreBus(combi, 1, 1);
        // Slots count from 0, targets from 1: {1, 4} leads from IFX 2 to IFX 4. IFX 11, slot 10,
        // gets no chain flag on purpose, because a set flag there would lead on to IFX 12 and take
        // the third free slot.
        const std::vector<std::pair<int, int>> links{{0, 2}, {1, 4}, {3, 5}, {4, 7}, {6, 8}, {7, 9}, {8, 10}, {9, 11}};
        for (const auto& [slot, target] : links) {
            Record::setEffectRouting(combi, slot, {.chained = true, .chainTarget = target});
        }
        const auto program = fixture.programRecord(17, 6);
        test::SoundRecordFixture::setCommonSettings(program, {});
        // Bus code 1 sends the program into IFX 1, the head of its chain.
        program[Record::kProgramBusOffset] = 1;
        Record::setEffectRouting(program, 0, {.chained = true, .chainTarget = 4});
        Record::setEffectRouting(program, 3, {.chained = true, .chainTarget = 8});
        Record::setEffectRouting(program, 7, {.outputCode = kRoutedOutputCode, .pan = 40});
        // Values that differ from each other and from zero, so the test can tell that the end of
        // the chain was carried over field by field.
        program[effectByte(94, 7)] = 5;
        program[effectByte(95, 7)] = 6;
        program[effectByte(96, 7)] = 0;
        Record::setEffectType(program, 0, 10);
        Record::setEffectType(program, 3, 20);
        Record::setEffectType(program, 7, 30);
        fixture.setProgramName(17, 6, "Bright Pad");
    }

    // Opens the source on the first call and keeps it. Changes to the fixture records must
    // therefore come before that call, and later calls return projects with the same source id.
    KronosProject project() {
        if (!source) {
            source = test::SourceFolderFixture::opened(fixture.write(folder.path(), "Live.PCG"));
        }
        KronosProject result;
        result.sources = {*source};
        return result;
    }

    // Needs the source to be set, by project() or by hand. In prepare(project(), ...) this holds,
    // because the argument is evaluated before the body runs. The timbre changed is timbre 0.
    ProgramChangePreview prepare(const KronosProject& from, const ProgramChangeOptions& options,
                                 const PCGObjectAddress& program = prg(17, 6)) {
        return ProgramChange::prepare(from, source->id, cmb(7, 0), 0, program, options);
    }

    static ProgramChangeOptions withEffects() {
        ProgramChangeOptions options;
        options.copyEffects = true;
        return options;
    }

    // Returns a reference into the project passed in, so that project has to outlive the result.
    const SoundControlEdit& combiSoundEdit(const KronosProject& prepared) const {
        const auto found = std::ranges::find_if(prepared.soundEdits, [](const SoundControlEdit& e) {
            return e.address == cmb(7, 0);
        });
        EXPECT_NE(found, prepared.soundEdits.end());
        return *found;
    }

    test::TemporaryDirectory folder;
    PCGFixture fixture;
    std::optional<SourceVersion> source;
};

TEST_F(ProgramChangeTest, WithoutEffectsOnlyTheProgramChangesAndAnEarlierEditKeepsItsFields) {
    KronosProject start = project();
    CombiTimbreEdit earlier;
    earlier.sourceID = source->id;
    earlier.bank = 7;
    // Same source, combi and timbre as the change to come, so the program has to be merged into
    // this edit and not added as a second one.
    earlier.timbre = 0;
    earlier.expectedTimbre = test::bytesOf(Record::timbreBlock(fixture.combiRecord(7, 0), 0));
    earlier.volume = 90;
    earlier.busCode = 13;
    start.combiEdits = {earlier};

    const ProgramChangePreview preview = prepare(start, {});
    EXPECT_TRUE(preview.canApply());
    EXPECT_EQ(preview.programName, "Bright Pad");
    // Slot usage is not worked out unless effects are to be copied.
    EXPECT_FALSE(preview.usage.has_value());
    EXPECT_THAT(preview.warnings, IsEmpty());
    EXPECT_THAT(preview.sourceChain, IsEmpty());
    EXPECT_EQ(preview.required, 0);
    EXPECT_EQ(preview.expected, start);
    CombiTimbreEdit changed = earlier;
    // Volume 90 and bus code 13 stay as they were, and the program is the one field that differs.
    changed.program = prg(17, 6);
    EXPECT_THAT(preview.prepared.combiEdits, ElementsAre(changed));
    EXPECT_THAT(preview.prepared.soundEdits, IsEmpty());
}

TEST_F(ProgramChangeTest, TakesTheChainIntoTheFreeSlotsAndWiresItThere) {
    const KronosProject start = project();
    const ProgramChangePreview preview = prepare(start, withEffects());

    ASSERT_THAT(preview.problems, IsEmpty());
    // Timbre 1 holds nine slots, which leaves IFX 3, 6 and 12. The replaced timbre 0 holds none.
    EXPECT_THAT(preview.usage->available(), ElementsAre(2, 5, 11));
    EXPECT_EQ(preview.required, 3);
    ASSERT_EQ(preview.placements.size(), 3U);
    // The chain fills the free slots in rising order, 0 to 2, 3 to 5 and 7 to 11. That keeps the
    // links running forward, as chains must.
    EXPECT_EQ(preview.placements[0], (ProgramEffectPlacement{0, 2, preview.sourceChain[0].name, false}));
    EXPECT_EQ(preview.placements[1].targetSlot, 5);
    EXPECT_EQ(preview.placements[2].targetSlot, 11);
    EXPECT_THAT(preview.cleanup, IsEmpty());
    EXPECT_THAT(preview.warnings,
                ElementsAre("Tempo, Combi-Controller, KARMA, Drum Track und Audioeingangs-Einstellungen bleiben "
                            "erhalten.",
                            "MFX und TFX der Combi bleiben erhalten; der Klang kann gegenüber dem einzelnen Program "
                            "abweichen."));

    ASSERT_EQ(preview.prepared.combiEdits.size(), 1U);
    // The timbre now enters the new chain at slot 2, which is bus code 2 + 1 = 3.
    EXPECT_EQ(preview.prepared.combiEdits[0].busCode, 3);
    EXPECT_EQ(preview.prepared.combiEdits[0].useDrumKitBus, false);
    const SoundControlEdit& edit = combiSoundEdit(preview.prepared);
    // Byte 237, bit 7 is the chain flag of slot 2, and byte 238, starting at bit 1904, is its
    // target: 6, meaning IFX 6.
    EXPECT_EQ(changeOf(edit, "combi:1903"), 1);
    EXPECT_EQ(changeOf(edit, "combi:1904"), 6);
    // The same pair for slot 5: byte 89 + 74 * 5 = 459 gives bit 3679, and the target is IFX 12.
    EXPECT_EQ(changeOf(edit, "combi:3679"), 1);
    EXPECT_EQ(changeOf(edit, "combi:3680"), 12);
    EXPECT_EQ(changeOf(edit, combiKey(effectByte(89, 11), 7)), std::nullopt) << "IFX 12 has no chain flag";
    EXPECT_EQ(changeOf(edit, combiKey(effectByte(90, 11))), std::nullopt);
    for (const int slot : {2, 5, 11}) {
        // Byte 89 holds the channel in its low bits and the chain flag in bit 7, so the two are
        // written under separate keys.
        EXPECT_EQ(changeOf(edit, combiKey(effectByte(89, slot))), kMidiChannel) << slot;
        EXPECT_EQ(changeOf(edit, combiKey(effectByte(93, slot), 4)), 0) << slot;
    }
    // IFX 12 ends the new chain where the program's chain ended: IFX 8's routing.
    EXPECT_EQ(changeOf(edit, combiKey(effectByte(92, 11))), 40);
    EXPECT_EQ(changeOf(edit, combiKey(effectByte(93, 11))), kRoutedOutputCode);
    EXPECT_EQ(changeOf(edit, combiKey(effectByte(94, 11))), 5);
    EXPECT_EQ(changeOf(edit, combiKey(effectByte(95, 11))), 6);
    EXPECT_EQ(changeOf(edit, "combi:" + std::to_string(38536)), 127);
    EXPECT_EQ(changeOf(edit, "combi:" + std::to_string(38544)), 127);
    const std::vector<SoundEffectOverride>& overrides = edit.settings.effectOverrides.value();
    ASSERT_EQ(overrides.size(), 3U);
    EXPECT_EQ(overrides[2].slot, 11);
    // The effect itself comes as a block from slot 7 of the program. Its first byte is the type 30
    // set in the constructor, which records what the donor looked like when the change was
    // prepared.
    EXPECT_EQ(overrides[2].donorSlot, 7);
    EXPECT_EQ(overrides[2].donorAddress, prg(17, 6));
    EXPECT_EQ(overrides[2].expectedBlock[0], 30);
}

TEST_F(ProgramChangeTest, FreeSlotsHoldingEffectsAreResetWithTheSourcesNoEffectBlock) {
    // Done before project() opens the source, otherwise the file would not contain it. No signal
    // reaches slot 5, so an effect in it does not make the slot unavailable.
    Record::setEffectType(fixture.combiRecord(7, 0), 5, 33);
    const ProgramChangePreview preview = prepare(project(), withEffects());
    ASSERT_THAT(preview.problems, IsEmpty());
    // The slot is reset and still receives the second effect of the chain.
    EXPECT_THAT(preview.cleanup, ElementsAre(5));
    EXPECT_EQ(preview.placements[1].targetSlot, 5);
}

TEST_F(ProgramChangeTest, TooFewSafeSlotsAndUnresolvedPathsAreProblemsAndNothingIsPrepared) {
    struct Case {
        std::string name;
        std::function<void(std::span<std::uint8_t>)> prepare;
        std::vector<std::string> problems;
    };
    const std::vector<Case> cases{
        {"audio input on IFX 12", [](std::span<std::uint8_t> c) { c[Record::kAudioInputBusOffset] = 12; },
         {"3 IFX-Plätze benötigt, aber nur 2 sicher freigebbar."}},
        {"unknown bus",
         [](std::span<std::uint8_t> c) {
             // The timbre must sound for its bus to matter. One unknown path blocks all slots,
             // hence 0 free, and the uncertainty is listed as a second problem.
             Record::setTimbre(c, 2, {.programIndex = 5, .programBankID = 17, .status = 1});
             Record::setTimbreBus(c, 2, 26);
         },
         {"3 IFX-Plätze benötigt, aber nur 0 sicher freigebbar.", "Unbekannter Signalweg: Timbre 3"}},
    };
    for (const Case& testCase : cases) {
        test::TemporaryDirectory own;
        // Each case changes its own copy, so the first case's audio input does not leak into the
        // second.
        PCGFixture copy = fixture;
        testCase.prepare(copy.combiRecord(7, 0));
        KronosProject start;
        // Replaces the fixture's source, because prepare takes the source id from there.
        source = test::SourceFolderFixture::opened(copy.write(own.path(), "Live.PCG"));
        start.sources = {*source};
        const ProgramChangePreview preview = prepare(start, withEffects());
        EXPECT_EQ(preview.problems, testCase.problems) << testCase.name;
        EXPECT_FALSE(preview.canApply());
        EXPECT_EQ(preview.prepared, preview.expected) << testCase.name;
        EXPECT_THAT(preview.placements, IsEmpty());
    }
}

TEST_F(ProgramChangeTest, AnEmptySelectionPlacesNothingAndRoutesToWhereTheChainEnded) {
    ProgramChangeOptions options = withEffects();
    // An empty set is not the same as no set: without one the whole chain is taken, with an empty
    // one nothing is.
    options.selectedIFX = std::set<int>{};
    const ProgramChangePreview preview = prepare(project(), options);
    ASSERT_TRUE(preview.canApply());
    EXPECT_THAT(preview.placements, IsEmpty());
    EXPECT_EQ(preview.required, 0);
    EXPECT_THAT(preview.warnings, Contains("Ausgewählte IFX werden ausgelassen. Der Klang kann sich ändern."));
    // With no effect left, the timbre goes straight to the place where the chain ended. Output
    // code 2 becomes bus code 2 + 12 = 14.
    EXPECT_EQ(preview.prepared.combiEdits.at(0).busCode, kRoutedOutputCode + 12);

    // Slot 5 is no part of the program's chain, which runs through slots 0, 3 and 7, so it cannot
    // be selected.
    options.selectedIFX = std::set<int>{5};
    EXPECT_EQ(test::caughtSentence([&] { prepare(project(), options); }),
              "Diese Klangparameter liegen außerhalb des unterstützten Formats oder Wertebereichs.");
}

TEST_F(ProgramChangeTest, RefusesAProgramRemovedFromTheTargetSet) {
    KronosProject start = project();
    start.fullSetBaseSourceID = source->id;
    start.sources[0].archiveRelativePath = "Sources/" + source->id.toString() + "/files/Live.PCG"; // a base is archived
    // The program's record is still in the source file. Only this list marks it as gone from the
    // target set.
    start.removedPrograms = {prg(17, 6)};
    EXPECT_EQ(test::caughtSentence([&] { prepare(start, {}); }),
              "Dieses Program wurde im Zielset gelöscht. Wähle einen vorhandenen Klang.");
    // Timbre 16 is one past the last.
    test::expectErrorCase<CombiEditError>([&] { ProgramChange::prepare(start, source->id, cmb(7, 0), 16, prg(17, 6), {}); },
                                          CombiEditError::Case::invalidEdit);
}

TEST_F(ProgramChangeTest, ATweakedProgramEffectBecomesAChangeOfItsNewSlot) {
    // Adds one parameter row each for the effect types 10 and 20, so that a tweaked and an
    // untouched effect of the chain can be compared.
    const SoundParameterTable table = shippedTable([](nlohmann::json& rows) {
        rows.push_back({{"schema", "effect/10"}, {"label", "Depth"}, {"bitOffset", kEffectRowBit}, {"width", 8},
                        {"minimum", 0}, {"maximum", 127}, {"meaning", "Tiefe"}});
        rows.push_back({{"schema", "effect/20"}, {"label", "Depth"}, {"bitOffset", kEffectRowBit}, {"width", 8},
                        {"minimum", 0}, {"maximum", 127}, {"meaning", "Tiefe"}});
    });
    const SoundParameterCatalog::TableBinding binding(table);
    KronosProject start = project();
    const Bytes program = test::bytesOf(fixture.programRecord(17, 6));
    SoundControlEdit tweak{source->id, prg(17, 6), program, SoundCommonSettings::read(program)};
    // Slot 0 of the program, effect type 10, bit 0. The slot number in the key has to follow the
    // effect to its new place.
    tweak.settings.parameterChanges = std::vector<SoundParameterChange>{{"fx0/effect/10:0", 77}};
    start.soundEdits = {tweak};

    const ProgramChangePreview preview = prepare(start, withEffects());
    ASSERT_THAT(preview.problems, IsEmpty());
    const SoundControlEdit& edit = combiSoundEdit(preview.prepared);
    // The effect moved from slot 0 to slot 2, so the key changes from fx0 to fx2 while the value
    // 77 stays.
    EXPECT_EQ(changeOf(edit, "fx2/effect/10:0"), 77);
    EXPECT_EQ(changeOf(edit, "fx5/effect/20:0"), std::nullopt) << "untouched parameters are no change";
}

TEST_F(ProgramChangeTest, ARoutingFieldMissingFromTheTableFailsThePreparation) {
    const SoundParameterTable table = shippedTable([](nlohmann::json& rows) {
        nlohmann::json kept = nlohmann::json::array();
        for (const nlohmann::json& row : rows) {
            // Keeps all rows but the chain flag of IFX 3, at 237 * 8 + 7 = 1903. The wiring of the
            // new chain needs this field with value 1.
            if (row["schema"] != "combi" || row["bitOffset"] != 1903) {
                kept.push_back(row);
            }
        }
        rows = std::move(kept);
    });
    const SoundParameterCatalog::TableBinding binding(table);
    // The preparation throws and does not list this as a problem, so no preview with half a
    // routing comes back.
    EXPECT_EQ(test::caughtSentence([&] { prepare(project(), withEffects()); }),
              "Nicht unterstütztes Routing-Feld 1903 mit Wert 1.");
}

TEST_F(ProgramChangeTest, ApplyStoresThePreparedChangeOnlyOnTheProjectItWasMadeFrom) {
    const test::StoredProject stored(project());
    // The preview is made from the reloaded project, so its starting state is exactly what apply
    // will find on disk.
    const ProgramChangePreview preview = prepare(stored.reload(), withEffects());
    ProgramChange::apply(preview, stored.document);
    EXPECT_EQ(stored.reload(), preview.prepared);

    const test::StoredProject other(project());
    const ProgramChangePreview stale = prepare(other.reload(), {});
    KronosProject changed = other.reload();
    // A new id is enough: the stored project is no longer equal to the preview's starting state,
    // though the combi itself is the same.
    changed.id = UUID::random(); // another writer's change
    ProjectRepository::writeSnapshot(changed, other.document);
    // Read after the other writer's change, so the comparison below shows that the refused apply
    // left that change in place.
    const Bytes before = other.bytes();
    EXPECT_EQ(test::caughtSentence([&] { ProgramChange::apply(stale, other.document); }),
              "Diese Combi wurde inzwischen geändert. Bitte die gespeicherte Fassung neu laden.");
    EXPECT_EQ(other.bytes(), before);

    ProgramChangePreview blocked = prepare(other.reload(), {});
    // This preview is up to date, so the problems alone must stop it. They are reported together,
    // one to a line.
    blocked.problems = {"Erstes Problem.", "Zweites Problem."};
    EXPECT_EQ(test::caughtSentence([&] { ProgramChange::apply(blocked, other.document); }),
              "Erstes Problem.\nZweites Problem.");
    EXPECT_EQ(other.bytes(), before);
}

} // namespace
} // namespace tessaro
