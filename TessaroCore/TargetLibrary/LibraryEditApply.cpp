/*
 * Carries a previewed copy, move or delete over into the project's library records and commits the
 * result. Control runs through apply: the stored project must equal the previewed one, makePreview
 * runs again for the final target, moveSound or the copy step places the sound, and
 * replaceOccupant and hideBaseSound then settle what lay at the target. The steps share one
 * in-memory project, and the document is replaced only at the end, against the bytes read first.
 * The order matters, because who holds the target has to be looked up before the records change.
 */
#include "TargetLibrary/LibraryEditApply.h"

#include "Document/LibraryPhysicalAddress.h"
#include "Document/WholeSetExportError.h"
#include "Document/WholeSetMergeError.h"
#include "Document/WholeSetMergeSettings.h"
#include "Library/LibraryEditor.h"
#include "PCG/TargetPlanError.h"
#include "Project/ProjectRepository.h"
#include "Project/ProjectStore.h"
#include "Project/SourceFingerprint.h"
#include "Support/Cancellation.h"
#include "Support/RemovedTree.h"
#include "TargetLibrary/LibraryCopySource.h"
#include "TargetLibrary/LibraryRecordChanges.h"
#include "TargetLibrary/LibraryReferenceClearing.h"
#include "TargetLibrary/LibraryReferences.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <set>

