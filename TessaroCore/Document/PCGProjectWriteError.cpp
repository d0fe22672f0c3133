/*
 * Builds the German message of each error case and keeps the reasons and slots beside it for
 * callers that need them separately. Every factory goes through the private constructor, which has
 * sentence() choose the text and then stores the lists. Only blocked uses the lists in its text:
 * blockedSentence picks one of three forms by the number of slots, and listedSlots supplies the
 * addresses.
 */
#include "Document/PCGProjectWriteError.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace tessaro {

namespace {

// "Set List 000, Slot 002; Set List 001, Slot 017" for the first slots the sentence lists: each address as
// the instrument shows it, the same in every language, since the list itself is not translated.
std::string listedSlots(const std::vector<PCGTargetSlot>& slots) {
    std::vector<std::string> listed;
    // Stops at the end of the list or at the limit of five, whichever comes first; seven slots
    // give the first five. The format pads to at least three digits, so slot 2 reads 002.
    for (std::size_t index = 0; index < slots.size() && index < PCGProjectWriteError::kListedBlockingSlots;
         ++index) {
        listed.push_back(fmt::format("Set List {:03d}, Slot {:03d}", slots[index].setlist, slots[index].slot));
    }
    return fmt::format("{}", fmt::join(listed, "; "));
}

std::string blockedSentence(const std::vector<std::string>& reasons,
                            const std::vector<PCGTargetSlot>& slots) {
    // Without slots the sentence ends after the reasons, so no empty slot list appears.
    if (slots.empty()) {
        return fmt::format("PCG-Schreibplan gesperrt: {}", fmt::join(reasons, "; "));
    }
    // Exactly five slots still fit this form; with six, the last form lists five and adds "und 1
    // weitere". Because smaller counts return here, the unsigned subtraction below cannot wrap.
    if (slots.size() <= PCGProjectWriteError::kListedBlockingSlots) {
        return fmt::format("PCG-Schreibplan gesperrt: {}. Betroffene Slots: {}.", fmt::join(reasons, "; "),
                           listedSlots(slots));
    }
    return fmt::format("PCG-Schreibplan gesperrt: {}. Betroffene Slots: {} und {} weitere.",
                       fmt::join(reasons, "; "), listedSlots(slots),
                       slots.size() - PCGProjectWriteError::kListedBlockingSlots);
}

std::string sentence(PCGProjectWriteError::Case errorCase, const std::vector<std::string>& reasons,
                     const std::vector<PCGTargetSlot>& slots) {
    using Case = PCGProjectWriteError::Case;
    // There is no default label, so a compiler that checks enum switches can point out a new case
    // that has no sentence. The return after the switch covers values that match no label.
    switch (errorCase) {
    case Case::blocked:
        return blockedSentence(reasons, slots);
    case Case::stalePlan:
        return "Projekt, Quelle oder Ziel wurde seit der Vorbereitung verändert. Bitte neu planen.";
    case Case::invalidSnapshot:
        return "Quell- oder Zielbytes passen nicht zum vorbereiteten PCG-Schreibplan.";
    case Case::invalidOutput:
        return "Die PCG-Ausgabe hat die Rückleseprüfung nicht bestanden.";
    case Case::unsafeDestination:
        return "Die Ausgabe muss außerhalb aller Quellordner liegen.";
    case Case::destinationExists:
        return "Die Zieldatei existiert bereits.";
    }
    return genericErrorDescription("PCGProjectWriteError", static_cast<int>(errorCase));
}

} // namespace

PCGProjectWriteError PCGProjectWriteError::blocked(std::vector<std::string> reasons,
                                                   std::vector<PCGTargetSlot> blockingSlots) {
    return PCGProjectWriteError(Case::blocked, std::move(reasons), std::move(blockingSlots));
}

// The base class is initialised before the members, so sentence() reads both lists before they are
// moved from. It has to stay in the base initialiser for that reason.
PCGProjectWriteError::PCGProjectWriteError(Case errorCase, std::vector<std::string> reasons,
                                           std::vector<PCGTargetSlot> blockingSlots)
    : Error(sentence(errorCase, reasons, blockingSlots)), case_(errorCase), reasons_(std::move(reasons)),
      blockingSlots_(std::move(blockingSlots)) {}

} // namespace tessaro
