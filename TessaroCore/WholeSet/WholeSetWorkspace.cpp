#include "WholeSet/WholeSetWorkspace.h"

#include "Document/KronosProject.h"
#include "PCG/PCGCatalogReader.h"
#include "PCG/PCGChunkReader.h"
#include "PCG/PCGInspectionSnapshot.h"
#include "PCG/PCGSetListLayout.h"
#include "PCG/PCGSetListReader.h"
#include "Project/ProjectWorkspaceEditor.h"
#include "Project/SourceFingerprint.h"
#include "Slots/PCGWorkingSetImport.h"
#include "Support/Files.h"
#include "Target/TargetInitSlots.h"

#include <system_error>
#include <vector>

namespace tessaro::WholeSetWorkspace {

namespace {

namespace fs = std::filesystem;

// The name of the empty project the new folder is first created with; the opened set then replaces it.
constexpr const char* kCreatedProjectName = "Bestehendes Set";

// The set read once more on its own and checked as a whole, its catalog included; nothing of it is kept.
// While the file still holds the bytes of the first read, the snapshot of those bytes has already been
// validated and catalogued as the second read would be, so only a changed file is read and parsed again.
void checkReadAgain(const fs::path& pcg, const PCGInspectionSnapshot& first) {
    if (fileHoldsBytes(pcg, first.data())) {
        return;
    }
    const PCGFile file = PCGChunkReader::read(pcg);
    PCGSetListReader::validate(file.root, file.data);
    PCGCatalogReader::entries(file.root, file.data);
}

void createRoot(const fs::path& workspaceRoot) {
    std::error_code error;
    fs::create_directories(workspaceRoot, error);
    if (error) {
        throw FileError(FileOperation::creating, workspaceRoot, error.value());
    }
}

KronosProject wholeSetProject(const PCGInspectionSnapshot& file, const SourceVersion& base) {
    KronosProject project;
    project.sources = {base};
    project.fullSetBaseSourceID = base.id;
    project.draftSetlists.reserve(PCGSetListLayout::kSetlistCount);
    for (int setlist = 0; setlist < static_cast<int>(PCGSetListLayout::kSetlistCount); ++setlist) {
        project.draftSetlists.push_back(PCGWorkingSetImport::draftSetlist(
            file.data(), file.root(), file.slots(), setlist, base.id, false));
    }
    return project;
}

} // namespace

fs::path open(const fs::path& pcg, const fs::path& workspaceRoot, const ExportFolderKinds& exportFolders) {
    // Held once for the whole opening: the registration of the Init places judges these same bytes, which
    // the archive is proven to hold before anything is written.
    const PCGInspectionSnapshot file(PCGChunkReader::read(pcg),
                                     PCGInspectionSnapshot::SlotSummaries::materialize);
    checkReadAgain(pcg, file);
    const SourceVersion source = PCGWorkingSetImport::describedSource(pcg);
    createRoot(workspaceRoot);
    return ProjectWorkspaceEditor::createAroundArchivedSource(
        workspaceRoot / UUID::random().toString(), kCreatedProjectName, source, file.data(), exportFolders,
        [&](const SourceVersion& archived) {
            // The folder is no one else's yet, so the released places are registered before the one
            // write instead of through a second load and save of the document.
            KronosProject project = wholeSetProject(file, archived);
            TargetInitSlots::registerSlots(project, file);
            return project;
        });
}

} // namespace tessaro::WholeSetWorkspace
