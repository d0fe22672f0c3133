/*
 * Normalises a list of library numbers and an instrument name on construction, and converts the
 * profile to and from JSON without repeating that step.
 */
#include "Review/InstalledKronosLibraries.h"

#include "Document/ExternalLibraryProfile.h"
#include "Support/JSONCoding.h"
#include "Support/Text.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace tessaro {

InstalledKronosLibraries::InstalledKronosLibraries(std::vector<std::int64_t> numbers,
                                                   std::string instrumentName)
    : numbers(std::move(numbers)), instrumentName(leadingCharacters(instrumentName, maximumNameCharacters)) {
    // The parameter `numbers` hides the member and has already been moved from, so the body must
    // go through this->numbers.
    std::erase_if(this->numbers, [](std::int64_t number) {
        return !ExternalLibraryProfile::selectableEXsNumbers.contains(number);
    });
    std::sort(this->numbers.begin(), this->numbers.end());
    // unique removes only neighbouring repeats and therefore depends on the sort before it: {5, 3,
    // 5, 0} loses 0, sorts to {3, 5, 5} and ends as {3, 5}.
    this->numbers.erase(std::unique(this->numbers.begin(), this->numbers.end()), this->numbers.end());
}

void to_json(nlohmann::json& json, const InstalledKronosLibraries& profile) {
    json = nlohmann::json::object();
    json["numbers"] = profile.numbers;
    json["instrumentName"] = profile.instrumentName;
}

void from_json(const nlohmann::json& json, InstalledKronosLibraries& profile) {
    profile.numbers = JSONCoding::integerList(JSONCoding::required(json, "numbers"));
    profile.instrumentName = JSONCoding::required(json, "instrumentName").get<std::string>();
}

} // namespace tessaro
