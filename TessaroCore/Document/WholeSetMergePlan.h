#pragma once

#include "Document/KronosProject.h"
#include "PCG/PCGObjectAddress.h"
#include "Support/UUID.h"

namespace tessaro {

// Where one added program or combi of a whole-set project lands in the target set.
struct WholeSetMergePlacement {
    UUID sourceID;           // the source version the sound comes from
    PCGObjectAddress source; // its address in that source
    PCGObjectAddress target; // the address it takes in the written set

    bool operator==(const WholeSetMergePlacement&) const = default;
};

// What a whole-set project adds to its base, as far as the document alone tells. Planning the merge
// itself belongs to the whole-set export.
namespace WholeSetMergePlan {

// False for a project without a whole-set base. Otherwise true when the project has library entries, a
// secondary library with entries, or a draft slot (of any set list) from a source other than the base.
// Reads no file, never throws.
bool hasAdditions(const KronosProject& project);

} // namespace WholeSetMergePlan

} // namespace tessaro
