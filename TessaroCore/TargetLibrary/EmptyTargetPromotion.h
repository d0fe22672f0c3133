#pragma once

#include "Document/KronosProject.h"
#include "Document/SourceVersion.h"

#include <filesystem>
#include <optional>
#include <string_view>

namespace tessaro {

namespace LibraryEditor {

// The staged project the promotion hands to the empty-target preparation, beside "project.json".
inline constexpr std::string_view kPreparationStagingPrefix = ".LibraryPreparation-";

// Makes the export base of the project at `projectURL` its whole-set base, so that its library can be
// edited: `expected` back unchanged, nothing read, when it already has one; otherwise `donor` (when given)
// archived and added, EmptySetTarget::prepare run on a staged copy ".LibraryPreparation-<UUID>.json",
// the resulting export base archived and named fullSetBaseSourceID, emptyTarget cleared, the export
// settings pointed at the archived base (its set-list settings kept) and the project committed against
// the document's first bytes. Returns the committed project. The staged copy is removed on every way out;
// a promotion that does not commit also takes away the archives it made, their new objects and the new
// empty set, so that the project folder holds what it held before (what the stored project refers to, or
// what another capture links meanwhile, stays).
// WholeSetMergeError stalePlan when the stored project is not `expected` or the document changed before
// the commit; WholeSetExportError missingBase when the preparation left no export settings; the errors
// of loading, archiving, the snapshot write, the preparation and the commit pass through.
KronosProject promoteEmptyTarget(const std::filesystem::path& projectURL, const KronosProject& expected,
                                 const std::optional<SourceVersion>& donor);

} // namespace LibraryEditor

} // namespace tessaro
