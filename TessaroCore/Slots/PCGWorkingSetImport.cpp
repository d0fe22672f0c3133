/*
 * Turns set lists of a PCG into a new working project, or lists them so that a user can choose.
 * inspect and create both read the file once and parse it into slot summaries, which slotsOf then
 * filters by set list. create describes the source, builds a draft per chosen number with
 * draftSetlist, validates the project in memory and then has ProjectWorkspaceEditor make the
 * folder. The drafts carry the id of the described source, so that description has to exist before
 * them.
 */
#include "Slots/PCGWorkingSetImport.h"

#include "Document/KronosProject.h"
#include "Document/PCGDraftSlotReader.h"
#include "Document/SlotBatchError.h"
#include "PCG/PCGChunkReader.h"
#include "PCG/PCGSetListLayout.h"
#include "PCG/PCGSetListReader.h"
#include "PCG/PCGSetlistSettings.h"
#include "Project/ProjectWorkspaceEditor.h"
#include "Project/SourceFingerprint.h"
#include "Support/Files.h"

#include <fmt/format.h>

namespace tessaro::PCGWorkingSetImport {

namespace {

namespace fs = std::filesystem;

// The name of the empty project the new folder is first created with; the import then replaces it.
constexpr const char* kCreatedProjectName = "Importiertes Set";

// The result points into summaries and keeps their order, so the vector must outlive it and must
// not be resized meanwhile.
std::vector<const PCGSlotSummary*> slotsOf(const std::vector<PCGSlotSummary>& summaries, int setlist) {
    std::vector<const PCGSlotSummary*> result;
    for (const PCGSlotSummary& summary : summaries) {
        if (summary.setlist == setlist) {
            result.push_back(&summary);
        }
    }
    return result;
}

} // namespace

DraftSetlist draftSetlist(ByteView data, const PCGChunk& root, const std::vector<PCGSlotSummary>& summaries,
                          int setlist, const UUID& sourceID, bool omitUnnamedSlots) {
    const std::vector<const PCGSlotSummary*> slots = slotsOf(summaries, setlist);
    DraftSetlist draft;
    draft.id = UUID::random();
    // The set list's name is taken from its first slot summary, even if that slot is omitted
    // below. Without a name, number 7 becomes "Setlist 007".
    draft.name = !slots.empty() && !slots.front()->setlistName.empty()
                     ? slots.front()->setlistName.str()
                     : fmt::format("Setlist {:03d}", setlist);
    for (const PCGSlotSummary* summary : slots) {
        // Both texts must be empty: a slot that has just a comment is kept.
        if (omitUnnamedSlots && summary->name.empty() && summary->comment.empty()) {
            continue;
        }
        DraftSlot slot = PCGSetListReader::draftSlot(*summary, sourceID, data);
        // Pinning each slot to its PCG number keeps the gaps: if slots 1 to 4 are omitted, slot 5
        // stays at 5 instead of moving up.
        slot.targetPosition = summary->slot;
        draft.slots.push_back(std::move(slot));
    }
    draft.settings = PCGSetlistSettings::read(PCGSetlistSettingsReader::rawTail(data, root, setlist));
    return draft;
}

std::vector<PCGImportSetlist> inspect(const fs::path& pcg) {
    const PCGFile file = PCGChunkReader::read(pcg);
    const std::vector<PCGSlotSummary> summaries =
        namingFile(pcg, [&] { return PCGSetListReader::read(file.root, file.data); });
    std::vector<PCGImportSetlist> result;
    result.reserve(PCGSetListLayout::kSetlistCount);
    for (int setlist = 0; setlist < static_cast<int>(PCGSetListLayout::kSetlistCount); ++setlist) {
        PCGImportSetlist line{setlist, {}, 0};
        const std::vector<const PCGSlotSummary*> slots = slotsOf(summaries, setlist);
        // A set list without summaries still gets its line, with an empty name and a count of
        // zero, so the entry at index n is set list n.
        if (!slots.empty()) {
            line.name = slots.front()->setlistName;
        }
        for (const PCGSlotSummary* slot : slots) {
            line.namedSlots += slot->name.empty() ? 0 : 1;
        }
        result.push_back(std::move(line));
    }
    return result;
}

fs::path create(const fs::path& from, const std::set<int>& setlists, const fs::path& at,
                bool omitUnnamedSlots, const ExportFolderKinds& exportFolders) {
    // The set is sorted, so testing its smallest and largest members covers the rest: {3, 128}
    // fails on 128.
    if (setlists.empty() || *setlists.begin() < 0 ||
        *setlists.rbegin() >= static_cast<int>(PCGSetListLayout::kSetlistCount)) {
        throw SlotBatchError::emptySelection();
    }
    const PCGFile file = PCGChunkReader::read(from);
    const std::vector<PCGSlotSummary> summaries =
        namingFile(from, [&] { return PCGSetListReader::read(file.root, file.data); });

    const SourceVersion source = describedSource(from);

    KronosProject project;
    project.emptyTarget = true;
    project.sources = {source};
    for (int setlist : setlists) {
        project.draftSetlists.push_back(
            draftSetlist(file.data, file.root, summaries, setlist, source.id, omitUnnamedSlots));
    }
    project.validate();

    // The folder is built from the same bytes that were parsed above, not from a second read of
    // the file.
    return ProjectWorkspaceEditor::createAroundArchivedSource(
        at, kCreatedProjectName, source, file.data, exportFolders, [&](const SourceVersion& archived) {
            // The project is moved out, so this callback can deliver it just once. The draft slots
            // still carry source.id, so the archived version must have that same id for them to
            // find their source.
            project.sources = {archived};
            return std::move(project);
        });
}

SourceVersion describedSource(const fs::path& pcg) {
    // Absolute paths keep the location hints valid when the working directory changes. Links in
    // the path are not resolved.
    const fs::path path = fs::absolute(pcg);
    SourceVersion source;
    source.id = UUID::random();
    source.metadataFingerprint = SourceFingerprint::calculate(SourceFingerprint::metadataFiles(path));
    source.locationHint = path.parent_path().string();
    source.pcgLocationHint = path.string();
    return source;
}

} // namespace tessaro::PCGWorkingSetImport
