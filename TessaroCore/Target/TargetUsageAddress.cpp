/*
 * Builds the display text of a target slot, decides whether the slot may be released and hashes it
 * for unordered containers. All three branch on the variant in `value`: a PCGObjectAddress is
 * tried first with get_if, and what is left is read with std::get as a PCGSecondaryAddress. Bank
 * names in the labels come from PCGBankLabels.
 */
#include "Target/TargetUsageAddress.h"

#include "PCG/PCGBankLabels.h"

#include <fmt/format.h>

namespace tessaro {

namespace {

std::string primaryLabel(const PCGObjectAddress& address) {
    // A report sorts thousands of slots by label: the usual three-digit index is written without fmt.
    if (address.index < 0 || address.index > 999) {
        return fmt::format("{} {} {:03d}", address.kind == PCGObjectKind::program ? "Program" : "Combi",
                           PCGBankLabels::objectBankLabel(address.kind, address.bankID), address.index);
    }
    std::string label(address.kind == PCGObjectKind::program ? "Program " : "Combi ");
    label += PCGBankLabels::objectBankLabel(address.kind, address.bankID);
    const auto index = static_cast<int>(address.index);
    // Division and remainder run left to right: 127 gives 1, then 127 / 10 % 10 = 2, then 7, so "
    // 127"; 5 gives " 005". The array has no terminating zero, hence the explicit length in the
    // append.
    const char digits[] = {' ', static_cast<char>('0' + index / 100),
                           static_cast<char>('0' + index / 10 % 10), static_cast<char>('0' + index % 10)};
    label.append(digits, sizeof(digits));
    return label;
}

std::string secondaryLabel(const PCGSecondaryAddress& address) {
    const std::optional<std::string> place = PCGBankLabels::secondaryPlaceLabel(address);
    if (!place) {
        return "Ungültiger Ressourcenplatz";
    }
    return fmt::format("{} {}", address.kind == PCGSecondaryKind::waveSequence ? "WaveSequence" : "Drumkit",
                       *place);
}

} // namespace

std::string TargetUsageAddress::label() const {
    if (const auto* address = std::get_if<PCGObjectAddress>(&value)) {
        return primaryLabel(*address);
    }
    return secondaryLabel(std::get<PCGSecondaryAddress>(value));
}

bool TargetUsageAddress::allocatable() const noexcept {
    if (const auto* address = std::get_if<PCGObjectAddress>(&value)) {
        return address->isSupportedTarget();
    }
    const PCGSecondaryAddress& address = std::get<PCGSecondaryAddress>(value);
    // Bank 0 holds the presets, which can be used but not released.
    return address.valid() && address.bank != 0;
}

} // namespace tessaro

std::size_t std::hash<tessaro::TargetUsageAddress>::operator()(
    const tessaro::TargetUsageAddress& address) const noexcept {
    // The case joins the hash so that a program and a wave sequence with equal numbers rarely collide.
    if (const auto* primary = std::get_if<tessaro::PCGObjectAddress>(&address.value)) {
        // Doubling makes this hash even; the secondary case adds 1 and is odd, even after unsigned
        // wrap-around.
        return std::hash<tessaro::PCGObjectAddress>{}(*primary) * 2;
    }
    return std::hash<tessaro::PCGSecondaryAddress>{}(std::get<tessaro::PCGSecondaryAddress>(address.value)) * 2 +
           1;
}
