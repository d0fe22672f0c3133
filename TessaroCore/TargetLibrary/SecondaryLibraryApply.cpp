/*
 * Turns a previewed wave-sequence or drum-kit edit into a changed project document. The work
 * happens on a loaded project and a local copy of its secondary library state, which goes back
 * into the project before validation; the document itself is written last. The slot's occupant and
 * base owner are looked up before the state changes, and the requested object is placed before the
 * occupant is displaced, because the redirects must name what took the slot.
 */
#include "TargetLibrary/SecondaryLibraryApply.h"

#include "Document/WholeSetMergeError.h"
#include "Document/WholeSetMergeSettings.h"
#include "Library/LibraryEditor.h"
#include "PCG/TargetPlanError.h"
#include "Project/ProjectRepository.h"
#include "Project/ProjectStore.h"
#include "Project/SourceFingerprint.h"
#include "Samples/FingerprintError.h"
#include "Slots/PCGWorkingSetImport.h"
#include "Support/Cancellation.h"
#include "Support/SourceArchiveError.h"
#include "Target/WholeSetReleases.h"
#include "TargetLibrary/LibraryCopySource.h"
#include "TargetLibrary/LibraryRecordChanges.h"

#include <algorithm>
#include <memory>
#include <set>
#include <tuple>

namespace tessaro::SecondaryLibraryEditor {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kResourceStillUsed =
    "Diese Ressource wird noch verwendet. Verwendungen zuerst deaktivieren oder abbrechen.";
// Used for uses without a resource, which give switchOffUses nothing to store as a disabled use.
constexpr std::string_view kDynamicUsesNotCleared = "Dynamische Klangquellenwechsel zuerst in Aufgaben und "
                                                    "Lösungen prüfen. Sie werden nicht geraten oder "
                                                    "stillschweigend abgeschaltet.";

// Released wave-sequence and drum-kit slots as stored: drum kits first (by kind text), each by flat number.
struct ReleasedOrder {
    // Bank and index come last so that different addresses sharing a flat number stay apart in the
    // set, which drops an address when neither sorts before the other.
    bool operator()(const PCGSecondaryAddress& left, const PCGSecondaryAddress& right) const {
        return std::make_tuple(toString(left.kind), left.numericIndex(), left.bank, left.index) <
               std::make_tuple(toString(right.kind), right.numericIndex(), right.bank, right.index);
    }
};

// A remove acts on the object's own slot whatever the choice. A copy or move takes the proposed
// free slot for freeSlot and the previewed target for any other choice, clearReferences included.
PCGSecondaryAddress slotActedOn(const SecondaryLibraryPreview& preview, LibraryConflictChoice choice) {
    std::optional<PCGSecondaryAddress> slot;
    if (preview.request.mode == LibraryEditMode::remove) {
        slot = preview.request.physicalSource;
    } else if (choice == LibraryConflictChoice::freeSlot) {
        slot = preview.proposedFree;
    } else {
        slot = preview.target;
    }
    if (!slot) {
        throw TargetPlanError::invalidAvailableAddress();
    }
    return *slot;
}

// Checks the whole list before recording anything, so one dynamic use blocks the edit with the
// state untouched and the loop can dereference each resource. An owner that reads the same
// resource in two zones has two uses but gets one disabled entry.
void switchOffUses(const std::vector<SecondaryLibraryUse>& uses, SecondaryLibraryState& state) {
    if (std::ranges::any_of(uses, [](const SecondaryLibraryUse& use) { return !use.resource; })) {
        throw WholeSetMergeError::blocked(std::string(kDynamicUsesNotCleared));
    }
    for (const SecondaryLibraryUse& use : uses) {
        const SecondaryDisabledUse disabled{use.owner, *use.resource};
        if (std::ranges::find(state.disabledUses, disabled) == state.disabledUses.end()) {
            state.disabledUses.push_back(disabled);
        }
    }
}

void addRemovedSecondary(SecondaryLibraryState& state, const PCGSecondaryAddress& address) {
    if (std::ranges::find(state.removed, address) == state.removed.end()) {
        state.removed.push_back(address);
    }
}

// Matches by the base address, not by the slot, so it finds the relocation wherever the object had
// been moved to.
void dropSecondaryRelocations(SecondaryLibraryState& state, const PCGSecondaryAddress& original) {
    std::erase_if(state.relocations, [&](const SecondaryLibraryRelocation& relocation) {
        return relocation.original == original;
    });
}

// Points `slot` at `placed`: the entry of an added object follows it, a new entry when it has none.
void placeEntry(SecondaryLibraryState& state, const SecondaryLibraryID& placed,
                const PCGSecondaryAddress& slot) {
    const auto entry = std::ranges::find(state.entries, placed, &SecondaryLibraryEntry::identity);
    if (entry != state.entries.end()) {
        entry->target = slot;
    } else {
        state.entries.push_back({UUID::random(), placed, slot});
    }
}

// The occupant of the slot is gone; its uses follow `placed` when something took its slot.
void displace(SecondaryLibraryState& state, const SecondaryLibraryID& occupant,
              const std::optional<SecondaryLibraryID>& placed) {
    // A base object has no entry to erase, so it is listed as removed instead and loses its
    // relocation. An object of another source leaves by dropping its entry.
    if (occupant.sourceID == state.baseSourceID) {
        addRemovedSecondary(state, occupant.address);
        dropSecondaryRelocations(state, occupant.address);
    } else {
        std::erase_if(state.entries,
                      [&](const SecondaryLibraryEntry& entry) { return entry.identity == occupant; });
    }
    // With nothing in the slot there is no destination left, so redirects that start or end at the
    // occupant go too.
    if (!placed) {
        std::erase_if(state.redirects, [&](const SecondaryLibraryRedirect& redirect) {
            return redirect.original == occupant || redirect.replacement == occupant;
        });
        return;
    }
    // Keeps redirects one step long. With A to B stored and C displacing B, A is pointed straight
    // at C here, and B to C is added below.
    for (SecondaryLibraryRedirect& redirect : state.redirects) {
        if (redirect.replacement == occupant) {
            redirect.replacement = *placed;
        }
    }
    // Clearing the occupant's older redirects first leaves one redirect for it after the push.
    std::erase_if(state.redirects,
                  [&](const SecondaryLibraryRedirect& redirect) { return redirect.original == occupant; });
    state.redirects.push_back({occupant, *placed});
}

// Rebuilds the stored list through an ordered set, so it comes back sorted and without duplicates.
// Without export settings there is no list to keep.
void keepReleasedInStep(KronosProject& project, const SecondaryLibraryRequest& request,
                        const PCGSecondaryAddress& slot) {
    if (!project.exportSettings) {
        return;
    }
    std::vector<PCGSecondaryAddress>& stored = project.exportSettings->secondaryAddresses;
    std::set<PCGSecondaryAddress, ReleasedOrder> released(stored.begin(), stored.end());
    switch (request.mode) {
    case LibraryEditMode::move:
        if (request.physicalSource) {
            released.insert(*request.physicalSource);
        }
        released.erase(slot);
        break;
    case LibraryEditMode::remove:
        released.insert(slot);
        break;
    case LibraryEditMode::copy:
        released.erase(slot);
        break;
    }
    const SecondaryLibraryState& state = *project.secondaryLibrary;
    // Slots of entries go back on the list, and relocation targets come off last, so they win. A
    // copy to slot 7 erases 7 above and gets it back here through its new entry, while a base
    // object moved to 7 leaves it off.
    for (const SecondaryLibraryEntry& entry : state.entries) {
        released.insert(entry.target);
    }
    for (const SecondaryLibraryRelocation& relocation : state.relocations) {
        released.erase(relocation.target);
    }
    stored.assign(released.begin(), released.end());
}

} // namespace

