/*
 * Matches demanded objects to released slots greedily, in passes of falling strictness: pins, then
 * optionally the source's own bank, then the lowest slot left. The passes share one pool of free
 * slots and one vector parallel to the demands; an assignment erases its slot from the pool, and
 * the later passes skip entries already set. The in-memory planner takes the engines as given,
 * while the file-based entry point derives them from bank inventories, calls that planner and
 * brackets the work with fingerprint checks. A failure leaves by exception, so a returned plan is
 * complete.
 */
#include "Target/TargetPlanner.h"

#include "PCG/PCGBankInventory.h"
#include "PCG/TargetPlanError.h"
#include "Project/SourceFingerprint.h"
#include "Support/Cancellation.h"

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <unordered_set>
#include <utility>

namespace tessaro::TargetPlanner {

namespace {

// Used as bank and index of a search key, it sorts at or before every real slot, so a lookup
// starting there misses none.
constexpr std::int64_t kLowest = std::numeric_limits<std::int64_t>::min();

// True when an engine is present exactly for a program. A combi without an engine gives false ==
// false and passes; a combi with one, or a program without one, fails.
bool carriesEngineOfItsKind(const PCGObjectAddress& address, const std::optional<PCGProgramEngine>& engine) {
    return engine.has_value() == (address.kind == PCGObjectKind::program);
}

void checkAvailable(std::span<const TargetAvailableSlot> available) {
    for (const TargetAvailableSlot& slot : available) {
        if (!slot.address.isSupportedTarget() || !carriesEngineOfItsKind(slot.address, slot.programEngine)) {
            throw TargetPlanError::invalidAvailableAddress();
        }
    }
    // Duplicates must be refused here because later steps would hide them: the pool's sets would
    // merge them, and the pin lookup would keep only the first one's engine.
    std::unordered_set<PCGObjectAddress> seen;
    for (const TargetAvailableSlot& slot : available) {
        if (!seen.insert(slot.address).second) {
            throw TargetPlanError::duplicateAvailableAddress();
        }
    }
}

void checkDemands(std::span<const TargetDemand> demands) {
    // The checks run as separate passes over the whole list, so a repeated resource anywhere is
    // reported before a bad source address, even one that stands earlier.
    std::unordered_set<UUID> resources;
    for (const TargetDemand& demand : demands) {
        if (!resources.insert(demand.resourceID).second) {
            throw TargetPlanError::duplicateDemand();
        }
    }
    for (const TargetDemand& demand : demands) {
        if (!demand.sourceAddress.isSupportedSource() ||
            !carriesEngineOfItsKind(demand.sourceAddress, demand.programEngine)) {
            throw TargetPlanError::invalidSourceAddress();
        }
    }
    // The version is part of the key: the same address in two source versions means two objects
    // and is allowed, but one object demanded under two resource identities is refused.
    std::set<std::pair<UUID, PCGObjectAddress>> sources;
    for (const TargetDemand& demand : demands) {
        if (!sources.emplace(demand.sourceVersionID, demand.sourceAddress).second) {
            throw TargetPlanError::duplicateSourceIdentity();
        }
    }
}

// The free released slots, one ordered set per kind and engine, since a demand only ever takes a slot
// whose kind and engine equal its own. Taking the first element of a set (or of a bank's range in it)
// is then taking the smallest compatible address.
class FreeSlots {
public:
    // Expects a list that has passed checkAvailable. Combi slots carry no engine and so share the
    // set keyed with an empty one.
    explicit FreeSlots(std::span<const TargetAvailableSlot> available) {
        for (const TargetAvailableSlot& slot : available) {
            sets_[{slot.address.kind, slot.programEngine}].insert(slot.address);
        }
    }

    // Removes `address` when it is free for this engine; false when it was taken already.
    bool take(const PCGObjectAddress& address, const std::optional<PCGProgramEngine>& engine) {
        const auto set = sets_.find({address.kind, engine});
        return set != sets_.end() && set->second.erase(address) == 1;
    }

