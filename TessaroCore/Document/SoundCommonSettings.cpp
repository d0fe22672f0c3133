/*
 * Moves the common settings between a program or combi record, a settings object and JSON. Reading
 * passes through checkReadable() before any field is filled. Writing ends in applyTo(), which
 * validates first and then edits a copy in a fixed order, so that later steps act on the results
 * of earlier ones. applying() hands that copy out, while checkAppliesTo() needs only the errors it
 * may raise. The record passed in is not modified.
 */
#include "Document/SoundCommonSettings.h"

#include "Document/KronosProject.h"
#include "Document/ProjectSoundName.h"
#include "Document/ToneSelectionFreeze.h"
#include "PCG/PCGBankLabels.h"
#include "PCG/PCGProgramLayout.h"
#include "PCG/PCGProgramReader.h"
#include "PCG/SoundEditError.h"
#include "PCG/SoundParameterCatalog.h"
#include "Support/JSONCoding.h"

#include <algorithm>
#include <bitset>
#include <filesystem>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace tessaro {

namespace {

// Where the common settings lie in program and combi records alike.
constexpr std::size_t kMasterReturnOffsets[] = {1048, 1049};
constexpr std::size_t kMasterVolumeOffset = 1188;
constexpr std::size_t kTempoOffset = 1304; // 16 bits, low byte first
constexpr std::size_t kKarmaOffset = 1306;
constexpr std::uint8_t kKarmaOnBit = 0x80;
constexpr std::uint8_t kKarmaLatchBit = 0x40;
// Has the same value as the KARMA latch bit but belongs to the effect slots' switch bytes.
constexpr std::uint8_t kEffectOnBit = 0x40;

constexpr std::int64_t kLowestTempo = 4000;
constexpr std::int64_t kHighestTempo = 30000;
constexpr std::int64_t kNeutralTempo = 12000;
constexpr std::int64_t kHighestLevel = 127;
constexpr std::size_t kMasterReturnCount = 2;
// This count and the next are exclusive upper bounds for distinctBelow(): zones run 0–15, EXi
// references 0–7.
constexpr std::size_t kHD1ZoneCount = 16;     // 2 oscillators × 8 zones
constexpr std::size_t kEXiReferenceCount = 8; // 2 EXi slots × 4 sample references
constexpr std::size_t kMaximumParameterChanges = 8192;
constexpr std::size_t kMaximumEffectOverrides = 16;
constexpr std::size_t kMaximumEXiToneDisables = 16;

// Program records only.
constexpr std::size_t kDrumTrackSwitchOffset = 1295;
constexpr std::uint8_t kDrumTrackOnBit = 0x10;
using PCGProgramLayout::kDrumTrackBankOffset;
using PCGProgramLayout::kDrumTrackIndexOffset;
constexpr std::uint8_t kDrumTrackOffBank = 6; // bank 6, index 0: no program of the file
using PCGProgramLayout::kDoubleOscillatorMode;
using PCGProgramLayout::kEXiOscillatorMode;
using PCGProgramLayout::kEXiSlotBytes;
using PCGProgramLayout::kEXiSlotsOffset; // the slot's instrument type byte first
using PCGProgramLayout::kOscillatorModeMask;
using PCGProgramLayout::kOscillatorModeOffset;
using PCGProgramLayout::kSingleOscillatorMode;
using PCGProgramLayout::kZoneModeMask;                   // 0 switches the zone off
constexpr std::size_t kEXiReferenceSwitchesOffset = 592; // in the slot, bits 0–3: one per sample reference
constexpr std::uint8_t kEXiSampleInstrument = 4;
constexpr std::int64_t kEXiReferencesPerSlot = 4;

// The error raised here names no setting. Where the user can be told which stored value is wrong,
// checkReadable() throws its own error instead.
void requireCommonSetting(bool condition) {
    if (!condition) {
        throw SoundEditError::invalidSettings();
    }
}

bool isRecordSize(std::size_t size) {
    return size == SoundParameterCatalog::kProgramRecordBytes ||
           size == SoundParameterCatalog::kCombiRecordBytes;
}

bool isLevel(std::int64_t value) {
    return value >= 0 && value <= kHighestLevel;
}

// Every value below `count`, none twice.
template <std::size_t Count>
bool distinctBelow(const std::optional<std::vector<std::int64_t>>& values) {
    // An absent list asks for nothing, so it passes.
    if (!values) {
        return true;
    }
    std::bitset<Count> seen;
    for (const std::int64_t value : *values) {
        // The range tests must come before seen.test(): a negative value cast to size_t becomes
        // huge, and bitset::test throws std::out_of_range for a position past its size. With Count
        // 16, {3, 16} fails on 16 and {3, 3} fails on the second 3.
        if (value < 0 || value >= static_cast<std::int64_t>(Count) ||
            seen.test(static_cast<std::size_t>(value))) {
            return false;
        }
        seen.set(static_cast<std::size_t>(value));
    }
    return true;
}

template <typename T>
std::size_t countOf(const std::optional<std::vector<T>>& list) {
    // An absent list counts as zero entries and so meets any upper limit in validate().
    return list ? list->size() : 0;
}

std::optional<std::vector<std::int64_t>> optionalIntegerList(const nlohmann::json& json,
                                                             std::string_view key) {
    const nlohmann::json* member = JSONCoding::optionalMember(json, key);
    // A missing member stays nullopt instead of becoming an empty list, because the two compare as
    // different and disabledEXiSampleZones is treated differently when present but empty.
    return member == nullptr ? std::nullopt : std::optional(JSONCoding::integerList(*member));
}

// Both vectors and the two numbers must be filled here: a default-constructed settings object has
// tempo 0 and empty vectors, which validate() refuses.
SoundCommonSettings makeNeutral() {
    SoundCommonSettings settings;
    settings.tempo = kNeutralTempo;
    settings.effectsEnabled.assign(SoundCommonSettings::kEffectSlotCount, true);
    settings.masterReturns.assign(kMasterReturnCount, kHighestLevel);
    settings.masterVolume = kHighestLevel;
    return settings;
}

// Each switch byte follows its slot's effect type byte.
constexpr bool switchesFollowTypeBytes() {
    for (std::size_t slot = 0; slot < SoundCommonSettings::kEffectSlotCount; ++slot) {
        if (SoundCommonSettings::effectOffsets[slot] != SoundParameterCatalog::effectTypeOffsets[slot] + 1) {
            return false;
        }
    }
    return true;
}
// Equal counts keep the loop above within both tables. The second assertion stops the build if one
// offset table is moved without the other: slot 0 has its switch at 89, so its type byte must be
// at 88.
static_assert(SoundParameterCatalog::kEffectSlotCount == SoundCommonSettings::kEffectSlotCount);
static_assert(switchesFollowTypeBytes());

int oscillatorMode(ByteView record) {
    return record[kOscillatorModeOffset] & kOscillatorModeMask;
}

// The span points into the caller's list, so it must not outlive the settings object that holds
// it.
std::span<const std::int64_t> listOrNone(const std::optional<std::vector<std::int64_t>>& list) {
    return list ? std::span<const std::int64_t>(*list) : std::span<const std::int64_t>();
}

// The offsets used here have this meaning in program records only, so a combi is refused before
// anything is written. Besides clearing the switch bit, the stored bank and index are replaced, so
// the record no longer refers to its former drum track program.
void switchDrumTrackOff(Bytes& record) {
    requireCommonSetting(record.size() == SoundParameterCatalog::kProgramRecordBytes);
    record[kDrumTrackSwitchOffset] &= static_cast<std::uint8_t>(~kDrumTrackOnBit);
    record[kDrumTrackIndexOffset] = 0;
    record[kDrumTrackBankOffset] = kDrumTrackOffBank;
}

// Expects zones already limited to 0–15 by validate(). Only the single and double oscillator modes
// have these zones, so an EXi program is refused here.
void switchZonesOff(Bytes& record, const std::vector<std::int64_t>& zones) {
    requireCommonSetting(record.size() == SoundParameterCatalog::kProgramRecordBytes);
    const int mode = oscillatorMode(record);
    requireCommonSetting(mode == kSingleOscillatorMode || mode == kDoubleOscillatorMode);
    const auto zonesPerOscillator = static_cast<std::int64_t>(PCGProgramReader::kZonesPerOscillator);
    for (const std::int64_t zone : zones) {
        // A single-oscillator program has only zones 0–7; 8–15 belong to the second oscillator.
        requireCommonSetting(mode == kDoubleOscillatorMode || zone < zonesPerOscillator);
        // Zone 10 becomes oscillator 10 / 8 = 1 and zone 10 % 8 = 2, both counted from 0.
        const std::size_t offset =
            PCGProgramReader::zoneOffset(static_cast<std::size_t>(zone / zonesPerOscillator),
                                         static_cast<std::size_t>(zone % zonesPerOscillator));
        // Clears only the mode bits; the byte's other bits keep their values.
        record[offset] &= static_cast<std::uint8_t>(~kZoneModeMask);
    }
}

// Both the record as given and the working copy must be an EXi program whose slot holds sample references.
void switchEXiReferencesOff(Bytes& record, ByteView given, const std::vector<std::int64_t>& references) {
    // Checked outside the loop, so an empty list is refused on a combi too.
    requireCommonSetting(record.size() == SoundParameterCatalog::kProgramRecordBytes);
    for (const std::int64_t reference : references) {
        const std::size_t slot =
            kEXiSlotsOffset + kEXiSlotBytes * static_cast<std::size_t>(reference / kEXiReferencesPerSlot);
        // Parameter changes have already been written into the working copy and may have altered
        // the oscillator mode or the slot's instrument. Testing both records keeps the bit below
        // from being cleared in a slot that held something else before or holds something else
        // now.
        requireCommonSetting(oscillatorMode(given) == kEXiOscillatorMode &&
                             oscillatorMode(record) == kEXiOscillatorMode &&
                             given[slot] == kEXiSampleInstrument && record[slot] == kEXiSampleInstrument);
        // Reference 6 lies in slot 6 / 4 = 1 at bit 6 % 4 = 2, so the mask is ~4 and the slot's
        // other three references stay as they are.
        record[slot + kEXiReferenceSwitchesOffset] &=
            static_cast<std::uint8_t>(~(1U << (reference % kEXiReferencesPerSlot)));
    }
}

} // namespace