void apply(const SecondaryLibraryPreview& preview, LibraryConflictChoice choice, const fs::path& projectURL) {
    const SecondaryLibraryRequest& request = preview.request;
    // These bytes serve twice: the project is parsed from them, and the final replace expects the
    // document still to hold them.
    const Bytes starting = LibraryRecordChanges::readDocument(projectURL);
    KronosProject project = ProjectStore::load(starting, projectURL);
    if (project != preview.expected) {
        throw WholeSetMergeError::stalePlan();
    }
    const PCGSecondaryAddress slot = slotActedOn(preview, choice);
    // Sits after the stale check, so an outdated preview is reported even for a move that would
    // change nothing.
    if (request.mode == LibraryEditMode::move && request.physicalSource == slot) {
        return;
    }
    // Computed again because the choice can lead to another slot than the one previewed; its
    // references and copies feed the steps below. A remove passes no slot, as its object is named
    // by the request.
    const SecondaryLibraryPreview fresh = SecondaryLibraryEditor::preview(
        request, request.mode == LibraryEditMode::remove ? std::nullopt : std::optional(slot), project);
    if (fresh.sourceFingerprint != preview.sourceFingerprint) {
        throw SourceArchiveError::changed();
    }
    SecondaryLibraryState state = project.secondaryLibrary
                                      ? *project.secondaryLibrary
                                      : SecondaryLibraryState{LibraryEditor::base(project).id};
    // These two can differ: an added object may sit in a slot that the state still assigns to a
    // base object. The block after the displacement handles that case.
    const std::optional<SecondaryLibraryID> occupant = owner(slot, project, fresh.copies);
    const std::optional<PCGSecondaryAddress> baseOwner = state.baselineOwner(slot);

    if (request.mode == LibraryEditMode::remove && !fresh.references.empty() &&
        choice != LibraryConflictChoice::clearReferences) {
        throw WholeSetMergeError::blocked(std::string(kResourceStillUsed));
    }
    // Not limited to removes: a copy or move with this choice also switches off the uses found by
    // the fresh preview.
    if (choice == LibraryConflictChoice::clearReferences) {
        switchOffUses(fresh.references, state);
    }

    std::optional<SecondaryLibraryID> placed;
    // The clone folder a copy made stays only once the project naming it is committed.
    std::unique_ptr<RemovedTree> cloneFolder;
    switch (request.mode) {
    case LibraryEditMode::move: {
        const std::optional<SecondaryLibraryID> moving =
            request.physicalSource ? owner(*request.physicalSource, project, fresh.copies) : std::nullopt;
        if (!moving) {
            throw WholeSetMergeError::stalePlan();
        }
        // The old relocation goes before the new one is added. A base object moved from 3 to 7 and
        // later to 9 therefore keeps a single relocation, 3 to 9.
        if (moving->sourceID == state.baseSourceID) {
            dropSecondaryRelocations(state, moving->address);
            state.relocations.push_back({moving->address, slot});
        } else {
            placeEntry(state, *moving, slot);
        }
        placed = moving;
        break;
    }
    case LibraryEditMode::copy: {
        std::optional<SourceVersion> version;
        if (request.sourceID) {
            const auto found = std::ranges::find(project.sources, *request.sourceID, &SourceVersion::id);
            if (found != project.sources.end()) {
                version = *found;
            }
        }
        // A source id that the project does not list is treated like an absent one: the source is
        // described from the request's path and cloned as new.
        const bool newSource = !version;
        if (newSource) {
            version = PCGWorkingSetImport::describedSource(fs::path(request.sourcePath));
        }
        // Every copy gets a source version of its own, also one of a project source.
        LibraryEditor::ClonedSource cloned = LibraryEditor::cloneSource(*version, newSource, projectURL);
        // Taken over before the project changes, so a throw in any later step still cleans the
        // folder up.
        cloneFolder = std::move(cloned.folder);
        project.sources.push_back(cloned.clone);
        // The clone's id with the unchanged address forms the identity, so two copies of one
        // object stay distinct.
        placed = SecondaryLibraryID{cloned.clone.id, request.address};
        state.entries.push_back({UUID::random(), *placed, slot});
        break;
    }
    case LibraryEditMode::remove:
        break;
    }

    // An occupant equal to the placed object already holds the slot; displacing it would undo the
    // placement. For a remove, placed is empty and the occupant is displaced without a successor.
    if (occupant && occupant != placed) {
        displace(state, *occupant, placed);
    }
    // Runs when an object of another source lands on a slot whose base object is not the current
    // occupant. That base object is marked removed and redirected to the newcomer, so its uses
    // follow too.
    if ((!occupant || occupant->sourceID != state.baseSourceID) && baseOwner && placed &&
        placed->sourceID != state.baseSourceID) {
        const SecondaryLibraryID hidden{state.baseSourceID, *baseOwner};
        addRemovedSecondary(state, *baseOwner);
        std::erase_if(state.redirects,
                      [&](const SecondaryLibraryRedirect& redirect) { return redirect.original == hidden; });
        state.redirects.push_back({hidden, *placed});
    }
    // Must precede the next call, which dereferences the project's secondary library and reads its
    // entries and relocations.
    project.secondaryLibrary = std::move(state);
    keepReleasedInStep(project, request, slot);

    project.validate();
    WholeSetMergeSettings::validate(WholeSetMergeSettings::released(project),
                                    project.exportSettings ? project.exportSettings->secondaryAddresses
                                                           : std::vector<PCGSecondaryAddress>{},
                                    project);
    // Includes the clone added above. Sources without a PCG path have no file to compare and are
    // passed over.
    for (const SourceVersion& source : project.sources) {
        if (source.pcgLocationHint && SourceFingerprint::calculate(SourceFingerprint::metadataFiles(
                                          *source.pcgLocationHint)) != source.metadataFingerprint) {
            throw FingerprintError::sourceChanged();
        }
    }
    // Placed right before the write, so a cancel noticed here leaves the document unchanged and
    // the clone folder is cleaned up.
    throwIfCancelled();
    ProjectRepository::replaceExpectingContents(project, projectURL, starting);
    if (cloneFolder) {
        cloneFolder->keep();
    }
}

} // namespace tessaro::SecondaryLibraryEditor