namespace tessaro::LibraryEditor {

namespace fs = std::filesystem;
using namespace LibraryRecordChanges;

namespace {

constexpr const char* kBankTypeMismatch =
    "HD-1 und EXi benötigen einen passenden Banktyp. Bitte den vorgeschlagenen freien Platz verwenden.";
constexpr const char* kSoundStillUsed =
    "Der Klang wird noch verwendet. Bitte „Verwendungen deaktivieren und löschen“ wählen oder abbrechen.";

// A delete works on the sound's own place whatever the choice; otherwise freeSlot takes the
// preview's proposal and the other choices keep the target asked for. Callers receive a supported
// address or an exception, never an empty result.
PCGObjectAddress chosenTarget(const LibraryEditPreview& preview, LibraryConflictChoice choice) {
    std::optional<PCGObjectAddress> target;
    if (preview.request.mode == LibraryEditMode::remove) {
        target = preview.request.physicalSource;
    } else if (choice == LibraryConflictChoice::freeSlot) {
        target = preview.proposedFree;
    } else {
        target = preview.target;
    }
    if (!target || !target->isSupportedTarget()) {
        throw TargetPlanError::invalidAvailableAddress();
    }
    return *target;
}

// Moves the sound at the request's place to `target`; returns the moved sound.
LibraryObjectID moveSound(const LibraryEditPreview& preview, const LibraryEditPreview& fresh, KronosProject& project,
                     const UUID& baseID, const PCGObjectAddress& target) {
    const LibraryEditRequest& request = preview.request;
    if (!request.physicalSource) {
        throw WholeSetMergeError::stalePlan();
    }
    // Passing the fresh allocations lets the lookup find a sound that so far exists only as a
    // planned merge placement.
    const std::optional<LibraryObjectID> moving = identity(*request.physicalSource, project, std::optional(fresh.allocations));
    if (!moving || request.sourceID != moving->sourceID || moving->address != request.address) {
        throw WholeSetMergeError::stalePlan();
    }
    // A base sound is moved by a relocation keyed by its original address. The old relocation is
    // dropped first, so a sound moved from A to B and then to C keeps only A to C.
    if (moving->sourceID == baseID) {
        dropRelocations(project, moving->address);
        project.libraryRelocations.push_back({moving->address, target});
        return *moving;
    }
    const auto entry = std::ranges::find_if(project.libraryEntries,
                                            [&](const LibraryEntry& held) { return held.identity() == *moving; });
    // Only the entry's target changes. Its identity stays the same, so redirects that name this
    // sound remain valid.
    if (entry != project.libraryEntries.end()) {
        entry->target = target;
        return *moving;
    }
    // A sound the merge plans to place becomes an entry of its own; the base sound of the place it leaves
    // stays hidden, its uses following the moved sound.
    project.libraryEntries.push_back(
        LibraryEntry::make(moving->sourceID, moving->address, target, preview.sourceName));
    // hideBaseSound erases the redirects that alias the hidden sound, so the new redirect has to
    // be added after it.
    if (const std::optional<PCGObjectAddress> vacated = baselineOwner(project, *request.physicalSource)) {
        hideBaseSound(project, baseID, *vacated);
        project.libraryRedirects.push_back({std::nullopt, *vacated, *moving});
    }
    return *moving;
}

// The sound that held the target before, now gone: its records dropped, its aliases moved to `placed`.
void replaceOccupant(KronosProject& project, const UUID& baseID, const LibraryObjectID& occupant,
                     const std::optional<LibraryObjectID>& placed) {
    // A base sound is not a library entry, so it is listed as removed and loses its edits and
    // relocation; a sound of another source goes by erasing its entry.
    if (occupant.sourceID == baseID) {
        addRemoved(project, occupant.address);
        dropEdits(project, occupant);
        dropRelocations(project, occupant.address);
    } else {
        std::erase_if(project.libraryEntries,
                      [&](const LibraryEntry& entry) { return entry.identity() == occupant; });
    }
    // Without a successor, as in a delete, redirects leading to the occupant and redirects
    // standing for it are both dropped, so none points to a sound that is gone.
    if (!placed) {
        std::erase_if(project.libraryRedirects, [&](const LibraryRedirect& redirect) {
            return redirect.replacement == occupant || aliases(redirect, occupant, baseID);
        });
        return;
    }
    // Existing redirects are pointed straight at the new sound, which avoids chains: X to occupant
    // becomes X to placed, and occupant to placed is added below.
    for (LibraryRedirect& redirect : project.libraryRedirects) {
        if (redirect.replacement == occupant) {
            redirect.replacement = *placed;
        }
    }
    // Older aliases of the occupant go before the new one is added, so one redirect remains for
    // its identity.
    std::erase_if(project.libraryRedirects,
                  [&](const LibraryRedirect& redirect) { return aliases(redirect, occupant, baseID); });
    project.libraryRedirects.push_back({occupant.sourceID, occupant.address, *placed});
}

// Works out the released places after the edit, starting from those stored now. A move from P to Q
// adds P and takes out Q, a delete adds the deleted place, and a copy takes out its target. The
// move case reads physicalSource unchecked, which relies on moveSound having thrown already when
// it is absent.
std::set<PCGObjectAddress> releasedAfter(const KronosProject& project, const LibraryEditRequest& request,
                                         const PCGObjectAddress& target) {
    const std::vector<PCGObjectAddress> stored = WholeSetMergeSettings::released(project);
    std::set<PCGObjectAddress> released(stored.begin(), stored.end());
    switch (request.mode) {
    case LibraryEditMode::move:
        released.insert(*request.physicalSource);
        released.erase(target);
        break;
    case LibraryEditMode::remove:
        released.insert(target);
        break;
    case LibraryEditMode::copy:
        released.erase(target);
        break;
    }
    return released;
}

} // namespace

void apply(const LibraryEditPreview& preview, LibraryConflictChoice choice, const fs::path& projectURL) {
    const LibraryEditRequest& request = preview.request;
    // These bytes serve three times: to load the project, to detect a change just before the
    // commit, and as the contents the commit expects.
    const Bytes starting = readDocument(projectURL);
    KronosProject project = ProjectStore::load(starting, projectURL);
    if (project != preview.expected) {
        throw WholeSetMergeError::stalePlan();
    }
    const SourceVersion baseVersion = base(project);
    if (!baseVersion.pcgLocationHint) {
        throw WholeSetExportError::missingBase();
    }
    const PCGObjectAddress target = chosenTarget(preview, choice);
    if (request.mode == LibraryEditMode::move && request.physicalSource == target) {
        return;
    }

    // The previewed placements are reused only while the proof matches; otherwise makePreview gets
    // none and plans them again.
    const bool proofMatched = preview.allocationProof && preview.allocationProof->matches(project);
    // A delete passes no target because makePreview then inspects the physical source. No copy
    // project is passed either, since the copy step below receives the user's own preview.
    const LibraryEditPreview fresh =
        makePreview(request, request.mode == LibraryEditMode::remove ? std::nullopt : std::optional(target),
                    project, std::nullopt,
                    proofMatched ? std::optional(preview.allocations) : std::nullopt);
    // Checked a second time because a source may have changed while makePreview was working with
    // the reused placements.
    if (proofMatched && !preview.allocationProof->matches(project)) {
        throw WholeSetMergeError::stalePlan();
    }
    if (!fresh.compatible) {
        throw WholeSetMergeError::blocked(kBankTypeMismatch);
    }
    // The uses come from the fresh preview, so the decision does not rest on the list the user
    // saw.
    if (request.mode == LibraryEditMode::remove && !fresh.references.empty() &&
        choice != LibraryConflictChoice::clearReferences) {
        throw WholeSetMergeError::blocked(kSoundStillUsed);
    }
    // This choice is not tied to deletes: for a copy or move it clears the uses found for the
    // sound at the target.
    if (choice == LibraryConflictChoice::clearReferences) {
        clear(fresh.references, project);
    }
    // Kept aside because storeReleased overwrites the export settings, while verify needs the
    // secondary addresses of the earlier ones.
    const std::optional<ProjectExportSettings> previous = project.exportSettings;
    // Both lookups have to happen before the records change; afterwards the target would lead to
    // the sound just placed.
    const std::optional<LibraryObjectID> occupant = identity(target, project, std::optional(fresh.allocations));
    const std::optional<PCGObjectAddress> baseUnderTarget = baselineOwner(project, target);
    const UUID& baseID = baseVersion.id;

    std::optional<LibraryObjectID> placed;
    // The clone archive a copy made stays only once the project naming it is committed.
    std::optional<RemovedTree> cloneFolder;
    switch (request.mode) {
    case LibraryEditMode::copy: {
        const LibraryCopy copy = copyIntoLibrary(preview, project, target, projectURL);
        cloneFolder.emplace(copy.cloneFolder);
        placed = copy.placed;
        break;
    }
    case LibraryEditMode::move:
        placed = moveSound(preview, fresh, project, baseID, target);
        break;
    case LibraryEditMode::remove:
        break;
    }

    // In a delete placed is empty and therefore differs from the occupant, so the deleted sound is
    // handled here as well.
    if (occupant && placed != occupant) {
        replaceOccupant(project, baseID, *occupant, placed);
    }
    // A base sound can belong to the target without being its visible occupant, for example when a
    // library entry lies over it. It is then hidden and redirected to the placed sound. A base
    // occupant was already dealt with above, and a placed base sound hides nothing here.
    if ((!occupant || occupant->sourceID != baseID) && baseUnderTarget && placed && placed->sourceID != baseID) {
        hideBaseSound(project, baseID, *baseUnderTarget);
        project.libraryRedirects.push_back({baseID, *baseUnderTarget, *placed});
    }

    const std::vector<PCGObjectAddress> released =
        storeReleased(project, baseVersion, releasedAfter(project, request, target));
    verify(project, released, previous);
    SourceFingerprint::verify(baseVersion, *baseVersion.pcgLocationHint);
    if (readDocument(projectURL) != starting) {
        throw WholeSetMergeError::stalePlan();
    }
    // Last point at which a cancellation stops the edit with the project document still unwritten.
    throwIfCancelled();
    ProjectRepository::replaceExpectingContents(project, projectURL, starting);
    if (cloneFolder) {
        cloneFolder->keep();
    }
}

} // namespace tessaro::LibraryEditor
