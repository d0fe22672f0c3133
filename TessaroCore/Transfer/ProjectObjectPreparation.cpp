/*
 * Gathers the raw records a transfer needs from the target and its sources, and judges which
 * objects can be written. Placements are first split into references and own ones; the target is
 * read for the own ones, then each of their sources in turn, with fingerprint checks around the
 * reading. Combi plans come last because they look programs up among all snapshots. An exception
 * drops the local result, so a caller gets everything or nothing.
 */
#include "Transfer/ProjectObjectPreparation.h"

#include "Document/ProjectCombiEditor.h"
#include "PCG/PCGObjectRawReader.h"
#include "PCG/TargetPlanError.h"
#include "Project/SourceFingerprint.h"
#include "Support/Cancellation.h"

#include <algorithm>
#include <map>
#include <optional>
#include <unordered_set>

namespace tessaro {

int ProjectObjectPreparation::blockedObjectCount() const {
    const auto blocked = [&](const ProjectObjectSnapshot& snapshot) {
        if (!snapshot.writerBlockers().empty()) {
            return true;
        }
        // Programs have no reference plan; for them the writer blockers alone decide.
        if (snapshot.placement.sourceAddress.kind != PCGObjectKind::combi) {
            return false;
        }
        const auto plan =
            std::find_if(combiPlans.begin(), combiPlans.end(),
                         [&](const ProjectCombiReferencePlan& p) { return p.id == snapshot.id(); });
        // A plan can lack bytes while listing no blockers, so the bytes are what counts here.
        return plan == combiPlans.end() || !plan->preparedCombiBytes.has_value();
    };
    return static_cast<int>(std::count_if(snapshots.begin(), snapshots.end(), blocked));
}

ProjectObjectPreparation ProjectObjectPreparation::prepare(
    std::span<const TargetDemand> demands, std::span<const TargetPlacement> placements,
    const std::unordered_map<UUID, Source>& sources, const SourceVersion& target,
    const std::filesystem::path& targetURL, std::span<const SoundControlEdit> soundEdits,
    std::span<const CombiTimbreEdit> combiEdits,
    const std::unordered_map<LibraryObjectID, PCGObjectAddress>& referenceTargets) {
    // Holds pointers into `demands`, as `own` below does into `placements`; the data behind both
    // spans must stay unchanged during the call.
    std::unordered_map<UUID, const TargetDemand*> demandOf;
    for (const TargetDemand& demand : demands) {
        if (!demandOf.emplace(demand.resourceID, &demand).second) {
            throw TargetPlanError::duplicateDemand();
        }
    }
    SourceFingerprint::verifyTarget(target, targetURL);

    ProjectObjectPreparation result;
    std::vector<const TargetPlacement*> own;
    for (const TargetPlacement& placement : placements) {
        if (referenceTargets.contains(LibraryObjectID{placement.sourceVersionID, placement.sourceAddress})) {
            result.referencePlacements.push_back(placement);
        } else {
            own.push_back(&placement);
        }
    }
    const auto demandFor = [&](const TargetPlacement& placement) -> const TargetDemand& {
        const auto found = demandOf.find(placement.resourceID);
        if (found == demandOf.end()) {
            throw TargetPlanError::invalidSourceAddress();
        }
        return *found->second;
    };

    // One read request per target address; placements sharing it must agree on the engine.
    std::vector<TargetDemand> targetRequests;
    std::unordered_map<PCGObjectAddress, std::optional<PCGProgramEngine>> requestedEngine;
    for (const TargetPlacement* placement : own) {
        // Every own placement passes demandFor here, so a missing demand is reported before any
        // record is read.
        const TargetDemand& demand = demandFor(*placement);
        // An absent engine is a value of its own: if the first placement on an address names an
        // engine and a second one names none, the two differ and the call throws.
        const auto [first, inserted] =
            requestedEngine.emplace(placement->targetAddress, demand.programEngine);
        if (inserted) {
            targetRequests.push_back({demand.resourceID, target.id, placement->targetAddress,
                                      demand.displayName, demand.programEngine, std::nullopt});
        } else if (first->second != demand.programEngine) {
            throw TargetPlanError::sourceEngineMismatch();
        }
    }
    const std::map<PCGObjectAddress, Bytes> targetRecords =
        PCGObjectRawReader::read(targetURL, targetRequests);

    // Sources in the order of their id's text, which the order of ids follows.
    std::map<UUID, std::vector<const TargetPlacement*>> bySource;
    for (const TargetPlacement* placement : own) {
        bySource[placement->sourceVersionID].push_back(placement);
    }
    for (const auto& [sourceID, sourcePlacements] : bySource) {
        throwIfCancelled();
        const auto source = sources.find(sourceID);
        if (source == sources.end()) {
            throw TargetPlanError::missingSourcePCG();
        }
        SourceFingerprint::verifyBesideTarget(source->second.version, source->second.pcg, target.id);
        std::vector<TargetDemand> requests;
        for (const TargetPlacement* placement : sourcePlacements) {
            requests.push_back(demandFor(*placement));
        }
        const std::map<PCGObjectAddress, Bytes> records =
            PCGObjectRawReader::read(source->second.pcg, requests);
        for (const TargetPlacement* placement : sourcePlacements) {
            const auto sourceBytes = records.find(placement->sourceAddress);
            // Placements sharing a target address find the same record here, and each snapshot
            // gets its own copy of it.
            const auto targetBytes = targetRecords.find(placement->targetAddress);
            if (sourceBytes == records.end() || targetBytes == targetRecords.end()) {
                throw TargetPlanError::invalidSourceAddress();
            }
            // The reference is good only until the next emplace_back, which may move the vector's
            // elements.
            ProjectObjectSnapshot& snapshot = result.snapshots.emplace_back(
                ProjectObjectSnapshot{*placement, sourceBytes->second, targetBytes->second});
            // A program going from bank 17 to bank 18 stays a plain snapshot; from 17 to 17 it
            // also becomes a program copy, provided nothing blocks writing it.
            if (placement->sourceAddress.kind == PCGObjectKind::program &&
                snapshot.writerBlockers().empty() &&
                placement->sourceAddress.bankID == placement->targetAddress.bankID) {
                result.programCopies.push_back({source->second.version, source->second.pcg,
                                                placement->sourceAddress, snapshot.sourceBytes,
                                                placement->targetAddress, snapshot.targetBytes});
            }
        }
        // A change to the source file during the reading shows up here, after the check before it
        // had passed.
        SourceFingerprint::verifyBesideTarget(source->second.version, source->second.pcg, target.id);
    }
    // This second target check stands after the source loop, so it covers the time spent on the
    // sources as well as the target's own reading.
    SourceFingerprint::verifyTarget(target, targetURL);

    // This has to be a separate pass: a combi may use a program whose snapshot comes after its
    // own, and planning inside the source loop would miss it.
    for (const ProjectObjectSnapshot& snapshot : result.snapshots) {
        if (snapshot.placement.sourceAddress.kind != PCGObjectKind::combi) {
            continue;
        }
        // The copy keeps the placement, so the plan's id equals the snapshot's id, which
        // blockedObjectCount searches by.
        ProjectObjectSnapshot edited = snapshot;
        edited.sourceBytes =
            ProjectCombiEditor::exportedRecord(soundEdits, combiEdits, snapshot.placement.sourceVersionID,
                                               snapshot.placement.sourceAddress, snapshot.sourceBytes);
        result.combiPlans.push_back(
            ProjectCombiReferencePlan::prepare(edited, result.snapshots, result.referencePlacements));
    }
    return result;
}

} // namespace tessaro
