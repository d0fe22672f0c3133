/*
 * Applies the policy for the KARMA waveform send filter in three places: to a record about to be
 * written, to the requirements of a transfer plan, and to a finished export folder as a check. The
 * writing side and the check share the same offsets and module counts, so a layout change reaches
 * both. The check takes the policy and the placements from the stored plan, works out from the
 * exported set lists which programs are played directly, and then inspects the placed records.
 */
#include "Export/KarmaWaveformPolicy.h"

#include "Dependencies/ProgramUsage.h"
#include "Document/PCGProjectWriteError.h"
#include "PCG/PCGBankLookup.h"
#include "PCG/PCGChunkReader.h"
#include "PCG/PCGCombiReader.h"
#include "PCG/PCGProgramReader.h"
#include "PCG/PCGSetListReader.h"
#include "Project/ExportFolderPlan.h"
#include "Project/PortableProjectError.h"
#include "Support/EnumNames.h"
#include "Support/JSONCoding.h"
#include "Support/SafePath.h"

#include <algorithm>
#include <vector>

namespace tessaro {

namespace {

constexpr EnumNames<KarmaWaveformPolicy::Case, 2> kRawValues{{{
    {KarmaWaveformPolicy::Case::preserve, "preserve"},
    {KarmaWaveformPolicy::Case::omitWaveformChanges, "omitWaveformChanges"},
}}};

constexpr std::size_t kFirstFilterByte = 1833; // in a program or combi record; bit 7 is the filter
// Modules 0 to 3 have their filter bytes at 1833, 2577, 3321 and 4065; the last still lies within
// a combi record of 7,810 bytes.
constexpr std::size_t kModuleStride = 744;
constexpr std::uint8_t kFilterBit = 0x80;
constexpr std::string_view kKarmaAddressMark = "/KARMA";

std::size_t moduleCount(PCGObjectKind kind) {
    return kind == PCGObjectKind::program ? 1 : 4;
}

std::size_t recordBytes(PCGObjectKind kind) {
    return kind == PCGObjectKind::program ? PCGProgramReader::kRecordBytes : PCGCombiReader::kRecordBytes;
}

bool hasFilterOn(ByteView record, PCGObjectKind kind) {
    for (std::size_t module = 0; module < moduleCount(kind); ++module) {
        if ((record[kFirstFilterByte + kModuleStride * module] & kFilterBit) != 0) {
            return true;
        }
    }
    return false;
}

} // namespace

std::optional<KarmaWaveformPolicy> KarmaWaveformPolicy::fromRawValue(std::string_view text) noexcept {
    const std::optional<Case> value = kRawValues.value(text);
    return value ? std::optional(KarmaWaveformPolicy(*value)) : std::nullopt;
}

std::string_view KarmaWaveformPolicy::rawValue() const noexcept {
    return kRawValues.name(case_);
}

Bytes KarmaWaveformPolicy::apply(ByteView record, PCGObjectKind kind, SoundUse use) const {
    // Tested before the policy, so a record of the wrong size is refused even when nothing would
    // be changed. It also keeps the module offsets below inside the record.
    if (record.size() != recordBytes(kind)) {
        throw PCGProjectWriteError::invalidSnapshot();
    }
    Bytes result(record.begin(), record.end());
    // A program heard only inside combis keeps its filter bits; verifyReport skips such programs
    // for the same reason.
    if (case_ == Case::preserve || use != SoundUse::performance) {
        return result;
    }
    for (std::size_t module = 0; module < moduleCount(kind); ++module) {
        // The complement is computed as an int, and the cast brings it back to the byte mask 0x7F:
        // a byte 0xC5 becomes 0x45, its seven lower bits kept.
        result[kFirstFilterByte + kModuleStride * module] &= static_cast<std::uint8_t>(~kFilterBit);
    }
    return result;
}

PCGSecondaryTransferPlan KarmaWaveformPolicy::assess(PCGSecondaryTransferPlan plan) const {
    if (case_ == Case::preserve) {
        return plan;
    }
    for (ExportRequirement& requirement : plan.requirements) {
        // The mark may stand anywhere in the address. Dynamic references without it keep their
        // state, since switching off this filter does not settle them.
        if (requirement.family == ExportRequirementFamily::dynamicReferences &&
            requirement.address.find(kKarmaAddressMark) != std::string::npos) {
            requirement.verified = true;
            requirement.detail = std::string(kResolvedNote);
        }
    }
    return plan;
}

void KarmaWaveformPolicy::verifyReport(const KronosProject& project, const std::filesystem::path& directory) {
    std::int64_t startSetlist = 0;
    std::vector<PCGObjectAddress> moves; // where each placed object went
    // The callback gathers the start set list and the placements under either policy, so a plan
    // lacking them fails even when it records preserve. `recorded` points into the plan document
    // and is therefore evaluated before the callback returns.
    const bool preserves = ExportFolderPlan::readPlan(directory, [&](const nlohmann::json& plan) {
        const nlohmann::json* recorded = JSONCoding::optionalMember(plan, "karmaWaveformPolicy");
        startSetlist = JSONCoding::requiredInteger(plan, "startSetlist");
        ExportFolderPlan::forEachPlacement(plan, [&](const nlohmann::json& placement) {
            moves.push_back(ExportFolderPlan::placedTarget(placement));
        });
        return recorded == nullptr || kRawValues.decode(*recorded, "KARMA waveform policy") == Case::preserve;
    });
    if (preserves) {
        return;
    }

    const PCGFile candidate = PCGChunkReader::read(SafePath::relativeURL("Candidate.PCG", directory));
    const std::vector<PCGSlotSummary> slots = PCGSetListReader::read(candidate.root, candidate.data);
    std::vector<CompactSlotMapping> positions;
    for (std::size_t index = 0; index < project.draftSetlists.size(); ++index) {
        for (const PositionedSlot& slot : project.draftSetlists[index].positionedSlots()) {
            // Draft set lists take consecutive numbers from the start: with startSetlist 5, the
            // draft at index 2 is looked up as set list 7. Counting from another base would judge
            // the wrong slots.
            positions.push_back({startSetlist + static_cast<std::int64_t>(index), slot.position});
        }
    }
    const std::unordered_set<PCGObjectAddress> performances =
        ProgramUsage::performanceTargets(slots, positions);
    for (const PCGObjectAddress& move : moves) {
        // Only programs can be exempt; a placed combi is checked even if no slot plays it. The
        // lookup uses the address the object was moved to, which is the one the exported slots
        // refer to.
        if (move.kind == PCGObjectKind::program && !performances.contains(move)) {
            continue;
        }
        const PCGRecordLocation location = PCGBankLookup::locate(move, candidate.data, candidate.root);
        // One module with its filter on is enough to refuse the whole export folder.
        if (hasFilterOn(location.record(candidate.data), move.kind)) {
            throw PortableProjectError::invalidPackage();
        }
    }
}

} // namespace tessaro
