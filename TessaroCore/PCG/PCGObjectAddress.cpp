/*
 * Turns object kinds, program engines and addresses into text and JSON and back, and answers range
 * and order questions about addresses. The JSON functions for kinds and engines go through the
 * text functions, so both forms share one spelling. An unknown word gives an absent value when
 * parsed as text and an exception when read from JSON.
 */
#include "PCG/PCGObjectAddress.h"

#include "Support/JSONCoding.h"

#include <fmt/format.h>
#include <limits>

namespace tessaro {

// These words are the JSON spelling and also decide the sort order in `operator<=>`, so changing
// one alters both.
std::string_view toString(PCGObjectKind kind) noexcept {
    return kind == PCGObjectKind::program ? "program" : "combi";
}

std::string structuredText(const PCGObjectAddress& address) {
    return fmt::format("PCGObjectAddress(kind: TessaroCore.PCGObjectKind.{}, bankID: {}, index: {})",
                       toString(address.kind), address.bankID, address.index);
}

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

bool isBuiltInProgramBank(std::int64_t bankID) noexcept {
    return bankID >= 6 && bankID <= 16;
}

bool PCGObjectAddress::isSupportedSource() const noexcept {
    if (index < 0 || index > 127) {
        return false;
    }
    if (kind == PCGObjectKind::combi) {
        return bankID >= 0 && bankID <= 13;
    }
    // The gap from 6 to 16 is the range of `isBuiltInProgramBank`: program bank 10 is refused,
    // while combi bank 10 is accepted above.
    return (bankID >= 0 && bankID <= 5) || (bankID >= 17 && bankID <= 30);
}

// Every address accepted here is also a supported source, but not the reverse: combi bank 3 can be
// read but not written.
bool PCGObjectAddress::isSupportedTarget() const noexcept {
    if (index < 0 || index > 127) {
        return false;
    }
    if (kind == PCGObjectKind::combi) {
        return bankID >= 7 && bankID <= 13;
    }
    return bankID >= 17 && bankID <= 30;
}

// "combi" sorts before "program" although the enum lists program first, so combi bank 13 precedes
// program bank 0. The result is equal exactly when all three fields match, in agreement with
// `operator==`.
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

// A value that is no string already throws in `get`; an unknown word throws the same type error,
// id 302. `kind` is assigned only after parsing succeeds.
void from_json(const nlohmann::json& json, PCGObjectKind& kind) {
    const auto parsed = objectKindFromString(json.get<std::string>());
    if (!parsed) {
        throw nlohmann::json::type_error::create(302, "unknown object kind " + JSONCoding::describe(json),
                                                 &json);
    }
    kind = *parsed;
}

void to_json(nlohmann::json& json, PCGProgramEngine engine) {
    json = std::string(toString(engine));
}

void from_json(const nlohmann::json& json, PCGProgramEngine& engine) {
    const auto parsed = programEngineFromString(json.get<std::string>());
    if (!parsed) {
        throw nlohmann::json::type_error::create(302, "unknown program engine " + JSONCoding::describe(json),
                                                 &json);
    }
    engine = *parsed;
}

void to_json(nlohmann::json& json, const PCGObjectAddress& address) {
    json = nlohmann::json{{"kind", address.kind}, {"bankID", address.bankID}, {"index", address.index}};
}

// The fields are filled one by one, so when a later member is missing or wrong, the earlier ones
// have already been overwritten.
void from_json(const nlohmann::json& json, PCGObjectAddress& address) {
    address.kind = json.at("kind").get<PCGObjectKind>();
    address.bankID = JSONCoding::requiredInteger(json, "bankID");
    address.index = JSONCoding::requiredInteger(json, "index");
}

} // namespace tessaro
