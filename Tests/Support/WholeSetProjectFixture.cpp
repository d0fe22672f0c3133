/*
 * Supplies base sets with known references between combis, programs, wave sequences and drum kits,
 * and projects built over such sets. wholeSetProject makes a project in memory, StoredWholeSet
 * puts one on disk with its base file, and OpenedCleanupSet opens a real workspace and adds a
 * library sound to it. The methods of OpenedCleanupSet read the project file anew on each call, so
 * they see earlier changes, except that timbreEdit takes its bytes from the base fixture kept at
 * construction.
 */
#include "Tests/Support/WholeSetProjectFixture.h"

#include "Document/WholeSetMergeSettings.h"
#include "Project/ProjectStore.h"
#include "Target/WholeSetReleases.h"
#include "Support/Files.h"
#include "Tests/Support/PCGRecordFixture.h"
#include "Tests/Support/PCGSecondaryFixture.h"
#include "Tests/Support/PlacementFixture.h"
#include "Tests/Support/SourceFolderFixture.h"
#include "Tests/Support/WholeSetFixture.h"

#include <algorithm>

namespace tessaro::test {

namespace {

// The name field lies at the very start of these records, and the whole field is overwritten.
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
    // One record of each kind gets an "Init" name, each spelled differently. This follows the
    // loop, which names everything "Sound".
    fixture.setProgramName(17, 0, "Init").setCombiName(7, 0, "Init Combi");
    for (int index = 0; index < 32; ++index) {
        nameSecondaryRecord(fixture.waveSequenceRecord(1, index), index == 0 ? "InitWave" : "Sequence");
    }
    for (int bank : {1, 2}) {
        for (int index = 0; index < 16; ++index) {
            nameSecondaryRecord(fixture.drumKitRecord(bank, index), bank == 1 && index == 0 ? "Init-Drum" : "Kit");
        }
    }
    // Each entry is timbre, status, bank, index. Combi 7:1 thus plays 17:5 and the "Init" program
    // 17:0 as INT, refers to 17:6 from a timbre that is Off and to 17:7 from an EXT one, and to
    // 18:3 with status 2.
    setCombiTimbres(fixture, 7, 1, {{0, 1, 17, 5}, {1, 1, 17, 0}, {2, 0, 17, 6}, {3, 3, 17, 7}, {4, 2, 18, 3}});
    records::setDrumTrackProgram(fixture.programRecord(18, 1), 18, 2);
    // Wave sequence 155 is index 5 of bank 1, which starts at 150.
    records::setZone(fixture.programRecord(18, 10), 0, 0, 2, PCGSecondaryFixture::kUserBank, 155);
    records::setOscillatorMode(fixture.programRecord(18, 11), 2);
    // Drum kit 56 is the first of bank 2: bank 1 starts at 40 and holds 16.
    records::setZone(fixture.programRecord(18, 11), 0, 0, 0, PCGSecondaryFixture::kUserBank, 56);
    return fixture;
}

PCGFixture fullPresetPlayingUserPrograms() {
    PCGFixture fixture = PCGFixture::full();
    int played = 0;
    for (int bank = 0; bank <= 13; ++bank) {
        for (int index = 0; index < 128; ++index) {
            std::vector<FixtureTimbreProgram> timbres;
            // `played` runs on across combis, so the timbres walk through programs 17:0 to 30:127
            // in order and start again after 1792. Combi 0:8 begins at 128 and plays 18:0 to
            // 18:15. The 28672 timbres reach each program 16 times, with status 1 and 2
            // alternating.
            for (int timbre = 0; timbre < 16; ++timbre, ++played) {
                timbres.push_back({timbre, 1 + timbre % 2, 17 + played / 128 % 14, played % 128});
            }
            setCombiTimbres(fixture, bank, index, timbres);
        }
    }
    return fixture;
}

KronosProject wholeSetProject(const UUID& baseID, std::vector<DraftSlot> slots) {
    SourceVersion base;
    base.id = baseID;
    base.metadataFingerprint = std::string(64, 'a');
    // StoredWholeSet writes the base file at this path below its folder, and takes it from the
    // first source, so the base must stay first.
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

// Writes another PCG into the folder and points the base's location hint at it in a copy. The
// stored project is not changed.
KronosProject StoredWholeSet::withBase(const PCGFixture& base, std::string_view name) const {
    KronosProject changed = stored.project;
    changed.sources.front().pcgLocationHint = base.write(stored.folder.path(), name).string();
    return changed;
}

PCGFixture cleanupBase() {
    PCGFixture fixture = libraryBase().addCombiBank(10);
    // Two kinds of drum track reference: 17:10 plays another program, 17:12 plays itself.
    PCGRecordFixture::setDrumTrackProgram(fixture.programRecord(17, 10), 17, 11);
    PCGRecordFixture::setDrumTrackProgram(fixture.programRecord(17, 12), 17, 12);
    // Program 17:6 is referred to with each status from 0 to 4 in this combi, and once more from
    // combi 10:0 in another bank. 17:8 has a single reference.
    setCombiTimbres(fixture, 7, 1,
                    {{0, 2, 17, 6}, {1, 3, 17, 6}, {2, 4, 17, 6}, {3, 1, 17, 8}, {4, 0, 17, 6}, {5, 1, 17, 6}});
    setCombiTimbres(fixture, 10, 0, {{0, 1, 17, 6}});
    fixture.setCombiName(7, 1, "Pad").setCombiName(10, 0, "Far");
    return fixture;
}

OpenedCleanupSet::OpenedCleanupSet(const PCGFixture& base)
    : baseFile(base), projectURL(openWholeSet(folder.path(), base)) {
    std::filesystem::create_directories(folder.path() / "A");
    PCGFixture file = placementSource("A", {17}, {prg(17, 3)});
    const SourceVersion added = SourceFolderFixture::opened(file.write(folder.path() / "A", "A.PCG"));
    const KronosProject project = change([&](KronosProject& edited) {
        edited.sources.push_back(added);
        // The slot from A becomes a library entry at 17:7; no draft set list plays it.
        edited.libraryEntries.push_back({file.draftSlot(added.id, 0, 0), prg(17, 7)});
    });
    // The library sound's slot is released, as every library edit leaves it.
    std::vector<PCGObjectAddress> released = WholeSetMergeSettings::released(project);
    released.push_back(prg(17, 7));
    // The new place was appended at the end, so the order has to be restored before saving. The
    // secondary places are passed along because save takes both lists.
    std::ranges::sort(released);
    WholeSetMergeSettings::save(released,
                                project.exportSettings ? project.exportSettings->secondaryAddresses
                                                       : std::vector<PCGSecondaryAddress>{},
                                projectURL);
}

KronosProject OpenedCleanupSet::load() const {
    return ProjectStore::load(projectURL);
}

// The raw bytes, not a parsed project, so a test can compare the file before and after an action.
Bytes OpenedCleanupSet::document() const {
    return readWholeFile(projectURL, ProjectStore::maximumDocumentBytes);
}

// Returns what was stored and read back, not the object `edit` worked on.
KronosProject OpenedCleanupSet::change(const std::function<void(KronosProject&)>& edit) const {
    changeProject(projectURL, edit);
    return load();
}

SourceVersion OpenedCleanupSet::base() const {
    const KronosProject project = load();
    return *std::ranges::find(project.sources, *project.fullSetBaseSourceID, &SourceVersion::id);
}

CombiTimbreEdit OpenedCleanupSet::timbreEdit(const PCGObjectAddress& combi, int timbre) const {
    // Works on a copy, as this method is const and the record is reached through a mutable
    // fixture. The expected bytes are those of the base as first written; edits stored in the
    // project since then do not show in them.
    PCGFixture file = baseFile;
    const auto block = PCGRecordFixture::timbreBlock(file.combiRecord(static_cast<int>(combi.bankID),
                                                                      static_cast<int>(combi.index)),
                                                     timbre);
    CombiTimbreEdit edit;
    edit.sourceID = base().id;
    edit.bank = combi.bankID;
    edit.index = combi.index;
    edit.timbre = timbre;
    edit.expectedTimbre.assign(block.begin(), block.end());
    return edit;
}

void OpenedCleanupSet::touchBaseScript() const {
    const std::filesystem::path script =
        std::filesystem::path(*base().pcgLocationHint).parent_path() / "BASE.KSC";
    // Removing the script first creates a new file instead of rewriting the old one. The added
    // line changes both its size and its contents, while "BASE.PCG" is left alone.
    std::filesystem::remove(script);
    writeFixtureFile(script, std::string(kBaseScript) + "#touched\r\n");
}

} // namespace tessaro::test
