/*
 * Saves one draft set list's own settings into the project file as a compare-and-replace change,
 * and checks an export folder's candidate PCG against its base PCG. Saving uses the bytes of its
 * first read throughout: they are decoded, compared with a second read and handed to the
 * repository as the contents it must still find. Verification builds each expected tail from the
 * base's tail, so a byte that the settings leave alone must match the base as well.
 */
#include "Slots/ProjectSetlistSettingsEditor.h"

#include "PCG/PCGChunkReader.h"
#include "PCG/PCGSetListLayout.h"
#include "PCG/PCGSetListReader.h"
#include "Project/ExportFolderPlan.h"
#include "Project/ProjectRepository.h"
#include "Project/ProjectSourceArchive.h"
#include "Project/ProjectStore.h"
#include "Support/Cancellation.h"
#include "Support/Files.h"
#include "Support/JSONCoding.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace tessaro::ProjectSetlistSettingsEditor {

namespace fs = std::filesystem;

namespace {

// The one field of the export folder's "VerificationPlan.json" that the check needs.
struct ExportMap {
    // Target set list that receives the first draft set list; the others follow it without gaps.
    std::int64_t startSetlist = 0;
};

ExportMap readExportMap(const fs::path& directory) {
    return {ExportFolderPlan::readPlan(directory, [](const nlohmann::json& plan) {
        return JSONCoding::requiredInteger(plan, "startSetlist");
    })};
}

// The count is tested before the subtraction, so the right-hand side cannot become negative. With
// 128 target set lists and 3 drafts, start 125 fits (125 <= 128 - 3) and start 126 does not.
bool fitsTarget(std::int64_t startSetlist, std::size_t setlistCount) {
    constexpr std::int64_t kTargetSetlists = PCGSetListLayout::kSetlistCount;
    return startSetlist >= 0 && setlistCount <= static_cast<std::size_t>(kTargetSetlists) &&
           startSetlist <= kTargetSetlists - static_cast<std::int64_t>(setlistCount);
}

} // namespace

void save(const std::optional<PCGSetlistSettings>& settings, const UUID& setlistID,
          const std::optional<PCGSetlistSettings>& expectedPrevious, const fs::path& projectURL) {
    if (settings) {
        settings->validate();
    }
    const Bytes contents = readWholeFile(projectURL, ProjectStore::maximumDocumentBytes);
    KronosProject project = ProjectStore::load(contents, projectURL);
    const auto setlist =
        std::find_if(project.draftSetlists.begin(), project.draftSetlists.end(),
                     [&](const DraftSetlist& candidate) { return candidate.id == setlistID; });
    if (setlist == project.draftSetlists.end()) {
        throw ProjectError::missingDraftSetlist();
    }
    // Compares with the value the caller last saw, absent included, so an edit made elsewhere in
    // the meantime is not overwritten.
    if (setlist->settings != expectedPrevious) {
        throw SetlistSettingsError::changedProject();
    }
    setlist->settings = settings;
    // A change seen here is reported as a change of the settings the user edits; one that slips in
    // after this read is refused by the byte comparison under the repository's lock.
    if (readWholeFile(projectURL, ProjectStore::maximumDocumentBytes) != contents) {
        throw SetlistSettingsError::changedProject();
    }
    throwIfCancelled();
    ProjectRepository::replaceExpectingContents(project, projectURL, contents);
}

void verifyExported(const KronosProject& project, const fs::path& directory) {
    if (std::none_of(project.draftSetlists.begin(), project.draftSetlists.end(),
                     [](const DraftSetlist& setlist) { return setlist.settings.has_value(); })) {
        return;
    }
    if (!project.exportSettings) {
        throw SetlistSettingsError::invalidValue();
    }
    const ExportMap map = readExportMap(directory);
    // The plan must name the start stored in the project; otherwise the loop below would compare
    // the wrong target set lists. The range check also keeps the later cast to int within bounds.
    if (map.startSetlist != project.exportSettings->startSetlist ||
        !fitsTarget(map.startSetlist, project.draftSetlists.size())) {
        throw SetlistSettingsError::invalidValue();
    }
    const fs::path basePath =
        ProjectSourceArchive::relativeURL(project.exportSettings->basePCGRelativePath, directory);
    const fs::path candidatePath = ProjectSourceArchive::relativeURL("Candidate.PCG", directory);
    const PCGFile base = PCGChunkReader::read(basePath);
    const PCGFile candidate = PCGChunkReader::read(candidatePath);
    namingFile(basePath, [&] { PCGSetListReader::validate(base.root, base.data); });
    namingFile(candidatePath, [&] { PCGSetListReader::validate(candidate.root, candidate.data); });

    for (std::size_t index = 0; index < project.draftSetlists.size(); ++index) {
        const std::optional<PCGSetlistSettings>& settings = project.draftSetlists[index].settings;
        if (!settings) {
            // A skipped set list still uses up its index: with start 10 and settings only on draft
            // 2, the one tail compared is that of target 12.
            continue;
        }
        throwIfCancelled();
        const int target = static_cast<int>(map.startSetlist + static_cast<std::int64_t>(index));
        const Bytes expected =
            settings->applying(PCGSetlistSettingsReader::rawTail(base.data, base.root, target));
        if (PCGSetlistSettingsReader::rawTail(candidate.data, candidate.root, target) != expected) {
            throw SetlistSettingsError::invalidValue();
        }
    }
}

} // namespace tessaro::ProjectSetlistSettingsEditor