const SoundCommonSettings& SoundCommonSettings::neutral() {
    // Built once on the first call; C++ makes this initialisation thread-safe. Callers share the
    // one constant object.
    static const SoundCommonSettings value = makeNeutral();
    return value;
}

void SoundCommonSettings::checkReadable(ByteView record) {
    // Must come first: the fixed offsets below reach byte 1305 and are read without a further
    // length check.
    requireCommonSetting(isRecordSize(record.size()));
    // What a record holds out of range is said setting by setting: that is what the user can look for.
    using StoredSetting = SoundEditError::StoredSetting;
    // The bytes are promoted to int, so the sum cannot overflow. The pair 224, 46 gives 224 + 256
    // × 46 = 12000, which is 120.00 BPM.
    const std::int64_t tempo = record[kTempoOffset] + 256 * record[kTempoOffset + 1];
    if (tempo < kLowestTempo || tempo > kHighestTempo) {
        throw SoundEditError::storedSettingOutOfRange(StoredSetting::tempo, tempo);
    }
    for (std::size_t index = 0; index < kMasterReturnCount; ++index) {
        // A stored byte can hold up to 255, but a level ends at 127, so the upper half of the
        // byte's range is refused.
        const std::int64_t level = record[kMasterReturnOffsets[index]];
        if (!isLevel(level)) {
            throw SoundEditError::storedSettingOutOfRange(
                index == 0 ? StoredSetting::masterReturn1 : StoredSetting::masterReturn2, level);
        }
    }
    if (!isLevel(record[kMasterVolumeOffset])) {
        throw SoundEditError::storedSettingOutOfRange(StoredSetting::masterVolume,
                                                      record[kMasterVolumeOffset]);
    }
}

