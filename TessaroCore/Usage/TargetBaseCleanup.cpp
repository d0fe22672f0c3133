/*
 * Settles which target addresses a project's export settings list as released, and saves a project
 * prepared elsewhere. keptReleases joins the usage index's answer with the addresses the library
 * occupies, storeReleases turns such a set into the two lists of the settings, and commitPrepared
 * checks the document and the source before it replaces the file. No state is kept between calls.
 */
#include "Usage/TargetBaseCleanup.h"

#include "Document/WholeSetExportError.h"
#include "Document/WholeSetMergeError.h"
#include "Document/WholeSetMergeSettings.h"
#include "Project/ProjectRepository.h"
#include "Project/ProjectStore.h"
#include "Project/SourceFingerprint.h"
#include "SoundEditing/ProjectCombiEditorSources.h"
#include "Support/Cancellation.h"
#include "Support/Files.h"
#include "Target/TargetInitSlots.h"
#include "Target/WholeSetReleases.h"

#include <algorithm>
#include <set>

namespace tessaro::TargetBaseCleanup {

bool userProgram(const PCGObjectAddress& address) {
    return address.kind == PCGObjectKind::program && address.isSupportedTarget();
}

// The pointer leads into `project.sources` and is good only while that list is unchanged. Null
// means that no base is set or that its id is not among the sources.
const SourceVersion* baseSource(const KronosProject& project) {
    if (!project.fullSetBaseSourceID) {
        return nullptr;
    }
    const auto found = std::ranges::find(project.sources, *project.fullSetBaseSourceID, &SourceVersion::id);
    return found == project.sources.end() ? nullptr : &*found;
}

// `base` must have a PCG path; commitPrepared tests for it before calling.
void requireUnchanged(const SourceVersion& base) {
    SourceFingerprint::verify(base, *base.pcgLocationHint);
}

TargetUsageSet libraryTargets(const KronosProject& project) {
    TargetUsageSet targets;
    for (const LibraryEntry& entry : project.libraryEntries) {
        targets.insert(TargetUsageAddress::primary(entry.target));
    }
    if (project.secondaryLibrary) {
        for (const SecondaryLibraryEntry& entry : project.secondaryLibrary->entries) {
            targets.insert(TargetUsageAddress::secondary(entry.target));
        }
    }
    return targets;
}

// The library's own targets bypass the index and are added afterwards, proposed or not. With A, B
// and C proposed and the library at B and D, the index sees A and C; if it returns only A, the
// result is A, B and D.
TargetUsageSet keptReleases(const TargetUsageIndex& index, const TargetUsageSet& proposed,
                            const KronosProject& project) {
    const TargetUsageSet reserved = libraryTargets(project);
    TargetUsageSet free = proposed;
    for (const TargetUsageAddress& address : reserved) {
        free.erase(address);
    }
    TargetUsageSet kept = index.resolve(free);
    kept.insert(reserved.begin(), reserved.end());
    return kept;
}

// The sets put each list in a fixed order, so equal releases give equal settings whatever order
// the addresses came in.
StoredReleases storedReleases(const TargetUsageSet& kept) {
    std::set<PCGObjectAddress> primary;
    std::set<PCGSecondaryAddress, TargetSecondaryRegistrationOrder> secondary;
    for (const TargetUsageAddress& address : kept) {
        if (const auto* object = std::get_if<PCGObjectAddress>(&address.value)) {
            primary.insert(*object);
        } else {
            secondary.insert(std::get<PCGSecondaryAddress>(address.value));
        }
    }
    return {{primary.begin(), primary.end()}, {secondary.begin(), secondary.end()}};
}

void storeReleases(ProjectExportSettings& settings, const TargetUsageSet& kept) {
    StoredReleases stored = storedReleases(kept);
    settings.availableAddresses = std::move(stored.primary);
    settings.secondaryAddresses = std::move(stored.secondary);
}

Bytes readDocument(const std::filesystem::path& projectURL) {
    return readWholeFile(projectURL, ProjectStore::maximumDocumentBytes);
}

// With `write` false all checks still run and throw as usual, and the file is left as it is.
void commitPrepared(const KronosProject& expected, const KronosProject& prepared, const SourceVersion& source,
                    const std::filesystem::path& projectURL, bool write) {
    const Bytes starting = readDocument(projectURL);
    if (ProjectStore::load(starting, projectURL) != expected) {
        throw WholeSetMergeError::stalePlan();
    }
    if (!source.pcgLocationHint) {
        throw WholeSetExportError::missingBase();
    }
    requireUnchanged(source);
    ProjectCombiEditor::verify(prepared);
    WholeSetMergeSettings::validate(WholeSetMergeSettings::released(prepared),
                                    prepared.exportSettings ? prepared.exportSettings->secondaryAddresses
                                                            : std::vector<PCGSecondaryAddress>{},
                                    prepared);
    // Compares raw bytes with those read at the start, so a rewrite during the checks counts as
    // stale even if it would load as the same project.
    if (readDocument(projectURL) != starting) {
        throw WholeSetMergeError::stalePlan();
    }
    requireUnchanged(source);
    throwIfCancelled();
    if (write) {
        // Passes on the same bytes that the checks above were made against, as the contents to be
        // replaced.
        ProjectRepository::replaceExpectingContents(prepared, projectURL, starting);
    }
}

} // namespace tessaro::TargetBaseCleanup
