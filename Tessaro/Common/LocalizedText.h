#pragma once

#include <QString>
#include <string_view>

namespace tessaro::app {

// A German source text in the interface language chosen now; texts without a translation stay German.
// Data shown alone (file, set-list and slot names) is shown verbatim and never passed through here.
QString localized(std::string_view german);
QString localized(const QString& german);

} // namespace tessaro::app
