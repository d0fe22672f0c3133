#pragma once

#include "Document/KronosProject.h"
#include "Document/PCGDraftSlotReader.h"
#include "Document/SourceVersion.h"
#include "PCG/PCGSetListReader.h"
#include "Project/ExportFolderKinds.h"
#include "Project/ProjectSourceArchive.h"
#include "Slots/ProjectSlotBatchEditor.h"
#include "Support/UUID.h"

#include <cstdint>
#include <filesystem>
#include <vector>

namespace tessaro::SourceSlotTakeOver {

// Takes the source slots `slots` (in placement order) of the source `version`, opened at `sourceURL`, over
// into the draft set list `into` from position `start` on: archives the source into the project (reusing
// its archive where one exists), fingerprints it again, reads the slots from the archived copy and places
// them in one commit against `expected`, the project the caller showed. Returns the new slots' ids in
// order. `observer` is told after each slot read, `archiving` the files copied while the source is archived
// (nothing when its archive is reused); `occupied` says whether slots standing in the way are replaced or
// refuse the take-over. Errors: SlotBatchError staleProject when the project
// file no longer holds `expected`, FingerprintError sourceChanged when the source changed since it was
// opened, SourceArchiveError invalidManifest for an archive that names no PCG, and the errors of the
// capture, the read and the placement.
std::vector<UUID>
takeOver(const std::vector<PCGSlotSummary>& slots, const SourceVersion& version,
         const std::filesystem::path& sourceURL, const UUID& into, std::int64_t start,
         const std::filesystem::path& projectURL, const KronosProject& expected,
         const ExportFolderKinds& exportFolders, const PCGSetListReader::DraftSlotObserver& observer = {},
         const ProjectSourceArchive::CaptureObserver& archiving = {},
         ProjectSlotBatchEditor::Occupied occupied = ProjectSlotBatchEditor::Occupied::refuse);

} // namespace tessaro::SourceSlotTakeOver
