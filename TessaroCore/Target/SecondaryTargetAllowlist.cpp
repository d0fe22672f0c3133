/*
 * Turns the texts typed for secondary slots, drum patterns and GE numbers into addresses or plain
 * numbers, borrowing separators and number runs from TargetAllowlist. Secondary slots are parsed
 * as program slots and then renumbered to user banks, while patterns and GE entries share one
 * expander for number runs. Faults are thrown, so a half-read list never reaches the caller.
 */
#include "Target/SecondaryTargetAllowlist.h"

#include "PCG/TargetPlanError.h"
#include "Support/Text.h"
#include "Target/TargetAllowlist.h"

#include <string>
#include <unordered_set>

namespace tessaro::SecondaryTargetAllowlist {

namespace {

constexpr std::int64_t kLastPatternNumber = 999;
constexpr std::int64_t kLastGEIndex = 127;

// The number-list grammar of drum patterns and of a GE entry's numbers.
std::vector<std::int64_t> ranges(std::string_view text, std::int64_t maximum) {
    std::vector<std::int64_t> numbers;
    std::unordered_set<std::int64_t> seen;
    for (const std::string_view piece : TargetAllowlist::entries(text)) {
        const std::string entry = trimmedSpaces(piece);
        // TargetAllowlist::entries drops empty pieces but keeps blank ones, so the space in "1,
        // ,2" is skipped here.
        if (entry.empty()) {
            continue;
        }
        const std::optional<TargetAllowlist::NumberRange> range =
            TargetAllowlist::numberRange(entry, maximum);
        if (!range) {
            throw TargetAllowlistError::invalidEntry(entry);
        }
        // numberRange has already held last to maximum, which bounds this loop. For "3-6, 5" the
        // second entry throws, since 5 is already in seen.
        for (std::int64_t number = range->first; number <= range->last; ++number) {
            if (!seen.insert(number).second) {
                throw TargetAllowlistError::duplicateAddress();
            }
            numbers.push_back(number);
        }
    }
    return numbers;
}

// The position of a GE bank name "U-A" … "U-L".
std::optional<std::int64_t> geBank(std::string_view name) {
    if (name.size() != 3 || !name.starts_with("U-")) {
        return std::nullopt;
    }
    const std::int64_t bank = name[2] - 'A';
    if (bank < 0 || bank >= kGEBankCount) {
        return std::nullopt;
    }
    return bank;
}

} // namespace

std::vector<PCGSecondaryAddress> resources(std::string_view text, PCGSecondaryKind kind) {
    // parse throws for a text that releases nothing, so a blank text must be answered first.
    if (trimmedWhitespaceAndNewlines(text).empty()) {
        return {};
    }
    // Program "U-A" is bank 17, so 16 is subtracted: "U-A" becomes user bank 1 and "U-GG", bank
    // 30, becomes 14.
    const std::int64_t firstUserBank = TargetAllowlist::baseBank(PCGObjectKind::program) - 1;
    std::vector<PCGSecondaryAddress> addresses;
    for (const PCGObjectAddress& slot : TargetAllowlist::parse(text, {})) {
        // parse allows indexes up to 127 for any bank; the smaller size of a secondary bank is
        // enforced by valid().
        const PCGSecondaryAddress address{kind, slot.bankID - firstUserBank, slot.index};
        if (!address.valid()) {
            throw TargetPlanError::invalidAvailableAddress();
        }
        addresses.push_back(address);
    }
    return addresses;
}

std::vector<std::int64_t> patternNumbers(std::string_view text) {
    return ranges(text, kLastPatternNumber);
}

std::set<std::int64_t> geNumbers(std::string_view text) {
    std::set<std::int64_t> numbers;
    for (const std::string_view piece : TargetAllowlist::entries(text)) {
        const std::string entry = uppercased(piece);
        const std::vector<std::string_view> parts = splitKeepingEmpty(entry, ":");
        if (parts.size() != 2) {
            throw TargetAllowlistError::invalidEntry(std::string(piece));
        }
        const std::optional<std::int64_t> bank = geBank(trimmedSpaces(parts[0]));
        if (!bank) {
            throw TargetAllowlistError::invalidEntry(std::string(piece));
        }
        for (const std::int64_t index : ranges(parts[1], kLastGEIndex)) {
            // "U-B:3" gives 2048 + 128 · 1 + 3 = 2179. The set spans all entries, so "U-B:3,
            // U-B:0-5" is refused here.
            if (!numbers.insert(kFirstGENumber + kGEsPerBank * *bank + index).second) {
                throw TargetAllowlistError::duplicateAddress();
            }
        }
    }
    return numbers;
}

} // namespace tessaro::SecondaryTargetAllowlist
