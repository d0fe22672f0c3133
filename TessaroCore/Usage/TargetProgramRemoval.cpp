/*
 * Plans and commits the removal of a single base program from a whole-set target. prepare only
 * judges the slot and keeps the project it judged; the changed project is built in apply, from the
 * document as stored. apply repeats the judgement before editing a copy, and the bytes it read
 * first serve both its last comparison and the final replacement. No timbre is switched off here,
 * so a combi that still plays the program can block it.
 */
#include "Usage/TargetProgramRemoval.h"

#include "Document/LibraryPhysicalAddress.h"
#include "Document/ProjectExportSettingsBuilders.h"
#include "Document/WholeSetExportError.h"
#include "Document/WholeSetMergeError.h"
#include "Document/WholeSetMergeSettings.h"
#include "Library/LibraryEditor.h"
#include "Project/ProjectRepository.h"
#include "Project/ProjectStore.h"
#include "Support/Cancellation.h"
#include "Target/WholeSetReleases.h"
#include "Usage/TargetBaseCleanup.h"

#include <algorithm>
#include <set>
#include <string_view>

namespace tessaro::TargetProgramRemoval {

namespace {

constexpr std::string_view kRemovalRefused = "Importierte Programs bitte über die Bibliothek löschen.";
constexpr std::string_view kRemovalStillNeeded =
    "Dieses Program wird noch verwendet oder muss über die Bibliothek gelöscht werden.";

WholeSetMergeError stillNeeded() {
    return WholeSetMergeError::blocked(std::string(kRemovalStillNeeded));
}

} // namespace

TargetProgramRemovalPlan prepare(const PCGObjectAddress& address, const KronosProject& project) {
    const SourceVersion* base = TargetBaseCleanup::baseSource(project);
    // These tests come before the fingerprint check, so a refused address costs no read of the
    // base.
    if (!TargetBaseCleanup::userProgram(address) || base == nullptr || !base->pcgLocationHint) {
        throw WholeSetMergeError::blocked(std::string(kRemovalRefused));
    }
    const std::optional<LibraryObjectID> owner = LibraryEditor::immediateOwner(address, project);
    // removedPrograms lists base addresses, so the owner's address is searched for, not the slot.
    if (!owner || owner->sourceID != base->id ||
        std::ranges::find(project.removedPrograms, owner->address) != project.removedPrograms.end()) {
        throw WholeSetMergeError::blocked(std::string(kRemovalRefused));
    }
    TargetBaseCleanup::requireUnchanged(*base);
    const TargetUsageIndex index(project, false);
    const TargetUsageAddress slot = TargetUsageAddress::primary(address);
    TargetProgramRemovalPlan plan;
    // The slot is judged as if it alone were released.
    plan.usage = index.result(slot, {slot});
    plan.usage.blockWhere([&](const TargetUsageReference& reference) {
        // A use from another source does not hold an automatic slot, and a program's use of itself goes
        // with it.
        const bool counts = !reference.sourceID || *reference.sourceID == base->id || !plan.usage.automaticException;
        // A reference without a source counts, as does one from the base; one from another source
        // counts only if the slot is no automatic exception. Among those that count,
        // alwaysProtects blocks whoever the owner is, while an ordinary use blocks only if its
        // owner is another address.
        return counts && (reference.alwaysProtects || reference.owner != address);
    });
    const std::vector<PCGObjectAddress> released = WholeSetMergeSettings::released(project);
    plan.usage.released = std::ranges::find(released, address) != released.end();
    plan.expected = project;
    plan.source = *base;
    return plan;
}

void apply(const TargetProgramRemovalPlan& plan, const std::filesystem::path& projectURL) {
    // These bytes are the reference for the whole commit: the project is parsed from them, and the
    // document must still equal them at the end.
    const Bytes starting = TargetBaseCleanup::readDocument(projectURL);
    const KronosProject stored = ProjectStore::load(starting, projectURL);
    if (stored != plan.expected) {
        throw WholeSetMergeError::stalePlan();
    }
    const auto* slot = std::get_if<PCGObjectAddress>(&plan.usage.address.value);
    if (slot == nullptr || !plan.canRemove()) {
        throw stillNeeded();
    }
    const std::optional<LibraryObjectID> owner = LibraryEditor::immediateOwner(*slot, stored);
    if (!owner || !stored.fullSetBaseSourceID || owner->sourceID != *stored.fullSetBaseSourceID) {
        throw stillNeeded();
    }
    // The plan's own verdict may be outdated even though the project is equal, so usage is worked
    // out again; a changed base surfaces here as a fingerprint error.
    if (!prepare(*slot, stored).canRemove()) {
        throw WholeSetMergeError::stalePlan();
    }
    KronosProject next = stored;
    // Cannot create a duplicate, because the fresh preparation has just refused programs already
    // removed.
    next.removedPrograms.push_back(owner->address);
    std::ranges::stable_sort(next.removedPrograms);
    if (!plan.source.archiveRelativePath) {
        throw WholeSetExportError::missingBase();
    }
    ProjectExportSettings settings =
        next.exportSettings
            ? *next.exportSettings
            : ProjectExportSettingsBuilders::forWholeSetRelease(plan.source, *plan.source.archiveRelativePath, {}, {});
    // Removed, the program has no place any more: where it lay is the slot it held.
    const std::optional<PCGObjectAddress> place = libraryPhysical(next, *owner);
    // The set joins the stored releases, the freed slot and the library targets, so a slot named
    // twice is stored once, in address order.
    std::set<PCGObjectAddress> released(settings.availableAddresses.begin(), settings.availableAddresses.end());
    released.insert(place.value_or(*slot));
    for (const LibraryEntry& entry : next.libraryEntries) {
        released.insert(entry.target);
    }
    settings.availableAddresses.assign(released.begin(), released.end());
    next.exportSettings = settings;
    // Dropped only now, because the place above was looked up while the relocations were still in
    // `next`.
    std::erase_if(next.libraryRelocations,
                  [&](const LibraryRelocation& relocation) { return relocation.original == owner->address; });
    WholeSetMergeSettings::validate(settings.availableAddresses, settings.secondaryAddresses, next);
    next.validate();
    // Catches a document changed during the checks; passing `starting` to the replacement extends
    // the comparison to the commit itself.
    if (TargetBaseCleanup::readDocument(projectURL) != starting) {
        throw WholeSetMergeError::stalePlan();
    }
    if (plan.source.pcgLocationHint) {
        TargetBaseCleanup::requireUnchanged(plan.source);
    }
    throwIfCancelled();
    ProjectRepository::replaceExpectingContents(next, projectURL, starting);
}

} // namespace tessaro::TargetProgramRemoval
