#pragma once

#include "Document/SecondaryLibraryState.h"
#include "Support/PartitionedHashSet.h"
#include "Support/UUID.h"

namespace tessaro {

// SecondaryLibraryState::validate, for the project's validation: the source ids come in a set built for
// documents of a million entries, and the questions about long lists go to it in batches.
void validateSecondaryLibrary(const SecondaryLibraryState& state, const PartitionedHashSet<UUID>& sources);

} // namespace tessaro
