#pragma once

#include "PCG/PCGObjectAddress.h"
#include "Support/Error.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro {

// A released-slot text the user typed cannot be used.
class TargetAllowlistError : public Error {
public:
    enum class Case { invalidEntry, duplicateAddress, empty };

    // entry is the offending entry, trimmed and upper-cased, as the sentence shows it.
    static TargetAllowlistError invalidEntry(std::string entry);
    static TargetAllowlistError duplicateAddress();
    static TargetAllowlistError empty();

    Case errorCase() const noexcept { return case_; }
    // The entry of an invalidEntry error; empty for the other cases.
    const std::string& entry() const noexcept { return entry_; }
    bool operator==(const TargetAllowlistError& other) const noexcept {
        return case_ == other.case_ && entry_ == other.entry_;
    }

private:
    TargetAllowlistError(Case errorCase, std::string entry, std::string description);

    Case case_;
    std::string entry_;
};

// Reads the released target slots from two texts such as "U-FF:100-127, U-A:5". Entries are separated by
// commas and line breaks; each is "<bank label>:<n>" or "<bank label>:<first>-<last>" with numbers
// 0–127. The same grammar serves the printed lists, so a printed list parses back to its addresses.
namespace TargetAllowlist {

// Labels of the writable user banks, in bank order; a label's position plus the kind's base bank is the
// bank ID. Programs: "U-A"…"U-G", "U-AA"…"U-GG" from bank 17. Combis: "U-A"…"U-G" from bank 7.
std::span<const std::string_view> programBankLabels() noexcept;
std::span<const std::string_view> combiBankLabels() noexcept;
std::span<const std::string_view> bankLabels(PCGObjectKind kind) noexcept;
std::int64_t baseBank(PCGObjectKind kind) noexcept;

// The label of a user bank, or no value for a bank that is not a user bank of that kind.
std::optional<std::string_view> bankLabel(PCGObjectKind kind, std::int64_t bankID) noexcept;

// The entries of a released-slot text: the pieces between commas and line breaks (LF, VT, FF, CR, NEL,
// U+2028, U+2029), empty pieces dropped, not trimmed.
std::vector<std::string_view> entries(std::string_view text);

// A run of numbers "n" or "first-last" as an entry writes it.
struct NumberRange {
    std::int64_t first = 0;
    std::int64_t last = 0;

    bool operator==(const NumberRange&) const = default;
};

// The run `text` spells: one or two parts joined by "-", each ASCII digits only (leading zeros allowed,
// at most 64 bits), the last not above `maximum` nor below the first; no value for anything else. The
// text is taken as given, not trimmed.
std::optional<NumberRange> numberRange(std::string_view text, std::int64_t maximum);

// Either text may be empty. The addresses come back in text order, programs before combis, each range
// ascending; every one is a supported target. Throws TargetAllowlistError at the first bad entry
// (invalidEntry), at the first address released twice (duplicateAddress), or when both texts together
// release nothing (empty).
std::vector<PCGObjectAddress> parse(std::string_view programs, std::string_view combis);

} // namespace TargetAllowlist

} // namespace tessaro
