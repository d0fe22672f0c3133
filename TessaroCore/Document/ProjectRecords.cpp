/*
 * Works out where draft slots stand, checks where they come from, and carries the project's
 * records to and from JSON. A slot's position is its targetPosition or, lacking one, its index in
 * the list, and the sort, the lookup and the free-range search all follow that rule. The JSON
 * readers take values as they come and leave the rules between fields to
 * KronosProject::validate(). The hashes at the end cover the same fields as the equality of their
 * types, so that equal keys meet in a hashed container.
 */
#include "Document/ProjectRecords.h"

#include "PCG/PCGSetListLayout.h"
#include "PCG/PCGSetListReader.h"
#include "Support/JSONCoding.h"

#include <algorithm>
#include <numeric>
#include <unordered_set>

namespace tessaro {

using nlohmann::json;

namespace {

// The multiplication binds before the XOR and makes the order of the parts count: combine(1, 2)
// gives 1000001, while combine(2, 1) gives 2000007. Overflow simply wraps, as the type is
// unsigned.
std::size_t combine(std::size_t hash, std::size_t next) noexcept {
    return hash * 1'000'003 ^ next;
}

} // namespace

bool DraftSlot::hasValidOrigin() const noexcept {
    using namespace PCGSetListLayout;
    if (!directObject) {
        // For a copied set-list slot only the two numbers are judged. The size of rawSlot is not
        // looked at on this path, so a true result does not yet permit a call of
        // hasDecodableSettings().
        return sourceSetlist >= 0 && sourceSetlist < std::int64_t{kSetlistCount} && sourceSlot >= 0 &&
               sourceSlot < std::int64_t{kSlotsPerSetlist};
    }
    // The object's record must hold at least its name: the neutral slot of the object is built from it,
    // and every analysis of the slot compares against that neutral slot.
    const PCGObjectAddress& address = directObject->address;
    // Both numbers must be exactly −1, which keeps a direct slot from also naming a set-list slot.
    // The size of rawSlot is settled here so that plays() below is only handed a whole record.
    if (sourceSetlist != -1 || sourceSlot != -1 || !address.isSupportedSource() ||
        directObject->expectedRecord.size() < kNameBytes || rawSlot.size() != kSlotRecordBytes) {
        return false;
    }
    return PCGSlotControl::plays(rawSlot, address);
}

bool DraftSlot::hasDecodableSettings() const {
    // The copy does no bounds check of its own. KronosProject::slotHoldsOwnRule() therefore tests
    // the record size earlier in its && chain and calls this last.
    PCGSlotControl::Bytes6 control{};
    std::copy_n(rawSlot.begin() + static_cast<std::ptrdiff_t>(PCGSetListLayout::kSlotControlOffset),
                control.size(), control.begin());
    return PCGSlotControl::isValid(control);
}

std::vector<PositionedSlot> DraftSetlist::positionedSlots() const {
    std::vector<PositionedSlot> result;
    result.reserve(slots.size());
    // Sorting indices first means each slot is copied once, straight into its final place, instead
    // of being moved about during the sort.
    for (const std::size_t index : positionedOrder()) {
        result.push_back({positionAt(index), slots[index]});
    }
    return result;
}

std::vector<std::size_t> DraftSetlist::positionedOrder() const {
    std::vector<std::size_t> order(slots.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Stability is what keeps clashing slots in list order. With targetPositions 5, none and 1,
    // the positions are 5, 1 and 1, and the order becomes 1, 2, 0.
    std::stable_sort(order.begin(), order.end(),
                     [this](std::size_t a, std::size_t b) { return positionAt(a) < positionAt(b); });
    return order;
}

void DraftSetlist::pinPositions() {
    for (std::size_t index = 0; index < slots.size(); ++index) {
        if (!slots[index].targetPosition) {
            // Writing the index changes no position now, but it cuts the tie to the list. If the
            // first of three pinned slots is then erased, the others still stand at 1 and 2 rather
            // than sliding to 0 and 1. A second call changes nothing.
            slots[index].targetPosition = static_cast<std::int64_t>(index);
        }
    }
}

// The result is a copy, so changing it leaves the set list as it was.
std::optional<DraftSlot> DraftSetlist::slot(std::int64_t at) const {
    // The first slot in list order at the position is the first one of the stable positioned view.
    for (std::size_t index = 0; index < slots.size(); ++index) {
        if (slots[index].targetPosition.value_or(static_cast<std::int64_t>(index)) == at) {
            return slots[index];
        }
    }
    return std::nullopt;
}

std::optional<std::int64_t> DraftSetlist::firstFreeRange(std::int64_t count, std::int64_t startingAt) const {
    // These bounds also keep the sums below small: first + count never exceeds 128 inside the
    // loop.
    if (count < 1 || count > kPositions || startingAt < 0 || startingAt >= kPositions) {
        return std::nullopt;
    }
    std::unordered_set<std::int64_t> occupied;
    for (std::size_t index = 0; index < slots.size(); ++index) {
        // Clashing slots collapse into one entry, and an out-of-range position does no harm, since
        // the search asks only about 0–127.
        occupied.insert(slots[index].targetPosition.value_or(static_cast<std::int64_t>(index)));
    }
    // With 0, 1 and 4 occupied, a count of 3 from 0 fails at 0 and 1, fails at 2, 3 and 4 because
    // each run meets 4, and returns 5. The last start tried for that count is 125.
    for (std::int64_t first = startingAt; first + count <= kPositions; ++first) {
        bool free = true;
        for (std::int64_t position = first; position < first + count && free; ++position) {
            free = !occupied.contains(position);
        }
        if (free) {
            return first;
        }
    }
    return std::nullopt;
}

void to_json(json& out, const DirectSlotObject& object) {
    out =
        json{{"address", object.address}, {"expectedRecord", JSONCoding::encodeBytes(object.expectedRecord)}};
}

void from_json(const json& in, DirectSlotObject& object) {
    object.address = JSONCoding::requiredValue<PCGObjectAddress>(in, "address");
    object.expectedRecord = JSONCoding::requiredBytes(in, "expectedRecord");
}

void to_json(json& out, const DraftSlot& slot) {
    out = json{{"id", slot.id},
               {"sourceID", slot.sourceID},
               {"sourceSetlist", slot.sourceSetlist},
               {"sourceSlot", slot.sourceSlot},
               {"name", slot.name},
               {"rawSlot", JSONCoding::encodeBytes(slot.rawSlot)}};
    JSONCoding::putOptional(out, "directObject", slot.directObject);
    JSONCoding::putOptional(out, "targetPosition", slot.targetPosition);
}

void from_json(const json& in, DraftSlot& slot) {
    // Decoding goes into a fresh slot that is moved over the target last, so a read that throws
    // leaves the caller's slot unchanged. The readers of set lists, resources and roots work the
    // same way.
    DraftSlot decoded;
    decoded.directObject = JSONCoding::optionalValue<DirectSlotObject>(in, "directObject");
    decoded.targetPosition = JSONCoding::optionalInteger(in, "targetPosition");
    decoded.id = JSONCoding::requiredValue<UUID>(in, "id");
    decoded.sourceID = JSONCoding::requiredValue<UUID>(in, "sourceID");
    // Both numbers are required for direct slots too, where −1 is stored rather than the key being
    // left out.
    decoded.sourceSetlist = JSONCoding::requiredInteger(in, "sourceSetlist");
    decoded.sourceSlot = JSONCoding::requiredInteger(in, "sourceSlot");
    decoded.name = JSONCoding::requiredValue<std::string>(in, "name");
    decoded.rawSlot = JSONCoding::requiredBytes(in, "rawSlot");
    slot = std::move(decoded);
}

void to_json(json& out, const DraftSetlist& setlist) {
    // The order of the slots array carries meaning: a slot stored without targetPosition takes its
    // position from its index there.
    out = json{{"id", setlist.id}, {"name", setlist.name}, {"slots", setlist.slots}};
    JSONCoding::putOptional(out, "settings", setlist.settings);
}

void from_json(const json& in, DraftSetlist& setlist) {
    DraftSetlist decoded;
    decoded.id = JSONCoding::requiredValue<UUID>(in, "id");
    decoded.name = JSONCoding::requiredValue<std::string>(in, "name");
    decoded.slots = JSONCoding::requiredValue<std::vector<DraftSlot>>(in, "slots");
    decoded.settings = JSONCoding::optionalValue<PCGSetlistSettings>(in, "settings");
    setlist = std::move(decoded);
}

void to_json(json& out, const Resource& resource) {
    out = json{{"id", resource.id},
               {"sourceID", resource.sourceID},
               {"kind", resource.kind},
               {"originalAddress", resource.originalAddress},
               {"displayName", resource.displayName}};
    JSONCoding::putOptional(out, "stagedFileHash", resource.stagedFileHash);
    JSONCoding::putOptional(out, "pinnedTargetAddress", resource.pinnedTargetAddress);
}

void from_json(const json& in, Resource& resource) {
    Resource decoded;
    decoded.id = JSONCoding::requiredValue<UUID>(in, "id");
    decoded.sourceID = JSONCoding::requiredValue<UUID>(in, "sourceID");
    // The kind is not compared with the constants of Resource here; whatever text is stored is
    // kept.
    decoded.kind = JSONCoding::requiredValue<std::string>(in, "kind");
    decoded.originalAddress = JSONCoding::requiredValue<std::string>(in, "originalAddress");
    decoded.displayName = JSONCoding::requiredValue<std::string>(in, "displayName");
    decoded.stagedFileHash = JSONCoding::optionalValue<std::string>(in, "stagedFileHash");
    decoded.pinnedTargetAddress = JSONCoding::optionalValue<std::string>(in, "pinnedTargetAddress");
    resource = std::move(decoded);
}

void to_json(json& out, const Dependency& dependency) {
    out = json{{"ownerID", dependency.ownerID}, {"requiredID", dependency.requiredID}};
}

void from_json(const json& in, Dependency& dependency) {
    dependency.ownerID = JSONCoding::requiredValue<UUID>(in, "ownerID");
    dependency.requiredID = JSONCoding::requiredValue<UUID>(in, "requiredID");
}

void to_json(json& out, const ProjectRoot& root) {
    out = json{{"id", root.id}, {"resourceID", root.resourceID}, {"role", root.role}};
}

void from_json(const json& in, ProjectRoot& root) {
    ProjectRoot decoded;
    decoded.id = JSONCoding::requiredValue<UUID>(in, "id");
    decoded.resourceID = JSONCoding::requiredValue<UUID>(in, "resourceID");
    decoded.role = JSONCoding::requiredValue<std::string>(in, "role");
    root = std::move(decoded);
}

} // namespace tessaro

// Only the three identifying fields enter the hash. Adding id or displayName would give equal
// identities different hashes and break lookups.
std::size_t
std::hash<tessaro::ResourceIdentity>::operator()(const tessaro::ResourceIdentity& identity) const noexcept {
    std::size_t hash = std::hash<tessaro::UUID>{}(identity.sourceID);
    hash = tessaro::combine(hash, std::hash<std::string>{}(identity.kind));
    return tessaro::combine(hash, std::hash<std::string>{}(identity.originalAddress));
}

// An edge has a direction, so the owner goes in first: swapping the two ids makes a different
// dependency, and the mixing tells them apart.
std::size_t std::hash<tessaro::Dependency>::operator()(const tessaro::Dependency& dependency) const noexcept {
    return tessaro::combine(std::hash<tessaro::UUID>{}(dependency.ownerID),
                            std::hash<tessaro::UUID>{}(dependency.requiredID));
}
