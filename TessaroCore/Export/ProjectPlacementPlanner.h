#pragma once

#include "Document/LibraryRecords.h"
#include "Document/SourceVersion.h"
#include "Export/ProjectProgramReuse.h"
#include "Export/ProjectReadinessAuditor.h"
#include "Export/ProjectSlotPreparation.h"
#include "PCG/PCGObjectAddress.h"
#include "PCG/PCGSecondaryAddress.h"
#include "PCG/TargetDemand.h"
#include "SampleBanks/ProjectSampleBankResolver.h"
#include "Support/Error.h"
#include "Support/UUID.h"
#include "Transfer/PCGSecondaryTransferPlan.h"
#include "Transfer/ProjectObjectPreparation.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

namespace tessaro {

// The complete placement of one working project in one target set: where every demanded object goes,
// which sample banks serve it, which programs share one target program, the records as they will be
// written, the secondary transfers and the prepared set-list slots. Not stored; every export builds on it.
struct ProjectPlacementReport {
    ProjectReadinessReport readiness;
    std::vector<TargetPlacement> placements; // one per readiness demand, in demand order
    std::string targetFingerprint;           // proved equal to the target's recorded fingerprint
    std::vector<ProgramReuse> programReuse;
    std::vector<SamplePackageBank> programReuseBanks;
    ProjectSampleBankResolver sampling;
    PCGSecondaryTransferPlan secondary;
    std::vector<ProjectSlotPreparation> slotPreparations; // empty without a start set list
    ProjectObjectPreparation objectPreparation;

    // Distinct target addresses: two demands sharing one target program count once.
    std::size_t uniqueObjectCount() const;
    // Placements whose target bank differs from their source bank.
    std::size_t bankChangeCount() const noexcept;
    const std::vector<SampleBankRoute>& sampleBankRoutes() const noexcept { return sampling.routes; }
};

class ProjectPlacementError : public Error {
public:
    enum class Case { incompleteAnalysis, projectChanged, wholeSetNeedsDedicatedPlan };

    static ProjectPlacementError incompleteAnalysis() {
        return ProjectPlacementError(Case::incompleteAnalysis);
    }
    static ProjectPlacementError projectChanged() { return ProjectPlacementError(Case::projectChanged); }
    static ProjectPlacementError wholeSetNeedsDedicatedPlan() {
        return ProjectPlacementError(Case::wholeSetNeedsDedicatedPlan);
    }

    Case errorCase() const noexcept { return case_; }
    bool operator==(const ProjectPlacementError& other) const noexcept { return case_ == other.case_; }

private:
    explicit ProjectPlacementError(Case errorCase);
    Case case_;
};

// What one placement plan is made for.
struct ProjectPlacementRequest {
    std::filesystem::path projectURL;       // the working project's "project.json"
    std::filesystem::path stagingDirectory; // its folder of staged files
    SourceVersion target;                   // the target set as recorded
    std::filesystem::path targetPCGURL;
    std::vector<PCGObjectAddress> availableAddresses; // released program and combi slots
    std::optional<int> startSetlist;                  // absent: no set-list slots are prepared
    std::vector<PCGSecondaryAddress> secondaryAddresses;
    std::vector<std::int64_t> drumPatternTargets;                      // released user drum-pattern numbers
    std::unordered_map<UUID, PCGObjectAddress> existingProgramTargets; // empty unless merging a whole set
    std::unordered_map<LibraryObjectID, PCGObjectAddress>
        referenceTargets; // empty unless merging a whole set
};

// The steps of one plan, in the order the pipeline finishes them.
enum class ProjectPlacementStep {
    projectLoaded,     // the document read, loaded and turned into its export view
    combiEditsChecked, // the stored combi edits still fit their sources
    targetChecked,     // the target still gives its recorded fingerprint
    readinessAudited,  // the readiness audit and its demand plan
    samplesCollected,  // the sample inventory of the demands
    sampleBanksResolved,
    programsReused,
    slotsChosen, // the planner's slots, the existing program targets and the final placements
    objectsPrepared,
    secondaryPlanned,
    setlistSlotsPrepared, // also passed when no start set list asks for them
    targetRechecked,
};

// Told each step once it is done, on the planning thread; it may throw to end the plan with its error.
// Watching a plan (progress, timing, tests that change files between steps) changes nothing in it.
using ProjectPlacementObserver = std::function<void(ProjectPlacementStep)>;

namespace ProjectPlacementPlanner {

// Plans inside the analysis gate, one heavy analysis at a time. Reads only; proves at the end that the
// project document and the target did not change meanwhile.
//
// Throws ProjectPlacementError (wholeSetNeedsDedicatedPlan before the target is read, incompleteAnalysis
// when a slot cannot be analysed, projectChanged when the document's bytes differ at the end),
// FingerprintError::sourceChanged when the target differs from its recorded fingerprint before or after
// planning, TargetPlanError::invalidPinnedAddress for an existing program target that is no user program
// slot (banks 17–30, index 0–127) or stands for a combi, TargetPlanError::invalidSourceAddress for a
// demand left without a target address, tessaro::Cancelled, and every error of a step unchanged.
ProjectPlacementReport plan(const ProjectPlacementRequest& request,
                            const ProjectPlacementObserver& observer = {});

// The same pipeline without entering the gate, for callers already inside it.
ProjectPlacementReport planBody(const ProjectPlacementRequest& request,
                                const ProjectPlacementObserver& observer = {});

} // namespace ProjectPlacementPlanner

} // namespace tessaro
