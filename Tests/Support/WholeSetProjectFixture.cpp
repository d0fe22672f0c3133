#include "Tests/Support/WholeSetProjectFixture.h"

#include "Tests/Support/PCGRecordFixture.h"
#include "Tests/Support/PCGSecondaryFixture.h"

#include <algorithm>

namespace tessaro::test {

namespace {

void nameSecondaryRecord(std::span<std::uint8_t> record, std::string_view name) {
    const auto field = nameField(name);
    std::copy(field.begin(), field.end(), record.begin());
}

} // namespace

PCGFixture wholeSetReleaseBase() {
    namespace records = PCGRecordFixture;
    PCGFixture fixture = PCGFixture::minimal().addProgramBank(17).addProgramBank(18).addCombiBank(7);
    fixture.addWaveSequenceBank(0).addWaveSequenceBank(1).addDrumKitBank(1).addDrumKitBank(2);
    for (int index = 0; index < 128; ++index) {
        fixture.setProgramName(17, index, "Sound").setProgramName(18, index, "Sound");
        fixture.setCombiName(7, index, "Sound");
    }
    fixture.setProgramName(17, 0, "Init").setCombiName(7, 0, "Init Combi");
    for (int index = 0; index < 32; ++index) {
        nameSecondaryRecord(fixture.waveSequenceRecord(1, index), index == 0 ? "InitWave" : "Sequence");
    }
    for (int bank : {1, 2}) {
        for (int index = 0; index < 16; ++index) {
            nameSecondaryRecord(fixture.drumKitRecord(bank, index), bank == 1 && index == 0 ? "Init-Drum" : "Kit");
        }
    }
    setCombiTimbres(fixture, 7, 1, {{0, 1, 17, 5}, {1, 1, 17, 0}, {2, 0, 17, 6}, {3, 3, 17, 7}, {4, 2, 18, 3}});
    records::setDrumTrackProgram(fixture.programRecord(18, 1), 18, 2);
    records::setZone(fixture.programRecord(18, 10), 0, 0, 2, PCGSecondaryFixture::kUserBank, 155);
    records::setOscillatorMode(fixture.programRecord(18, 11), 2);
    records::setZone(fixture.programRecord(18, 11), 0, 0, 0, PCGSecondaryFixture::kUserBank, 56);
    return fixture;
}

KronosProject wholeSetProject(const UUID& baseID, std::vector<DraftSlot> slots) {
    SourceVersion base;
    base.id = baseID;
    base.metadataFingerprint = std::string(64, 'a');
    base.archiveRelativePath = "Sources/" + baseID.toString() + "/files/Base.PCG";
    KronosProject project;
    project.sources = {base};
    project.fullSetBaseSourceID = baseID;
    DraftSetlist live;
    live.id = UUID::random();
    live.name = "Live";
    live.slots = std::move(slots);
    project.draftSetlists = {live};
    return project;
}

StoredWholeSet::StoredWholeSet(const KronosProject& project, const PCGFixture& base)
    : stored(project), basePCG(stored.folder.path() / *project.sources.front().archiveRelativePath) {
    std::filesystem::create_directories(basePCG.parent_path());
    base.write(basePCG.parent_path(), basePCG.filename().string());
}

KronosProject StoredWholeSet::withBase(const PCGFixture& base, std::string_view name) const {
    KronosProject changed = stored.project;
    changed.sources.front().pcgLocationHint = base.write(stored.folder.path(), name).string();
    return changed;
}

} // namespace tessaro::test
