#pragma once

#include "Document/KronosProject.h"
#include "Project/ExportFolderKinds.h"
#include "Support/UUID.h"

#include <filesystem>

namespace tessaro {

// Making own combi variants: one set-list slot gets a source version of its own, so that its combi can
// be edited without changing the other slots that play the same combi of the same source.
namespace ProjectCombiVariant {

// Gives slot `slot` of set list `setlist` of `project` (changed in place, committed nowhere) an own
// variant of the combi it plays and returns the variant's source id. The slot's source (the parent) is
// archived into the project "project.json" at `projectURL` lies in, keeping its id, and proved intact: its
// PCG still holds the slot's original record, the slot differs from it only in editable fields, and the
// PCG holds the combi. The variant is a second archive of the same files under a new id
// ("Sources/<id>/files/…"), appended to the sources with the parent and the combi as its origin; the
// parent's timbre edits of that combi and its sound edits of programs and of that combi are copied to
// it; the slot's staged resources are cloned (cloneStagedRoot) and the slot points at the variant. The
// changed project passes the combi editor's verification.
//
// ProjectError missingDraftSlot when the set list or the slot is missing, missingSource when its source
// is; CombiVariantError staleProject when the slot's source is not `expectedSourceID`, unsupportedSlot
// when the slot plays no supported combi (ProjectCombiVariant::address), invalidOrigin when the archived
// parent has no PCG location. The errors of the archive, of reading the slot's original, of the slot
// edit rule, of reading the PCG and the combi, of the resource graph and of the verification pass
// through. A failure leaves no variant archive behind; `project` may then hold part of the change, so
// callers work on a copy. A variant archive made by a successful call is the caller's to keep or remove.
UUID create(const UUID& slot, const UUID& setlist, const UUID& expectedSourceID,
            const std::filesystem::path& projectURL, KronosProject& project,
            const ExportFolderKinds& exportFolders);

// The same on the project stored at `projectURL`, committed: the document's bytes are read, loaded and
// changed as above, read again (CombiVariantError staleProject when they differ), and after a last
// cancellation point (tessaro::Cancelled) committed only while the file still holds the bytes first read
// (ProjectRepositoryError changedProject otherwise). On any failure the document is unchanged and the
// variant's archive is removed again.
UUID create(const UUID& slot, const UUID& setlist, const UUID& expectedSourceID,
            const std::filesystem::path& projectURL, const ExportFolderKinds& exportFolders);

// Moves the staged samples of `slot` (still naming its present source) over to source `newSource`: the
// first "draft-slot" resource of the slot's source and id, when it has a "draft-slot-samples" root, is
// cloned with everything of the same source its root reaches, under new ids, for `newSource` and without
// pinned target address; the dependencies of the cloned resources come along with their ids mapped, and
// the root moves to the cloned slot resource under a new id. The originals stay for the other slots. A
// slot without such a resource or root changes nothing. The errors of KronosProject::resourcesNeeded
// (which validates the project) pass through.
void cloneStagedRoot(const DraftSlot& slot, const UUID& newSource, KronosProject& project);

// The folder of the archive a variant `variant` of the project at `projectURL` has ("Sources/<id>").
std::filesystem::path archiveFolder(const UUID& variant, const std::filesystem::path& projectURL);

} // namespace ProjectCombiVariant

} // namespace tessaro
