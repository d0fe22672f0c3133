/*
 * Decides which demanded programs can share one target program, in two ways: prepare matches the
 * demands with each other, existingTargets matches them with programs already in the project's
 * base set. Both narrow the field by edited record bytes and engine first, and only then compare
 * dependency fingerprints from ProgramDependencyProof, which needs the resolved sample banks. A
 * failed proof costs a program its sharing, not the whole run, whereas cancellation passes
 * through. Once fingerprints have been compared, the sources are verified again before a result is
 * returned, so a file changed during the work ends the call with an error.
 */
#include "Export/ProjectProgramReuse.h"

#include "Dependencies/ProgramUsage.h"
#include "Document/ProjectSoundEditor.h"
#include "Export/ProgramDependencyProof.h"
#include "PCG/PCGInspectionSnapshot.h"
#include "PCG/TargetPlanError.h"
#include "Project/SourceFingerprint.h"
#include "SampleBanks/AssumedEXsCollection.h"
#include "Support/Cancellation.h"
#include "Support/Error.h"
#include "Transfer/PCGSampleInventory.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>

namespace tessaro {

namespace {

bool isProgram(const TargetDemand& demand) {
    return demand.sourceAddress.kind == PCGObjectKind::program;
}

// Both pins must be set, since they are dereferenced unchecked; the caller tests for missing pins
// first.
bool samePin(const std::optional<PCGObjectAddress>& a, const std::optional<PCGObjectAddress>& b) {
    return a->kind == b->kind && a->bankID == b->bankID && a->index == b->index;
}

// Sources whose sounds the library redirects take no part in reuse.
std::set<UUID> redirectedSources(const KronosProject& project) {
    std::set<UUID> redirected;
    for (const auto& redirect : project.libraryRedirects)
        if (redirect.sourceID)
            redirected.insert(*redirect.sourceID);
    return redirected;
}

// Collects the samples of exactly the demands passed in, so every program that is to be
// fingerprinted has to be among them.
ProjectSampleBankResolver resolve(const KronosProject& project, const std::vector<TargetDemand>& demands) {
    return ProjectSampleBankResolver::prepare(project, PCGSampleInventory::collect(project, demands),
                                              AssumedEXsCollection::collect);
}

// `sampling` null: resolved here from the demands, once it is clear that anything is to be proved.
ProjectProgramReuse prepareWith(const std::vector<TargetDemand>& demands, const KronosProject& project,
                                const ProjectSampleBankResolver* sampling) {
    std::set<UUID> programSources;
    for (const TargetDemand& demand : demands)
        if (isProgram(demand))
            programSources.insert(demand.sourceVersionID);
    // Reuse needs two different sources, so with fewer the demands go back unchanged before any
    // record is read or any bank resolved.
    if (programSources.size() < 2)
        return {demands, {}, {}};

    const std::set<UUID> redirected = redirectedSources(project);
    ProgramDependencyProof proof(project, sampling != nullptr ? *sampling : resolve(project, demands));
    // One walk over the slots answers every program's performance use.
    const ProgramUsage::PerformanceIndex performances(project);
    // Performance use by input index, kept from the grouping pass so that the fingerprint is taken
    // with the same value that chose the group.
    std::unordered_map<std::size_t, bool> performing;
    // Candidates for one another: equal engine, performance use and edited record.
    std::map<std::string, std::vector<std::size_t>> groups;
    for (std::size_t n = 0; n < demands.size(); ++n) {
        const TargetDemand& demand = demands[n];
        if (!isProgram(demand) || redirected.count(demand.sourceVersionID) != 0)
            continue;
        throwIfCancelled();
        const PCGProgramMetadata program = proof.metadata(demand.sourceAddress, demand.sourceVersionID);
        // A demand whose engine is missing or contradicts its record ends the whole preparation;
        // this is not treated as a program that merely cannot be proved.
        if (!demand.programEngine || *demand.programEngine != program.engine)
            throw TargetPlanError::sourceEngineMismatch();
        const bool performance = performances.contains(demand.sourceAddress, demand.sourceVersionID);
        performing.emplace(n, performance);
        // The key joins engine, performance use and record hash, as in "exi/true/" followed by the
        // hash. A difference in one part puts two programs in separate groups, so they are never
        // compared.
        groups[std::string(program.engine == PCGProgramEngine::exi ? "exi" : "hd1") + "/" +
               (performance ? "true" : "false") + "/" + ProgramDependencyProof::hash(program.bytes)]
            .push_back(n);
    }

    // Keyed by input index. A missing entry means that the program was not a candidate or could
    // not be proved, and it then neither reuses nor serves another.
    std::unordered_map<std::size_t, std::string> fingerprints;
    for (const auto& entry : groups) {
        const std::vector<std::size_t>& members = entry.second;
        std::set<UUID> sources;
        for (std::size_t n : members)
            sources.insert(demands[n].sourceVersionID);
        // Two equal programs of one source do not share a slot here, so a group from a single
        // source is spared the fingerprinting.
        if (sources.size() < 2)
            continue;
        for (std::size_t n : members) {
            throwIfCancelled();
            try {
                fingerprints.emplace(n, proof.fingerprint(demands[n].sourceAddress,
                                                          demands[n].sourceVersionID, performing.at(n)));
            } catch (const Cancelled&) {
                // Cancellation must end the call instead of counting as one more unprovable
                // program.
                throw;
            } catch (const std::exception&) {
                // Not provable: this program keeps a slot of its own.
            }
        }
    }

    ProjectProgramReuse result;
    // Runs parallel to result.demands: both grow together, so position k names the same demand in
    // each. With inputs 0, 1, 2 where 1 reuses 0, it holds 0 and 2.
    std::vector<std::size_t> keptIndexes; // input index of each kept demand, for its fingerprint
    for (std::size_t n = 0; n < demands.size(); ++n) {
        const TargetDemand& demand = demands[n];
        const auto print = fingerprints.find(n);
        std::optional<std::size_t> canonical;
        if (print != fingerprints.end()) {
            // The search runs in kept order and stops at the first match, so the earliest suitable
            // demand becomes the canonical one. A reusing demand is never kept, which rules out
            // chains of reuse.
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
        // An adopted pin binds later comparisons too. Take three equal programs of different
        // sources: A without a pin, B pinned to 17/3, C pinned to 17/4. B reuses A and gives it
        // 17/3; C then differs from A's pin and keeps its own demand.
        if (!kept.pinnedTarget && demand.pinnedTarget)
            kept.pinnedTarget = demand.pinnedTarget;
        result.reuse.push_back({demand.resourceID, kept.resourceID, print->second});
    }

    // Comes after the last fingerprint and runs even when nothing is reused, because the decision
    // against reuse also rests on the files read.
    proof.verifySources();
    if (!result.reuse.empty())
        result.banks = proof.dependencyBanks();
    return result;
}

// The PCG snapshots one call of existingTargets opens: each source once, checked against its recorded
// fingerprint before it is opened; byte-identical files share one snapshot.
class SnapshotMemory {
public:
    std::shared_ptr<const PCGInspectionSnapshot> read(const SourceVersion& source,
                                                      const std::filesystem::path& pcg) {
        // A source already read is answered from memory by its id, without a second check or
        // opening; existingTargets verifies it once more at the end.
        if (const auto found = snapshots_.find(source.id); found != snapshots_.end())
            return found->second;
        SourceFingerprint::verify(source, pcg);
        std::shared_ptr<const PCGInspectionSnapshot> snapshot =
            std::make_shared<const PCGInspectionSnapshot>(pcg, PCGInspectionSnapshot::SlotSummaries::omit);
        // The file has to be opened before its bytes can be compared. On a match the new snapshot
        // is dropped and this source id points to the one already held.
        for (const auto& held : snapshots_) {
            if (held.second->hasSameValidatedBytes(*snapshot)) {
                snapshot = held.second;
                break;
            }
        }
        snapshots_.emplace(source.id, snapshot);
        return snapshot;
    }

    bool contains(const UUID& source) const { return snapshots_.contains(source); }

private:
    std::unordered_map<UUID, std::shared_ptr<const PCGInspectionSnapshot>> snapshots_;
};

// Program 17/0 and program 30/127 pass; program 16/127, program 17/128 and a combi at 17/0 do not.
bool isUserProgramSlot(const PCGObjectAddress& address) {
    return address.kind == PCGObjectKind::program && address.bankID >= 17 && address.bankID <= 30 &&
           address.index >= 0 && address.index <= 127;
}

// Base programs the project has taken over for other uses: removed, holding a library sound, or moved.
bool isTakenOver(const KronosProject& project, const PCGObjectAddress& address) {
    const auto same = [&](const PCGObjectAddress& other) { return other == address; };
    return std::any_of(project.removedPrograms.begin(), project.removedPrograms.end(), same) ||
           std::any_of(project.libraryEntries.begin(), project.libraryEntries.end(),
                       [&](const LibraryEntry& entry) { return same(entry.target); }) ||
           std::any_of(project.libraryRelocations.begin(), project.libraryRelocations.end(),
                       [&](const LibraryRelocation& relocation) {
                           // Both ends of a relocation are ruled out: moving 17/5 to 18/0
                           // withdraws 17/5 and 18/0 alike.
                           return same(relocation.original) || same(relocation.target);
                       });
}

// The record as the project exports it: with its stored sound edit applied.
Bytes editedRecord(const KronosProject& project, const PCGInspectionSnapshot& snapshot, const UUID& source,
                   const PCGObjectAddress& address) {
    const Bytes record = snapshot.record(address);
    return ProjectSoundEditor::apply(project.soundEdits, source, address, record, record);
}

} // namespace

ProjectProgramReuse ProjectProgramReuse::prepare(const std::vector<TargetDemand>& demands,
                                                 const KronosProject& project,
                                                 const ProjectSampleBankResolver& sampling) {
    return prepareWith(demands, project, &sampling);
}

ProjectProgramReuse ProjectProgramReuse::prepare(const std::vector<TargetDemand>& demands,
                                                 const KronosProject& project) {
    return prepareWith(demands, project, nullptr);
}

std::unordered_map<UUID, PCGObjectAddress>
ProjectProgramReuse::existingTargets(const std::vector<TargetDemand>& demands, const KronosProject& project) {
    std::unordered_map<UUID, PCGObjectAddress> result;
    const auto base =
        std::find_if(project.sources.begin(), project.sources.end(), [&](const SourceVersion& s) {
            return project.fullSetBaseSourceID && s.id == *project.fullSetBaseSourceID;
        });
    if (base == project.sources.end() || !base->pcgLocationHint)
        return result;

    SnapshotMemory memory;
    const std::shared_ptr<const PCGInspectionSnapshot> baseSnapshot =
        memory.read(*base, std::filesystem::path(*base->pcgLocationHint));
    // Base programs grouped by their edited bytes. Each list keeps catalog order, which later
    // decides between several equal programs.
    std::map<Bytes, std::vector<PCGCatalogEntry>> baseRecords;
    for (const PCGCatalogEntry& entry : baseSnapshot->catalog()) {
        if (isUserProgramSlot(entry.address) && !isTakenOver(project, entry.address))
            baseRecords[editedRecord(project, *baseSnapshot, base->id, entry.address)].push_back(entry);
    }

    const std::set<UUID> redirected = redirectedSources(project);
    struct Pair {
        const TargetDemand* demand;
        PCGCatalogEntry entry;
    };
    // The pairs point into the caller's demands, which stay untouched; the list extended for bank
    // resolution is a separate copy.
    std::vector<Pair> pairs;
    std::vector<TargetDemand> baseDemands;
    for (const TargetDemand& demand : demands) {
        if (!isProgram(demand) || demand.pinnedTarget || redirected.contains(demand.sourceVersionID))
            continue;
        const auto source =
            std::find_if(project.sources.begin(), project.sources.end(),
                         [&](const SourceVersion& s) { return s.id == demand.sourceVersionID; });
        if (source == project.sources.end() || !source->pcgLocationHint)
            continue;
        const auto snapshot = memory.read(*source, std::filesystem::path(*source->pcgLocationHint));
        const auto matches =
            baseRecords.find(editedRecord(project, *snapshot, source->id, demand.sourceAddress));
        if (matches == baseRecords.end())
            continue;
        for (const PCGCatalogEntry& entry : matches->second) {
            // Equal bytes are not enough: an entry with another engine is passed over.
            if (entry.engine != demand.programEngine)
                continue;
            pairs.push_back({&demand, entry});
            // Stands in for the base program during sample collection only, so its random id never
            // reaches the result.
            baseDemands.push_back(
                {UUID::random(), base->id, entry.address, entry.name.str(), entry.engine, {}});
        }
    }
    // Without a byte-equal candidate the costly sample inventory and bank resolution are skipped.
    if (pairs.empty())
        return result;

    // The base programs join the demands so that the banks are resolved for both sides of every
    // pair.
    std::vector<TargetDemand> resolved = demands;
    resolved.insert(resolved.end(), baseDemands.begin(), baseDemands.end());
    ProgramDependencyProof proof(project, resolve(project, resolved));
    const ProgramUsage::PerformanceIndex performances(project);
    for (const Pair& pair : pairs) {
        const TargetDemand& demand = *pair.demand;
        // Pairs follow demand order, then catalog order, so the first proved one wins. If a demand
        // matches 17/3 and 20/8 and the proof for 17/3 fails, 20/8 is tried; if it succeeds, 20/8
        // is skipped.
        if (result.contains(demand.resourceID))
            continue;
        const bool performance = performances.contains(demand.sourceAddress, demand.sourceVersionID);
        try {
            if (proof.fingerprint(demand.sourceAddress, demand.sourceVersionID, performance) ==
                proof.fingerprint(pair.entry.address, base->id, performance))
                result.emplace(demand.resourceID, pair.entry.address);
        } catch (const Cancelled&) {
            throw;
        } catch (const std::exception&) {
            // Not provable: this demand keeps looking, or keeps a slot of its own.
        }
    }
    proof.verifySources();
    // Only sources whose PCG was read are checked again. Reading required a location, so the hint
    // can be dereferenced here.
    for (const SourceVersion& source : project.sources) {
        if (memory.contains(source.id))
            SourceFingerprint::verify(source, std::filesystem::path(*source.pcgLocationHint));
    }
    return result;
}

} // namespace tessaro
