/*
 * Finds the Tone Adjust assignments that choose PCM material in an EXi program and switches them
 * off by zeroing their bytes. inspect() is the one place that decides what counts; validate() runs
 * it on the stored bytes to confirm the recorded offsets, and apply() runs it again on the record
 * being edited to see that the same assignments are still there. Offsets from inspect() are
 * relative to the bytes it was given, whereas stored offsets count from the start of the edited
 * record, so baseOf() and recordOffsets() translate between the two.
 */
#include "Document/EXiToneDisable.h"

#include "PCG/PCGCombiReader.h"
#include "PCG/PCGProgramReader.h"
#include "PCG/PCGTimbreSettings.h"
#include "PCG/PCGToneAdjustLayout.h"
#include "PCG/SoundEditError.h"
#include "Support/JSONCoding.h"

#include <algorithm>
#include <array>
#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <string_view>
#include <unordered_set>

namespace tessaro {

namespace {

constexpr std::size_t kOscillatorModeOffset = 2558;
constexpr std::uint8_t kOscillatorModeMask = 0x07;
constexpr std::uint8_t kEXiMode = 3;
constexpr std::array<std::size_t, 2> kInstrumentTypeOffsets{2857, 3909}; // EXi 1, EXi 2
constexpr std::int64_t kTimbres = static_cast<std::int64_t>(PCGCombiReader::kTimbres);
// Lies outside the timbre range 0–15, so it cannot collide with a real timbre.
constexpr std::int64_t kProgramKey = -1; // a program's disable in the list of timbre keys

// Instrument types an assignment may aim at; 1 and those above 9 are not supported.
bool isSupportedInstrument(std::uint8_t type) {
    return type == 0 || (type >= 2 && type <= 9);
}

struct SelectingParameter {
    std::uint8_t type;
    int parameter;
    std::string_view name;
};

// The parameters of STR-1 and MOD-7 that choose which PCM multisample or sample bank plays.
constexpr std::array<SelectingParameter, 9> kSelectingParameters{{
    {4, 55, "PCM-Multisample auswählen"},
    {4, 56, "PCM-Samplebank"},
    {4, 57, "Kleinste PCM-Nummer"},
    {4, 58, "Größte PCM-Nummer"},
    {7, 55, "PCM ein/aus"},
    {7, 56, "PCM-Multisample auswählen"},
    {7, 57, "PCM-Samplebank"},
    {7, 58, "Kleinste PCM-Nummer"},
    {7, 59, "Größte PCM-Nummer"},
}};

std::string_view engineName(std::uint8_t type) {
    return type == 4 ? "STR-1" : "MOD-7";
}

const SelectingParameter* selectingParameter(std::uint8_t type, int parameter) {
    const auto found =
        std::find_if(kSelectingParameters.begin(), kSelectingParameters.end(),
                     [&](const SelectingParameter& p) { return p.type == type && p.parameter == parameter; });
    return found == kSelectingParameters.end() ? nullptr : &*found;
}

// The error is passed as a function, so it is built only when the condition fails. The condition
// itself is evaluated by the caller beforehand.
void requireEXi(bool condition, SoundEditError (*error)() = SoundEditError::invalidSettings) {
    if (!condition) {
        throw error();
    }
}

bool isEXiProgram(ByteView program) {
    return (program[kOscillatorModeOffset] & kOscillatorModeMask) == kEXiMode;
}

// Start of the bytes the controls lie in, counted from the start of the edited record. Timbre 3 of
// a combi begins 3 × 188 = 564 bytes after the first timbre block; a program's controls are
// addressed from 0.
std::int64_t baseOf(const EXiToneDisable& disable) {
    return disable.timbre ? static_cast<std::int64_t>(PCGCombiReader::kTimbreBlocksOffset +
                                                      PCGTimbreSettings::kBlockBytes * *disable.timbre)
                          : 0;
}

// inspect()'s offsets moved to the edited record and sorted.
std::vector<std::int64_t> recordOffsets(const EXiToneDisable::Inspection& found, std::int64_t base) {
    std::vector<std::int64_t> offsets;
    offsets.reserve(found.offsets.size());
    for (const std::int64_t offset : found.offsets) {
        offsets.push_back(offset + base);
    }
    // inspect() reports in control order, which need not be ascending, while validate() compares
    // with an ascending list and apply() uses a binary search.
    std::sort(offsets.begin(), offsets.end());
    return offsets;
}

} // namespace

EXiToneDisable::Inspection EXiToneDisable::inspect(ByteView controls, ByteView program, bool combi) {
    // The length test must stand first: isEXiProgram() reads byte 2558 without a bounds check.
    requireEXi(program.size() == PCGProgramReader::kRecordBytes && isEXiProgram(program));
    requireEXi(controls.size() == (combi ? PCGTimbreSettings::kBlockBytes : PCGProgramReader::kRecordBytes));
    Inspection found;
    const auto offsets = PCGToneAdjustLayout::controlOffsets(combi);
    for (std::size_t control = 0; control < offsets.size(); ++control) {
        const std::uint8_t assignment = controls[offsets[control]];
        const int parameter = assignment & PCGToneAdjustLayout::kParameterMask;
        // Parameter 0 is an unassigned control. It is skipped before the instrument check, so an
        // unused control cannot fail the inspection through the type of the instrument it points
        // to.
        if (parameter == 0) {
            continue;
        }
        // The target bit picks the instrument, whose type then decides what the parameter number
        // means. With the bit set, a 7 in byte 3909 and parameter 58, the control counts as EXi 2,
        // MOD-7, "Kleinste PCM-Nummer"; under type 4 the same 58 is "Größte PCM-Nummer".
        const std::size_t instrument = (assignment & PCGToneAdjustLayout::kTargetBit) ? 1 : 0;
        const std::uint8_t type = program[kInstrumentTypeOffsets[instrument]];
        requireEXi(isSupportedInstrument(type));
        const SelectingParameter* selecting = selectingParameter(type, parameter);
        if (selecting == nullptr) {
            continue;
        }
        found.offsets.push_back(static_cast<std::int64_t>(offsets[control]));
        found.labels.push_back(fmt::format("{} · EXi {} · {} · {}", PCGToneAdjustLayout::controlName(control),
                                           instrument + 1, engineName(type), selecting->name));
    }
    return found;
}

void EXiToneDisable::validate(bool combi) const {
    requireEXi(program.kind == PCGObjectKind::program && program.isSupportedSource());
    requireEXi(combi ? (timbre && *timbre >= 0 && *timbre < kTimbres) : !timbre.has_value());
    const Inspection found = inspect(expectedControls, expectedProgram, combi);
    // This equality also bounds the offsets: apply() indexes the record and expectedControls with
    // them and has no range check of its own.
    requireEXi(!found.offsets.empty() && recordOffsets(found, baseOf(*this)) == offsets);
}

Bytes EXiToneDisable::apply(std::span<const EXiToneDisable> disables, ByteView record) {
    Bytes edited(record.begin(), record.end());
    if (disables.empty()) {
        return edited;
    }
    const bool combi = record.size() == PCGCombiReader::kRecordBytes;
    requireEXi(combi || record.size() == PCGProgramReader::kRecordBytes);
    std::unordered_set<std::int64_t> timbres;
    for (const EXiToneDisable& disable : disables) {
        // Insertion reports false for a key already present, so duplicates are refused before any
        // disable is applied.
        requireEXi(timbres.insert(disable.timbre.value_or(kProgramKey)).second);
    }
    for (const EXiToneDisable& disable : disables) {
        disable.validate(combi);
        const std::int64_t base = baseOf(disable);
        if (!combi) {
            // inspect() below takes the instrument types from expectedProgram, so for a program
            // the edited record itself must be shown to agree with it. A combi record does not
            // contain the program's record, hence no such comparison there.
            requireEXi(isEXiProgram(edited) &&
                           std::all_of(kInstrumentTypeOffsets.begin(), kInstrumentTypeOffsets.end(),
                                       [&](std::size_t offset) {
                                           return edited[offset] == disable.expectedProgram[offset];
                                       }),
                       SoundEditError::changedSource);
        }
        const ByteView controls =
            combi ? slice(edited, static_cast<std::size_t>(base), PCGTimbreSettings::kBlockBytes)
                  : ByteView(edited);
        const std::vector<std::int64_t> present =
            recordOffsets(inspect(controls, disable.expectedProgram, combi), base);
        for (const std::int64_t offset : disable.offsets) {
            // A control that is already zero is missing from `present`, because inspect() skips
            // parameter 0. This is where a second application to the same record fails.
            requireEXi(std::binary_search(present.begin(), present.end(), offset),
                       SoundEditError::changedSource);
        }
        for (const std::int64_t offset : disable.offsets) {
            std::uint8_t& byte = edited[static_cast<std::size_t>(offset)];
            // The whole byte is compared, so a control moved from one selecting parameter to
            // another is refused too. Stored controls start at the block: an offset of base + 10
            // is checked against expectedControls[10].
            requireEXi(byte == 0 || byte == disable.expectedControls[static_cast<std::size_t>(offset - base)],
                       SoundEditError::changedSource);
            byte = 0;
        }
    }
    return edited;
}

void to_json(nlohmann::json& json, const EXiToneDisable& disable) {
    json = nlohmann::json{{"program", disable.program},
                          {"expectedProgram", JSONCoding::encodeBytes(disable.expectedProgram)},
                          {"expectedControls", JSONCoding::encodeBytes(disable.expectedControls)},
                          {"offsets", disable.offsets}};
    JSONCoding::putOptional(json, "timbre", disable.timbre);
}

void from_json(const nlohmann::json& json, EXiToneDisable& disable) {
    using namespace JSONCoding;
    disable.timbre = optionalInteger(json, "timbre");
    disable.program = requiredValue<PCGObjectAddress>(json, "program");
    disable.expectedProgram = requiredBytes(json, "expectedProgram");
    disable.expectedControls = requiredBytes(json, "expectedControls");
    // The list is not sorted here; one out of order is refused only when validate() compares it.
    disable.offsets = integerList(required(json, "offsets"));
}

} // namespace tessaro
