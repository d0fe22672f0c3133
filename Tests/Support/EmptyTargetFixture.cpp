/*
 * Makes a source PCG with internal and user banks and a project document whose only source it is.
 * Template records get non-zero values at chosen offsets, so a test can tell whether they were
 * cleared. The bank masks and the banks added to the PCG are written separately and must be
 * changed together.
 */
#include "Tests/Support/EmptyTargetFixture.h"

#include "Project/SourceFingerprint.h"
#include "Tests/Support/ProjectFixture.h"

#include <algorithm>

namespace tessaro::test {

using namespace EmptyTargetLayout;

Bytes emptyTargetDivision() {
    Bytes division(kDivisionBytes, 0);
    // 0xC1 is binary 1100 0001: bit 0 is the internal bank, bits 6 and 7 are the two user banks.
    division[5] = 0xC1;  // program banks 0 and user banks 0–1
    // 0x81 sets bits 0 and 7, so user combi banks start one bit higher than user program banks.
    division[13] = 0x81; // combi bank 0 and user bank 0
    division[21] = 0x03; // preset drum kits and user bank 0
    division[29] = 0x03; // preset wave sequences and user bank 0
    division[39] = 0x5A; // a byte the base must clear
    return division;
}

PCGFixture emptyTargetSource() {
    PCGFixture fixture = PCGFixture::minimal();
    fixture.addLeaf("GLB1", Bytes(64, 0x5A));
    fixture.addLeaf("DIV1", emptyTargetDivision());
    fixture.addProgramBank(0).addProgramBank(17).addProgramBank(18, PCGProgramEngine::exi);
    fixture.addCombiBank(0).addCombiBank(7);
    fixture.addDrumKitBank(0).addDrumKitBank(1);
    fixture.addWaveSequenceBank(0).addWaveSequenceBank(1);
    fixture.addChunk("PCG1", drumPatternChunk({{7, drumPatternHeader(1), drumPatternEvents(2, 1, 3)}}));

    for (int index = 0; index < 128; ++index) {
        for (const int bank : {0, 17, 18}) {
            auto record = fixture.programRecord(bank, index);
            // Low byte first: 0x2EE0 is 12000, hundredths of a BPM.
            record[kTempo] = 0xE0; // 120.00 BPM
            record[kTempo + 1] = 0x2E;
            record[kMasterVolume] = 100;
            record[kKarma] = 0x80;
        }
        auto record = fixture.combiRecord(0, index);
        record[kTempo] = 0xE0;
        record[kTempo + 1] = 0x2E;
        // Sets all three status bits, 5 to 7, and clears bits 0 to 4.
        record[kTimbreStatus] = 0xE0;
    }
    fixture.programRecord(17, 0)[kFirstZone] = 0x03;
    fixture.programRecord(17, 0)[kFirstZone + 1] = 0x4B;
    for (int index = 0; index < 4; ++index) {
        auto record = fixture.programRecord(18, index);
        record[kOscillatorMode] = 0x03;
        record[kFirstEXiType] = 2;
        // Programs 0 to 2 get a second type; program 3 gets 0 and so has only the first.
        record[kSecondEXiType] = index < 3 ? 1 : 0;
    }
    // Sample references in the preset banks that give the templates.
    auto layer = fixture.drumKitRecord(0, 0).subspan(kDrumKitFirstLayer, 20);
    layer[0] = 0x01;
    // Fills bytes 1 to 16 of the layer; bytes 17 to 19 keep their values.
    std::fill(layer.begin() + 1, layer.begin() + 17, std::uint8_t{0x11});
    auto step = fixture.waveSequenceRecord(0, 0).subspan(kWaveSequenceFirstStep, 20);
    step[0] = 0x02;
    std::fill(step.begin() + 1, step.begin() + 17, std::uint8_t{0x22});
    return fixture;
}

std::filesystem::path writeEmptyTargetProject(const std::filesystem::path& sourceFolder,
                                              const std::filesystem::path& projectFolder) {
    // The PCG must be on disk first, as the source entry and the fingerprint are both made from
    // its path.
    const std::filesystem::path pcg = emptyTargetSource().write(sourceFolder, "Source.PCG");
    SourceVersion source = ProjectFixture::pcgSource(pcg);
    // Holds for the files as they are now; changing them afterwards makes the stored value stale.
    source.metadataFingerprint = SourceFingerprint::calculate(SourceFingerprint::metadataFiles(pcg));
    KronosProject project;
    project.id = UUID::random();
    project.sources = {source};
    project.draftSetlists.push_back(DraftSetlist{UUID::random(), "Mein Set", {}, std::nullopt});
    project.emptyTarget = true;
    return ProjectFixture::writeDocument(project, projectFolder);
}

} // namespace tessaro::test
