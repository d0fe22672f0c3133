#pragma once

#include "PCG/PCGObjectAddress.h"
#include "PCG/PCGSecondaryAddress.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tessaro {

// The names the instrument gives its banks, from one table of bank letters "A" … "G", "AA" … "GG".
// Programs: internal banks 0–5 "I-A" … "I-F", user banks 17–30 "U-A" … "U-GG". Combis: internal banks
// 0–6 "I-A" … "I-G", user banks 7–13 "U-A" … "U-G". Wave sequences and drum kits: bank 0 "INT", banks
// 1–14 "U-A" … "U-GG". Pure; safe from any thread.
namespace PCGBankLabels {

// The labels of the writable user banks of a program or combi kind, in bank order; a label's position
// plus userBaseBank(kind) is the bank id.
std::span<const std::string_view> userBankLabels(PCGObjectKind kind) noexcept;
std::int64_t userBaseBank(PCGObjectKind kind) noexcept;

// The label of a user bank of that kind, or no value for any other bank.
std::optional<std::string_view> userBankLabel(PCGObjectKind kind, std::int64_t bankID) noexcept;

// The label of any program or combi bank: an internal or user bank as above, any other bank "Bank "
// followed by its number in decimal.
std::string objectBankLabel(PCGObjectKind kind, std::int64_t bankID);

// The label of a wave-sequence or drum-kit bank 0–14, or no value for any other bank.
std::optional<std::string_view> secondaryBankLabel(std::int64_t bank) noexcept;

// The place of a wave sequence or drum kit as the instrument shows it: its bank label, a blank and the
// index in three digits ("U-A 012", "INT 149"); no value for an address that names no record.
std::optional<std::string> secondaryPlaceLabel(const PCGSecondaryAddress& address);

} // namespace PCGBankLabels

} // namespace tessaro
