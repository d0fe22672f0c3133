/*
 * Checks the two judgements of TargetEmptySlots: whether a name counts as no name, and whether the
 * bytes of a record are neutral. Builder functions make a blank record of the right size and hand
 * it to an optional callback that alters a few bytes. Each row of the large table joins such a
 * builder with the kind to judge it as and the expected verdict, and one loop sends it to the
 * primary or the secondary check.
 */
#include "Target/TargetEmptySlots.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/PCGRecordFixture.h"
#include "Tests/Support/PCGSecondaryFixture.h"
#include "Tests/Support/SoundRecordFixture.h"

#include <functional>
#include <gtest/gtest.h>
#include <variant>

namespace tessaro {
namespace {

namespace record = test::PCGRecordFixture;
namespace secondary = test::PCGSecondaryFixture;

using test::PCGLayout::kCombiRecordBytes;
// Sizes of whole records. They matter to the verdict: a drum kit record one byte short is not
// neutral even when all its bytes are zero.
constexpr std::size_t kWaveSequenceBytes = 2216;
constexpr std::size_t kDrumKitBytes = 38424;

TEST(TargetEmptySlots, CountsBlankAndOhneNamenAsNoName) {
    for (const char* name : {"", "   \n", " oHNE nAMEN\t", "OHNE NAMEN", "Ohne Namen\r\n"}) {
        EXPECT_TRUE(TargetEmptySlots::unnamed(name)) << '"' << name << '"';
    }
    // Beyond ASCII: Unicode white space and line breaks are trimmed, other letters are not the name.
    for (const char* name : {"Ohne Namen\xC2\xA0", "\xE3\x80\x80ohne namen", "OHNE NAMEN\xC2\x85"}) {
        EXPECT_TRUE(TargetEmptySlots::unnamed(name)) << '"' << name << '"';
    }
    // Just the outer white space is forgiven: two spaces or a tab between the words make a
    // different name. The last one ends in 0xFF, which never occurs in UTF-8, and must not be
    // taken for the trimmed name.
    for (const char* name : {"Ohne Namen2", "Ohne  Namen", "Init", "x", "Ohne", "Ohne\tNamen", "\xC3\x96hne Namen",
                             "Ohne N\xC3\xA4men", "Ohne Namen\xC3\x9F", "OHNE NAMEN\xFF"}) {
        EXPECT_FALSE(TargetEmptySlots::unnamed(name)) << '"' << name << '"';
    }
}

// The engine matters for programs: without one, even a blank program is not neutral. For combis it
// makes no difference, as the row with an engine given shows.
struct Primary {
    PCGObjectKind kind;
    std::optional<PCGProgramEngine> engine;
};

struct NeutralCase {
    const char* what;
    // Called inside the loop, so each row gets a fresh record and no change leaks into another
    // row.
    std::function<Bytes()> build;
    // The type held here picks the check: Primary leads to primary(), a secondary kind to
    // secondary().
    std::variant<Primary, PCGSecondaryKind> as;
    bool neutral;
};

Bytes programRecord(const std::function<void(std::span<std::uint8_t>)>& change = {}) {
    Bytes bytes = record::blankProgram();
    // Calling an empty std::function throws bad_function_call, so the default argument has to be
    // tested first.
    if (change) {
        change(bytes);
    }
    return bytes;
}

Bytes exiProgram(const std::function<void(std::span<std::uint8_t>)>& change = {}) {
    return programRecord([&](std::span<std::uint8_t> bytes) {
        // The mode is set before the change runs, so a callback sees a complete EXi program and
        // may still override it.
        record::setOscillatorMode(bytes, 3);
        if (change) {
            change(bytes);
        }
    });
}

// All zeros are neutral for combis and drum kits, but not for wave sequences, which need the
// builder below.
Bytes zeros(std::size_t size, const std::function<void(std::span<std::uint8_t>)>& change = {}) {
    Bytes bytes(size, 0);
    if (change) {
        change(bytes);
    }
    return bytes;
}

Bytes waveSequenceRecord(const std::function<void(std::span<std::uint8_t>)>& change = {}) {
    return zeros(kWaveSequenceBytes, [&](std::span<std::uint8_t> bytes) {
        // All 64 steps get type 1, because a single step of another type makes the record count as
        // used.
        for (int step = 0; step < 64; ++step) {
            secondary::setWaveSequenceStepTypeByte(bytes, step, 1);
        }
        if (change) {
            change(bytes);
        }
    });
}

// The switch is the single bit 0x10. 0xEF is its complement, so the second callback sets every
// other bit of the byte and must leave the verdict neutral.
const auto drumTrackOn = [](std::span<std::uint8_t> bytes) { bytes[record::kDrumTrackSwitchOffset] = 0x10; };
const auto drumTrackByteOthers = [](std::span<std::uint8_t> bytes) {
    bytes[record::kDrumTrackSwitchOffset] = 0xEF;
};
// The same pair for KARMA: 0x80 is the switch and 0x7F all the remaining bits.
const auto karmaOn = [](std::span<std::uint8_t> bytes) {
    bytes[test::SoundRecordFixture::kKarmaOffset] = 0x80;
};
const auto karmaByteOthers = [](std::span<std::uint8_t> bytes) {
    bytes[test::SoundRecordFixture::kKarmaOffset] = 0x7F;
};

const Primary hd1Primary{PCGObjectKind::program, PCGProgramEngine::hd1};
const Primary exiPrimary{PCGObjectKind::program, PCGProgramEngine::exi};
const Primary noEngine{PCGObjectKind::program, std::nullopt};
const Primary combiPrimary{PCGObjectKind::combi, std::nullopt};

TEST(TargetEmptySlots, JudgesNeutralRecordsOfEveryKind) {
    // The oscillator mode has to fit the engine: HD-1 programs pass in mode 1 and fail in modes 2
    // and 3, while EXi programs pass in mode 3 and fail in mode 1. A zone byte of 0x01 counts as
    // on, but 0xFC does not, because its two lowest bits are clear. Rows that judge a record as
    // another kind fail on its size.
    const std::vector<NeutralCase> cases = {
        {"HD-1 blank, one oscillator", [] { return programRecord(); }, hd1Primary, true},
        {"HD-1 two oscillators",
         [] { return programRecord([](auto b) { record::setOscillatorMode(b, 1); }); }, hd1Primary, true},
        {"HD-1 oscillator mode 2",
         [] { return programRecord([](auto b) { record::setOscillatorMode(b, 2); }); }, hd1Primary, false},
        {"HD-1 oscillator mode 3", [] { return exiProgram(); }, hd1Primary, false},
        {"HD-1 last zone of oscillator 2 on",
         [] { return programRecord([](auto b) { b[record::zoneOffset(1, 7)] = 0x01; }); }, hd1Primary, false},
        {"HD-1 zone byte without mode bits",
         [] { return programRecord([](auto b) { b[record::zoneOffset(0, 0)] = 0xFC; }); }, hd1Primary, true},
        {"HD-1 Tone Adjust switching the multisample of a missing oscillator",
         [] {
             // No zone byte is touched here; the Tone Adjust assignment alone must cost the record
             // its neutrality.
             return programRecord(
                 [](auto b) { record::setProgramToneAdjust(b, 0, record::assignment(53, 1)); });
         },
         hd1Primary, false},
        {"HD-1 drum track on", [] { return programRecord(drumTrackOn); }, hd1Primary, false},
        {"HD-1 KARMA on", [] { return programRecord(karmaOn); }, hd1Primary, false},
        {"HD-1 other bits of both switch bytes",
         [] {
             return programRecord([](auto b) {
                 drumTrackByteOthers(b);
                 karmaByteOthers(b);
             });
         },
         hd1Primary, true},
        {"program without engine", [] { return programRecord(); }, noEngine, false},
        {"program one byte short", [] { return zeros(4959); }, hd1Primary, false},
        {"combi record as program", [] { return zeros(kCombiRecordBytes); }, hd1Primary, false},
        {"EXi blank in EXi mode", [] { return exiProgram(); }, exiPrimary, true},
        {"EXi oscillator mode 1",
         [] { return programRecord([](auto b) { record::setOscillatorMode(b, 1); }); }, exiPrimary, false},
        {"EXi second slot holds an instrument",
         [] { return exiProgram([](auto b) { record::setEXiInstrument(b, 1, 4); }); }, exiPrimary, false},
        {"EXi first slot holds an instrument",
         [] { return exiProgram([](auto b) { record::setEXiInstrument(b, 0, 1); }); }, exiPrimary, false},
        {"EXi KARMA on", [] { return exiProgram(karmaOn); }, exiPrimary, false},
        {"combi blank", [] { return zeros(kCombiRecordBytes); }, combiPrimary, true},
        {"combi blank with an engine given", [] { return zeros(kCombiRecordBytes); },
         Primary{PCGObjectKind::combi, PCGProgramEngine::exi}, true},
        {"combi timbres Off with low status bits",
         [] {
             return zeros(kCombiRecordBytes, [](auto b) {
                 for (int timbre = 0; timbre < 16; ++timbre) {
                     // 0x1F sets the five low bits in all 16 timbres and leaves the top three
                     // clear. The combi must stay neutral, so comparing the whole byte with zero
                     // would be wrong.
                     record::timbreBlock(b, timbre)[2] = 0x1F;
                 }
             });
         },
         combiPrimary, true},
        {"combi last timbre INT",
         [] { return zeros(kCombiRecordBytes, [](auto b) { record::setTimbre(b, 15, {.status = 1}); }); },
         combiPrimary, false},
        {"combi first timbre EX2",
         [] { return zeros(kCombiRecordBytes, [](auto b) { record::setTimbre(b, 0, {.status = 4}); }); },
         combiPrimary, false},
        {"combi drum track bit", [] { return zeros(kCombiRecordBytes, drumTrackOn); }, combiPrimary, false},
        {"combi KARMA on", [] { return zeros(kCombiRecordBytes, karmaOn); }, combiPrimary, false},
        {"program record as combi", [] { return programRecord(); }, combiPrimary, false},
        {"drum kit of zeros", [] { return zeros(kDrumKitBytes); }, PCGSecondaryKind::drumKit, true},
        {"drum kit last entry on",
         [] { return zeros(kDrumKitBytes, [](auto b) { b[secondary::drumKitEntryOffset(127, 7)] = 0x01; }); },
         PCGSecondaryKind::drumKit, false},
        {"drum kit entry byte without bit 0",
         [] { return zeros(kDrumKitBytes, [](auto b) { b[secondary::drumKitEntryOffset(0, 0)] = 0xFE; }); },
         PCGSecondaryKind::drumKit, true},
        {"drum kit one byte short", [] { return zeros(kDrumKitBytes - 1); }, PCGSecondaryKind::drumKit,
         false},
        {"wave sequence of zeros", [] { return zeros(kWaveSequenceBytes); }, PCGSecondaryKind::waveSequence,
         false},
        {"wave sequence every step mode 1", [] { return waveSequenceRecord(); },
         PCGSecondaryKind::waveSequence, true},
        {"wave sequence mode 1 with high bits",
         [] {
             // 0xFD ends in the bits 01, so the step still has mode 1 once the higher bits are
             // masked off.
             return waveSequenceRecord([](auto b) { secondary::setWaveSequenceStepTypeByte(b, 0, 0xFD); });
         },
         PCGSecondaryKind::waveSequence, true},
        {"wave sequence last step mode 2",
         [] { return waveSequenceRecord([](auto b) { secondary::setWaveSequenceStepTypeByte(b, 63, 2); }); },
         PCGSecondaryKind::waveSequence, false},
        {"drum kit as wave sequence", [] { return zeros(kDrumKitBytes); }, PCGSecondaryKind::waveSequence,
         false},
    };
    for (const NeutralCase& row : cases) {
        const Bytes bytes = row.build();
        const bool neutral = std::visit(
            [&](const auto& as) {
                // The branch has to be resolved at compile time: visit instantiates the lambda for
                // both alternatives, and a secondary kind has no kind or engine member to read.
                if constexpr (std::is_same_v<std::decay_t<decltype(as)>, Primary>) {
                    return TargetEmptySlots::primary(bytes, as.kind, as.engine);
                } else {
                    return TargetEmptySlots::secondary(bytes, as);
                }
            },
            row.as);
        EXPECT_EQ(neutral, row.neutral) << row.what;
    }
}

} // namespace
} // namespace tessaro
