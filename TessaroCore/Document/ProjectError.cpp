/*
 * Gives each project error case its German sentence and builds the error around it. The header's
 * factories go through the private constructor, which picks the sentence from the case;
 * namingSetlist then derives a copy whose text also tells which set list failed. Comparison looks
 * at case and schema number, so the text can change without affecting equality.
 */
#include "Document/ProjectError.h"

#include <fmt/format.h>

namespace tessaro {

namespace {

std::string sentence(ProjectError::Case errorCase) {
    using Case = ProjectError::Case;
    // There is no default label, so a compiler that warns about unhandled enumerators points here
    // when a case is added. A value without a label leaves the switch and gets the generic
    // description below.
    switch (errorCase) {
    case Case::unsupportedSchema:
        return "Diese Projektversion wird noch nicht unterstützt.";
    case Case::duplicateSource:
    case Case::duplicateResource:
    case Case::duplicateRoot:
    case Case::duplicateResourceIdentity:
    case Case::duplicateDraftSetlist:
    case Case::duplicateDraftSlot:
        return "Ein Eintrag mit dieser Identität ist bereits vorhanden.";
    case Case::missingSource:
    case Case::missingResource:
    case Case::missingDependencyEndpoint:
    case Case::missingRoot:
    case Case::missingDraftSetlist:
    case Case::missingDraftSlot:
        return "Ein benötigter Projekteintrag fehlt.";
    case Case::invalidDraftSlot:
        return "Die Slot-Daten sind ungültig.";
    case Case::invalidDraftSetlistName:
        return "Der Setlist-Name darf nicht leer sein.";
    case Case::draftSetlistFull:
        return "Eine Setlist oder das Projekt hat die Grenze von 128 Einträgen erreicht.";
    case Case::invalidDraftPosition:
        return "Diese Slot-Position ist ungültig.";
    case Case::sourceVersionMismatch:
        return "Die gespeicherte Quellversion passt nicht zu diesem Slot.";
    case Case::draftSetlistNameTooLong:
        return "Der Setlist-Name ist zu lang: Der Kronos speichert höchstens 24 Zeichen.";
    case Case::draftSetlistNameNotStorable:
        return "Der Setlist-Name enthält Zeichen, die der Kronos nicht speichern kann.";
    }
    return genericErrorDescription("ProjectError", static_cast<int>(errorCase));
}

} // namespace

ProjectError::ProjectError(Case errorCase, std::int64_t schema)
    : Error(sentence(errorCase)), case_(errorCase), schema_(schema) {}

ProjectError ProjectError::namingSetlist(std::size_t position) const {
    // The prefix goes onto a copy, so the error this is called on keeps its own sentence.
    ProjectError named = *this;
    named.setDescription(fmt::format("Setlist {} im Projekt: {}", position, description()));
    return named;
}

} // namespace tessaro