SoundCommonSettings SoundCommonSettings::read(ByteView record) {
    // Gives the more precise error for a bad stored value before validate() could raise the
    // general one.
    checkReadable(record);
    SoundCommonSettings settings;
    settings.effectsEnabled.reserve(kEffectSlotCount);
    settings.masterReturns.reserve(kMasterReturnCount);
    settings.tempo = record[kTempoOffset] + 256 * record[kTempoOffset + 1];
    settings.karmaEnabled = (record[kKarmaOffset] & kKarmaOnBit) != 0;
    settings.karmaLatch = (record[kKarmaOffset] & kKarmaLatchBit) != 0;
    // Slot order matters: entry n of effectsEnabled is written back through entry n of the same
    // offset table.
    for (const std::size_t offset : effectOffsets) {
        settings.effectsEnabled.push_back((record[offset] & kEffectOnBit) != 0);
    }
    for (const std::size_t offset : kMasterReturnOffsets) {
        settings.masterReturns.push_back(record[offset]);
    }
    settings.masterVolume = record[kMasterVolumeOffset];
    settings.validate();
    return settings;
}

SoundCommonSettings SoundCommonSettings::readOf(ByteView record, const KronosProject& project, const UUID& source,
                                                const PCGObjectAddress& address) {
    try {
        // Only SoundEditError is caught; other exceptions leave without the sound's name.
        return read(record);
    } catch (SoundEditError& error) {
        // Without a matching source in the project, or without a known PCG path, the error shows
        // the source's ID in place of a file name. Otherwise the folders are cut off and only the
        // last path part is shown.
        const auto version = std::ranges::find(project.sources, source, &SourceVersion::id);
        const std::string file = version != project.sources.end() && version->pcgLocationHint
                                     ? std::filesystem::path(*version->pcgLocationHint).filename().string()
                                     : source.toString();
        // The index is padded to three digits, so 7 reads as 007.
        error.nameSound(address.kind == PCGObjectKind::combi ? "Combi" : "Program",
                        fmt::format("{} {:03d}", PCGBankLabels::objectBankLabel(address.kind, address.bankID),
                                    address.index),
                        file);
        // Rethrows the same exception object, which was caught by reference, so the names just
        // added reach the caller.
        throw;
    }
}

