#pragma once

#include <QString>
#include <string_view>

namespace tessaro::app {

// A German source text in the interface language chosen now; texts without a translation stay German.
// Data shown alone (file, set-list and slot names) is shown verbatim and never passed through here.
QString localized(std::string_view german);
QString localized(const QString& german);
// `german` in the meaning `context` names, for a German text that means different things in different
// places (see AppLocalization::contextualText). Both are literals at the call, so that the catalog check
// finds the pair.
QString localizedInContext(std::string_view german, std::string_view context);

} // namespace tessaro::app
