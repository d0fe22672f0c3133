#pragma once

#include "Dependencies/TargetDemandCollection.h"
#include "Document/KronosProject.h"
#include "Document/ProjectRecords.h"

namespace tessaro {

// Whether a draft slot of the working project still plays the sound it was made from, unchanged in its
// source, and what that sound needs in the target. Callers analyse one slot per call and record a failure
// per slot. Keeps no state; reads the source's files, writes nothing; any thread.
namespace DraftDependencyAnalyzer {

// The demands of `slot`, a slot of a draft set list of `project` or the slot of one of its library
// entries. The slot is described to the demand collection (TargetPlanner::collectDemands) as its source's
// own set-list slot for a set-list copy, else by a summary made up from the slot; the aliases are the
// originals of the project's library redirects that belong to the slot's source. A library entry's own
// demand is pinned to the entry's target.
//
// In the order checked: the project's validation errors; DraftDependencyError missingSource (no source
// version of the slot's source), missingPCGPath (none stored), invalidDraftAddress (an origin that
// DraftSlotOrigin::validAddress refuses, a record that is not 542 bytes); FingerprintError sourceChanged
// (or the fingerprint's own errors, a moved PCG included) when the source's files changed since it was
// opened, checked before and, except for library entries, again after collecting; then for a set-list
// copy DraftDependencyError changedReference when the source slot now plays another object, for a direct
// object changedReference when the object's record changed, PCGSlotEditError or DraftSlotEditError when
// the slot differs from its original beyond name, comment and settings. The errors of reading the PCG and
// of the demand collection pass through. Nothing partial is returned.
TargetDemandCollection inspect(const DraftSlot& slot, const KronosProject& project);

} // namespace DraftDependencyAnalyzer

} // namespace tessaro
