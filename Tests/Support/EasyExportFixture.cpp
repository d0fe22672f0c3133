/*
 * Writes a source PCG and a target PCG into a folder and returns the export example's input that
 * points at them. The variants differ in what the source's set list 0 plays: plain programs, a
 * drum program beside a sampled pad, or a combi with drum tracks. They share the file writing and
 * the basic input, whose paths must name the same places. Two sources can also be had as a
 * PCGFixture without writing anything.
 */
#include "Tests/Support/EasyExportFixture.h"

#include "Tests/Support/PCGRecordFixture.h"
#include "Tests/Support/PCGSecondaryFixture.h"
#include "Tests/Support/PlacementFixture.h"
#include "Tests/Support/ProjectFixture.h"
#include "Tests/Support/SoundRecordFixture.h"
#include "Tests/Support/SourceBankFixture.h"

namespace tessaro::test {

namespace {

namespace fs = std::filesystem;

// The example's input for "Sources/Live.PCG" and "Sets/Target.PCG" in `folder`, written by the caller.
example::ExportExampleInput exampleInput(const fs::path& folder) {
    // Only program places are released here; a variant that places combis has to add its own
    // range.
    example::ExportExampleInput input;
    input.sourcePCG = folder / "Sources" / "Live.PCG";
    input.setlists = {0};
    input.targetPCG = folder / "Sets" / "Target.PCG";
    input.releasedPrograms = "U-A:0-127";
    input.startSetlist = 0;
    input.projectFolder = folder / "Project";
    input.destination = folder / "Export";
    return input;
}

// File and folder names must stay the same as in exampleInput(), which only names the paths.
void writeFiles(const fs::path& folder, const PCGFixture& source, const PCGFixture& target) {
    fs::create_directories(folder / "Sources");
    source.write(folder / "Sources", "Live.PCG");
    fs::create_directories(folder / "Sets");
    target.write(folder / "Sets", "Target.PCG");
}

} // namespace

// `indexes` must not be empty when `ge` or `waveformSend` is set, because the first one picks the
// record to change.
example::ExportExampleInput exampleSources(const fs::path& folder, std::uint16_t ge, bool waveformSend,
                                           const std::vector<int>& indexes) {
    std::vector<PCGObjectAddress> played;
    for (const int index : indexes) {
        played.push_back(program(17, index));
    }
    PCGFixture source = placementSource("L", {17}, played);
    // With neither set, the program records stay as placementSource() made them.
    if (ge != 0 || waveformSend) {
        SoundRecordFixture::setCommonSettings(source.programRecord(17, indexes.front()), {});
        PCGRecordFixture::setKarmaModule(source.programRecord(17, indexes.front()), 0, ge, waveformSend);
    }
    writeFiles(folder, source, soundBankFixture({17, 18}, {7}));
    return exampleInput(folder);
}

PCGFixture drumAndPadSource() {
    namespace Record = PCGRecordFixture;
    PCGFixture source = placementSource("L", {17}, {program(17, 5), program(17, 6)});
    source.setSlotName(0, 0, "Drum Slot").setSlotName(0, 1, "Pad Slot");
    source.addDrumKitBank(1).setDrumKitName(1, 0, "Live Kit");
    // Taken after the drum-kit bank was added, so no bank is added while the span is in use.
    const std::span<std::uint8_t> drums = source.programRecord(17, 5);
    Record::setOscillatorMode(drums, 2);
    Record::setZone(drums, 0, 0, 0, PCGSecondaryFixture::kROMBank, 40); // flat kit 40: U-A 000
    // Needs the sample bank with this id, which drumAndPadSources() writes beside the PCG.
    Record::setZone(source.programRecord(17, 6), 0, 0, 1, SourceBankFixture::kBankHex, 1);
    return source;
}

example::ExportExampleInput drumAndPadSources(const fs::path& folder) {
    const PCGFixture source = drumAndPadSource();
    PCGFixture target = soundBankFixture({17, 18}, {7});
    // Gives the target a kit at the same address as the source's, so that the two can differ.
    target.addDrumKitBank(1);
    writeFiles(folder, source, target);
    // Follows writeFiles(), which creates the "Sources" folder.
    oneSecondBank().writeBank(folder / "Sources");
    return exampleInput(folder);
}

PCGFixture timbreDrumTrackSource(const std::string& tag) {
    namespace Record = PCGRecordFixture;
    PCGFixture source = placementSource(tag, {17}, {combi(7, 0)});
    source.setSlotName(0, 0, "Layer Slot");
    const std::span<std::uint8_t> layer = source.combiRecord(7, 0);
    Record::setTimbre(layer, 0, {.programIndex = 5, .programBankID = 17, .status = 1});
    Record::setTimbre(layer, 1, {.programIndex = 6, .programBankID = 17, .status = 1});
    // Both programs name 17/7 as drum track, so one program that no slot or timbre plays is needed
    // twice.
    for (const int index : {5, 6}) {
        SoundRecordFixture::setCommonSettings(source.programRecord(17, index), {});
        Record::setDrumTrackProgram(source.programRecord(17, index), 17, 7);
    }
    return source;
}

example::ExportExampleInput timbreDrumTrackSources(const fs::path& folder) {
    writeFiles(folder, timbreDrumTrackSource(), soundBankFixture({17, 18}, {7}));
    example::ExportExampleInput input = exampleInput(folder);
    // The slot plays a combi, which needs a place of its own: 16 are released, 0 to 15.
    input.releasedCombis = "U-A:0-15";
    return input;
}

} // namespace tessaro::test
