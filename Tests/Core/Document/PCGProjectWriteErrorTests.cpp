/*
 * Pins the German text and the equality of the error that stops a PCG write. Reasons are joined by
 * semicolons, affected slots follow as zero-padded numbers, and a long slot list is cut short with
 * a count of the rest.
 */
#include "Document/PCGProjectWriteError.h"

#include <gtest/gtest.h>

namespace tessaro {
namespace {

TEST(PCGProjectWriteErrorTests, BlockedListsItsReasonsAndComparesThemInOrder) {
    const auto error = PCGProjectWriteError::blocked({"Keine Slots im Projekt", "Combi-Plan fehlt"});
    EXPECT_EQ(error.description(), "PCG-Schreibplan gesperrt: Keine Slots im Projekt; Combi-Plan fehlt");
    EXPECT_EQ(error, PCGProjectWriteError::blocked({"Keine Slots im Projekt", "Combi-Plan fehlt"}));
    // Equality respects the order of the reasons: the same two swapped make a different error.
    EXPECT_FALSE(error == PCGProjectWriteError::blocked({"Combi-Plan fehlt", "Keine Slots im Projekt"}));
    EXPECT_EQ(PCGProjectWriteError::stalePlan().description(),
              "Projekt, Quelle oder Ziel wurde seit der Vorbereitung verändert. Bitte neu planen.");
}

TEST(PCGProjectWriteErrorTests, BlockedNamesItsFirstBlockingSlotsAfterTheReasons) {
    const std::string reason =
        "Slot-Entwurf enthält eine nicht unterstützte Änderung oder einen nicht aufgelösten Klangverweis";
    const auto two = PCGProjectWriteError::blocked({reason}, {{0, 2}, {12, 127}});
    EXPECT_EQ(two.description(), "PCG-Schreibplan gesperrt: " + reason +
                                     ". Betroffene Slots: Set List 000, Slot 002; Set List 012, Slot 127.");
    // The slots shape the text but not the comparison, so an error with two slots equals one
    // without any.
    EXPECT_EQ(two, PCGProjectWriteError::blocked({reason}));

    std::vector<PCGTargetSlot> seven;
    // Seven slots exceed what the text names: slots 0 to 4 are written out and the other 7 - 5 = 2
    // become "und 2 weitere".
    for (std::int64_t slot = 0; slot < 7; ++slot) {
        seven.push_back({1, slot});
    }
    EXPECT_EQ(PCGProjectWriteError::blocked({reason}, seven).description(),
              "PCG-Schreibplan gesperrt: " + reason +
                  ". Betroffene Slots: Set List 001, Slot 000; Set List 001, Slot 001; Set List 001, Slot 002; "
                  "Set List 001, Slot 003; Set List 001, Slot 004 und 2 weitere.");
}

} // namespace
} // namespace tessaro
