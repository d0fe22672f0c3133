/*
 * Examines the Tone Adjust controls of a program or of one combi timbre and switches off those
 * that act on the sound source. inspect() lists such controls with labels and judges whether
 * switching them off keeps the sound; apply() runs it on each timbre to test the requested
 * offsets. Frozen offsets need a safe verdict, forced ones do not. apply() changes its copy only
 * after both lists have passed, and otherwise throws.
 */
#include "Document/ToneSelectionFreeze.h"

#include "Document/EXiToneDisable.h"
#include "PCG/PCGCombiReader.h"
#include "PCG/PCGProgramReader.h"
#include "PCG/PCGTimbreSettings.h"
#include "PCG/PCGToneAdjustLayout.h"
#include "PCG/SoundEditError.h"

#include <algorithm>
#include <array>
#include <fmt/format.h>
#include <set>
#include <string_view>

namespace tessaro::ToneSelectionFreeze {

namespace {

constexpr int kSelectSource = 53;
constexpr int kFirstSourceParameter = 53;
constexpr int kLastSourceParameter = 57;
// Inclusive ranges. A control with a parameter outside them, such as 40 or 72, makes the whole
// verdict unsafe, because its effect is not known here.
constexpr std::array<std::pair<int, int>, 2> kKnownParameters{{{0, 34}, {48, 71}}};
constexpr std::int16_t kProgramValue = -1; // FF FF: the program's own setting
constexpr std::size_t kValueOffset = 2;    // signed 16 bits, low byte first
constexpr std::size_t kSwitchStateOffset = 1;

// Indexed by parameter minus 53, so the order and the five entries must match parameters 53–57.
constexpr std::array<std::string_view, 5> kParameterNames{"Klangquelle auswählen",
                                                          "Multisample/WaveSequence-Typ", "Samplebank",
                                                          "Kleinste Nummer", "Größte Nummer"};

constexpr std::string_view kEXiUnassigned =
    "Die Klangquellenregler dieser EXi-Fassung sind noch nicht vollständig zugeordnet. Für diesen Fall kann "
    "die App das Deaktivieren noch nicht anbieten.";
constexpr std::string_view kEXiPossible =
    "EXi-Klangquellenregler: Deaktivieren ist möglich, kann aber den Klang verändern. Die gespeicherten "
    "Program-PCM-Einstellungen werden anschließend verwendet; eine Hörprüfung ist nötig.";
constexpr std::string_view kUnprovenEngine = "Für diese Engine ist die sichere Übernahme noch nicht belegt.";
constexpr std::string_view kUnclearState =
    "Der aktive Klangzustand ist nicht eindeutig belegt. Numerische Auswahlwerte können den Klang "
    "überschreiben; einfaches Abschalten wäre keine sichere Übernahme.";
constexpr std::string_view kSafe =
    "Alle Auswahlregler stehen nachweislich auf PROG oder Aus. Die ursprünglichen "
    "Program-Klangquellen bleiben erhalten.";

bool isKnownParameter(int parameter) {
    return std::any_of(kKnownParameters.begin(), kKnownParameters.end(),
                       [&](const std::pair<int, int>& range) {
                           return parameter >= range.first && parameter <= range.second;
                       });
}

int parameterOf(std::uint8_t assignment) {
    // The same byte also carries the oscillator target bit, which must not enter the parameter
    // number.
    return assignment & PCGToneAdjustLayout::kParameterMask;
}

std::int16_t storedValue(ByteView bytes, std::size_t offset) {
    // FF FF combines to 65535 and becomes −1 through the cast, which is what kProgramValue is
    // compared with.
    return static_cast<std::int16_t>(bytes[offset + kValueOffset] | bytes[offset + kValueOffset + 1] << 8);
}

Inspection exiInspection(ByteView bytes, bool combi, std::optional<ByteView> program) {
    Inspection result;
    // Set in advance, so each early return below reports the controls as unassigned and offers no
    // offsets.
    result.reason = kEXiUnassigned;
    if (!program) {
        return result;
    }
    EXiToneDisable::Inspection found;
    try {
        found = EXiToneDisable::inspect(bytes, *program, combi);
    } catch (const SoundEditError&) {
        return result;
    }
    if (found.offsets.empty()) {
        return result;
    }
    result.offsets = std::move(found.offsets);
    result.labels = std::move(found.labels);
    result.reason = kEXiPossible;
    return result;
}

// The value text of one sound-source control, and whether it spoils a safe freeze.
std::string valueText(ByteView bytes, std::size_t offset, std::size_t control, bool combi, int parameter,
                      bool& spoils) {
    // A program stores values for its switches only. For its other controls the value is unknown,
    // so one that selects the source has to count as spoiling.
    const bool isSwitch = PCGToneAdjustLayout::isSwitch(control);
    if (!combi && !isSwitch) {
        spoils = parameter == kSelectSource;
        return "Wert nicht im Program gespeichert";
    }
    const std::int16_t value = storedValue(bytes, offset);
    // A combi switch that is off has no effect now, so its stored value cannot spoil the freeze.
    if (combi && isSwitch && (bytes[offset + kSwitchStateOffset] & 1) == 0) {
        spoils = false;
        return fmt::format("Aus · Einschaltwert {} · kein Auswahlwechsel", value);
    }
    // Only parameter 53 can spoil. With value 3 it overrides the program's source; with −1 it
    // leaves it alone. Parameter 55 with value 3 is listed but does not spoil.
    spoils = parameter == kSelectSource && value != kProgramValue;
    if (value == kProgramValue) {
        return "PROG · ursprüngliche Program-Klangquelle";
    }
    if (!combi) {
        return fmt::format("Einschaltwert {} · Schaltzustand nicht gespeichert", value);
    }
    return fmt::format("gespeicherter Wert {}", value);
}

bool contains(std::span<const std::int64_t> list, std::int64_t value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

void requireFreezable(bool condition) {
    if (!condition) {
        throw SoundEditError::invalidSettings();
    }
}

} // namespace

Inspection inspect(ByteView bytes, PCGProgramEngine engine, bool combi, std::optional<ByteView> program) {
    if (engine == PCGProgramEngine::exi) {
        return exiInspection(bytes, combi, program);
    }
    Inspection result;
    // Guards the unchecked reads below. For a combi, bytes is a single timbre block, not the whole
    // record.
    if (bytes.size() != (combi ? PCGTimbreSettings::kBlockBytes : PCGProgramReader::kRecordBytes)) {
        result.reason = kUnprovenEngine;
        return result;
    }
    const auto offsets = PCGToneAdjustLayout::controlOffsets(combi);
    // Looks at all controls, not just those listed later, since one unknown parameter is enough to
    // rule out a safe verdict.
    result.safe = std::all_of(offsets.begin(), offsets.end(), [&](std::size_t offset) {
        return isKnownParameter(parameterOf(bytes[offset]));
    });
    bool selectsSource = false;
    for (std::size_t control = 0; control < offsets.size(); ++control) {
        const std::size_t offset = offsets[control];
        const int parameter = parameterOf(bytes[offset]);
        // Keeps the index into kParameterNames within 0–4.
        if (parameter < kFirstSourceParameter || parameter > kLastSourceParameter) {
            continue;
        }
        selectsSource = selectsSource || parameter == kSelectSource;
        bool spoils = false;
        const std::string value = valueText(bytes, offset, control, combi, parameter, spoils);
        result.safe = result.safe && !spoils;
        const int oscillator = (bytes[offset] & PCGToneAdjustLayout::kTargetBit) ? 2 : 1;
        result.offsets.push_back(static_cast<std::int64_t>(offset));
        result.labels.push_back(
            fmt::format("{} · OSC {} · {} · {}", PCGToneAdjustLayout::controlName(control), oscillator,
                        kParameterNames[static_cast<std::size_t>(parameter - kFirstSourceParameter)], value));
    }
    // Without a control on parameter 53 the result is not safe, even if nothing spoiled it.
    result.safe = result.safe && selectsSource;
    result.reason = result.safe ? kSafe : kUnclearState;
    return result;
}

Bytes apply(std::span<const std::int64_t> frozen, std::span<const std::int64_t> forced, ByteView record) {
    Bytes edited(record.begin(), record.end());
    if (frozen.empty() && forced.empty()) {
        return edited;
    }
    // The record's length alone decides between combi and program; any other length is refused on
    // the next line.
    const bool combi = record.size() == PCGCombiReader::kRecordBytes;
    requireFreezable(combi || record.size() == PCGProgramReader::kRecordBytes);
    std::set<std::int64_t> frozenCovered;
    std::set<std::int64_t> forcedCovered;
    const std::size_t contexts = combi ? PCGCombiReader::kTimbres : 1;
    const auto controlOffsets = PCGToneAdjustLayout::controlOffsets(combi);
    for (std::size_t context = 0; context < contexts; ++context) {
        const std::size_t base =
            combi ? PCGCombiReader::kTimbreBlocksOffset + PCGTimbreSettings::kBlockBytes * context : 0;
        for (const std::size_t offset : controlOffsets) {
            const auto absolute = static_cast<std::int64_t>(base + offset);
            // A listed control whose assignment is already 0 counts as covered, so applying the
            // same list to an edited record succeeds. An offset in both lists is covered only as
            // frozen here and therefore fails the comparison at the end.
            if (record[base + offset] != 0) {
                continue;
            }
            if (contains(frozen, absolute)) {
                frozenCovered.insert(absolute);
            } else if (contains(forced, absolute)) {
                forcedCovered.insert(absolute);
            }
        }
        const ByteView examined = combi ? slice(record, base, PCGTimbreSettings::kBlockBytes) : record;
        // The engine is fixed to HD-1, so the inspection goes by the control layout alone and
        // needs no program.
        const Inspection found = inspect(examined, PCGProgramEngine::hd1, combi, std::nullopt);
        std::vector<std::int64_t> reported;
        for (const std::int64_t offset : found.offsets) {
            // inspect() counts from the start of the timbre block, while the lists hold offsets in
            // the whole record.
            reported.push_back(offset + static_cast<std::int64_t>(base));
        }
        const auto reportedHolds = [&](std::int64_t offset) { return contains(reported, offset); };
        // A list may switch off the controls of several timbres of one combi, as the review stores them
        // for several cases of one owner; within each timbre it must name every control still on.
        const auto ownOrDone = [&](std::int64_t offset) {
            const bool own =
                std::any_of(controlOffsets.begin(), controlOffsets.end(), [&](std::size_t control) {
                    return static_cast<std::int64_t>(base + control) == offset;
                });
            // The test of own must come first: it proves that the offset is a control of this
            // timbre before the record is indexed with it. A negative or oversized offset is
            // therefore never used as an index.
            return !own || record[static_cast<std::size_t>(offset)] == 0 || reportedHolds(offset);
        };
        // Naming one reported control brings in the whole timbre. If four are reported and the
        // list names three, all four become covered and the set comparison below refuses the list.
        if (std::any_of(forced.begin(), forced.end(), reportedHolds)) {
            requireFreezable(std::all_of(forced.begin(), forced.end(), ownOrDone));
            forcedCovered.insert(reported.begin(), reported.end());
        }
        if (std::any_of(frozen.begin(), frozen.end(), reportedHolds)) {
            requireFreezable(found.safe && std::all_of(frozen.begin(), frozen.end(), ownOrDone));
            frozenCovered.insert(reported.begin(), reported.end());
        }
    }
    const std::set<std::int64_t> frozenSet(frozen.begin(), frozen.end());
    const std::set<std::int64_t> forcedSet(forced.begin(), forced.end());
    // An offset that is no control, or whose control does not act on the source, was never covered
    // and fails here. Duplicates in a list do no harm, because sets are compared.
    requireFreezable(frozenSet == frozenCovered && forcedSet == forcedCovered);
    // Catches an active control named in both lists, which the loop above can cover twice.
    requireFreezable(std::none_of(frozenCovered.begin(), frozenCovered.end(),
                                  [&](std::int64_t offset) { return forcedCovered.contains(offset); }));
    // Only the assignment byte is set to 0; the control's value bytes stay in the record. Each
    // offset was matched to a control above, so the index lies inside the record.
    for (const std::int64_t offset : frozenSet) {
        edited[static_cast<std::size_t>(offset)] = 0;
    }
    for (const std::int64_t offset : forcedSet) {
        edited[static_cast<std::size_t>(offset)] = 0;
    }
    return edited;
}

} // namespace tessaro::ToneSelectionFreeze
