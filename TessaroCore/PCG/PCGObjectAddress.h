#pragma once

#include <compare>
#include <cstdint>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace tessaro {

enum class PCGObjectKind { program, combi };

std::string_view toString(PCGObjectKind kind) noexcept;
// Exactly "program" or "combi"; anything else gives no value.
std::optional<PCGObjectKind> objectKindFromString(std::string_view text) noexcept;

// The engine of a program bank: "PBK1" banks hold HD-1 programs, "MBK1" banks EXi programs. Programs
// move only between banks of one engine.
enum class PCGProgramEngine { hd1, exi };

std::string_view toString(PCGProgramEngine engine) noexcept;
std::optional<PCGProgramEngine> programEngineFromString(std::string_view text) noexcept;

// Program banks 6–16: the instrument's fixed general-MIDI banks, which no PCG holds.
bool isBuiltInProgramBank(std::int64_t bankID) noexcept;

// A program or combi of a PCG file. Any values can be held; whether an address may be read from a source
// or written in a target is asked through the predicates.
struct PCGObjectAddress {
    PCGObjectKind kind = PCGObjectKind::program;
    std::int64_t bankID = 0;
    std::int64_t index = 0;

    // Index 0–127 in a bank that a PCG file holds: programs 0–5 and 17–30, combis 0–13.
    bool isSupportedSource() const noexcept;
    // Index 0–127 in a user bank: programs 17–30, combis 7–13.
    bool isSupportedTarget() const noexcept;

    bool operator==(const PCGObjectAddress&) const = default;
    // Combis before programs (by the kind's text), then bank, then index.
    std::strong_ordering operator<=>(const PCGObjectAddress& other) const noexcept;
};

// The fixed structured text of an address in row ids, stored action ids and messages: the type name and
// the fields, the kind by its qualified case name,
// "PCGObjectAddress(kind: TessaroCore.PCGObjectKind.combi, bankID: 7, index: 12)".
std::string structuredText(const PCGObjectAddress& address);

// JSON form {"bankID": n, "index": n, "kind": "program"|"combi"}; all three members required, no range
// check on reading.
void to_json(nlohmann::json& json, const PCGObjectAddress& address);
void from_json(const nlohmann::json& json, PCGObjectAddress& address);
void to_json(nlohmann::json& json, PCGObjectKind kind);
void from_json(const nlohmann::json& json, PCGObjectKind& kind);
void to_json(nlohmann::json& json, PCGProgramEngine engine);
void from_json(const nlohmann::json& json, PCGProgramEngine& engine);

} // namespace tessaro

template <>
struct std::hash<tessaro::PCGObjectAddress> {
    // Integers mixed as words: the kind's text need not be hashed to tell the two kinds apart. Inline, as
    // the validation's tables hash addresses by the million.
    std::size_t operator()(const tessaro::PCGObjectAddress& address) const noexcept {
        std::uint64_t hash = static_cast<std::uint64_t>(address.kind == tessaro::PCGObjectKind::combi);
        hash = (hash * 0x9E3779B97F4A7C15ULL) ^ static_cast<std::uint64_t>(address.bankID);
        hash = (hash * 0x9E3779B97F4A7C15ULL) ^ static_cast<std::uint64_t>(address.index);
        hash = (hash ^ (hash >> 31)) * 0xBF58476D1CE4E5B9ULL;
        return static_cast<std::size_t>(hash ^ (hash >> 29));
    }
};
