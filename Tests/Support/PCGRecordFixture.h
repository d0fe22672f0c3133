#pragma once

#include "Support/Bytes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace tessaro::test {

// Combi timbres, program zones, Tone Adjust entries and EXi slots, written into the record spans that
// PCGFixture::combiRecord and programRecord give (or into a bare record). The layout is written down here
// on its own so that a wrong constant in a reader cannot hide behind the same constant in its fixture.
namespace PCGRecordFixture {

// Combi record: 16 timbre blocks fill its end.
inline constexpr std::size_t kTimbreBlocksOffset = 4802;
inline constexpr std::size_t kTimbreBlockBytes = 188;
inline constexpr std::size_t kTimbreToneAdjustOffset = 54; // 33 entries of 4 bytes
// The Tone Adjust entry of switch 1: knobs are entries 0–7, switches 8–23, sliders 24–32.
inline constexpr int kToneAdjustSwitch1 = 8;

// Program and combi records: the drum-track switch is bit 4 of this byte (KARMA's is SoundRecordFixture's).
inline constexpr std::size_t kDrumTrackSwitchOffset = 1295;

// Program record.
inline constexpr std::size_t kOscillatorsOffset = 2774;
inline constexpr std::size_t kOscillatorBytes = 466;
inline constexpr std::size_t kZoneBytes = 22;
inline constexpr std::size_t kEXiSlotsOffset = 2857;
inline constexpr std::size_t kEXiSlotBytes = 1052;

// A timbre as the instrument stores it. The defaults decode: an unmuted timbre on MIDI channel 1 over the
// whole keyboard, status Off.
struct FixtureTimbre {
    int programIndex = 0;   // byte 0
    int programBankID = 0;  // byte 1
    int status = 0;         // byte 2 bits 5–7
    int midiChannel = 0;    // byte 2 bits 0–4: the channel code
    bool muted = false;     // byte 34 bit 7
    int volume = 127;       // byte 5
    int transpose = 0;      // byte 7, two's complement
    int pan = 64;           // byte 14
    int keyLow = 0;         // byte 38
    int keyHigh = 127;      // byte 37
    int velocityLow = 1;    // byte 41; 0 makes the block undecodable
    int velocityHigh = 127; // byte 40
};

// Offset of timbre `timbre` (0–15) in a combi record, and its block.
std::size_t timbreBlockOffset(int timbre);
std::span<std::uint8_t> timbreBlock(std::span<std::uint8_t> combiRecord, int timbre);
// Writes every field of FixtureTimbre (masked to its bits) and leaves the block's other bytes alone.
void setTimbre(std::span<std::uint8_t> combiRecord, int timbre, const FixtureTimbre& values);
// Writes a timbre's bus byte 29: the bus code in bits 0–4, the drum-kit bus switch in bit 7.
void setTimbreBus(std::span<std::uint8_t> combiRecord, int timbre, int busCode, bool drumKitBus = false);

// The output routing of insert effect `slot` (0–11, IFX 1–12) of a program or combi record, written as
// given (masked to its bits): chain flag bit 7 of byte 89 + 74·slot, chain target bits 0–3 of byte 90,
// output pan byte 92, output code bits 0–3 of byte 93; other bits of those bytes kept.
struct FixtureEffectRouting {
    bool chained = false;
    int chainTarget = 0; // IFX 1–12 it feeds
    int outputCode = 0;
    int pan = 64;
};
void setEffectRouting(std::span<std::uint8_t> record, int slot, const FixtureEffectRouting& routing);

// Effect slot `slot` (0–15: IFX 1–12, MFX 1–2, TFX 1–2) of a program or combi record holds effect type
// `type`: byte 88 + 74·slot for the insert effects, 976, 1044, 1116 and 1184 for the others.
std::size_t effectTypeOffset(int slot);
void setEffectType(std::span<std::uint8_t> record, int slot, int type);
// The FX-control/REC send of insert effect `slot` (0–11): bits 4–5 of byte 93 + 74·slot, others kept.
void setEffectSend(std::span<std::uint8_t> record, int slot, int send);
// Combi audio inputs: bit 0 of this byte makes them follow the global settings; the bus byte of input i
// (0–5) lies at kAudioInputBusOffset + 6·i.
inline constexpr std::size_t kGlobalAudioInputsOffset = 1255;
inline constexpr std::size_t kAudioInputBusOffset = 1260;
// Program record: bits 0–4 the bus into its insert effects, bits 5–6 an FX-control send ahead of them,
// bit 7 drum-kit routing per key.
inline constexpr std::size_t kProgramBusOffset = 2565;
// Writes the four bytes of Tone Adjust entry `entry` (0–32) of a timbre block.
void setTimbreToneAdjust(std::span<std::uint8_t> block, int entry, const std::array<std::uint8_t, 4>& bytes);

// A Tone Adjust assignment byte: parameter 0–127 in bits 0–6, the oscillator or EXi slot in bit 7.
std::uint8_t assignment(int parameter, int target = 0);

// A program record of zeros, 4,960 bytes.
Bytes blankProgram();

// Offset of zone `zone` (0–7) of oscillator `oscillator` (0–1) in a program record.
std::size_t zoneOffset(int oscillator, int zone);
// Writes the zone's mode into bits 0–1 of its first byte, the bank identity (32 lower-case hex digits)
// and the number, low byte first.
void setZone(std::span<std::uint8_t> program, int oscillator, int zone, int mode, std::string_view bankHex,
             std::uint16_t number);
// Writes all 22 bytes of a zone.
void setZoneBytes(std::span<std::uint8_t> program, int oscillator, int zone,
                  const std::array<std::uint8_t, 22>& bytes);

void setOscillatorMode(std::span<std::uint8_t> program, int mode); // the whole byte 2,558
void setDrumPattern(std::span<std::uint8_t> program, std::uint16_t number, bool user);
void setKarmaGE(std::span<std::uint8_t> program, std::uint16_t number);
void setDrumTrackProgram(std::span<std::uint8_t> program, int bankID, int index);

// Offset of program Tone Adjust entry `entry` (0–32): entries 0–7 and 24–32 are 2 bytes wide, 8–23 are 4.
std::size_t programToneAdjustOffset(int entry);
// Writes the assignment byte of a program entry and, for a 4-byte entry, its bytes 2 and 3; asking for
// bytes 2 and 3 of a narrow entry throws std::invalid_argument.
void setProgramToneAdjust(std::span<std::uint8_t> program, int entry, std::uint8_t assignmentByte,
                          std::uint8_t byte2 = 0, std::uint8_t byte3 = 0);

// EXi slots (0–1) of a program record.
void setEXiInstrument(std::span<std::uint8_t> program, int slot, std::uint8_t type);
// Slot bytes 51–52, low byte first: the piano type of type 8, checked bits of type 9.
void setEXiTypeDetail(std::span<std::uint8_t> program, int slot, std::uint16_t value);
// Record offset of the byte where the slot's sample bit stream begins (its mask byte): slot offset 592
// for type 4, 518 for type 7. The slot's type must be set first; another type throws std::invalid_argument.
std::size_t exiStreamOffset(std::span<const std::uint8_t> program, int slot);
// Makes reference `reference` (0–3) of the slot present: sets its mask bit and writes the 16 identity
// bytes and the 14-bit number into the bit stream, bits counted from the least significant upward.
void setEXiSample(std::span<std::uint8_t> program, int slot, int reference, std::string_view bankHex,
                  std::uint16_t number);

// KARMA module `module` (0–3; programs have module 0 only) of a program or combi record: its GE number
// (2048 and above a user GE) and the waveform send filter (bit 7 of the module's byte 19), other bits of
// that byte kept.
void setKarmaModule(std::span<std::uint8_t> record, int module, std::uint16_t ge, bool waveformSend);

} // namespace PCGRecordFixture

} // namespace tessaro::test
