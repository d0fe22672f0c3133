/*
 * Turns object kinds, program engines and addresses into text or JSON and back, tells which
 * addresses are supported, and orders and hashes them. The names given by toString are the common
 * base: JSON output, the order of kinds and the hash all use them, so changing a name affects each
 * of these. Reading JSON checks types and the 64-bit range only; whether an address is supported
 * is a separate question that callers ask through isSupportedSource or isSupportedTarget.
 */
#include "Target/PCGObjectAddress.h"

#include <limits>
#include <nlohmann/json.hpp>

namespace tessaro {

std::string_view toString(PCGObjectKind kind) noexcept {
    return kind == PCGObjectKind::program ? "program" : "combi";
}

// The match is exact and case-sensitive: "Program" gives nothing.
std::optional<PCGObjectKind> objectKindFromString(std::string_view text) noexcept {
    if (text == "program") {
        return PCGObjectKind::program;
    }
    if (text == "combi") {
        return PCGObjectKind::combi;
    }
    return std::nullopt;
}

std::string_view toString(PCGProgramEngine engine) noexcept {
    return engine == PCGProgramEngine::hd1 ? "hd1" : "exi";
}

std::optional<PCGProgramEngine> programEngineFromString(std::string_view text) noexcept {
    if (text == "hd1") {
        return PCGProgramEngine::hd1;
    }
    if (text == "exi") {
        return PCGProgramEngine::exi;
    }
    return std::nullopt;
}

// Bounds are inclusive. Programs have a gap that combis lack: bank 6 is supported for a combi but
// not for a program, whose banks resume at 17.
bool PCGObjectAddress::isSupportedSource() const noexcept {
    if (index < 0 || index > 127) {
        return false;
    }
    if (kind == PCGObjectKind::combi) {
        return bankID >= 0 && bankID <= 13;
    }
    return (bankID >= 0 && bankID <= 5) || (bankID >= 17 && bankID <= 30);
}

// Each target is also a supported source, but not the reverse: combi bank 3 and program bank 5 can
// only be read from.
bool PCGObjectAddress::isSupportedTarget() const noexcept {
    if (index < 0 || index > 127) {
        return false;
    }
    if (kind == PCGObjectKind::combi) {
        return bankID >= 7 && bankID <= 13;
    }
    return bankID >= 17 && bankID <= 30;
}

// Kinds compare by their text, so combis sort before programs whatever the order of the
// enumerators. Bank and then index decide within a kind: program 17/127 comes before program 18/0.
std::strong_ordering PCGObjectAddress::operator<=>(const PCGObjectAddress& other) const noexcept {
    if (kind != other.kind) {
        return toString(kind) <=> toString(other.kind);
    }
    if (bankID != other.bankID) {
        return bankID <=> other.bankID;
    }
    return index <=> other.index;
}

void to_json(nlohmann::json& json, PCGObjectKind kind) {
    json = std::string(toString(kind));
}

void from_json(const nlohmann::json& json, PCGObjectKind& kind) {
    // A JSON value that is not a string already throws inside get, before any name is compared.
    const auto parsed = objectKindFromString(json.get<std::string>());
    if (!parsed) {
        throw nlohmann::json::type_error::create(302, "unknown object kind " + json.dump(), &json);
    }
    // Assigned only after a successful parse, so a throw leaves the caller's value unchanged.
    kind = *parsed;
}

void to_json(nlohmann::json& json, PCGProgramEngine engine) {
    json = std::string(toString(engine));
}

void from_json(const nlohmann::json& json, PCGProgramEngine& engine) {
    const auto parsed = programEngineFromString(json.get<std::string>());
    if (!parsed) {
        throw nlohmann::json::type_error::create(302, "unknown program engine " + json.dump(), &json);
    }
    engine = *parsed;
}

void to_json(nlohmann::json& json, const PCGObjectAddress& address) {
    json = nlohmann::json{{"kind", address.kind}, {"bankID", address.bankID}, {"index", address.index}};
}

void from_json(const nlohmann::json& json, PCGObjectAddress& address) {
    const auto integer = [&](const char* key) {
        const nlohmann::json& value = json.at(key);
        // A number written with a fraction, such as 3.0, is refused too, since the library holds
        // it as floating point.
        if (!value.is_number_integer()) {
            throw nlohmann::json::type_error::create(302, std::string(key) + " must be an integer", &json);
        }
        // get<std::int64_t>() would quietly wrap an unsigned value above the signed range (2^64 - 1
        // becoming -1), so such a number is refused instead of turning into another address.
        if (value.is_number_unsigned() &&
            value.get<std::uint64_t>() >
                static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            throw nlohmann::json::out_of_range::create(406, std::string(key) + " is too large", &json);
        }
        return value.get<std::int64_t>();
    };
    // A missing key makes at() throw. The fields are filled in turn, so when "index" fails, kind
    // and bankID have already been replaced.
    address.kind = json.at("kind").get<PCGObjectKind>();
    address.bankID = integer("bankID");
    address.index = integer("index");
}

} // namespace tessaro

std::size_t
std::hash<tessaro::PCGObjectAddress>::operator()(const tessaro::PCGObjectAddress& address) const noexcept {
    std::size_t hash = std::hash<std::string_view>{}(tessaro::toString(address.kind));
    // Multiplication binds tighter than ^, so the hash so far is scaled before the next field is
    // mixed in. This makes the position of a field count: swapping bank and index generally gives
    // another hash.
    hash = hash * 1'000'003 ^ std::hash<std::int64_t>{}(address.bankID);
    return hash * 1'000'003 ^ std::hash<std::int64_t>{}(address.index);
}
