/*
 * Puts a sound from the browser into a position of a draft set list and stores the changed
 * project. place() enters the work gate and opens the hash and read scopes, then placeChecked()
 * does the work. That step resolves which source and address the row means, archives the source,
 * builds a slot from its PCG file and edits a copy of the expected project. The stored project is
 * replaced last, so an exception from an earlier step leaves that replacement undone.
 */
#include "Browser/ProjectLibrarySetlist.h"

#include "Dependencies/DraftDependencyAnalyzer.h"
#include "Document/DraftDependencyError.h"
#include "Document/DraftSlotEditor.h"
#include "Document/DraftSlotOrigin.h"
#include "Document/ProjectError.h"
#include "Document/ProjectSoundName.h"
#include "Library/LibraryEditor.h"
#include "PCG/PCGInspectionSnapshot.h"
#include "PCG/TargetPlanError.h"
#include "PCG/ValidatedPCGReads.h"
#include "Project/ProjectRepository.h"
#include "Project/ProjectSourceArchive.h"
#include "Project/ProjectStore.h"
#include "Project/SourceFingerprint.h"
#include "Services/AnalysisWorkGate.h"
#include "Services/FileHashEvidence.h"
#include "Slots/ProjectSlotBatchEditor.h"
#include "Support/Cancellation.h"
#include "Support/PathNormalization.h"

#include <algorithm>

