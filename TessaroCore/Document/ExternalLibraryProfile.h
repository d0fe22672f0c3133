#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro {

// The user's confirmation of which EXs libraries and SGX-2 piano types are installed on the instrument
// that carries one target set. No file can tell, so only the user can confirm it; the confirmation holds
// only for the target whose metadata fingerprint it carries. There is no default instrument name.
struct ExternalLibraryProfile {
    // A closed range of numbers, both ends included.
    struct NumberRange {
        std::int64_t first;
        std::int64_t last;

        constexpr bool contains(std::int64_t number) const noexcept {
            return number >= first && number <= last;
        }
    };

    // The EXs library numbers a user may choose.
    static constexpr NumberRange selectableEXsNumbers{1, 9999};
    // The name a profile is given when the user named no instrument.
    static constexpr std::string_view defaultInstrumentName = "Mein Kronos";
    // The name a profile stores for the instrument name `given`: the default name for one that holds
    // nothing but blanks and line breaks (which validate() refuses), else `given` as it is.
    static std::string instrumentNameOrDefault(std::string_view given);

    std::string targetFingerprint;
    std::string instrumentName;
    std::vector<std::int64_t> installedEXs;
    // Absent reads as an empty list everywhere, but an absent list does not equal an empty one.
    std::optional<std::vector<std::int64_t>> confirmedPianoTypes;

    // An empty profile, only as the starting point for decoding.
    ExternalLibraryProfile() = default;
    // Stores the lists sorted ascending. Duplicates and ranges are left for validate() to refuse.
    ExternalLibraryProfile(std::string targetFingerprint, std::string instrumentName,
                           std::vector<std::int64_t> installedEXs,
                           std::optional<std::vector<std::int64_t>> confirmedPianoTypes = std::nullopt);

    // Throws SoundEditError invalidSettings unless the piano types (absent = none) are distinct and within
    // 0…255, the fingerprint is not empty, the name holds something besides blanks and line breaks and
    // has at most 80 user-perceived characters as given (surrounding blanks count), and the EXs numbers
    // are distinct and selectable.
    void validate() const;

    // Whether the profile confirms SGX-2 piano type `pianoType` for the target with `targetFingerprint`:
    // false without a fingerprint or for another target's, else whether the type is among the confirmed
    // ones (absent = none). Never fails.
    bool confirmsPiano(std::int64_t pianoType, const std::optional<std::string>& targetFingerprint) const;

    // Whether the profile confirms EXs library `exs` for the target with `targetFingerprint`: false
    // without a fingerprint or for another target's, else whether the library is installed. Never fails.
    bool confirms(std::int64_t exs, const std::optional<std::string>& targetFingerprint) const;

    // The EXs library numbers of a comma-separated text the user typed, ascending; blanks only give none.
    // Each piece is a decimal integer with an optional sign and surrounding blanks. SoundEditError
    // invalidSettings for an empty piece (doubled, leading or trailing comma), anything else that is no
    // integer, a number given twice or one that is not selectable.
    static std::vector<std::int64_t> parseNumbers(std::string_view text);

    bool operator==(const ExternalLibraryProfile&) const = default;
};

// JSON form {"targetFingerprint", "instrumentName", "installedEXs", "confirmedPianoTypes"}; the last is
// left out when absent and may be missing on reading. Decoding keeps the lists as stored and checks no
// value; validate() does.
void to_json(nlohmann::json& json, const ExternalLibraryProfile& profile);
void from_json(const nlohmann::json& json, ExternalLibraryProfile& profile);

} // namespace tessaro
