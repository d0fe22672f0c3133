/*
 * Presents the project's slots to an analysis and converts the project to and from JSON. Library
 * entries count as one more set list after the drafts, and the copying and the pointing variant
 * keep the same order, so a position means the same slot in both. Writing happens here field by
 * field, while reading is left entirely to ProjectDocument.
 */
#include "Document/KronosProject.h"

#include "Document/ProjectDocument.h"
#include "Support/JSONCoding.h"

#include <algorithm>

namespace tessaro {

using nlohmann::json;

std::vector<DraftSetlist> KronosProject::analysisSetlists() const {
    std::vector<DraftSetlist> setlists = draftSetlists;
    if (!libraryEntries.empty()) {
        // The reference stays valid because nothing is appended to setlists after this.
        DraftSetlist& library =
            setlists.emplace_back(DraftSetlist{UUID::random(), kLibrarySetlistName, {}, {}});
        library.slots.reserve(libraryEntries.size());
        for (const LibraryEntry& entry : libraryEntries) {
            library.slots.push_back(entry.slot);
        }
    }
    return setlists;
}

std::vector<const DraftSlot*> KronosProject::analysisSlots() const {
    std::vector<const DraftSlot*> slots;
    slots.reserve(ProjectDocument::slotCount(*this) + libraryEntries.size());
    for (const DraftSetlist& setlist : draftSetlists) {
        for (const DraftSlot& slot : setlist.slots) {
            // The loops bind by reference so that this is the address of the project's own slot; a
            // loop copy would leave the pointer dangling.
            slots.push_back(&slot);
        }
    }
    for (const LibraryEntry& entry : libraryEntries) {
        slots.push_back(&entry.slot);
    }
    return slots;
}

std::unordered_set<UUID> KronosProject::analysisSlotIDs() const {
    std::unordered_set<UUID> ids;
    // Walks the pointers to avoid copying every slot. Slots sharing an id merge into one, so the
    // set can be smaller than the slot list.
    for (const DraftSlot* slot : analysisSlots()) {
        ids.insert(slot->id);
    }
    return ids;
}

void to_json(json& out, const KronosProject& project) {
    out = json{{"schemaVersion", project.schemaVersion},
               {"id", project.id},
               {"sources", project.sources},
               {"resources", project.resources},
               {"dependencies", project.dependencies},
               {"roots", project.roots},
               {"draftSetlists", project.draftSetlists},
               {"emptyTarget", project.emptyTarget},
               {"libraryEntries", project.libraryEntries},
               {"libraryRelocations", project.libraryRelocations},
               {"libraryRedirects", project.libraryRedirects},
               {"removedCombis", project.removedCombis},
               {"removedPrograms", project.removedPrograms},
               {"soundEdits", project.soundEdits},
               {"combiEdits", project.combiEdits}};
    JSONCoding::putOptional(out, "exportSettings", project.exportSettings);
    JSONCoding::putOptional(out, "fullSetBaseSourceID", project.fullSetBaseSourceID);
    JSONCoding::putOptional(out, "secondaryLibrary", project.secondaryLibrary);
    JSONCoding::putOptional(out, "exportReview", project.exportReview);
    JSONCoding::putOptional(out, "externalLibraryProfile", project.externalLibraryProfile);
}

void from_json(const json& in, KronosProject& project) {
    // If decoding throws, the assignment does not happen and project keeps its former value.
    project = ProjectDocument::decodeTree(in);
}

} // namespace tessaro
