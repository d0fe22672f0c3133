/*
 * Parses typed slot releases into object addresses and supplies the separator and number-run rules
 * that other number lists reuse. A text is cut into pieces, each piece is trimmed and upper-cased,
 * its label becomes a bank ID and its run of numbers is expanded into addresses. One set of seen
 * addresses accompanies both texts of a parse, and the first fault throws, so callers get a
 * complete list or none. Bank labels and base banks come from PCGBankLabels.
 */
#include "Target/TargetAllowlist.h"

#include "PCG/PCGBankLabels.h"
#include "Support/Text.h"

#include <array>
#include <charconv>
#include <fmt/format.h>
#include <unordered_set>

namespace tessaro {

TargetAllowlistError::TargetAllowlistError(Case errorCase, std::string entry, std::string description)
    : Error(std::move(description)), case_(errorCase), entry_(std::move(entry)) {}

TargetAllowlistError TargetAllowlistError::invalidEntry(std::string entry) {
    // The sentence must be built before entry is moved into the error, or it would quote a
    // moved-from string.
    std::string description =
        fmt::format("Ungültige Zielfreigabe: {}. Beispiel: U-FF:100-127 (Nummern 000–127).", entry);
    return TargetAllowlistError(Case::invalidEntry, std::move(entry), std::move(description));
}

TargetAllowlistError TargetAllowlistError::duplicateAddress() {
    return TargetAllowlistError(Case::duplicateAddress, {}, "Ein Zielplatz wurde mehrfach freigegeben.");
}

TargetAllowlistError TargetAllowlistError::empty() {
    return TargetAllowlistError(Case::empty, {}, "Bitte mindestens einen Zielplatz freigeben.");
}

namespace TargetAllowlist {

namespace {

constexpr std::int64_t kLastIndex = 127;

using AddressSet = std::unordered_set<PCGObjectAddress>;

// The separators as UTF-8 byte sequences. Every sequence starts with a lead byte, so a match can never
// begin inside another character.
constexpr std::array<std::string_view, 8> kSeparators = {
    ",", "\n", "\v", "\f", "\r", "\u0085", "\u2028", "\u2029",
};

// Returns the byte length of the separator at position, 0 when there is none: 1 for a comma, 2 for
// U+0085, 3 for U+2028. The caller advances by this length, so a multi-byte separator leaves no
// stray bytes in the next piece.
std::size_t separatorLength(std::string_view text, std::size_t position) {
    const std::string_view rest = text.substr(position);
    for (const std::string_view separator : kSeparators) {
        if (rest.starts_with(separator)) {
            return separator.size();
        }
    }
    return 0;
}

} // namespace

// A CR LF pair needs no special case: the empty piece between its two characters is dropped like any
// other.
std::vector<std::string_view> entries(std::string_view text) {
    // The pieces are views into text, so the caller must keep that text alive while using them.
    // "a,,b" gives "a" and "b".
    std::vector<std::string_view> entries;
    std::size_t start = 0;
    std::size_t position = 0;
    while (position < text.size()) {
        const std::size_t length = separatorLength(text, position);
        if (length == 0) {
            ++position;
            continue;
        }
        if (position > start) {
            entries.push_back(text.substr(start, position - start));
        }
        position += length;
        start = position;
    }
    // The last piece has no separator behind it and would be lost without this step. A text ending
    // in a separator has start at its end and adds nothing.
    if (start < text.size()) {
        entries.push_back(text.substr(start));
    }
    return entries;
}

namespace {

// Compares labels exactly, which is why appendText upper-cases an entry first. For programs "U-B"
// stands at position 1 and gives 17 + 1 = 18.
std::optional<std::int64_t> bankIDForLabel(PCGObjectKind kind, std::string_view label) {
    const std::span<const std::string_view> labels = bankLabels(kind);
    for (std::size_t position = 0; position < labels.size(); ++position) {
        if (labels[position] == label) {
            return baseBank(kind) + static_cast<std::int64_t>(position);
        }
    }
    return std::nullopt;
}

bool isDigits(std::string_view piece) {
    // Refusing the empty piece is what rejects "-5", "5-" and a lone "-" in numberRange.
    if (piece.empty()) {
        return false;
    }
    for (const char character : piece) {
        if (character < '0' || character > '9') {
            return false;
        }
    }
    return true;
}

// No value when the digits do not fit a signed 64-bit integer.
std::optional<std::int64_t> decimalValue(std::string_view digits) {
    std::int64_t value = 0;
    // from_chars would accept a leading minus sign, so callers test with isDigits first. What can
    // still fail is a number too large for 64 bits.
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    return value;
}

} // namespace

std::optional<NumberRange> numberRange(std::string_view text, std::int64_t maximum) {
    // Without a "-" there is one piece, which is both front and back, so "5" becomes the run 5 to
    // 5. "1-2-3" has three pieces and is refused.
    const std::vector<std::string_view> pieces = splitKeepingEmpty(text, "-");
    if (pieces.size() > 2) {
        return std::nullopt;
    }
    for (const std::string_view piece : pieces) {
        if (!isDigits(piece)) {
            return std::nullopt;
        }
    }
    const std::optional<std::int64_t> first = decimalValue(pieces.front());
    const std::optional<std::int64_t> last = decimalValue(pieces.back());
    // Only last is compared with maximum; first is covered because it may not exceed last. With
    // maximum 127, "120-128" and "9-5" both give no value.
    if (!first || !last || *last > maximum || *last < *first) {
        return std::nullopt;
    }
    return NumberRange{*first, *last};
}

namespace {

// entry is already trimmed and upper-cased.
void appendEntry(PCGObjectKind kind, const std::string& entry, AddressSet& seen,
                 std::vector<PCGObjectAddress>& result) {
    const std::vector<std::string_view> pieces = splitKeepingEmpty(entry, ":");
    if (pieces.size() != 2) {
        throw TargetAllowlistError::invalidEntry(entry);
    }
    const std::optional<std::int64_t> bankID = bankIDForLabel(kind, trimmedSpaces(pieces[0]));
    if (!bankID) {
        throw TargetAllowlistError::invalidEntry(entry);
    }
    // Spaces around the whole run are trimmed, but those inside it are not: "U-A: 1-5" is accepted
    // and "U-A:1 - 5" is refused.
    const std::optional<NumberRange> range = numberRange(trimmedSpaces(pieces[1]), kLastIndex);
    if (!range) {
        throw TargetAllowlistError::invalidEntry(entry);
    }
    for (std::int64_t index = range->first; index <= range->last; ++index) {
        const PCGObjectAddress address{kind, *bankID, index};
        // The set outlives the single entry, so "U-A:0-9, U-A:5" throws at 5 although each entry
        // is correct by itself.
        if (!seen.insert(address).second) {
            throw TargetAllowlistError::duplicateAddress();
        }
        result.push_back(address);
    }
}

void appendText(PCGObjectKind kind, std::string_view text, AddressSet& seen,
                std::vector<PCGObjectAddress>& result) {
    for (const std::string_view piece : entries(text)) {
        const std::string entry = uppercased(trimmedSpaces(piece));
        // Blank pieces are skipped, which lets a text end in a comma and a space.
        if (!entry.empty()) {
            appendEntry(kind, entry, seen, result);
        }
    }
}

} // namespace

std::span<const std::string_view> programBankLabels() noexcept {
    return PCGBankLabels::userBankLabels(PCGObjectKind::program);
}

std::span<const std::string_view> combiBankLabels() noexcept {
    return PCGBankLabels::userBankLabels(PCGObjectKind::combi);
}

std::span<const std::string_view> bankLabels(PCGObjectKind kind) noexcept {
    return PCGBankLabels::userBankLabels(kind);
}

std::int64_t baseBank(PCGObjectKind kind) noexcept {
    return PCGBankLabels::userBaseBank(kind);
}

std::optional<std::string_view> bankLabel(PCGObjectKind kind, std::int64_t bankID) noexcept {
    return PCGBankLabels::userBankLabel(kind, bankID);
}

std::vector<PCGObjectAddress> parse(std::string_view programs, std::string_view combis) {
    // One set serves both texts. An address carries its kind, so program "U-A:5" and combi "U-A:5"
    // do not collide.
    AddressSet seen;
    std::vector<PCGObjectAddress> result;
    appendText(PCGObjectKind::program, programs, seen, result);
    appendText(PCGObjectKind::combi, combis, seen, result);
    // Reached with nothing when both texts are blank or hold separators only; one filled text is
    // enough.
    if (result.empty()) {
        throw TargetAllowlistError::empty();
    }
    return result;
}

} // namespace TargetAllowlist

} // namespace tessaro
