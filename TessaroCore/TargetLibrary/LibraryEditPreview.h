#pragma once

#include "Document/KronosProject.h"
#include "Document/WholeSetMergePlan.h"
#include "Library/LibraryAllocationProof.h"
#include "Library/LibraryEditRequest.h"
#include "PCG/PCGObjectAddress.h"
#include "Support/UUID.h"
#include "TargetLibrary/LibraryReferences.h"

#include <optional>
#include <string>
#include <vector>

namespace tessaro {

// What a library edit would meet, computed before anything changes: an immutable snapshot of one moment,
// valid only while the stored project equals `expected`.
struct LibraryEditPreview {
    UUID id;                                  // new for every preview
    LibraryEditRequest request;               // as passed in
    std::optional<PCGObjectAddress> target;   // the target place asked for, as passed in
    std::vector<LibraryReference> references; // uses of the sound at the inspected place, when computed
    bool occupied = false;  // the inspected place is not free, or its bank type does not fit
    bool compatible = true; // the target's program engine is the sound's; true without target
    std::optional<PCGObjectAddress> proposedFree; // the lowest free place of the sound's kind and engine
    std::string sourceName;                       // the sound's catalog name in its PCG, without sound edits
    // For a copy or move onto a taken place: the name, as the project names it, of the sound that lies at
    // `target` now and would be replaced; none for a deletion, a free place or a place no sound takes.
    std::optional<std::string> replacedName;
    KronosProject expected;                       // the project the preview was computed from
    std::optional<KronosProject> copyProject;     // passed through for the copy step
    std::vector<WholeSetMergePlacement> allocations;       // the merge placements the preview used
    std::optional<LibraryAllocationProof> allocationProof; // lets the apply step reuse `allocations`

    bool operator==(const LibraryEditPreview&) const = default;
};

namespace LibraryEditor {

// The preview of `request` at `target` (the place asked for; absent to only look) in `project` as the
// user sees it, with `copyProject` passed through. Computed by makePreview; carries an allocation proof
// only when the proof taken before equals the one taken after and the project's sources. Reads files
// only; writes nothing. Errors as makePreview.
LibraryEditPreview preview(const LibraryEditRequest& request, const std::optional<PCGObjectAddress>& target,
                           const KronosProject& project, const std::optional<KronosProject>& copyProject);

// For preview() and the apply step only: the preview without allocation proof, planning the additions
// unless `resolvedAllocations` are given, in which case every source must still give its metadata
// fingerprint instead.
//
// WholeSetMergeError stalePlan for a request of another project or a moved or deleted sound no longer at
// `physicalSource`; FingerprintError sourceChanged when the request's project source (or, with resolved
// allocations, any source) changed on disk; DraftDependencyError missingPCGPath for a source without PCG
// path while allocations are reused; TargetPlanError invalidSourceAddress for a move or delete without
// `physicalSource`, with an unsupported address, or a sound its PCG does not catalogue;
// WholeSetMergeError blocked for a move or delete outside the user banks and for a project without base;
// SourceArchiveError changed when the request's `sourceFingerprint` no longer matches;
// WholeSetExportError missingBase for a base without PCG path; TargetPlanError invalidAvailableAddress for
// a target outside the user banks, of the other kind or not in the target PCG. The errors of
// fingerprinting, reading PCGs, the export view, the allocation snapshot and referenceIndex pass through.
LibraryEditPreview makePreview(const LibraryEditRequest& request,
                               const std::optional<PCGObjectAddress>& target, const KronosProject& project,
                               const std::optional<KronosProject>& copyProject,
                               const std::optional<std::vector<WholeSetMergePlacement>>& resolvedAllocations);

} // namespace LibraryEditor

} // namespace tessaro
