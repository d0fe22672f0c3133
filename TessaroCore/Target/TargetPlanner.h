#pragma once

#include "Document/SourceVersion.h"
#include "PCG/PCGObjectAddress.h"
#include "PCG/TargetDemand.h"
#include "Support/UUID.h"

#include <filesystem>
#include <span>
#include <unordered_map>
#include <vector>

namespace tessaro {

// Assigns every program and combi an export must write one released slot of the target: slots pinned
// in advance first, then (when asked) the lowest free slot in the bank the object came from, then the
// lowest free slot of its kind. A program only ever goes into a bank of its own engine. Stateless; safe
// from any thread; reads files, writes nothing.
namespace TargetPlanner {

// Whether a demand from a user bank first looks for a free slot in that same bank of the target.
enum class SlotPreference { sameBank, lowestSlot };

// A source version together with the location of its PCG file.
struct SourcePCG {
    SourceVersion version;
    std::filesystem::path pcg;
};

// One placement per demand, in demand order. Checks, in this order, that every released slot is a user
// slot with the right engine marking (invalidAvailableAddress) and released once
// (duplicateAvailableAddress), that resource identities (duplicateDemand) and source objects
// (duplicateSourceIdentity) are unique and every source address is readable with an engine exactly for
// programs (invalidSourceAddress); then pins (invalidPinnedAddress, pinnedAddressUnavailable,
// pinnedAddressIncompatible, pinnedAddressConflict) and fills the rest (insufficientCapacity with the
// demand's kind). Throws TargetPlanError at the first failure; reads no file.
std::vector<TargetPlacement> plan(std::span<const TargetDemand> demands,
                                  std::span<const TargetAvailableSlot> available, SlotPreference preference);

// The released addresses as slots of the target PCG at `targetPCG`, in input order, each program slot
// with the engine of its bank in that file. The file is read and its bank layout checked even when no
// address is given. An address outside the user banks or in a bank the file lacks, and an unusable bank
// layout, throw TargetPlanError invalidAvailableAddress; FileError, PCGReadError and PCGSetListError of
// reading the file pass through. Duplicates pass here; plan() refuses them.
std::vector<TargetAvailableSlot> verifiedAvailableSlots(const std::filesystem::path& targetPCG,
                                                        std::span<const PCGObjectAddress> addresses);

// plan() against the real files. Every demand is first checked against its source PCG: the version must
// be given under its own id (missingSourcePCG), its files must still give the stored metadata fingerprint
// (FingerprintError sourceChanged), and the source must hold the demanded bank (invalidSourceAddress)
// with the engine the demand names (sourceEngineMismatch). Then the target's slots are verified, the plan
// is made, and every source used is fingerprinted once more, so a source changed while planning fails the
// whole plan with sourceChanged. Each source file is read and inventoried once per call.
std::vector<TargetPlacement> planVerified(std::span<const TargetDemand> demands,
                                          const std::unordered_map<UUID, SourcePCG>& sourcePCGsByVersion,
                                          const std::filesystem::path& targetPCG,
                                          std::span<const PCGObjectAddress> availableAddresses,
                                          SlotPreference preference);

} // namespace TargetPlanner

} // namespace tessaro
