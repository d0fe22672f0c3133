/*
 * Finds programs whose unverified drum-track requirement can be settled by switching the drum
 * track off, names them for display, and stores that change. The list made by uncarried feeds both
 * names and release. Programs are identified by source id and address together, and the source is
 * looked up in the project again at each step. The path-taking release edits a copy and commits
 * it, while the other one edits the project it is given.
 */
#include "Review/DrumTrackRelease.h"

#include "Dependencies/ProgramUsage.h"
#include "Document/ProjectError.h"
#include "Document/ProjectSoundName.h"
#include "Document/SlotBatchError.h"
#include "PCG/PCGBankLabels.h"
#include "PCG/PCGInspectionCache.h"
#include "Project/ProjectRepository.h"
#include "Project/ProjectStore.h"
#include "Review/ExportPreparationIssue.h"
#include "SoundEditing/ProjectSoundEditorSources.h"
#include "Support/Cancellation.h"
#include "Support/Error.h"

#include <algorithm>
#include <fmt/format.h>
#include <optional>

namespace tessaro::DrumTrackRelease {

namespace {

// The program of a drum-track requirement "program/<bank>/<index>/program".
std::optional<PCGObjectAddress> drumTrackOwner(const ExportRequirement& requirement) {
    if (requirement.family != ExportRequirementFamily::drumTrack || requirement.verified) {
        return std::nullopt;
    }
    // Example: "program/3/17/program" gives bank 3, index 17. An address of another length, or one
    // ending in a different part, is not a drum-track requirement of this shape and yields
    // nothing.
    const std::vector<std::string_view> parts = addressParts(requirement.address);
    if (parts.size() != 4 || parts[0] != "program" || parts[3] != "program") {
        return std::nullopt;
    }
    const std::optional<std::int64_t> bank = readDecimalInteger(parts[1]);
    const std::optional<std::int64_t> index = readDecimalInteger(parts[2]);
    if (!bank || !index) {
        return std::nullopt;
    }
    const PCGObjectAddress program{PCGObjectKind::program, *bank, *index};
    return program.isSupportedSource() ? std::optional(program) : std::nullopt;
}

const SourceVersion* sourceOf(const KronosProject& project, const UUID& id) {
    const auto found = std::ranges::find(project.sources, id, &SourceVersion::id);
    return found == project.sources.end() ? nullptr : &*found;
}

std::string placeOf(const PCGObjectAddress& program) {
    return fmt::format("{} {:03}", PCGBankLabels::objectBankLabel(program.kind, program.bankID),
                       program.index);
}

// The program's name in its source's catalog, its place when the source cannot be read now.
std::string catalogName(const SourceVersion& source, const PCGObjectAddress& program) {
    const std::string place = placeOf(program);
    if (!source.pcgLocationHint) {
        return place;
    }
    try {
        const std::shared_ptr<const PCGInspectionSnapshot> snapshot =
            PCGInspectionCache::shared().snapshot(*source.pcgLocationHint);
        const PCGCatalogEntry* entry = snapshot->findEntry(program);
        // A missing entry and an empty name both lead to the place, so the caller never shows a
        // blank name.
        return entry == nullptr || entry->name.empty() ? place : entry->name.str();
    } catch (const Error&) {
        return place;
    }
}

} // namespace

std::vector<UncarriedDrumTrack> uncarried(std::span<const ExportRequirement> requirements,
                                          const KronosProject& project) {
    std::vector<UncarriedDrumTrack> found;
    // Made only for a plan that has such requirements: the window asks whenever it draws its tasks.
    std::optional<ProgramUsage::PerformanceIndex> performances;
    for (const ExportRequirement& requirement : requirements) {
        const std::optional<PCGObjectAddress> program = drumTrackOwner(requirement);
        if (!program || !requirement.sourceID) {
            continue;
        }
        if (!performances) {
            performances.emplace(project);
        }
        if (performances->contains(*program, *requirement.sourceID)) {
            continue;
        }
        const SourceVersion* source = sourceOf(project, *requirement.sourceID);
        // A linear search over the result keeps requirement order: requirements for P1, P2 and P1
        // again give P1, P2.
        const bool listed = std::ranges::any_of(found, [&](const UncarriedDrumTrack& known) {
            return known.sourceID == *requirement.sourceID && known.program == *program;
        });
        // An unknown source is passed over here, while release throws for it.
        if (source == nullptr || listed) {
            continue;
        }
        found.push_back({source->id, *program});
    }
    return found;
}

std::vector<std::string> names(std::span<const UncarriedDrumTrack> drumTracks, const KronosProject& project) {
    std::vector<std::string> found;
    found.reserve(drumTracks.size());
    for (const UncarriedDrumTrack& drumTrack : drumTracks) {
        const SourceVersion* source = sourceOf(project, drumTrack.sourceID);
        // The fallback is worked out before the project is asked for a name, so the catalog is
        // consulted even for a program the project has named itself.
        const std::string fallback =
            source != nullptr ? catalogName(*source, drumTrack.program) : placeOf(drumTrack.program);
        found.push_back(ProjectSoundName::name(drumTrack.sourceID, drumTrack.program, &project, fallback));
    }
    return found;
}

// Edits are made one by one, so an exception or a cancellation leaves the earlier programs already
// switched off. A caller that needs all or nothing passes a copy, as the overload below does.
void release(std::span<const UncarriedDrumTrack> drumTracks, KronosProject& project) {
    for (const UncarriedDrumTrack& drumTrack : drumTracks) {
        throwIfCancelled();
        const SourceVersion* source = sourceOf(project, drumTrack.sourceID);
        if (source == nullptr) {
            throw ProjectError::missingSource();
        }
        // Copied, since the edit changes the project that holds it.
        const SourceVersion owner = *source;
        ProjectSoundEditor::switchDrumTrackOff(owner, drumTrack.program, project);
    }
}

void release(std::span<const UncarriedDrumTrack> drumTracks, const std::filesystem::path& projectURL,
             const KronosProject& expected) {
    if (drumTracks.empty()) {
        throw SlotBatchError::emptySelection();
    }
    // Comparing first avoids reading source records for an outdated project. The commit gets
    // `expected` as well, because the stored project can still change while the edits are
    // prepared.
    if (ProjectStore::load(projectURL) != expected) {
        throw SlotBatchError::staleProject();
    }
    // Working on a copy means that a failure in release, validation or cancellation reaches
    // neither the file nor `expected`.
    KronosProject changed = expected;
    release(drumTracks, changed);
    changed.validate();
    throwIfCancelled();
    ProjectRepository::replace(changed, projectURL, expected);
}

} // namespace tessaro::DrumTrackRelease
