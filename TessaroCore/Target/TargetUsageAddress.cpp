#include "Target/TargetUsageAddress.h"

#include "PCG/PCGBankLabels.h"

#include <fmt/format.h>

namespace tessaro {

namespace {

std::string primaryLabel(const PCGObjectAddress& address) {
    return fmt::format("{} {} {:03d}", address.kind == PCGObjectKind::program ? "Program" : "Combi",
                       PCGBankLabels::objectBankLabel(address.kind, address.bankID), address.index);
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
    return address.valid() && address.bank != 0;
}

} // namespace tessaro

std::size_t std::hash<tessaro::TargetUsageAddress>::operator()(
    const tessaro::TargetUsageAddress& address) const noexcept {
    // The case joins the hash so that a program and a wave sequence with equal numbers rarely collide.
    if (const auto* primary = std::get_if<tessaro::PCGObjectAddress>(&address.value)) {
        return std::hash<tessaro::PCGObjectAddress>{}(*primary) * 2;
    }
    return std::hash<tessaro::PCGSecondaryAddress>{}(std::get<tessaro::PCGSecondaryAddress>(address.value)) * 2 +
           1;
}
