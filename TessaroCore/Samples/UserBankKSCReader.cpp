/*
 * Turns the metadata script of a user bank into an index of multisamples keyed by bank id and
 * number. If that script does not exist, its lines are built from the bank's own load script and
 * the KMP and KSF files it lists, then composed into bytes. Either way the bytes go through the
 * same parser, so the line format written by linesFromBank and the one checked by parse have to
 * stay in step.
 */
#include "Samples/UserBankKSCReader.h"

#include "Samples/KMPReader.h"
#include "Samples/KSCSamplingReader.h"
#include "Samples/KSCText.h"
#include "Samples/KSFReader.h"
#include "Samples/SampleReadError.h"
#include "Support/Cancellation.h"
#include "Support/Files.h"
#include "Support/Latin1.h"
#include "Support/Text.h"
#include "Support/UUID.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <vector>

namespace tessaro {

// The id is stored in its comparable form, so different spellings of one id give the same key.
// Inside the parentheses the name means the parameter, not the member.
SampleBankAddress::SampleBankAddress(std::string_view bankUUID, std::uint32_t multisampleNumber)
    : bankUUID(comparableBankUUID(bankUUID)), multisampleNumber(multisampleNumber) {}

} // namespace tessaro

std::size_t
std::hash<tessaro::SampleBankAddress>::operator()(const tessaro::SampleBankAddress& address) const noexcept {
    // Multisamples of one bank share this first hash, so the number is mixed in to tell them
    // apart.
    const std::size_t first = std::hash<std::string>()(address.bankUUID);
    return first ^ (std::hash<std::uint32_t>()(address.multisampleNumber) + 0x9E3779B97F4A7C15ULL +
                    (first << 6) + (first >> 2));
}

namespace tessaro::UserBankKSCReader {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kHeader1 = "#KORG Script Version 1.0";
constexpr std::string_view kHeader2 = "#v2";
constexpr std::string_view kSampleLinePrefix = "#>>uuid:";
constexpr std::string_view kBankLinePrefix = "#>uuid:";
constexpr std::string_view kUUIDPrefix = "#uuid:";
constexpr std::string_view kMetadataSuffix = "_UserBank.KSC";
constexpr std::uint32_t kMaximumSampleNumber = 65'535;

// The text split at LF only, each line trimmed, so CR LF and LF line ends read alike.
std::vector<std::string> trimmedLines(std::string_view text) {
    // A text with n line feeds has n + 1 lines, hence the >=: were the limit 100, 99 feeds would
    // pass and 100 would not. Counting first refuses an oversized script before any line is
    // copied.
    if (static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) >=
        KSCText::kMaximumScriptLines) {
        throw SampleReadError::unsupportedLayout();
    }
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('\n', start);
        // On the last line end is npos, and substr cuts the huge length down to the rest of the
        // text. A text ending in LF therefore yields a final empty line.
        lines.push_back(trimmedWhitespaceAndNewlines(text.substr(start, end - start)));
        if (end == std::string_view::npos) {
            return lines;
        }
        start = end + 1;
    }
}

std::optional<std::uint32_t> sampleNumber(std::string_view digits) {
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    for (const char digit : digits) {
        value = value * 10 + static_cast<std::uint32_t>(digit - '0');
        // Testing after every digit keeps value at 655359 or less before it is refused, so a long
        // run of digits cannot overflow. Leading zeros are accepted: "0012" gives 12.
        if (value > kMaximumSampleNumber) {
            return std::nullopt;
        }
    }
    return value;
}

// Checks a five-part sample line whose second part begins with a two-letter kind; returns its number.
std::uint32_t checkedSampleLine(const std::vector<std::string_view>& parts) {
    // The field count comes first, since the code below reads fields 1 to 3 and callers rely on
    // field 4. They have also matched "DS" or "MS", so substr(2) stays in range and "MS12" gives
    // 12.
    if (parts.size() != 5 || !UUID::fromString(parts[0])) {
        throw SampleReadError::invalidReference();
    }
    const std::optional<std::uint32_t> number = sampleNumber(parts[1].substr(2));
    if (!number || parts[2] != "1" || parts[3] != "0") {
        throw SampleReadError::invalidReference();
    }
    return *number;
}

// The bank script's "#uuid:" value exactly as written: the built lines repeat the bank's own spelling.
std::string verbatimBankUUID(const std::vector<std::string_view>& lines) {
    for (const std::string_view line : lines) {
        // The first such line wins, and nothing is trimmed from its value here.
        if (line.starts_with(kUUIDPrefix)) {
            return std::string(line.substr(kUUIDPrefix.size()));
        }
    }
    throw SampleReadError::unsupportedLayout();
}

