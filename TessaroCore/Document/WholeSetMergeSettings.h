#pragma once

#include "Document/KronosProject.h"
#include "PCG/PCGObjectAddress.h"

#include <vector>

namespace tessaro {

// The released places of a whole-set target as the project stores them. Only the reading lives here, beside
// the document, because features below the whole-set merge read them too; validating and saving a choice
// join this namespace with the target slots (Target/WholeSetReleases.h), which they need.
namespace WholeSetMergeSettings {

// The released programs and combis: the export settings' availableAddresses unchanged when the project has
// a whole-set base and its export settings belong to that base (baseSource.id equal to
// fullSetBaseSourceID); otherwise an empty list. Reads no file, never throws.
std::vector<PCGObjectAddress> released(const KronosProject& project);

} // namespace WholeSetMergeSettings

} // namespace tessaro
