#pragma once

#include "Tests/Support/PCGFixture.h"

#include <cstddef>
#include <filesystem>

namespace tessaro::test {

// Record offsets the empty-target fixtures touch, written down here on their own.
namespace EmptyTargetLayout {
inline constexpr std::size_t kOscillatorMode = 2558;
inline constexpr std::size_t kFirstEXiType = 2857;
inline constexpr std::size_t kSecondEXiType = 3909;
inline constexpr std::size_t kMasterVolume = 1188;
inline constexpr std::size_t kKarma = 1306; // bit 7 on
inline constexpr std::size_t kTempo = 1304; // 16 bits, low byte first
inline constexpr std::size_t kFirstZone = 2774;
inline constexpr std::size_t kTimbreStatus = 4804; // timbre 0, bits 5–7
inline constexpr std::size_t kDrumKitFirstLayer = 24;
inline constexpr std::size_t kWaveSequenceFirstStep = 40;
inline constexpr std::size_t kDivisionBytes = 44;
} // namespace EmptyTargetLayout

// A source an empty target base can be made from: internal program bank 0, combi bank 0 and preset
// drum-kit and wave-sequence banks; HD-1 bank 17 (code 0x20000), EXi bank 18 (0x20001) whose programs 0–2
// use a second EXi and whose program 3 is an AL-1 program; combi bank 7, wave-sequence and drum-kit user
// bank 1 (0x20000); a "GLB1", a 44-byte "DIV1" whose masks show every bank (internal ones too) and a
// drum-pattern chunk holding one user pattern. The template records are loud: master volume, KARMA,
// timbres on, sample references in zones, steps and layers.
PCGFixture emptyTargetSource();

// A project document in `projectFolder` flagged emptyTarget whose only source is emptyTargetSource(),
// written as "Source.PCG" into `sourceFolder` and opened there, with one set list "Mein Set". Returns the
// document's path.
std::filesystem::path writeEmptyTargetProject(const std::filesystem::path& sourceFolder,
                                              const std::filesystem::path& projectFolder);

// A valid 44-byte "DIV1" payload whose masks name the banks of emptyTargetSource(), internal ones included.
Bytes emptyTargetDivision();

} // namespace tessaro::test
