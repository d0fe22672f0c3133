#pragma once

#include "PCG/PCGObjectAddress.h"
#include "PCG/PCGSecondaryAddress.h"
#include "Target/TargetUsageAddress.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace tessaro {

namespace TargetUsagePlaces {

inline constexpr std::int64_t kBanks = 32; // program and combi banks 0–31
inline constexpr std::int64_t kIndexes = 128;
inline constexpr std::size_t kPrimary = 2 * kBanks * kIndexes; // programs first, then combis
inline constexpr std::int64_t kWaveSequences = 598;            // the flat numbers of the kind
inline constexpr std::int64_t kDrumKits = 264;
inline constexpr std::size_t kAll = kPrimary + kWaveSequences + kDrumKits;

// The position of a program or combi place of banks 0–31, programs first. Asked several times for every
// use of a full set: made a call, its optional came back through memory and every answer waited for it.
[[gnu::always_inline]] inline std::optional<std::size_t> primary(const PCGObjectAddress& address) {
    if (address.bankID < 0 || address.bankID >= kBanks || address.index < 0 || address.index >= kIndexes) {
        return std::nullopt;
    }
    std::int64_t kind = 0;
    switch (address.kind) {
    case PCGObjectKind::program:
        break;
    case PCGObjectKind::combi:
        kind = 1;
        break;
    default:
        return std::nullopt;
    }
    return static_cast<std::size_t>((kind * kBanks + address.bankID) * kIndexes + address.index);
}

// The position of any slot above, a valid wave-sequence or drum-kit place after the primary ones by its
// flat number; none for any other address.
inline std::optional<std::size_t> of(const TargetUsageAddress& address) {
    if (const auto* object = std::get_if<PCGObjectAddress>(&address.value)) {
        return primary(*object);
    }
    const PCGSecondaryAddress& secondary = std::get<PCGSecondaryAddress>(address.value);
    if (!secondary.valid()) {
        return std::nullopt;
    }
    const bool wave = secondary.kind == PCGSecondaryKind::waveSequence;
    const std::int64_t number = secondary.numericIndex();
    if (number >= (wave ? kWaveSequences : kDrumKits)) {
        return std::nullopt; // hashed rather than placed where another slot sits
    }
    return (wave ? kPrimary : kPrimary + kWaveSequences) + static_cast<std::size_t>(number);
}

// The slot at a position that of() gave.
inline TargetUsageAddress at(std::size_t position) {
    if (position < kPrimary) {
        const auto place = static_cast<std::int64_t>(position);
        const PCGObjectKind kind =
            place / (kBanks * kIndexes) == 0 ? PCGObjectKind::program : PCGObjectKind::combi;
        return TargetUsageAddress::primary({kind, place / kIndexes % kBanks, place % kIndexes});
    }
    const auto number = static_cast<std::int64_t>(position - kPrimary);
    if (number < kWaveSequences) {
        return TargetUsageAddress::secondary(
            PCGSecondaryAddress::fromNumeric(PCGSecondaryKind::waveSequence, number));
    }
    return TargetUsageAddress::secondary(
        PCGSecondaryAddress::fromNumeric(PCGSecondaryKind::drumKit, number - kWaveSequences));
}

} // namespace TargetUsagePlaces

// Values by slot of a whole-set target, as an unordered map of them would hold them. The slots of a full
// set sit at fixed places of one array and are found without hashing; a full set's report looks them up
// tens of thousands of times. Any other address is hashed. A value stays where it is while the table
// grows.
template <typename Value>
class TargetUsageTable {
public:
    // Null when the table holds no value for `address`.
    Value* find(const TargetUsageAddress& address) {
        return const_cast<Value*>(std::as_const(*this).find(address));
    }
    const Value* find(const TargetUsageAddress& address) const {
        if (const std::optional<std::size_t> at = TargetUsagePlaces::of(address)) {
            if (placed_.empty() || !placed_[*at]) {
                return nullptr;
            }
            return &*placed_[*at];
        }
        const auto found = others_.find(address);
        return found == others_.end() ? nullptr : &found->second;
    }
    bool contains(const TargetUsageAddress& address) const { return find(address) != nullptr; }
    // The value of `address`; std::out_of_range when there is none.
    const Value& at(const TargetUsageAddress& address) const {
        if (const Value* value = find(address)) {
            return *value;
        }
        throw std::out_of_range("TargetUsageTable::at");
    }
    Value& at(const TargetUsageAddress& address) {
        return const_cast<Value&>(std::as_const(*this).at(address));
    }
    // The value of `address`, made empty first when there is none.
    Value& operator[](const TargetUsageAddress& address) {
        if (const std::optional<std::size_t> at = TargetUsagePlaces::of(address)) {
            if (placed_.empty()) {
                placed_.resize(TargetUsagePlaces::kAll);
            }
            std::optional<Value>& value = placed_[*at];
            if (!value) {
                value.emplace();
                ++count_;
            }
            return *value;
        }
        const auto [found, isNew] = others_.try_emplace(address);
        count_ += isNew ? 1 : 0;
        return found->second;
    }
    std::size_t size() const noexcept { return count_; }
    bool empty() const noexcept { return count_ == 0; }

    // Calls `visit(address, value)` for every value, in no particular order.
    template <typename Visit>
    void forEach(Visit&& visit) {
        for (std::size_t position = 0; position < placed_.size(); ++position) {
            if (placed_[position]) {
                visit(TargetUsagePlaces::at(position), *placed_[position]);
            }
        }
        for (auto& [address, value] : others_) {
            visit(address, value);
        }
    }

private:
    std::vector<std::optional<Value>> placed_; // by TargetUsagePlaces::of, made at the first value
    std::unordered_map<TargetUsageAddress, Value> others_;
    std::size_t count_ = 0;
};

} // namespace tessaro
