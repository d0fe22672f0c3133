#include "Export/ProjectProgramReuse.h"

#include "Dependencies/ProgramUsage.h"
#include "Export/ProgramDependencyProof.h"
#include "PCG/TargetPlanError.h"
#include "Support/Cancellation.h"
#include "Support/Error.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>

namespace tessaro {

namespace {

bool isProgram(const TargetDemand& demand) {
    return demand.sourceAddress.kind == PCGObjectKind::program;
}

bool samePin(const std::optional<PCGObjectAddress>& a, const std::optional<PCGObjectAddress>& b) {
    return a->kind == b->kind && a->bankID == b->bankID && a->index == b->index;
}

} // namespace

ProjectProgramReuse ProjectProgramReuse::prepare(const std::vector<TargetDemand>& demands,
                                                 const KronosProject& project,
                                                 const ProjectSampleBankResolver& sampling) {
    std::set<UUID> programSources;
    for (const TargetDemand& demand : demands)
        if (isProgram(demand))
            programSources.insert(demand.sourceVersionID);
    if (programSources.size() < 2)
        return {demands, {}, {}};

    std::set<UUID> redirected;
    for (const auto& redirect : project.libraryRedirects)
        if (redirect.sourceID)
            redirected.insert(*redirect.sourceID);

    ProgramDependencyProof proof(project, sampling);
    // Candidates for one another: equal engine, performance use and edited record.
    std::map<std::string, std::vector<std::size_t>> groups;
    for (std::size_t n = 0; n < demands.size(); ++n) {
        const TargetDemand& demand = demands[n];
        if (!isProgram(demand) || redirected.count(demand.sourceVersionID) != 0)
            continue;
        throwIfCancelled();
        const PCGProgramMetadata program = proof.metadata(demand.sourceAddress, demand.sourceVersionID);
        if (!demand.programEngine || *demand.programEngine != program.engine)
            throw TargetPlanError::sourceEngineMismatch();
        const bool performance =
            ProgramUsage::hasPerformance(demand.sourceAddress, demand.sourceVersionID, project);
        groups[std::string(program.engine == PCGProgramEngine::exi ? "exi" : "hd1") + "/" +
               (performance ? "true" : "false") + "/" + ProgramDependencyProof::hash(program.bytes)]
            .push_back(n);
    }

    std::unordered_map<std::size_t, std::string> fingerprints;
    for (const auto& entry : groups) {
        const std::vector<std::size_t>& members = entry.second;
        std::set<UUID> sources;
        for (std::size_t n : members)
            sources.insert(demands[n].sourceVersionID);
        if (sources.size() < 2)
            continue;
        for (std::size_t n : members) {
            throwIfCancelled();
            try {
                fingerprints.emplace(n,
                                     proof.fingerprint(demands[n].sourceAddress, demands[n].sourceVersionID));
            } catch (const Cancelled&) {
                throw;
            } catch (const std::exception&) {
                // Not provable: this program keeps a slot of its own.
            }
        }
    }

    ProjectProgramReuse result;
    std::vector<std::size_t> keptIndexes; // input index of each kept demand, for its fingerprint
    for (std::size_t n = 0; n < demands.size(); ++n) {
        const TargetDemand& demand = demands[n];
        const auto print = fingerprints.find(n);
        std::optional<std::size_t> canonical;
        if (print != fingerprints.end()) {
            for (std::size_t k = 0; k < keptIndexes.size(); ++k) {
                const TargetDemand& kept = result.demands[k];
                const auto keptPrint = fingerprints.find(keptIndexes[k]);
                if (kept.sourceVersionID != demand.sourceVersionID && keptPrint != fingerprints.end() &&
                    keptPrint->second == print->second &&
                    (!kept.pinnedTarget || !demand.pinnedTarget ||
                     samePin(kept.pinnedTarget, demand.pinnedTarget))) {
                    canonical = k;
                    break;
                }
            }
        }
        if (!canonical) {
            result.demands.push_back(demand);
            keptIndexes.push_back(n);
            continue;
        }
        TargetDemand& kept = result.demands[*canonical];
        if (!kept.pinnedTarget && demand.pinnedTarget)
            kept.pinnedTarget = demand.pinnedTarget;
        result.reuse.push_back({demand.resourceID, kept.resourceID, print->second});
    }

    proof.verifySources();
    if (!result.reuse.empty())
        result.banks = proof.dependencyBanks();
    return result;
}

} // namespace tessaro
