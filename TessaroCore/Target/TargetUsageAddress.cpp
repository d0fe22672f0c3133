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
    const std::optional<std::string_view> bank = PCGBankLabels::secondaryBankLabel(address.bank);
    if (!address.valid() || !bank) {
        return "Ungültiger Ressourcenplatz";
    }
    return fmt::format("{} {} {:03d}",
                       address.kind == PCGSecondaryKind::waveSequence ? "WaveSequence" : "Drumkit", *bank,
                       address.index);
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
