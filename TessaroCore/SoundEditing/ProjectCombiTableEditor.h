#pragma once

#include "Document/KronosProject.h"
#include "Document/SourceVersion.h"
#include "PCG/PCGObjectAddress.h"
#include "Project/ExportFolderKinds.h"
#include "SoundEditing/CombiOutputRouting.h"
#include "Support/Bytes.h"
#include "Support/UUID.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>

namespace tessaro {

// The combi editor's table of sixteen timbres: reading a combi as the project exports it and saving the
// table's changes. Keeps nothing between calls.
namespace ProjectCombiTableEditor {

// The combi `address` of source `sourceID` as the project exports it: `original` (the record as the
// source holds it) with the combi's one stored sound edit and then its stored timbre edits applied, both
// checked against `original` (ProjectCombiEditor::exportedRecord over the project's stored edits). The one
// way a combi is read as exported; pure, any thread.
//
// SoundEditError invalidSettings for two sound edits of the combi, changedSource for one made against
// other bytes, its validation errors; then ProjectCombiEditor::apply's errors, so CombiEditError
// invalidEdit for a program address or a record that is not 7,810 bytes.
Bytes effectiveRecord(const KronosProject& project, const UUID& sourceID, const PCGObjectAddress& address,
                      ByteView original);

// Saves the table's changes of combi `address` of source `sourceID` in one guarded commit: new status
// codes, mute and solo switches by timbre (only changed rows need appear) and at most one new output.
// Each changed timbre ends with one stored edit that merges the new fields into its stored edit, or with
// none when the edit no longer changes its timbre (a solo is always kept). An output behind an insert
// effect changes the effect's output in the combi's stored sound edit instead, so every timbre routed
// through that effect follows. `donor`, the window's open version of the source, is archived into the
// project (through `exportFolders`) when the project lacks the source and the donor has its id.
//
// CombiEditError changedProject when the stored project is not `expectedProject` or the document changes
// during the save; invalidEdit for a timbre outside 0–15, a program address, a drum kit's per-key routing
// replaced without `replaceDrumKitRouting`, a malformed route or an edit that does not validate;
// ProjectError missingSource when the source is neither in the project nor the donor; DraftDependencyError
// missingPCGPath for a source without a stored PCG. The errors of reading the document, loading, archiving,
// reading the source (FingerprintError sourceChanged), effectiveRecord, the program-assignment check,
// validation and the commit (ProjectRepositoryError changedProject) pass through; tessaro::Cancelled is
// checked once before the commit. A failed save writes nothing.
void save(const UUID& sourceID, const PCGObjectAddress& address,
          const std::map<std::int64_t, std::int64_t>& statuses, const std::map<std::int64_t, bool>& mutes,
          const std::map<std::int64_t, bool>& solos, const std::optional<CombiOutputChange>& output,
          const KronosProject& expectedProject, const std::filesystem::path& projectURL,
          const std::optional<SourceVersion>& donor, const ExportFolderKinds& exportFolders);

} // namespace ProjectCombiTableEditor

} // namespace tessaro
