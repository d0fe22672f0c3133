/*
 * Copies the raw records of demanded programs and combis out of one file, which is validated whole
 * before the first demand is looked at. Each demand is turned into the container, bank tag and
 * bank code it must be found under, and its record is cut out by the bank's header. The overload
 * for slots only builds demands and passes them on, so the same checks apply.
 */
#include "PCG/PCGObjectRawReader.h"

#include "PCG/PCGBankLookup.h"
#include "PCG/PCGChunkReader.h"
#include "PCG/PCGErrors.h"
#include "PCG/PCGSetListReader.h"
#include "PCG/TargetPlanError.h"

namespace tessaro {

namespace {

constexpr std::uint32_t kObjectRecordsPerBank = 128;
constexpr std::uint32_t kMaximumRecordBytes = 16'384; // far above any program layout the instrument writes
constexpr std::uint32_t kCombiRecordBytes = 7'810;

struct ExpectedBank {
    std::string_view container;
    std::string_view tag;
    std::uint32_t code;
};

// The bank codes are dereferenced unchecked, so the address must have passed
// `isSupportedSource()`, as `read` ensures before it calls `recordOf`.
ExpectedBank expectedBank(const TargetDemand& demand) {
    const PCGObjectAddress& address = demand.sourceAddress;
    if (address.kind == PCGObjectKind::combi) {
        return {"CMB1", "CBK1", *PCGBankCode::combiCode(static_cast<int>(address.bankID))};
    }
    if (!demand.programEngine) {
        throw TargetPlanError::sourceEngineMismatch();
    }
    return {"PRG1", *demand.programEngine == PCGProgramEngine::exi ? "MBK1" : "PBK1",
            *PCGBankCode::programCode(static_cast<int>(address.bankID))};
}

Bytes recordOf(const PCGFile& file, const TargetDemand& demand) {
    const ExpectedBank expected = expectedBank(demand);
    const PCGChunk* container = PCGBankLookup::firstChild(file.root, expected.container);
    if (container == nullptr) {
        throw PCGSetListError::unsupportedLayout();
    }
    // A program bank found by its code in the other engine's chunk is refused, not searched further.
    const PCGChunk* bank = PCGBankLookup::bankWithCode(*container, expected.code, file.data);
    if (bank == nullptr || bank->tag != expected.tag) {
        throw PCGSetListError::unsupportedLayout();
    }
    const auto header = PCGBankHeader::read(*bank, file.data);
    // A count of exactly 128 makes every index from 0 to 127 name a record of this bank. Program
    // records are only capped in size, while combi records must match theirs exactly.
    if (!header || header->count != kObjectRecordsPerBank || header->recordBytes > kMaximumRecordBytes ||
        (demand.sourceAddress.kind == PCGObjectKind::combi && header->recordBytes != kCombiRecordBytes)) {
        throw PCGSetListError::unsupportedLayout();
    }
    const ByteView record =
        slice(file.data, header->recordOffset(static_cast<std::uint32_t>(demand.sourceAddress.index)),
              header->recordBytes);
    // Copied because the view points into the file's bytes, which may be released once `read`
    // drops its shared pointer.
    return Bytes(record.begin(), record.end());
}

} // namespace

namespace PCGObjectRawReader {

std::map<PCGObjectAddress, Bytes> read(const std::filesystem::path& path,
                                       const std::vector<TargetDemand>& demands) {
    const std::shared_ptr<const PCGFile> shared = PCGChunkReader::readShared(path);
    const PCGFile& file = *shared;
    return namingFile(path, [&] {
        PCGSetListReader::validate(file.root, file.data);
        std::map<PCGObjectAddress, Bytes> records;
        for (const TargetDemand& demand : demands) {
            // The address alone is the key, so two demands for one program clash even when they
            // name different engines.
            if (!demand.sourceAddress.isSupportedSource() || records.contains(demand.sourceAddress)) {
                throw TargetPlanError::invalidSourceAddress();
            }
            records.emplace(demand.sourceAddress, recordOf(file, demand));
        }
        return records;
    });
}

std::map<PCGObjectAddress, Bytes> read(const std::filesystem::path& path, const UUID& sourceID,
                                       const std::vector<TargetAvailableSlot>& slots) {
    std::vector<TargetDemand> demands;
    demands.reserve(slots.size());
    for (const TargetAvailableSlot& slot : slots) {
        // The random ids never reach the result, which is keyed by address; a slot listed twice
        // fails as a repeated demand.
        demands.push_back({UUID::random(), sourceID, slot.address, "", slot.programEngine, std::nullopt});
    }
    return read(path, demands);
}

} // namespace PCGObjectRawReader

} // namespace tessaro
