#pragma once

#include "PCG/PCGObjectAddress.h"
#include "PCG/TargetDemand.h"
#include "Support/Bytes.h"

#include <filesystem>
#include <map>
#include <vector>

namespace tessaro {

// Hands out the raw records of the programs and combis a piece of work needs from one source PCG.
namespace PCGObjectRawReader {

// The record bytes of every demanded object, keyed by its source address. The file is read whole and
// fully validated first, even for no demands. Fails with FileError, PCGReadError or PCGSetListError of
// the file; TargetPlanError invalidSourceAddress for an address no source bank holds or an object
// demanded twice; sourceEngineMismatch for a program demand without an engine; PCGSetListError
// unsupportedLayout when the bank is missing, of the other engine or malformed (combis must have
// 7,810-byte records). The first failing demand ends the read; nothing partial is returned.
std::map<PCGObjectAddress, Bytes> read(const std::filesystem::path& path,
                                       const std::vector<TargetDemand>& demands);

// The same for objects whose banks were verified against the file (TargetPlanner::verifiedAvailableSlots
// gives each program its engine): one demand per slot, each with a fresh resource id, no display name
// and no pinned target, under the source version `sourceID`.
std::map<PCGObjectAddress, Bytes> read(const std::filesystem::path& path, const UUID& sourceID,
                                       const std::vector<TargetAvailableSlot>& slots);

} // namespace PCGObjectRawReader

} // namespace tessaro
