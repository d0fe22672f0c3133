/*
 * Reduces a review inventory to counts of open and finished work, and an assessment's blockers to
 * groups for display. Both types do their work in the constructor and keep copies, so later
 * changes to the arguments do not reach them.
 */
#include "Review/ExportTaskProgress.h"

#include <algorithm>
#include <set>
#include <string>

namespace tessaro {

ExportTaskProgress::ExportTaskProgress(const ExportReviewInventory& inventory,
                                       const ExportReviewSettings& settings) {
    const std::set<UUID> omitted(settings.omittedSlots.begin(), settings.omittedSlots.end());
    const auto isOmitted = [&](const ReviewSlotLink& link) { return omitted.contains(link.id); };
    for (const ToneReviewCase& toneCase : inventory.tone) {
        // The test for empty links is needed because all_of is true for an empty range; without it
        // a tone case with no slots would pass as omitted. With two slots and one omitted, the
        // case stays relevant.
        const bool relevant = toneCase.links.empty() || !std::ranges::all_of(toneCase.links, isOmitted);
        const auto stored = settings.toneChoices.find(toneCase.id);
        const ToneReviewChoice choice =
            stored == settings.toneChoices.end() ? ToneReviewChoice::pending : stored->second;
        if (relevant && choice != ToneReviewChoice::disable && choice != ToneReviewChoice::forceDisable) {
            ++openTone;
        }
    }
    // Cases whose slots are all omitted are not open and so count as completed: 5 cases with 2
    // open give 3. The cast keeps the subtraction signed.
    completed = static_cast<std::int64_t>(inventory.tone.size()) - openTone;
    for (const EXsReviewCase& exsCase : inventory.exs) {
        if (exsCase.missing.empty()) {
            continue;
        }
        if (isOmitted(exsCase.slot)) {
            ++completed;
        } else {
            ++missingLibraries;
        }
    }
}

ExportUserGuidance::ExportUserGuidance(const ProjectExportAssessment& assessment) {
    using Family = ExportRequirementFamily;
    const std::vector<ExportRequirement> blockers = assessment.softwareBlockers();
    std::set<std::string> grouped;
    for (const ExportRequirement& requirement : blockers) {
        // Stays null for the families not listed below; such a requirement is left for
        // remainingIssues, unless a grouped one shares its id.
        std::vector<ExportRequirement>* group = nullptr;
        switch (requirement.family) {
        case Family::engine:
        case Family::dynamicReferences:
            group = &applicationIssues;
            break;
        case Family::externalBank:
            group = &libraryChoices;
            break;
        case Family::source:
        case Family::sampleBank:
            group = &sourceIssues;
            break;
        case Family::setlistSettings:
            group = &setlistChoices;
            break;
        default:
            break;
        }
        if (group != nullptr) {
            group->push_back(requirement);
            grouped.insert(requirement.id);
        }
    }
    // A blocker whose id a grouped one shares is shown there already.
    std::ranges::copy_if(
        blockers, std::back_inserter(remainingIssues),
        [&](const ExportRequirement& requirement) { return !grouped.contains(requirement.id); });
}

} // namespace tessaro
