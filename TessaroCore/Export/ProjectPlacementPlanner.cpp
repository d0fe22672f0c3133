/*
 * Works out where each sound a project needs goes in a target PCG, and returns that together with
 * the prepared objects, secondary copies and set list slots. Demands come from the readiness audit
 * and take one of three routes to an address: fixed by the request, found already in the base, or
 * chosen by TargetPlanner. The steps build on one another, since reuse needs the resolved sample
 * banks and preparing objects needs the final placements. The project bytes read at the start are
 * compared again at the end, so a plan is returned only if the document still matches.
 */
#include "Export/ProjectPlacementPlanner.h"

#include "Dependencies/ExportReviewProjection.h"
#include "PCG/TargetPlanError.h"
#include "PCG/ValidatedPCGReads.h"
#include "Project/ProjectStore.h"
#include "Project/SourceFingerprint.h"
#include "SampleBanks/AssumedEXsCollection.h"
#include "Services/AnalysisWorkGate.h"
#include "Services/FileHashEvidence.h"
#include "SoundEditing/ProjectCombiEditorSources.h"
#include "Support/Cancellation.h"
#include "Support/Files.h"
#include "Target/TargetPlanner.h"
#include "Transfer/PCGSampleInventory.h"

namespace tessaro {

namespace {

// Used for the first read and for the closing comparison, so both apply the same size limit.
Bytes readDocument(const std::filesystem::path& projectURL) {
    return readWholeFile(projectURL, ProjectStore::maximumDocumentBytes);
}

// Keys the request's reference targets by source version and address, whereas the other lookups in
// this plan go by resource ID.
LibraryObjectID identity(const TargetDemand& demand) {
    return {demand.sourceVersionID, demand.sourceAddress};
}

// An address the whole-set merge found in its base may only stand for a demanded program, and only in a
// user program slot: anything else would overwrite what the base set keeps.
void checkExistingTarget(const TargetDemand& demand, const PCGObjectAddress& existing) {
    // Both ranges include their ends: bank 17 with index 127 passes, bank 31 with index 0 throws.
    if (demand.sourceAddress.kind != PCGObjectKind::program || existing.kind != PCGObjectKind::program ||
        existing.index < 0 || existing.index > 127 || existing.bankID < 17 || existing.bankID > 30) {
        throw TargetPlanError::invalidPinnedAddress();
    }
}

} // namespace

ProjectPlacementReport ProjectPlacementPlanner::planBody(const ProjectPlacementRequest& request,
                                                         const ProjectPlacementObserver& observer) {
    // The observer may be empty. Each call follows the work it names, so a step that throws is not
    // reported.
    const auto passed = [&](ProjectPlacementStep step) {
        if (observer) {
            observer(step);
        }
    };
    // One memo of hashes and one of validated set-list reads for the whole plan: every step reads the
    // same unchanged archived files again.
    const FileHashScope hashes;
    const PCGReadScope reads;

    // The project is parsed from these very bytes, not from a second read, so the comparison at
    // the end covers exactly what was planned from.
    const Bytes reference = readDocument(request.projectURL);
    const KronosProject project =
        ExportReview::projectForExport(ProjectStore::load(reference, request.projectURL));
    if (project.fullSetBaseSourceID) {
        throw ProjectPlacementError::wholeSetNeedsDedicatedPlan();
    }
    passed(ProjectPlacementStep::projectLoaded);
    ProjectCombiEditor::verify(project);
    passed(ProjectPlacementStep::combiEditsChecked);
    SourceFingerprint::verifyTarget(request.target, request.targetPCGURL);
    passed(ProjectPlacementStep::targetChecked);

    ProjectReadinessReport readiness =
        ProjectReadinessAuditor::audit(request.projectURL, request.stagingDirectory);
    // Drafts without analysis could hide demands, so planning stops here. Other findings of the
    // audit do not stop it; they leave with the report.
    if (readiness.demandPlan.unanalysedDraftCount != 0) {
        throw ProjectPlacementError::incompleteAnalysis();
    }
    passed(ProjectPlacementStep::readinessAudited);
    throwIfCancelled();

    std::unordered_map<UUID, TargetPlanner::SourcePCG> plannerSources;
    std::unordered_map<UUID, ProjectObjectPreparation::Source> objectSources;
    for (const SourceVersion& source : project.sources) {
        // A source without a PCG location enters neither map, so the later steps receive no file
        // for it.
        if (source.pcgLocationHint) {
            const std::filesystem::path pcg(*source.pcgLocationHint);
            plannerSources.try_emplace(source.id, TargetPlanner::SourcePCG{source, pcg});
            objectSources.try_emplace(source.id, ProjectObjectPreparation::Source{source, pcg});
        }
    }

    const std::vector<TargetDemand>& allDemands = readiness.demandPlan.demands;
    // Demands with a fixed reference target skip sample collection, program reuse and slot choice.
    // They come back in when the placements are built from allDemands.
    std::vector<TargetDemand> sampleDemands;
    for (const TargetDemand& demand : allDemands) {
        if (!request.referenceTargets.contains(identity(demand))) {
            sampleDemands.push_back(demand);
        }
    }
    const std::vector<PCGSampleRequirement> needs = PCGSampleInventory::collect(project, sampleDemands);
    passed(ProjectPlacementStep::samplesCollected);
    ProjectSampleBankResolver sampling =
        ProjectSampleBankResolver::prepare(project, needs, AssumedEXsCollection::collect);
    passed(ProjectPlacementStep::sampleBanksResolved);
    ProjectProgramReuse reuse = ProjectProgramReuse::prepare(sampleDemands, project, sampling);
    passed(ProjectPlacementStep::programsReused);

    std::vector<TargetDemand> plannerDemands;
    // From here on the list is the one reuse left over. Programs the request already located in
    // the base are withheld from the planner, so no free slot is spent on them.
    for (const TargetDemand& demand : reuse.demands) {
        if (!request.existingProgramTargets.contains(demand.resourceID)) {
            plannerDemands.push_back(demand);
        }
    }
    const std::vector<TargetPlacement> chosen =
        TargetPlanner::planVerified(plannerDemands, plannerSources, request.targetPCGURL,
                                    request.availableAddresses, TargetPlanner::SlotPreference::sameBank);
    std::unordered_map<UUID, PCGObjectAddress> targets;
    for (const TargetPlacement& placement : chosen) {
        targets.insert_or_assign(placement.resourceID, placement.targetAddress);
    }
    // Adds the withheld programs to the same map as the chosen ones, after checking their
    // addresses. Only demands left after reuse are visited, so an existing target for any other
    // resource has no effect.
    for (const TargetDemand& demand : reuse.demands) {
        const auto existing = request.existingProgramTargets.find(demand.resourceID);
        if (existing != request.existingProgramTargets.end()) {
            checkExistingTarget(demand, existing->second);
            targets.insert_or_assign(demand.resourceID, existing->second);
        }
    }
    std::unordered_map<UUID, UUID> canonical;
    for (const ProgramReuse& entry : reuse.reuse) {
        canonical.insert_or_assign(entry.resourceID, entry.canonicalResourceID);
    }

    std::vector<TargetPlacement> placements;
    placements.reserve(allDemands.size());
    // Goes through all demands again, joined programs included, so each gets its own placement. If
    // B was joined to A and A went to bank 20, index 5, B is recorded at 20/5 too, and two
    // placements share one target.
    for (const TargetDemand& demand : allDemands) {
        std::optional<PCGObjectAddress> address;
        if (const auto fixed = request.referenceTargets.find(identity(demand));
            fixed != request.referenceTargets.end()) {
            address = fixed->second;
        } else {
            const auto joined = canonical.find(demand.resourceID);
            // Follows a single step from the joined program to its canonical one, so the canonical
            // ID itself must have a target.
            const auto found = targets.find(joined == canonical.end() ? demand.resourceID : joined->second);
            if (found != targets.end()) {
                address = found->second;
            }
        }
        // A demand that none of the routes gave an address ends the plan instead of being left out
        // of the report.
        if (!address) {
            throw TargetPlanError::invalidSourceAddress();
        }
        placements.push_back({demand.resourceID, demand.sourceVersionID, demand.sourceAddress, *address});
    }
    passed(ProjectPlacementStep::slotsChosen);

    ProjectObjectPreparation objects = ProjectObjectPreparation::prepare(
        allDemands, placements, objectSources, request.target, request.targetPCGURL, project.soundEdits,
        project.combiEdits, request.referenceTargets);
    passed(ProjectPlacementStep::objectsPrepared);
    PCGSecondaryTransferPlan secondary = PCGSecondaryTransferPlan::prepare(
        objects, project, request.targetPCGURL, request.secondaryAddresses, request.drumPatternTargets,
        sampling.routes, request.target.metadataFingerprint);
    passed(ProjectPlacementStep::secondaryPlanned);
    std::vector<ProjectSlotPreparation> slots;
    // Without a start set list no slots are prepared and the list stays empty, yet the step is
    // still reported.
    if (request.startSetlist) {
        slots = ProjectSlotPreparation::prepare(project, request.target, request.targetPCGURL,
                                                *request.startSetlist, objects);
    }
    passed(ProjectPlacementStep::setlistSlotsPrepared);

    SourceFingerprint::verifyTarget(request.target, request.targetPCGURL);
    passed(ProjectPlacementStep::targetRechecked);
    // Compares whole contents, so any changed byte rejects the plan, even one that leaves the
    // project's meaning alone.
    if (readDocument(request.projectURL) != reference) {
        throw ProjectPlacementError::projectChanged();
    }
    throwIfCancelled();

    // The moves must stay last: allDemands refers into readiness, and the secondary plan and the
    // slots were built from objects and sampling while these were still whole.
    return {std::move(readiness),   std::move(placements),  request.target.metadataFingerprint,
            std::move(reuse.reuse), std::move(reuse.banks), std::move(sampling),
            std::move(secondary),   std::move(slots),       std::move(objects)};
}

ProjectPlacementReport ProjectPlacementPlanner::plan(const ProjectPlacementRequest& request,
                                                     const ProjectPlacementObserver& observer) {
    // The whole body, observer calls included, runs inside the gate, so a slow observer prolongs
    // the time spent there.
    return AnalysisWorkGate::perform([&] { return planBody(request, observer); });
}

} // namespace tessaro
