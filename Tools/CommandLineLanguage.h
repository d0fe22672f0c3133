#pragma once

#include <string>
#include <vector>

namespace tessaro::tools {

// The languages the environment prefers, most preferred first, as the desktop hands them to programs:
// each entry of LANGUAGE (a colon-separated list), then the locale of the first of LC_ALL, LC_MESSAGES
// and LANG that is set. POSIX locale names become language identifiers ("de_AT.UTF-8" → "de_AT",
// "sr_RS@latin" → "sr_Latn_RS"); empty entries are left out.
std::vector<std::string> environmentLanguages();

// Makes the program speak the language of its environment, as the window does with "Automatisch / System":
// environmentLanguages() resolved by the application's own rules (resolvedAppLanguage), English when none
// of them has a catalog. Call once at the start of main, before anything is printed.
void followEnvironmentLanguage();

// Says on standard error, in the program's language, why nothing was written ("Nicht geschrieben: …"),
// after the report printed so far on standard output. Returns the exit code of a refusal, 1.
int printRefusal(const std::string& reason);

} // namespace tessaro::tools
