#pragma once

#include "PCG/PCGObjectAddress.h"
#include "PCG/PCGSecondaryAddress.h"
#include "Support/Bytes.h"

#include <optional>
#include <string_view>

namespace tessaro {

// The tests for a target slot that holds no sound although its name does not say Init: an unnamed
// record whose contents are still neutral. They look only at the values handed in, never read files and
// never fail: a record of the wrong length is simply not neutral.
namespace TargetEmptySlots {

// True when the name, trimmed of white space and line breaks, is empty or reads "Ohne Namen" in any
// letter case.
bool unnamed(std::string_view name);

// True when a program (4,960 bytes) or combi (7,810 bytes) record is neutral: neither drum track nor
// KARMA switched on; for a combi every timbre Off; for an EXi program both EXi slots empty in the EXi
// oscillator mode; for an HD-1 program one or two oscillators with every zone off and a Tone Adjust that
// cannot switch samples. A program whose engine is not given is never neutral; a combi's engine is not
// looked at.
bool primary(ByteView record, PCGObjectKind kind, std::optional<PCGProgramEngine> engine);

// True when a wave-sequence (2,216 bytes) record has every step in its neutral mode 1, or a drum-kit
// (38,424 bytes) record has every key entry switched off.
bool secondary(ByteView record, PCGSecondaryKind kind);

} // namespace TargetEmptySlots

} // namespace tessaro
