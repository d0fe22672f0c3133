#pragma once

#include "Document/EXiToneDisable.h"
#include "PCG/PCGObjectAddress.h"
#include "PCG/SoundEffectOverride.h"
#include "PCG/SoundParameterChange.h"
#include "Support/Bytes.h"
#include "Support/UUID.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

namespace tessaro {

struct KronosProject;

// The editable common part of one program or combi record: name, tempo, KARMA, the sixteen effect
// switches, master returns and volume, and the special edits added by export resolutions and library
// clean-up. An absent optional leaves that aspect of the record alone. Fields without an initial value
// are value-initialised; neutral() is the value the sound editor starts from.
struct SoundCommonSettings {
    static constexpr std::size_t kEffectSlotCount = 16;
    // Record offsets of the effect slots' on/off bytes (bit 6), slot order: the byte after each slot's
    // effect type byte.
    static constexpr std::array<std::size_t, kEffectSlotCount> effectOffsets{
        89,   163,  237, 311, 385, 459, 533, 607, 681, 755, 829, 903, // IFX 1–12
        977,  1045,                                                   // MFX 1–2
        1117, 1185};                                                  // TFX 1–2

    std::optional<std::string> nameOverride;
    std::int64_t tempo = 0; // beats per minute × 100, 4000–30000
    bool karmaEnabled = false;
    bool karmaLatch = false;
    std::vector<bool> effectsEnabled;        // 16 entries, slot order
    std::vector<std::int64_t> masterReturns; // 2 entries, 0–127
    // HD-1 zones to switch off: zone z is zone z mod 8 of oscillator z div 8, 0–15.
    std::optional<std::vector<std::int64_t>> disabledSampleZones;
    // EXi sample references to switch off: v is reference v mod 4 of EXi slot v div 4, 0–7.
    std::optional<std::vector<std::int64_t>> disabledEXiSampleZones;
    std::optional<std::vector<std::int64_t>> frozenToneOffsets; // record offsets of Tone Adjust controls
    std::optional<std::vector<std::int64_t>> forcedToneOffsets;
    std::optional<bool> disabledDrumTrack;
    std::optional<std::vector<EXiToneDisable>> forcedEXiTone;          // at most 16
    std::optional<std::vector<SoundParameterChange>> parameterChanges; // at most 8,192
    std::optional<std::vector<SoundEffectOverride>> effectOverrides;   // at most 16
    std::int64_t masterVolume = 0;                                     // 0–127

    // Tempo 120.00 BPM, KARMA off, every effect on, returns and volume 127, every optional absent.
    static const SoundCommonSettings& neutral();

    // The settings a 4,960-byte program or 7,810-byte combi record carries now, every optional absent.
    // A record of another length, or one whose tempo, returns or volume lie outside the ranges above,
    // fails with SoundEditError invalidSettings; for a value out of range its sentence names the setting
    // and the value stored.
    static SoundCommonSettings read(ByteView record);
    // Fails as read() does, without building the settings: for checks that keep nothing of the record,
    // which then read only the few bytes that can be out of range.
    static void checkReadable(ByteView record);
    // read() of the record of sound `address` of project source `source`: a refusal also names the sound,
    // its place and its file (SoundEditError::nameSound).
    static SoundCommonSettings readOf(ByteView record, const KronosProject& project, const UUID& source,
                                      const PCGObjectAddress& address);

    // Refuses settings outside the format with SoundEditError invalidSettings; a name that cannot be
    // written into a record gives DraftSlotEditError textNotRepresentable or outOfRange first. Tone
    // offsets, the drum-track switch and the content of parameter changes and EXi disables depend on the
    // record and are not checked here.
    void validate() const;

    // A copy of a 4,960-byte program or 7,810-byte combi record with the settings written in, in this
    // order: name, tempo, KARMA, effect switches, returns and volume, borrowed effect blocks, parameter
    // changes, drum track, tone freezes, EXi tone-adjust disables, switched-off HD-1 zones and EXi sample
    // references. Settings read from a record give that record back. Refusals are validate()'s, and
    // SoundEditError invalidSettings for another record length, a drum track or sample zones on a record
    // that has none (a combi, another oscillator mode) and EXi references of a slot that holds none; the
    // errors of the parameter catalog, the tone freeze and the EXi disables pass through. `record` itself
    // never changes.
    Bytes applying(ByteView record) const;
    // Refuses exactly what applying(record) refuses, without writing a copy where no setting depends on
    // the record's contents: checking a project's edits then reads only a few bytes of each record.
    void checkAppliesTo(ByteView record) const;

    bool operator==(const SoundCommonSettings&) const = default;

private:
    // applying() written into `edited`, whose memory is reused; `record` must not lie in it.
    void applyTo(ByteView record, Bytes& edited) const;
};

// JSON form keyed by the field names. "tempo", "karmaEnabled", "karmaLatch", "effectsEnabled",
// "masterReturns" and "masterVolume" are always written and required; the nine optionals are written only
// when present. Decoding does not validate.
void to_json(nlohmann::json& json, const SoundCommonSettings& settings);
void from_json(const nlohmann::json& json, SoundCommonSettings& settings);

} // namespace tessaro
