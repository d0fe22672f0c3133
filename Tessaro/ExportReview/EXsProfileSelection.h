#pragma once

#include "Tessaro/Session/AppSettings.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tessaro::app {

// What the profile of the instrument's installed EXs libraries edits: the ticked library numbers, the
// instrument's name and the search over the 9,999 numbers. Saving keeps the profile on this computer.
// Interface thread only.
class EXsProfileSelection {
public:
    static constexpr std::int64_t kHighestNumber = 9999;

    // Ticks the preloaded numbers within 1–9999 (others are ignored, duplicates collapse); the name is
    // taken as given and the search starts empty.
    EXsProfileSelection(const std::vector<std::int64_t>& preloaded, QString instrumentName);

    const QString& instrumentName() const noexcept { return instrumentName_; }
    void setInstrumentName(QString name) { instrumentName_ = std::move(name); }
    const QString& query() const noexcept { return query_; }
    void setQuery(QString query) { query_ = std::move(query); }

    bool isTicked(std::int64_t number) const { return selected_.contains(number); }
    // Numbers outside 1–9999 are not listed and cannot be ticked. A number the search hides stays ticked.
    void setTicked(std::int64_t number, bool ticked);
    std::size_t confirmedCount() const noexcept { return selected_.size(); }

    // The text a listed number's decimal form must contain for the search `query`: empty for an empty
    // query (every number), none when the query lists nothing. "exs" is removed in any letter case and
    // spaces and tabs around the rest are dropped; the rest must be one decimal integer, written back
    // without sign and leading zeros; a negative one lists nothing.
    static std::optional<std::string> searchText(const QString& query);
    static bool lists(const std::optional<std::string>& searchText, std::int64_t number);
    // The numbers the search lists, ascending: one pass over 1–9999.
    std::vector<std::int64_t> visibleNumbers() const;

    struct Saved {
        std::vector<std::int64_t> numbers; // ascending
        QString instrumentName;            // trimmed, at most 80 user-perceived characters
    };
    // The ticked numbers and the cleaned name, stored as the profile of this computer under
    // AppSettings::installedEXsKey (replacing an earlier one); returned for the caller to report.
    Saved save(AppSettings& settings) const;

private:
    std::set<std::int64_t> selected_;
    QString instrumentName_;
    QString query_;
};

} // namespace tessaro::app
