/*
 * Maps the flat numbers used by programs to bank and index and back, and gives kinds and addresses
 * their text, JSON and hash forms. The per-bank record counts are the common base: fromNumeric,
 * valid and numericIndex derive their results from them, so changing a count renumbers the banks
 * behind it. The kind texts are shared in the same way by the JSON form and the hash.
 */
#include "PCG/PCGSecondaryAddress.h"

#include "Samples/SampleReadError.h"
#include "Support/JSONCoding.h"

#include <limits>
#include <nlohmann/json.hpp>
#include <string>

namespace tessaro {

// The texts do more than display: they are written to JSON, and the catalog sorts kinds by them,
// so renaming one affects stored data and list order.
std::string_view toString(PCGSecondaryKind kind) noexcept {
    return kind == PCGSecondaryKind::waveSequence ? "waveSequence" : "drumKit";
}

std::optional<PCGSecondaryKind> secondaryKindFromString(std::string_view text) noexcept {
    if (text == "waveSequence") {
        return PCGSecondaryKind::waveSequence;
    }
    if (text == "drumKit") {
        return PCGSecondaryKind::drumKit;
    }
    return std::nullopt;
}

namespace PCGSecondaryLayout {

std::int64_t presetBankRecords(PCGSecondaryKind kind) noexcept {
    return kind == PCGSecondaryKind::waveSequence ? 150 : 40;
}

std::int64_t userBankRecords(PCGSecondaryKind kind) noexcept {
    return kind == PCGSecondaryKind::waveSequence ? 32 : 16;
}

std::int64_t bankRecords(PCGSecondaryKind kind, std::int64_t bank) noexcept {
    if (bank == 0) {
        return presetBankRecords(kind);
    }
    // The 0 for an unknown bank is what makes valid reject it, as no index is both at least 0 and
    // below 0.
    return bank >= 1 && bank <= kUserBanks ? userBankRecords(kind) : 0;
}

std::int64_t totalRecords(PCGSecondaryKind kind) noexcept {
    // 150 + 14 × 32 = 598 wave sequences and 40 + 14 × 16 = 264 drum kits.
    return presetBankRecords(kind) + kUserBanks * userBankRecords(kind);
}

} // namespace PCGSecondaryLayout

PCGSecondaryAddress PCGSecondaryAddress::fromNumeric(PCGSecondaryKind kind, std::int64_t numeric) {
    using namespace PCGSecondaryLayout;
    if (numeric < 0 || numeric >= totalRecords(kind)) {
        throw SampleReadError::invalidReference();
    }
    const std::int64_t firstUser = presetBankRecords(kind);
    if (numeric < firstUser) {
        return {kind, 0, numeric};
    }
    // Wave sequence 200 is 50 places past the preset bank: 50 / 32 + 1 gives bank 2, and 50 % 32
    // gives index 18.
    const std::int64_t userNumber = numeric - firstUser;
    return {kind, userNumber / userBankRecords(kind) + 1, userNumber % userBankRecords(kind)};
}

bool PCGSecondaryAddress::valid() const noexcept {
    return index >= 0 && index < PCGSecondaryLayout::bankRecords(kind, bank);
}

std::int64_t PCGSecondaryAddress::numericIndex() const noexcept {
    using namespace PCGSecondaryLayout;
    // Bank 0 needs its own branch, because the formula below counts user banks from 1. There, bank
    // 2 index 18 of the wave sequences gives 150 + 32 × 1 + 18 = 200.
    if (bank == 0) {
        return index;
    }
    // Unsigned arithmetic: an invalid address asked anyway gives a meaningless number, never an overflow.
    const std::uint64_t number =
        static_cast<std::uint64_t>(presetBankRecords(kind)) +
        static_cast<std::uint64_t>(userBankRecords(kind)) * (static_cast<std::uint64_t>(bank) - 1) +
        static_cast<std::uint64_t>(index);
    return static_cast<std::int64_t>(number);
}

void to_json(nlohmann::json& json, PCGSecondaryKind kind) {
    json = std::string(toString(kind));
}

void from_json(const nlohmann::json& json, PCGSecondaryKind& kind) {
    // A value that is not a string already throws the library's own type_error here; unknown text
    // throws the same exception type below. In both cases kind keeps its old value.
    const auto parsed = secondaryKindFromString(json.get<std::string>());
    if (!parsed) {
        throw nlohmann::json::type_error::create(302, "unknown secondary kind " + JSONCoding::describe(json),
                                                 &json);
    }
    kind = *parsed;
}

void to_json(nlohmann::json& json, const PCGSecondaryAddress& address) {
    json = nlohmann::json{{"kind", address.kind}, {"bank", address.bank}, {"index", address.index}};
}

void from_json(const nlohmann::json& json, PCGSecondaryAddress& address) {
    // Goes through the kind overload above, so unknown text ends the call before a field is
    // changed.
    address.kind = json.at("kind").get<PCGSecondaryKind>();
    address.bank = JSONCoding::requiredInteger(json, "bank");
    address.index = JSONCoding::requiredInteger(json, "index");
}

} // namespace tessaro

std::size_t std::hash<tessaro::PCGSecondaryAddress>::operator()(
    const tessaro::PCGSecondaryAddress& address) const noexcept {
    // The two kinds' texts are hashed once (toString gives the drum kit's for any other value): the hash
    // is asked for once per entry of lists of a million.
    using tessaro::PCGSecondaryKind;
    static const std::size_t waveSequenceHash =
        std::hash<std::string_view>{}(tessaro::toString(PCGSecondaryKind::waveSequence));
    static const std::size_t drumKitHash =
        std::hash<std::string_view>{}(tessaro::toString(PCGSecondaryKind::drumKit));
    std::size_t hash = address.kind == PCGSecondaryKind::waveSequence ? waveSequenceHash : drumKitHash;
    // Multiplication binds tighter than ^, so the hash is scaled before the next field is mixed
    // in. That makes position count: bank 1 index 2 and bank 2 index 1 take different paths. The
    // fields used are those that equality compares, so equal addresses hash alike.
    hash = hash * 1'000'003 ^ std::hash<std::int64_t>{}(address.bank);
    return hash * 1'000'003 ^ std::hash<std::int64_t>{}(address.index);
}
