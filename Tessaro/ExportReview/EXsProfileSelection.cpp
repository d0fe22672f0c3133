/*
 * Holds a set of ticked library numbers beside a name and a search text, and writes the numbers
 * and the name to the settings as JSON. Construction goes through setTicked too, which keeps the
 * set within 1 to kHighestNumber. A search has two steps: searchText reduces the query to plain
 * digits once, then lists looks for them in a number's decimal form. The search leaves the ticks
 * alone, and save reads the set, not the visible list.
 */
#include "Tessaro/ExportReview/EXsProfileSelection.h"

#include "Review/InstalledKronosLibraries.h"

#include <charconv>
#include <nlohmann/json.hpp>

namespace tessaro::app {

EXsProfileSelection::EXsProfileSelection(const std::vector<std::int64_t>& preloaded, QString instrumentName)
    : instrumentName_(std::move(instrumentName)) {
    for (const std::int64_t number : preloaded) {
        setTicked(number, true);
    }
}

void EXsProfileSelection::setTicked(std::int64_t number, bool ticked) {
    if (number < 1 || number > kHighestNumber) {
        return;
    }
    if (ticked) {
        selected_.insert(number);
    } else {
        selected_.erase(number);
    }
}

std::optional<std::string> EXsProfileSelection::searchText(const QString& query) {
    if (query.isEmpty()) {
        return std::string();
    }
    // Lower-casing comes first because remove matches letter case. It takes out each occurrence,
    // so "EXs 1exs2" ends up as "12".
    std::string text = query.toLower().remove(QStringLiteral("exs")).toStdString();
    const std::size_t first = text.find_first_not_of(" \t");
    // Blanks or a bare "exs" end here and list nothing, while the empty query above lists every
    // number.
    if (first == std::string::npos) {
        return std::nullopt;
    }
    text = text.substr(first, text.find_last_not_of(" \t") - first + 1);
    std::string_view digits = text;
    bool negative = false;
    // from_chars accepts no plus sign, so the sign is taken off by hand; a second one, as in
    // "+-5", fails the digits test.
    if (digits.front() == '+' || digits.front() == '-') {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    // A value beyond 64 bits fails to parse, as the search allows no other number.
    if (std::from_chars(digits.data(), digits.data() + digits.size(), value).ec != std::errc()) {
        return std::nullopt;
    }
    // "-0" passes and becomes "0", which lists 10, 20 and 105.
    if (negative && value != 0) {
        return std::nullopt;
    }
    return std::to_string(value);
}

bool EXsProfileSelection::lists(const std::optional<std::string>& searchText, std::int64_t number) {
    // Matches anywhere in the number: "12" lists 12, 112 and 1205.
    return searchText && std::to_string(number).find(*searchText) != std::string::npos;
}

std::vector<std::int64_t> EXsProfileSelection::visibleNumbers() const {
    const std::optional<std::string> search = searchText(query_);
    std::vector<std::int64_t> numbers;
    if (!search) {
        return numbers;
    }
    for (std::int64_t number = 1; number <= kHighestNumber; ++number) {
        if (lists(search, number)) {
            numbers.push_back(number);
        }
    }
    return numbers;
}

EXsProfileSelection::Saved EXsProfileSelection::save(AppSettings& settings) const {
    const InstalledKronosLibraries profile(std::vector<std::int64_t>(selected_.begin(), selected_.end()),
                                           instrumentName_.trimmed().toStdString());
    try {
        const std::string encoded = nlohmann::json(profile).dump();
        settings.setData(AppSettings::installedEXsKey, QByteArray::fromStdString(encoded));
    } catch (const nlohmann::json::exception&) {
        // Cannot happen for text that came from a QString; the stored profile then stays as it was.
    }
    return {profile.numbers, QString::fromStdString(profile.instrumentName)};
}

} // namespace tessaro::app
