/*
 * Translates between the routing bytes of a combi record and the outputs shown to the user. read()
 * takes a timbre's bus code, follows the chain of insert effects if the code names one, and hands
 * the last bus and pan to ending(), which turns them into an output or a plain label. The text
 * conversions and code lookups share one table with ending(), so names and codes stay consistent
 * in both directions.
 */
#include "SoundEditing/CombiOutputRouting.h"

#include "Document/CombiEditError.h"
#include "PCG/PCGCombiReader.h"
#include "PCG/PCGTimbreSettings.h"

#include <algorithm>
#include <fmt/format.h>

namespace tessaro {

// The helpers live in the routing's own namespace: unity batches share one anonymous namespace per
// enclosing namespace.
namespace CombiOutputRouting {
namespace {

// busCode is the value in a timbre's bus bits, effectCode the one in an effect's output nibble.
// Where they are not 0 they differ by kEffectCodeToBus, as in 21 and 9 for 1/2.
struct OutputRow {
    CombiOutput output;
    std::string_view text;
    std::int64_t busCode;
    std::int64_t effectCode;
};

// The rows must keep the order of the CombiOutput values, because rowOf() uses the value as the
// index. L/R, L and R share code 0; only the pan tells them apart.
constexpr std::array<OutputRow, 9> kOutputRows{{
    {CombiOutput::stereo, "L/R", 0, 0},
    {CombiOutput::pair12, "1/2", 21, 9},
    {CombiOutput::pair34, "3/4", 22, 10},
    {CombiOutput::left, "L", 0, 0},
    {CombiOutput::right, "R", 0, 0},
    {CombiOutput::one, "1", 13, 1},
    {CombiOutput::two, "2", 14, 2},
    {CombiOutput::three, "3", 15, 3},
    {CombiOutput::four, "4", 16, 4},
}};

const OutputRow& rowOf(CombiOutput output) noexcept {
    return kOutputRows[static_cast<std::size_t>(output)];
}

constexpr std::size_t kTimbrePanByte = 14;
constexpr std::size_t kTimbreBusByte = 29; // bits 0–4 the bus code, bit 7 the drum-kit bus switch
constexpr std::uint8_t kDrumKitBusBit = 0x80;
constexpr std::uint8_t kBusCodeMask = 0x1F;
constexpr std::uint8_t kChainFlagBit = 0x80;
constexpr std::uint8_t kLowNibble = 0x0F;
constexpr int kEffectSlots = 12;
constexpr int kLastButOneEffect = 10; // IFX 11 always feeds IFX 12
constexpr std::int64_t kEffectCodeToBus = 12;
constexpr std::int64_t kHardRight = 127;
// The left end differs by place: pan 0 is hard left at an effect, but at a timbre it is not and
// reads as L/R.
constexpr std::int64_t kTimbreHardLeft = 1;
constexpr std::int64_t kEffectHardLeft = 0;
constexpr std::int64_t kBusOff = 25;
constexpr int kTimbres = static_cast<int>(PCGCombiReader::kTimbres);

// The end of a route: bus code `bus` at pan `pan`, `hardLeft` being the pan's left end.
CombiOutputPath ending(std::int64_t bus, std::int64_t pan, std::int64_t hardLeft, std::vector<int> effects) {
    CombiOutputPath path;
    path.effects = std::move(effects);
    if (bus == 0) {
        path.output = pan == hardLeft     ? CombiOutput::left
                      : pan == kHardRight ? CombiOutput::right
                                          : CombiOutput::stereo;
    } else if (bus == kBusOff) {
        path.label = "Off";
        return path;
    } else {
        // Code 22 finds 3/4. A code without a row, such as 17, leaves the output empty and is
        // labelled "Bus 17".
        const auto found = std::ranges::find_if(
            kOutputRows, [&](const OutputRow& row) { return row.busCode == bus && row.busCode != 0; });
        if (found == kOutputRows.end()) {
            path.label = fmt::format("Bus {}", bus);
            return path;
        }
        path.output = found->output;
    }
    path.label = std::string(toString(*path.output));
    return path;
}

} // namespace
} // namespace CombiOutputRouting

std::string_view toString(CombiOutput output) noexcept {
    return CombiOutputRouting::rowOf(output).text;
}

// The text must match a row exactly, including case; anything else gives no value.
std::optional<CombiOutput> combiOutputFromString(std::string_view text) noexcept {
    const auto found =
        std::ranges::find(CombiOutputRouting::kOutputRows, text, &CombiOutputRouting::OutputRow::text);
    if (found == CombiOutputRouting::kOutputRows.end()) {
        return std::nullopt;
    }
    return found->output;
}

// Returns 0 for L/R, L and R alike, so the code alone does not select a side; the pan has to go
// with it.
std::int64_t timbreBusCode(CombiOutput output) noexcept {
    return CombiOutputRouting::rowOf(output).busCode;
}

std::int64_t effectOutputCode(CombiOutput output) noexcept {
    return CombiOutputRouting::rowOf(output).effectCode;
}

// The result is a slot counted from 0, whereas description() shows it counted from 1.
std::optional<int> CombiOutputPath::terminalEffect() const {
    if (effects.empty()) {
        return std::nullopt;
    }
    return effects.back();
}

std::string CombiOutputPath::description() const {
    if (drumKit) {
        return "Drumkit · Ausgänge je Taste";
    }
    if (effects.empty()) {
        return "Direkt";
    }
    std::string text;
    // Slots 0, 10 and 11 become "IFX1 → IFX11 → IFX12".
    for (const int slot : effects) {
        text += fmt::format("{}IFX{}", text.empty() ? "" : " → ", slot + 1);
    }
    return text;
}

namespace CombiOutputRouting {

// This and the three offsets below are those of slot 0 plus one stride per slot; slots run from 0
// to 11, and the functions do not check that.
std::size_t chainFlagOffset(int slot) noexcept {
    return 89 + kEffectChainStride * static_cast<std::size_t>(slot);
}

std::size_t chainTargetOffset(int slot) noexcept {
    return 90 + kEffectChainStride * static_cast<std::size_t>(slot);
}

std::size_t outputPanOffset(int slot) noexcept {
    return 92 + kEffectChainStride * static_cast<std::size_t>(slot);
}

std::size_t outputCodeOffset(int slot) noexcept {
    return 93 + kEffectChainStride * static_cast<std::size_t>(slot);
}

CombiOutputPath read(ByteView record, std::int64_t timbre, bool drumKit) {
    if (record.size() != PCGCombiReader::kRecordBytes || timbre < 0 || timbre >= kTimbres) {
        throw CombiEditError::invalidEdit();
    }
    const std::size_t block = PCGCombiReader::kTimbreBlocksOffset +
                              PCGTimbreSettings::kBlockBytes * static_cast<std::size_t>(timbre);
    const std::uint8_t busByte = record[block + kTimbreBusByte];
    // The switch bit counts only when the caller says the timbre plays a drum kit. Otherwise it is
    // masked off: 0x95 then reads as bus 21, output 1/2.
    if (drumKit && (busByte & kDrumKitBusBit) != 0) {
        return {std::nullopt, "Drumkit", {}, true};
    }
    const std::int64_t bus = busByte & kBusCodeMask;
    // Codes 1 to 12 lead into an effect; any other code ends the route at once, with the timbre's
    // own pan.
    if (bus < 1 || bus > kEffectSlots) {
        return ending(bus, record[block + kTimbrePanByte], kTimbreHardLeft, {});
    }
    std::vector<int> effects;
    int slot = static_cast<int>(bus) - 1;
    // Ends after at most twelve effects, since every step goes to a higher slot.
    while (true) {
        effects.push_back(slot);
        if ((record[chainFlagOffset(slot)] & kChainFlagBit) == 0) {
            break;
        }
        // The stored target is not looked at here, so whatever it holds cannot make the record
        // invalid.
        if (slot == kLastButOneEffect) {
            slot = kLastButOneEffect + 1;
            continue;
        }
        const int target = record[chainTargetOffset(slot)] & kLowNibble;
        // Targets count from 1: at slot 2, target 5 leads to slot 4, while targets 0 to 3 would
        // stay or go back and are refused. A chain flag on the last slot is therefore refused with
        // any target.
        if (target > kEffectSlots || target - 1 <= slot) {
            throw CombiEditError::invalidEdit();
        }
        slot = target - 1;
    }
    const std::int64_t code = record[outputCodeOffset(slot)] & kLowNibble;
    // The last effect's pan decides here, not the timbre's. Code 9 becomes bus 21 and so 1/2; code
    // 0 must stay 0, as adding 12 would turn L/R into a bus without a row.
    return ending(code == 0 ? 0 : code + kEffectCodeToBus, record[outputPanOffset(slot)], kEffectHardLeft,
                  std::move(effects));
}

} // namespace CombiOutputRouting

} // namespace tessaro
