/*
 * Works out what deleting several library sounds changes in a project, and commits that result
 * later. prepare checks the requests one by one, collects the uses of the accepted sounds and then
 * changes a copy of the project, leaving the given one as it was. apply does not write the project
 * held in the preview: it prepares the deletion again from the stored document and commits this
 * second result if both agree. The document's bytes read at the start are the yardstick up to the
 * final write.
 */
#include "TargetLibrary/LibraryDeletion.h"

#include "Document/DraftDependencyError.h"
#include "Document/LibraryPhysicalAddress.h"
#include "Document/SlotBatchError.h"
#include "Document/WholeSetExportError.h"
#include "Document/WholeSetMergeSettings.h"
#include "Library/LibraryEditor.h"
#include "PCG/PCGInspectionSnapshot.h"
#include "PCG/TargetPlanError.h"
#include "PCG/ValidatedPCGReads.h"
#include "Project/ProjectRepository.h"
#include "Project/ProjectStore.h"
#include "Project/SourceFingerprint.h"
#include "Samples/FingerprintError.h"
#include "Services/FileHashEvidence.h"
#include "Support/Cancellation.h"
#include "Support/PathNormalization.h"
#include "Support/SourceArchiveError.h"
#include "Target/TargetUsageAddress.h"
#include "TargetLibrary/LibraryRecordChanges.h"
#include "TargetLibrary/LibraryReferenceClearing.h"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace tessaro {

bool LibraryDeletionPreview::operator==(const LibraryDeletionPreview& other) const {
    const auto same = [](const std::shared_ptr<const KronosProject>& left,
                         const std::shared_ptr<const KronosProject>& right) {
        // The pointer test spares comparing two large projects when both previews share one, and
        // the null test has to come before the contents are compared.
        return left == right || (left && right && *left == *right);
    };
    return id == other.id && items == other.items && references == other.references &&
           issues == other.issues && requests == other.requests && same(expected, other.expected) &&
           same(prepared, other.prepared);
}

} // namespace tessaro

namespace tessaro::LibraryDeletion {

namespace fs = std::filesystem;
using namespace LibraryRecordChanges;

namespace {

constexpr const char* kNoPlace = "Kein Zielplatz zugeordnet. Bitte die Zielbibliothek neu laden.";
constexpr const char* kUnnamed = "Ohne Namen";

// Holds the state of one preparation and is meant for a single run, since the places seen and the
// owners found stay in it. Requests and project are held by reference and must outlive it.
class Preparation {
public:
    Preparation(const std::vector<LibraryEditRequest>& requests, const KronosProject& project)
        : requests_(requests), project_(project) {}

