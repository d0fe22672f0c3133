/*
 * Builds the browser's picture of the bank beside a PCG by walking from the load script to its
 * KMPs, and from each KMP to the KSFs of its zones. Trouble with the script itself, or a script or
 * KMP path that leaves the bank root, ends the read with an exception, while a KMP or KSF that
 * cannot be read becomes an entry with an issue text. Paths are resolved before they are compared
 * with the resolved root, so a link is judged by its target. Sorting comes last, once the entries
 * are collected in script order.
 */
#include "Samples/SampleBrowserBank.h"

#include "Samples/KMPReader.h"
#include "Samples/KSCSamplingReader.h"
#include "Samples/KSCText.h"
#include "Samples/SampleReadError.h"
#include "Support/Cancellation.h"
#include "Support/Files.h"
#include "Support/Latin1.h"
#include "Support/Paths.h"
#include "Support/SourceArchiveError.h"
#include "Support/Text.h"

#include <algorithm>
#include <cerrno>
#include <set>
#include <string_view>
#include <unordered_set>

namespace tessaro {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kBrowserSkippedName = "SKIPPEDSAMPL";

// These texts go verbatim into the issue fields whose wording the header lists, so a change here
// has to be made there as well.
constexpr std::string_view kMissingKMP = "KMP-Datei fehlt";
constexpr std::string_view kUnreadableKMP = "KMP-Datei nicht lesbar";
constexpr std::string_view kSkippedZone = "Übersprungene Zone";
constexpr std::string_view kMissingKSF = "KSF-Datei fehlt";
constexpr std::string_view kUnreadableKSF = "Sample nicht lesbar oder Pfad außerhalb der Bank";

// The newline set of a load script as ISO Latin-1 bytes: LF, VT, FF, CR and NEL (U+2028 and U+2029 have
// no Latin-1 byte).
bool isBrowserLineBreak(std::uint8_t byte) {
    return (byte >= 0x0A && byte <= 0x0D) || byte == 0x85;
}

// Only ASCII letters are folded, so ".kmp" and ".Kmp" match too. The caller passes the untrimmed
// line: with a blank after the extension the last four characters are "KMP " and the line is no
// entry.
bool endsWithKMP(std::string_view line) {
    if (line.size() < 4) {
        return false;
    }
    std::string suffix(line.substr(line.size() - 4));
    std::ranges::transform(suffix, suffix.begin(), [](char c) {
        return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    });
    return suffix == ".KMP";
}

// The KMP names of the script's "#>User.0.2." entries, in file order. A CR LF pair leaves an empty line
// between its two breaks, which is no entry.
std::vector<std::string> kmpEntries(ByteView script) {
    std::vector<std::string> names;
    std::size_t start = 0;
    // Stepping past each break ends the loop: for the three bytes "A", LF, "B" the start takes the
    // values 0, 2 and 4, and 4 exceeds the size. A script ending in a break yields one more, empty
    // line, which the prefix test drops.
    while (start <= script.size()) {
        std::size_t end = start;
        while (end < script.size() && !isBrowserLineBreak(script[end])) {
            ++end;
        }
        const std::string line = Latin1::decode(script.subspan(start, end - start));
        if (line.starts_with(KSCText::kUserEntryPrefix) && endsWithKMP(line)) {
            names.push_back(trimmedWhitespaceAndNewlines(
                std::string_view(line).substr(KSCText::kUserEntryPrefix.size())));
        }
        start = end + 1;
    }
    return names;
}

// No entry, a name listed twice or a name that is no bare file name refuses the bank.
void checkEntries(const std::vector<std::string>& names) {
    if (names.empty()) {
        throw SampleReadError::invalidReference();
    }
    std::unordered_set<std::string> seen;
    // Names are compared byte for byte, so "A.KMP" and "a.kmp" are two entries. A slash would
    // reach into another folder, and a NUL would cut the path short when the system opens it.
    for (const std::string& name : names) {
        if (name.find('/') != std::string::npos || name.find('\0') != std::string::npos ||
            !seen.insert(name).second) {
            throw SampleReadError::invalidReference();
        }
    }
}

// Drops the last extension only: "PIANO.1.KMP" becomes "PIANO.1", the folder in which that KMP's
// samples are looked up.
fs::path browserStemPath(const fs::path& path) {
    fs::path result = path;
    result.replace_extension();
    return result;
}

// `path` resolved, refused unless it lies inside the bank root.
fs::path insideBankRoot(const fs::path& path, const fs::path& root) {
    fs::path resolved = Paths::resolved(path);
    if (!Paths::isStrictlyInside(resolved, root)) {
        throw SourceArchiveError::unsafePath();
    }
    return resolved;
}

Bytes readBrowserScript(const fs::path& script) {
    try {
        return readWholeFile(script, SampleBrowserBank::kMaximumScriptBytes);
    } catch (const FileError& error) {
        // A script over the size limit arrives as EFBIG and becomes a layout error, with the file
        // attached by hand because this call does not run inside namingFile.
        if (error.errorNumber() == EFBIG) {
            SampleReadError tooLarge = SampleReadError::unsupportedLayout();
            tooLarge.attachFile(script);
            throw tooLarge;
        }
        throw;
    }
}

std::optional<KSFInfo> readBrowserSample(const fs::path& file) {
    try {
        return KSFReader::read(file);
    } catch (const Cancelled&) {
        // Cancellation has to be caught ahead of the general handler, so that it ends the whole
        // listing instead of showing up as an unreadable zone.
        throw;
    } catch (const std::exception&) {
        return std::nullopt; // the zone is marked instead
    }
}

SampleBrowserZone browserZone(const KMPZoneFile& zone, const fs::path& kmpLocation, const fs::path& root) {
    SampleBrowserZone result;
    result.id = zone.zone;
    result.sourceRoot = root;
    // Both cases return before a path is built, leaving fileURL and info empty, so canPreview() is
    // false for them.
    if (!zone.filename || zone.skippedSample) {
        result.filename = kBrowserSkippedName;
        result.issue = std::string(kSkippedZone);
        return result;
    }
    result.filename = *zone.filename;
    const fs::path joined = browserStemPath(kmpLocation) / *zone.filename;
    const fs::path location = Paths::resolved(joined);
    if (Paths::isStrictlyInside(location, root)) {
        if (std::optional<KSFInfo> info = readBrowserSample(location)) {
            result.fileURL = location;
            result.info = std::move(info);
            return result;
        }
    }
    // Reached when the sample lies outside the root or could not be read. The test uses the path
    // before resolution, so a link whose target is gone counts as present and gets the unreadable
    // text, not the missing one.
    result.issue = std::string(Paths::existsWithoutFollowing(joined) ? kUnreadableKSF : kMissingKSF);
    return result;
}

std::optional<KMPIndex> readBrowserMultisample(const fs::path& file) {
    try {
        return KMPReader::read(file);
    } catch (const Cancelled&) {
        throw;
    } catch (const std::exception&) {
        return std::nullopt; // the multisample is marked instead
    }
}

SampleBrowserMultisample unreadMultisample(const fs::path& location, const std::string& name,
                                           std::string_view issue) {
    return {location, std::nullopt, name, {}, std::string(issue)};
}

} // namespace