std::vector<std::string> linesFromBank(const fs::path& bankScript) {
    const Bytes bytes = KSCText::readScript(bankScript);
    // The bank script is read once and parsed from these bytes, so both readings see the same text.
    const KSCSamplingIndex index = KSCSamplingReader::parse(bankScript, bytes);
    // One missing multisample refuses the whole build, so no script is made that silently leaves
    // it out.
    if (!index.missingKMPFilenames.empty()) {
        throw SampleReadError::invalidReference();
    }
    const std::string text = Latin1::decode(bytes);
    const std::vector<std::string_view> lines = KSCText::lines(text);
    const std::string bankUUID = verbatimBankUUID(lines);
    const fs::path folder = fs::path(bankScript).replace_extension();

    std::vector<std::string> output{std::string(kHeader1), std::string(kHeader2)};
    for (const auto& [number, name] : index.kmpByNumber) {
        throwIfCancelled();
        const KMPIndex kmp = KMPReader::read(folder / name);
        // Number 3 named Piano becomes the prefix and the bank id followed by ".MS3.1.0.Piano",
        // which are the five fields and the fixed "1" and "0" that checkedSampleLine demands.
        output.push_back(std::string(kSampleLinePrefix) + bankUUID + ".MS" + std::to_string(number) +
                         ".1.0." + kmp.displayName);
    }
    std::size_t drumSamples = 0;
    for (const std::string_view line : lines) {
        if (line.starts_with("#") || !uppercased(line).ends_with(".KSF")) {
            continue;
        }
        throwIfCancelled();
        // The line is joined to the bank's folder below, so anything but a bare file name has to
        // be refused before that.
        if (!KSCText::isBareFileName(line)) {
            throw SampleReadError::invalidReference();
        }
        const KSFInfo sample = KSFReader::read(folder / std::string(line));
        output.push_back(std::string(kSampleLinePrefix) + bankUUID + ".DS" +
                         std::to_string(sample.sampleNumber) + ".1.0." + sample.displayName);
        ++drumSamples;
    }
    // The closing line counts both kinds: 2 multisamples and 5 drum samples end it with
    // ".2.5.Sampling Bank". Its prefix has a single ">", so parse passes over it.
    output.push_back(std::string(kBankLinePrefix) + bankUUID + "." +
                     std::to_string(index.kmpByNumber.size()) + "." + std::to_string(drumSamples) +
                     ".Sampling Bank");
    return output;
}

// The lines of the metadata script built from the bank; a refusal names the bank script unless it
// names a multisample or sample of the bank already.
std::vector<std::string> builtLines(const fs::path& bankScript) {
    return namingFile(bankScript, [&] { return linesFromBank(bankScript); });
}

} // namespace

Bytes metadataData(const fs::path& script) {
    throwIfCancelled();
    try {
        return KSCText::readScript(script);
    } catch (const FileError& error) {
        // Only a script that does not exist leads on to the build; other file errors, such as
        // denied access, are passed to the caller unchanged.
        if (error.errorNumber() != ENOENT) {
            throw;
        }
    }
    const std::string name = script.filename().string();
    if (!name.ends_with(kMetadataSuffix)) {
        throw inFile(SampleReadError::invalidReference(), script);
    }
    // PIANO_UserBank.KSC leads to PIANO.KSC in the same folder. The suffix is matched with its
    // letter case.
    const fs::path bankScript =
        script.parent_path() / (name.substr(0, name.size() - kMetadataSuffix.size()) + ".KSC");
    // Kept outside the namingFile call below, so a fault in the bank is reported against the
    // bank's files and only a failure to compose names the metadata script.
    const std::vector<std::string> lines = builtLines(bankScript);
    return namingFile(script, [&] { return KSCText::composeScript(lines); });
}

UserBankKSCIndex read(const fs::path& script) {
    const Bytes bytes = metadataData(script);
    // parse sees only bytes and knows no path, so its errors get the script's name here.
    return namingFile(script, [&] { return parse(bytes); });
}

UserBankKSCIndex parse(ByteView script) {
    const std::string text = Latin1::decode(script);
    const std::vector<std::string> lines = trimmedLines(text);
    // The count is tested first so that both header lines can be indexed. They must be the first
    // two lines, with no blank line before them.
    if (lines.size() < 3 || lines[0] != kHeader1 || lines[1] != kHeader2) {
        throw SampleReadError::unsupportedLayout();
    }
    UserBankKSCIndex index;
    bool drumSamples = false;
    for (const std::string& line : lines) {
        if (!line.starts_with(kSampleLinePrefix)) {
            continue;
        }
        const std::vector<std::string_view> parts =
            KSCText::dotSeparatedFields(std::string_view(line).substr(kSampleLinePrefix.size()), 5);
        if (parts.size() < 2) {
            continue;
        }
        if (parts[1].starts_with("DS")) {
            if (parts.size() == 5) {
                // Called only for its checks; drum samples are not indexed, and the flag merely
                // records that one was found.
                checkedSampleLine(parts);
                drumSamples = true;
            }
            continue;
        }
        if (!parts[1].starts_with("MS")) {
            continue;
        }
        // The checks run while the arguments are evaluated, so the fifth field is known to exist
        // when the next line reads it.
        SampleBankAddress address(parts[0], checkedSampleLine(parts));
        UserBankMultisample multisample{address, trimmedSpaces(parts[4])};
        // The same number under the same bank id refuses the script, even if the two lines spell
        // the id differently, because the key holds the comparable form.
        if (!index.multisamples.emplace(std::move(address), std::move(multisample)).second) {
            throw SampleReadError::invalidReference();
        }
    }
    // A script with drum samples alone is valid and returns an empty index; one with neither kind
    // is refused.
    if (!drumSamples && index.multisamples.empty()) {
        throw SampleReadError::unsupportedLayout();
    }
    return index;
}

} // namespace tessaro::UserBankKSCReader
