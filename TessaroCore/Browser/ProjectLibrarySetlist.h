#pragma once

#include "Browser/SoundBrowserRow.h"
#include "Document/KronosProject.h"
#include "Document/SourceVersion.h"
#include "Project/ExportFolderKinds.h"
#include "Support/UUID.h"

#include <cstdint>
#include <filesystem>
#include <optional>

namespace tessaro {

// Puts a sound of the sound library (a program or combi of a source, or of the whole-set target library)
// into a draft set list as a new slot that plays the object directly. Keeps no state.
namespace ProjectLibrarySetlist {

// Places `row` into set list `into` at position `at` and returns the committed project. The new slot gets
// a new id, source set list and slot −1, its position stored, the object's record as read from the
// archived source and a neutral slot record named as the project names the sound; a source not yet held
// is archived and appended (a held one replaced by its archived form); another slot of the same object of
// that source with an active sample link gives the new slot its own copy of it. With
// `replacingOccupied`, a slot at `at` leaves with its "draft-slot-samples" roots and its place in the
// review's omitted slots. The other slots of the set list keep the positions they had.
//
// Runs in the analysis gate, inside a file-hash scope and a PCG read scope (those the operation already
// has are kept), so that every file is hashed and parsed once. Commits only while the stored project still
// equals `expected`.
//
// Throws, in the order checked: ProjectRepositoryError changedProject (stored project not `expected`,
// now or at the commit); ProjectError invalidDraftPosition (empty row, an address no source can serve, a
// position outside 0–127, an unknown set list, an occupied position without `replacingOccupied`); for a
// row of the target library ProjectError sourceVersionMismatch when its address is not held by that very
// sound (LibraryEditor::identity's errors pass through); ProjectError missingSource when no source can be
// determined or the given one does not belong to the row; the archive's errors; DraftDependencyError
// missingPCGPath; FingerprintError sourceChanged (before and after the change); TargetPlanError
// invalidSourceAddress for a sound the source does not catalogue; the errors of reading the PCG, of
// naming, of the draft check and of the commit; Cancelled. A refused placement leaves "project.json" as it
// was; archive files already written stay.
KronosProject place(const SoundBrowserRow& row, const std::optional<SourceVersion>& source, const UUID& into,
                    std::int64_t at, bool replacingOccupied, const std::filesystem::path& projectURL,
                    const KronosProject& expected, const ExportFolderKinds& exportFolders);

} // namespace ProjectLibrarySetlist

} // namespace tessaro
