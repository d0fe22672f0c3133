/*
 * Computes what a copy, move or delete would meet, without changing the project. makePreview
 * checks that the request still fits the project and the files on disk, reads the sound's PCG and
 * the base's PCG, and from them derives compatibility, free places, the occupant's name and the
 * uses. The merge placements are settled first, because the ownership check, the free set, the
 * occupant's name and the reference index all depend on them. preview wraps this with an
 * allocation proof taken before and after, so that the apply step can tell whether the placements
 * may be reused.
 */
#include "TargetLibrary/LibraryEditPreview.h"

#include "Document/DraftDependencyError.h"
#include "Document/LibraryPhysicalAddress.h"
#include "Document/ProjectSoundName.h"
#include "Document/WholeSetExportError.h"
#include "Document/WholeSetMergeError.h"
#include "Document/WholeSetMergeSettings.h"
#include "Library/LibraryEditor.h"
#include "PCG/TargetPlanError.h"
#include "Project/SourceFingerprint.h"
#include "Samples/FingerprintError.h"
#include "Support/SourceArchiveError.h"

#include <algorithm>
#include <memory>
#include <set>

namespace tessaro::LibraryEditor {

namespace {

namespace fs = std::filesystem;

constexpr const char* kOutsideUserBanks =
    "Dieser Platz liegt außerhalb der bearbeitbaren USER-Banken. Hier ist Verschieben/Löschen bisher nicht "
    "unterstützt.";
constexpr const char* kPasteOutsideUserBanks =
    "Dieser Platz liegt außerhalb der bearbeitbaren USER-Banken. Einfügen ist nur auf USER-Plätzen möglich.";
constexpr const char* kOtherKindOfPlace =
    "Ein Program lässt sich nur auf einen Program-Platz einfügen, eine Combi nur auf einen Combi-Platz.";

// Fingerprints the metadata files belonging to a PCG. The result is compared with the fingerprint
// stored for a project source and with the one carried by a request, so both must be formed the
// same way.
std::string sourceFilesFingerprint(const fs::path& pcg) {
    return SourceFingerprint::calculate(SourceFingerprint::metadataFiles(pcg));
}

// The same file however it is named: links resolved, then standardized.
fs::path linkFreePath(const fs::path& location) {
    // Two paths that reach one file through different links compare equal after this, which lets a
    // snapshot already read be used again. The weak form also accepts a path whose last parts do
    // not exist.
    return fs::weakly_canonical(location).lexically_normal();
}

// A file already read for the preview.
struct ReadFile {
    fs::path file; // as linkFreePath gives it
    // Not owned: whoever builds the list must keep the snapshot alive while the list is in use.
    const PCGInspectionSnapshot* snapshot = nullptr;
};

// The name, as the project names it, of sound `address` of project source `source`; the catalog is read
// from `known` when that is the source's file, else from the file itself (its errors pass through).
std::string projectSoundName(const KronosProject& project, const UUID& source, const PCGObjectAddress& address,
                             const std::vector<ReadFile>& known) {
    const auto version = std::find_if(project.sources.begin(), project.sources.end(),
                                      [&source](const SourceVersion& candidate) { return candidate.id == source; });
    // Without a source record or PCG path there is no catalog to read, so the name is formed with
    // an empty catalog name.
    if (version == project.sources.end() || !version->pcgLocationHint) {
        return ProjectSoundName::name(source, address, &project, "");
    }
    const fs::path file = linkFreePath(*version->pcgLocationHint);
    const auto shown =
        std::find_if(known.begin(), known.end(), [&file](const ReadFile& read) { return read.file == file; });
    // Owns a snapshot read only for this call. It must outlive the entry found below, which points
    // into it.
    std::shared_ptr<const PCGInspectionSnapshot> read;
    if (shown == known.end()) {
        read = std::make_shared<const PCGInspectionSnapshot>(file, PCGInspectionSnapshot::SlotSummaries::omit);
    }
    const PCGCatalogEntry* entry = (shown != known.end() ? shown->snapshot : read.get())->findEntry(address);
    return ProjectSoundName::name(source, address, &project, entry != nullptr ? entry->name : "");
}

// The sound that takes `place` in the written set: the first library entry there, else the first planned
// addition there, else the base object that lies there (its own or one relocated into it). None where no
// sound is. `known` are snapshots already read (the base's among them, first).
std::optional<std::string> occupantName(const KronosProject& project, const UUID& base,
                                        const std::vector<WholeSetMergePlacement>& allocations,
                                        const std::vector<ReadFile>& known, const PCGObjectAddress& place) {
    // The order of the three lookups decides the answer: a library entry hides a planned addition,
    // and both hide the base sound.
    const auto entry = std::find_if(project.libraryEntries.begin(), project.libraryEntries.end(),
                                    [&place](const LibraryEntry& candidate) { return candidate.target == place; });
    if (entry != project.libraryEntries.end()) {
        const LibraryObjectID identity = entry->identity();
        return ProjectSoundName::name(identity.sourceID, identity.address, &project, entry->slot.name);
    }
    const auto planned = std::find_if(allocations.begin(), allocations.end(),
                                      [&place](const WholeSetMergePlacement& addition) { return addition.target == place; });
    if (planned != allocations.end()) {
        return projectSoundName(project, planned->sourceID, planned->source, known);
    }
    const std::optional<PCGObjectAddress> owner = baselineOwner(project, place);
    // Relies on the base's snapshot being first in the list; another order would look up the base
    // address in the wrong catalog.
    const PCGCatalogEntry* record = owner ? known.front().snapshot->findEntry(*owner) : nullptr;
    if (record == nullptr) {
        return std::nullopt;
    }
    return ProjectSoundName::name(base, *owner, &project, record->name);
}

} // namespace

LibraryEditPreview preview(const LibraryEditRequest& request, const std::optional<PCGObjectAddress>& target,
                           const KronosProject& project, const std::optional<KronosProject>& copyProject) {
    // Taken before makePreview so that a comparison with a second capture covers the whole time in
    // which files are read.
    const std::optional<LibraryAllocationProof> before = LibraryAllocationProof::capture(project);
    LibraryEditPreview result = makePreview(request, target, project, copyProject, std::nullopt);
    // A source folder that changed while the preview ran leaves it without proof: the apply step then
    // plans again instead of trusting placements that may be stale.
    if (before && before->sources == project.sources) {
        const std::optional<LibraryAllocationProof> after = LibraryAllocationProof::capture(project);
        if (after && *after == *before) {
            result.allocationProof = before;
        }
    }
    return result;
}

LibraryEditPreview
makePreview(const LibraryEditRequest& request, const std::optional<PCGObjectAddress>& target,
            const KronosProject& project, const std::optional<KronosProject>& copyProject,
            const std::optional<std::vector<WholeSetMergePlacement>>& resolvedAllocations) {
    if (request.projectID != project.id) {
        throw WholeSetMergeError::stalePlan();
    }
    const fs::path sourceFile = request.sourcePath;
    if (request.sourceID) {
        // A source ID the project does not hold has no stored fingerprint to compare with, so it
        // passes this step. For a move or delete, the ownership check below still applies.
        const auto source = std::ranges::find(project.sources, *request.sourceID, &SourceVersion::id);
        if (source != project.sources.end() &&
            sourceFilesFingerprint(sourceFile) != source->metadataFingerprint) {
            throw FingerprintError::sourceChanged();
        }
    }

    std::vector<WholeSetMergePlacement> allocations;
    // Reused placements skip the planning, so the files they were derived from are checked here
    // one by one. The first source without a path or with a different fingerprint ends the
    // preview.
    if (resolvedAllocations) {
        allocations = *resolvedAllocations;
        for (const SourceVersion& source : project.sources) {
            if (!source.pcgLocationHint) {
                throw DraftDependencyError::missingPCGPath();
            }
            if (sourceFilesFingerprint(*source.pcgLocationHint) != source.metadataFingerprint) {
                throw FingerprintError::sourceChanged();
            }
        }
    } else {
        allocations = placements(project);
    }

    // A move or delete acts on a sound already in the library, so its place must be given, be
    // editable, and still hold the sound the request names. A copy may take a sound from elsewhere
    // and skips these checks.
    if (request.mode != LibraryEditMode::copy) {
        if (!request.physicalSource || !request.address.isSupportedSource()) {
            throw TargetPlanError::invalidSourceAddress();
        }
        if (!request.physicalSource->isSupportedTarget()) {
            throw WholeSetMergeError::blocked(kOutsideUserBanks);
        }
        // Resolved with the placements settled above, so a sound that is only planned there can be
        // moved or deleted too.
        const std::optional<LibraryObjectID> owner =
            identity(*request.physicalSource, project, std::span<const WholeSetMergePlacement>(allocations));
        if (!owner || !request.sourceID || owner->sourceID != *request.sourceID ||
            owner->address != request.address) {
            throw WholeSetMergeError::stalePlan();
        }
    }

    // Compares with the state of the file recorded in the request, independently of the project's
    // stored fingerprint checked earlier. A request without a fingerprint skips it.
    if (request.sourceFingerprint && sourceFilesFingerprint(sourceFile) != *request.sourceFingerprint) {
        throw SourceArchiveError::changed();
    }

    // Shared ownership lets the same snapshot also serve as the base's and be handed to the
    // reference index. Slot summaries are left out, as only catalog entries are used here.
    const auto sourceSnapshot =
        std::make_shared<const PCGInspectionSnapshot>(sourceFile, PCGInspectionSnapshot::SlotSummaries::omit);
    const PCGCatalogEntry* sound = sourceSnapshot->findEntry(request.address);
    if (sound == nullptr) {
        throw TargetPlanError::invalidSourceAddress();
    }
    const std::string sourceName = sound->name.str();
    const std::optional<PCGProgramEngine> engine = sound->engine;

    const SourceVersion baseSource = base(project);
    if (!baseSource.pcgLocationHint) {
        throw WholeSetExportError::missingBase();
    }
    const fs::path basePCG = *baseSource.pcgLocationHint;
    // When the sound comes from the base itself, the snapshot is shared instead of reading the
    // same file twice.
    const std::shared_ptr<const PCGInspectionSnapshot> targetSnapshot =
        linkFreePath(basePCG) == linkFreePath(sourceFile)
            ? sourceSnapshot
            : std::make_shared<const PCGInspectionSnapshot>(basePCG,
                                                            PCGInspectionSnapshot::SlotSummaries::omit);

    bool compatible = true;
    if (target) {
        // A place the user chose is refused for what is wrong with it, not as a faulty release: the
        // target library lists the base's fixed banks and both kinds of sound beside its USER places.
        if (!target->isSupportedTarget()) {
            throw WholeSetMergeError::blocked(request.mode == LibraryEditMode::copy ? kPasteOutsideUserBanks
                                                                                   : kOutsideUserBanks);
        }
        if (target->kind != request.address.kind) {
            throw WholeSetMergeError::blocked(kOtherKindOfPlace);
        }
        const PCGCatalogEntry* slot = targetSnapshot->findEntry(*target);
        if (slot == nullptr) {
            throw TargetPlanError::invalidAvailableAddress();
        }
        // A different engine is recorded, not thrown, so that the preview can still propose a
        // fitting free place. The apply step refuses an incompatible target.
        compatible = slot->engine == engine;
    }

    // Free means released and not taken again by a placement, an entry or a relocation. With A, B
    // and C released, a placement at B and an entry at C, only A stays free. Taking out the
    // entries matters because storeReleased lists their targets among the released places.
    const std::vector<PCGObjectAddress> released = WholeSetMergeSettings::released(project);
    std::set<PCGObjectAddress> free(released.begin(), released.end());
    for (const WholeSetMergePlacement& allocation : allocations) {
        free.erase(allocation.target);
    }
    for (const LibraryEntry& entry : project.libraryEntries) {
        free.erase(entry.target);
    }
    for (const LibraryRelocation& relocation : project.libraryRelocations) {
        free.erase(relocation.target);
    }

    std::optional<PCGObjectAddress> proposedFree;
    for (const PCGCatalogEntry& candidate : targetSnapshot->catalog()) {
        // Keeps the lowest matching address, so the order of the catalog does not matter. The
        // sound's own place is never proposed; without a physical source that condition excludes
        // nothing.
        if (candidate.address.kind == request.address.kind && candidate.engine == engine &&
            free.contains(candidate.address) && candidate.address != request.physicalSource &&
            (!proposedFree || candidate.address < *proposedFree)) {
            proposedFree = candidate.address;
        }
    }

    // A delete looks at the place the sound lies on and ignores the target; a copy or move looks
    // at the target, which may be absent.
    const std::optional<PCGObjectAddress> inspected =
        request.mode == LibraryEditMode::remove ? request.physicalSource : target;
    bool occupied = false;
    bool computeReferences = false;
    // An unfitting bank type counts as occupied even where the place is free. Otherwise the free
    // set decides: a copy onto a free place needs no list of uses, while a delete asks for them in
    // either case. Uses are computed only with an inspected place, which the lookup in the index
    // below depends on.
    if (!compatible) {
        occupied = true;
        computeReferences = inspected.has_value();
    } else if (inspected) {
        const bool isFree = free.contains(*inspected);
        occupied = !isFree;
        computeReferences = !isFree || request.mode == LibraryEditMode::remove;
    }
    std::optional<std::string> replacedName;
    if (request.mode != LibraryEditMode::remove && target && !free.contains(*target)) {
        // The base goes first because occupantName takes the front snapshot as the base's. If both
        // files are the same, the two items share one snapshot.
        const std::vector<ReadFile> known{{linkFreePath(basePCG), targetSnapshot.get()},
                                          {linkFreePath(sourceFile), sourceSnapshot.get()}};
        replacedName = occupantName(project, baseSource.id, allocations, known, *target);
    }
    std::vector<LibraryReference> references;
    if (computeReferences) {
        LibraryReferenceIndex index =
            referenceIndex(project, allocations, LibrarySnapshots{{baseSource.id, targetSnapshot}});
        // A place missing from the index leaves the list empty, which the apply step treats as a
        // sound without uses.
        if (const auto found = index.find(*inspected); found != index.end()) {
            references = std::move(found->second);
        }
    }

    // The values follow the member order of the struct. The allocation proof stays empty here and
    // is filled in by preview, while the project is stored as the state the apply step compares
    // with.
    return LibraryEditPreview{UUID::random(), request,     target,      std::move(references),
                              occupied,       compatible,  proposedFree, sourceName,
                              std::move(replacedName), project, copyProject, std::move(allocations),
                              std::nullopt};
}

} // namespace tessaro::LibraryEditor
