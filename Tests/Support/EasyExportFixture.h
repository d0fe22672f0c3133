#pragma once

#include "Tools/ExportExample/ExportExampleRun.h"

#include <cstdint>
#include <filesystem>
#include <vector>

namespace tessaro::test {

// The files of the export example in `folder`: a source "Sources/Live.PCG" whose set list 0 plays its
// programs of bank 17 at `indexes` in slots 0, 1, …, and a target "Sets/Target.PCG" with program banks 17
// and 18 and combi bank 7. When `ge` is not 0 or `waveformSend` is set, the first of those programs
// carries readable common settings and KARMA module 0 with that GE and waveform send filter.
// Returns the example's input for them: set list 0 into bank U-A from set list 0, the project at
// "Project", the export at "Export", as a review package.
example::ExportExampleInput exampleSources(const std::filesystem::path& folder, std::uint16_t ge = 0,
                                           bool waveformSend = false, const std::vector<int>& indexes = {5, 6});

} // namespace tessaro::test