void SoundCommonSettings::validate() const {
    // The encoded bytes are dropped; the call is made for the errors it throws on a name that
    // cannot be stored. It stands first so that such an error wins over the general ones below.
    if (nameOverride) {
        ProjectSoundName::encode(*nameOverride);
    }
    requireCommonSetting(distinctBelow<kEXiReferenceCount>(disabledEXiSampleZones));
    requireCommonSetting(distinctBelow<kHD1ZoneCount>(disabledSampleZones));
    requireCommonSetting(countOf(parameterChanges) <= kMaximumParameterChanges &&
                         countOf(effectOverrides) <= kMaximumEffectOverrides &&
                         countOf(forcedEXiTone) <= kMaximumEXiToneDisables);
    if (effectOverrides) {
        for (const SoundEffectOverride& effectOverride : *effectOverrides) {
            effectOverride.validate();
        }
    }
    requireCommonSetting(tempo >= kLowestTempo && tempo <= kHighestTempo);
    requireCommonSetting(effectsEnabled.size() == kEffectSlotCount);
    // The size test must stay in front, because it guards the two element accesses that follow it.
    requireCommonSetting(masterReturns.size() == kMasterReturnCount && isLevel(masterReturns[0]) &&
                         isLevel(masterReturns[1]));
    requireCommonSetting(isLevel(masterVolume));
}

Bytes SoundCommonSettings::applying(ByteView record) const {
    Bytes edited;
    applyTo(record, edited);
    return edited;
}

