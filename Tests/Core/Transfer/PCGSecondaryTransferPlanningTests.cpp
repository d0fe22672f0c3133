/*
 * Runs the planning of a whole secondary transfer: which drum kits, wave sequences and drum
 * patterns are copied to which target places, how program records are rewritten to follow them,
 * and which requirements stay open. Each test writes source and target PCGs through TransferRun,
 * places sounds with run.place and calls the local plan helper, which hands everything to
 * PCGSecondaryTransferPlan::prepare. Content problems appear as unverified requirements, while
 * invalid releases and changed sources end planning with an error. Sources must be added and the
 * target written before planning reads them, and changes to a fixture after that have no effect
 * until it is written again.
 */
#include "Document/DraftDependencyError.h"
#include "Export/ProjectExportAssessment.h"
#include "PCG/TargetPlanError.h"
#include "Samples/FingerprintError.h"
#include "Samples/SampleReadError.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/PCGRecordFixture.h"
#include "Tests/Support/PCGSecondaryFixture.h"
#include "Tests/Support/SourceBankFixture.h"
#include "Tests/Support/TransferFixture.h"
#include "Transfer/PCGSecondaryTransferPlan.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace tessaro {
namespace {

namespace Record = test::PCGRecordFixture;
namespace Secondary = test::PCGSecondaryFixture;
using PlacedSound = ProjectObjectSnapshot;
using test::combi;
using test::orderedUUID;
using test::PCGFixture;
using test::program;
using test::TransferRun;

// Short form for a kit address; the flat number stored in records is 40 + index for bank 1, so
// dk(1, 2) is kit 42.
PCGSecondaryAddress dk(std::int64_t bank, std::int64_t index) {
    return {PCGSecondaryKind::drumKit, bank, index};
}
// The flat number for bank 1 is 150 + index, so ws(1, 5) is sequence 155.
PCGSecondaryAddress ws(std::int64_t bank, std::int64_t index) {
    return {PCGSecondaryKind::waveSequence, bank, index};
}

std::optional<ExportRequirement> requirement(const PCGSecondaryTransferPlan& plan, const UUID& source,
                                             std::string_view rest) {
    // Requirement ids begin with the source's UUID text, so the same kit or program number in two
    // sources gives two separate entries.
    const std::string id = source.toString() + "/" + std::string(rest);
    const auto found = std::find_if(plan.requirements.begin(), plan.requirements.end(),
                                    [&](const ExportRequirement& entry) { return entry.id == id; });
    return found == plan.requirements.end() ? std::nullopt : std::optional(*found);
}

void expectRequirement(const PCGSecondaryTransferPlan& plan, const UUID& source, std::string_view rest,
                       bool verified, std::string_view detail) {
    const std::optional<ExportRequirement> found = requirement(plan, source, rest);
    // A fatal assertion leaves only this helper. It protects the dereferences below, and the
    // calling test goes on with its next check.
    ASSERT_TRUE(found) << rest;
    EXPECT_EQ(found->verified, verified) << rest;
    EXPECT_EQ(found->detail, detail) << rest;
    EXPECT_EQ(found->sourceID, source) << rest;
}

// Reads a 16-bit number with the low byte first: 0x2A followed by 0x00 gives 42. The checked at()
// throws if the record is too short.
std::uint16_t numberAt(const Bytes& record, std::size_t offset) {
    return static_cast<std::uint16_t>(record.at(offset) | record.at(offset + 1) << 8);
}

PCGSecondaryTransferPlan plan(TransferRun& run, const std::vector<PlacedSound>& objects,
                              const std::vector<PCGSecondaryAddress>& available,
                              const std::vector<std::int64_t>& patterns = {},
                              const std::vector<TargetPlacement>& references = {},
                              const std::vector<SampleBankRoute>& routes = {}) {
    // Only the placed sounds and the reference placements are filled in; the project, target,
    // released slots, released patterns and bank routes go to prepare as separate arguments.
    ProjectObjectPreparation preparation;
    preparation.snapshots = objects;
    preparation.referencePlacements = references;
    return PCGSecondaryTransferPlan::prepare(preparation, run.project, run.target, available, patterns,
                                             routes, std::nullopt);
}

// A source whose program 17/`index` plays drum kit `kitNumber` (one drum oscillator), the kit's record
// carrying one sample of the user bank.
PCGFixture drumSource(int kitNumber, int index = 0) {
    PCGFixture fixture = test::soundBankFixture({17}, {});
    fixture.addDrumKitBank(1);
    // The sample is put into kit 41, address (1, 1), whatever kitNumber says. The parameter only
    // changes the number in the program's zone, so a value such as 264 points away from this
    // record.
    const std::span<std::uint8_t> kit = fixture.drumKitRecord(1, 1);
    std::copy_n(test::nameField("Kit").begin(), 24, kit.begin());
    Secondary::setDrumKitSample(kit, 36, 0, Secondary::kUserBank, 5);
    const std::span<std::uint8_t> record = fixture.programRecord(17, index);
    Record::setOscillatorMode(record, 2);
    Record::setZone(record, 0, 0, 0, Secondary::kROMBank, static_cast<std::uint16_t>(kitNumber));
    return fixture;
}

// Names a wave-sequence record and makes it decodable: one step in use, playing multisample `number` of
// the user bank.
void setSequence(std::span<std::uint8_t> record, std::string_view name, std::uint16_t number) {
    // The name belongs to the record's bytes, so two sequences with different names already count
    // as different content.
    std::copy_n(test::nameField(name).begin(), 24, record.begin());
    Secondary::setWaveSequenceStep(record, 0, Secondary::kUserBank, number);
}

PCGFixture targetWithSecondaryBanks() {
    PCGFixture fixture = test::soundBankFixture({17, 18}, {7});
    fixture.addDrumKitBank(1);
    fixture.addWaveSequenceBank(1);
    // Kit (1, 1) of the target gets another name than the sources' kit "Kit", so number 41 cannot
    // be kept there as identical content.
    std::copy_n(test::nameField("Besetzt").begin(), 24, fixture.drumKitRecord(1, 1).begin());
    return fixture;
}

TEST(PCGSecondaryTransferPlanning, IdenticalDrumKitsOfTwoSourcesShareTheLowestReleasedSlot) {
    TransferRun run;
    const UUID a = orderedUUID(0xA0);
    const UUID b = orderedUUID(0xB0);
    PCGFixture sourceA = drumSource(41);
    PCGFixture sourceB = drumSource(41);
    // The sources are added in the order B, A and the sounds placed likewise, so the order A, B
    // expected in the copies must come from sorting and not from insertion.
    run.addSource(b, sourceB);
    run.addSource(a, sourceA);
    run.writeTarget(targetWithSecondaryBanks());
    const std::vector<PlacedSound> objects{run.place(b, sourceB, program(17, 0), program(17, 1)),
                                           run.place(a, sourceA, program(17, 0), program(17, 0))};

    // The slots are released in descending order; (1, 2) must win over (1, 5) because it is lower,
    // not because it comes first.
    const PCGSecondaryTransferPlan result = plan(run, objects, {dk(1, 5), dk(1, 2)});

    ASSERT_EQ(result.copies.size(), 2u);
    EXPECT_EQ(result.copies[0].sourceID, a); // key order: the source whose text comes first
    EXPECT_EQ(result.copies[1].sourceID, b);
    for (const PCGSecondaryCopy& copy : result.copies) {
        EXPECT_EQ(copy.source, dk(1, 1));
        EXPECT_EQ(copy.target, dk(1, 2));
        // Both copies report a write although they share one slot, because each is compared with
        // what the target holds now and not with the other copy.
        EXPECT_TRUE(copy.requiresWrite());
    }
    for (const PlacedSound& object : objects) {
        const Bytes& prepared = result.preparedPrograms.at(object.id());
        // The kit number of the first oscillator lies at byte 2792, low byte first: 40 + 2 = 42 =
        // 0x2A, so the high byte at 2793 is zero.
        EXPECT_EQ(prepared[2792], 0x2A);
        EXPECT_EQ(prepared[2793], 0x00);
    }
    // The ids keep the source number 41, and only the detail text names the target number 42.
    for (const UUID& source : {a, b}) {
        expectRequirement(result, source, "drumKit/decoded-drumKit/41", true,
                          "Ressource und aktive Sample-Verweise dekodiert; Ziel 42");
        expectRequirement(result, source, "drumKit/decoded-program/17/0", true,
                          "HD-1-Oszillatormodus 2 ist explizit ausgewertet");
    }
    // Sharing a slot does not merge the sample requirements: there is one for each source, owned
    // by the kit's source number.
    ASSERT_EQ(result.samples.size(), 2u);
    EXPECT_EQ(result.samples[0].owner, "drumKit/41");
    EXPECT_TRUE(result.samples[0].isDrum);
    EXPECT_EQ(result.samples[0].number, 5);
    EXPECT_TRUE(result.blockers().empty());
}

TEST(PCGSecondaryTransferPlanning, ADifferingWaveSequenceWithoutAReleasedSlotKeepsItsNumber) {
    TransferRun run;
    const UUID a = orderedUUID(0xA0);
    PCGFixture source = test::soundBankFixture({17}, {});
    source.addWaveSequenceBank(1);
    // The two sequences differ in name and multisample and only one slot is released below, so
    // they cannot share it and one must go without.
    setSequence(source.waveSequenceRecord(1, 0), "Erste", 1);
    setSequence(source.waveSequenceRecord(1, 1), "Zweite", 2);
    Record::setZone(source.programRecord(17, 0), 0, 0, 2, Secondary::kROMBank, 150);
    Record::setZone(source.programRecord(17, 1), 0, 3, 2, Secondary::kROMBank, 151);
    run.addSource(a, source);
    run.writeTarget(targetWithSecondaryBanks());
    const std::vector<PlacedSound> objects{run.place(a, source, program(17, 0), program(17, 0)),
                                           run.place(a, source, program(17, 1), program(17, 1))};

    const PCGSecondaryTransferPlan result = plan(run, objects, {ws(1, 5)});

    ASSERT_EQ(result.copies.size(), 1u);
    EXPECT_EQ(result.copies[0].source, ws(1, 0));
    EXPECT_EQ(result.copies[0].target, ws(1, 5));
    // The zone keeps its sequence number 18 bytes after its start. The first program follows its
    // sequence to 150 + 5 = 155.
    EXPECT_EQ(numberAt(result.preparedPrograms.at(objects[0].id()), Record::zoneOffset(0, 0) + 18), 155);
    // The second program is still listed among the prepared ones, but byte for byte as in the
    // source: its zone continues to say 151, and the open requirement below blocks the export.
    EXPECT_EQ(result.preparedPrograms.at(objects[1].id()),
              Bytes(objects[1].sourceBytes.begin(), objects[1].sourceBytes.end()));
    expectRequirement(result, a, "waveSequence/decoded-waveSequence/151", false,
                      "Abweichende Ressource benötigt einen ausdrücklich freigegebenen Zielplatz");
}

TEST(PCGSecondaryTransferPlanning, ResourcesKeepIdenticalTargetRecordsAndLibraryPlaces) {
    TransferRun run;
    const UUID a = orderedUUID(0xA0);
    PCGFixture source = drumSource(41);
    source.addWaveSequenceBank(1);
    setSequence(source.waveSequenceRecord(1, 2), "Dritte", 3);
    // Program 17/1 uses a sequence and 17/0 the kit, so one source brings both kinds of resource
    // into the same plan.
    Record::setOscillatorMode(source.programRecord(17, 1), 0);
    Record::setZone(source.programRecord(17, 1), 0, 0, 2, Secondary::kROMBank, 152);
    run.addSource(a, source);
    PCGFixture target = targetWithSecondaryBanks();
    // The target already holds the kit under another number and the sequence at its own, unreleased one.
    const std::span<const std::uint8_t> kit = source.drumKitRecord(1, 1);
    std::copy(kit.begin(), kit.end(), target.drumKitRecord(1, 1).begin());
    const std::span<const std::uint8_t> sequence = source.waveSequenceRecord(1, 2);
    std::copy(sequence.begin(), sequence.end(), target.waveSequenceRecord(1, 2).begin());
    run.writeTarget(target);
    run.project.secondaryLibrary = SecondaryLibraryState{orderedUUID(0xF0)};
    // The kit goes to its library place (1, 3); an entry no program uses is copied all the same.
    run.project.secondaryLibrary->entries = {{UUID::random(), {a, dk(1, 1)}, dk(1, 3)},
                                             {UUID::random(), {a, dk(1, 4)}, dk(1, 6)}};
    // The program with the sequence is placed first, yet its copy is expected last; the order of
    // copies depends on kind and number, not on placement.
    const std::vector<PlacedSound> objects{run.place(a, source, program(17, 1), program(17, 1)),
                                           run.place(a, source, program(17, 0), program(17, 0))};

    // Place (1, 6) of the second entry is not among the released slots and sequence (1, 2) is not
    // released either. Library places and identical target records need no release.
    const PCGSecondaryTransferPlan result = plan(run, objects, {dk(1, 3), dk(1, 7)});

    // Three copies: the used kit, the unused library entry and the sequence. The kit goes to its
    // place (1, 3) even though the target already holds the same bytes at (1, 1).
    ASSERT_EQ(result.copies.size(), 3u);
    EXPECT_EQ(result.copies[0].target, dk(1, 3)); // drum kits first, then by number
    EXPECT_EQ(result.copies[1].target, dk(1, 6));
    EXPECT_EQ(result.copies[2].source, ws(1, 2));
    EXPECT_EQ(result.copies[2].target, ws(1, 2));
    // The target holds identical bytes under the same number, so the copy is recorded without a
    // write.
    EXPECT_FALSE(result.copies[2].requiresWrite());
    // The program follows the kit to its library place, 40 + 3 = 43.
    EXPECT_EQ(numberAt(result.preparedPrograms.at(objects[1].id()), 2792), 43);
    expectRequirement(result, a, "drumKit/decoded-drumKit/44", true,
                      "Ressource und aktive Sample-Verweise dekodiert; Ziel 46");
}

TEST(PCGSecondaryTransferPlanning, AKitOutsideTheProfileOrInARedirectCycleIsReported) {
    constexpr std::string_view kOutside = "Drumkit-Nummer außerhalb des Profils";
    const UUID a = orderedUUID(0xA0);
    {
        TransferRun run;
        // Kit number 264 belongs to no kit address, so there is no record to copy.
        PCGFixture source = drumSource(264);
        run.addSource(a, source);
        run.writeTarget(targetWithSecondaryBanks());
        const std::vector<PlacedSound> objects{run.place(a, source, program(17, 0), program(17, 0))};
        const PCGSecondaryTransferPlan result = plan(run, objects, {dk(1, 5)});

        // The mode keeps its own verdict and id; the kit gets one of its own.
        expectRequirement(result, a, "drumKit/decoded-program/17/0", true,
                          "HD-1-Oszillatormodus 2 ist explizit ausgewertet");
        expectRequirement(result, a, "drumKit/decoded-program/17/0/0", false, kOutside);
        // An unresolved number stays in the prepared program as it was, and the free slot (1, 5)
        // is not used for it.
        EXPECT_EQ(numberAt(result.preparedPrograms.at(objects[0].id()), 2792), 264);
        EXPECT_TRUE(result.copies.empty());
    }
    {
        TransferRun run;
        PCGFixture source = drumSource(41);
        // In mode 5 both oscillators play drum kits, so the two kits of this program are judged
        // separately.
        Record::setOscillatorMode(source.programRecord(17, 1), 5);
        Record::setZone(source.programRecord(17, 1), 0, 0, 0, Secondary::kROMBank, 41);
        Record::setZone(source.programRecord(17, 1), 1, 0, 0, Secondary::kROMBank, 42);
        run.addSource(a, source);
        run.writeTarget(targetWithSecondaryBanks());
        run.project.secondaryLibrary = SecondaryLibraryState{orderedUUID(0xF0)};
        // Kit (1, 2) is redirected to (1, 3) and back again. Following these redirects never
        // reaches a final object, so the planner has to notice the repetition instead of running
        // on.
        run.project.secondaryLibrary->redirects = {{{a, dk(1, 2)}, {a, dk(1, 3)}},
                                                   {{a, dk(1, 3)}, {a, dk(1, 2)}}};
        const std::vector<PlacedSound> objects{run.place(a, source, program(17, 1), program(17, 1))};
        const PCGSecondaryTransferPlan result = plan(run, objects, {dk(1, 5)});

        expectRequirement(result, a, "drumKit/decoded-program/17/1/1", false, kOutside); // kit 42 = (1, 2)
        // The id ends in the oscillator number; the intact kit of oscillator 0 must not get a
        // failure entry of its own.
        EXPECT_FALSE(requirement(result, a, "drumKit/decoded-program/17/1/0"));
        ASSERT_EQ(result.copies.size(), 1u); // kit 41 of oscillator 0 still travels
        EXPECT_EQ(result.copies[0].source, dk(1, 1));
        // The kit number of oscillator 1 lies 466 bytes after that of oscillator 0 and keeps its
        // value 42, as its redirect leads nowhere.
        EXPECT_EQ(numberAt(result.preparedPrograms.at(objects[0].id()), 2792 + 466), 42);
    }
}

TEST(PCGSecondaryTransferPlanning, CombiKarmaModulesAndTimbresAreReported) {
    TransferRun run;
    const UUID a = orderedUUID(0xA0);
    PCGFixture source = test::soundBankFixture({17}, {7});
    const std::span<std::uint8_t> record = source.combiRecord(7, 0);
    // Four modules use the same GE, but the waveform send filter is open in module 0 alone. This
    // separates what is reported per GE from what is reported per module.
    for (int module = 0; module < 4; ++module) {
        Record::setKarmaModule(record, module, 2048, module == 0);
    }
    // The three timbres cover one that sounds, one that is muted and one with status 0; only the
    // first may produce a Tone Adjust entry.
    Record::setTimbre(record, 0, {.programIndex = 0, .programBankID = 6, .status = 1});
    Record::setTimbre(record, 1, {.programIndex = 3, .programBankID = 17, .status = 2, .muted = true});
    Record::setTimbre(record, 2, {.programIndex = 3, .programBankID = 17, .status = 0});
    run.addSource(a, source);
    run.writeTarget(targetWithSecondaryBanks());
    const std::vector<PlacedSound> objects{run.place(a, source, combi(7, 0), combi(7, 0))};

    const PCGSecondaryTransferPlan result = plan(run, objects, {});

    // 2048 is treated as a user GE, while the next test has 2047 as a preset one, so the two tests
    // together fix the boundary.
    expectRequirement(result, a, "karma/decoded-GE/2048", false,
                      "User-GE 2048 benötigt eine kompatible KGE-Zuordnung");
    expectRequirement(
        result, a, "dynamicReferences/decoded-combi/7/0/KARMA0", false,
        "KARMA-Waveform-Sendefilter ist freigegeben; ob der GE MS/WS-Wechsel erzeugt, ist noch nicht "
        "ausgewertet");
    // A closed filter gives a verified entry and not a missing one, so the check stays visible in
    // the list.
    expectRequirement(result, a, "dynamicReferences/decoded-combi/7/0/KARMA3", true,
                      "KARMA-Waveform-Übertragung ist im gespeicherten Modul deaktiviert");
    // Four modules naming GE 2048 yield one entry, because its id carries the GE number and no
    // module.
    EXPECT_EQ(std::count_if(result.requirements.begin(), result.requirements.end(),
                            [](const ExportRequirement& entry) {
                                return entry.family == ExportRequirementFamily::karma;
                            }),
              1);
    EXPECT_EQ(result.karmaReferences.at(a), (std::set<std::int64_t>{2048}));
    EXPECT_TRUE(requirement(result, a, "dynamicReferences/decoded-combi/7/0/ToneAdjust-Timbre0"));
    EXPECT_FALSE(requirement(result, a, "dynamicReferences/decoded-combi/7/0/ToneAdjust-Timbre1")); // muted
    EXPECT_FALSE(requirement(result, a, "dynamicReferences/decoded-combi/7/0/ToneAdjust-Timbre2")); // off
    // Only a combi was placed, and combis are not among the prepared programs.
    EXPECT_TRUE(result.preparedPrograms.empty());

    // The group lists only open requirements. Modules 1 to 3 are verified through their closed
    // filter, which leaves KARMA0 as its single member.
    const std::vector<ExportBlockerGroup> groups =
        ProjectExportAssessment{result.requirements}.blockerGroups();
    const auto karma = std::find_if(groups.begin(), groups.end(), [](const ExportBlockerGroup& group) {
        return group.id == "karmaWaveform";
    });
    // Must be fatal, because the lines below dereference the iterator.
    ASSERT_NE(karma, groups.end());
    EXPECT_EQ(karma->title, "KARMA · mögliche Waveform-Nachrichten");
    ASSERT_EQ(karma->requirements.size(), 1u);
    EXPECT_EQ(karma->requirements[0].address, "combi/7/0/KARMA0");
}

TEST(PCGSecondaryTransferPlanning, PerformanceChecksAndTheDrumTrackProgram) {
    TransferRun run;
    const UUID a = orderedUUID(0xA0);
    PCGFixture source = test::soundBankFixture({17}, {});
    // The four programs cover the drum track cases: 17/0 points to a placed program, 17/2 to one
    // that only a reference placement covers, 17/3 to one found nowhere, and 17/1 keeps the
    // fixture's default.
    Record::setKarmaGE(source.programRecord(17, 0), 2047);
    Record::setDrumTrackProgram(source.programRecord(17, 0), 17, 1);
    Record::setDrumTrackProgram(source.programRecord(17, 2), 17, 9);
    Record::setDrumTrackProgram(source.programRecord(17, 3), 6, 130); // not a GM program
    run.addSource(a, source);
    run.writeTarget(targetWithSecondaryBanks());
    // Only 17/0 is performed. KARMA and pattern checks depend on that, while the drum track
    // program is checked for the other placed programs too.
    run.playDirectly(a, program(17, 0));
    const std::vector<PlacedSound> objects{run.place(a, source, program(17, 0), program(17, 0)),
                                           run.place(a, source, program(17, 1), program(18, 4)),
                                           run.place(a, source, program(17, 2), program(17, 2)),
                                           run.place(a, source, program(17, 3), program(17, 3))};
    // Program 17/9 is not placed as a sound; this entry says that references to it shall lead to
    // 18/20.
    const std::vector<TargetPlacement> references{{UUID::random(), a, program(17, 9), program(18, 20)}};

    const PCGSecondaryTransferPlan result = plan(run, objects, {}, {}, references);

    expectRequirement(result, a, "karma/decoded-GE/2047", true,
                      "Preset-GE 2047 behält seine feste Instrumentadresse");
    expectRequirement(result, a, "drumTrack/decoded-program/17/0/pattern", true,
                      "Preset-Drum-Pattern 0 behält seine feste Instrumentadresse");
    // Not played directly: no KARMA and no pattern, but the drum-track program and Tone Adjust.
    EXPECT_FALSE(requirement(result, a, "dynamicReferences/decoded-program/17/1/KARMA0"));
    EXPECT_FALSE(requirement(result, a, "drumTrack/decoded-program/17/1/pattern"));
    expectRequirement(result, a, "dynamicReferences/decoded-program/17/1/ToneAdjust", true,
                      "HD-1-Tone-Adjust geprüft: keine zusätzliche lokale Auswahlabhängigkeit (keine "
                      "Select-Zuweisung, feste ROM-Bank oder Program-Schalter auf PROG-Rückstellung)");
    expectRequirement(result, a, "drumTrack/decoded-program/17/1/program", true,
                      "GM-Drum-Program bleibt unverändert");

    // Drum track program 17/1 was placed at 18/4, so the index byte 2688 becomes 4 and the bank
    // byte 2689 becomes 18.
    const Bytes& first = result.preparedPrograms.at(objects[0].id());
    EXPECT_EQ(first[2688], 4);
    EXPECT_EQ(first[2689], 18);
    expectRequirement(result, a, "drumTrack/decoded-program/17/0/program", true,
                      "Drum-Track-Program ist in der gemeinsamen Kopiertabelle enthalten");
    // 17/2 pointed to 17/9, which the reference placement sends to 18/20, hence index 20 and bank
    // 18.
    const Bytes& third = result.preparedPrograms.at(objects[2].id());
    EXPECT_EQ(third[2688], 20);
    EXPECT_EQ(third[2689], 18);
    expectRequirement(result, a, "drumTrack/decoded-program/17/2/program", true,
                      "Drum-Track-Verweis folgt dem ausdrücklich ersetzten Bibliotheksklang");
    // Neither placed nor covered by a reference, so the drum track stays an open requirement
    // instead of ending the planning.
    expectRequirement(result, a, "drumTrack/decoded-program/17/3/program", false,
                      "Drum-Track-Program fehlt in der Kopiertabelle");
}

TEST(PCGSecondaryTransferPlanning, UserDrumPatternsShareIdenticalContentAndTakeTheLowestNumber) {
    TransferRun run;
    const UUID a = orderedUUID(0xA0);
    const UUID b = orderedUUID(0xB0);
    // Header and events are used for pattern 12 of A and pattern 40 of B; equal bytes under
    // different numbers are what lets them share one target.
    const Bytes header = test::drumPatternHeader(1);
    const Bytes events = test::drumPatternEvents(2, 1, 5);
    PCGFixture sourceA = test::soundBankFixture({17}, {7});
    sourceA.addChunk("PCG1", test::drumPatternChunk({{12, header, events}}));
    Record::setDrumPattern(sourceA.programRecord(17, 0), 12, true);
    Record::setDrumPattern(sourceA.combiRecord(7, 0), 12, true);
    PCGFixture sourceB = test::soundBankFixture({17}, {});
    sourceB.addChunk("PCG1", test::drumPatternChunk(
                                 {{40, header, events}, {41, header, test::drumPatternEvents(1, 2, 0)}}));
    Record::setDrumPattern(sourceB.programRecord(17, 0), 40, true);
    Record::setDrumPattern(sourceB.programRecord(17, 1), 41, true);
    // Pattern 50 is not in B's chunk, which holds only 40 and 41, so this program refers to a
    // pattern its source cannot deliver.
    Record::setDrumPattern(sourceB.programRecord(17, 2), 50, true);
    run.addSource(a, sourceA);
    run.addSource(b, sourceB);
    PCGFixture target = targetWithSecondaryBanks();
    // Target pattern 3 has the same events but another header. It is therefore not identical
    // content, and number 3 is available only through the release list.
    target.addChunk("PCG1", test::drumPatternChunk({{3, test::drumPatternHeader(9), events}}));
    run.writeTarget(target);
    // The loop marks 17/0 of A and 17/0, 17/1 and 17/2 of B as performed, the last two twice. The
    // combi is not marked, yet its pattern is planned below.
    for (const int index : {0, 1, 2}) {
        run.playDirectly(index == 0 ? a : b, program(17, index));
        run.playDirectly(b, program(17, index));
    }
    const std::vector<PlacedSound> objects{run.place(a, sourceA, program(17, 0), program(17, 0)),
                                           run.place(a, sourceA, combi(7, 0), combi(7, 0)),
                                           run.place(b, sourceB, program(17, 0), program(17, 1)),
                                           run.place(b, sourceB, program(17, 1), program(17, 2)),
                                           run.place(b, sourceB, program(17, 2), program(17, 3))};

    // The numbers are released as 7, 3, so assigning 3 first shows that the lowest is taken and
    // not the first listed.
    const PCGSecondaryTransferPlan result = plan(run, objects, {}, {7, 3});

    // One entry for each pair of source and source number, even where two of them end on the same
    // target. Pattern 50 has no entry because there is nothing to copy.
    ASSERT_EQ(result.drumPatterns.size(), 3u);
    EXPECT_EQ(result.drumPatterns[0].targetNumber, 3); // (A, 12): the lowest released number
    EXPECT_EQ(result.drumPatterns[1].targetNumber, 3); // (B, 40): the same content
    EXPECT_EQ(result.drumPatterns[2].targetNumber, 7); // (B, 41)
    // The pattern number lies at byte 1292, low byte first. A's 12 and B's 40 both become 3, and
    // B's 41 becomes 7.
    EXPECT_EQ(numberAt(result.preparedPrograms.at(objects[0].id()), 1292), 3);
    EXPECT_EQ(numberAt(result.preparedPrograms.at(objects[2].id()), 1292), 3);
    EXPECT_EQ(numberAt(result.preparedPrograms.at(objects[3].id()), 1292), 7);
    EXPECT_EQ(result.patternTargets.at(objects[1].id()), 3); // the combi: reported only
    EXPECT_FALSE(result.preparedPrograms.contains(objects[1].id()));
    expectRequirement(result, a, "drumTrack/decoded-pattern/12", true,
                      "User-Drum-Pattern mit vollständigen Ereignissen auf Ziel 3 vorbereitet");
    expectRequirement(result, a, "dynamicReferences/decoded-pattern/12", true,
                      "Drum-Pattern enthält keine zusätzlichen Program-/Bankwechsel");
    // Pattern 41 still gets a target number and a copy; its unsupported events are reported under
    // a separate id, and that entry blocks the export.
    expectRequirement(result, b, "dynamicReferences/decoded-pattern/41", false,
                      "Drum-Pattern enthält Programm-/Bankwechsel oder nicht unterstützte Ereignisse");
    expectRequirement(result, b, "drumTrack/decoded-pattern/50", false,
                      "User-Drum-Pattern fehlt in der Quelle");
    // With no pattern to follow, the number stays 50 in the prepared program.
    EXPECT_EQ(numberAt(result.preparedPrograms.at(objects[4].id()), 1292), 50);

    // Without a released number the pattern keeps its number; without "DPI1" in the target, planning ends.
    const PCGSecondaryTransferPlan unreleased = plan(run, {objects[3]}, {});
    expectRequirement(unreleased, b, "drumTrack/decoded-pattern/41", false,
                      "User-Drum-Pattern benötigt einen freigegebenen Zielplatz");
    // This target has no drum pattern chunk. Earlier tests plan against the same target without an
    // error, so the chunk is required only when a user pattern has to be stored.
    run.writeTarget(targetWithSecondaryBanks());
    test::expectErrorCase<SampleReadError>(
        [&] {
            plan(run, objects, {}, {7, 3});
        },
        SampleReadError::Case::unsupportedLayout);
}

TEST(PCGSecondaryTransferPlanning, SamplingRAMReferencesAreBoundToTheSourcesOwnBank) {
    const UUID a = orderedUUID(0xA0);
    // Program 17/0 refers to the mono form of the sampling memory id and 17/1 to the stereo form,
    // which ends in 03. Both must lead to one bank.
    const auto samplingSource = [] {
        PCGFixture source = test::soundBankFixture({17}, {});
        Record::setZone(source.programRecord(17, 0), 0, 0, 1, Secondary::kSamplingRAMBank, 1);
        Record::setZone(source.programRecord(17, 1), 0, 2, 1, "4b4f524700000000000000004d530003",
                        1); // stereo
        return source;
    };
    {
        TransferRun run;
        PCGFixture source = samplingSource();
        // The source comes with its bank here, so the references can be bound; the second block
        // adds the same PCG without one.
        run.addSourceWithBank(a, source, test::oneSecondBank());
        run.writeTarget(targetWithSecondaryBanks());
        const std::vector<PlacedSound> objects{run.place(a, source, program(17, 0), program(17, 0)),
                                               run.place(a, source, program(17, 1), program(17, 1))};
        const PCGSecondaryTransferPlan result = plan(run, objects, {});

        const std::string bank(test::SourceBankFixture::kBankHex);
        ASSERT_EQ(result.samples.size(), 2u);
        EXPECT_EQ(result.samples[0].bank.rawHex(), bank);
        // The first 31 digits stay and the last changes from c to d, which is bit 0 set: the
        // stereo flag survives the change of bank.
        EXPECT_EQ(result.samples[1].bank.rawHex(), bank.substr(0, 31) + "d"); // 0x2c with the stereo bit
        const Bytes& first = result.preparedPrograms.at(objects[0].id());
        // The 16-byte bank id starts one byte after the beginning of the zone.
        EXPECT_EQ(hexLower(ByteView(first).subspan(Record::zoneOffset(0, 0) + 1, 16)), bank);
        expectRequirement(
            result, a, "sampleBank/decoded-SamplingRAM/UUID", true,
            "Alte RAM-Verweise werden an die passende Quellbank gebunden; Nummern und Stereo-Kennung "
            "bleiben erhalten");
        // The mapping names the bank in its mono form and appears once, although a mono and a
        // stereo reference were bound through it.
        EXPECT_EQ(result.samplingRAMMappings, (std::vector<PCGSamplingRAMMapping>{{a, bank}}));
    }
    {
        TransferRun run;
        PCGFixture source = samplingSource();
        run.addSource(a, source);
        run.writeTarget(targetWithSecondaryBanks());
        const std::vector<PlacedSound> objects{run.place(a, source, program(17, 0), program(17, 0)),
                                               run.place(a, source, program(17, 1), program(17, 1))};
        const PCGSecondaryTransferPlan result = plan(run, objects, {});

        // Success is reported once for the source, but a failure once for each program, so the ids
        // differ in their last part.
        for (const std::string_view owner : {"17/0", "17/1"}) {
            expectRequirement(result, a, "sampleBank/decoded-SamplingRAM/program/" + std::string(owner),
                              false,
                              "Sampling-RAM-Verweis ohne passende vollständige KSC und UserBank-Metadaten");
        }
        EXPECT_TRUE(result.samplingRAMMappings.empty());
        // Unbound references are left untouched; the prepared program equals the source bytes.
        EXPECT_EQ(result.preparedPrograms.at(objects[0].id()),
                  Bytes(objects[0].sourceBytes.begin(), objects[0].sourceBytes.end()));
    }
}

TEST(PCGSecondaryTransferPlanning, RoutedUserBanksMoveAndInvalidZonesAreReported) {
    TransferRun run;
    const UUID a = orderedUUID(0xA0);
    // The last byte 0xf0 has bit 0 clear, so the route names a mono bank and the stereo bit must
    // come from the zone.
    const std::string routed = "00112233445566778899aabbccddeef0";
    PCGFixture source = test::soundBankFixture({17}, {});
    const std::span<std::uint8_t> record = source.programRecord(17, 0);
    // Mode 1 makes both oscillators count; without it the two faulty zones of oscillator 1 would
    // have no reason to be reported.
    Record::setOscillatorMode(record, 1);
    Record::setZone(record, 0, 0, 1, "0123456789abcdef0fedcba987654321", 4); // stereo side of the user bank
    Record::setZone(record, 0, 1, 1, "00000000000000000000000000000000", 4);
    // The four zones are one valid reference and three different faults: a bank id, an unknown
    // zone mode 3 and sequence number 598 beyond the profile.
    Record::setZone(record, 1, 0, 3, Secondary::kROMBank, 0);
    Record::setZone(record, 1, 1, 2, Secondary::kROMBank, 598);
    run.addSource(a, source);
    run.writeTarget(targetWithSecondaryBanks());
    const std::vector<PlacedSound> objects{run.place(a, source, program(17, 0), program(17, 0))};

    // The route is given for the mono id, yet it also has to catch the stereo zone above. The
    // result is 0xf0 | 1 = 0xf1 in the last byte.
    const PCGSecondaryTransferPlan result =
        plan(run, objects, {}, {}, {}, {{a, std::string(Secondary::kUserBank), routed}});

    // Only the valid zone leads to a sample; faulty zones add none.
    ASSERT_EQ(result.samples.size(), 1u);
    EXPECT_EQ(result.samples[0].bank.rawHex(), "00112233445566778899aabbccddeef1");
    // Bank and mode faults are identified by the zone's byte offset in the record, while the
    // sequence fault uses oscillator and zone number, "1/1".
    const std::size_t zone0 = Record::zoneOffset(0, 0);
    const std::size_t zone1 = Record::zoneOffset(0, 1);
    const std::size_t zone8 = Record::zoneOffset(1, 0);
    expectRequirement(result, a, "sampleBank/decoded-program/17/0/" + std::to_string(zone1), false,
                      "Ungültige Multisample-Bank-ID");
    expectRequirement(result, a, "sampleBank/decoded-program/17/0/" + std::to_string(zone8), false,
                      "Unbekannter HD-1-Zonenmodus");
    expectRequirement(result, a, "waveSequence/decoded-program/17/0/1/1", false,
                      "WaveSequence-Nummer außerhalb des Profils");
    // The faults in other zones do not stop the valid zone from being rewritten.
    EXPECT_EQ(hexLower(ByteView(result.preparedPrograms.at(objects[0].id())).subspan(zone0 + 1, 16)),
              "00112233445566778899aabbccddeef1");
}

TEST(PCGSecondaryTransferPlanning, GuardsRefuseBeforeReadingOrWhenASourceChanged) {
    TransferRun run;
    const UUID a = orderedUUID(0xA0);
    PCGFixture source = drumSource(41);
    const std::filesystem::path pcg = run.addSource(a, source);
    // There is no file at this path. Reading the target before checking the release would raise a
    // different error and fail the rows below.
    run.target = run.folder / "missing" / "Target.PCG"; // never reached by a refused release
    struct Row {
        const char* name;
        std::vector<PCGSecondaryAddress> available;
        std::vector<std::int64_t> patterns;
    };
    // Each row breaks one rule: no duplicates, no place in preset bank 0, no index beyond the
    // bank, and no pattern number above 999.
    const std::vector<Row> rows{{"kit twice", {dk(1, 2), dk(1, 2)}, {}},
                                {"preset bank", {ws(0, 2)}, {}},
                                {"index past the bank", {dk(1, 16)}, {}},
                                {"pattern 1000", {}, {1000}},
                                {"pattern twice", {}, {4, 4}}};
    for (const Row& row : rows) {
        // Caught by hand because the message is compared as well as the case; an error of another
        // type is not caught here and fails the test.
        try {
            plan(run, {}, row.available, row.patterns);
            ADD_FAILURE() << row.name << ": accepted";
        } catch (const TargetPlanError& error) {
            EXPECT_EQ(error.errorCase(), TargetPlanError::Case::invalidAvailableAddress) << row.name;
            EXPECT_EQ(error.description(), "Die Zielfreigabe enthält ungültige oder doppelte Bankplätze.");
        }
    }

    run.writeTarget(targetWithSecondaryBanks());
    const std::vector<PlacedSound> objects{run.place(a, source, program(17, 0), program(17, 0))};
    // The highest permitted pattern number. Together with the refused 1000 above it fixes the
    // upper limit.
    EXPECT_NO_THROW(plan(run, objects, {{dk(1, 2)}}, {999}));
    // The file of the opened source is replaced by one whose program names kit 42 instead of 41,
    // while the project still expects the earlier content.
    PCGFixture changed = drumSource(42);
    changed.write(pcg.parent_path(), "Source.PCG");
    try {
        plan(run, objects, {});
        ADD_FAILURE() << "changed source accepted";
    } catch (const FingerprintError& error) {
        EXPECT_EQ(error.description(),
                  "Die Quelle hat sich seit dem Öffnen geändert. Bitte PCG erneut öffnen.");
    }
    // The file is still the changed one, but without a path it cannot be compared, so the missing
    // path is what gets reported.
    run.project.sources[0].pcgLocationHint.reset();
    test::expectErrorCase<DraftDependencyError>([&] { plan(run, objects, {}); },
                                                DraftDependencyError::Case::missingPCGPath);
}

} // namespace
} // namespace tessaro
