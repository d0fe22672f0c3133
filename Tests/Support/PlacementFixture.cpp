/*
 * Builds a placement run on disk and in memory side by side: source and target PCGs are written
 * under the temporary folder, opened from there, and their SourceVersion recorded in the run.
 * Draft slots and library entries are added to the in-memory project, which reaches disk only in
 * store(). Call writeTarget() before store(), since the request copies the target and its path as
 * they stand at that moment.
 */
#include "Tests/Support/PlacementFixture.h"

#include "Support/Files.h"
#include "Tests/Support/ProjectFixture.h"
#include "Tests/Support/SourceFolderFixture.h"

#include <algorithm>
#include <fmt/format.h>

namespace tessaro::test {

SourceVersion PlacementRun::addSource(const std::string& name, const PCGFixture& fixture) {
    std::filesystem::create_directories(folder / name);
    const SourceVersion source = SourceFolderFixture::opened(fixture.write(folder / name, name + ".PCG"));
    project.sources.push_back(source);
    return source;
}

void PlacementRun::rewriteSource(const SourceVersion& source, const PCGFixture& fixture) const {
    // Needs a source with its PCG path set. project.sources is left alone, so its entry still
    // describes the file as it was when opened.
    const std::filesystem::path pcg(*source.pcgLocationHint);
    fixture.write(pcg.parent_path(), pcg.filename().string());
}

DraftSlot PlacementRun::addSlot(const SourceVersion& source, PCGFixture& fixture, int setlist, int slot,
                                std::size_t draftSetlist) {
    // Fills up to and including the wanted index: with no set lists yet, draftSetlist 2 makes Set
    // 0, Set 1 and Set 2.
    while (project.draftSetlists.size() <= draftSetlist) {
        project.draftSetlists.push_back(
            {UUID::random(), fmt::format("Set {}", project.draftSetlists.size()), {}, std::nullopt});
    }
    const DraftSlot draft = fixture.draftSlot(source.id, setlist, slot);
    project.draftSetlists[draftSetlist].slots.push_back(draft);
    return draft;
}

void PlacementRun::addLibraryEntry(const SourceVersion& source, PCGFixture& fixture, int setlist, int slot,
                                   const PCGObjectAddress& target) {
    project.libraryEntries.push_back({fixture.draftSlot(source.id, setlist, slot), target});
}

void PlacementRun::writeTarget(const PCGFixture& fixture) {
    std::filesystem::create_directories(folder / "target");
    targetPCG = fixture.write(folder / "target", "Target.PCG");
    target = SourceFolderFixture::opened(targetPCG);
}

ProjectPlacementRequest PlacementRun::store(std::vector<PCGObjectAddress> available) {
    std::filesystem::create_directories(folder / "project");
    // Later changes to project do not reach this document until store() runs again.
    document = ProjectFixture::writeDocument(project, folder / "project");
    ProjectPlacementRequest request;
    request.projectURL = document;
    request.stagingDirectory = folder / "project" / "data";
    request.target = target;
    request.targetPCGURL = targetPCG;
    request.availableAddresses = std::move(available);
    request.startSetlist = 0;
    return request;
}

PCGFixture placementSource(const std::string& tag, const std::vector<int>& programBanks,
                           const std::vector<PCGObjectAddress>& programs) {
    PCGFixture fixture = soundBankFixture(programBanks, {7});
    for (const int bank : programBanks) {
        for (int index = 0; index < 128; ++index) {
            // Tag A, bank 2, index 5 gives AP02:005.
            fixture.setProgramName(bank, index, fmt::format("{}P{:02}:{:03}", tag, bank, index));
        }
    }
    for (std::size_t n = 0; n < programs.size(); ++n) {
        const int slot = static_cast<int>(n);
        fixture.setSlotName(0, slot, fmt::format("Slot {}", n))
            .setSlotControl(0, slot, ProjectFixture::playing(programs[n]).bytes());
    }
    return fixture;
}

void changeOneByte(const std::filesystem::path& path, std::size_t offset) {
    Bytes bytes = readWholeFile(path, std::size_t{1} << 30);
    // Flipping the lowest bit guarantees a different value at the same file length, and a second
    // call restores it. An offset past the end throws before the file is written.
    bytes.at(offset) ^= 0x01;
    writeFixtureFile(path, bytes);
}

std::vector<PCGObjectAddress> programSlots(const std::vector<int>& banks) {
    std::vector<PCGObjectAddress> addresses;
    for (const int bank : banks) {
        for (int index = 0; index < 128; ++index) {
            addresses.push_back(program(bank, index));
        }
    }
    return addresses;
}

} // namespace tessaro::test
