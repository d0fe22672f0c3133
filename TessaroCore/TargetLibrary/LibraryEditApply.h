#pragma once

#include "Library/LibraryEditRequest.h"
#include "TargetLibrary/LibraryEditPreview.h"

#include <filesystem>

namespace tessaro {

namespace LibraryEditor {

// Carries out the copy, move or delete the user previewed, with the conflict choice picked, as one
// transaction on "project.json" (`projectURL`): the document's bytes read, the project loaded and required
// to equal the preview's expected project, a fresh preview computed (reusing the preview's allocations
// while its proof still matches), the uses cleared when asked, the library records changed (an overwritten
// occupant removed and redirected to what took its slot, a base sound under the target hidden), the
// released places and export settings rebuilt, everything verified, the bytes read again and the project
// committed against the first bytes. A move onto its own place writes nothing. A clone archive the copy
// made is removed when nothing is committed.
//
// WholeSetMergeError stalePlan for a changed project or document, a lost proof, or a move whose sound is
// no longer there; WholeSetExportError missingBase for a base without PCG location or archive;
// TargetPlanError invalidAvailableAddress for a missing target or one outside the user banks;
// WholeSetMergeError blocked for an unfitting bank type and for deleting a used sound without
// clearReferences. The errors of the services (base, preview, clear, copy step, verifications,
// fingerprint, commit) and cancellation pass through.
void apply(const LibraryEditPreview& preview, LibraryConflictChoice choice, const std::filesystem::path& projectURL);

} // namespace LibraryEditor

} // namespace tessaro
