#pragma once

#include "PCG/PCGChunk.h"
#include "PCG/PCGObjectAddress.h"
#include "Support/Bytes.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <unordered_map>
#include <unordered_set>

namespace tessaro {

struct PCGFile;

// The program banks of a PCG with their engines, and its combi banks: what planning checks source and
// target addresses against.
struct PCGBankInventory {
    std::unordered_map<std::int64_t, PCGProgramEngine> programs;
    std::unordered_set<std::int64_t> combis;

    // Reads the file whole and validates it (FileError, PCGReadError and PCGSetListError pass through),
    // then lists the banks of its first "PRG1" and first "CMB1": program banks "PBK1" (hd1) or "MBK1"
    // (exi) of 128 records, combi banks "CBK1" of 128 records of 7,810 bytes, each bank code naming a
    // bank once. A missing container, a bank chunk of another tag or shape, a code that names no bank and
    // a bank listed twice throw TargetPlanError invalidAvailableAddress: such a file is unusable for
    // planning. Containers without children give empty lists.
    static PCGBankInventory read(const std::filesystem::path& pcg);
    // The same for a file the caller has read whole from `pcg`, which names it in the errors.
    static PCGBankInventory read(const PCGFile& file, const std::filesystem::path& pcg);
    // The same, read once per operation for a file its read scope remembers (PCGChunkReader::readShared):
    // an operation that analyses thousands of slots of one source asks for its banks at every slot.
    static std::shared_ptr<const PCGBankInventory> readShared(const PCGFile& file,
                                                              const std::filesystem::path& pcg);

    bool operator==(const PCGBankInventory&) const = default;
};

} // namespace tessaro
