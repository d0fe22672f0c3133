#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string_view>

namespace tessaro {

// The two kinds of object that programs refer to by flat number.
enum class PCGSecondaryKind { waveSequence, drumKit };

// "waveSequence" or "drumKit".
std::string_view toString(PCGSecondaryKind kind) noexcept;
// Exactly one of the two texts, letter case included; anything else gives no value.
std::optional<PCGSecondaryKind> secondaryKindFromString(std::string_view text) noexcept;

namespace PCGSecondaryLayout {
inline constexpr std::int64_t kUserBanks = 14; // banks 1–14 follow the preset bank 0

// Records of the preset bank: 150 wave sequences, 40 drum kits. It is also the first user-bank number.
std::int64_t presetBankRecords(PCGSecondaryKind kind) noexcept;
// Records of each user bank: 32 wave sequences, 16 drum kits.
std::int64_t userBankRecords(PCGSecondaryKind kind) noexcept;
// Records of one bank, 0 for a bank outside 0–14.
std::int64_t bankRecords(PCGSecondaryKind kind, std::int64_t bank) noexcept;
// Flat numbers of the kind: 598 wave sequences, 264 drum kits.
std::int64_t totalRecords(PCGSecondaryKind kind) noexcept;
} // namespace PCGSecondaryLayout

// A wave sequence or drum kit of a PCG file: bank 0 is the preset bank, 1–14 the user banks. Any values
// can be held (decoding makes no range test); `valid` says whether the address names a record.
struct PCGSecondaryAddress {
    PCGSecondaryKind kind = PCGSecondaryKind::waveSequence;
    std::int64_t bank = 0;
    std::int64_t index = 0;

    // The inverse of numericIndex. Throws SampleReadError invalidReference for a number below 0 or at or
    // above the kind's total (598 wave sequences, 264 drum kits).
    static PCGSecondaryAddress fromNumeric(PCGSecondaryKind kind, std::int64_t numeric);

    // Bank 0–14 and an index below that bank's record count.
    bool valid() const noexcept;
    // The flat number programs use: the preset bank first, then the user banks in order (0–597 wave
    // sequences, 0–263 drum kits). Meaningful only for a valid address; ask `valid` first.
    std::int64_t numericIndex() const noexcept;

    bool operator==(const PCGSecondaryAddress&) const = default;
};

// JSON form {"bank": n, "index": n, "kind": "waveSequence"|"drumKit"}; all three members required, no
// range test on reading.
void to_json(nlohmann::json& json, PCGSecondaryKind kind);
void from_json(const nlohmann::json& json, PCGSecondaryKind& kind);
void to_json(nlohmann::json& json, const PCGSecondaryAddress& address);
void from_json(const nlohmann::json& json, PCGSecondaryAddress& address);

} // namespace tessaro

template <>
struct std::hash<tessaro::PCGSecondaryAddress> {
    std::size_t operator()(const tessaro::PCGSecondaryAddress& address) const noexcept;
};