    LibraryDeletionPreview run() {
        if (requests_.empty()) {
            throw SlotBatchError::emptySelection();
        }
        project_.validate();
        const SourceVersion base = LibraryEditor::base(project_);
        // Planned once here, then used both for finding the owner of each place and for the
        // reference index.
        placements_ = LibraryEditor::placements(project_);
        LibraryDeletionPreview preview;
        preview.id = UUID::random();
        preview.expected = std::make_shared<const KronosProject>(project_);
        for (const LibraryEditRequest& request : requests_) {
            throwIfCancelled();
            consider(request, preview);
        }
        // With every request refused, both pointers share one project. This return also comes
        // before the check for an archived base, so such a preview needs none.
        if (preview.items.empty()) {
            preview.prepared = preview.expected;
            return preview;
        }
        // This must run before change, which reads the owners collected here as well as the
        // returned uses.
        preview.references = references(preview.items);
        KronosProject prepared = project_;
        change(preview, base, prepared);
        preview.prepared = std::make_shared<const KronosProject>(std::move(prepared));
        return preview;
    }

private:
    // An exception ends the whole preparation, whereas an issue refuses this one request and lets
    // the next go on. A place is refused when the user can reload and choose again; a missing
    // source or changed file stops everything.
    void consider(const LibraryEditRequest& request, LibraryDeletionPreview& preview) {
        if (request.projectID != project_.id || request.mode != LibraryEditMode::remove) {
            throw SlotBatchError::staleProject();
        }
        if (!request.physicalSource) {
            preview.issues.emplace_back(kNoPlace);
            return;
        }
        const PCGObjectAddress& place = *request.physicalSource;
        const std::string label = TargetUsageAddress::primary(place).label();
        if (!place.isSupportedTarget()) {
            preview.issues.push_back(fmt::format(
                "{}: Löschen wird bisher nur in USER-Banken unterstützt. Dieser Platz bleibt erhalten.", label));
            return;
        }
        // The place is remembered before its owner is checked. Two requests for the same outdated
        // place therefore give one issue, not two, while an unsupported place has already returned
        // above and is reported each time.
        if (!seen_.insert(place).second) {
            return;
        }
        const std::optional<LibraryObjectID> owner =
            LibraryEditor::identity(place, project_, std::optional(placements_));
        // A request without a source id is refused here too, because an empty optional never
        // equals an id.
        if (!owner || request.sourceID != owner->sourceID || request.address != owner->address) {
            preview.issues.push_back(fmt::format("{}: Die angezeigte Belegung ist nicht mehr aktuell. Bitte die "
                                                 "Bibliothek neu laden; dieser Platz bleibt erhalten.",
                                                 label));
            return;
        }
        const auto version = std::ranges::find_if(
            project_.sources, [&](const SourceVersion& source) { return source.id == owner->sourceID; });
        // Both paths go through the same normalization, so differences in spelling that it evens
        // out do not count as another file.
        if (version == project_.sources.end() || !version->pcgLocationHint ||
            lexicallyStandardized(*version->pcgLocationHint) != lexicallyStandardized(request.sourcePath)) {
            throw DraftDependencyError::missingSource();
        }
        const PCGInspectionSnapshot& catalog = snapshot(*version);
        // snapshot has just verified the file against the project's version, so this comparison
        // ties the request to the same state. A request without a fingerprint skips it.
        if (request.sourceFingerprint && *request.sourceFingerprint != version->metadataFingerprint) {
            throw SourceArchiveError::changed();
        }
        const std::optional<PCGCatalogEntry> entry = catalog.entry(owner->address);
        if (!entry) {
            throw TargetPlanError::invalidSourceAddress();
        }
        preview.items.push_back(
            {place, entry->name.empty() ? std::string(kUnnamed) : entry->name.str(), *owner});
        // Items and requests grow together, so equal indexes belong together. Refused requests are
        // left out, and apply prepares again from this list alone.
        preview.requests.push_back(request);
    }

    // The location must be present, which consider checks before calling. If verifying or reading
    // throws, the map entry stays empty and is not mistaken for a loaded catalog. The returned
    // reference holds as long as this object does.
    const PCGInspectionSnapshot& snapshot(const SourceVersion& version) {
        std::shared_ptr<const PCGInspectionSnapshot>& held = snapshots_[version.id];
        if (!held) {
            const fs::path pcg = *version.pcgLocationHint;
            SourceFingerprint::verify(version, pcg);
            held = std::make_shared<const PCGInspectionSnapshot>(pcg, PCGInspectionSnapshot::SlotSummaries::materialize);
        }
        return *held;
    }

    std::vector<LibraryReference> references(const std::vector<LibraryDeletionItem>& items) {
        std::unordered_set<LibraryObjectID> owners;
        for (const LibraryDeletionItem& item : items) {
            owners.insert(item.owner);
        }
        // Kept for change, which uses the same set to drop entries, edits and redirects.
        owners_ = owners;
        const LibraryReferenceIndex index = LibraryEditor::referenceIndex(project_, std::optional(placements_), {});
        std::vector<LibraryReference> kept;
        for (const LibraryDeletionItem& item : items) {
            const auto found = index.find(item.address);
            if (found == index.end()) {
                continue;
            }
            // A sound deleted itself needs no switched-off timbre or drum track; a slot that plays a deleted
            // sound always goes.
            std::ranges::copy_if(found->second, std::back_inserter(kept), [&](const LibraryReference& use) {
                // Example: combi A and program B are both deleted, and A plays B in a timbre. That
                // use is left out because A itself goes, but a set-list slot playing B is kept in
                // the list and so gets cleared.
                return use.slot || !owners_.contains(use.owner);
            });
        }
        return kept;
    }

