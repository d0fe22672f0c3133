/*
 * Turns uses of a library sound off by editing the project value it is given, without touching any
 * PCG. Slot uses go first and all at once: their ids are collected, then erased from the draft set
 * lists. The remaining uses are taken one by one against the source that holds their owner, a
 * timbre use through switchTimbreOff and a drum-track use through ProjectSoundEditor.
 */
#include "TargetLibrary/LibraryReferenceClearing.h"

#include "Document/CombiEditError.h"
#include "Document/DraftDependencyError.h"
#include "SoundEditing/ProjectSoundEditorSources.h"

#include <algorithm>
#include <cstddef>
#include <unordered_set>

namespace tessaro::LibraryEditor {

namespace {

// The three sizes belong together: 4802 + 16 * 188 = 7810, so sixteen timbre blocks end exactly at
// the record's last byte.
constexpr std::size_t kClearedCombiBytes = 7810;
constexpr std::size_t kClearedTimbresOffset = 4802;
constexpr std::size_t kClearedTimbreBytes = 188;

void removeSlotUses(const std::vector<LibraryReference>& references, KronosProject& project) {
    std::unordered_set<UUID> slotIDs;
    for (const LibraryReference& reference : references) {
        if (reference.slot) {
            slotIDs.insert(reference.slot->id);
        }
    }
    if (slotIDs.empty()) {
        return;
    }
    for (DraftSetlist& setlist : project.draftSetlists) {
        std::erase_if(setlist.slots, [&](const DraftSlot& slot) { return slotIDs.contains(slot.id); });
    }
}

void switchTimbreOff(const SourceVersion& version, const PCGObjectAddress& address, int timbre,
                     KronosProject& project) {
    const Bytes record = ProjectSoundEditor::record(version, address);
    // Only a combi has timbres; anything else names no block to hold the edit against.
    if (address.kind != PCGObjectKind::combi || record.size() != kClearedCombiBytes || timbre < 0 ||
        timbre >= 16) {
        // Raised before the project is touched, so a rejected timbre leaves the combi edits as
        // they were.
        throw CombiEditError::invalidEdit();
    }
    const auto matches = [&](const CombiTimbreEdit& edit) {
        return edit.sourceID == version.id && edit.bank == address.bankID && edit.index == address.index &&
               edit.timbre == timbre;
    };
    const auto existing = std::ranges::find_if(project.combiEdits, matches);
    // Starting from the stored edit keeps its other settings; the fields set below are the ones
    // this function decides.
    CombiTimbreEdit cleared = existing != project.combiEdits.end() ? *existing : CombiTimbreEdit{};
    cleared.sourceID = version.id;
    cleared.bank = address.bankID;
    cleared.index = address.index;
    cleared.timbre = timbre;
    // Timbre 15 starts at 4802 + 188 * 15 = 7622 and its block ends at 7810, which the size check
    // above allows.
    const auto block = record.begin() + static_cast<std::ptrdiff_t>(kClearedTimbresOffset +
                                                                    kClearedTimbreBytes * static_cast<std::size_t>(timbre));
    cleared.expectedTimbre.assign(block, block + static_cast<std::ptrdiff_t>(kClearedTimbreBytes));
    cleared.statusCode = 0;
    // Erasing invalidates `existing`, which is why its edit was copied first. Afterwards exactly
    // one edit remains for this timbre.
    std::erase_if(project.combiEdits, matches);
    project.combiEdits.push_back(std::move(cleared));
}

} // namespace

bool clearableOwner(const LibraryObjectID& owner, const KronosProject& project) {
    return std::ranges::any_of(project.sources,
                               [&](const SourceVersion& source) { return source.id == owner.sourceID; });
}

void clear(const std::vector<LibraryReference>& references, KronosProject& project) {
    removeSlotUses(references, project);
    for (const LibraryReference& reference : references) {
        // Slot uses are already gone, and their owner is the sound played, not a user to switch
        // off.
        if (reference.slot) {
            continue;
        }
        const auto version = std::ranges::find_if(
            project.sources, [&](const SourceVersion& source) { return source.id == reference.owner.sourceID; });
        if (version == project.sources.end()) {
            throw DraftDependencyError::missingSource();
        }
        // Copied, since the edits below change the project that holds it.
        const SourceVersion owner = *version;
        if (reference.timbre) {
            switchTimbreOff(owner, reference.owner.address, *reference.timbre, project);
        } else if (reference.drumTrack) {
            ProjectSoundEditor::switchDrumTrackOff(owner, reference.owner.address, project);
        }
    }
}

} // namespace tessaro::LibraryEditor
