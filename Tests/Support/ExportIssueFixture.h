#pragma once

#include "Document/ExportRequirement.h"
#include "Export/ProjectExportAssessment.h"
#include "Export/ProjectPlacementPlanner.h"
#include "Review/ExportPreparationIssue.h"
#include "Tests/Support/ReviewFixture.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tessaro::test {

// The review source set up for export issues:
// - program 17/7 "Choir" (HD-1, oscillator mode as given) plays multisample 12 of the user bank kIssueBank
//   in zone 3 of oscillator 0 and in zone 2 of oscillator 1 (its zone 0 plays an EXs library as before);
// - program 19/0 "Strings" (EXi) has the sampled instrument type 4 in both EXi slots;
// - combi 7/0 "Layer" plays 17/7 on timbre 0 (INT) and muted on timbre 1; timbres 2 and 10 play 17/6;
// - the project holds set-list slot 0 (the combi) and slot 2 (program 17/7).
struct ExportIssueScene {
    static constexpr std::string_view kIssueBank = "00112233445566778899aabbccddeeff";
    static constexpr std::int64_t kMultisample = 12;

    ReviewSource given;
    DraftSlot combiSlot;
    DraftSlot choirSlot;
    KronosProject project;

    explicit ExportIssueScene(int oscillatorMode = 0);

    // "<bank>/multisample/<mono|stereo>/12" of kIssueBank as the export names it.
    static std::string sampleAddress();
    // The link of a slot of the project's one set list.
    ReviewSlotLink link(const DraftSlot& slot) const;
    // A root of that slot playing `owner`, demanding nothing.
    ExportIssueRoot root(const DraftSlot& slot, const PCGObjectAddress& owner) const;
    // A report whose transfer plan says that 17/7 needs multisample 12 of kIssueBank.
    ProjectPlacementReport report() const;
    // A timbre edit of combi 7/0 made against the source's block, setting nothing yet.
    CombiTimbreEdit timbreEdit(int timbre);
    // An open requirement of the scene's source.
    ExportRequirement requirement(ExportRequirementFamily family, std::string address,
                                  std::string detail = "Detail") const;
};

// An assessment holding exactly `requirements`.
ProjectExportAssessment assessmentOf(std::vector<ExportRequirement> requirements);

} // namespace tessaro::test
