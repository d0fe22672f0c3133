#pragma once

#include "Document/KronosProject.h"
#include "PCG/TargetDemand.h"
#include "Samples/PCGSampleRequirement.h"

#include <span>
#include <vector>

namespace tessaro {

// Every sample and multisample the exported programs play, so that the banks holding them can be found.
namespace PCGSampleInventory {

// The secondary library's samples first (SecondaryLibrarySamples::collect), then, source by source in the
// project's order, the samples of each demanded program of that source (combi demands are not looked
// at): the record as it will be exported (its sound edit applied, switched-off library uses off), the
// multisamples of its zones, the samples of the wave sequences and drum kits its zones name (a
// redirected one is left to the library's list), the samples of an EXi program. A program played as a
// performance also brings its drum-track program, followed the same way. Each program of a source
// counts once, and a library alias none. A sampling-RAM reference names the source's own sampling bank,
// stereo bit kept; a sample whose bank cannot be named so is left out. Owners are "program/<bank>/<index>";
// the list is neither sorted nor merged. A source without a PCG path contributes nothing.
//
// A program whose EXi samples, zone bank, wave-sequence or drum-kit number, redirect or secondary record
// cannot be read keeps what it gave so far and the walk goes on. Fails with Cancelled (looked at before
// each program), FingerprintError sourceChanged when a source's files differ before or after its walk,
// and passes on the errors of reading a file or program record, of the sound edit, of preparing the
// record for the library and of SecondaryLibrarySamples::collect.
std::vector<PCGSampleRequirement> collect(const KronosProject& project,
                                          std::span<const TargetDemand> demands);

} // namespace PCGSampleInventory

} // namespace tessaro
