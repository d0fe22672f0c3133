#pragma once

#include "EasyExport/EasyExport.h"
#include "Services/AppLocalization.h"

#include <ostream>

namespace tessaro::example {

// What an easy run did, as the command-line examples print it: one line "<label> · <names>" per action
// (names joined by ", "), then "bereit" or the problem that stopped the run, in the language the program
// speaks.
inline void printEasyExport(const EasyExportResult& result, std::ostream& out) {
    const AppLanguage language = AppLocalization::currentLanguage();
    for (const EasyExportAction& action : result.actions) {
        out << AppLocalization::text(action.label(), language) << " · ";
        for (std::size_t index = 0; index < action.names.size(); ++index) {
            out << (index == 0 ? "" : ", ") << action.names[index];
        }
        out << "\n";
    }
    out << AppLocalization::text(
               result.ready ? std::string("bereit") : result.problem.value_or(std::string()), language)
        << "\n";
}

} // namespace tessaro::example
