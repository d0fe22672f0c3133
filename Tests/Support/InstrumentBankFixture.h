#pragma once

#include "Tests/Support/PCGFixture.h"

namespace tessaro::test {

// A full-size bank file filled as a player's instrument holds one, for measuring what opening a real file
// costs: every bank of PCGFixture::full(), with names of up to 24 characters (some in Latin-1 beyond ASCII,
// some padded with blanks) on every program, combi, wave sequence, drum kit and set list; combis whose
// first timbres play programs of the file; programs whose drum track plays the general-MIDI kit; and 16,384
// slots that play programs and combis from every bank (a few songs), most named after what they play, a
// third with a comment of up to a few hundred characters. Made the same on every call.
PCGFixture instrumentFilledBank();

} // namespace tessaro::test