namespace tessaro::ProjectLibrarySetlist {

namespace fs = std::filesystem;

namespace {

// Slot record bytes that name the object a slot plays.
constexpr std::size_t kSlotRecordBytes = 542;
constexpr std::size_t kSlotTypeByte = 24; // bits 0–1
constexpr std::size_t kSlotBankByte = 25; // bits 0–4
constexpr std::size_t kSlotIndexByte = 26;

// The size test comes first because it keeps the byte indexes in range; a record of another size
// matches nothing, not even its equal. Bits outside the masks are ignored: type bytes 0x05 and
// 0x01 both give 1, bank bytes 0x23 and 0x03 both give 3.
bool playsSameObject(const Bytes& left, const Bytes& right) {
    return left.size() == kSlotRecordBytes && right.size() == kSlotRecordBytes &&
           (left[kSlotTypeByte] & 0x03) == (right[kSlotTypeByte] & 0x03) &&
           (left[kSlotBankByte] & 0x1F) == (right[kSlotBankByte] & 0x1F) &&
           left[kSlotIndexByte] == right[kSlotIndexByte];
}

LibraryObjectID identityOf(const SoundBrowserRow& row, const std::optional<SourceVersion>& source,
                           const KronosProject& expected) {
    // A row with a physical address is resolved through the project, and the result must agree
    // with the source and address the row itself states. A row without a source ID is refused here
    // too.
    if (row.physicalAddress) {
        const std::optional<LibraryObjectID> owner = LibraryEditor::identity(
            *row.physicalAddress, expected, std::span<const WholeSetMergePlacement>{});
        if (!owner || !row.sourceID || owner->sourceID != *row.sourceID ||
            owner->address != row.entry.address) {
            throw ProjectError::sourceVersionMismatch();
        }
        return *owner;
    }
    // The row's own source ID wins; the source passed in is the fallback.
    const std::optional<UUID> sourceID = row.sourceID ? row.sourceID
                                         : source     ? std::optional(source->id)
                                                      : std::nullopt;
    if (!sourceID) {
        throw ProjectError::missingSource();
    }
    return {*sourceID, row.entry.address};
}

// The version held by the project takes precedence over the one passed in.
SourceVersion sourceVersion(const UUID& id, const SoundBrowserRow& row,
                            const std::optional<SourceVersion>& source, const KronosProject& project) {
    const auto held = std::ranges::find(project.sources, id, &SourceVersion::id);
    if (held != project.sources.end()) {
        return *held;
    }
    // A source new to the project is accepted only if it has the wanted id and its file is the one
    // the row was read from. Both paths are made absolute and normalized first, so a relative and
    // an absolute spelling of one location match.
    if (source && source->id == id && source->pcgLocationHint &&
        lexicallyStandardized(fs::absolute(*source->pcgLocationHint)) ==
            lexicallyStandardized(fs::absolute(row.url))) {
        return *source;
    }
    throw ProjectError::missingSource();
}

KronosProject placeChecked(const SoundBrowserRow& row, const std::optional<SourceVersion>& source,
                           const UUID& into, std::int64_t at, bool replacingOccupied,
                           const fs::path& projectURL, const KronosProject& expected,
                           const ExportFolderKinds& exportFolders) {
    // The caller's view must equal the project on disk, otherwise the edit would rest on outdated
    // data. replace() receives the same expected value again at the end.
    if (ProjectStore::load(projectURL) != expected) {
        throw ProjectRepositoryError::changedProject();
    }
    // Edits go to this copy; expected stays as it was for the comparison at the end.
    KronosProject project = expected;
    // This iterator is used until the new slot is appended, so no step in between may add or
    // remove draft set lists.
    const auto setlist = std::ranges::find(project.draftSetlists, into, &DraftSetlist::id);
    // Valid positions run from 0 to kPositions - 1. The end() test has to precede slot(at), which
    // dereferences the iterator.
    if (row.isEmpty || !row.entry.address.isSupportedSource() || at < 0 || at >= DraftSetlist::kPositions ||
        setlist == project.draftSetlists.end() || (!replacingOccupied && setlist->slot(at))) {
        throw ProjectError::invalidDraftPosition();
    }
    const LibraryObjectID identity = identityOf(row, source, expected);
    const SourceVersion archived = ProjectSourceArchive::capture(
        sourceVersion(identity.sourceID, row, source, expected), projectURL, true, exportFolders);
    if (!archived.pcgLocationHint) {
        throw DraftDependencyError::missingPCGPath();
    }
    const fs::path pcg = *archived.pcgLocationHint;
    // Checked before the first read and again just before storing, so that a file changed in the
    // meantime is noticed.
    SourceFingerprint::verify(archived, pcg);

    // One entry and its record are all that is read here, so the slot summaries are left out.
    const PCGInspectionSnapshot snapshot(pcg, PCGInspectionSnapshot::SlotSummaries::omit);
    const std::optional<PCGCatalogEntry> entry = snapshot.entry(identity.address);
    if (!entry) {
        throw TargetPlanError::invalidSourceAddress();
    }
    DirectSlotObject object{identity.address, snapshot.record(identity.address)};
    // Derived while object is still whole; the next statement moves it into the slot.
    Bytes record = DraftSlotOrigin::neutral(object);
    DraftSlot slot{std::move(object), at, UUID::random(), archived.id, -1, -1, entry->name.str(),
                   std::move(record)};
    slot = DraftSlotEditor::name(
        ProjectSoundName::name(archived.id, identity.address, &project, entry->name.str()), slot);

    // The new slot refers to archived.id, so the project has to list that version: an entry with
    // this id is overwritten, otherwise the version is added.
    const auto held = std::ranges::find(project.sources, archived.id, &SourceVersion::id);
    if (held != project.sources.end()) {
        *held = archived;
    } else {
        project.sources.push_back(archived);
    }
    for (const DraftSetlist& list : project.analysisSetlists()) {
        // Looks for a slot that already plays this object from the same source, to serve as the
        // donor for copyRoot(). The first match ends the search. The new slot is not in any list
        // yet, so it cannot match itself.
        const auto donor = std::ranges::find_if(list.slots, [&](const DraftSlot& candidate) {
            return candidate.sourceID == archived.id && playsSameObject(candidate.rawSlot, slot.rawSlot);
        });
        if (donor != list.slots.end()) {
            ProjectSlotBatchEditor::copyRoot(*donor, slot, project,
                                             ProjectSlotBatchEditor::LinkRequirement::active);
            break;
        }
    }
    // Pinned before the occupant leaves: pinning afterwards would move every later unpinned slot one place
    // up, onto the new slot's position or off the place the user saw.
    setlist->pinPositions();
    // The occupant is held by value, so its id stays valid after the slot has been erased from the
    // list.
    if (const std::optional<DraftSlot> occupant = setlist->slot(at)) {
        ProjectStore::releaseSampleLinks(project, {occupant->id});
        std::erase_if(setlist->slots,
                      [&](const DraftSlot& candidate) { return candidate.id == occupant->id; });
        // The removed slot's id must not linger among the omitted slots of the export review.
        if (project.exportReview) {
            std::erase(project.exportReview->omittedSlots, occupant->id);
        }
    }
    // Appended at the end whatever the position: the slot carries its place in its own position
    // value.
    setlist->slots.push_back(slot);
    project.schemaVersion = KronosProject::currentSchema;

    // The result is not used; what counts is that an exception from the analysis stops the
    // placement before anything is stored.
    DraftDependencyAnalyzer::inspect(slot, project);
    SourceFingerprint::verify(archived, pcg);
    // Last chance to cancel before the stored project is replaced.
    throwIfCancelled();
    ProjectRepository::replace(project, projectURL, expected);
    return project;
}

} // namespace

KronosProject place(const SoundBrowserRow& row, const std::optional<SourceVersion>& source, const UUID& into,
                    std::int64_t at, bool replacingOccupied, const fs::path& projectURL,
                    const KronosProject& expected, const ExportFolderKinds& exportFolders) {
    return AnalysisWorkGate::perform([&] {
        // Both scopes are named objects, so they last until placeChecked() has returned; unnamed
        // temporaries would end with their own statement.
        const FileHashScope hashes;
        const PCGReadScope reads;
        return placeChecked(row, source, into, at, replacingOccupied, projectURL, expected, exportFolders);
    });
}

} // namespace tessaro::ProjectLibrarySetlist
