/*
 * Finds, for the needed user banks that no source's own files provide, the EXs library each
 * belongs to, with load-script lines as evidence. collect groups the needs by bank, loads the
 * lines of each source once per call through scriptLines, and has recordFor prove the bank for one
 * source at a time. A bank is taken whole or not at all: one source without proof, or two sources
 * naming different libraries, drops it.
 */
#include "SampleBanks/AssumedEXsCollection.h"

#include "Document/ProjectError.h"
#include "Project/SourceFingerprint.h"
#include "SampleBanks/ProjectSamplePackage.h"
#include "Samples/FingerprintError.h"
#include "Samples/KSCText.h"
#include "Samples/SampleBankIdentity.h"
#include "Support/Latin1.h"
#include "Support/Paths.h"

#include <algorithm>
#include <map>
#include <set>

namespace tessaro::AssumedEXsCollection {

namespace {

// The prefixes differ at their third character, so no line starts with both and the order of the
// tests does not matter.
constexpr std::string_view kBankPrefix = "#>uuid:";
constexpr std::string_view kSamplePrefix = "#>>uuid:";

// Returns a reference into project.sources, valid while that vector is unchanged. A source without
// a location hint is treated as missing, which lets scriptLines dereference the hint without a
// test.
const SourceVersion& sourceOf(const KronosProject& project, const UUID& id) {
    const auto found = std::find_if(project.sources.begin(), project.sources.end(),
                                    [&](const SourceVersion& source) { return source.id == id; });
    if (found == project.sources.end() || !found->pcgLocationHint) {
        throw ProjectError::missingSource();
    }
    return *found;
}

void requireUnchanged(const SourceVersion& source, const std::vector<std::filesystem::path>& files) {
    if (SourceFingerprint::calculate(files) != source.metadataFingerprint) {
        throw FingerprintError::sourceChanged();
    }
}

// The lines of the source's load scripts ("<stem>.KSC", then "<stem>_UserBank.KSC"), proven to belong to
// the files the source was fingerprinted with.
std::vector<std::string> scriptLines(const SourceVersion& source) {
    const std::filesystem::path pcg(*source.pcgLocationHint);
    std::vector<std::filesystem::path> files = SourceFingerprint::metadataFiles(pcg);
    // The fingerprint is compared before and again after the reading, so a difference that shows
    // up while the scripts are being read also throws instead of yielding mixed lines. The second
    // check asks for the file list anew.
    requireUnchanged(source, files);
    std::vector<std::string> lines;
    for (const std::filesystem::path& file : SourceFingerprint::metadataFiles(pcg)) {
        if (Paths::upperExtension(file) != "KSC") {
            continue;
        }
        const Bytes bytes = KSCText::readScript(file);
        const std::string text = Latin1::decode(bytes);
        for (const std::string_view line : KSCText::lines(text)) {
            if (!line.empty()) {
                // Copied into a string of its own because `text`, which the view points into, ends
                // with this iteration.
                lines.emplace_back(line);
            }
        }
    }
    requireUnchanged(source, SourceFingerprint::metadataFiles(pcg));
    return lines;
}

// The bank a load-script line names: the text after its prefix up to the first ".", in canonical form
// where it is a bank id, else lower-cased without hyphens.
std::optional<std::string> namedBank(std::string_view line) {
    std::string_view rest;
    if (line.starts_with(kSamplePrefix)) {
        rest = line.substr(kSamplePrefix.size());
    } else if (line.starts_with(kBankPrefix)) {
        rest = line.substr(kBankPrefix.size());
    } else {
        return std::nullopt;
    }
    // Without a "." find returns npos and substr keeps the whole rest. "#>uuid:abc.X" gives the id
    // "abc".
    const std::string_view id = rest.substr(0, rest.find('.'));
    return canonicalBankText(id);
}

// The record of one source for one bank, or absent when its scripts do not prove the bank and every
// sample the source needs from it.
std::optional<AssumedEXsBank> recordFor(const SourceVersion& source, const std::vector<std::string>& lines,
                                        const std::string& bank,
                                        const std::vector<PCGSampleRequirement>& needs) {
    std::vector<std::string_view> bankLines;
    for (const std::string& line : lines) {
        // A line that names no bank yields an empty optional, which never equals `bank`. The views
        // collected here point into `lines`, which the caller keeps alive.
        if (namedBank(line) == bank) {
            bankLines.push_back(line);
        }
    }
    std::optional<std::int64_t> library;
    std::set<std::string> evidence;
    for (const std::string_view line : bankLines) {
        if (!line.starts_with(kBankPrefix)) {
            continue;
        }
        const std::optional<AssumedEXsEvidence> parsed = AssumedEXsBank::parsed(line);
        // One unreadable bank line, one without a library number or one that contradicts an
        // earlier line rejects the source for this bank. Lines naming 12 and then 15 give no
        // record, rather than the first or last number.
        if (!parsed || !parsed->libraryNumber || (library && *library != *parsed->libraryNumber)) {
            return std::nullopt;
        }
        library = parsed->libraryNumber;
        evidence.emplace(line);
    }
    if (!library) {
        return std::nullopt;
    }
    // In this second pass a line that does not parse is skipped, not fatal. A sample line becomes
    // evidence when it matches a need of this source in both kind and number, so drum sample 3
    // does not stand for a need of non-drum number 3.
    for (const std::string_view line : bankLines) {
        const std::optional<AssumedEXsEvidence> parsed = AssumedEXsBank::parsed(line);
        if (!parsed || !parsed->isDrum || !parsed->number) {
            continue;
        }
        const bool needed = std::any_of(needs.begin(), needs.end(), [&](const PCGSampleRequirement& need) {
            return need.sourceID == source.id && need.isDrum == *parsed->isDrum &&
                   need.number == *parsed->number;
        });
        if (needed) {
            evidence.emplace(line);
        }
    }
    // The evidence comes from a set, so the record holds its lines sorted and without repeats,
    // whatever their order in the scripts.
    AssumedEXsBank record{source.id, source.metadataFingerprint, bank, *library,
                          std::vector<std::string>(evidence.begin(), evidence.end())};
    // covers takes a list, so the candidate is wrapped alone: each need of this source must be met
    // by its own record, not by that of another source.
    const std::vector<AssumedEXsBank> single{record};
    for (const PCGSampleRequirement& need : needs) {
        if (need.sourceID == source.id && !AssumedEXsBank::covers(single, bank, need.isDrum, need.number)) {
            return std::nullopt;
        }
    }
    record.validate();
    return record;
}

} // namespace

std::vector<AssumedEXsBank> collect(const KronosProject& project,
                                    const std::vector<PCGSampleRequirement>& needs) {
    // An assumption that is unset counts like false, and the function returns before it looks at a
    // source or file.
    if (!project.exportReview || project.exportReview->assumeEXsAvailable != true) {
        return {};
    }
    std::map<std::string, std::vector<PCGSampleRequirement>> groups;
    for (const PCGSampleRequirement& need : needs) {
        if (need.bank.domain().kind == SampleBankIdentity::Domain::Kind::user) {
            // The canonical form is the key because recordFor compares it with the text namedBank
            // derives from a script line.
            groups[need.bank.canonicalHex()].push_back(need);
        }
    }
    if (groups.empty()) {
        return {};
    }
    std::set<std::string> provided;
    for (const SourceVersion& source : project.sources) {
        // A bank provided by one source is skipped below for all of them, including needs that
        // come from a different source.
        for (const auto& entry : ProjectSamplePackage::bankFiles(source)) {
            provided.insert(entry.first);
        }
    }
    // Keeps the lines already read, so a source needed for several banks has its scripts read and
    // checked once.
    std::map<UUID, std::vector<std::string>> linesBySource;
    std::vector<AssumedEXsBank> result;
    for (const auto& [bank, groupNeeds] : groups) {
        if (provided.count(bank) != 0) {
            continue;
        }
        // Lists each source of the group once, however many samples it needs, and fixes the order
        // of the records by the text of the source id.
        std::map<std::string, UUID> sourceByText;
        for (const PCGSampleRequirement& need : groupNeeds) {
            sourceByText.emplace(need.sourceID.toString(), need.sourceID);
        }
        std::vector<AssumedEXsBank> records;
        bool dropped = false;
        for (const auto& entry : sourceByText) {
            const SourceVersion& source = sourceOf(project, entry.second);
            auto cached = linesBySource.find(source.id);
            if (cached == linesBySource.end()) {
                cached = linesBySource.emplace(source.id, scriptLines(source)).first;
            }
            std::optional<AssumedEXsBank> record = recordFor(source, cached->second, bank, groupNeeds);
            if (!record) {
                // One source without proof ends the bank; records already made for it are
                // discarded with this iteration.
                dropped = true;
                break;
            }
            records.push_back(std::move(*record));
        }
        // For an empty list all_of is true without calling the lambda, so front() is not reached;
        // `dropped` then keeps the bank out.
        const bool oneLibrary =
            std::all_of(records.begin(), records.end(), [&](const AssumedEXsBank& record) {
                return record.libraryNumber == records.front().libraryNumber;
            });
        if (!dropped && oneLibrary) {
            // Both maps are ordered, so the result runs by bank and then by source id text,
            // independent of the order of `needs`.
            result.insert(result.end(), records.begin(), records.end());
        }
    }
    return result;
}

} // namespace tessaro::AssumedEXsCollection
