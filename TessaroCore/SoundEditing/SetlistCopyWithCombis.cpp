/*
 * Copies a set list over another and gives the copy's combi slots their own combi variants, so
 * that the copy no longer shares them with the original. The copy and its variants are staged in a
 * local project, both editors verify the result, and commitChanged stores it against the expected
 * state. Archive folders made on the way are held by guards until the commit has succeeded.
 */
#include "SoundEditing/SetlistCopyWithCombis.h"

#include "Document/LibraryRecords.h"
#include "Document/ProjectCombiVariant.h"
#include "PCG/PCGSetListLayout.h"
#include "SoundEditing/ProjectCombiEditorSources.h"
#include "SoundEditing/ProjectCombiVariantCreation.h"
#include "SoundEditing/ProjectSoundEditorSources.h"
#include "Support/Cancellation.h"
#include "Support/RemovedTree.h"

#include <algorithm>
#include <list>
#include <utility>
#include <vector>

namespace tessaro::ProjectSetlistEditor {

namespace {

namespace fs = std::filesystem;

// A slot too short to hold the control byte gives false and is therefore handled as a combi slot.
bool playsProgramOrSong(const DraftSlot& slot) {
    namespace Control = PCGSetListLayout::SlotControl;
    return slot.rawSlot.size() > PCGSetListLayout::kSlotControlOffset &&
           (slot.rawSlot[PCGSetListLayout::kSlotControlOffset] & Control::kKindMask) != Control::kCombiKind;
}

// The copy's combi slots, in their order, each given the variant of its source and combi: the first of
// a pair gets a new one, later ones share it. Returns the archives of the variants made.
std::list<RemovedTree> makeVariants(KronosProject& project, const UUID& copyID, const fs::path& projectURL,
                                    const ExportFolderKinds& exportFolders) {
    std::list<RemovedTree> archives;
    std::vector<std::pair<LibraryObjectID, UUID>> variants;
    // Looked up anew on each use, because creating or cloning a variant changes the project and
    // could leave a kept reference dangling. The set list must be present, as the result is
    // dereferenced unchecked.
    const auto copy = [&]() -> DraftSetlist& {
        return *std::find_if(project.draftSetlists.begin(), project.draftSetlists.end(),
                             [&](const DraftSetlist& setlist) { return setlist.id == copyID; });
    };
    const std::size_t count = copy().slots.size();
    for (std::size_t index = 0; index < count; ++index) {
        throwIfCancelled();
        const DraftSlot slot = copy().slots[index];
        if (playsProgramOrSong(slot)) {
            continue;
        }
        const LibraryObjectID key{slot.sourceID, ProjectCombiVariant::address(slot)};
        const auto made = std::find_if(variants.begin(), variants.end(),
                                       [&](const auto& entry) { return entry.first == key; });
        // For slots playing combis X, Y, X, create runs twice and the third slot is pointed at the
        // first variant.
        if (made != variants.end()) {
            ProjectCombiVariant::cloneStagedRoot(slot, made->second, project);
            copy().slots[index].sourceID = made->second;
            continue;
        }
        const UUID variant =
            ProjectCombiVariant::create(slot.id, copyID, slot.sourceID, projectURL, project, exportFolders);
        archives.emplace_back(ProjectCombiVariant::archiveFolder(variant, projectURL));
        variants.emplace_back(key, variant);
    }
    return archives;
}

} // namespace

KronosProject apply(const CopyWithCombis& action, const fs::path& projectURL, const KronosProject& expected,
                    const ExportFolderKinds& exportFolders) {
    const Copy copy{action.setlist, action.replacing};
    // A set list copied onto itself goes through the plain copy action, and no variants are made.
    if (copy.setlist == copy.replacing) {
        return apply(Action(copy), projectURL, expected);
    }
    KronosProject project = expected;
    change(project, copy);
    std::list<RemovedTree> archives = makeVariants(project, copy.replacing, projectURL, exportFolders);
    ProjectCombiEditor::verify(project);
    ProjectSoundEditor::verify(project);
    KronosProject committed = commitChanged(std::move(project), projectURL, expected);
    // Reached only once the commit has returned; a throw earlier destroys the guards without
    // keep().
    for (RemovedTree& archive : archives) {
        archive.keep();
    }
    return committed;
}

} // namespace tessaro::ProjectSetlistEditor
