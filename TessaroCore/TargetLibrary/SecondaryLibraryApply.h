#pragma once

#include "Library/LibraryEditRequest.h"
#include "TargetLibrary/SecondaryLibraryRequest.h"

#include <filesystem>

namespace tessaro {

namespace SecondaryLibraryEditor {

// Carries out the wave-sequence or drum-kit copy, move or delete the user previewed, with the conflict
// choice picked, as one transaction on "project.json" (`projectURL`): the document's bytes read, the project
// loaded and required to equal the preview's expected project, a fresh preview computed at the slot acted on
// and required to have seen the same source fingerprint, the uses switched off when asked, the secondary
// library changed (a copy under a clone of its own, an overwritten occupant removed and redirected to what
// took its slot), the released wave-sequence and drum-kit slots kept in step, everything validated, every
// source fingerprinted again and the project committed against the first bytes. No PCG is written. A move
// onto its own slot writes nothing. A clone folder the copy made is removed when nothing is committed.
//
// WholeSetMergeError stalePlan for a changed project or a moved object no longer found;
// TargetPlanError invalidAvailableAddress for no slot; SourceArchiveError changed for a source changed since
// the preview; WholeSetMergeError blocked for deleting a used object without clearReferences and for
// clearReferences over a dynamic Tone Adjust use; FingerprintError sourceChanged for a project source that
// no longer matches its file; ProjectRepositoryError changedProject for a document changed before the write.
// The errors of loading, the fresh preview, cloning, validation and the commit pass through.
void apply(const SecondaryLibraryPreview& preview, LibraryConflictChoice choice,
           const std::filesystem::path& projectURL);

} // namespace SecondaryLibraryEditor

} // namespace tessaro
