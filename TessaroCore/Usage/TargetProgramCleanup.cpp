/*
 * Plans the removal of several base programs from a whole-set target and commits the result. Two
 * address spaces run through it: the caller chooses and sees target slots, while removals and
 * relocations are recorded under base addresses; baseOwner leads from slot to program and
 * physicalAddress back. prepare first narrows the choice to programs that can go together, then
 * edits a copy of the project in a fixed order: timbres off, removals, relocations, releases.
 * apply hands the expected and the prepared project to the guarded commit. The base is proved
 * unchanged both before the first index is built and after the last validation.
 */
#include "Usage/TargetProgramCleanup.h"

#include "Document/LibraryPhysicalAddress.h"
#include "Document/ProjectExportSettingsBuilders.h"
#include "Document/WholeSetMergeError.h"
#include "Document/WholeSetMergeSettings.h"
#include "Library/LibraryEditor.h"
#include "PCG/TargetPlanError.h"
#include "PCG/ValidatedPCGReads.h"
#include "Target/WholeSetReleases.h"
#include "Services/FileHashEvidence.h"
#include "Usage/TargetBaseCleanup.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace tessaro {

namespace {

constexpr std::string_view kCleanupNotABaseProgram =
    "Importierte oder nicht mehr vorhandene Programs bitte über die Bibliothek löschen.";
// The reason the usage index gives a drum-track use, switched on or off.
constexpr std::string_view kCleanupDrumTrackReason = "Drum-Track-Zuordnung";

using AddressSet = std::unordered_set<PCGObjectAddress>;

// A secondary address (wave sequence or drum kit) holds another alternative of the variant, so
// get_if gives null and the answer is false instead of an exception.
bool primaryUserProgram(const TargetUsageAddress& address) {
    const auto* object = std::get_if<PCGObjectAddress>(&address.value);
    return object != nullptr && TargetBaseCleanup::userProgram(*object);
}

// A user program that uses another slot as its drum track.
bool drumTrackUser(const TargetUsageReference& reference) {
    // Matching the prefix accepts the reason with or without text after it, so a drum track counts
    // whatever its switch says.
    return TargetBaseCleanup::userProgram(reference.owner) &&
           reference.reason.view().starts_with(kCleanupDrumTrackReason);
}

// The base program that occupies target slot `at`; none for a library entry or an empty slot.
std::optional<PCGObjectAddress> baseOwner(const PCGObjectAddress& at, const KronosProject& project) {
    // The address returned is the program's own in the base, which differs from `at` once the
    // program has been relocated; a slot held by an imported entry fails the source comparison.
    const std::optional<LibraryObjectID> owner = LibraryEditor::immediateOwner(at, project);
    if (owner && project.fullSetBaseSourceID && owner->sourceID == *project.fullSetBaseSourceID) {
        return owner->address;
    }
    return std::nullopt;
}

// Where the base program `base` lies in the target; none when it has no place or its redirects loop.
std::optional<PCGObjectAddress> physicalAddress(const PCGObjectAddress& base, const KronosProject& project) {
    try {
        // Dereferences the base id unchecked: callers must have found the base source first, as
        // prepare does before its first call.
        return libraryPhysical(project, {*project.fullSetBaseSourceID, base});
    } catch (const TargetPlanError&) {
        return std::nullopt;
    }
}

// Whether a use still forbids the clean-up when the programs at `removed` go: a protecting use always,
// else a use by anything that stays, unless it is a combi timbre about to be switched off.
bool stillBlocks(const TargetUsageReference& reference, const AddressSet& removed, bool turnTimbresOff) {
    // `removed` holds target slots, not base addresses, because a reference names its owner by
    // slot. If programs A and B both go and B uses A, B's use no longer blocks A; if only A goes,
    // it does. With turnTimbresOff a combi's use is ignored too, but alwaysProtects is tested
    // first and overrides both exceptions.
    if (reference.alwaysProtects) {
        return true;
    }
    return !removed.contains(reference.owner) && !(turnTimbresOff && reference.owner.kind == PCGObjectKind::combi);
}

TargetUsageSet proposedPrimary(const AddressSet& addresses) {
    TargetUsageSet proposed;
    for (const PCGObjectAddress& address : addresses) {
        proposed.insert(TargetUsageAddress::primary(address));
    }
    return proposed;
}

// The base programs the report lets be chosen: drum-track users of its program slots and its unreleased
// user programs that the index names.
AddressSet chosenFrom(const TargetUsageReport& report, const TargetUsageIndex& index, const KronosProject& project) {
    // Works like candidates(), but takes references from the freshly built index instead of the
    // report's own lists and returns base addresses instead of slots. A drum-track user therefore
    // counts only if the current project still shows that use.
    AddressSet candidates;
    for (const TargetUsageResult& result : report.results) {
        if (const auto* address = std::get_if<PCGObjectAddress>(&result.address.value);
            address == nullptr || address->kind != PCGObjectKind::program) {
            continue;
        }
        for (const TargetUsageReference& reference : index.allReferences(result.address)) {
            if (drumTrackUser(reference)) {
                if (const std::optional<PCGObjectAddress> owner = baseOwner(reference.owner, project)) {
                    candidates.insert(*owner);
                }
            }
        }
    }
    for (const TargetUsageResult& result : report.results) {
        // Being listed as unreleased is not enough: the index must also know a name for the slot,
        // and baseOwner must find a base program there.
        if (!result.released && primaryUserProgram(result.address) && index.names.contains(result.address)) {
            if (const std::optional<PCGObjectAddress> owner =
                    baseOwner(std::get<PCGObjectAddress>(result.address.value), project)) {
                candidates.insert(*owner);
            }
        }
    }
    return candidates;
}

} // namespace

