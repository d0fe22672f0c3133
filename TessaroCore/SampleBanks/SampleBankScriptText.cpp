/*
 * Splits load scripts into lines, joins lines into scripts and classifies single lines. Bytes
 * become UTF-8 lines in pieces() and ISO Latin-1 again in the two join functions, so a pass
 * through pieces() and joinedLF() turns each separator into one LF.
 */
#include "SampleBanks/SampleBankScriptText.h"

#include "SampleBanks/SamplePackageError.h"
#include "Samples/KMPReader.h"
#include "Samples/KSCText.h"
#include "Samples/SampleBankIdentity.h"
#include "Samples/SampleReadError.h"
#include "Support/Latin1.h"

#include <optional>

namespace tessaro::SampleBankScriptText {

namespace {

// Every line here was decoded from ISO Latin-1 or is ASCII, so encoding back cannot fail in practice; a
// line that still does is a script this Part cannot write unchanged.
Bytes encoded(const std::string& text) {
    std::optional<Bytes> bytes = Latin1::encode(text);
    if (!bytes) {
        throw SamplePackageError::incompleteBank();
    }
    return std::move(*bytes);
}

} // namespace

std::vector<std::string> pieces(ByteView latin1) {
    const std::string text = Latin1::decode(latin1);
    std::vector<std::string> result;
    for (const std::string_view line : KSCText::lines(text)) {
        // Each line is copied into a string of its own, because the decoded text ends with this
        // call.
        result.emplace_back(line);
    }
    return result;
}

Bytes joinedLF(const std::vector<std::string>& lines) {
    std::string text;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        if (index > 0) {
            text += '\n';
        }
        text += lines[index];
    }
    return encoded(text);
}

Bytes joinedCRLF(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        // Unlike joinedLF, the last line gets an end too: one line "a" becomes "a\r\n".
        text += line;
        text += "\r\n";
    }
    return encoded(text);
}

bool isExternalBankLine(std::string_view line) {
    for (const std::string_view prefix : {std::string_view("#>EXS"), std::string_view("#>Bank")}) {
        if (!line.starts_with(prefix)) {
            continue;
        }
        const std::string_view rest = line.substr(prefix.size());
        const std::size_t digits = rest.find_first_not_of("0123456789");
        // The position of the first non-digit decides: 0 for "#>EXS." and npos for "#>EXS12" fail,
        // while "#>EXS12." gives 2, where the dot stands.
        return digits != 0 && digits != std::string_view::npos && rest[digits] == '.';
    }
    return false;
}

bool isMetadataLine(std::string_view line) {
    return line.starts_with(kSampleLinePrefix) || line.starts_with(kBankLinePrefix);
}

std::string bankKey(std::string_view idText) {
    try {
        return SampleBankIdentity(idText).canonicalHex();
    } catch (const SampleReadError&) {
        // An id that cannot be read as a bank id still gets a key, so such texts can be compared
        // as well.
        return comparableBankUUID(idText);
    }
}

} // namespace tessaro::SampleBankScriptText
