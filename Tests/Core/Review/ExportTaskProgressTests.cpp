/*
 * Checks how an export review is boiled down to figures and groups for the user. The first test
 * builds an inventory with matching settings and compares the counts of open, missing and finished
 * work; the second feeds in requirements and looks at which group each id lands in. The results
 * are read straight after construction, so the input has to be complete before the subject is
 * built.
 */
#include "Review/ExportTaskProgress.h"

#include <gtest/gtest.h>

namespace tessaro {
namespace {

// Only the first id can match an entry of omittedSlots; the second is drawn anew on each call and
// ties no two links together.
ReviewSlotLink progressLink(const UUID& id) {
    return {id, UUID::random(), "Live", 0, "Slot"};
}

ToneReviewCase progressCase(std::string id, std::vector<ReviewSlotLink> links) {
    ToneReviewCase toneCase;
    toneCase.id = std::move(id);
    toneCase.links = std::move(links);
    return toneCase;
}

TEST(ExportTaskProgress, CountsOpenMissingAndCompletedWork) {
    const UUID omitted = UUID::random();
    const UUID kept = UUID::random();
    ExportReviewInventory inventory;
    // A recorded keep counts as finished once all links of its case are omitted, but stays open
    // while a slot is kept. A case without links does not pass as omitted and, having no choice in
    // the settings, is open. The disable case still has one kept slot, so its choice alone
    // finishes it.
    inventory.tone = {
        progressCase("all links omitted", {progressLink(omitted)}),
        progressCase("no links", {}),
        progressCase("keep", {progressLink(kept)}),
        progressCase("disable", {progressLink(kept), progressLink(omitted)}),
        progressCase("forceDisable", {progressLink(kept)}),
    };
    // The two cases with an empty last list add to no figure, whether their slot is omitted or
    // not.
    inventory.exs = {{progressLink(kept), {3}, {3}},
                     {progressLink(omitted), {3}, {3}},
                     {progressLink(kept), {3}, {}},
                     {progressLink(omitted), {3}, {}}};
    ExportReviewSettings settings;
    settings.omittedSlots = {omitted};
    settings.toneChoices = {{"keep", ToneReviewChoice::keep},
                            {"disable", ToneReviewChoice::disable},
                            {"forceDisable", ToneReviewChoice::forceDisable},
                            {"all links omitted", ToneReviewChoice::keep}};

    const ExportTaskProgress progress(inventory, settings);
    EXPECT_EQ(progress.openTone, 2);         // no links and keep
    EXPECT_EQ(progress.missingLibraries, 1); // the EXs case whose slot stays
    EXPECT_EQ(progress.completed, 4);        // three tone cases and the omitted EXs case
    // Only the two unfinished figures are added: 2 + 1 = 3.
    EXPECT_EQ(progress.open(), 3);

    const ExportTaskProgress empty(ExportReviewInventory{}, ExportReviewSettings{});
    EXPECT_EQ(empty.open(), 0);
    EXPECT_EQ(empty.completed, 0);
}

TEST(ExportUserGuidance, SortsTheSoftwareBlockersIntoTheirGroups) {
    using Family = ExportRequirementFamily;
    const auto requirement = [](std::string id, Family family, bool verified = false) {
        return ExportRequirement{std::move(id), std::nullopt, family, "", verified, ""};
    };
    ProjectExportAssessment assessment;
    assessment.requirements = {requirement("pcg", Family::pcg),
                               requirement("exs", Family::externalBank),
                               requirement("engine", Family::engine),
                               requirement("bank", Family::sampleBank),
                               requirement("settings", Family::setlistSettings),
                               requirement("karma", Family::karma),
                               requirement("done", Family::drumKit, true),
                               requirement("instrument", Family::instrument)};
    // Eight requirements go in and six come out: the verified one is dropped, and so is the
    // instrument one although it is unverified.
    const ExportUserGuidance guidance(assessment);
    const auto idsOf = [](const std::vector<ExportRequirement>& list) {
        std::vector<std::string> ids;
        for (const ExportRequirement& r : list) {
            ids.push_back(r.id);
        }
        return ids;
    };
    EXPECT_EQ(idsOf(guidance.applicationIssues), std::vector<std::string>{"engine"});
    EXPECT_EQ(idsOf(guidance.libraryChoices), std::vector<std::string>{"exs"});
    EXPECT_EQ(idsOf(guidance.sourceIssues), std::vector<std::string>{"bank"});
    EXPECT_EQ(idsOf(guidance.setlistChoices), std::vector<std::string>{"settings"});
    // What has no group of its own lands here in input order. The extra parentheses keep the comma
    // inside the braces from splitting the macro's arguments.
    EXPECT_EQ(idsOf(guidance.remainingIssues), (std::vector<std::string>{"pcg", "karma"}));

    ProjectExportAssessment instrumentOnly;
    instrumentOnly.requirements = {requirement("instrument", Family::instrument)};
    const ExportUserGuidance none(instrumentOnly);
    EXPECT_TRUE(none.applicationIssues.empty() && none.libraryChoices.empty() && none.sourceIssues.empty() &&
                none.setlistChoices.empty() && none.remainingIssues.empty());
}

} // namespace
} // namespace tessaro
