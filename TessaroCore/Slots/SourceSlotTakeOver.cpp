#include "Slots/SourceSlotTakeOver.h"

#include "Document/SlotBatchError.h"
#include "PCG/PCGInspectionCache.h"
#include "Project/ProjectRepository.h"
#include "Project/ProjectSourceArchive.h"
#include "Project/ProjectStore.h"
#include "Project/SourceFingerprint.h"
#include "Samples/FingerprintError.h"
#include "Services/FileHashEvidence.h"
#include "Slots/ProjectSlotBatchEditor.h"
#include "Support/Files.h"
#include "Support/SourceArchiveError.h"

#include <memory>
#include <utility>

namespace tessaro::SourceSlotTakeOver {

std::vector<UUID> takeOver(const std::vector<PCGSlotSummary>& slots, const SourceVersion& version,
                           const std::filesystem::path& sourceURL, const UUID& into, std::int64_t start,
                           const std::filesystem::path& projectURL, const KronosProject& expected,
                           const ExportFolderKinds& exportFolders,
                           const PCGSetListReader::DraftSlotObserver& observer,
                           const ProjectSourceArchive::CaptureObserver& archiving,
                           ProjectSlotBatchEditor::Occupied occupied) {
    // One memo for the whole take-over: the fingerprint, the capture and its archive check read each
    // unchanged file once.
    const FileHashScope hashes;
    const Bytes contents = readWholeFile(projectURL, ProjectStore::maximumDocumentBytes);
    KronosProject current = ProjectStore::load(contents, projectURL);
    if (current != expected) {
        throw SlotBatchError::staleProject();
    }
    // Captured first: proving the source equal to an archive it already has compares it with the archived
    // copy instead of hashing it, and the check below then finds its digests remembered.
    const SourceVersion archived =
        ProjectSourceArchive::capture(version, projectURL, false, exportFolders, archiving);
    if (SourceFingerprint::calculate(SourceFingerprint::metadataFiles(sourceURL)) !=
        version.metadataFingerprint) {
        throw FingerprintError::sourceChanged();
    }
    if (!archived.pcgLocationHint) {
        throw SourceArchiveError::invalidManifest(); // an archive always names its PCG
    }
    // The archived copy is read and validated once for the whole selection, or not at all while the
    // shared snapshot of an earlier take-over still holds it.
    const std::shared_ptr<const PCGInspectionSnapshot> archive =
        PCGInspectionCache::shared().snapshot(*archived.pcgLocationHint);
    std::vector<DraftSlot> drafts = PCGSetListReader::draftSlots(slots, archived.id, *archive, observer);
    try {
        // The loaded project is placed into as it is; the retry below starts from the file again.
        ProjectSlotBatchEditor::place(drafts, archived, into, start, occupied, projectURL, std::move(current),
                                      contents);
    } catch (const ProjectRepositoryError& error) {
        if (error.errorCase() != ProjectRepositoryError::Case::changedProject) {
            throw;
        }
        // Rewritten while the source was archived: placed only if it still holds the expected project.
        ProjectSlotBatchEditor::place(drafts, archived, into, start, occupied, projectURL, &expected);
    }
    std::vector<UUID> placed;
    placed.reserve(drafts.size());
    for (const DraftSlot& draft : drafts) {
        placed.push_back(draft.id);
    }
    return placed;
}

} // namespace tessaro::SourceSlotTakeOver
