#pragma once

#include "PCG/PCGObjectAddress.h"
#include "PCG/PCGSecondaryAddress.h"

#include <cstddef>
#include <functional>
#include <string>
#include <variant>

namespace tessaro {

// One slot of a whole-set target of any kind: a program or combi place, or a wave-sequence or drum-kit
// place. Equal when the case and kind, bank and index agree.
struct TargetUsageAddress {
    std::variant<PCGObjectAddress, PCGSecondaryAddress> value;

    static TargetUsageAddress primary(const PCGObjectAddress& address) { return {address}; }
    static TargetUsageAddress secondary(const PCGSecondaryAddress& address) { return {address}; }

    // The display form of every view and report: "Program U-AA 005", "Combi I-A 000", "Program Bank 9
    // 012", "WaveSequence U-A 005", "Drumkit INT 039" (index 0-based, at least three digits). A secondary
    // address that names no record is "Ungültiger Ressourcenplatz".
    std::string label() const;

    // Whether the slot may ever be released: a user bank of its kind and an index the bank holds.
    bool allocatable() const noexcept;

    bool operator==(const TargetUsageAddress&) const = default;
};

} // namespace tessaro

template <>
struct std::hash<tessaro::TargetUsageAddress> {
    std::size_t operator()(const tessaro::TargetUsageAddress& address) const noexcept;
};
