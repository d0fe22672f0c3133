#pragma once

#include "Tests/Support/PCGFixture.h"
#include "Tools/ExportExample/ExportExampleRun.h"

#include <cstdint>
#include <filesystem>
#include <string>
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

// exampleSources() with two sounds that need different things, and nothing released for drum kits: slot 0
// "Drum Slot" plays program 17/5 in drum mode on the user drum kit U-A 000 (a kit the target holds other
// bytes for, so it needs a released place), slot 1 "Pad Slot" plays program 17/6, whose one zone plays
// multisample 1 of the source's own sample bank (oneSecondBank() beside "Live.PCG"). The target holds
// drum-kit bank U-A too.
example::ExportExampleInput drumAndPadSources(const std::filesystem::path& folder);

// The source PCG of drumAndPadSources(), whose sample bank is oneSecondBank() with the stem "Live".
PCGFixture drumAndPadSource();

// exampleSources() whose set list 0 slot 0 "Layer Slot" plays combi 7/0: its timbres 0 and 1 play programs
// 17/5 and 17/6 (with readable common settings), and each of them names program 17/7 as its drum-track
// program, which no slot plays. The combis of U-A 000–015 are released as well.
example::ExportExampleInput timbreDrumTrackSources(const std::filesystem::path& folder);

// The source PCG of timbreDrumTrackSources(), its names made with `tag` (placementSource()).
PCGFixture timbreDrumTrackSource(const std::string& tag = "L");

} // namespace tessaro::test
