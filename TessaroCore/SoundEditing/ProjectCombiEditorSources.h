#pragma once

#include "Document/CombiTimbreEdit.h"
#include "Document/KronosProject.h"
#include "Document/SourceVersion.h"
#include "PCG/PCGObjectAddress.h"
#include "Support/Bytes.h"

#include <filesystem>
#include <optional>
#include <span>

namespace tessaro {

// The combi editor's checks of stored timbre edits against the source PCGs they were made on. They read
// the sources' files and write nothing; any thread.
namespace ProjectCombiEditor {

// The 7,810-byte record of combi `address` as the source's PCG holds it now. The PCG and its side files
// must give the source's metadata fingerprint before and after the read.
//
// DraftDependencyError missingPCGPath when the source has no stored PCG location; FingerprintError
// sourceChanged when the files changed; CombiEditError invalidEdit when the PCG holds no such combi. The
// errors of the fingerprint and of reading the PCG (PCGObjectRawReader::read) pass through.
Bytes record(const SourceVersion& source, const PCGObjectAddress& address);

// Checks that every edit among `edits` that sets a status or program, applied to its own expected block,
// leaves its timbre on a program the source PCG provides: a timbre plays a program when its edit sets one
// or its status becomes 1 ("INT") or 2 ("BTH"). Programs of the fixed banks 6–16 are not looked up. Reads
// nothing when no edit sets a status or program, or when the source has no stored PCG location; otherwise
// the PCG must afterwards still give the source's metadata fingerprint (FingerprintError sourceChanged).
// The errors of reading the PCG and the program (PCGProgramMetadata::read) and of applying an edit pass
// through.
void verifyAssignments(std::span<const CombiTimbreEdit> edits, const SourceVersion& source);

// Checks every stored combi edit of `project` against its source, source by source in the order of
// `sources`: the project validates; the source has a stored PCG location (DraftDependencyError
// missingPCGPath); its files give its metadata fingerprint before and after (FingerprintError
// sourceChanged); every edited combi exists (CombiEditError invalidEdit) and takes its edits (apply's
// errors, changedSource for a changed timbre block); the edits' programs are provided
// (verifyAssignments). Each source's PCG is read once for all its edited combis. A project without combi
// edits is only validated.
void verify(const KronosProject& project);

// Checks that the export folder `directory` carries every stored combi timbre edit of `project` (the
// project it was exported from), after verify has proved the edits against their sources. Each edit's
// combi is found among the "combi" placements of "VerificationPlan.json" by source and source address; in
// "Candidate.PCG" its timbre must hold the settings of the project's edited combi, the edit's bus byte
// and status, and the program the edit names, renumbered by the plan's "program" placement when the
// timbre plays an internal program (status INT or BTH, not muted, not of the fixed banks 6–16). An edit
// whose combi the plan does not place is skipped; without combi edits nothing is read, without a placed
// one the candidate is not read.
//
// CombiEditError invalidEdit for a combi placed twice, a placed combi the candidate lacks and a needed
// program placement that is missing or not unique; changedSource for any difference; ProjectError
// missingSource for an edit of a source the project lacks. The errors of reading and decoding the plan,
// reading the candidate, reading the sources (record) and of apply pass through.
void verifyExportedControls(const KronosProject& project, const std::filesystem::path& directory);

// Stores `edit` as the one edit of its timbre in the project at `projectURL`, at the end of `combiEdits`.
// The stored edit of that timbre must still be `expectedPrevious` (both absent counts as equal) and the
// source combi must still hold the edit's expectedTimbre. An edit without `solo` that leaves its own
// expectedTimbre as it is removes the stored one instead. Commits only while the file still holds the
// bytes first read; runs on the caller's thread (blocking on files and the project lock).
//
// CombiEditError invalidEdit for an edit that does not validate or a combi the source lacks,
// changedProject for another stored edit or a file changed before the commit check, changedSource for a
// source timbre other than expectedTimbre; ProjectError missingSource for a source the project lacks. The
// errors of loading, record(), verifyAssignments and the commit (ProjectRepositoryError changedProject)
// pass through, and tessaro::Cancelled just before the commit. Nothing is written on failure.
void save(const CombiTimbreEdit& edit, const std::optional<CombiTimbreEdit>& expectedPrevious,
          const std::filesystem::path& projectURL);

// Removes the stored edit of `edit`'s timbre, which must still equal `edit` in every field, giving the
// timbre back its source values. Reads no source and does not validate the edit.
// CombiEditError changedProject when the stored edit differs or is gone, or the file changed before the
// commit check; the errors of loading and the commit pass through, and tessaro::Cancelled before it.
void restore(const CombiTimbreEdit& edit, const std::filesystem::path& projectURL);

} // namespace ProjectCombiEditor

} // namespace tessaro
