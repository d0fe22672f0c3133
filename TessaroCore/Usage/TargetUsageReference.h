#pragma once

#include "PCG/PCGObjectAddress.h"
#include "Review/ExportReviewInventory.h"
#include "Support/SharedText.h"
#include "Support/UUID.h"

#include <optional>
#include <string>

namespace tessaro {

// One use of an object of a whole-set target: who holds it, why, and whether releasing the holder along
// with the used slot lifts it.
struct TargetUsageReference {
    UUID id{};                                     // new for every reference; names the row only
    PCGObjectAddress owner{};                      // target slot of the program, combi or slot sound using it
    std::optional<UUID> sourceID{};                // source of the using object; absent for set-list uses
    std::optional<PCGObjectAddress> originalOwner{}; // the using object's address there; absent alike
    // The owner's display name and the German description of the use. A full set holds tens of thousands
    // of uses that repeat a few hundred names and a few dozen descriptions: each is held once.
    SharedText name{};
    SharedText reason{};
    std::optional<int> timbre{};                   // 0-based, for timbre uses
    std::optional<ReviewSlotLink> slot{};          // for set-list uses
    bool alwaysProtects = false; // blocks a release even when the owner is released too

    // "Program U-A 005 · Grand Piano": the owner's slot label and the name, "Ohne Namen" for an empty one.
    std::string ownerLabel() const;

    bool operator==(const TargetUsageReference&) const = default;
};

} // namespace tessaro
