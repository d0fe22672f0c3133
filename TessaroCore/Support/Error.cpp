/*
 * Builds the fallback sentence for errors that carry none, and lets the first file attached to a
 * content error rewrite its sentence.
 */
#include "Support/Error.h"

#include "Support/Text.h"

#include <fmt/format.h>

namespace tessaro {

std::string genericErrorDescription(std::string_view typeName, int caseIndex) {
    return fmt::format("Der Vorgang konnte nicht abgeschlossen werden. (TessaroCore.{}-Fehler {}.)", typeName,
                       caseIndex);
}

void FileContentError::attachFile(const std::filesystem::path& file) {
    if (!fileName_.empty()) {
        return;
    }
    const std::filesystem::path name = file.filename();
    // A path ending in a slash has no last component, so "/a/b/" is kept whole instead of leaving
    // the error unnamed.
    fileName_ = name.empty() ? file.string() : name.string();
    if (!fileName_.empty()) {
        setDescription(describeInFile(shownName(fileName_)));
    }
}

const char* Cancelled::what() const noexcept {
    return "Der Vorgang wurde abgebrochen.";
}

} // namespace tessaro
