/*
 * Builds base sets in layers, with wholeSetBase extended by libraryBase and that by
 * secondaryLibraryBase, and turns them into projects. The openWholeSet overloads differ in the
 * sample files they lay beside "BASE.PCG" before opening it as a workspace on disk, while
 * LibraryProjectFixture keeps its project in memory. Edits to a stored project go through
 * changeProject, which addMergedSource uses before it saves the released places.
 */
#include "Tests/Support/WholeSetFixture.h"

#include "CompactExport/CompactInstrumentExporter.h"
#include "Project/ProjectRepository.h"
#include "Project/ProjectStore.h"
#include "Target/WholeSetReleases.h"
#include "Tests/Support/PCGRecordFixture.h"
#include "Tests/Support/PCGSecondaryFixture.h"
#include "Tests/Support/SoundRecordFixture.h"
#include "Tests/Support/SourceFolderFixture.h"
#include "Tests/Support/TemporaryDirectory.h"
#include "WholeSet/WholeSetExporter.h"
#include "WholeSet/WholeSetWorkspace.h"

#include <fmt/format.h>

namespace tessaro::test {

PCGFixture wholeSetBase() {
    PCGFixture fixture = PCGFixture::minimal().addProgramBank(17);
    for (int index = 0; index < 128; ++index) {
        fixture.setProgramName(17, index, "Sound");
    }
    for (int setlist = 0; setlist < 128; ++setlist) {
        fixture.setSetlistName(setlist, "");
    }
    // The one slot given a sound: kind 1 with bank 17 and index 5 is program 17:5.
    fixture.setSlotName(1, 0, "Piano");
    fixture.setSlotControl(1, 0,
                           FixtureSlotControl{.kind = 1, .bankID = 17, .index = 5, .volume = 100}.bytes());
    return fixture;
}

std::filesystem::path openWholeSet(const std::filesystem::path& folder, const PCGFixture& base) {
    std::filesystem::create_directories(folder / "Base");
    const std::filesystem::path pcg = base.write(folder / "Base", "BASE.PCG");
    writeFixtureFile(folder / "Base" / "BASE.KSC", kBaseScript);
    return WholeSetWorkspace::open(pcg, folder / "Workspaces",
                                   WholeSetExporter::exportWriters().exportFolders);
}

std::filesystem::path openWholeSet(const std::filesystem::path& folder, const PCGFixture& base,
                                   const SourceBankFixture& bank) {
    std::filesystem::create_directories(folder / "Base");
    const std::filesystem::path pcg = base.write(folder / "Base", "BASE.PCG");
    // The scripts and samples must lie beside the PCG before the open call, which archives them
    // with the base.
    bank.writeBank(folder / "Base");
    return WholeSetWorkspace::open(pcg, folder / "Workspaces",
                                   WholeSetExporter::exportWriters().exportFolders);
}

std::filesystem::path openWholeSet(const std::filesystem::path& folder, const PCGFixture& base,
                                   const CompactSamplePlan& written) {
    namespace fs = std::filesystem;
    const fs::path at = folder / "Base";
    fs::create_directories(at);
    const fs::path pcg = base.write(at, "BASE.PCG");
    // The writer lays the bank out under its own stem in a temporary folder, which lasts until
    // this function returns. The copies below take the name "BASE"; the text inside the scripts is
    // copied unchanged.
    const TemporaryDirectory laid;
    CompactInstrumentExporter::writeSampleBanks(written, laid.path());
    const fs::path samples = laid / "Samples";
    // An empty plan throws here, and banks after the first are not copied.
    const std::string& stem = written.banks.at(0).mapping.stem;
    fs::copy_file(samples / (stem + ".KSC"), at / "BASE.KSC");
    fs::copy_file(samples / (stem + "_UserBank.KSC"), at / "BASE_UserBank.KSC");
    fs::copy(samples / stem, at / "BASE", fs::copy_options::recursive);
    return WholeSetWorkspace::open(pcg, folder / "Workspaces", WholeSetExporter::exportWriters().exportFolders);
}

void holdUserBankSecondaries(PCGFixture& file, std::string_view bankHex) {
    for (const int bank : {0, 1}) {
        file.addWaveSequenceBank(bank).addDrumKitBank(bank);
    }
    // Numbers run on across banks: bank 1 starts at wave sequence 150 and drum kit 40, so record
    // (1, 0) is 150 here and 40 in the next call.
    PCGSecondaryFixture::setWaveSequenceStep(file.waveSequenceRecord(1, 0), 0, bankHex, 1);
    PCGSecondaryFixture::setDrumKitSample(file.drumKitRecord(1, 0), 36, 0, bankHex, 9);
}

SourceVersion addMergedSource(const std::filesystem::path& projectURL, const std::filesystem::path& folder,
                              const std::string& name, PCGFixture& file, int position,
                              const std::vector<PCGObjectAddress>& released) {
    std::filesystem::create_directories(folder);
    // The file is written first, as the source is recorded from what lies on disk.
    const SourceVersion source = SourceFolderFixture::opened(file.write(folder, name + ".PCG"));
    // The draft is taken from the source's own slot 0 and then moved to `position`. The first
    // draft set list must already reach that far, and whatever slot was there is replaced.
    DraftSlot draft = file.draftSlot(source.id, 0, 0);
    draft.targetPosition = position;
    changeProject(projectURL, [&](KronosProject& project) {
        project.sources.push_back(source);
        project.draftSetlists[0].slots[static_cast<std::size_t>(position)] = draft;
    });
    // Saved after the project change, as a step of its own. The empty list means no wave sequences
    // or drum kits are released.
    WholeSetMergeSettings::save(released, {}, projectURL);
    return source;
}

PCGFixture libraryBase() {
    PCGFixture fixture = wholeSetBase().addProgramBank(18, PCGProgramEngine::exi).addCombiBank(7);
    // Gives all 256 programs the same drum track outside banks 17 and 18, so no program refers to
    // another in these banks by accident. The exception for 17:1 has to follow the loop, which
    // would overwrite it.
    for (const int bank : {17, 18}) {
        for (int index = 0; index < 128; ++index) {
            PCGRecordFixture::setDrumTrackProgram(fixture.programRecord(bank, index), 6, 0);
        }
    }
    PCGRecordFixture::setDrumTrackProgram(fixture.programRecord(17, 1), 17, 2);
    const std::span<std::uint8_t> combi = fixture.combiRecord(7, 0);
    // The four timbres cover the cases a reference can be in: status 1 is INT, 0 is Off and 3 is
    // EXT, and the second INT timbre is muted.
    PCGRecordFixture::setTimbre(combi, 0, {.programIndex = 0, .programBankID = 17, .status = 1});
    PCGRecordFixture::setTimbre(combi, 1,
                                {.programIndex = 1, .programBankID = 17, .status = 1, .muted = true});
    PCGRecordFixture::setTimbre(combi, 2, {.programIndex = 3, .programBankID = 17, .status = 0});
    PCGRecordFixture::setTimbre(combi, 3, {.programIndex = 4, .programBankID = 17, .status = 3});
    fixture.setCombiName(7, 0, "Layer");
    SoundRecordFixture::setCommonSettings(combi, {});
    return fixture;
}

PCGFixture secondaryLibraryBase() {
    PCGFixture fixture = libraryBase();
    for (const int bank : {0, 1, 2}) {
        fixture.addWaveSequenceBank(bank).addDrumKitBank(bank);
    }
    // Bank 0 exists but stays unnamed. A user bank holds 32 wave sequences and 16 drum kits;
    // record (2, 3), for example, becomes "Wave 2:3" playing ROM multisample 3.
    for (const int bank : {1, 2}) {
        for (int index = 0; index < 32; ++index) {
            fixture.setWaveSequenceName(bank, index, fmt::format("Wave {}:{}", bank, index));
            PCGSecondaryFixture::setWaveSequenceStep(fixture.waveSequenceRecord(bank, index), 0,
                                                     PCGSecondaryFixture::kROMBank,
                                                     static_cast<std::uint16_t>(index));
        }
        for (int index = 0; index < 16; ++index) {
            fixture.setDrumKitName(bank, index, fmt::format("Kit {}:{}", bank, index));
        }
    }
    // Zone kind 2 makes the number a wave sequence: 150 is the first of bank 1, named "Wave 1:0"
    // above.
    PCGRecordFixture::setZone(fixture.programRecord(17, 5), 0, 0, 2, PCGSecondaryFixture::kROMBank, 150);
    // Oscillator mode 2 makes this a drum program, so the zone's number 40 means a drum kit, "Kit
    // 1:0", and not a multisample.
    PCGRecordFixture::setOscillatorMode(fixture.programRecord(17, 6), 2);
    PCGRecordFixture::setZone(fixture.programRecord(17, 6), 0, 0, 0, PCGSecondaryFixture::kROMBank, 40);
    return fixture;
}

LibraryProjectFixture::LibraryProjectFixture(const std::filesystem::path& folder, const PCGFixture& base)
    : folder(folder) {
    std::filesystem::create_directories(folder / "Base");
    // The parameter hides the member of the same name, so the member needs `this->`.
    this->base = SourceFolderFixture::opened(base.write(folder / "Base", "BASE.PCG"));
    project.sources.push_back(this->base);
    project.fullSetBaseSourceID = this->base.id;
}

// Adds the source alone; nothing of it is placed in a set list or in the library.
SourceVersion LibraryProjectFixture::addSource(const std::string& name, const PCGFixture& fixture) {
    std::filesystem::create_directories(folder / name);
    const SourceVersion source = SourceFolderFixture::opened(fixture.write(folder / name, name + ".PCG"));
    project.sources.push_back(source);
    return source;
}

// Replaces the export settings as a whole, so a second call forgets the places of the first.
void LibraryProjectFixture::release(std::vector<PCGObjectAddress> places) {
    ProjectExportSettings settings;
    settings.baseSource = base;
    settings.basePCGRelativePath = "../Base/BASE.PCG";
    settings.availableAddresses = std::move(places);
    project.exportSettings = std::move(settings);
}

// The loaded project is kept unedited as `expected` and handed over with the changed copy. If
// `change` throws, replace is not reached and the stored project stays as it was.
void changeProject(const std::filesystem::path& projectURL,
                   const std::function<void(KronosProject&)>& change) {
    const KronosProject expected = ProjectStore::load(projectURL);
    KronosProject changed = expected;
    change(changed);
    ProjectRepository::replace(changed, projectURL, expected);
}

} // namespace tessaro::test
