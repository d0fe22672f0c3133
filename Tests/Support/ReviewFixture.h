#pragma once

#include "Document/KronosProject.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <cstdint>
#include <string>

namespace tessaro::test {

inline const PCGObjectAddress kReviewCombi{PCGObjectKind::combi, 7, 0};
inline const PCGObjectAddress kReviewPiano{PCGObjectKind::program, 17, 5};
inline const PCGObjectAddress kReviewStrings{PCGObjectKind::program, 19, 0};

// A source "Live.PCG" for the export review, opened where it lies:
// - program 17/5 "Piano" (HD-1, one oscillator): switch 1 selects OSC 2's source on PROG, so its own Tone
// Adjust can
//   change the samples and switching it off keeps the sound (offset kProgramSwitch);
// - program 17/6 "Pad" (HD-1) and program 17/7 "Choir" (HD-1, playing one multisample of EXs library 3);
// - combi 7/0 "Layer": timbres 2 and 10 play 17/6 on "INT" with switch 1 assigned to OSC 1's source,
//   off with value 3 (safe); timbre 4 plays 17/6 muted and timbre 5 plays it with status 0;
// - program 19/0 "Strings" (EXi, STR-1): knob 1 selects its PCM bank (offset kEXiKnob), never safe;
// - set list 0: slot 0 plays combi 7/0, slot 1 program 17/5, slot 2 program 17/7, slot 3 program 19/0.
// Every record carries readable common settings.
struct ReviewSource {
    static constexpr std::int64_t kProgramSwitch = 2'602;
    static constexpr std::int64_t kTimbreSwitchOffset = 86; // switch 1 inside a timbre block
    static constexpr std::int64_t kEXsLibrary = 3;
    static constexpr std::int64_t kEXiKnob = 2'586;
    static std::int64_t timbreSwitch(int timbre) { return 4'802 + 188 * timbre + kTimbreSwitchOffset; }

    TemporaryDirectory folder;
    PCGFixture pcg;
    SourceVersion source;

    ReviewSource();

    // The set-list slot of the written source as a draft slot (a new id).
    DraftSlot slot(int index) { return pcg.draftSlot(source.id, 0, index); }
    // A project of this source with one set list "Live" holding `slots` at their indexes.
    KronosProject project(std::vector<DraftSlot> slots) const;
    // The tone case id of an owner of this source.
    std::string caseID(const PCGObjectAddress& owner, int timbre) const;
};

} // namespace tessaro::test
