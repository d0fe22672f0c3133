/*
 * Turns bank numbers into labels by position in two fixed tables, one for user and one for
 * internal banks. Each kind takes a leading part of a table and a base number that is subtracted
 * from the bank id; wave sequences and drum kits use the whole user table, shifted by one. The
 * labels handed out as views refer to constant tables and stay valid for the whole run.
 */
#include "PCG/PCGBankLabels.h"

#include <array>
#include <fmt/format.h>

namespace tessaro::PCGBankLabels {

namespace {

// The order is the numbering: "U-AA" at position 7 is program bank 17 + 7 = 24 and secondary bank
// 8. An entry inserted in the middle would rename every bank after it.
constexpr std::array<std::string_view, 14> kUserLabels = {
    "U-A", "U-B", "U-C", "U-D", "U-E", "U-F", "U-G", "U-AA", "U-BB", "U-CC", "U-DD", "U-EE", "U-FF", "U-GG",
};
constexpr std::array<std::string_view, 7> kInternalLabels = {"I-A", "I-B", "I-C", "I-D", "I-E", "I-F", "I-G"};
constexpr std::string_view kSecondaryInternalLabel = "INT";

// Combi user banks stop at U-G; the double-letter banks exist for programs only. Programs have one
// internal bank fewer than combis.
constexpr std::size_t kCombiUserBankCount = 7;
constexpr std::size_t kProgramInternalBankCount = 6;
constexpr std::size_t kCombiInternalBankCount = 7;
// Program ids 6–16 lie between the internal and the user banks and have no label; combi user banks
// follow their internal ones without a gap.
constexpr std::int64_t kProgramUserBaseBank = 17;
constexpr std::int64_t kCombiUserBaseBank = 7;

std::span<const std::string_view> internalBankLabels(PCGObjectKind kind) noexcept {
    return std::span<const std::string_view>(kInternalLabels)
        .first(kind == PCGObjectKind::program ? kProgramInternalBankCount : kCombiInternalBankCount);
}

std::optional<std::string_view> labelAt(std::span<const std::string_view> labels, std::int64_t position) {
    if (position < 0 || static_cast<std::uint64_t>(position) >= labels.size()) {
        return std::nullopt;
    }
    return labels[static_cast<std::size_t>(position)];
}

} // namespace

std::span<const std::string_view> userBankLabels(PCGObjectKind kind) noexcept {
    const std::span<const std::string_view> all(kUserLabels);
    return kind == PCGObjectKind::program ? all : all.first(kCombiUserBankCount);
}

std::int64_t userBaseBank(PCGObjectKind kind) noexcept {
    return kind == PCGObjectKind::program ? kProgramUserBaseBank : kCombiUserBaseBank;
}

std::optional<std::string_view> userBankLabel(PCGObjectKind kind, std::int64_t bankID) noexcept {
    // Compared before subtracting, so the subtraction below cannot overflow for a very negative
    // id.
    if (bankID < userBaseBank(kind)) {
        return std::nullopt;
    }
    return labelAt(userBankLabels(kind), bankID - userBaseBank(kind));
}

// Combi bank 7 is past the seven internal labels, then gives user position 7 - 7 = 0, "U-A".
// Program bank 7 is past the six internal ones and below 17, so it becomes "Bank 7".
std::string objectBankLabel(PCGObjectKind kind, std::int64_t bankID) {
    if (const std::optional<std::string_view> label = labelAt(internalBankLabels(kind), bankID)) {
        return std::string(*label);
    }
    if (const std::optional<std::string_view> label = userBankLabel(kind, bankID)) {
        return std::string(*label);
    }
    return fmt::format("Bank {}", bankID);
}

std::optional<std::string_view> secondaryBankLabel(std::int64_t bank) noexcept {
    if (bank == 0) {
        return kSecondaryInternalLabel;
    }
    // Position 0 belongs to bank 1, as bank 0 was answered above: bank 14 gives position 13,
    // "U-GG", and bank 15 gives none.
    return labelAt(kUserLabels, bank - 1);
}

std::optional<std::string> secondaryPlaceLabel(const PCGSecondaryAddress& address) {
    const std::optional<std::string_view> bank = secondaryBankLabel(address.bank);
    if (!address.valid() || !bank) {
        return std::nullopt;
    }
    return fmt::format("{} {:03d}", *bank, address.index);
}

} // namespace tessaro::PCGBankLabels
