/*
 * Reads script lines that name a user sample bank or one of its samples, and keeps them as
 * evidence that the bank belongs to a numbered EXs library. parsed picks the reader by prefix, and
 * the two readers fill different halves of the evidence: a bank line gives the library number, a
 * sample line the drum flag and sample number. Records store the raw lines, so covers and validate
 * parse them again at each call. The JSON functions only carry the fields across; the rules that
 * tie them together are checked in validate.
 */
#include "Samples/AssumedEXsBank.h"

#include "Samples/CompactExportError.h"
#include "Samples/KSCText.h"
#include "Samples/SampleBankIdentity.h"
#include "Support/JSONCoding.h"

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>

namespace tessaro {

namespace {

constexpr std::string_view kBankPrefix = "#>uuid:";
constexpr std::string_view kSamplePrefix = "#>>uuid:";
constexpr std::int64_t kHighestCount = 65535;
constexpr std::int64_t kHighestSampleNumber = 16382;
constexpr std::int64_t kHighestLibrary = 9999;
constexpr std::size_t kMostLibraryDigits = 4;
constexpr std::size_t kMostNumberDigits = 18; // far beyond every range above, and within 64 bits
constexpr std::size_t kFingerprintDigits = 64;

// A decimal integer: an optional "+" or "-", then one or more digits, nothing else.
std::optional<std::int64_t> integer(std::string_view text, std::int64_t lowest, std::int64_t highest) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // Leading zeros count towards the digit limit. The limit must come before the loop below,
    // which has no overflow check of its own.
    if (text.empty() || text.size() > kMostNumberDigits ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    for (const char digit : text) {
        value = value * 10 + (digit - '0');
    }
    value = negative ? -value : value;
    // The range is checked after the sign is applied, so "-0" passes a lowest value of 0 while
    // "-1" does not.
    if (value < lowest || value > highest) {
        return std::nullopt;
    }
    return value;
}

// The canonical id of a user bank without its stereo bit.
std::optional<std::string> userBank(std::string_view hex) {
    try {
        const SampleBankIdentity identity(hex);
        // The stereo form of a bank id is refused, not converted.
        if (identity.domain().kind != SampleBankIdentity::Domain::Kind::user || identity.stereo()) {
            return std::nullopt;
        }
        return identity.canonicalHex();
    } catch (const Error&) {
        return std::nullopt;
    }
}

// The library a bank name begins with: "EXs" in any case, blanks, then one to four digits that no further
// digit follows.
std::optional<std::int64_t> libraryOf(std::string_view name) {
    if (name.size() < 3 || std::tolower(static_cast<unsigned char>(name[0])) != 'e' ||
        std::tolower(static_cast<unsigned char>(name[1])) != 'x' ||
        std::tolower(static_cast<unsigned char>(name[2])) != 's') {
        return std::nullopt;
    }
    name.remove_prefix(3);
    // With no further character find_first_not_of gives npos; the cap at size() keeps
    // remove_prefix within the view. Blanks are optional, so "EXs12" and "EXs 12 Strings" both
    // give 12.
    name.remove_prefix(std::min(name.find_first_not_of(' '), name.size()));
    const std::size_t digits = std::min(name.find_first_not_of("0123456789"), name.size());
    // All digits are counted before the limit applies, so "EXs12345" is refused instead of being
    // read as 1234.
    if (digits == 0 || digits > kMostLibraryDigits) {
        return std::nullopt;
    }
    return integer(name.substr(0, digits), 1, kHighestLibrary);
}

std::optional<AssumedEXsEvidence> bankLine(std::string_view rest) {
    const std::vector<std::string_view> fields = KSCText::dotSeparatedFields(rest, 4);
    // The two counts must be in range for the line to be accepted, but their values are not kept.
    if (fields.size() != 4 || !integer(fields[1], 0, kHighestCount) ||
        !integer(fields[2], 0, kHighestCount)) {
        return std::nullopt;
    }
    std::optional<std::string> bank = userBank(fields[0]);
    const std::optional<std::int64_t> library = libraryOf(fields[3]);
    if (!bank || !library) {
        return std::nullopt;
    }
    return AssumedEXsEvidence{std::move(*bank), library, std::nullopt, std::nullopt};
}

// The second field carries kind and number together: "DS12" gives a drum sample numbered 12,
// "MS12" one that is not a drum. The fifth field must exist, but its content is not looked at.
std::optional<AssumedEXsEvidence> sampleLine(std::string_view rest) {
    const std::vector<std::string_view> fields = KSCText::dotSeparatedFields(rest, 5);
    if (fields.size() != 5 || fields[2] != "1" || fields[3] != "0" ||
        !(fields[1].starts_with("MS") || fields[1].starts_with("DS"))) {
        return std::nullopt;
    }
    const std::optional<std::int64_t> number = integer(fields[1].substr(2), 0, kHighestSampleNumber);
    std::optional<std::string> bank = userBank(fields[0]);
    if (!number || !bank) {
        return std::nullopt;
    }
    return AssumedEXsEvidence{std::move(*bank), std::nullopt, fields[1].starts_with("DS"), number};
}

void require(bool condition) {
    if (!condition) {
        throw CompactExportError::invalidOutput();
    }
}

} // namespace

std::optional<AssumedEXsEvidence> AssumedEXsBank::parsed(std::string_view line) {
    if (line.starts_with(kBankPrefix)) {
        return bankLine(line.substr(kBankPrefix.size()));
    }
    if (line.starts_with(kSamplePrefix)) {
        return sampleLine(line.substr(kSamplePrefix.size()));
    }
    return std::nullopt;
}

// The bank is compared as exact text, and only with the record's own id; that each line names the
// same bank is a rule validate keeps.
bool AssumedEXsBank::covers(const std::vector<AssumedEXsBank>& records, std::string_view bankUUID,
                            bool isDrum, std::int64_t number) {
    return std::any_of(records.begin(), records.end(), [&](const AssumedEXsBank& record) {
        return record.bankUUID == bankUUID &&
               std::any_of(record.evidenceLines.begin(), record.evidenceLines.end(),
                           [&](const std::string& line) {
                               const std::optional<AssumedEXsEvidence> evidence = parsed(line);
                               // A bank line leaves both optionals empty, and an empty optional
                               // equals no value, not even false or 0, so bank lines cannot match
                               // here.
                               return evidence && evidence->isDrum == isDrum && evidence->number == number;
                           });
    });
}

void AssumedEXsBank::validate() const {
    // One comparison refuses both an id that is no plain user bank and one not written in
    // canonical form.
    require(userBank(bankUUID) == bankUUID);
    require(sourceFingerprint.size() == kFingerprintDigits &&
            std::all_of(sourceFingerprint.begin(), sourceFingerprint.end(),
                        [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }));
    // Finding no neighbour pair with first >= second means strictly ascending order, so unsorted
    // and repeated lines both fail.
    require(!evidenceLines.empty() && std::adjacent_find(evidenceLines.begin(), evidenceLines.end(),
                                                         std::greater_equal<>()) == evidenceLines.end());
    bool anySample = false;
    bool anyBank = false;
    for (const std::string& line : evidenceLines) {
        // Parsing would not catch a break after the library digits, since the rest of the name is
        // not examined.
        require(line.find_first_of("\r\n") == std::string::npos);
        const std::optional<AssumedEXsEvidence> evidence = parsed(line);
        require(evidence && evidence->bankUUID == bankUUID);
        // The library number tells the two kinds apart: bankLine always sets it, sampleLine never
        // does.
        if (evidence->libraryNumber) {
            require(*evidence->libraryNumber == libraryNumber);
            anyBank = true;
        } else {
            anySample = true;
        }
    }
    require(anyBank && anySample);
}

void to_json(nlohmann::json& json, const AssumedEXsBank& bank) {
    json = nlohmann::json{{"sourceID", bank.sourceID},
                          {"sourceFingerprint", bank.sourceFingerprint},
                          {"bankUUID", bank.bankUUID},
                          {"libraryNumber", bank.libraryNumber},
                          {"evidenceLines", bank.evidenceLines}};
}

// Fields are assigned one by one, so an exception on a later key leaves the earlier ones already
// overwritten.
void from_json(const nlohmann::json& json, AssumedEXsBank& bank) {
    using namespace JSONCoding;
    bank.sourceID = requiredValue<UUID>(json, "sourceID");
    bank.sourceFingerprint = requiredValue<std::string>(json, "sourceFingerprint");
    bank.bankUUID = requiredValue<std::string>(json, "bankUUID");
    bank.libraryNumber = requiredInteger(json, "libraryNumber");
    bank.evidenceLines = requiredValue<std::vector<std::string>>(json, "evidenceLines");
}

} // namespace tessaro
