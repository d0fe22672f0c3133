#pragma once

#include "Support/Bytes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro {

// The output a combi timbre's sound finally leaves the instrument by. "L" and "R" are the main outputs
// with the pan at its hard-left or hard-right end, not outputs of their own.
enum class CombiOutput { stereo, pair12, pair34, left, right, one, two, three, four };

// The nine outputs in the order the editor lists them.
inline constexpr std::array<CombiOutput, 9> kCombiOutputs{
    CombiOutput::stereo, CombiOutput::pair12, CombiOutput::pair34, CombiOutput::left, CombiOutput::right,
    CombiOutput::one,    CombiOutput::two,    CombiOutput::three,  CombiOutput::four};

// The raw texts "L/R", "1/2", "3/4", "L", "R", "1" … "4"; fromString takes exactly these (case-sensitive,
// untrimmed) and gives nothing for anything else.
std::string_view toString(CombiOutput output) noexcept;
std::optional<CombiOutput> combiOutputFromString(std::string_view text) noexcept;

// Where a timbre's bus code (0 main, 13–16 individual, 21 and 22 pairs) and an insert effect's output code
// (0 main, 1–4 individual, 9 and 10 pairs) send the sound for `output`.
std::int64_t timbreBusCode(CombiOutput output) noexcept;
std::int64_t effectOutputCode(CombiOutput output) noexcept;

// The decoded route of one timbre.
struct CombiOutputPath {
    std::optional<CombiOutput> output; // absent for "Off", an unassigned bus and the drum kit's routing
    std::string label;                 // a raw output text, "Off", "Drumkit" or "Bus <code>"
    std::vector<int> effects;          // insert-effect slots 0–11 passed, in order; empty when direct
    bool drumKit = false;              // the timbre follows its drum kit's per-key outputs

    // The insert effect whose output leaves the chain: the last of `effects`.
    std::optional<int> terminalEffect() const;
    // "Drumkit · Ausgänge je Taste", "Direkt", or the effects passed as "IFX1 → IFX3".
    std::string description() const;

    bool operator==(const CombiOutputPath&) const = default;
};

// A request to move one timbre's sound to another output. `replaceDrumKitRouting`: the user confirmed that
// a timbre following its drum kit's per-key outputs is routed as a whole instead. Nothing is checked here.
struct CombiOutputChange {
    std::int64_t timbre = 0;
    CombiOutput output = CombiOutput::stereo;
    bool replaceDrumKitRouting = false;

    bool operator==(const CombiOutputChange&) const = default;
};

namespace CombiOutputRouting {

// Insert-effect routing bytes of slot v (0–11) in a program or combi record.
inline constexpr std::size_t kEffectChainStride = 74;
std::size_t chainFlagOffset(int slot) noexcept;   // bit 7
std::size_t chainTargetOffset(int slot) noexcept; // bits 0–3: the IFX (1–12) it feeds
std::size_t outputPanOffset(int slot) noexcept;   // 0 hard left, 127 hard right
std::size_t outputCodeOffset(int slot) noexcept;  // bits 0–3

// The route of timbre `timbre` of the 7,810-byte combi record `record`. `drumKit` says whether the
// timbre's program may use a drum kit's per-key outputs; only then does the drum-kit bus switch count.
// CombiEditError invalidEdit for a record of another length, a timbre outside 0–15 and a chain that does
// not run forward within IFX 1–12 (target 0 or above 12, at or before the current slot, a chain flag on
// IFX 12). Unknown codes are no failure: they read as "Bus <code>" or "Off" without an output.
CombiOutputPath read(ByteView record, std::int64_t timbre, bool drumKit);

} // namespace CombiOutputRouting

} // namespace tessaro