SampleBrowserBank SampleBrowserBank::read(const fs::path& pcgURL,
                                          std::optional<std::int64_t> multisampleNumber) {
    const fs::path root = Paths::resolved(pcgURL.parent_path());
    fs::path script = pcgURL;
    script.replace_extension("KSC");
    const fs::path kscURL = insideBankRoot(script, root);

    const Bytes bytes = readBrowserScript(kscURL);
    SampleBrowserBank bank;
    bank.kscURL = kscURL;
    bank.uuid = namingFile(kscURL, [&] { return KSCSamplingReader::parseBankUUID(Latin1::decode(bytes)); });
    const std::vector<std::string> names = kmpEntries(bytes);
    namingFile(kscURL, [&] { checkEntries(names); });

    // Derived from the resolved script: when the script is a link, the folder is looked up beside
    // the link's target and under the target's stem.
    const fs::path bankFolder = browserStemPath(kscURL);
    std::set<std::int64_t> seenNumbers;
    for (const std::string& name : names) {
        throwIfCancelled();
        const fs::path location = insideBankRoot(bankFolder / name, root);
        if (!Paths::existsWithoutFollowing(location)) {
            // An entry without a readable KMP has no number to compare with the requested one, so
            // a filtered read leaves it out.
            if (!multisampleNumber) {
                bank.multisamples.push_back(unreadMultisample(location, name, kMissingKMP));
            }
            continue;
        }
        const std::optional<KMPIndex> kmp = readBrowserMultisample(location);
        if (!kmp) {
            if (!multisampleNumber) {
                bank.multisamples.push_back(unreadMultisample(location, name, kUnreadableKMP));
            }
            continue;
        }
        const std::int64_t number = kmp->multisampleNumber;
        // Has to run before the filter below: a read that asks for number 5 still refuses a bank
        // in which two KMPs carry number 7.
        if (!seenNumbers.insert(number).second) {
            SampleReadError duplicate = SampleReadError::invalidReference();
            duplicate.attachFile(location);
            throw duplicate;
        }
        if (multisampleNumber && *multisampleNumber != number) {
            continue;
        }
        SampleBrowserMultisample multisample{
            location, number, kmp->displayName.empty() ? name : kmp->displayName, {}, std::nullopt};
        multisample.zones.reserve(kmp->zones.size());
        for (const KMPZoneFile& zone : kmp->zones) {
            throwIfCancelled();
            multisample.zones.push_back(browserZone(zone, location, root));
        }
        bank.multisamples.push_back(std::move(multisample));
    }

    // Numbered entries are distinct by now, so names decide only among unnumbered ones. The order
    // 3, unnumbered "B", 1, unnumbered "A" becomes 1, 3, "A", "B".
    std::ranges::stable_sort(bank.multisamples,
                             [](const SampleBrowserMultisample& a, const SampleBrowserMultisample& b) {
                                 if (a.number != b.number) {
                                     // Unnumbered ones count as larger than every number.
                                     return !b.number || (a.number && *a.number < *b.number);
                                 }
                                 return !a.number && a.name < b.name;
                             });
    return bank;
}

} // namespace tessaro
