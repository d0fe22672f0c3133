/*
 * Pins the fixed sentence of four package errors and the equality of error values.
 */
#include "Project/PortableProjectError.h"

#include <gtest/gtest.h>

namespace tessaro {
namespace {

TEST(PortableProjectError, EachCaseHasItsSentence) {
    const std::vector<std::pair<PortableProjectError, std::string>> cases = {
        {PortableProjectError::missingProject(),
         "Dieses Exportpaket enthält keinen vollständig wiederaufnehmbaren Projektstand."},
        {PortableProjectError::invalidPackage(), "Projektpaket oder Quellenzuordnungen sind ungültig."},
        {PortableProjectError::changedFile(),
         "Eine Paketdatei fehlt oder stimmt nicht mit ihrer Prüfsumme überein."},
        {PortableProjectError::destinationExists(),
         "Für die Wiederaufnahme wird ein neuer, noch nicht vorhandener Projektordner benötigt."},
    };
    for (const auto& [error, sentence] : cases) {
        // The sentence is reachable in two ways, through description() and through what() for code
        // that catches a standard exception, and both must agree.
        EXPECT_EQ(error.description(), sentence);
        EXPECT_STREQ(error.what(), sentence.c_str());
    }
    // Two separately created errors of the same case are equal, so callers can compare by value;
    // different cases are not.
    EXPECT_EQ(PortableProjectError::changedFile(), PortableProjectError::changedFile());
    EXPECT_FALSE(PortableProjectError::changedFile() == PortableProjectError::invalidPackage());
}

} // namespace
} // namespace tessaro