std::size_t TargetProgramCleanupPlan::removableCount() const {
    return static_cast<std::size_t>(std::ranges::count_if(results, &TargetProgramCleanupResult::removable));
}

namespace TargetProgramCleanup {

std::vector<PCGObjectAddress> candidates(const TargetUsageReport& report) {
    // The ordered set merges a program found by both rules, or through several references, and
    // yields the ascending order of the result.
    std::set<PCGObjectAddress> found;
    for (const TargetUsageResult& result : report.results) {
        for (const TargetUsageReference& reference : result.references) {
            if (drumTrackUser(reference)) {
                found.insert(reference.owner);
            }
        }
        if (!result.released && primaryUserProgram(result.address)) {
            found.insert(std::get<PCGObjectAddress>(result.address.value));
        }
    }
    return {found.begin(), found.end()};
}

TargetProgramCleanupPlan prepare(const std::set<PCGObjectAddress>& programs, const TargetUsageReport& report,
                                 bool turnTimbresOff, const KronosProject& project) {
    const SourceVersion* found = TargetBaseCleanup::baseSource(project);
    // Testing the location hint and archive path here lets the code below dereference both without
    // checking again.
    if (programs.empty() || report.projectID != project.id || project.fullSetBaseSourceID != report.sourceID ||
        found == nullptr || !found->pcgLocationHint || !found->archiveRelativePath) {
        throw WholeSetMergeError::stalePlan();
    }
    const SourceVersion base = *found;
    // One memo of file hashes for the whole preparation: the base is fingerprinted again at the end, and
    // a file whose stamp moved meanwhile is hashed anew. One memo of reads too: the three usage indexes,
    // the timbre switch-off and the release check all read the base, which is read and parsed once while
    // its stamp stays.
    const FileHashScope hashes;
    const PCGReadScope reads;
    TargetBaseCleanup::requireUnchanged(base);
    const TargetUsageIndex index(project, false);
    const std::vector<PCGObjectAddress> releasedList = WholeSetMergeSettings::released(project);
    const AddressSet released(releasedList.begin(), releasedList.end());

    const AddressSet candidates = chosenFrom(report, index, project);
    AddressSet chosen;
    for (const PCGObjectAddress& program : programs) {
        const std::optional<PCGObjectAddress> owner = baseOwner(program, project);
        // The order of the tests matters: the missing owner is ruled out before it is
        // dereferenced, and the insertion both fills `chosen` and detects a second slot that leads
        // to the same base program. One bad slot refuses the whole choice.
        if (!owner || !chosen.insert(*owner).second || !candidates.contains(*owner) ||
            std::ranges::find(project.removedPrograms, *owner) != project.removedPrograms.end()) {
            throw WholeSetMergeError::blocked(std::string(kCleanupNotABaseProgram));
        }
    }

    // Narrowed until every program left may go together with the others left.
    std::unordered_map<PCGObjectAddress, PCGObjectAddress> places; // base program → its slot
    // Dropping one program can make its uses block another, so one pass is not enough. Say B uses
    // A and an outside program C uses B: pass one drops B, since C stays; pass two has only A's
    // slot left, so B now blocks A and A is dropped; pass three finds nothing to drop and ends.
    // Each pass but the last removes at least one program, so the loop terminates.
    for (;;) {
        // Rebuilt in each pass, so that after the last one it holds exactly the programs still
        // chosen, each with its slot.
        places.clear();
        AddressSet slots;
        for (const PCGObjectAddress& program : chosen) {
            if (const std::optional<PCGObjectAddress> place = physicalAddress(program, project)) {
                places.emplace(program, *place);
                slots.insert(*place);
            }
        }
        const TargetUsageSet proposed = proposedPrimary(slots);
        // Collected first and erased after the pass: erasing at once would disturb the iteration
        // over `chosen`, and every program of a pass is to be judged against the same `slots`.
        std::vector<PCGObjectAddress> dropped;
        for (const PCGObjectAddress& program : chosen) {
            const auto place = places.find(program);
            if (place == places.end()) {
                dropped.push_back(program);
                continue;
            }
            const TargetUsageResult result = index.result(TargetUsageAddress::primary(place->second), proposed);
            if (result.problem || std::ranges::any_of(result.references, [&](const TargetUsageReference& reference) {
                    return stillBlocks(reference, slots, turnTimbresOff);
                })) {
                dropped.push_back(program);
            }
        }
        if (dropped.empty()) {
            break;
        }
        for (const PCGObjectAddress& program : dropped) {
            chosen.erase(program);
        }
    }
    AddressSet slots;
    std::set<PCGObjectAddress> slotSet;
    for (const auto& [program, place] : places) {
        slots.insert(place);
        slotSet.insert(place);
    }

    TargetProgramCleanupPlan plan;
    plan.expected = project;
    plan.prepared = project;
    plan.source = base;
    // The switch-off throws on an empty set, hence the second test. It starts from the untouched
    // project and its result replaces plan.prepared entirely, so removals must be recorded after
    // it or they would be lost.
    if (turnTimbresOff && !chosen.empty()) {
        TargetTimbreOffPlan timbresOff = TargetTimbreOff::prepare(slotSet, project);
        plan.prepared = std::move(timbresOff.prepared);
        plan.timbres = std::move(timbresOff.entries);
    }
    // Going through a set keeps earlier removals, merges the new ones and leaves the list
    // ascending and without duplicates.
    std::set<PCGObjectAddress> removed(plan.prepared.removedPrograms.begin(), plan.prepared.removedPrograms.end());
    removed.insert(chosen.begin(), chosen.end());
    plan.prepared.removedPrograms.assign(removed.begin(), removed.end());
    std::erase_if(plan.prepared.libraryRelocations,
                  [&](const LibraryRelocation& relocation) { return chosen.contains(relocation.original); });

    ProjectExportSettings settings =
        plan.prepared.exportSettings
            ? *plan.prepared.exportSettings
            : ProjectExportSettingsBuilders::forWholeSetRelease(base, *base.archiveRelativePath, {}, {});
    // Proposes the freed slots along with all releases stored so far; keptReleases then decides
    // which of them hold, so an old release may be withdrawn here.
    TargetUsageSet proposed = proposedPrimary(slots);
    for (const PCGObjectAddress& address : settings.availableAddresses) {
        proposed.insert(TargetUsageAddress::primary(address));
    }
    for (const PCGSecondaryAddress& address : settings.secondaryAddresses) {
        proposed.insert(TargetUsageAddress::secondary(address));
    }
    {
        // Built over the prepared project, so that the releases are judged with the removals and
        // switched-off timbres already in place.
        const TargetUsageIndex after(plan.prepared, !settings.secondaryAddresses.empty());
        TargetBaseCleanup::storeReleases(settings, TargetBaseCleanup::keptReleases(after, proposed, plan.prepared));
    }
    plan.prepared.exportSettings = settings;
    plan.prepared.validate();
    WholeSetMergeSettings::validate(settings.availableAddresses, settings.secondaryAddresses, plan.prepared);
    // Repeated after all reads of the base, so that a plan is not returned if its file changed
    // while the plan was being worked out.
    TargetBaseCleanup::requireUnchanged(base);

    const TargetUsageSet releasedAfter = TargetUsageInspector::released(plan.prepared);
    std::vector<TargetUsageAddress> revoked;
    // Compared with the original project, not with the state after the switch-off, so releases
    // withdrawn by either step are reported.
    for (const TargetUsageAddress& address : TargetUsageInspector::released(project)) {
        if (!releasedAfter.contains(address)) {
            revoked.push_back(address);
        }
    }
    plan.revokedReleases = TargetUsageInspector::unique(revoked);

    // Counted by the slot a timbre plays, the same kind of address as in `programs`. Two timbres
    // playing one slot, even in the same combi, give that program a count of 2.
    std::unordered_map<PCGObjectAddress, std::size_t> timbreCounts;
    for (const TargetTimbreOffEntry& entry : plan.timbres) {
        ++timbreCounts[entry.program];
    }
    const TargetUsageSet proposedSlots = proposedPrimary(slots);
    // Covers the dropped programs too. Usage comes from the index of the original project, but
    // blockers are measured against the final `slots`, so a program that stays shows what still
    // holds it.
    for (const PCGObjectAddress& program : programs) {
        TargetProgramCleanupResult result;
        result.usage = index.result(TargetUsageAddress::primary(program), proposedSlots);
        result.usage.blockWhere([&](const TargetUsageReference& reference) {
            return stillBlocks(reference, slots, turnTimbresOff);
        });
        result.usage.released = released.contains(program);
        const std::optional<PCGObjectAddress> owner = baseOwner(program, project);
        result.removable = owner && chosen.contains(*owner);
        if (const auto count = timbreCounts.find(program); count != timbreCounts.end()) {
            result.timbreCount = count->second;
        }
        plan.results.push_back(std::move(result));
    }
    return plan;
}

void apply(const TargetProgramCleanupPlan& plan, const std::filesystem::path& projectURL) {
    // When every chosen program was dropped, no timbre was switched off either; releases that
    // merely came out differently are not worth a write.
    TargetBaseCleanup::commitPrepared(plan.expected, plan.prepared, plan.source, projectURL,
                                      plan.removableCount() > 0);
}

} // namespace TargetProgramCleanup

} // namespace tessaro
