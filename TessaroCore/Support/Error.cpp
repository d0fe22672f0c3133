#include "Support/Error.h"

#include <fmt/format.h>

namespace tessaro {

std::string genericErrorDescription(std::string_view typeName, int caseIndex) {
    return fmt::format("Der Vorgang konnte nicht abgeschlossen werden. (TessaroCore.{}-Fehler {}.)", typeName,
                       caseIndex);
}

const char* Cancelled::what() const noexcept { return "Der Vorgang wurde abgebrochen."; }

} // namespace tessaro
