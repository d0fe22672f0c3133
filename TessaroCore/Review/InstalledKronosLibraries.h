#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

namespace tessaro {

// The EXs libraries the user confirmed installed on their own instrument, with the instrument's name: the
// one profile kept on this computer outside any project, from which a project's ExternalLibraryProfile is
// made for its target.
struct InstalledKronosLibraries {
    static constexpr std::size_t maximumNameCharacters = 80;

    std::vector<std::int64_t> numbers; // ascending, each 1–9999, no duplicates when constructed
    std::string instrumentName;        // may be empty

    // An empty profile, only as the starting point for decoding.
    InstalledKronosLibraries() = default;
    // Drops numbers outside 1–9999 and duplicates and sorts the rest ascending; cuts the name after its
    // first 80 user-perceived characters without trimming it.
    InstalledKronosLibraries(std::vector<std::int64_t> numbers, std::string instrumentName);

    bool operator==(const InstalledKronosLibraries&) const = default;
};

// JSON form {"numbers": [integers], "instrumentName": text}, both required. Decoding keeps the values as
// stored (no normalisation) and fails on a missing key or a value of another JSON type.
void to_json(nlohmann::json& json, const InstalledKronosLibraries& profile);
void from_json(const nlohmann::json& json, InstalledKronosLibraries& profile);

} // namespace tessaro