    // Works on a private copy, so an exception at any step leaves the given project untouched. The
    // order matters: uses are cleared before vanished slots are looked for, and edits of deleted
    // sounds are dropped before the released places are worked out.
    void change(const LibraryDeletionPreview& preview, const SourceVersion& base, KronosProject& prepared) {
        LibraryEditor::clear(preview.references, prepared);
        for (const LibraryDeletionItem& item : preview.items) {
            // A base sound lives in the archived base itself, so it must be noted as removed. A
            // sound from another source is in the library through its entry and goes with it.
            if (item.owner.sourceID == base.id) {
                addRemoved(prepared, item.owner.address);
                dropRelocations(prepared, item.owner.address);
            }
        }
        std::erase_if(prepared.libraryEntries,
                      [&](const LibraryEntry& entry) { return owners_.contains(entry.identity()); });
        std::erase_if(prepared.soundEdits, [&](const SoundControlEdit& edit) {
            return owners_.contains({edit.sourceID, edit.address});
        });
        std::erase_if(prepared.combiEdits, [&](const CombiTimbreEdit& edit) {
            return owners_.contains({edit.sourceID, edit.address()});
        });
        // A redirect has two ends and is dropped when either is deleted. If no effective source
        // can be found for the original, the replacement alone decides.
        std::erase_if(prepared.libraryRedirects, [&](const LibraryRedirect& redirect) {
            if (owners_.contains(redirect.replacement)) {
                return true;
            }
            const std::optional<UUID> source = redirect.effectiveSource(base.id);
            return source && owners_.contains({*source, redirect.original});
        });
        dropVanishedSlots(prepared);

        // Copied before storeReleased works on the project, because verify needs the earlier
        // settings to compare with.
        const std::optional<ProjectExportSettings> previous = prepared.exportSettings;
        if (!base.archiveRelativePath) {
            throw WholeSetExportError::missingBase();
        }
        const std::vector<PCGObjectAddress> stored = WholeSetMergeSettings::released(prepared);
        // The set joins places released earlier with the new ones, so a place found in both is
        // held once.
        std::set<PCGObjectAddress> released(stored.begin(), stored.end());
        for (const LibraryDeletionItem& item : preview.items) {
            released.insert(item.address);
        }
        // A base sound that keeps a stored edit keeps its place: the merge may not overwrite it.
        const auto keepEdited = [&](const PCGObjectAddress& address) {
            // If places 3 and 7 are released and an edited base sound lies at 7, only 3 remains. A
            // base sound without a place has nothing to keep. Deleted sounds cannot hold on to
            // their place here, since their edits are already gone.
            if (const std::optional<PCGObjectAddress> physical = libraryPhysical(prepared, {base.id, address})) {
                released.erase(*physical);
            }
        };
        for (const SoundControlEdit& edit : prepared.soundEdits) {
            if (edit.sourceID == base.id) {
                keepEdited(edit.address);
            }
        }
        for (const CombiTimbreEdit& edit : prepared.combiEdits) {
            if (edit.sourceID == base.id) {
                keepEdited(edit.address());
            }
        }
        const std::vector<PCGObjectAddress> sorted = storeReleased(prepared, base, std::move(released));
        verify(prepared, sorted, previous);
    }

