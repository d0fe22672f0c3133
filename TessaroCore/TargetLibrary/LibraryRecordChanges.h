#pragma once

#include "Document/KronosProject.h"
#include "Document/LibraryRecords.h"
#include "Document/ProjectExportSettings.h"
#include "Document/SourceVersion.h"
#include "PCG/PCGObjectAddress.h"
#include "Support/Bytes.h"
#include "Support/UUID.h"

#include <filesystem>
#include <optional>
#include <set>
#include <vector>

namespace tessaro {

// The record changes and the one transaction frame that the library edits (copy, move, delete, deletion
// of many) share, so that each rule is written once.
namespace LibraryRecordChanges {

// `address` joined to removedPrograms (a program) or removedCombis (a combi), kept sorted in address order
// and without duplicates.
void addRemoved(KronosProject& project, const PCGObjectAddress& address);

// Whether `redirect` aliases `object`: its effective source (own source, else `baseID`) and its original.
bool aliases(const LibraryRedirect& redirect, const LibraryObjectID& object, const UUID& baseID);

// Drops the stored sound edits and combi timbre edits of `object` (a combi edit only for a combi).
void dropEdits(KronosProject& project, const LibraryObjectID& object);

// Drops the relocations of the base object `original`.
void dropRelocations(KronosProject& project, const PCGObjectAddress& original);

// Hides the base sound `original` (source `base`): joins the removed list and loses its edits, its
// relocation and the redirects that alias it.
void hideBaseSound(KronosProject& project, const UUID& baseID, const PCGObjectAddress& original);

// Stores the export settings of the changed library: `released` plus every library entry's target, minus
// every relocation's target, in address order, with ProjectExportSettingsBuilders::forLibraryEdit from the
// previous settings. WholeSetExportError missingBase for a base that is not archived. Returns the released
// places as stored.
std::vector<PCGObjectAddress> storeReleased(KronosProject& project, const SourceVersion& base,
                                            std::set<PCGObjectAddress> released);

// The checks every changed library passes before it is committed: the project's validation, the stored
// sound and combi edits against their sources, and the released places (with the previous settings'
// wave-sequence and drum-kit places) against the base. Their errors pass through.
void verify(const KronosProject& project, const std::vector<PCGObjectAddress>& released,
            const std::optional<ProjectExportSettings>& previous);

// The bytes of the project document, as every library edit reads them first and again before committing.
Bytes readDocument(const std::filesystem::path& projectURL);

} // namespace LibraryRecordChanges

} // namespace tessaro
