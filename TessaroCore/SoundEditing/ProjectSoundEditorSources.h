#pragma once

#include "Document/KronosProject.h"
#include "Document/SoundControlEdit.h"
#include "Document/SourceVersion.h"
#include "PCG/PCGObjectAddress.h"
#include "Support/Bytes.h"

#include <filesystem>
#include <optional>

namespace tessaro {

// The sound editor's reads of the source PCGs its stored edits were made on, and the proofs that the
// stored edits still hold against their sources and were carried into a written export. They write
// nothing; any thread. Snapshots are read afresh (never the shared inspection cache) so bytes are current.
namespace ProjectSoundEditor {

// The record of the program or combi `address` as the source's PCG holds it now, read into a fresh
// snapshot (not the shared inspection cache) so that the bytes are current. The PCG and its side files
// must give the source's metadata fingerprint before and after the read.
//
// DraftDependencyError missingPCGPath when the source has no stored PCG location; FingerprintError
// sourceChanged when the files changed. The errors of the fingerprint and of reading the PCG and the
// record (PCGInspectionSnapshot) pass through.
Bytes record(const SourceVersion& source, const PCGObjectAddress& address);

// Switches the drum track of program `address` of `source` off in `project`, in place: the sound's one
// edit becomes the stored settings (or those of the record as the source holds it now) with
// `disabledDrumTrack`, made against that record, which also points the drum track at no program of the
// file. The errors of record() and of reading the record's settings pass through.
void switchDrumTrackOff(const SourceVersion& source, const PCGObjectAddress& address, KronosProject& project);

// Stores `edit` as the one edit of its sound in the project at `projectURL`. The stored edit of the sound
// must still be `expectedPrevious` (both absent counts as equal) and the source must still hold the edit's
// expectedRecord. Tone freezes, forced tones and EXi tone-adjust disables that `expectedPrevious` carries
// replace the new settings' own, so decisions of the export survive a save from the editor. Settings that
// leave the record as it is remove the sound's edit instead of storing one. Commits only while the file
// still holds the bytes first read; runs on the caller's thread (blocking on files and the project lock).
//
// The edit's validation errors; SoundEditError changedProject for another stored edit or a file changed
// before the commit check; ProjectError missingSource for a source the project lacks; SoundEditError
// changedSource for a source record other than expectedRecord; ProjectRepositoryError changedProject for
// a change between that check and the write. The errors of loading, record(), verifyDonors, the settings
// and the project's validation pass through, and tessaro::Cancelled just before the commit. Nothing is
// written on failure.
void save(const SoundControlEdit& edit, const std::optional<SoundControlEdit>& expectedPrevious,
          const std::filesystem::path& projectURL);

// Checks every stored sound edit of `project` against its source, source by source: the source's files
// give its metadata fingerprint before and after (FingerprintError sourceChanged), and each edit's sound
// still holds its expectedRecord byte for byte (SoundEditError changedSource) and passes verifyDonors.
// ProjectError missingSource for a source the project lacks or one without a stored PCG location. The
// edits are not validated here (loading the project does that). Cancelled before each source and edit.
void verify(const KronosProject& project);

// Checks what `edit` relies on in its sources, in this order, skipping a check whose list is empty:
// - switched-off EXi sample references need an EXi program of a located source (SoundEditError
//   invalidSettings otherwise);
// - tone freezes (frozen and forced offsets) need a located source (changedSource); on a program, an HD-1
//   program (invalidSettings); on a combi, every timbre holding an offset must still play, by the edit's
//   expectedRecord, an HD-1 program of the source that no combi timbre edit of the project replaces
//   (changedSource);
// - each EXi tone-adjust disable validates, names an EXi program of the located source whose record is
//   still its expectedProgram, belongs to the edit's own program or to the timbre that plays it (not
//   replaced by a combi timbre edit), and still finds exactly its offsets holding its expected bytes in
//   the record the edit's other settings give (changedSource);
// - each borrowed effect block still equals its donor's slot (ProjectError missingSource for a donor
//   source the project lacks; record()'s errors; changedSource).
// The errors of reading the snapshots, records and of applying the settings pass through.
void verifyDonors(const SoundControlEdit& edit, const KronosProject& project);

// Checks that the export folder `directory` carries every stored sound edit of `project`: each edit's
// sound, found among the "placements" of "VerificationPlan.json" by source, kind and source address,
// must in "Candidate.PCG" have the name (when the edit renames it), the common settings, the changed
// parameter values and the borrowed effect blocks that the edit gives its expectedRecord
// (SoundEditError changedSource). A sound the plan does not place is skipped; one placed twice is
// SoundEditError invalidSettings. Without stored edits nothing is read. The errors of reading and
// decoding the plan and of reading the PCG and its records pass through.
void verifyExported(const KronosProject& project, const std::filesystem::path& directory);

} // namespace ProjectSoundEditor

} // namespace tessaro
