#include "SoundEditing/IFXUsage.h"

#include "Document/CombiEditError.h"
#include "Document/WholeSetMergeError.h"
#include "PCG/PCGCombiReader.h"
#include "PCG/PCGEffectCatalog.h"
#include "PCG/PCGTimbreSettings.h"
#include "PCG/SoundEditError.h"
#include "PCG/SoundParameterCatalog.h"
#include "Support/Error.h"
#include "Support/Text.h"

#include <algorithm>
#include <array>
#include <fmt/format.h>
#include <optional>
#include <set>

namespace tessaro {

namespace {

constexpr int kInsertEffects = 12;
constexpr std::size_t kEffectStride = 74; // bytes between the insert-effect blocks of a record
constexpr std::size_t kChainFlagByte = 89; // bit 7, for IFX 1
constexpr std::size_t kChainTargetByte = 90; // bits 0–3, for IFX 1
constexpr std::size_t kSendByteA = 93;       // bits 4–5: FX-control/REC send, for IFX 1
constexpr std::size_t kSendByteB = 96;       // bits 0–2: FX-control/REC send, for IFX 1
constexpr std::size_t kGlobalInputsByte = 1255; // bit 0
constexpr std::size_t kAudioInputsByte = 1260;
constexpr std::size_t kAudioInputStride = 6;
constexpr int kAudioInputs = 6;
constexpr std::size_t kUsageTimbreBusByte = 29;        // in a timbre block: bits 0–4 bus, bit 7 drum-kit buses
constexpr std::size_t kDrumPatchBusesByte = 74;   // in a timbre block, twelve bytes
constexpr std::size_t kDrumPatchBuses = 12;
constexpr std::size_t kEXiInputsByte = 186;       // in a timbre block, one byte per EXi, bits 0–5
constexpr std::size_t kProgramModeByte = 2558;    // bits 0–2
constexpr std::int64_t kLastKnownBus = 25;        // above: a signal path the record alone cannot resolve
constexpr std::int64_t kEXiInputFromProgram = 63;

std::size_t effectByte(std::size_t firstSlotByte, int slot) {
    return firstSlotByte + kEffectStride * static_cast<std::size_t>(slot);
}

bool sendsToControlBus(ByteView record, int slot) {
    return (record[effectByte(kSendByteA, slot)] & 0x30) != 0 || (record[effectByte(kSendByteB, slot)] & 0x07) != 0;
}

std::string effectName(std::uint8_t type) {
    const std::optional<std::string_view> name = PCGEffectCatalog::name(type);
    return name ? std::string(*name) : std::string("Unbekannter Effekt");
}

// The working state of one inspection: reasons per slot and the uncertainties.
class UsageCollector {
public:
    explicit UsageCollector(ByteView combi) : combi_(combi) {}

    void markAll(const std::string& text) {
        uncertainties_.insert(text);
        for (std::set<std::string>& reasons : reasons_) {
            reasons.insert(text);
        }
    }

    void follow(std::int64_t bus, const std::string& reason) {
        if (bus > kLastKnownBus) {
            markAll(fmt::format("Unbekannter Signalweg: {}", reason));
            return;
        }
        for (const int slot : IFXUsage::chain(combi_, bus)) {
            reasons_[static_cast<std::size_t>(slot)].insert(reason);
        }
    }

