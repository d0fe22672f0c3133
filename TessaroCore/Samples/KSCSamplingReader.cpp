/*
 * Turns a bank script into an index of its KMPs and resolves one multisample number to its file.
 * The reading overloads lead into parseListed: the script is decoded from Latin-1, its bank id and
 * names are checked, and then each KMP is read through a callback whose empty result means the
 * file is missing. resolveKMP starts from such an index and checks the bank, the name and the
 * file's own number again. No state is kept between calls.
 */
#include "Samples/KSCSamplingReader.h"

#include "Samples/KSCText.h"
#include "Samples/SampleReadError.h"
#include "Support/Cancellation.h"
#include "Support/Files.h"
#include "Support/Latin1.h"
#include "Support/Text.h"

#include <optional>
#include <set>
#include <system_error>

namespace tessaro::KSCSamplingReader {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kUUIDPrefix = "#uuid:";

struct Entries {
    std::vector<std::string> kmp;
    std::vector<std::string> ksf;
};

Entries entries(const std::vector<std::string_view>& lines) {
    Entries found;
    for (const std::string_view line : lines) {
        if (!line.starts_with(KSCText::kUserEntryPrefix)) {
            continue;
        }
        // The extension is judged on the untrimmed line: trailing blanks make it no entry.
        const std::string upper = uppercased(line);
        // The prefix must match exactly, the extension in any letter case: "#>User.0.2.Piano.kmp"
        // enters the KMP list as "Piano.kmp".
        std::vector<std::string>* list = upper.ends_with(".KMP")   ? &found.kmp
                                         : upper.ends_with(".KSF") ? &found.ksf
                                                                   : nullptr;
        if (list != nullptr) {
            list->push_back(trimmedWhitespaceAndNewlines(line.substr(KSCText::kUserEntryPrefix.size())));
        }
    }
    return found;
}

// Names are compared byte for byte, so "A.KMP" and "a.KMP" are two names. The set holds views,
// which is sound while `names` stays unchanged.
void checkNames(const std::vector<std::string>& names) {
    std::set<std::string_view> seen;
    for (const std::string& name : names) {
        if (!KSCText::isBareFileName(name) || !seen.insert(name).second) {
            throw SampleReadError::invalidReference();
        }
    }
}

// Whether anything is at `path` (a dangling symbolic link counts as nothing); other failures of the file
// system pass on as FileError.
bool somethingExists(const fs::path& path) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    // status() can report plain absence as an error, so these two codes must pass on to exists();
    // otherwise a missing KMP would end the reading instead of being listed.
    if (error && error != std::errc::no_such_file_or_directory && error != std::errc::not_a_directory) {
        throw FileError(FileOperation::reading, path, error.value());
    }
    return fs::exists(status);
}

fs::path bankFolder(const fs::path& script) {
    return fs::path(script).replace_extension();
}

} // namespace

std::string parseBankUUID(std::string_view text) {
    std::optional<std::string_view> value;
    for (const std::string_view line : KSCText::lines(text)) {
        if (!line.starts_with(kUUIDPrefix)) {
            continue;
        }
        // Tested before the value is judged, so a second line is refused even when it repeats the
        // first or is empty.
        if (value) {
            throw SampleReadError::unsupportedLayout();
        }
        value = line.substr(kUUIDPrefix.size());
    }
    if (!value) {
        throw SampleReadError::unsupportedLayout();
    }
    const std::optional<UUID> uuid = UUID::fromString(trimmedWhitespaceAndNewlines(*value));
    if (!uuid) {
        throw SampleReadError::unsupportedLayout();
    }
    return hexLower(uuid->value());
}