    // Review marks and sample roots of slots no set list holds any more.
    static void dropVanishedSlots(KronosProject& prepared) {
        // The ids are read from the changed project, after its slots were cleared; read earlier,
        // they would still include the slots that went.
        const std::unordered_set<UUID> slotIDs = prepared.analysisSlotIDs();
        if (prepared.exportReview) {
            std::erase_if(prepared.exportReview->omittedSlots,
                          [&](const UUID& id) { return !slotIDs.contains(id); });
        }
        std::unordered_set<UUID> orphaned;
        for (const Resource& resource : prepared.resources) {
            if (resource.kind != Resource::kDraftSlotKind) {
                continue;
            }
            // For this kind of resource the address is the slot's id as text. An address that is
            // no valid id is passed over, so its root stays.
            const std::optional<UUID> slot = UUID::fromString(resource.originalAddress);
            if (slot && !slotIDs.contains(*slot)) {
                orphaned.insert(resource.id);
            }
        }
        // Role and resource must both match. A root with another role stays, even if it points to
        // an orphaned resource, and the resources themselves are not removed.
        std::erase_if(prepared.roots, [&](const ProjectRoot& root) {
            return root.role == ProjectRoot::kDraftSlotSamplesRole && orphaned.contains(root.resourceID);
        });
    }

    const std::vector<LibraryEditRequest>& requests_;
    const KronosProject& project_;
    std::vector<WholeSetMergePlacement> placements_;
    std::set<PCGObjectAddress> seen_;
    std::unordered_map<UUID, std::shared_ptr<const PCGInspectionSnapshot>> snapshots_;
    // Empty until references has run.
    std::unordered_set<LibraryObjectID> owners_;
};

} // namespace

LibraryDeletionPreview prepare(const std::vector<LibraryEditRequest>& requests, const KronosProject& project) {
    // One operation: every file is hashed and every PCG read once, however many parts ask.
    const FileHashScope hashes;
    const PCGReadScope reads;
    return Preparation(requests, project).run();
}

// Checks come first and the single write last, so an exception before that write leaves the
// document as it was.
void apply(const LibraryDeletionPreview& preview, const fs::path& projectURL) {
    const Bytes starting = readDocument(projectURL);
    const KronosProject stored = ProjectStore::load(starting, projectURL);
    // A preview without an expected project counts as stale as well.
    if (!preview.expected || stored != *preview.expected) {
        throw SlotBatchError::staleProject();
    }
    if (preview.items.empty()) {
        throw SlotBatchError::emptySelection();
    }
    const LibraryDeletionPreview again = prepare(preview.requests, stored);
    const auto places = [](const LibraryDeletionPreview& made) {
        std::vector<PCGObjectAddress> addresses;
        for (const LibraryDeletionItem& item : made.items) {
            addresses.push_back(item.address);
        }
        return addresses;
    };
    // The list passed in holds accepted requests only, so any issue now means that something has
    // changed since. Issues of the first preview play no part. The places must also come in the
    // same order.
    if (!again.issues.empty() || places(again) != places(preview)) {
        throw SlotBatchError::staleProject();
    }
    const SourceVersion base = LibraryEditor::base(stored);
    if (!base.pcgLocationHint) {
        throw WholeSetExportError::missingBase();
    }
    // The preparation fingerprints just the sources of the deleted sounds. When none of them
    // belongs to the base, this is where a changed base file is noticed.
    if (SourceFingerprint::calculate(SourceFingerprint::metadataFiles(*base.pcgLocationHint)) !=
        base.metadataFingerprint) {
        throw FingerprintError::sourceChanged();
    }
    // Preparing and hashing can take a while, so the document is read once more. The starting
    // bytes also go into the commit, which covers a change after this point.
    if (readDocument(projectURL) != starting) {
        throw SlotBatchError::staleProject();
    }
    // The last chance to cancel before anything is written.
    throwIfCancelled();
    ProjectRepository::replaceExpectingContents(*again.prepared, projectURL, starting);
}

} // namespace tessaro::LibraryDeletion