void SoundCommonSettings::checkAppliesTo(ByteView record) const {
    // The name, tempo, KARMA, effect switches, returns and volume lie at the same places of records of
    // either length and take any value validate() lets through; every other setting present, even an
    // empty list, is checked against the record by writing it.
    const bool readsRecord = effectOverrides || parameterChanges || disabledDrumTrack.value_or(false) ||
                             !listOrNone(frozenToneOffsets).empty() || !listOrNone(forcedToneOffsets).empty() ||
                             forcedEXiTone || (disabledSampleZones && !disabledSampleZones->empty()) ||
                             disabledEXiSampleZones;
    // Shortcut for settings that fit any record of a valid length. It makes the same two checks,
    // in the same order, that open applyTo(), so both paths refuse with the same error.
    if (!readsRecord) {
        validate();
        requireCommonSetting(isRecordSize(record.size()));
        return;
    }
    // The buffer lives on between calls on one thread, so checking many records need not allocate
    // a new one each time. Its old contents do not matter, since applyTo() overwrites them with
    // the record. The result is not used; only an exception counts.
    thread_local Bytes edited;
    applyTo(record, edited);
}

void SoundCommonSettings::applyTo(ByteView record, Bytes& edited) const {
    // Both checks run before the buffer is touched. The writes below rely on them: the vectors
    // have their full length, and the numbers fit their bytes.
    validate();
    requireCommonSetting(isRecordSize(record.size()));
    edited.assign(record.begin(), record.end());
    if (nameOverride) {
        const Bytes name = ProjectSoundName::encode(*nameOverride);
        // The name lies at the start of the record in both kinds; exactly as many bytes are
        // replaced as encode() returned.
        std::copy(name.begin(), name.end(), edited.begin());
    }
    // The tempo 12000 is stored as 12000 % 256 = 224, then 12000 / 256 = 46. The upper limit of
    // 30000 gives a high byte of 117, so neither cast loses anything.
    edited[kTempoOffset] = static_cast<std::uint8_t>(tempo % 256);
    edited[kTempoOffset + 1] = static_cast<std::uint8_t>(tempo / 256);
    // Both KARMA bits are cleared and then set anew, which lets a setting turn them off as well as
    // on; the other six bits come from the record.
    edited[kKarmaOffset] =
        static_cast<std::uint8_t>((edited[kKarmaOffset] & ~(kKarmaOnBit | kKarmaLatchBit)) |
                                  (karmaEnabled ? kKarmaOnBit : 0) | (karmaLatch ? kKarmaLatchBit : 0));
    for (std::size_t slot = 0; slot < kEffectSlotCount; ++slot) {
        std::uint8_t& effect = edited[effectOffsets[slot]];
        effect = effectsEnabled[slot] ? static_cast<std::uint8_t>(effect | kEffectOnBit)
                                      : static_cast<std::uint8_t>(effect & ~kEffectOnBit);
    }
    for (std::size_t index = 0; index < kMasterReturnCount; ++index) {
        edited[kMasterReturnOffsets[index]] = static_cast<std::uint8_t>(masterReturns[index]);
    }
    edited[kMasterVolumeOffset] = static_cast<std::uint8_t>(masterVolume);
    // Overrides precede the parameter changes, so where both write the same byte the parameter
    // change stays. Both also follow the plain settings above and can overwrite them.
    if (effectOverrides) {
        SoundParameterCatalog::apply(std::span<const SoundEffectOverride>(*effectOverrides), edited);
    }
    if (parameterChanges) {
        SoundParameterCatalog::apply(std::span<const SoundParameterChange>(*parameterChanges), edited);
    }
    // A stored false acts like an absent value and does not switch a drum track on. The step
    // follows the parameter changes so that they cannot undo it.
    if (disabledDrumTrack.value_or(false)) {
        switchDrumTrackOff(edited);
    }
    // Without offsets to freeze or force the freeze would only copy the record once more.
    if (!listOrNone(frozenToneOffsets).empty() || !listOrNone(forcedToneOffsets).empty()) {
        // The freeze is checked against the working copy, not the given record, so it sees tone
        // controls as the parameter changes left them. It returns a new copy, which then replaces
        // the buffer.
        edited =
            ToneSelectionFreeze::apply(listOrNone(frozenToneOffsets), listOrNone(forcedToneOffsets), edited);
    }
    if (forcedEXiTone) {
        edited = EXiToneDisable::apply(*forcedEXiTone, edited);
    }
    // An empty list is skipped here, since switchZonesOff() would refuse a combi or an EXi program
    // even with nothing to switch off.
    if (disabledSampleZones && !disabledSampleZones->empty()) {
        switchZonesOff(edited, *disabledSampleZones);
    }
    // Tested for presence only: an empty list still goes through and still requires a program
    // record. The unedited record is passed along for the comparison with the working copy.
    if (disabledEXiSampleZones) {
        switchEXiReferencesOff(edited, record, *disabledEXiSampleZones);
    }
}

