#include "Tests/Support/WholeSetFixture.h"

#include "Project/ProjectRepository.h"
#include "Project/ProjectStore.h"
#include "Target/WholeSetReleases.h"
#include "Tests/Support/SourceFolderFixture.h"
#include "Tests/Support/TemporaryDirectory.h"
#include "WholeSet/WholeSetExporter.h"
#include "WholeSet/WholeSetWorkspace.h"

namespace tessaro::test {

PCGFixture wholeSetBase() {
    PCGFixture fixture = PCGFixture::minimal().addProgramBank(17);
    for (int index = 0; index < 128; ++index) {
        fixture.setProgramName(17, index, "Sound");
    }
    for (int setlist = 0; setlist < 128; ++setlist) {
        fixture.setSetlistName(setlist, "");
    }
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
    bank.writeBank(folder / "Base");
    return WholeSetWorkspace::open(pcg, folder / "Workspaces",
                                   WholeSetExporter::exportWriters().exportFolders);
}

SourceVersion addMergedSource(const std::filesystem::path& projectURL, const std::filesystem::path& folder,
                              const std::string& name, PCGFixture& file, int position,
                              const std::vector<PCGObjectAddress>& released) {
    std::filesystem::create_directories(folder);
    const SourceVersion source = SourceFolderFixture::opened(file.write(folder, name + ".PCG"));
    DraftSlot draft = file.draftSlot(source.id, 0, 0);
    draft.targetPosition = position;
    changeProject(projectURL, [&](KronosProject& project) {
        project.sources.push_back(source);
        project.draftSetlists[0].slots[static_cast<std::size_t>(position)] = draft;
    });
    WholeSetMergeSettings::save(released, {}, projectURL);
    return source;
}

void changeProject(const std::filesystem::path& projectURL,
                   const std::function<void(KronosProject&)>& change) {
    const KronosProject expected = ProjectStore::load(projectURL);
    KronosProject changed = expected;
    change(changed);
    ProjectRepository::replace(changed, projectURL, expected);
}

} // namespace tessaro::test
