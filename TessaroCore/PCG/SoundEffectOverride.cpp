/*
 * Checks an effect override and converts it to and from JSON. Decoding takes the fields as they
 * come; SoundParameterCatalog::apply calls validate() on each override before it writes the block
 * into a record, so a malformed one is refused there at the latest.
 */
#include "PCG/SoundEffectOverride.h"

#include "PCG/SoundEditError.h"
#include "PCG/SoundParameterCatalog.h"
#include "Support/JSONCoding.h"

#include <nlohmann/json.hpp>

namespace tessaro {

namespace {

constexpr std::size_t kEffectBlockBytes = 1 + SoundParameterCatalog::kEffectParameterBytes;
constexpr std::uint8_t kHighestEffectType = 197;
// Slots 0–11 are insert effects, 12–13 master effects, 14–15 total effects; a block only fits a slot of
// its own class.
constexpr std::int64_t kFirstMasterEffectSlot = 12;
constexpr std::int64_t kFirstTotalEffectSlot = 14;

// Has no bounds of its own: slot 16 would count as a total effect, so isSlot must be checked as
// well. A donor in slot 12 fits slot 13 (both class 1) but not slot 11 (class 0).
int effectClass(std::int64_t slot) {
    if (slot < kFirstMasterEffectSlot) {
        return 0;
    }
    return slot < kFirstTotalEffectSlot ? 1 : 2;
}

bool isSlot(std::int64_t slot) {
    return slot >= 0 && slot < SoundParameterCatalog::kEffectSlotCount;
}

} // namespace

void SoundEffectOverride::validate() const {
    // The size test must come before front(), which needs a non-empty block. apply() relies on
    // these checks when it uses `slot` as an array index and copies everything after the type
    // byte.
    const bool valid = isSlot(slot) && isSlot(donorSlot) && donorAddress.isSupportedSource() &&
                       effectClass(slot) == effectClass(donorSlot) &&
                       expectedBlock.size() == kEffectBlockBytes &&
                       expectedBlock.front() <= kHighestEffectType;
    if (!valid) {
        throw SoundEditError::invalidSettings();
    }
}

void to_json(nlohmann::json& json, const SoundEffectOverride& effectOverride) {
    // The keys must match those from_json requires, or saved overrides can no longer be read.
    json = nlohmann::json{{"slot", effectOverride.slot},
                          {"donorSourceID", effectOverride.donorSourceID},
                          {"donorAddress", effectOverride.donorAddress},
                          {"donorSlot", effectOverride.donorSlot},
                          {"expectedBlock", JSONCoding::encodeBytes(effectOverride.expectedBlock)}};
}

void from_json(const nlohmann::json& json, SoundEffectOverride& effectOverride) {
    using namespace JSONCoding;
    effectOverride.slot = requiredInteger(json, "slot");
    effectOverride.donorSourceID = requiredValue<UUID>(json, "donorSourceID");
    effectOverride.donorAddress = requiredValue<PCGObjectAddress>(json, "donorAddress");
    effectOverride.donorSlot = requiredInteger(json, "donorSlot");
    effectOverride.expectedBlock = requiredBytes(json, "expectedBlock");
}

} // namespace tessaro
