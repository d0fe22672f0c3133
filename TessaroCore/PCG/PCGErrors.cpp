/*
 * Turns the two PCG error classes into the German sentences a user reads. Each constructor hands
 * its base class a sentence that names no file, and describeInFile words the same error again
 * around a file name from the details stored in the object. Both paths switch over the same cases,
 * so a new case or finding needs its wording in each place that tells it apart. The details are
 * set once at construction, and nothing here changes them afterwards.
 */
#include "PCG/PCGErrors.h"

#include <fmt/format.h>

namespace tessaro {

namespace {

// The sentence of a read error while no file is named.
std::string unnamedSentence(PCGReadError::Case errorCase, std::uint64_t offset, const std::string& tag,
                            bool attributesMissing) {
    using Case = PCGReadError::Case;
    switch (errorCase) {
    case Case::invalidChunk:
        return fmt::format(
            "Die PCG-Datei ist beschädigt: Der Block bei Byte {} ist ungültig oder reicht über "
            "das Ende seines Bereichs hinaus.",
            offset);
    case Case::unexpectedChild:
        return fmt::format("Die PCG-Datei ist beschädigt: Der Block „{}“ steht an einer Stelle, an der er "
                           "nicht vorkommen darf.",
                           tag);
    case Case::unsupportedSize:
        // One case covers two situations, and the flag alone tells them apart. The limits of 28
        // bytes and 128 MiB are plain text here and again in describeInFile, so a change to the
        // accepted range means editing both sentences.
        return attributesMissing
                   ? "Die Datei lässt sich nicht sicher lesen: Das Dateisystem meldet für sie "
                     "keine Größe, Dateinummer oder Änderungszeit."
                   : "Die Datei ist keine PCG-Datei: Ihre Größe liegt außerhalb von 28 Byte bis "
                     "128 MiB.";
    case Case::unsupportedHeader:
        return "Die Datei ist keine PCG-Datei des Kronos: Der Dateikopf stimmt nicht.";
    case Case::tooManyChunks:
        return "Die PCG-Datei ist beschädigt: Sie enthält zu viele oder zu tief verschachtelte Blöcke.";
    }
    // Reached only by a value that no enumerator names. Without a default label, the compiler can
    // warn when a new case lacks its sentence.
    return genericErrorDescription("PCGReadError", static_cast<int>(errorCase));
}

} // namespace

// The base class is initialised before the members, so the sentence is built while `tag` still
// holds its text; the move into tag_ comes afterwards. An absent offset is worded as 0 but stored
// as absent, so offset() still tells the two apart.
PCGReadError::PCGReadError(Case errorCase, std::optional<std::uint64_t> offset, std::string tag,
                           bool attributesMissing)
    : FileContentError(unnamedSentence(errorCase, offset.value_or(0), tag, attributesMissing)),
      case_(errorCase), offset_(offset), tag_(std::move(tag)), attributesMissing_(attributesMissing) {}

// With the name "a.pcg" and an invalidChunk at offset 28, the result starts „a.pcg“ ist
// beschädigt: Der Block bei Byte 28.
std::string PCGReadError::describeInFile(const std::string& fileName) const {
    switch (case_) {
    case Case::invalidChunk:
        return fmt::format(
            "„{}“ ist beschädigt: Der Block bei Byte {} ist ungültig oder reicht über das Ende "
            "seines Bereichs hinaus.",
            fileName, offset_.value_or(0));
    case Case::unexpectedChild:
        return fmt::format("„{}“ ist beschädigt: Der Block „{}“ steht an einer Stelle, an der er nicht "
                           "vorkommen darf.",
                           fileName, tag_);
    case Case::unsupportedSize:
        if (attributesMissing_) {
            return fmt::format(
                "„{}“ lässt sich nicht sicher lesen: Das Dateisystem meldet für die Datei keine "
                "Größe, Dateinummer oder Änderungszeit.",
                fileName);
        }
        return fmt::format("„{}“ ist keine PCG-Datei: Ihre Größe liegt außerhalb von 28 Byte bis 128 MiB.",
                           fileName);
    case Case::unsupportedHeader:
        return fmt::format("„{}“ ist keine PCG-Datei des Kronos: Der Dateikopf stimmt nicht.", fileName);
    case Case::tooManyChunks:
        return fmt::format(
            "„{}“ ist beschädigt: Die Datei enthält zu viele oder zu tief verschachtelte Blöcke.", fileName);
    }
    // Falls back on the sentence without a file name when no case matched.
    return description();
}

PCGSetListError PCGSetListError::checksumMismatch(std::string tag) {
    return PCGSetListError(Case::unsupportedLayout, Finding::checksumMismatch, std::move(tag));
}

PCGSetListError PCGSetListError::bankMissing(std::string tag) {
    return PCGSetListError(Case::unsupportedLayout, Finding::bankMissing, std::move(tag));
}

PCGSetListError PCGSetListError::invalidBank(std::string tag) {
    return PCGSetListError(Case::unsupportedLayout, Finding::invalidBank, std::move(tag));
}

// The empty braces fill the tag's position so that the number reaches `setlist`; the slot keeps
// its default of 0.
PCGSetListError PCGSetListError::nameMirror(int setlist) {
    return PCGSetListError(Case::unsupportedLayout, Finding::nameMirror, {}, setlist);
}

PCGSetListError PCGSetListError::invalidSlot(int setlist, int slot) {
    return PCGSetListError(Case::unsupportedLayout, Finding::invalidSlot, {}, setlist, slot);
}

// The sentence depends on the case alone, so all findings of unsupportedLayout read the same until
// a file is named.
PCGSetListError::PCGSetListError(Case errorCase, Finding finding, std::string tag, int setlist, int slot)
    : FileContentError(
          errorCase == Case::duplicateObject
              ? "Die PCG-Datei ist beschädigt: Eine Program- oder Combi-Bank kommt mehrfach vor."
              : "Die PCG-Datei hat einen nicht unterstützten Aufbau: Eine Bank, ein Datensatz oder "
                "eine Setlist weicht vom Format des Kronos ab."),
      case_(errorCase), finding_(finding), tag_(std::move(tag)), setlist_(setlist), slot_(slot) {}

// The case is tested first because duplicateObject carries no finding of its own and would
// otherwise end in the layout sentence at the bottom.
std::string PCGSetListError::describeInFile(const std::string& fileName) const {
    if (case_ == Case::duplicateObject) {
        return fmt::format("„{}“ ist beschädigt: Eine Program- oder Combi-Bank kommt mehrfach vor.",
                           fileName);
    }
    switch (finding_) {
    case Finding::checksumMismatch:
        return fmt::format("„{}“ ist beschädigt: Die Prüfsumme des Blocks „{}“ stimmt nicht.", fileName,
                           tag_);
    case Finding::bankMissing:
        return fmt::format("„{}“ ist beschädigt: Der Block „{}“ fehlt oder kommt mehrfach vor.", fileName,
                           tag_);
    case Finding::invalidBank:
        return fmt::format("„{}“ ist beschädigt: Der Bankkopf des Blocks „{}“ ist ungültig.", fileName, tag_);
    case Finding::nameMirror:
        // The number is padded to three digits and printed as stored, counting from 0: set list 7
        // appears as 007.
        return fmt::format("„{}“ ist beschädigt: Die Namen von Setlist {:03d} stimmen nicht mit dem "
                           "Setlist-Verzeichnis überein.",
                           fileName, setlist_);
    case Finding::invalidSlot:
        return fmt::format("„{}“ ist beschädigt: Setlist {:03d}, Slot {:03d} hat ungültige Einstellungen.",
                           fileName, setlist_, slot_);
    // Listed rather than left to a default label, so that the switch names every finding; it
    // leaves for the general layout sentence below.
    case Finding::unspecified:
        break;
    }
    return fmt::format(
        "„{}“ hat einen nicht unterstützten Aufbau: Eine Bank, ein Datensatz oder eine Setlist "
        "weicht vom Format des Kronos ab.",
        fileName);
}

} // namespace tessaro
