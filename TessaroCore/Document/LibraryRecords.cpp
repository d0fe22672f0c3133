#include "Document/LibraryRecords.h"

#include "PCG/PCGSetListLayout.h"
#include "Support/JSONCoding.h"

#include <nlohmann/json.hpp>

namespace tessaro {

namespace {

using namespace PCGSetListLayout;

constexpr std::size_t kSlotTypeByte = kSlotControlOffset;
constexpr std::size_t kSlotBankByte = kSlotControlOffset + 1;
constexpr std::size_t kSlotIndexByte = kSlotControlOffset + 2;

} // namespace

LibraryObjectID LibraryEntry::identity() const {
    const Bytes& record = slot.rawSlot;
    if (record.size() != kSlotRecordBytes) {
        return {slot.sourceID, {PCGObjectKind::program, -1, -1}};
    }
    const bool combi = (record[kSlotTypeByte] & SlotControl::kKindMask) == SlotControl::kCombiKind;
    return {slot.sourceID,
            {combi ? PCGObjectKind::combi : PCGObjectKind::program,
             record[kSlotBankByte] & SlotControl::kBankIDMask, record[kSlotIndexByte]}};
}

std::optional<UUID> LibraryRedirect::effectiveSource(const std::optional<UUID>& baseSourceID) const {
    return sourceID ? sourceID : baseSourceID;
}

void to_json(nlohmann::json& json, const LibraryObjectID& id) {
    json = nlohmann::json{{"sourceID", id.sourceID}, {"address", id.address}};
}

void from_json(const nlohmann::json& json, LibraryObjectID& id) {
    id.sourceID = JSONCoding::requiredValue<UUID>(json, "sourceID");
    id.address = JSONCoding::requiredValue<PCGObjectAddress>(json, "address");
}

void to_json(nlohmann::json& json, const LibraryEntry& entry) {
    json = nlohmann::json{{"slot", entry.slot}, {"target", entry.target}};
}

void from_json(const nlohmann::json& json, LibraryEntry& entry) {
    entry.slot = JSONCoding::requiredValue<DraftSlot>(json, "slot");
    entry.target = JSONCoding::requiredValue<PCGObjectAddress>(json, "target");
}

void to_json(nlohmann::json& json, const LibraryRelocation& relocation) {
    json = nlohmann::json{{"original", relocation.original}, {"target", relocation.target}};
}

void from_json(const nlohmann::json& json, LibraryRelocation& relocation) {
    relocation.original = JSONCoding::requiredValue<PCGObjectAddress>(json, "original");
    relocation.target = JSONCoding::requiredValue<PCGObjectAddress>(json, "target");
}

void to_json(nlohmann::json& json, const LibraryRedirect& redirect) {
    json = nlohmann::json{{"original", redirect.original}, {"replacement", redirect.replacement}};
    JSONCoding::putOptional(json, "sourceID", redirect.sourceID);
}

void from_json(const nlohmann::json& json, LibraryRedirect& redirect) {
    redirect.sourceID = JSONCoding::optionalValue<UUID>(json, "sourceID");
    redirect.original = JSONCoding::requiredValue<PCGObjectAddress>(json, "original");
    redirect.replacement = JSONCoding::requiredValue<LibraryObjectID>(json, "replacement");
}

} // namespace tessaro
