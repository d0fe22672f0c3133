#pragma once

#include "Document/KronosProject.h"
#include "Document/LibraryRecords.h"
#include "Library/LibraryEditRequest.h"
#include "PCG/PCGObjectAddress.h"
#include "Support/UUID.h"
#include "TargetLibrary/LibraryReferences.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace tessaro {

// One sound a deletion removes: the target place, its catalogued name ("Ohne Namen" when empty) and the
// library object there.
struct LibraryDeletionItem {
    PCGObjectAddress address;
    std::string name;
    LibraryObjectID owner;

    bool operator==(const LibraryDeletionItem&) const = default;
};

// What deleting several library sounds would do, shown for confirmation; valid only while the stored
// project equals `expected`. The two projects are shared, never changed: a whole-set project is tens of
// megabytes, and the preview is copied on its way to the sheet and into the commit. Previews compare
// equal when their projects are equal, wherever they are held; a project absent in one only equals one
// absent in the other.
struct LibraryDeletionPreview {
    UUID id;                                       // new for every preview
    std::vector<LibraryDeletionItem> items;        // in request order
    std::vector<LibraryReference> references;      // the uses switched off or removed, grouped by item
    std::vector<std::string> issues;               // one sentence per refused request, in request order
    std::vector<LibraryEditRequest> requests;      // the accepted requests, one per item
    std::shared_ptr<const KronosProject> expected; // the project the preview was prepared from
    std::shared_ptr<const KronosProject> prepared; // the project after the deletion; `expected` itself
                                                   // when there is nothing to delete

    bool operator==(const LibraryDeletionPreview& other) const;
};

// Deleting programs and combis of the USER banks of a whole-set target library, several at once.
namespace LibraryDeletion {

// Checks every delete request in order and prepares the changed project; writes nothing. Requests that
// cannot be deleted become issues (no place, not a USER bank, a place that holds another sound now); a
// second request for a place already taken is passed over. Entries go, base sounds join the removed lists,
// the deleted sounds' edits and redirects are dropped, their uses by other sounds are cleared (set-list
// slots playing them always), stale review marks and sample roots of vanished slots dropped, and the
// released places and export settings rebuilt and verified. Each source PCG is fingerprinted and read at
// most once; the merge placements are planned once.
//
// SlotBatchError emptySelection for no requests, staleProject for a request of another project or not a
// delete; DraftDependencyError missingSource when the owner's source is missing, has no PCG path or
// another path than the request; SourceArchiveError changed for another fingerprint than the request's;
// TargetPlanError invalidSourceAddress for an owner its PCG does not catalogue; WholeSetExportError
// missingBase for a base that is not archived; the errors of validation, the base, the placements, the
// owners, the reference index, reading, clearing and the verifications, and cancellation, pass through.
LibraryDeletionPreview prepare(const std::vector<LibraryEditRequest>& requests, const KronosProject& project);

// Commits the deletion `preview` shows, prepared again on the stored project, against the document's
// first bytes. SlotBatchError staleProject when the stored project is not the preview's, the deletion
// prepared again differs in issues or places, or the document changed before the commit; emptySelection
// for a preview without items; WholeSetExportError missingBase for a base without PCG location;
// FingerprintError sourceChanged when the base set changed; the errors of prepare and the commit pass
// through.
void apply(const LibraryDeletionPreview& preview, const std::filesystem::path& projectURL);

} // namespace LibraryDeletion

} // namespace tessaro
