#include "PCG/PCGProgramMetadata.h"

#include "PCG/PCGBankLookup.h"
#include "PCG/PCGProgramLayout.h"
#include "PCG/PCGProgramReader.h"
#include "PCG/PCGTimbreSettings.h"
#include "PCG/PCGToneAdjustLayout.h"
#include "Samples/SampleBankIdentity.h"
#include "Samples/SampleReadError.h"

#include <algorithm>
#include <array>
#include <optional>
#include <stdexcept>

namespace tessaro {

namespace {

using PCGProgramReader::kRecordBytes;

// Record facts.
constexpr std::size_t kDrumPatternOffset = 1292; // 16 bits, low byte first
constexpr std::size_t kDrumPatternUserOffset = 1294;
constexpr std::uint8_t kUserPatternFlag = 1;
constexpr std::size_t kKarmaGEOffset = 1814; // 16 bits, low byte first
using PCGProgramLayout::kDoubleOscillatorMode;
using PCGProgramLayout::kOscillatorModeMask;
using PCGProgramLayout::kOscillatorModeOffset;
using PCGProgramLayout::kSingleOscillatorMode;

// Tone Adjust: the program's 33 entries, of which only the switches are wide, and a timbre's 33 wide ones.
constexpr std::size_t kToneAdjustEntries = PCGToneAdjustLayout::kControls;
constexpr std::size_t kWideEntryBytes = PCGToneAdjustLayout::kWideControlBytes;
// Only entries 8–23 are wide in a program; in a timbre all are. Only these can be marked as doing nothing.
constexpr std::size_t kFirstWideEntry = PCGToneAdjustLayout::kKnobs;
constexpr std::size_t kWideEntries = PCGToneAdjustLayout::kSwitches;

// Within an entry.
constexpr std::size_t kEntryTimbreFlagOffset = 1; // combi entries: must be 0 or 1 for a neutral entry
constexpr std::size_t kEntryNeutralOffsets[] = {2, 3};
constexpr std::uint8_t kNeutralValue = 0xFF;
constexpr std::uint8_t kHighestNeutralTimbreFlag = 1;

// The assignment byte: bits 0–6 the parameter, bit 7 the oscillator (HD-1) or the EXi slot.
constexpr std::uint8_t kParameterMask = PCGToneAdjustLayout::kParameterMask;
constexpr int kTargetShift = 7;

// HD-1 parameters. 53 switches an oscillator's multisample; 54–57 act on the sound source too.
constexpr int kNoParameter = 0;
constexpr int kMultisampleParameter = 53;
constexpr int kFirstSourceParameter = 54;
constexpr int kLastSourceParameter = 57;
constexpr std::array<int, 2> kSwitchingParameters = {54, 55};
constexpr std::array<std::pair<int, int>, 2> kKnownHD1Parameters = {{{0, 34}, {48, 71}}};
constexpr std::uint8_t kMultisampleZoneMode = 1;

// EXi slots: two blocks of 1,052 bytes. The second runs one byte past the record, but nothing read here
// lies near its end.
using PCGProgramLayout::kEXiSlotBytes;
using PCGProgramLayout::kEXiSlotsOffset;
constexpr std::size_t kEXiSlots = 2;
constexpr std::size_t kInstrumentTypeOffset = 0;
constexpr std::size_t kPianoTypeOffset = 51;  // 16 bits, low byte first
constexpr std::size_t kTypeDetailOffset = 52; // the piano type's high byte; checked for two types

// EXi instrument types as far as they matter here; 1 and anything above kLastInstrument are refused.
constexpr std::array<std::uint8_t, 5> kInstrumentsWithoutSamples = {0, 2, 3, 5, 6};
constexpr std::uint8_t kUnusableInstrument = 1;
constexpr std::uint8_t kSampleInstrumentA = 4; // sample references after the mask byte at slot offset 592
constexpr std::uint8_t kSampleInstrumentB = 7; // sample references after the mask byte at slot offset 518
constexpr std::uint8_t kPianoInstrument = 8;
constexpr std::uint8_t kCheckedInstrument = 9;
constexpr std::uint8_t kLastInstrument = 9;
constexpr std::size_t kSampleInstrumentAMaskOffset = 592;
constexpr std::size_t kSampleInstrumentBMaskOffset = 518;
constexpr std::uint8_t kCheckedInstrumentForbiddenBits = 0x03; // both set is refused
constexpr std::pair<int, int> kSampleInstrumentAParameters = {55, 58};
constexpr std::pair<int, int> kSampleInstrumentBParameters = {55, 59};

// Sample references of an EXi slot: a bit stream from the mask byte on, least significant bit first.
constexpr std::size_t kReferences = 4; // mask bits 0–3
constexpr std::size_t kMaskBits = 4;
constexpr std::size_t kIdentityBytes = 16;
constexpr std::size_t kIdentityBits = 8 * kIdentityBytes;
constexpr std::size_t kNumbersBit = kMaskBits + kReferences * kIdentityBits; // 516
constexpr std::size_t kNumberBits = 14;
constexpr std::size_t kStreamBytes = (kNumbersBit + kReferences * kNumberBits + 7) / 8;

using PCGProgramReader::kRecordsPerBank;

int littleEndian16(ByteView bytes, std::size_t offset) {
    const ByteView field = slice(bytes, offset, 2);
    return field[0] | field[1] << 8;
}

std::uint8_t byteAt(ByteView bytes, std::size_t offset) {
    if (offset >= bytes.size()) {
        throw std::out_of_range("program record too short");
    }
    return bytes[offset];
}

int parameter(std::uint8_t assignment) {
    return assignment & kParameterMask;
}

std::size_t target(std::uint8_t assignment) {
    return assignment >> kTargetShift;
}

bool within(int value, std::pair<int, int> range) {
    return value >= range.first && value <= range.second;
}

std::size_t programEntryOffset(std::size_t entry) {
    return PCGToneAdjustLayout::programControlOffset(entry);
}

std::size_t timbreEntryOffset(std::size_t entry) {
    return PCGToneAdjustLayout::timbreControlOffset(entry);
}

std::size_t exiSlotOffset(std::size_t slot) {
    return kEXiSlotsOffset + kEXiSlotBytes * slot;
}

bool isKnownHD1Parameter(int p) {
    return std::any_of(kKnownHD1Parameters.begin(), kKnownHD1Parameters.end(),
                       [&](std::pair<int, int> range) { return within(p, range); });
}

bool anyParameter(ByteView assignments, auto predicate) {
    return std::any_of(assignments.begin(), assignments.end(),
                       [&](std::uint8_t assignment) { return predicate(parameter(assignment)); });
}

// Whether Tone Adjust parameter `p` aimed at an EXi slot of this instrument type can switch its samples.
bool exiParameterSwitchesSamples(std::uint8_t type, int p) {
    if (type > kLastInstrument || type == kUnusableInstrument) {
        return true;
    }
    if (type == kSampleInstrumentA) {
        return within(p, kSampleInstrumentAParameters);
    }
    if (type == kSampleInstrumentB) {
        return within(p, kSampleInstrumentBParameters);
    }
    return false;
}

// Bits [first, first + width) of the stream starting at record byte `start`, the first bit least significant.
std::uint32_t streamBits(ByteView record, std::size_t start, std::size_t first, std::size_t width) {
    std::uint32_t value = 0;
    for (std::size_t bit = 0; bit < width; ++bit) {
        const std::size_t n = first + bit;
        const std::uint32_t set = record[start + n / 8] >> (n % 8) & 1U;
        value |= set << bit;
    }
    return value;
}

void appendReferences(ByteView record, std::size_t slot, std::size_t maskOffset,
                      std::vector<PCGSecondarySample>& samples) {
    const std::size_t start = exiSlotOffset(slot) + maskOffset;
    if (!fits(record.size(), start, kStreamBytes)) {
        throw SampleReadError::unsupportedLayout();
    }
    const std::uint32_t mask = streamBits(record, start, 0, kMaskBits);
    for (std::size_t j = 0; j < kReferences; ++j) {
        if ((mask >> j & 1U) == 0) {
            continue;
        }
        const std::size_t identityBit = kMaskBits + kIdentityBits * j;
        Bytes identity(kIdentityBytes);
        for (std::size_t byte = 0; byte < kIdentityBytes; ++byte) {
            identity[byte] = static_cast<std::uint8_t>(streamBits(record, start, identityBit + 8 * byte, 8));
        }
        const std::size_t numberBit = kNumbersBit + kNumberBits * j;
        samples.push_back({static_cast<int>(kReferences * slot + j), SampleBankIdentity(hexLower(identity)),
                           static_cast<int>(streamBits(record, start, numberBit, kNumberBits)),
                           (8 * start + numberBit) / 8, 8 * start + identityBit});
    }
}

void appendSlotSamples(ByteView record, std::size_t slot, std::vector<PCGSecondarySample>& samples) {
    const std::size_t start = exiSlotOffset(slot);
    const std::uint8_t type = record[start + kInstrumentTypeOffset];
    const std::uint8_t detail = record[start + kTypeDetailOffset];
    if (std::find(kInstrumentsWithoutSamples.begin(), kInstrumentsWithoutSamples.end(), type) !=
        kInstrumentsWithoutSamples.end()) {
        return;
    }
    if (type == kSampleInstrumentA || type == kSampleInstrumentB) {
        const std::size_t mask =
            type == kSampleInstrumentA ? kSampleInstrumentAMaskOffset : kSampleInstrumentBMaskOffset;
        appendReferences(record, slot, mask, samples);
        return;
    }
    const bool validPiano = type == kPianoInstrument && detail == 0;
    const bool validChecked = type == kCheckedInstrument &&
                              (detail & kCheckedInstrumentForbiddenBits) != kCheckedInstrumentForbiddenBits;
    if (!validPiano && !validChecked) {
        // kUnusableInstrument, a type above kLastInstrument, or type-specific bytes out of range.
        throw SampleReadError::unsupportedLayout();
    }
}

int oscillatorModeOf(ByteView record) {
    return byteAt(record, kOscillatorModeOffset) & kOscillatorModeMask;
}

// True when zone 0 of the oscillator plays a multisample of the instrument's ROM bank: switching the
// multisample there needs nothing the record does not already name.
bool playsROMMultisample(ByteView record, std::size_t oscillator) {
    const PCGZoneReference zone =
        PCGProgramReader::zones(record)[PCGProgramReader::kZonesPerOscillator * oscillator];
    if (zone.mode != kMultisampleZoneMode) {
        return false;
    }
    try {
        return SampleBankIdentity(zone.bankIdentityHex).domain() == SampleBankIdentity::Domain::rom();
    } catch (const SampleReadError&) {
        return false;
    }
}

// The EXi rule: the instrument type of the slot each assignment aims at decides.
bool exiRuleChangesSampleSelection(ByteView record, ByteView assignments) {
    for (std::uint8_t assignment : assignments) {
        const int p = parameter(assignment);
        if (p == kNoParameter) {
            continue;
        }
        if (record.size() != kRecordBytes) {
            return true;
        }
        const std::uint8_t type = record[exiSlotOffset(target(assignment)) + kInstrumentTypeOffset];
        if (exiParameterSwitchesSamples(type, p)) {
            return true;
        }
    }
    return false;
}

// The HD-1 rule: after the pre-test, only multisample switches within the ROM bank of an oscillator that
// exists are harmless.
bool hd1RuleChangesSampleSelection(ByteView record, ByteView assignments) {
    if (!PCGProgramMetadata::hd1ToneAdjustChangesSampleSelection(assignments)) {
        return false;
    }
    // The pre-test fired on a wrong length or an unknown parameter, or on a multisample switch.
    if (assignments.size() != kToneAdjustEntries ||
        anyParameter(assignments, [](int p) { return !isKnownHD1Parameter(p); })) {
        return true;
    }
    if (anyParameter(assignments, [](int p) {
            return std::find(kSwitchingParameters.begin(), kSwitchingParameters.end(), p) !=
                   kSwitchingParameters.end();
        })) {
        return true;
    }
    if (record.size() != kRecordBytes) {
        return true;
    }
    const int mode = oscillatorModeOf(record);
    if (mode != kSingleOscillatorMode && mode != kDoubleOscillatorMode) {
        return true;
    }
    return std::any_of(assignments.begin(), assignments.end(), [&](std::uint8_t assignment) {
        if (parameter(assignment) != kMultisampleParameter) {
            return false;
        }
        const std::size_t oscillator = target(assignment);
        return (oscillator == 1 && mode == kSingleOscillatorMode) ||
               !playsROMMultisample(record, oscillator);
    });
}

// The rule of the program's engine.
bool toneAdjustRule(ByteView record, PCGProgramEngine engine, ByteView assignments) {
    return engine == PCGProgramEngine::exi ? exiRuleChangesSampleSelection(record, assignments)
                                           : hd1RuleChangesSampleSelection(record, assignments);
}

// Clears the multisample switches among the wide entries that an HD-1 program's own settings make do
// nothing: both neutral bytes at 255, aimed at an oscillator that exists. Only when no entry touches the
// sound source otherwise. `isNeutral(entry)` tests the entry's own bytes.
template <typename IsNeutral>
void clearNeutralEntries(ByteView record, PCGProgramEngine engine,
                         std::array<std::uint8_t, kToneAdjustEntries>& assignments, IsNeutral isNeutral) {
    if (engine != PCGProgramEngine::hd1) {
        return;
    }
    const int mode = oscillatorModeOf(record);
    if (mode != kSingleOscillatorMode && mode != kDoubleOscillatorMode) {
        return;
    }
    if (anyParameter(assignments,
                     [](int p) { return p >= kFirstSourceParameter && p <= kLastSourceParameter; })) {
        return;
    }
    for (std::size_t entry = kFirstWideEntry; entry < kFirstWideEntry + kWideEntries; ++entry) {
        const std::uint8_t assignment = assignments[entry];
        const bool oscillatorExists = target(assignment) == 0 || mode == kDoubleOscillatorMode;
        if (parameter(assignment) == kMultisampleParameter && oscillatorExists && isNeutral(entry)) {
            assignments[entry] = kNoParameter;
        }
    }
}

bool neutralBytes(ByteView entryBytes) {
    return std::all_of(std::begin(kEntryNeutralOffsets), std::end(kEntryNeutralOffsets),
                       [&](std::size_t offset) { return entryBytes[offset] == kNeutralValue; });
}

struct LocatedProgram {
    ByteView record;
    PCGProgramEngine engine;
};

LocatedProgram locateProgram(const PCGObjectAddress& address, ByteView data, const PCGChunk& root) {
    if (address.kind != PCGObjectKind::program || !address.isSupportedSource()) {
        throw SampleReadError::invalidReference();
    }
    const PCGChunk* container = PCGBankLookup::firstChild(root, "PRG1");
    if (container == nullptr) {
        throw SampleReadError::invalidReference();
    }
    const std::uint32_t code = *PCGBankCode::programCode(static_cast<int>(address.bankID));
    const PCGChunk* bank = PCGBankLookup::bankWithCode(*container, code, data);
    if (bank == nullptr) {
        throw SampleReadError::unsupportedLayout();
    }
    const std::optional<PCGProgramEngine> engine = PCGBankLookup::programEngine(bank->tag);
    const std::optional<PCGBankHeader> header = PCGBankHeader::read(*bank, data);
    if (!engine || !header || header->count != kRecordsPerBank || header->recordBytes != kRecordBytes) {
        throw SampleReadError::unsupportedLayout();
    }
    return {slice(data, header->recordOffset(static_cast<std::uint32_t>(address.index)), kRecordBytes),
            *engine};
}

} // namespace

PCGProgramMetadata PCGProgramMetadata::read(const PCGObjectAddress& address, ByteView data,
                                            const PCGChunk& root) {
    const LocatedProgram located = locateProgram(address, data, root);
    return {Bytes(located.record.begin(), located.record.end()), located.engine};
}

void PCGProgramMetadata::read(const PCGObjectAddress& address, ByteView data, const PCGChunk& root,
                              PCGProgramMetadata& program) {
    const LocatedProgram located = locateProgram(address, data, root);
    program.bytes.assign(located.record.begin(), located.record.end());
    program.engine = located.engine;
}

ByteView PCGProgramMetadata::recordView(const PCGObjectAddress& address, ByteView data,
                                        const PCGChunk& root) {
    return locateProgram(address, data, root).record;
}

int PCGProgramMetadata::oscillatorMode() const {
    return oscillatorModeOf(bytes);
}

int PCGProgramMetadata::drumPattern() const {
    return littleEndian16(bytes, kDrumPatternOffset);
}

bool PCGProgramMetadata::drumPatternIsUser() const {
    return byteAt(bytes, kDrumPatternUserOffset) == kUserPatternFlag;
}

std::vector<int> PCGProgramMetadata::karmaGEs() const {
    return {littleEndian16(bytes, kKarmaGEOffset)};
}

PCGObjectAddress PCGProgramMetadata::drumTrackProgram() const {
    return drumTrackProgram(bytes);
}

PCGObjectAddress PCGProgramMetadata::drumTrackProgram(ByteView record) {
    if (record.size() <= PCGProgramLayout::kDrumTrackBankOffset) {
        throw std::out_of_range("program record too short for its drum track");
    }
    return {PCGObjectKind::program, record[PCGProgramLayout::kDrumTrackBankOffset],
            record[PCGProgramLayout::kDrumTrackIndexOffset]};
}

std::vector<int> PCGProgramMetadata::pianoTypes() const {
    std::vector<int> types;
    if (engine != PCGProgramEngine::exi) {
        return types;
    }
    for (std::size_t slot = 0; slot < kEXiSlots; ++slot) {
        const std::size_t start = exiSlotOffset(slot);
        if (byteAt(bytes, start + kInstrumentTypeOffset) == kPianoInstrument) {
            types.push_back(littleEndian16(bytes, start + kPianoTypeOffset));
        }
    }
    return types;
}

std::vector<PCGSecondarySample> PCGProgramMetadata::exiSamples() const {
    std::vector<PCGSecondarySample> samples;
    if (engine != PCGProgramEngine::exi) {
        return samples;
    }
    if (bytes.size() != kRecordBytes) {
        throw SampleReadError::unsupportedLayout();
    }
    for (std::size_t slot = 0; slot < kEXiSlots; ++slot) {
        appendSlotSamples(bytes, slot, samples);
    }
    return samples;
}

bool PCGProgramMetadata::hd1ToneAdjustChangesSampleSelection(ByteView assignments) {
    return assignments.size() != kToneAdjustEntries || anyParameter(assignments, [](int p) {
               return !isKnownHD1Parameter(p) || p == kMultisampleParameter;
           });
}

bool PCGProgramMetadata::toneAdjustChangesSampleSelection(ByteView assignments) const {
    return toneAdjustRule(bytes, engine, assignments);
}

bool PCGProgramMetadata::programToneAdjustChangesSampleSelection() const {
    return programToneAdjustChangesSampleSelection(bytes, engine);
}

bool PCGProgramMetadata::programToneAdjustChangesSampleSelection(ByteView record, PCGProgramEngine engine) {
    if (record.size() != kRecordBytes) {
        return true;
    }
    std::array<std::uint8_t, kToneAdjustEntries> assignments{};
    for (std::size_t entry = 0; entry < kToneAdjustEntries; ++entry) {
        assignments[entry] = record[programEntryOffset(entry)];
    }
    clearNeutralEntries(record, engine, assignments, [&](std::size_t entry) {
        return neutralBytes(slice(record, programEntryOffset(entry), kWideEntryBytes));
    });
    return toneAdjustRule(record, engine, assignments);
}

bool PCGProgramMetadata::combiToneAdjustChangesSampleSelection(ByteView timbreBlock) const {
    if (timbreBlock.size() != PCGTimbreSettings::kBlockBytes || bytes.size() != kRecordBytes) {
        return true;
    }
    std::array<std::uint8_t, kToneAdjustEntries> assignments{};
    for (std::size_t entry = 0; entry < kToneAdjustEntries; ++entry) {
        assignments[entry] = timbreBlock[timbreEntryOffset(entry)];
    }
    clearNeutralEntries(bytes, engine, assignments, [&](std::size_t entry) {
        const ByteView entryBytes = slice(timbreBlock, timbreEntryOffset(entry), kWideEntryBytes);
        return entryBytes[kEntryTimbreFlagOffset] <= kHighestNeutralTimbreFlag && neutralBytes(entryBytes);
    });
    return toneAdjustChangesSampleSelection(assignments);
}

} // namespace tessaro
