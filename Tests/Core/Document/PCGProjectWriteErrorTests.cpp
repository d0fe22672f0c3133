#include "Document/PCGProjectWriteError.h"

#include <gtest/gtest.h>

namespace tessaro {
namespace {

TEST(PCGProjectWriteErrorTests, BlockedListsItsReasonsAndComparesThemInOrder) {
    const auto error = PCGProjectWriteError::blocked({"Keine Slots im Projekt", "Combi-Plan fehlt"});
    EXPECT_EQ(error.description(), "PCG-Schreibplan gesperrt: Keine Slots im Projekt; Combi-Plan fehlt");
    EXPECT_EQ(error, PCGProjectWriteError::blocked({"Keine Slots im Projekt", "Combi-Plan fehlt"}));
    EXPECT_FALSE(error == PCGProjectWriteError::blocked({"Combi-Plan fehlt", "Keine Slots im Projekt"}));
    EXPECT_EQ(PCGProjectWriteError::stalePlan().description(),
              "Projekt, Quelle oder Ziel wurde seit der Vorbereitung verändert. Bitte neu planen.");
}

} // namespace
} // namespace tessaro
