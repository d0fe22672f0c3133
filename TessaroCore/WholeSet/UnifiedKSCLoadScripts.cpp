/*
 * Appends the added banks' metadata to a set's load scripts and later proves that nothing else in
 * them changed. write keeps each original as a proof file before replacing the script. verify
 * rebuilds the script from that proof and compares the bytes. Both take the suffix from
 * appendedBytes and join it with combined, so a change to either function alters what is written
 * and what is accepted alike.
 */
#include "WholeSet/UnifiedKSCLoadScripts.h"

#include "Document/WholeSetExportError.h"
#include "Samples/KSCText.h"
#include "Support/AtomicFile.h"
#include "Support/Latin1.h"
#include "Support/Paths.h"
#include "Support/SafePath.h"
#include "Support/SourceArchiveError.h"

#include <algorithm>
#include <array>
#include <fmt/format.h>
#include <sys/stat.h>

namespace tessaro::UnifiedKSCLoadScripts {

namespace {

namespace fs = std::filesystem;

// Neither prefix begins with the other, as they differ at the third character, so a line matches
// at most one and the order of the tests does not matter.
constexpr std::string_view kBankLinePrefix = "#>uuid:";
constexpr std::string_view kSampleLinePrefix = "#>>uuid:";
constexpr std::size_t kScripts = 2; // the main script, then the user-bank script

// The result is a view, so `text` must outlive it.
ByteView bytesOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The non-empty lines of an ISO Latin-1 script, as UTF-8.
std::vector<std::string> scriptLines(ByteView script) {
    const std::string text = Latin1::decode(script);
    std::vector<std::string> lines;
    for (const std::string_view line : KSCText::lines(text)) {
        if (!line.empty()) {
            lines.emplace_back(line);
        }
    }
    return lines;
}

std::string scriptName(std::string_view stem, std::size_t index) {
    return index == 0 ? fmt::format("{}.KSC", stem) : fmt::format("{}_UserBank.KSC", stem);
}

// The index is the one scriptName takes: 0 pairs the main script with LoadScript-0.bin, 1 the
// user-bank script with LoadScript-1.bin. verify relies on this pairing.
std::string proofName(std::size_t index) {
    return fmt::format("Verification/LoadScript-{}.bin", index);
}

// A regular file at `path` itself; a link or a folder does not count.
bool isRegularFile(const fs::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// Only the start of the script is compared, and an empty script fails. The version line is not
// demanded here, unlike in appendedBytes.
void requireHeader(ByteView baseline) {
    if (!Latin1::decode(baseline).starts_with(kHeaderLine)) {
        throw WholeSetExportError::invalidOutput();
    }
}

// Every sample entry of the main script names a file of the set's sample folder by its bare name, so that
// the instrument finds it beside the script.
void requireEntriesPresent(ByteView baseline, const fs::path& root, std::string_view stem) {
    for (const std::string& line : scriptLines(baseline)) {
        if (line.starts_with('#')) {
            continue;
        }
        // The two dot names hold no slash and need their own test; they would name a folder
        // instead of a file in it.
        if (line.find('/') != std::string::npos || line == "." || line == "..") {
            throw WholeSetExportError::invalidOutput();
        }
        fs::path file;
        try {
            // With the stem "SET", the entry "Kick.KSF" is looked up as "SET/Kick.KSF" below the
            // root.
            file = SafePath::relativeURL(fmt::format("{}/{}", stem, line), root);
        } catch (const SourceArchiveError&) {
            // A path the resolver refuses is reported like a missing file, so a bad entry has one
            // kind of error.
            throw WholeSetExportError::invalidOutput();
        }
        if (!isRegularFile(file)) {
            throw WholeSetExportError::invalidOutput();
        }
    }
}

} // namespace

Bytes appendedBytes(const fs::path& root, const std::optional<std::string>& collection) {
    if (!collection) {
        return {};
    }
    const Bytes script = KSCText::readScript(SafePath::relativeURL(*collection, root));
    const std::vector<std::string> lines = scriptLines(script);
    // The size test comes first because it guards the two element accesses and the `begin() + 2`
    // below. Blank lines are already gone, so they cannot shift the header.
    if (lines.size() < 2 || lines[0] != kHeaderLine || lines[1] != kVersionLine) {
        throw WholeSetExportError::invalidOutput();
    }
    const std::vector<std::string> metadata(lines.begin() + 2, lines.end());
    // The suffix goes behind both scripts as it is. A plain sample entry accepted here would reach
    // them without passing requireEntriesPresent.
    for (const std::string& line : metadata) {
        if (!line.starts_with(kBankLinePrefix) && !line.starts_with(kSampleLinePrefix)) {
            throw WholeSetExportError::invalidOutput();
        }
    }
    // An empty result makes combined return its data as it is, without even an added line end.
    if (metadata.empty()) {
        return {};
    }
    return KSCText::composeScript(metadata);
}

Bytes combined(ByteView data, ByteView suffix) {
    Bytes result(data.begin(), data.end());
    if (suffix.empty()) {
        return result;
    }
    // Without the break, the first appended line would run into the last original one: "#v2"
    // followed by "#>uuid:" must become two lines. A lone CR or LF already counts as a line end,
    // and empty data gets no leading break.
    if (!result.empty() && result.back() != '\n' && result.back() != '\r') {
        result.push_back('\r');
        result.push_back('\n');
    }
    result.insert(result.end(), suffix.begin(), suffix.end());
    return result;
}

// Expects scripts that have not been extended yet. A second run on the same folder would take the
// extended script as the original and append the block again.
std::vector<WholeSetLoadScript> write(const fs::path& root, std::string_view stem,
                                      const std::optional<std::string>& collection) {
    const Bytes suffix = appendedBytes(root, collection);
    std::vector<WholeSetLoadScript> records;
    for (std::size_t index = 0; index < kScripts; ++index) {
        const std::string name = scriptName(stem, index);
        const fs::path script = SafePath::relativeURL(name, root);
        Bytes baseline;
        if (Paths::existsWithoutFollowing(script)) {
            baseline = KSCText::readScript(script);
        } else if (index == 0) {
            const ByteView defaultBaseline = bytesOf(kDefaultBaseline);
            baseline.assign(defaultBaseline.begin(), defaultBaseline.end());
        } else {
            // The user-bank script is the last index, so stopping here leaves just the main
            // script's record.
            break;
        }
        // Both checks come before this script's own files are written.
        requireHeader(baseline);
        if (index == 0) {
            requireEntriesPresent(baseline, root, stem);
        }
        const std::string proof = proofName(index);
        // The proof is written first, so the original bytes are already stored when the script is
        // replaced.
        writeFileReplacing(SafePath::relativeURL(proof, root), baseline);
        writeFileReplacing(script, combined(baseline, suffix));
        // The hash covers the original bytes, not the extended script; verify compares it with the
        // proof file.
        records.push_back({name, proof, WholeSetExporter::hash(baseline), collection});
    }
    return records;
}

std::set<std::string> verify(const std::vector<WholeSetLoadScript>& scripts, const fs::path& root,
                             std::string_view pcg, const std::optional<std::string>& collection,
                             const std::vector<ExportFileChecksum>& originals) {
    // Folders and the last extension are dropped, so "Sets/MY.SET.PCG" gives "MY.SET" and the main
    // script "MY.SET.KSC".
    const std::string stem = fs::path(std::string(pcg)).filename().stem().string();
    const std::string mainScript = scriptName(stem, 0);
    const std::string userBankScript = scriptName(stem, 1);
    const auto distinct = [&scripts](auto field) {
        std::set<std::string> values;
        for (const WholeSetLoadScript& script : scripts) {
            if (!values.insert(field(script)).second) {
                return false;
            }
        }
        return true;
    };
    const bool hasMain = std::any_of(scripts.begin(), scripts.end(), [&](const WholeSetLoadScript& script) {
        return script.path == mainScript;
    });
    // Distinct paths, with only two names allowed below, limit the list to one or two records. The
    // main script is required, the user-bank script optional.
    if (scripts.empty() || !hasMain || !distinct([](const WholeSetLoadScript& s) { return s.path; }) ||
        !distinct([](const WholeSetLoadScript& s) { return s.baselineProof; })) {
        throw WholeSetExportError::invalidOutput();
    }
    const Bytes suffix = appendedBytes(root, collection);
    std::set<std::string> proven;
    for (const WholeSetLoadScript& script : scripts) {
        if (script.path != mainScript && script.path != userBankScript) {
            throw WholeSetExportError::invalidOutput();
        }
        // The proof name follows from the script's path and not from its place in the list, so the
        // records may come in either order.
        if (script.baselineProof != proofName(script.path == mainScript ? 0 : 1) ||
            script.appendedCollection != collection) {
            throw WholeSetExportError::invalidOutput();
        }
        const Bytes proof = KSCText::readScript(SafePath::relativeURL(script.baselineProof, root));
        if (WholeSetExporter::hash(proof) != script.baselineSHA256) {
            throw WholeSetExportError::invalidOutput();
        }
        // The proof file has just matched the recorded hash, so comparing that hash with the
        // base's checksum ties the proof to the base's own script. Without a checksum for this
        // path, the proof must equal the default baseline byte for byte.
        const auto original =
            std::find_if(originals.begin(), originals.end(),
                         [&](const ExportFileChecksum& file) { return file.path == script.path; });
        const bool provenOriginal = original != originals.end()
                                        ? original->sha256 == script.baselineSHA256
                                        : std::ranges::equal(proof, bytesOf(kDefaultBaseline));
        if (!provenOriginal) {
            throw WholeSetExportError::invalidOutput();
        }
        // Full equality covers both the untouched original part and the appended block, including
        // any line end inserted between them.
        if (KSCText::readScript(SafePath::relativeURL(script.path, root)) != combined(proof, suffix)) {
            throw WholeSetExportError::invalidOutput();
        }
        // Paths are added only once the whole record holds: two for the main script alone, four
        // with the user-bank script.
        proven.insert(script.path);
        proven.insert(script.baselineProof);
    }
    return proven;
}

} // namespace tessaro::UnifiedKSCLoadScripts