    IFXUsageReport report() const {
        IFXUsageReport report;
        for (int slot = 0; slot < kInsertEffects; ++slot) {
            const std::set<std::string>& reasons = reasons_[static_cast<std::size_t>(slot)];
            report.slots.push_back({slot, effectName(combi_[SoundParameterCatalog::effectTypeOffsets[slot]]),
                                    {reasons.begin(), reasons.end()}});
        }
        report.uncertainties.assign(uncertainties_.begin(), uncertainties_.end());
        return report;
    }

private:
    ByteView combi_;
    std::array<std::set<std::string>, kInsertEffects> reasons_;
    std::set<std::string> uncertainties_;
};

// The value of the program's EXi input `exi` (1 or 2) as the program row names it; absent without a row.
std::optional<std::int64_t> programEXiInput(ByteView program, int exi) {
    const std::string label = fmt::format("EXi{} Input · Input Source Bus", exi);
    for (const SoundParameterDefinition& definition : SoundParameterCatalog::definitions(program, std::nullopt)) {
        if (definition.label == label) {
            return definition.value(program);
        }
    }
    return std::nullopt;
}

void inspectTimbre(UsageCollector& usage, ByteView block, ByteView program, int timbre) {
    const std::int64_t number = timbre + 1;
    usage.follow(block[kUsageTimbreBusByte] & 0x1F, fmt::format("Timbre {}", number));
    const int mode = program[kProgramModeByte] & 0x07;
    if ((mode == 2 || mode == 5) && (block[kUsageTimbreBusByte] & 0x80) != 0) {
        for (std::size_t patch = 0; patch < kDrumPatchBuses; ++patch) {
            usage.follow(block[kDrumPatchBusesByte + patch], fmt::format("Drumkit-Patch Timbre {}", number));
        }
    }
    if (mode == 3) {
        for (int exi = 1; exi <= 2; ++exi) {
            std::optional<std::int64_t> input = block[kEXiInputsByte + static_cast<std::size_t>(exi - 1)] & 0x3F;
            if (*input == kEXiInputFromProgram) {
                input = programEXiInput(program, exi);
            }
            if (!input.has_value() || *input != 0) {
                usage.markAll(fmt::format(
                    "EXi-Audio-/Feedback-Verbindung in Timbre {} benötigt eine gesonderte Zuordnung.", number));
            }
        }
    }
}

// Whether a parameter of the effect in `slot` takes a side input: its meaning names the FX control bus
// and it is switched to one.
bool usesSideInput(ByteView combi, int slot) {
    for (const SoundParameterDefinition& definition : SoundParameterCatalog::definitions(combi, slot)) {
        if (lowercased(definition.meaning).find("fx control") != std::string::npos &&
            definition.value(combi) >= 1) {
            return true;
        }
    }
    return false;
}

} // namespace

std::vector<int> IFXUsageReport::available() const {
    std::vector<int> free;
    for (const IFXSlotUsage& slot : slots) {
        if (!slot.used()) {
            free.push_back(slot.id);
        }
    }
    return free;
}

std::vector<int> IFXUsage::chain(ByteView record, std::int64_t bus) {
    if (record.size() != SoundParameterCatalog::kProgramRecordBytes &&
        record.size() != SoundParameterCatalog::kCombiRecordBytes) {
        throw SoundEditError::invalidSettings();
    }
    std::vector<int> slots;
    if (bus < 1 || bus > kInsertEffects) {
        return slots;
    }
    // Every step moves to a later slot, so the walk ends within twelve steps.
    int slot = static_cast<int>(bus) - 1;
    while (true) {
        slots.push_back(slot);
        if ((record[effectByte(kChainFlagByte, slot)] & 0x80) == 0) {
            return slots;
        }
        if (slot == kInsertEffects - 2) {
            // IFX 11 always feeds IFX 12; its target field is not used.
            slot = kInsertEffects - 1;
            continue;
        }
        const int target = record[effectByte(kChainTargetByte, slot)] & 0x0F;
        if (slot == kInsertEffects - 1 || target == 0 || target > kInsertEffects || target - 1 <= slot) {
            throw WholeSetMergeError::blocked("Die IFX-Kette enthält ein ungültiges Verbindungsziel.");
        }
        slot = target - 1;
    }
}

IFXUsageReport IFXUsage::inspect(ByteView combi, int replacingTimbre, const ProgramSource& program) {
    if (combi.size() != SoundParameterCatalog::kCombiRecordBytes || replacingTimbre < 0 ||
        replacingTimbre >= static_cast<int>(PCGCombiReader::kTimbres)) {
        throw CombiEditError::invalidEdit();
    }
    UsageCollector usage(combi);
    if ((combi[kGlobalInputsByte] & 0x01) != 0) {
        usage.markAll("Globale Audioeingänge sind nicht vollständig aus der Combi auflösbar.");
    } else {
        for (int input = 0; input < kAudioInputs; ++input) {
            usage.follow(combi[kAudioInputsByte + kAudioInputStride * static_cast<std::size_t>(input)],
                         fmt::format("Audioeingang {}", input + 1));
        }
    }
    for (int timbre = 0; timbre < static_cast<int>(PCGCombiReader::kTimbres); ++timbre) {
        const ByteView block = slice(combi,
                                     PCGCombiReader::kTimbreBlocksOffset +
                                         PCGTimbreSettings::kBlockBytes * static_cast<std::size_t>(timbre),
                                     PCGTimbreSettings::kBlockBytes);
        const int status = block[PCGCombiReader::kTimbreStatusOffset] >> PCGCombiReader::kTimbreStatusShift;
        if (timbre == replacingTimbre || (status != 1 && status != 2)) {
            continue;
        }
        Bytes record;
        try {
            record = program(timbre);
        } catch (const Cancelled&) {
            throw; // a cancelled inspection ends; it is no unknown signal path
        } catch (...) {
            // Whatever keeps the program from being read, its signal path is unknown: keep every slot.
            usage.markAll(fmt::format("Klangquelle von Timbre {} ist nicht vollständig auflösbar.", timbre + 1));
            continue;
        }
        if (record.size() != SoundParameterCatalog::kProgramRecordBytes) {
            throw CombiEditError::invalidEdit();
        }
        inspectTimbre(usage, block, record, timbre);
    }
    for (int slot = 0; slot < kInsertEffects; ++slot) {
        if ((combi[effectByte(kChainFlagByte, slot)] & 0x80) != 0) {
            chain(combi, slot + 1); // validates chains no signal enters too
        }
        const bool sends = sendsToControlBus(combi, slot);
        const bool sideInput = usesSideInput(combi, slot);
        if (sends) {
            usage.follow(slot + 1, "FX-Control-/REC-Bus");
        }
        if (sideInput) {
            usage.follow(slot + 1, "Sidechain-Eingang");
        }
    }
    return usage.report();
}

} // namespace tessaro
