#pragma once

#include "Dependencies/TargetDemandCollection.h"
#include "Document/KronosProject.h"
#include "Document/ProjectRecords.h"
#include "Support/UUID.h"

#include <unordered_map>
#include <unordered_set>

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

// A project validated once for the analysis of many of its slots, with what every slot's analysis looks
// up indexed. It refers to the project, which must outlive it and stay unchanged.
class ProjectAnalysis {
public:
    // Validates `project`; its validation errors pass through.
    explicit ProjectAnalysis(const KronosProject& project);

    const KronosProject& project() const noexcept { return project_; }
    // The first source version with this id, or null.
    const SourceVersion* source(const UUID& id) const;
    // The first library entry with this id, or null.
    const LibraryEntry* libraryEntry(const UUID& id) const;
    // The originals of the project's library redirects that belong to the source.
    const std::unordered_set<PCGObjectAddress>& aliases(const UUID& source) const;

private:
    const KronosProject& project_;
    std::unordered_map<UUID, const SourceVersion*> sources_;
    std::unordered_map<UUID, const LibraryEntry*> libraryEntries_;
    std::unordered_map<UUID, std::unordered_set<PCGObjectAddress>> aliases_;
    std::unordered_set<PCGObjectAddress> noAliases_;
};

// inspect(slot, project) for a project validated once: the same results and errors, the project's
// validation errors aside.
TargetDemandCollection inspect(const DraftSlot& slot, const ProjectAnalysis& analysis);

} // namespace DraftDependencyAnalyzer

} // namespace tessaro
