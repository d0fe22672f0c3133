#include "Tessaro/Samples/SampleBrowserSearch.h"

#include <QStringMatcher>

namespace tessaro::app {

namespace {

// Ends each text of an entry, so that one scan covers them all: a match that does not hold this
// noncharacter lies within one text. A query holding it is tested text by text instead.
constexpr QChar kSeparator(0xFFFF);

void appendFolded(QString& entry, const std::string& text) {
    entry += QString::fromStdString(text).toCaseFolded();
    entry += kSeparator;
}

// Tests the texts of an entry one by one, for a query that holds the separator itself.
bool anyTextContains(const QString& entry, const QString& folded) {
    for (const QStringView text : QStringView(entry).split(kSeparator)) {
        if (text.contains(folded)) {
            return true;
        }
    }
    return false;
}

} // namespace

SampleBrowserSearch::SampleBrowserSearch(std::span<const SampleBrowserBank> banks) {
    banks_.reserve(banks.size());
    for (const SampleBrowserBank& bank : banks) {
        std::vector<Entry>& entries = banks_.emplace_back();
        entries.reserve(bank.multisamples.size());
        for (const SampleBrowserMultisample& multisample : bank.multisamples) {
            Entry entry;
            appendFolded(entry.folded, multisample.name);
            appendFolded(entry.folded, multisample.fileURL.filename().string());
            for (const SampleBrowserZone& zone : multisample.zones) {
                appendFolded(entry.folded, zone.filename);
                if (zone.info) {
                    appendFolded(entry.folded, zone.info->displayName);
                }
            }
            entry.number = QString::number(multisample.number.value_or(-1));
            entries.push_back(std::move(entry));
        }
    }
}

std::vector<std::vector<bool>> SampleBrowserSearch::passing(const QString& query) const {
    std::vector<std::vector<bool>> result;
    result.reserve(banks_.size());
    const QString folded = query.toCaseFolded();
    const bool textByText = folded.contains(kSeparator);
    // Prepared once per keystroke: its skip table lets the scan over every entry's joined texts move on by
    // up to the query's length at a time.
    const QStringMatcher matcher(folded, Qt::CaseSensitive);
    for (const std::vector<Entry>& entries : banks_) {
        std::vector<bool>& passes = result.emplace_back(entries.size(), true);
        if (query.isEmpty()) {
            continue;
        }
        for (std::size_t index = 0; index < entries.size(); ++index) {
            const Entry& entry = entries[index];
            passes[index] =
                entry.number == query || (textByText ? anyTextContains(entry.folded, folded)
                                                     : matcher.indexIn(entry.folded) >= 0);
        }
    }
    return result;
}

} // namespace tessaro::app
