#pragma once

#include "Document/KronosProject.h"
#include "Samples/PCGSampleRequirement.h"

#include <vector>

namespace tessaro {

// The samples that the target library's own wave sequences and drum kits bring into the set.
namespace SecondaryLibrarySamples {

// One requirement per sample reference of each object the project's secondary library adds (its entries'
// identities, then its redirects' replacements, each once), read from the object's source after
// redirects: owner "waveSequence/<n>" or "drumKit/<n>" (flat number in that source), a sampling-RAM
// reference replaced by the source's own sampling bank with its stereo bit kept. Neither sorted nor
// merged. Empty without a secondary library. Throws TargetPlanError invalidPinnedAddress for a redirect
// cycle; DraftDependencyError missingSource for a source that is not in the project or has no PCG path;
// FingerprintError sourceChanged when its files changed since it was opened; the errors of reading the
// file, the record, its samples and the source's sampling bank pass through.
std::vector<PCGSampleRequirement> collect(const KronosProject& project);

} // namespace SecondaryLibrarySamples

} // namespace tessaro