    // Takes the lowest free slot of the kind and engine in `bank`, or in any bank when none is given.
    std::optional<PCGObjectAddress> takeLowest(PCGObjectKind kind,
                                               const std::optional<PCGProgramEngine>& engine,
                                               std::optional<std::int64_t> bank) {
        const auto set = sets_.find({kind, engine});
        if (set == sets_.end()) {
            return std::nullopt;
        }
        // With 17:5 and 18:0 free, a search in bank 17 lands on 17:5. Once that is taken it lands
        // on 18:0, which the bank test below rejects. Without a bank the search starts before
        // every slot and yields the set's first.
        const auto found = set->second.lower_bound({kind, bank.value_or(kLowest), kLowest});
        if (found == set->second.end() || (bank && found->bankID != *bank)) {
            return std::nullopt;
        }
        // Copied before the erase, which destroys the element the iterator points to.
        const PCGObjectAddress address = *found;
        set->second.erase(found);
        return address;
    }

private:
    std::map<std::pair<PCGObjectKind, std::optional<PCGProgramEngine>>, std::set<PCGObjectAddress>> sets_;
};

// Must run before the filling passes, or an unpinned demand could take a slot that a later demand
// has pinned.
void pinDemands(std::span<const TargetDemand> demands, std::span<const TargetAvailableSlot> available,
                FreeSlots& free, std::vector<std::optional<PCGObjectAddress>>& assigned) {
    // Kept apart from the pool, which cannot say why a slot is absent. This map tells a pin that
    // was never released from one whose slot has another engine.
    std::unordered_map<PCGObjectAddress, std::optional<PCGProgramEngine>> released;
    for (const TargetAvailableSlot& slot : available) {
        released.emplace(slot.address, slot.programEngine);
    }
    for (std::size_t index = 0; index < demands.size(); ++index) {
        const TargetDemand& demand = demands[index];
        if (!demand.pinnedTarget) {
            continue;
        }
        const PCGObjectAddress& pinned = *demand.pinnedTarget;
        if (!pinned.isSupportedTarget() || pinned.kind != demand.sourceAddress.kind) {
            throw TargetPlanError::invalidPinnedAddress();
        }
        const auto slot = released.find(pinned);
        if (slot == released.end()) {
            throw TargetPlanError::pinnedAddressUnavailable();
        }
        if (slot->second != demand.programEngine) {
            throw TargetPlanError::pinnedAddressIncompatible();
        }
        // The slot is released and of the right engine, and only pins have drawn from the pool so
        // far, so failure means an earlier demand pinned the same slot.
        if (!free.take(pinned, demand.programEngine)) {
            throw TargetPlanError::pinnedAddressConflict();
        }
        assigned[index] = pinned;
    }
}

// Finding nothing is no error here: the entry stays empty for fillLowest. With 17:3 and 18:0 free
// and two like demands from bank 17, the first gets 17:3 and the second gets 18:0 in the next
// pass.
void fillSameBank(std::span<const TargetDemand> demands, FreeSlots& free,
                  std::vector<std::optional<PCGObjectAddress>>& assigned) {
    for (std::size_t index = 0; index < demands.size(); ++index) {
        throwIfCancelled();
        const TargetDemand& demand = demands[index];
        if (!assigned[index]) {
            assigned[index] =
                free.takeLowest(demand.sourceAddress.kind, demand.programEngine, demand.sourceAddress.bankID);
        }
    }
}

void fillLowest(std::span<const TargetDemand> demands, FreeSlots& free,
                std::vector<std::optional<PCGObjectAddress>>& assigned) {
    for (std::size_t index = 0; index < demands.size(); ++index) {
        throwIfCancelled();
        const TargetDemand& demand = demands[index];
        if (assigned[index]) {
            continue;
        }
        // Slots of one kind and engine serve their demands equally well, so taking the lowest
        // never blocks a solution; this fails only when such slots are truly too few.
        assigned[index] = free.takeLowest(demand.sourceAddress.kind, demand.programEngine, std::nullopt);
        if (!assigned[index]) {
            // The error names the kind alone, so program slots of another engine may still be free
            // when it is thrown.
            throw TargetPlanError::insufficientCapacity(demand.sourceAddress.kind);
        }
    }
}

// Checks a demand against the banks of its source file.
void checkAgainstSource(const TargetDemand& demand, const PCGBankInventory& inventory) {
    const PCGObjectAddress& source = demand.sourceAddress;
    if (source.kind == PCGObjectKind::combi) {
        if (!inventory.combis.contains(source.bankID) || demand.programEngine) {
            throw TargetPlanError::invalidSourceAddress();
        }
        return;
    }
    const auto bank = inventory.programs.find(source.bankID);
    if (bank == inventory.programs.end()) {
        throw TargetPlanError::invalidSourceAddress();
    }
    // A program demand that names no engine also differs from a bank that has one, and is reported
    // as a mismatch here.
    if (demand.programEngine != bank->second) {
        throw TargetPlanError::sourceEngineMismatch();
    }
}

} // namespace

std::vector<TargetPlacement> plan(std::span<const TargetDemand> demands,
                                  std::span<const TargetAvailableSlot> available, SlotPreference preference) {
    checkAvailable(available);
    checkDemands(demands);

    FreeSlots free(available);
    std::vector<std::optional<PCGObjectAddress>> assigned(demands.size());
    pinDemands(demands, available, free, assigned);
    if (preference == SlotPreference::sameBank) {
        fillSameBank(demands, free, assigned);
    }
    fillLowest(demands, free, assigned);

    std::vector<TargetPlacement> placements;
    placements.reserve(demands.size());
    for (std::size_t index = 0; index < demands.size(); ++index) {
        const TargetDemand& demand = demands[index];
        // The dereference relies on fillLowest, which either sets every remaining entry or throws.
        placements.push_back(
            {demand.resourceID, demand.sourceVersionID, demand.sourceAddress, *assigned[index]});
    }
    return placements;
}

std::vector<TargetAvailableSlot> verifiedAvailableSlots(const std::filesystem::path& targetPCG,
                                                        std::span<const PCGObjectAddress> addresses) {
    const PCGBankInventory inventory = PCGBankInventory::read(targetPCG);
    std::vector<TargetAvailableSlot> slots;
    slots.reserve(addresses.size());
    for (const PCGObjectAddress& address : addresses) {
        if (!address.isSupportedTarget()) {
            throw TargetPlanError::invalidAvailableAddress();
        }
        if (address.kind == PCGObjectKind::combi) {
            if (!inventory.combis.contains(address.bankID)) {
                throw TargetPlanError::invalidAvailableAddress();
            }
            slots.push_back({address, std::nullopt});
            continue;
        }
        const auto bank = inventory.programs.find(address.bankID);
        if (bank == inventory.programs.end()) {
            throw TargetPlanError::invalidAvailableAddress();
        }
        // The engine comes from the target file and not from the caller, so the planner's engine
        // matching reflects the real banks.
        slots.push_back({address, bank->second});
    }
    return slots;
}

std::vector<TargetPlacement> planVerified(std::span<const TargetDemand> demands,
                                          const std::unordered_map<UUID, SourcePCG>& sourcePCGsByVersion,
                                          const std::filesystem::path& targetPCG,
                                          std::span<const PCGObjectAddress> availableAddresses,
                                          SlotPreference preference) {
    std::unordered_map<UUID, PCGBankInventory> inventories;
    // The pointers refer to entries of the caller's map, which must stay unchanged during the
    // call. Each version is added once, when its inventory is first read.
    std::vector<const SourcePCG*> used; // in the order first met
    for (const TargetDemand& demand : demands) {
        throwIfCancelled();
        if (!demand.sourceAddress.isSupportedSource()) {
            throw TargetPlanError::invalidSourceAddress();
        }
        auto inventory = inventories.find(demand.sourceVersionID);
        if (inventory == inventories.end()) {
            const auto source = sourcePCGsByVersion.find(demand.sourceVersionID);
            // The map key alone is not trusted: an entry filed under another version's id counts
            // as missing.
            if (source == sourcePCGsByVersion.end() || source->second.version.id != demand.sourceVersionID) {
                throw TargetPlanError::missingSourcePCG();
            }
            // Verified before the banks are read, so the inventory is not built from a file that
            // already differs from its stored version.
            SourceFingerprint::verify(source->second.version, source->second.pcg);
            inventory =
                inventories.emplace(demand.sourceVersionID, PCGBankInventory::read(source->second.pcg)).first;
            used.push_back(&source->second);
        }
        // Runs before the checks in plan(), so a demand that contradicts its source file is
        // reported ahead of duplicate demands.
        checkAgainstSource(demand, inventory->second);
    }

    throwIfCancelled();
    const std::vector<TargetAvailableSlot> available = verifiedAvailableSlots(targetPCG, availableAddresses);
    std::vector<TargetPlacement> placements = plan(demands, available, preference);

    // A source rewritten while its banks were read would have been planned from bytes that no longer
    // exist; the second fingerprint catches that before anyone writes from this plan.
    for (const SourcePCG* source : used) {
        throwIfCancelled();
        SourceFingerprint::verify(source->version, source->pcg);
    }
    return placements;
}

} // namespace tessaro::TargetPlanner
