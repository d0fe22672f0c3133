#pragma once

#include "Samples/KMPReader.h"
#include "Support/Bytes.h"
#include "Support/UUID.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro {

// The reading of one bank load script.
struct KSCSamplingIndex {
    std::string bankUUID;                             // 32 lower-case hexadecimal digits, no hyphens
    std::vector<std::string> kmpFilenames;            // every listed KMP name, in script order
    std::map<std::uint32_t, std::string> kmpByNumber; // listed KMPs whose file exists: number → name
    std::vector<std::string> missingKMPFilenames;     // listed KMP names without a file, in script order

    bool operator==(const KSCSamplingIndex&) const = default;
};

// The reader of bank load scripts ("#uuid:" line, "#>User.0.2." entries). The listed files lie in the bank
// folder: the script's path without its extension. Stateless; safe from any thread.
namespace KSCSamplingReader {

// Reads the script and every listed KMP that exists. Throws FileError for an unreadable script,
// SampleReadError naming the script (unsupportedLayout: not exactly one valid "#uuid:" line, a script over
// the size or line limits of KSCText; invalidReference: no KMP or KSF entry, a name listed twice or not a
// bare file name, two present KMPs of one number) and whatever KMPReader::read throws for a present KMP,
// which names that KMP.
KSCSamplingIndex read(const std::filesystem::path& script);

// As read(), on the script's bytes already in memory; `script` locates the bank folder.
KSCSamplingIndex parse(const std::filesystem::path& script, ByteView bytes);

// As parse(), reading every present KMP through `readKMP` (which throws what KMPReader::read throws), so
// that the caller can keep what it read.
KSCSamplingIndex parse(const std::filesystem::path& script, ByteView bytes,
                       const std::function<KMPIndex(const std::filesystem::path&)>& readKMP);

// As parse(), with `readKMP` also telling whether a listed KMP is there: it returns nothing where a look
// at the file finds nothing (no such file or folder, a dangling link), and throws what KMPReader::read
// throws for a present one. Lets a caller open each listed file once instead of looking at it first.
KSCSamplingIndex
parseReadingPresentKMPs(const std::filesystem::path& script, ByteView bytes,
                        const std::function<std::optional<KMPIndex>(const std::filesystem::path&)>& readKMP);

// Only the bank UUID of the script at `script`. Throws FileError or SampleReadError::unsupportedLayout
// naming the script.
std::string readBankUUID(const std::filesystem::path& script);

// The bank UUID rule on a script's UTF-8 text: exactly one line beginning "#uuid:", whose value, trimmed,
// is a UUID in the grouped 8-4-4-4-12 form in either letter case. Returns 32 lower-case digits; throws
// SampleReadError::unsupportedLayout otherwise.
std::string parseBankUUID(std::string_view text);

// The KMP file of multisample `number` of the bank that the script at `kscURL` loads. `bankUUID` may be in
// either letter case, with or without hyphens. Throws as read() does, and SampleReadError::invalidReference
// for another bank, a number not listed or a listed file that is gone (naming the script) or a file holding
// another number (naming that file).
ResolvedKMP resolveKMP(std::uint32_t number, std::string_view bankUUID, const UUID& sourceVersionID,
                       const std::filesystem::path& kscURL);

// The same with the index read from that script before; the script is not read again.
ResolvedKMP resolveKMP(std::uint32_t number, std::string_view bankUUID, const UUID& sourceVersionID,
                       const std::filesystem::path& kscURL, const KSCSamplingIndex& ksc);

} // namespace KSCSamplingReader

} // namespace tessaro
