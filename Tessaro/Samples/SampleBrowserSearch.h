#pragma once

#include "Samples/SampleBrowserBank.h"

#include <QString>
#include <cstddef>
#include <span>
#include <vector>

namespace tessaro::app {

// The search of a sample-bank pane over the banks it shows. A multisample passes an empty query; otherwise
// it passes when its name, its KMP's file name, a zone's file name or a zone's KSF display name contains the
// query ignoring letter case, or when the query is exactly the decimal text of its number (-1 for a
// multisample without one). Bank headers and direct drum samples are never filtered.
//
// The texts are folded once when the banks arrive, so that a keystroke folds only the query and scans each
// multisample's texts without converting them again.
class SampleBrowserSearch {
public:
    SampleBrowserSearch() = default;
    explicit SampleBrowserSearch(std::span<const SampleBrowserBank> banks);

    // Per bank, per multisample in bank order: whether it passes `query` (taken exactly as typed).
    std::vector<std::vector<bool>> passing(const QString& query) const;

private:
    struct Entry {
        QString folded; // every searchable text, case-folded, each followed by kSeparator
        QString number; // the decimal number, "-1" without one
    };

    std::vector<std::vector<Entry>> banks_;
};

} // namespace tessaro::app
