#pragma once

#include "PCG/PCGObjectAddress.h"
#include "Support/Bytes.h"
#include "Support/UUID.h"

#include <cstdint>
#include <nlohmann/json_fwd.hpp>

namespace tessaro {

// The effect of another sound (the donor) placed into one effect slot of an edited sound. The block is
// the donor slot's effect block as it was when the override was made (the type byte followed by the 64
// parameter bytes before it) and is also what gets written; whether the donor still holds it is checked
// against the donor's source, not here.
struct SoundEffectOverride {
    std::int64_t slot = 0; // 0–15: IFX 1–12, MFX 1–2, TFX 1–2
    UUID donorSourceID;
    PCGObjectAddress donorAddress;
    std::int64_t donorSlot = 0;
    Bytes expectedBlock;

    // Fails with SoundEditError invalidSettings unless both slots are 0–15 and of the same class (insert,
    // master or total effect), the donor is a supported source address, and the block has 65 bytes whose
    // first (the effect type) is at most 197.
    void validate() const;

    bool operator==(const SoundEffectOverride&) const = default;
};

// JSON form: "slot", "donorSourceID", "donorAddress", "donorSlot" and "expectedBlock" (Base64), all
// required; decoding does not validate.
void to_json(nlohmann::json& json, const SoundEffectOverride& effectOverride);
void from_json(const nlohmann::json& json, SoundEffectOverride& effectOverride);

} // namespace tessaro
