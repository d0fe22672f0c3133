/*
 * Gives one set-list slot a source version of its own and carries over the edits and staged
 * resources its combi needs. The in-place create does the work on a project in memory: it archives
 * and proves the parent source, clones the archive under a new id, copies edits and resources,
 * repoints the slot and verifies the result. The other create wraps it with loading and a commit
 * guarded by the document's first bytes. In both, a RemovedTree removes the new archive on any
 * exit before keep is called, so each calls keep only once its own work has succeeded.
 */
#include "SoundEditing/ProjectCombiVariantCreation.h"

#include "Document/CombiVariantError.h"
#include "Document/DraftSlotOrigin.h"
#include "Document/ProjectCombiVariant.h"
#include "Document/ProjectError.h"
#include "PCG/PCGChunkReader.h"
#include "PCG/PCGCombiReader.h"
#include "Project/ProjectRepository.h"
#include "Project/ProjectSourceArchive.h"
#include "Project/ProjectStore.h"
#include "Slots/PCGSlotEditValidator.h"
#include "Slots/ProjectSlotBatchEditor.h"
#include "SoundEditing/ProjectCombiEditorSources.h"
#include "Support/Cancellation.h"
#include "Support/Files.h"
#include "Support/Paths.h"
#include "Support/RemovedTree.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace tessaro::ProjectCombiVariant {

namespace {

namespace fs = std::filesystem;

// Looks for the slot only within the named set list. The reference points into the project's
// lists, so it must not be held while set lists or slots are added or removed.
DraftSlot& variantSlotIn(KronosProject& project, const UUID& setlistID, const UUID& slotID) {
    const auto setlist =
        std::find_if(project.draftSetlists.begin(), project.draftSetlists.end(),
                     [&](const DraftSetlist& candidate) { return candidate.id == setlistID; });
    if (setlist == project.draftSetlists.end()) {
        throw ProjectError::missingDraftSlot();
    }
    const auto slot = std::find_if(setlist->slots.begin(), setlist->slots.end(),
                                   [&](const DraftSlot& candidate) { return candidate.id == slotID; });
    if (slot == setlist->slots.end()) {
        throw ProjectError::missingDraftSlot();
    }
    return *slot;
}

// The parent must still be what the slot was taken from: its PCG holds the slot's original record, the
// slot differs from it only where the slot editor may change it, and the combi can be read. The file is
// read and parsed once for all three.
void proveParentIntact(const DraftSlot& slot, const fs::path& pcg, const PCGObjectAddress& combi) {
    const PCGFile file = PCGChunkReader::read(pcg);
    const DraftSlot original = DraftSlotOrigin::original(slot, pcg, ByteView(file.data));
    PCGSlotEditValidator::validate(original, slot);
    // The timbres are not used; the call is there for the error it raises when the combi cannot be
    // read.
    PCGCombiReader::timbres(file.root, file.data, combi.bankID, combi.index);
}

// The copies keep their address and expected bytes and change only the source id, which works
// because the variant's archive holds the same files. They are collected first and appended
// afterwards, since growing a list while looping over it would invalidate the loop.
void copyEdits(KronosProject& project, const UUID& parent, const UUID& variant,
               const PCGObjectAddress& combi) {
    std::vector<CombiTimbreEdit> timbres;
    for (const CombiTimbreEdit& edit : project.combiEdits) {
        if (edit.sourceID == parent && edit.bank == combi.bankID && edit.index == combi.index) {
            timbres.push_back(edit);
            timbres.back().sourceID = variant;
        }
    }
    project.combiEdits.insert(project.combiEdits.end(), timbres.begin(), timbres.end());
    // The variant's timbres play the programs of the variant's own copy of the source, so the program
    // edits come along.
    std::vector<SoundControlEdit> sounds;
    for (const SoundControlEdit& edit : project.soundEdits) {
        // Takes the sound edits of all the parent's programs, but of combis only the one the slot
        // plays.
        if (edit.sourceID == parent &&
            (edit.address.kind == PCGObjectKind::program || edit.address == combi)) {
            sounds.push_back(edit);
            sounds.back().sourceID = variant;
        }
    }
    project.soundEdits.insert(project.soundEdits.end(), sounds.begin(), sounds.end());
}

} // namespace

fs::path archiveFolder(const UUID& variant, const fs::path& projectURL) {
    // The path is made absolute first, because a bare "project.json" has an empty parent path. For
    // "/a/project.json" the folder is "/a/Sources/<id>", provided "/a" resolves to itself.
    return Paths::resolved(fs::absolute(projectURL).parent_path()) / "Sources" / variant.toString();
}

