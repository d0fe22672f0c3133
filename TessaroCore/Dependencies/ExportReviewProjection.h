#pragma once

#include "Document/KronosProject.h"

#include <optional>

namespace tessaro {

// The project as an export sees it, derived from the stored working project and never committed.
namespace ExportReview {

// The project with the review's omitted slots taken out. Without omitted slots it comes back unchanged,
// reading nothing. Otherwise:
// - omitted library entries are removed;
// - every draft set list gets its positions pinned, then loses its omitted slots; in a whole-set project
//   each of them is replaced by a copy of the base PCG's own slot at that set list and position (a new
//   id, the base's name and 542 bytes), so the base's slot shows there again; without a base the
//   position simply becomes free;
// - the roots of the omitted slots' sample links ("draft-slot" resources) are dropped, resources and
//   dependencies kept;
// - the omitted list is emptied;
// - every remaining addition slot (of a source other than the base) is inspected against the result
//   (DraftDependencyAnalyzer::inspect, all slots in one file-hash and read scope), and the sound and combi
//   edits of sources other than the base that none of their demands names are dropped.
//
// ProjectError invalidDraftSlot when an omitted id is not a slot of the analysis set lists from a source
// other than the whole-set base; invalidDraftPosition when an omitted set-list slot has no place in the
// base's slot table (its position outside 0–127, or no base PCG location, which gives an empty table).
// The base PCG, read whenever something is omitted in a whole-set project with a known PCG location,
// passes on its FileError, PCGReadError and PCGSetListError. The first failing inspection of a remaining
// addition passes on its error (the project's validation errors included); Cancelled between slots.
KronosProject projectForExport(const KronosProject& project);

// True when projectForExport would change the project: its review omits at least one slot. Reads nothing.
bool omitsSlots(const KronosProject& project) noexcept;

// The project as projectForExport gives it, for reading only: `project` itself when its review omits
// nothing, so that a whole-set project is not copied; otherwise the derived project, kept in `derived`.
// Errors as for projectForExport.
const KronosProject& exportView(const KronosProject& project, std::optional<KronosProject>& derived);

} // namespace ExportReview

} // namespace tessaro