namespace {

// The index of a script's text; the file named by whoever calls it.
KSCSamplingIndex parseListed(const fs::path& script, ByteView bytes,
                             const std::function<std::optional<KMPIndex>(const fs::path&)>& readKMP) {
    const std::string text = Latin1::decode(bytes);
    KSCSamplingIndex index;
    index.bankUUID = parseBankUUID(text);
    Entries listed = entries(KSCText::lines(text));
    // KSF entries alone are enough; the index then has no KMPs.
    if (listed.kmp.empty() && listed.ksf.empty()) {
        throw SampleReadError::invalidReference();
    }
    // Must come before the loop, which joins the names to the bank folder: "../X.KMP" would lead
    // out of it.
    checkNames(listed.kmp);
    checkNames(listed.ksf);
    const fs::path folder = bankFolder(script);
    for (const std::string& name : listed.kmp) {
        throwIfCancelled();
        const std::optional<KMPIndex> kmp = readKMP(folder / name);
        if (!kmp) {
            index.missingKMPFilenames.push_back(name);
            continue;
        }
        // Only present KMPs have a number to compare. If A.KMP and B.KMP both hold 5, the second
        // emplace inserts nothing and the script is refused.
        if (!index.kmpByNumber.emplace(kmp->multisampleNumber, name).second) {
            throw SampleReadError::invalidReference();
        }
    }
    index.kmpFilenames = std::move(listed.kmp);
    return index;
}

} // namespace

std::string readBankUUID(const fs::path& script) {
    const Bytes bytes = KSCText::readScript(script);
    return namingFile(script, [&] { return parseBankUUID(Latin1::decode(bytes)); });
}

KSCSamplingIndex parse(const fs::path& script, ByteView bytes) {
    return parse(script, bytes, [](const fs::path& file) { return KMPReader::read(file); });
}

KSCSamplingIndex parse(const fs::path& script, ByteView bytes,
                       const std::function<KMPIndex(const fs::path&)>& readKMP) {
    return parseReadingPresentKMPs(script, bytes, [&](const fs::path& file) -> std::optional<KMPIndex> {
        if (!somethingExists(file)) {
            return std::nullopt;
        }
        return readKMP(file);
    });
}

KSCSamplingIndex
parseReadingPresentKMPs(const fs::path& script, ByteView bytes,
                        const std::function<std::optional<KMPIndex>(const fs::path&)>& readKMP) {
    return namingFile(script, [&] { return parseListed(script, bytes, readKMP); });
}

KSCSamplingIndex read(const fs::path& script) {
    throwIfCancelled();
    // The script's bytes are a temporary that lives until parse() returns; the index owns its
    // strings and does not point into them.
    return parse(script, KSCText::readScript(script));
}

ResolvedKMP resolveKMP(std::uint32_t number, std::string_view bankUUID, const UUID& sourceVersionID,
                       const fs::path& kscURL) {
    return resolveKMP(number, bankUUID, sourceVersionID, kscURL, read(kscURL));
}

ResolvedKMP resolveKMP(std::uint32_t number, std::string_view bankUUID, const UUID& sourceVersionID,
                       const fs::path& kscURL, const KSCSamplingIndex& ksc) {
    KMPReference reference(sourceVersionID, bankUUID, number);
    if (reference.bankUUID != ksc.bankUUID) {
        throw inFile(SampleReadError::invalidReference(), kscURL);
    }
    const auto listed = ksc.kmpByNumber.find(number);
    // The index comes from the caller, so the name is checked again before it becomes part of a
    // path.
    if (listed == ksc.kmpByNumber.end() || !KSCText::isBareFileName(listed->second)) {
        throw inFile(SampleReadError::invalidReference(), kscURL);
    }
    // The folder comes from `kscURL` and the name from `ksc`, so both must belong to the same
    // script.
    fs::path file = bankFolder(kscURL) / listed->second;
    if (!somethingExists(file)) {
        throw inFile(SampleReadError::invalidReference(), kscURL);
    }
    KMPIndex contents = KMPReader::read(file);
    // The file may have been replaced since the index was read. The error names the KMP, not the
    // script, because the KMP is what disagrees.
    if (contents.multisampleNumber != number) {
        throw inFile(SampleReadError::invalidReference(), file);
    }
    return ResolvedKMP{std::move(reference), std::move(file), std::move(contents)};
}

} // namespace tessaro::KSCSamplingReader