UUID create(const UUID& slotID, const UUID& setlistID, const UUID& expectedSourceID,
            const fs::path& projectURL, KronosProject& project, const ExportFolderKinds& exportFolders) {
    // The slot is found again after each change of the set lists; the steps below change other lists.
    const DraftSlot slot = variantSlotIn(project, setlistID, slotID);
    // The caller decided on the basis of this source; if the slot has moved to another one since,
    // for instance to a variant, nothing is archived.
    if (slot.sourceID != expectedSourceID) {
        throw CombiVariantError::staleProject();
    }
    const PCGObjectAddress combi = address(slot);
    const auto parent = std::find_if(project.sources.begin(), project.sources.end(),
                                     [&](const SourceVersion& source) { return source.id == slot.sourceID; });
    if (parent == project.sources.end()) {
        throw ProjectError::missingSource();
    }
    const SourceVersion captured = ProjectSourceArchive::capture(*parent, projectURL, true, exportFolders);
    if (!captured.pcgLocationHint) {
        throw CombiVariantError::invalidOrigin();
    }
    // Comes before the first change to the project, so a parent that fails the proof leaves it
    // untouched.
    proveParentIntact(slot, *captured.pcgLocationHint, combi);
    *parent = captured;

    const UUID variantID = UUID::random();
    SourceVersion variant =
        ProjectSourceArchive::cloneIdentity(captured, variantID, projectURL, exportFolders);
    // From here on, any error below removes the cloned folder again.
    RemovedTree variantArchive(archiveFolder(variantID, projectURL));
    variant.combiVariant = CombiVariantOrigin{captured.id, combi};
    // May reallocate the list and invalidate parent; the steps below therefore use captured.
    project.sources.push_back(std::move(variant));
    copyEdits(project, captured.id, variantID, combi);
    // slot is the copy taken at the start and still names the parent, which is how the staged
    // resources are found.
    cloneStagedRoot(slot, variantID, project);
    variantSlotIn(project, setlistID, slotID).sourceID = variantID;
    // Runs last, so that it covers the variant with its copied edits as well as the parent.
    ProjectCombiEditor::verify(project);
    variantArchive.keep();
    return variantID;
}

UUID create(const UUID& slotID, const UUID& setlistID, const UUID& expectedSourceID,
            const fs::path& projectURL, const ExportFolderKinds& exportFolders) {
    const Bytes before = readWholeFile(projectURL, ProjectStore::maximumDocumentBytes);
    // Loaded from the bytes read, so that the second read below compares against what was changed.
    KronosProject project = ProjectStore::load(before, projectURL);
    const UUID variant = create(slotID, setlistID, expectedSourceID, projectURL, project, exportFolders);
    // The inner create has already released its own guard, so this one takes over the archive
    // until the commit is done.
    RemovedTree variantArchive(archiveFolder(variant, projectURL));
    if (readWholeFile(projectURL, ProjectStore::maximumDocumentBytes) != before) {
        throw CombiVariantError::staleProject();
    }
    throwIfCancelled();
    ProjectRepository::replaceExpectingContents(project, projectURL, before);
    // Only after the commit: from now on the stored document refers to the archive.
    variantArchive.keep();
    return variant;
}

void cloneStagedRoot(const DraftSlot& slot, const UUID& newSource, KronosProject& project) {
    const ProjectSlotBatchEditor::SampleLink link = ProjectSlotBatchEditor::sampleLink(slot, project);
    if (link.root == nullptr) {
        return;
    }
    // Copied out of link, because the lists of the project change below and pointers into them
    // would not survive that.
    const UUID slotResourceID = link.resource->id;
    const ProjectRoot movedRoot = *link.root;
    const std::unordered_set<UUID> needed = project.resourcesNeeded(movedRoot.id);

    std::unordered_map<UUID, UUID> cloneOf;
    std::vector<Resource> clones;
    for (const Resource& resource : project.resources) {
        // Needed resources of other sources are not cloned; the clones go on sharing them.
        if (needed.contains(resource.id) && resource.sourceID == slot.sourceID) {
            Resource clone = resource;
            clone.id = UUID::random();
            clone.sourceID = newSource;
            // The original keeps its pin, so the two do not name the same target address.
            clone.pinnedTargetAddress.reset();
            cloneOf.emplace(resource.id, clone.id);
            clones.push_back(std::move(clone));
        }
    }
    std::vector<Dependency> dependencies;
    for (const Dependency& dependency : project.dependencies) {
        // Only dependencies owned by a cloned resource are copied. If A and B are cloned and C is
        // not, A needing B gives a link between the two clones, A needing C gives the clone of A
        // needing C itself, and C needing A gives nothing new.
        const auto owner = cloneOf.find(dependency.ownerID);
        if (owner == cloneOf.end()) {
            continue;
        }
        const auto required = cloneOf.find(dependency.requiredID);
        dependencies.push_back(
            {owner->second, required == cloneOf.end() ? dependency.requiredID : required->second});
    }
    project.resources.insert(project.resources.end(), clones.begin(), clones.end());
    project.dependencies.insert(project.dependencies.end(), dependencies.begin(), dependencies.end());
    std::erase_if(project.roots, [&](const ProjectRoot& root) { return root.id == movedRoot.id; });
    // at throws if the slot's resource was not cloned, so this relies on that resource belonging
    // to the slot's source and being reached from its root. The role carries over from the removed
    // root.
    project.roots.push_back({UUID::random(), cloneOf.at(slotResourceID), movedRoot.role});
}

} // namespace tessaro::ProjectCombiVariant
