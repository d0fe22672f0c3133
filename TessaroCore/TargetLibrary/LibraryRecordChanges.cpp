/*
 * Holds the small record changes from which a library edit is put together, along with its final
 * checks. They alter the project in memory and write no file. After the entries and relocations
 * have reached their final state, storeReleased derives the released places and export settings
 * from them, and verify then checks the outcome.
 */
#include "TargetLibrary/LibraryRecordChanges.h"

#include "Document/ProjectExportSettingsBuilders.h"
#include "Document/WholeSetExportError.h"
#include "Project/ProjectStore.h"
#include "SoundEditing/ProjectCombiEditorSources.h"
#include "SoundEditing/ProjectSoundEditorSources.h"
#include "Support/Files.h"
#include "Target/WholeSetReleases.h"

#include <algorithm>

namespace tessaro::LibraryRecordChanges {

// Programs and combis have separate lists, each kept sorted and free of duplicates, so adding an
// address twice leaves the list as it was after the first time.
void addRemoved(KronosProject& project, const PCGObjectAddress& address) {
    std::vector<PCGObjectAddress>& removed =
        address.kind == PCGObjectKind::program ? project.removedPrograms : project.removedCombis;
    removed.push_back(address);
    // Sorting has to come first, since std::unique removes only neighbouring duplicates.
    std::ranges::sort(removed);
    removed.erase(std::unique(removed.begin(), removed.end()), removed.end());
}

// The base ID is needed because a redirect may be stored without a source ID of its own.
bool aliases(const LibraryRedirect& redirect, const LibraryObjectID& object, const UUID& baseID) {
    return redirect.effectiveSource(baseID) == object.sourceID && redirect.original == object.address;
}

void dropEdits(KronosProject& project, const LibraryObjectID& object) {
    std::erase_if(project.soundEdits, [&](const SoundControlEdit& edit) {
        return edit.sourceID == object.sourceID && edit.address == object.address;
    });
    std::erase_if(project.combiEdits, [&](const CombiTimbreEdit& edit) {
        return edit.sourceID == object.sourceID && edit.address() == object.address;
    });
}

void dropRelocations(KronosProject& project, const PCGObjectAddress& original) {
    std::erase_if(project.libraryRelocations,
                  [&](const LibraryRelocation& relocation) { return relocation.original == original; });
}

// Hides a base sound completely: besides being listed as removed, it loses its edits, its
// relocation and the redirects standing for it. A caller that wants a redirect for this sound must
// add it afterwards.
void hideBaseSound(KronosProject& project, const UUID& baseID, const PCGObjectAddress& original) {
    const LibraryObjectID object{baseID, original};
    addRemoved(project, original);
    dropEdits(project, object);
    dropRelocations(project, original);
    std::erase_if(project.libraryRedirects,
                  [&](const LibraryRedirect& redirect) { return aliases(redirect, object, baseID); });
}

std::vector<PCGObjectAddress> storeReleased(KronosProject& project, const SourceVersion& base,
                                            std::set<PCGObjectAddress> released) {
    // Checked before anything is changed, since the export settings cannot be built without the
    // base's archive path.
    if (!base.archiveRelativePath) {
        throw WholeSetExportError::missingBase();
    }
    for (const LibraryEntry& entry : project.libraryEntries) {
        released.insert(entry.target);
    }
    // Runs after the entries were added, so a place that is the target of both an entry and a
    // relocation ends up not released.
    for (const LibraryRelocation& relocation : project.libraryRelocations) {
        released.erase(relocation.target);
    }
    std::vector<PCGObjectAddress> sorted(released.begin(), released.end());
    project.exportSettings = ProjectExportSettingsBuilders::forLibraryEdit(base, *base.archiveRelativePath,
                                                                           sorted, project.exportSettings);
    return sorted;
}

// Expects the settings from before storeReleased; without earlier settings, the secondary
// addresses count as empty.
void verify(const KronosProject& project, const std::vector<PCGObjectAddress>& released,
            const std::optional<ProjectExportSettings>& previous) {
    project.validate();
    ProjectSoundEditor::verify(project);
    ProjectCombiEditor::verify(project);
    WholeSetMergeSettings::validate(released, previous ? previous->secondaryAddresses
                                                       : std::vector<PCGSecondaryAddress>{},
                                    project);
}

// Reading is bounded by the store's document limit. The apply step uses this for both of its
// reads, so the bytes it compares were obtained in the same way.
Bytes readDocument(const std::filesystem::path& projectURL) {
    return readWholeFile(projectURL, ProjectStore::maximumDocumentBytes);
}

} // namespace tessaro::LibraryRecordChanges
