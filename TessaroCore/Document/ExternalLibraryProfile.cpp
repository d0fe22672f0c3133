/*
 * Builds, checks, stores and queries the user's confirmation of what one instrument has installed.
 * Neither the constructor nor the JSON reading refuses a bad value, so validate() has to run
 * before a profile is relied on. Typed library numbers enter through parseNumbers(), which shares
 * distinctWithin() and the selectable range with validate(), so a list it returns meets the rule
 * for installedEXs. The two confirming lookups answer for the profile's own target only.
 */
#include "Document/ExternalLibraryProfile.h"

#include "PCG/SoundEditError.h"
#include "Support/JSONCoding.h"
#include "Support/Text.h"

#include <algorithm>
#include <charconv>

namespace tessaro {

namespace {

constexpr std::size_t kMaximumInstrumentNameCharacters = 80;
constexpr ExternalLibraryProfile::NumberRange kPianoTypes{0, 255};

bool validName(const std::string& name) {
    if (trimmedWhitespaceAndNewlines(name).empty()) {
        return false;
    }
    // A name whose length cannot be measured is not known to fit, so it is refused.
    const std::optional<std::size_t> characters = characterCount(name);
    // The length is tested for presence before it is read; exactly 80 characters still fit, 81 do
    // not.
    return characters && *characters <= kMaximumInstrumentNameCharacters;
}

// Takes its own copy because sorting is what brings equal numbers together: {3, 1, 3} becomes {1,
// 3, 3} and fails. The caller's order stays as it was, and an empty list passes.
bool distinctWithin(std::vector<std::int64_t> numbers, ExternalLibraryProfile::NumberRange range) {
    std::sort(numbers.begin(), numbers.end());
    if (std::adjacent_find(numbers.begin(), numbers.end()) != numbers.end()) {
        return false;
    }
    return std::all_of(numbers.begin(), numbers.end(),
                       [range](std::int64_t number) { return range.contains(number); });
}

// A decimal integer with an optional sign and nothing else; absent otherwise (an overflow included).
std::optional<std::int64_t> signedDecimal(std::string_view text) {
    // std::from_chars reads a minus sign but no plus, so a plus is removed by hand.
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        // Without this test "+-5" would lose its plus and be read as -5.
        if (text.starts_with('-')) {
            return std::nullopt;
        }
    }
    std::int64_t number = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, number);
    // Comparing stop with end refuses trailing characters, as in "12a", where reading stops after
    // the 2. A lone "+" has become empty by now and is refused too.
    if (text.empty() || error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return number;
}

} // namespace

ExternalLibraryProfile::ExternalLibraryProfile(std::string targetFingerprint, std::string instrumentName,
                                               std::vector<std::int64_t> installedEXs,
                                               std::optional<std::vector<std::int64_t>> confirmedPianoTypes)
    : targetFingerprint(std::move(targetFingerprint)), instrumentName(std::move(instrumentName)),
      installedEXs(std::move(installedEXs)), confirmedPianoTypes(std::move(confirmedPianoTypes)) {
    // The parameters bear the members' names and have been moved from, so this-> is needed to
    // reach the stored lists. Sorting lets profiles built from {5, 2} and {2, 5} compare equal.
    std::sort(this->installedEXs.begin(), this->installedEXs.end());
    if (this->confirmedPianoTypes) {
        std::sort(this->confirmedPianoTypes->begin(), this->confirmedPianoTypes->end());
    }
}

std::string ExternalLibraryProfile::instrumentNameOrDefault(std::string_view given) {
    // Trimming only decides whether the name counts as blank; a name such as " Studio " keeps its
    // outer blanks.
    return trimmedWhitespaceAndNewlines(given).empty() ? std::string(defaultInstrumentName) : std::string(given);
}

void ExternalLibraryProfile::validate() const {
    // All rules end in the same error, so a caller learns that the profile is refused but not
    // which rule it broke.
    const bool valid =
        distinctWithin(confirmedPianoTypes.value_or(std::vector<std::int64_t>{}), kPianoTypes) &&
        !targetFingerprint.empty() && validName(instrumentName) &&
        distinctWithin(installedEXs, selectableEXsNumbers);
    if (!valid) {
        throw SoundEditError::invalidSettings();
    }
}

void to_json(nlohmann::json& json, const ExternalLibraryProfile& profile) {
    json = nlohmann::json{
        {"targetFingerprint", profile.targetFingerprint},
        {"instrumentName", profile.instrumentName},
        {"installedEXs", profile.installedEXs},
    };
    JSONCoding::putOptional(json, "confirmedPianoTypes", profile.confirmedPianoTypes);
}

void from_json(const nlohmann::json& json, ExternalLibraryProfile& profile) {
    profile.targetFingerprint = JSONCoding::requiredValue<std::string>(json, "targetFingerprint");
    profile.instrumentName = JSONCoding::requiredValue<std::string>(json, "instrumentName");
    profile.installedEXs = JSONCoding::integerList(JSONCoding::required(json, "installedEXs"));
    // A null pointer means the member is missing and leaves the field absent, while a stored []
    // gives a present, empty list.
    const nlohmann::json* pianoTypes = JSONCoding::optionalMember(json, "confirmedPianoTypes");
    profile.confirmedPianoTypes =
        pianoTypes == nullptr ? std::nullopt : std::optional(JSONCoding::integerList(*pianoTypes));
}

bool ExternalLibraryProfile::confirmsPiano(std::int64_t pianoType,
                                           const std::optional<std::string>& targetFingerprint) const {
    // An optional without a value never equals a string, so a missing fingerprint is refused by
    // this comparison and needs no test of its own.
    if (targetFingerprint != this->targetFingerprint || !confirmedPianoTypes) {
        return false;
    }
    // A linear search, not a binary one, because a decoded list keeps its stored order and may be
    // unsorted.
    return std::find(confirmedPianoTypes->begin(), confirmedPianoTypes->end(), pianoType) !=
           confirmedPianoTypes->end();
}

bool ExternalLibraryProfile::confirms(std::int64_t exs,
                                      const std::optional<std::string>& targetFingerprint) const {
    return targetFingerprint == this->targetFingerprint &&
           std::find(installedEXs.begin(), installedEXs.end(), exs) != installedEXs.end();
}

// For " 12, 3 " the outer blanks go first, the pieces "12" and " 3" are read as 12 and 3, and the
// result is {3, 12}.
std::vector<std::int64_t> ExternalLibraryProfile::parseNumbers(std::string_view text) {
    const std::string trimmed = trimmedWhitespaceAndNewlines(text);
    std::vector<std::int64_t> numbers;
    if (trimmed.empty()) {
        return numbers;
    }
    // Only a view into trimmed, which therefore has to outlive the loop.
    std::string_view rest = trimmed;
    while (true) {
        // Without a further comma the result is npos, and substr then takes all that is left, so
        // the last piece passes through the same code as the others.
        const std::size_t comma = rest.find(',');
        const std::optional<std::int64_t> number =
            signedDecimal(trimmedWhitespaceAndNewlines(rest.substr(0, comma)));
        if (!number) {
            throw SoundEditError::invalidSettings();
        }
        numbers.push_back(*number);
        if (comma == std::string_view::npos) {
            break;
        }
        // After a trailing comma, as in "1,", rest is now empty; the next round reads that as an
        // empty piece and throws.
        rest.remove_prefix(comma + 1);
    }
    if (!distinctWithin(numbers, selectableEXsNumbers)) {
        throw SoundEditError::invalidSettings();
    }
    // distinctWithin() sorted only its copy, so the numbers still stand in the order typed.
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

} // namespace tessaro
