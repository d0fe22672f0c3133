/*
 * Packs an added sound's address into a slot record, reads it back, and maps the library records
 * to JSON and back. LibraryEntry::make writes kind, bank and index into a zeroed record, and
 * identity() decodes the same bytes later, so both must keep to the same offsets and masks. Beyond
 * the raw record, an entry holds no second copy of the sound's address that the two could disagree
 * on. The JSON functions come in pairs that must name the same keys.
 */
#include "Document/LibraryRecords.h"

#include "Document/DraftSlotEditError.h"
#include "PCG/PCGSetListLayout.h"
#include "PCG/TargetPlanError.h"
#include "Support/Latin1.h"
#include "Support/JSONCoding.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <utility>

namespace tessaro {

namespace {

using namespace PCGSetListLayout;

constexpr std::size_t kSlotTypeByte = kSlotControlOffset;
constexpr std::size_t kSlotBankByte = kSlotControlOffset + 1;
constexpr std::size_t kSlotIndexByte = kSlotControlOffset + 2;

// With the control bytes starting at 24, this is byte 28. Byte 27 is left out here and keeps the
// zero of the fresh record.
constexpr std::size_t kSlotVolumeByte = kSlotControlOffset + 4;
constexpr std::uint8_t kFullVolume = 127;

} // namespace

LibraryEntry LibraryEntry::make(const UUID& sourceID, const PCGObjectAddress& address, const PCGObjectAddress& target,
                                std::string_view name) {
    if (!address.isSupportedSource() || !target.isSupportedTarget() || address.kind != target.kind) {
        throw TargetPlanError::invalidSourceAddress();
    }
    // The name field goes through the instrument's Latin-1 text rules, never raw UTF-8 bytes: a cut
    // UTF-8 sequence would show as garbage on the instrument and decode differently here.
    std::optional<Bytes> field = Latin1::encode(name);
    if (!field) {
        throw DraftSlotEditError::textNotRepresentable();
    }
    // Both cuts and pads: a 30-character name loses its last six, a 5-character one gains 19
    // zeros. Latin-1 has one byte per character, so the cut cannot split one.
    field->resize(kNameBytes, 0);
    Bytes raw(kSlotRecordBytes, 0);
    std::copy(field->begin(), field->end(), raw.begin());
    raw[kSlotTypeByte] = address.kind == PCGObjectKind::program ? SlotControl::kProgramKind : SlotControl::kCombiKind;
    // identity() keeps only the low five bits of this byte, so a bank id must be below 32 to
    // survive: 17 comes back as 17, but 33 would come back as 1.
    raw[kSlotBankByte] = static_cast<std::uint8_t>(address.bankID);
    raw[kSlotIndexByte] = static_cast<std::uint8_t>(address.index);
    raw[kSlotVolumeByte] = kFullVolume;

    DraftSlot slot;
    slot.id = UUID::random();
    slot.sourceID = sourceID;
    slot.sourceSetlist = 0;
    slot.sourceSlot = 0;
    // Decoded from the cut field, not taken from `name`, so the display name cannot show more than
    // the record holds.
    slot.name = Latin1::decodeName(*field);
    slot.rawSlot = std::move(raw);
    return LibraryEntry{std::move(slot), target};
}

LibraryObjectID LibraryEntry::identity() const {
    const Bytes& record = slot.rawSlot;
    // Must come before the byte reads below, which index without a check. The −1 values cannot
    // come from unsigned bytes, so they stay distinct from a decoded address; two malformed
    // entries of one source do compare equal, though.
    if (record.size() != kSlotRecordBytes) {
        return {slot.sourceID, {PCGObjectKind::program, -1, -1}};
    }
    // Only the two kind bits count: a type byte of 0x04 masks to 0 and is a combi, 0x05 masks to 1
    // and is a program.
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
    // An absent source stays absent in the stored form. Writing the base's id instead would tie
    // the redirect to that one source, and it would no longer follow the project's base.
    JSONCoding::putOptional(json, "sourceID", redirect.sourceID);
}

void from_json(const nlohmann::json& json, LibraryRedirect& redirect) {
    redirect.sourceID = JSONCoding::optionalValue<UUID>(json, "sourceID");
    redirect.original = JSONCoding::requiredValue<PCGObjectAddress>(json, "original");
    redirect.replacement = JSONCoding::requiredValue<LibraryObjectID>(json, "replacement");
}

} // namespace tessaro
