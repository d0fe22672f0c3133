#pragma once

#include "PCG/PCGObjectAddress.h"
#include "Support/Bytes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessaro {

// An existing parameter set of one effect type in one effect role, taken from a program or combi of an
// opened file; a change of algorithm in the sound editors starts from it.
struct SoundEffectTemplate {
    PCGObjectAddress address; // the program or combi the block was taken from
    int slot = 0;             // effect slot 0–15
    std::string soundName;    // that object's catalog name
    int type = 0;             // effect type 0–197
    Bytes block;              // the type byte followed by the 64 record bytes before it

    // 0 for the insert effects (slots 0–11), 1 for the master effects (12, 13), 2 for the total effects.
    int role() const noexcept;
    // The role and the type in decimal joined by "/", for example "0/40"; unique within one snapshot.
    std::string id() const;

    bool operator==(const SoundEffectTemplate&) const = default;
};

namespace PCGEffectCatalog {

inline constexpr int kTypeCount = 198; // types 0–197; the type byte's other values name no effect

// The display name of an effect type, or absent outside 0–197.
std::optional<std::string_view> name(std::int64_t type) noexcept;

} // namespace PCGEffectCatalog

} // namespace tessaro
