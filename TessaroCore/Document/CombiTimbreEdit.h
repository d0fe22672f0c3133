#pragma once

#include "Document/CombiEditError.h"
#include "PCG/PCGObjectAddress.h"
#include "Support/Bytes.h"
#include "Support/UUID.h"

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>

namespace tessaro {

// One stored change of one timbre of a source combi, kept with the 188-byte timbre block it was made
// against. An absent setting leaves the timbre's value as it is; `solo` writes nothing into its own block
// but mutes the combi's other timbres when the combi's edits are applied. Made memberwise, nothing checked.
struct CombiTimbreEdit {
    UUID sourceID;
    std::int64_t bank = 0;   // combi bank of the source, 0–13
    std::int64_t index = 0;  // 0–127
    std::int64_t timbre = 0; // 0–15
    Bytes expectedTimbre;
    std::optional<bool> muted{};
    std::optional<bool> solo{};
    std::optional<std::int64_t> busCode{};
    std::optional<bool> useDrumKitBus{};
    std::optional<std::int64_t> statusCode{};
    std::optional<PCGObjectAddress> program{};
    std::optional<std::int64_t> volume{};
    std::optional<std::int64_t> pan{};
    std::optional<std::int64_t> transpose{}; // semitones
    std::optional<std::int64_t> midiChannelCode{};
    std::optional<std::int64_t> keyLow{};
    std::optional<std::int64_t> keyHigh{};
    std::optional<std::int64_t> velocityLow{};
    std::optional<std::int64_t> velocityHigh{};

    // The edited combi: kind combi, `bank`, `index`.
    PCGObjectAddress address() const noexcept;

    // Fails with CombiEditError invalidEdit, without saying which rule broke, unless the combi is a
    // supported source address, the timbre is 0–15, `expectedTimbre` is a 188-byte block that decodes as
    // timbre settings, at least one setting is present and every present setting lies in its range. Status
    // 2 ("BTH") is only kept, never chosen: it passes only when the expected block already has it. Low and
    // high keys and velocities are not compared with each other.
    void validate() const;

    // `block` (a 188-byte timbre block, not necessarily `expectedTimbre`) with every present setting
    // written in; bits of a shared byte that a setting does not own are kept, and `solo` writes nothing.
    // An edit that does not validate, or a block of another size, fails with CombiEditError invalidEdit.
    Bytes applying(ByteView block) const;

    bool operator==(const CombiTimbreEdit&) const = default;
};

// JSON form: the field names as keys; "sourceID", "bank", "index", "timbre" and "expectedTimbre" (Base64)
// required, the settings written only when present; decoding does not validate.
void to_json(nlohmann::json& json, const CombiTimbreEdit& edit);
void from_json(const nlohmann::json& json, CombiTimbreEdit& edit);

} // namespace tessaro