void to_json(nlohmann::json& json, const SoundCommonSettings& settings) {
    json = nlohmann::json{{"tempo", settings.tempo},
                          {"karmaEnabled", settings.karmaEnabled},
                          {"karmaLatch", settings.karmaLatch},
                          {"effectsEnabled", settings.effectsEnabled},
                          {"masterReturns", settings.masterReturns},
                          {"masterVolume", settings.masterVolume}};
    // The nine optional keys are added only when present, so an absent setting stays absent after
    // a round trip.
    JSONCoding::putOptional(json, "nameOverride", settings.nameOverride);
    JSONCoding::putOptional(json, "disabledSampleZones", settings.disabledSampleZones);
    JSONCoding::putOptional(json, "disabledEXiSampleZones", settings.disabledEXiSampleZones);
    JSONCoding::putOptional(json, "frozenToneOffsets", settings.frozenToneOffsets);
    JSONCoding::putOptional(json, "forcedToneOffsets", settings.forcedToneOffsets);
    JSONCoding::putOptional(json, "disabledDrumTrack", settings.disabledDrumTrack);
    JSONCoding::putOptional(json, "forcedEXiTone", settings.forcedEXiTone);
    JSONCoding::putOptional(json, "parameterChanges", settings.parameterChanges);
    JSONCoding::putOptional(json, "effectOverrides", settings.effectOverrides);
}

void from_json(const nlohmann::json& json, SoundCommonSettings& settings) {
    using namespace JSONCoding;
    // Fields are assigned whether or not an optional key is there, so values left in a reused
    // settings object do not survive. Ranges are left to validate().
    settings.nameOverride = optionalValue<std::string>(json, "nameOverride");
    settings.tempo = requiredInteger(json, "tempo");
    settings.karmaEnabled = requiredValue<bool>(json, "karmaEnabled");
    settings.karmaLatch = requiredValue<bool>(json, "karmaLatch");
    settings.effectsEnabled = requiredValue<std::vector<bool>>(json, "effectsEnabled");
    settings.masterReturns = integerList(required(json, "masterReturns"));
    settings.disabledSampleZones = optionalIntegerList(json, "disabledSampleZones");
    settings.disabledEXiSampleZones = optionalIntegerList(json, "disabledEXiSampleZones");
    settings.frozenToneOffsets = optionalIntegerList(json, "frozenToneOffsets");
    settings.forcedToneOffsets = optionalIntegerList(json, "forcedToneOffsets");
    settings.disabledDrumTrack = optionalValue<bool>(json, "disabledDrumTrack");
    settings.forcedEXiTone = optionalValue<std::vector<EXiToneDisable>>(json, "forcedEXiTone");
    settings.parameterChanges = optionalValue<std::vector<SoundParameterChange>>(json, "parameterChanges");
    settings.effectOverrides = optionalValue<std::vector<SoundEffectOverride>>(json, "effectOverrides");
    settings.masterVolume = requiredInteger(json, "masterVolume");
}

} // namespace tessaro
