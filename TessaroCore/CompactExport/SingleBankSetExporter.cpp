/*
 * Builds a set in which the samples of several sampling banks share one bank, and proves such a
 * set from its own contents. Writing settles everything that can be refused from the source first:
 * it plans the merge, rewrites the PCG in memory and only then fills a temporary folder beside the
 * destination. That folder goes through the same verification that a caller can run on a finished
 * set, and it is moved into place only if the source still matches the inventory taken at the
 * start. Verification works from the file list to the manifest's records, the scripts, the merged
 * files and finally the PCG, so later steps can rely on earlier ones. The manifest joins the two
 * halves: it holds the routes, patches and digests with which the reading side undoes or repeats
 * the merge.
 */
#include "CompactExport/SingleBankSetExporter.h"

#include "CompactExport/CompactInstrumentExporter.h"
#include "CompactExport/CompactSetManifest.h"
#include "CompactExport/SingleBankPCG.h"
#include "CompactExport/SingleBankSamplePlan.h"
#include "CompactExport/SingleBankSetManifest.h"
#include "Document/WholeSetExportError.h"
#include "Export/ExportDestination.h"
#include "PCG/PCGChunkReader.h"
#include "PCG/PCGSetListReader.h"
#include "Project/ProjectExportError.h"
#include "Review/AssumedEXsVerification.h"
#include "Review/ExportReviewReport.h"
#include "SampleBanks/SampleBankScriptText.h"
#include "Samples/CompactExportError.h"
#include "Samples/KMPReader.h"
#include "Samples/KSCSamplingReader.h"
#include "Samples/KSCText.h"
#include "Samples/KSFReader.h"
#include "Samples/KorgSampleBindingWriter.h"
#include "Samples/SampleBankIdentity.h"
#include "Services/FileHashEvidence.h"
#include "Services/FileStager.h"
#include "Support/AtomicFile.h"
#include "Support/Cancellation.h"
#include "Support/Error.h"
#include "Support/Files.h"
#include "Support/Folders.h"
#include "Support/JSONCoding.h"
#include "Support/Latin1.h"
#include "Support/ParallelWork.h"
#include "Support/Paths.h"
#include "Support/SHA256.h"
#include "Support/SafePath.h"
#include "Support/UUID.h"

#include <algorithm>
#include <cctype>
#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <set>

namespace tessaro::SingleBankSetExporter {

namespace {

namespace fs = std::filesystem;

// Limits the JSON and text documents read through readSingleBankText to 67,108,864 bytes. PCG
// files have their own limit, PCGChunkReader::kMaximumFileBytes.
constexpr std::size_t kMaximumSingleBankDocumentBytes = std::size_t{64} * 1024 * 1024;
// Stands in when a compact set's manifest names no destination stem; the destination folder must
// then be called "Set" as well, because write compares the two.
constexpr std::string_view kCompactDefaultSetStem = "Set";

// Throws instead of returning a result, so the code after a call may take the condition as given.
// The error does not say which condition failed.
void refuseUnless(bool condition) {
    if (!condition) {
        throw CompactExportError::invalidOutput();
    }
}

std::string upperCased(std::string_view text) {
    std::string result(text);
    // The lambda takes an unsigned char because std::toupper is undefined for negative values,
    // which a signed char yields for bytes above 127.
    std::ranges::transform(result, result.begin(), [](unsigned char c) { return std::toupper(c); });
    return result;
}

// Only the path is converted, so the suffix must be passed in capitals: ".KSC" matches "bank.ksc",
// while ".ksc" would match nothing.
bool endsWithUpperCased(std::string_view path, std::string_view suffix) {
    return upperCased(path).ends_with(suffix);
}

// Borrows the characters without copying them. A temporary string may be passed only where the
// view is used up within the same full expression, as in the writeSingleBankFile calls below.
ByteView textView(std::string_view text) {
    return ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

std::string readSingleBankText(const fs::path& folder, std::string_view path) {
    const Bytes bytes = readWholeFile(SafePath::relativeURL(path, folder), kMaximumSingleBankDocumentBytes);
    return std::string(bytes.begin(), bytes.end());
}

// Companions are copied unchanged and recorded under their inventory entry. The .KGE test ignores
// case, but the two review names must match exactly.
bool isCompanion(std::string_view path) {
    return endsWithUpperCased(path, ".KGE") || path == ExportReviewReport::kDocumentName ||
           path == ExportReviewReport::kTextName;
}

// The number is the script's index in the manifest's list, so the third script is kept as
// Verification/SourceBank-2.bin. Reordering the list would break the match that verifyScriptProof
// demands.
std::string proofPath(std::size_t position) {
    return fmt::format("Verification/SourceBank-{}.bin", position);
}

// Lines of a load script split at every CR and every LF, so a CR LF pair leaves an empty piece.
std::vector<std::string> scriptPieces(ByteView bytes) {
    const std::string text = Latin1::decode(bytes);
    std::vector<std::string> pieces;
    std::size_t begin = 0;
    // Runs one step past the last character so that a final line without a line end is kept:
    // "A\r\nB" gives "A", "" and "B". Empty input gives one empty piece. The size test comes
    // first, so text[index] is never read out of range.
    for (std::size_t index = 0; index <= text.size(); ++index) {
        if (index == text.size() || text[index] == '\r' || text[index] == '\n') {
            pieces.push_back(text.substr(begin, index - begin));
            begin = index + 1;
        }
    }
    return pieces;
}

// The prefixes are 7 and 8 characters long, which verifyScriptProof relies on when it cuts out the
// identifier. A plain "#uuid:" line does not count here, as it names the script's own bank.
bool isMetadataLine(std::string_view line) {
    return line.starts_with("#>uuid:") || line.starts_with("#>>uuid:");
}

std::string bankIDOfScriptLine(std::string_view value) {
    try {
        return SampleBankIdentity(value).canonicalHex();
    } catch (const Error&) {
        // A value that SampleBankIdentity refuses does not end the check here. It is only stripped
        // of hyphens and lower-cased, so "AB-12" becomes "ab12", and the comparison with the
        // route's bank decides.
        std::string text;
        for (const char c : value) {
            if (c != '-') {
                text.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
            }
        }
        return text;
    }
}

std::string readmeText(std::string_view stem) {
    // The instrument's own words stay as they are: the text travels with the set to the instrument.
    return fmt::format(
        "{} – gemeinsame Sampling-Bank\n"
        "Lade {}.PCG mit der gleichnamigen KSC (Clear Sampling Mode Data).\n"
        "Alle mitgelieferten lokalen Multisamples und Samples werden im Sampling Mode geladen.\n"
        "Zum erneuten Speichern am Kronos: Save All oder Save Sampling Data, Include „Both "
        "Sampling Mode & Links“.\n"
        "Externe ROM-/EXs-/User-Bank-Verweise bleiben erhalten und benötigen ihre installierten "
        "Libraries.\n"
        "Die Dateien wurden strukturell geprüft; Lade- und Hörprüfung am Instrument bleiben "
        "erforderlich.",
        stem, stem);
}

// A multisample with its patches taken out, in the system's temporary folder under a fresh name; removed
// with the object whatever happens.
class UndoneMultisample {
public:
    UndoneMultisample(const fs::path& file, const std::vector<SampleBindingPatch>& patches)
        : path_(fs::temp_directory_path() / (UUID::random().toString() + ".KMP")) {
        std::vector<SampleBindingPatch> undo;
        undo.reserve(patches.size());
        for (const SampleBindingPatch& patch : patches) {
            // Swapping before and after turns each patch round: one that changed 3 to 10 now
            // expects 10 and writes 3. The multisample in the set itself is only read.
            undo.push_back({patch.offset, patch.after, patch.before});
        }
        KorgSampleBindingWriter::process(file, path_, undo, KorgSampleBindingWriter::PatchDirection::apply);
    }
    ~UndoneMultisample() {
        // The error_code overload keeps a failed removal from throwing, since an exception leaving
        // a destructor would end the program.
        std::error_code ignored;
        fs::remove(path_, ignored);
    }
    // A copy would hold the same path, and the first of the two to be destroyed would delete the
    // file under the other.
    UndoneMultisample(const UndoneMultisample&) = delete;
    UndoneMultisample& operator=(const UndoneMultisample&) = delete;

    const fs::path& path() const noexcept { return path_; }

private:
    fs::path path_;
};

// Each merged file gets its own instance, so the parallel checks add up without a lock.
// Multisamples raise the zones, samples the audio bytes; verify sums them afterwards.
struct RunningTotals {
    std::int64_t zones = 0;
    std::uint64_t audioBytes = 0;
};

// Makes three views of the set agree: the files on disk, the checksum list and the names that
// follow from the manifest. A stray file is refused just as a missing one is.
void verifyFileSet(const fs::path& folder, const SingleBankSetManifest& manifest,
                   const std::vector<ExportFileChecksum>& checksums,
                   std::optional<std::string_view> writerLock) {
    std::set<std::string> listed;
    for (const ExportFileChecksum& entry : checksums) {
        // insert reports false for a path already in the set, so a path listed twice is refused
        // even if both digests agree.
        refuseUnless(listed.insert(entry.path).second);
    }
    std::set<std::string> present;
    for (std::string& path : ExportFileChecksum::inventoryPaths(folder)) {
        // While write checks its staging folder, the lock file still lies in it and is passed over
        // by name. Without a writerLock the same file counts as a stray one.
        if (!writerLock || path != *writerLock) {
            present.insert(std::move(path));
        }
    }
    std::set<std::string> expectedPresent = listed;
    // The checksum document cannot contain its own digest, so it is expected on disk but absent
    // from the list.
    expectedPresent.insert(std::string(ExportFileChecksum::kDocumentName));
    refuseUnless(present == expectedPresent);
    forEachInParallel(checksums.size(), [&](std::size_t index) {
        const ExportFileChecksum& entry = checksums[index];
        refuseUnless(FileStager::hashFile(SafePath::relativeURL(entry.path, folder)) == entry.sha256);
    });

    // Rebuilt from the manifest alone, so that a file with a correct checksum but no role in the
    // set is still refused.
    std::set<std::string> expected{manifest.stem + ".PCG", manifest.stem + ".KSC",
                                   std::string(SingleBankSetManifest::kDocumentName),
                                   std::string(kBeforePCGProof), std::string(kReadmeName)};
    if (manifest.baselinePCGSHA256) {
        expected.insert(std::string(kOriginalTargetProof));
    }
    for (const SingleBankFile& file : manifest.files) {
        expected.insert(file.path);
    }
    for (const ExportFileChecksum& companion : manifest.companions) {
        expected.insert(companion.path);
    }
    for (const SingleBankScript& script : manifest.scripts) {
        expected.insert(script.proof);
    }
    refuseUnless(listed == expected);
}

// Rules out duplicates before the later lookups, which take the first match: a second route for
// the same bank would never be consulted.
void verifyRecords(const SingleBankSetManifest& manifest) {
    std::set<std::string> paths;
    std::set<std::string> sources;
    for (const SingleBankFile& file : manifest.files) {
        refuseUnless(paths.insert(file.path).second && sources.insert(file.sourcePath).second);
    }
    std::set<std::string> banks;
    for (const SingleBankRoute& route : manifest.routes) {
        refuseUnless(banks.insert(route.bankUUID).second);
    }
    // The first route keeps its numbers, so its multisample 5 stays 5, while later routes may be
    // shifted. The emptiness test must come first, because front() on an empty vector is
    // undefined.
    refuseUnless(!manifest.routes.empty() && manifest.routes.front().multisampleOffset == 0 &&
                 manifest.routes.front().sampleOffset == 0);
}

// Null means that no route names this script, and verifyScriptProof then applies its rules for a
// script without a bank. The pointer refers into the manifest and is valid only as long as its
// routes are unchanged.
const SingleBankRoute* routeOfScript(const SingleBankSetManifest& manifest, std::string_view script) {
    const auto found = std::ranges::find(manifest.routes, script, &SingleBankRoute::ksc);
    return found == manifest.routes.end() ? nullptr : &*found;
}

bool isRouteBank(const SingleBankSetManifest& manifest, std::string_view bankUUID) {
    return std::ranges::find(manifest.routes, bankUUID, &SingleBankRoute::bankUUID) != manifest.routes.end();
}

// Checks one kept source script and adds the lines that the merged script must carry over to the
// carried list. The result depends on the order of calls, so scripts must be passed by rising
// position.
void verifyScriptProof(const fs::path& folder, const SingleBankSetManifest& manifest, std::size_t position,
                       std::vector<std::string>& carried) {
    const SingleBankScript& script = manifest.scripts[position];
    const SingleBankRoute* route = routeOfScript(manifest, script.sourcePath);
    refuseUnless(script.proof == proofPath(position));
    const Bytes bytes = KSCText::readScript(SafePath::relativeURL(script.proof, folder));
    refuseUnless(SHA256::hexDigest(bytes) == script.sha256);
    const std::vector<std::string> lines = scriptPieces(bytes);

    std::vector<std::string> bankIDs;
    for (const std::string& line : lines) {
        if (line.starts_with("#uuid:")) {
            bankIDs.push_back(bankIDOfScriptLine(std::string_view(line).substr(6)));
        }
    }
    // A routed script must have exactly one "#uuid:" line, naming the route's bank; a second line
    // fails even if it repeats the same bank. A script without a route must have none.
    refuseUnless(route ? bankIDs == std::vector<std::string>{route->bankUUID} : bankIDs.empty());

    if (route) {
        // Drops the four characters of ".KSC" to get the folder of the script's files: "Old.KSC"
        // becomes "Old/", so an entry X.KMP stands for "Old/X.KMP". The min keeps a shorter name
        // from wrapping the length round below zero.
        const std::string prefix =
            route->ksc.substr(0, route->ksc.size() - std::min<std::size_t>(4, route->ksc.size())) + "/";
        std::set<std::string> listed;
        for (const std::string& line : lines) {
            if (line.starts_with(KSCText::kUserEntryPrefix) && line.ends_with(".KMP")) {
                listed.insert(prefix + line.substr(KSCText::kUserEntryPrefix.size()));
            }
        }
        std::set<std::string> recorded;
        for (const SingleBankFile& file : manifest.files) {
            if (file.bankUUID == route->bankUUID && file.path.ends_with(".KMP")) {
                recorded.insert(file.sourcePath);
            }
        }
        // Works in both directions: a multisample listed in the source script must have been
        // merged, and a merged one must come from that script. As these are sets, a repeated entry
        // counts once.
        refuseUnless(listed == recorded);
    } else {
        // A script that belongs to no route may hold only blank lines and "#" lines other than
        // user entries. A plain file name here would be content that the merge had left out.
        for (const std::string& line : lines) {
            refuseUnless(!line.starts_with("#>User.") && (line.empty() || line.starts_with("#")));
        }
    }

    for (const std::string& line : lines) {
        // The search through a vector keeps the order in which lines first appeared and drops
        // repeats. A set would lose that order, which verifyScripts compares.
        const bool collected = std::ranges::find(carried, line) != carried.end();
        if (SampleBankScriptText::isExternalBankLine(line)) {
            if (!collected) {
                carried.push_back(line);
            }
        } else if (isMetadataLine(line)) {
            const std::size_t prefix = line.starts_with("#>uuid:") ? 7 : 8;
            // Takes up to 36 characters, the length of a UUID with hyphens, and ignores the rest
            // of the line. Unlike in bankIDOfScriptLine, a refused identifier ends the
            // verification.
            const SampleBankIdentity identity(std::string_view(line).substr(prefix, 36));
            // Lines about a bank that has a route are dropped, because its content now lies in the
            // shared bank. Lines about other banks must survive the merge.
            if (!isRouteBank(manifest, identity.canonicalHex()) && !collected) {
                carried.push_back(line);
            }
        }
    }
}

// Ties the merged script to its recorded digest, then works out from the kept source scripts and
// the file records what it has to contain, and compares.
void verifyScripts(const fs::path& folder, const SingleBankSetManifest& manifest, const Bytes& ksc) {
    const std::string kscName = manifest.stem + ".KSC";
    refuseUnless(SHA256::hexDigest(ksc) == manifest.kscSHA256);
    const KSCSamplingIndex index = KSCSamplingReader::parse(SafePath::relativeURL(kscName, folder), ksc);
    refuseUnless(index.bankUUID == manifest.bankUUID && index.missingKMPFilenames.empty());

    // The set's own script comes first, then the routes' scripts in route order, each once. For
    // the stem "Set" and routes naming Set.KSC, A.KSC and A.KSC this gives Set.KSC, A.KSC.
    std::vector<std::string> expected{kscName};
    for (const SingleBankRoute& route : manifest.routes) {
        if (std::ranges::find(expected, route.ksc) == expected.end()) {
            expected.push_back(route.ksc);
        }
    }
    // The loop below visits only the scripts that the manifest has, so it would not notice
    // expected ones missing at the end.
    refuseUnless(manifest.scripts.size() >= expected.size());
    std::set<std::string> seen;
    for (std::size_t position = 0; position < manifest.scripts.size(); ++position) {
        const std::string& path = manifest.scripts[position].sourcePath;
        refuseUnless(seen.insert(path).second && endsWithUpperCased(path, ".KSC"));
        if (position < expected.size()) {
            refuseUnless(path == expected[position]);
        } else if (position > expected.size()) {
            refuseUnless(manifest.scripts[position - 1].sourcePath < path);
        }
    }

    std::vector<std::string> carried;
    for (std::size_t position = 0; position < manifest.scripts.size(); ++position) {
        verifyScriptProof(folder, manifest, position, carried);
    }

    std::set<std::string> names;
    std::set<std::string> userLines;
    for (const SingleBankFile& file : manifest.files) {
        // Only files lying directly in the folder named after the stem belong in the script. With
        // the stem "Set", "Set/A.KMP" gives A.KMP, while "Set/A/B.KSF" lies in "Set/A" and is
        // passed over.
        const std::size_t slash = file.path.rfind('/');
        if (slash != std::string::npos && file.path.substr(0, slash) == manifest.stem) {
            names.insert(file.path.substr(slash + 1));
            userLines.insert(std::string(KSCText::kUserEntryPrefix) + file.path.substr(slash + 1));
        }
    }
    std::set<std::string> plainLines;
    std::set<std::string> scriptUserLines;
    std::vector<std::string> metadata;
    for (const std::string& line : scriptPieces(ksc)) {
        if (line.empty()) {
            continue;
        }
        if (!line.starts_with("#")) {
            plainLines.insert(line);
        } else if (line.starts_with("#>User.")) {
            scriptUserLines.insert(line);
        }
        // Tested apart from the branches above, so that a line is collected here whichever of them
        // it took. The vector keeps repeats, and a line carried twice therefore fails the
        // comparison.
        if (isMetadataLine(line) || SampleBankScriptText::isExternalBankLine(line)) {
            metadata.push_back(line);
        }
    }
    // File names and user entries are compared as sets, so their order in the script is free. The
    // carried lines must agree in order and number as well.
    refuseUnless(plainLines == names && scriptUserLines == userLines && metadata == carried);
}

// Runs in parallel for different files. It reads the shared manifest and writes only to the totals
// handed to it.
void verifyMergedFile(const fs::path& folder, const SingleBankSetManifest& manifest,
                      const SingleBankFile& file, RunningTotals& totals) {
    throwIfCancelled();
    const fs::path location = SafePath::relativeURL(file.path, folder);
    const auto route = std::ranges::find(manifest.routes, file.bankUUID, &SingleBankRoute::bankUUID);
    refuseUnless(route != manifest.routes.end());
    const bool multisample = file.path.ends_with(".KMP");
    // A number moves by its route's offset for that kind of file: sample 12 with a sample offset
    // of 300 must have become 312.
    refuseUnless(file.originalNumber + (multisample ? route->multisampleOffset : route->sampleOffset) ==
                 file.targetNumber);
    // With no output path nothing is written; only the digest of the file with its patches taken
    // back is wanted. If it equals the source digest, the recorded patches account for the whole
    // difference between the two files.
    refuseUnless(KorgSampleBindingWriter::process(location, std::nullopt, file.patches,
                                                  KorgSampleBindingWriter::PatchDirection::restore) ==
                 file.sourceSHA256);
    KorgSampleBindingWriter::validate(location, file, manifest.files);

    if (multisample) {
        // Rebuilds the multisample as it was before the merge, so that both versions can go
        // through the same reader. The object has to live until the file has been read, as its
        // destructor removes it.
        const UndoneMultisample undone(location, file.patches);
        const KMPIndex original = KMPReader::read(undone.path());
        const KMPIndex merged = KMPReader::read(location);
        totals.zones += static_cast<std::int64_t>(merged.zones.size());
        // The limit is a count and numbering starts at zero, so the highest number allowed is one
        // less. The equal zone counts checked here also keep the index into the original's zones
        // in range below.
        refuseUnless(file.targetNumber < SingleBankSamplePlan::kMaximumMultisamples &&
                     original.multisampleNumber == file.originalNumber &&
                     merged.multisampleNumber == file.targetNumber &&
                     original.zones.size() == merged.zones.size() &&
                     original.displayName == merged.displayName);
        for (std::size_t zone = 0; zone < merged.zones.size(); ++zone) {
            refuseUnless(original.zones[zone].settings == merged.zones[zone].settings);
        }
        return;
    }
    const KSFInfo sample = KSFReader::read(location);
    // A sample that names an SMF file adds nothing to the total. Counting it would break the exact
    // comparison with the manifest's pcmBytes in verify.
    if (!sample.smfFilename) {
        totals.audioBytes += sample.audioBytes;
    }
    refuseUnless(file.targetNumber < SingleBankSamplePlan::kMaximumSamples &&
                 sample.sampleNumber == file.targetNumber);
    for (const SampleBindingPatch& patch : file.patches) {
        // A patch in a sample may replace 4 or 12 bytes; any other length is refused.
        refuseUnless(patch.before.size() == 4 || patch.before.size() == 12);
    }
}

// Checks that references in the final PCG to assumed banks are covered, either by recorded
// evidence or by the same reference in the baseline PCG. Without assumed banks there is nothing to
// cover.
void verifyAssumedBanks(const fs::path& folder, const SingleBankSetManifest& manifest, ByteView finalPCG) {
    std::vector<CompactPCGReference> baseline;
    if (manifest.baselinePCGSHA256) {
        // A baseline serves only to excuse references to assumed banks, so one without such banks
        // is refused. buildSingleBankSet stores it under the same condition.
        refuseUnless(manifest.assumedEXs && !manifest.assumedEXs->empty());
        const fs::path originalFile = SafePath::relativeURL(kOriginalTargetProof, folder);
        const Bytes original = readWholeFile(originalFile, PCGChunkReader::kMaximumFileBytes);
        refuseUnless(SHA256::hexDigest(original) == *manifest.baselinePCGSHA256);
        namingFile(originalFile,
                   [&] { PCGSetListReader::validate(PCGChunkReader::read(original), original); });
        baseline = SingleBankPCG::references(original);
    }
    if (!manifest.assumedEXs || manifest.assumedEXs->empty()) {
        return;
    }
    refuseUnless(manifest.reviewSHA256.has_value());
    std::set<std::string> routeBanks;
    for (const SingleBankRoute& route : manifest.routes) {
        routeBanks.insert(route.bankUUID);
    }
    const std::set<std::string> verified =
        AssumedEXsVerification::verifiedIDs(*manifest.assumedEXs, folder, routeBanks);
    for (const CompactPCGReference& reference : SingleBankPCG::references(finalPCG)) {
        // References to banks outside the verified assumed ones are not judged here.
        if (!verified.contains(reference.bank.canonicalHex())) {
            continue;
        }
        // Bank, kind and number must all fit the same evidence line: evidence for program 7 does
        // not cover drum 7. A line that cannot be parsed counts as no evidence.
        const bool evidenced = std::ranges::any_of(*manifest.assumedEXs, [&](const AssumedEXsBank& bank) {
            return bank.bankUUID == reference.bank.canonicalHex() &&
                   std::ranges::any_of(bank.evidenceLines, [&](const std::string& line) {
                       const std::optional<AssumedEXsEvidence> evidence = AssumedEXsBank::parsed(line);
                       return evidence && evidence->isDrum == reference.drum &&
                              evidence->number == reference.number;
                   });
        });
        // A reference without evidence passes only if the baseline already held the same one. With
        // no baseline the list is empty, and evidence is the only way through.
        refuseUnless(evidenced || preservesBaselineReference(reference, baseline));
    }
}

// The set's PCG, proven to be the rewrite of the kept source PCG under the manifest's plan. When the
// running operation rewrote the same source bytes with the same plan itself, the digests of the proof (read
// back with the file set) and the PCG read here are compared with what that rewrite gave, instead of
// rewriting 47 MB again.
Bytes verifiedFinalPCG(const fs::path& folder, const SingleBankSetManifest& manifest,
                       const SingleBankSamplePlan& plan) {
    const fs::path beforeFile = SafePath::relativeURL(kBeforePCGProof, folder);
    const fs::path finalFile = SafePath::relativeURL(manifest.stem + ".PCG", folder);
    if (const std::optional<SingleBankPCG::RememberedRewrite> shared =
            SingleBankPCG::rememberedRewrite(manifest.beforePCGSHA256, plan)) {
        const std::string beforeSHA256 = FileStager::hashFile(beforeFile);
        Bytes finalPCG = readWholeFile(finalFile, PCGChunkReader::kMaximumFileBytes);
        // The remembered rewrite was looked up by the digest in the manifest, not by the file.
        // This comparison ties it to the proof that really lies in the folder.
        refuseUnless(beforeSHA256 == manifest.beforePCGSHA256);
        // While the rewrite's bytes are still held, the PCG read here is compared with them: equal bytes
        // have the remembered digest.
        const std::shared_ptr<const Bytes> rewritten = shared->data.lock();
        refuseUnless((rewritten ? finalPCG == *rewritten : SHA256::hexDigest(finalPCG) == shared->sha256) &&
                     shared->patches == manifest.pcgPatches);
        return finalPCG;
    }
    const Bytes before = readWholeFile(beforeFile, PCGChunkReader::kMaximumFileBytes);
    Bytes finalPCG = readWholeFile(finalFile, PCGChunkReader::kMaximumFileBytes);
    refuseUnless(SHA256::hexDigest(before) == manifest.beforePCGSHA256);
    // With no remembered result the rewrite is repeated from the kept source PCG. Both the bytes
    // and the patch list must agree, since a manifest could otherwise describe patches that were
    // not the ones applied.
    const CompactPCGReferences::Rewrite rewrite = SingleBankPCG::transform(before, plan);
    refuseUnless(rewrite.data == finalPCG && rewrite.patches == manifest.pcgPatches);
    return finalPCG;
}

SourceInfo compactSourceInfo(const fs::path& folder) {
    // The manifest comes from a full verification, so a compact set that fails it yields no source
    // information. The result names no original files and no base digest, hence
    // acceptOriginalFiles has nothing to test and no baseline is stored.
    const CompactSetManifest manifest = CompactInstrumentExporter::verify(folder);
    return {manifest.destinationStem.value_or(std::string(kCompactDefaultSetStem)),
            {},
            manifest.assumedEXs.value_or(std::vector<AssumedEXsBank>{}),
            std::nullopt};
}

void acceptOriginalFiles(const SourceInfo& info, const SingleBankSamplePlan& plan) {
    for (const ExportFileChecksum& original : info.originalFiles) {
        const std::string extension = upperCased(fs::path(original.path).extension().string());
        if ((extension == ".PCG" && original.path == info.stem + ".PCG") || extension == ".KGE" ||
            extension == ".KSC") {
            continue;
        }
        if (std::ranges::find(plan.files, original.path, &SingleBankFile::sourcePath) != plan.files.end()) {
            continue;
        }
        throw CompactExportError::unresolved(fmt::format(
            "Eine zusätzliche Bestandsdatei kann noch nicht verlustfrei in die gemeinsame Bank übernommen "
            "werden: {}",
            original.path));
    }
}

void writeSingleBankFile(const fs::path& folder, std::string_view path, ByteView bytes) {
    const fs::path file = SafePath::relativeURL(path, folder);
    createFolders(folderHolding(file));
    writeNewFile(file, bytes);
}

void requireSourceDigest(const fs::path& source, const std::string& digest) {
    if (FileStager::hashFile(source) != digest) {
        throw CompactExportError::changedSource();
    }
}

void copyMergedFile(const fs::path& from, const fs::path& staging, const SingleBankFile& file) {
    throwIfCancelled();
    const fs::path source = SafePath::relativeURL(file.sourcePath, from);
    // The patches were planned for exactly these bytes, so the source is compared with the plan
    // before they are applied.
    requireSourceDigest(source, file.sourceSHA256);
    const fs::path target = SafePath::relativeURL(file.path, staging);
    createFolders(folderHolding(target));
    KorgSampleBindingWriter::process(source, target, file.patches,
                                     KorgSampleBindingWriter::PatchDirection::apply);
    // Reads the new file back and undoes the patches without writing. A faulty copy is caught
    // here, before the manifest records it.
    if (KorgSampleBindingWriter::process(target, std::nullopt, file.patches,
                                         KorgSampleBindingWriter::PatchDirection::restore) !=
        file.sourceSHA256) {
        throw CompactExportError::changedSource();
    }
    // The source could have changed while it was being copied, so its digest is checked once more.
    requireSourceDigest(source, file.sourceSHA256);
}

// Everything the folder holds below the staging folder, written in the order the read-back expects.
void buildSingleBankSet(const fs::path& from, const fs::path& staging, const SourceInfo& info,
                        const std::vector<ExportFileChecksum>& inventory, const SingleBankSamplePlan& plan,
                        const Bytes& before, const std::string& beforeSHA256, ByteView rewritten,
                        const std::vector<CompactPCGPatch>& pcgPatches, const std::string& rewriteSHA256) {
    createFolders(staging / "Verification");
    writeSingleBankFile(staging, kBeforePCGProof, before);
    // The proof is read back from the disk for its digest, compared with the source PCG it copies, whose
    // digest the operation holds: cheaper than hashing it, and no less a read-back.
    FileStager::digestByComparison(SafePath::relativeURL(kBeforePCGProof, staging),
                                   SafePath::relativeURL(info.stem + ".PCG", from));
    writeSingleBankFile(staging, info.stem + ".PCG", rewritten);
    // The checksum list need not read the new PCG for its digest: the read-back reads it and compares.
    FileStager::rememberWritten(SafePath::relativeURL(info.stem + ".PCG", staging), rewriteSHA256);
    writeSingleBankFile(staging, info.stem + ".KSC", plan.ksc);

    SingleBankSetManifest manifest;
    manifest.stem = info.stem;
    // Must run before the review digest is formed further down, because that reads the copied
    // review documents from the staging folder.
    for (const ExportFileChecksum& entry : inventory) {
        if (isCompanion(entry.path)) {
            const fs::path target = SafePath::relativeURL(entry.path, staging);
            createFolders(folderHolding(target));
            writeNewFile(target, readWholeFile(SafePath::relativeURL(entry.path, from),
                                               PCGChunkReader::kMaximumFileBytes));
            manifest.companions.push_back(entry);
        }
    }
    // Each index has its own target, so the copies do not get in each other's way. Two plan
    // entries with the same target would break this; verifyRecords refuses such a manifest.
    forEachInParallel(plan.files.size(),
                      [&](std::size_t index) { copyMergedFile(from, staging, plan.files[index]); });
    std::vector<std::string> multisamples;
    for (const SingleBankFile& file : plan.files) {
        if (file.path.ends_with(".KMP")) {
            multisamples.push_back(file.path);
        }
    }
    KMPDirectoryLayout::ensure(staging, multisamples);

    // The order returned here becomes the numbering of the proofs, and verifyScripts demands the
    // same one: the set's own script, the routes' scripts, then the others by path.
    const std::vector<std::string> scripts =
        SingleBankSamplePlan::scriptPaths(info.stem, plan.routes, inventory);
    for (std::size_t position = 0; position < scripts.size(); ++position) {
        const Bytes bytes = KSCText::readScript(SafePath::relativeURL(scripts[position], from));
        writeSingleBankFile(staging, proofPath(position), bytes);
        manifest.scripts.push_back({scripts[position], proofPath(position), SHA256::hexDigest(bytes)});
    }

    manifest.bankUUID = plan.uuid;
    manifest.routes = plan.routes;
    manifest.files = plan.files;
    manifest.pcgPatches = pcgPatches;
    manifest.pcmBytes = plan.pcmBytes;
    manifest.kscSHA256 = SHA256::hexDigest(plan.ksc);
    manifest.beforePCGSHA256 = beforeSHA256;
    if (Paths::existsWithoutFollowing(staging / ExportReviewReport::kTextName)) {
        // The digest covers the document followed directly by the text, with nothing between them.
        // Changing the order or adding a separator would give a different value.
        const std::string review = readSingleBankText(staging, ExportReviewReport::kDocumentName) +
                                   readSingleBankText(staging, ExportReviewReport::kTextName);
        manifest.reviewSHA256 = WholeSetExporter::hash(textView(review));
    }
    // Without assumed banks the field stays unset rather than holding an empty list.
    if (!info.assumedEXs.empty()) {
        manifest.assumedEXs = info.assumedEXs;
    }
    // The base PCG goes along only when banks are assumed and its digest is known. Its bytes are
    // compared with that digest before they become a proof in the new set.
    if (!info.assumedEXs.empty() && info.baseSHA256) {
        const Bytes base = readWholeFile(SafePath::relativeURL(kCompleteSetBaseProof, from),
                                         PCGChunkReader::kMaximumFileBytes);
        refuseUnless(SHA256::hexDigest(base) == *info.baseSHA256);
        writeSingleBankFile(staging, kOriginalTargetProof, base);
        manifest.baselinePCGSHA256 = info.baseSHA256;
    }

    // Written once its fields are complete: the scripts, companions, review digest and baseline
    // digest are filled in by the steps above.
    writeSingleBankFile(staging, SingleBankSetManifest::kDocumentName,
                        textView(JSONCoding::encodeDocument(nlohmann::json(manifest))));
    writeSingleBankFile(staging, kReadmeName, textView(readmeText(info.stem)));
    // Taken after the other files are in place, because a file written later would be missing from
    // the list and fail the read-back. The lock belongs to the temporary folder, not to the set,
    // and is taken out.
    std::vector<ExportFileChecksum> files = ExportFileChecksum::inventory(staging);
    std::erase_if(files,
                  [](const ExportFileChecksum& file) { return file.path == TemporaryFolder::kLockName; });
    writeSingleBankFile(staging, ExportFileChecksum::kDocumentName,
                        textView(ExportFileChecksum::encodeDocument(files)));
}

} // namespace

SourceInfo sourceInfo(const fs::path& folder, const CompleteSetReader& completeSets) {
    // The presence of the complete-set manifest decides how the folder is read. If it is there but
    // the caller gave no reader, the call fails instead of treating the folder as a compact set.
    if (Paths::existsWithoutFollowing(SafePath::relativeURL(kCompleteSetManifestName, folder))) {
        if (!completeSets) {
            throw WholeSetExportError::invalidOutput();
        }
        return completeSets(folder);
    }
    return compactSourceInfo(folder);
}

void write(const fs::path& from, const fs::path& to, const CompleteSetReader& completeSets) {
    const FileHashScope hashes;
    const SourceInfo info = sourceInfo(from, completeSets);
    const std::vector<ExportFileChecksum> inventory = ExportFileChecksum::inventory(from);
    // Folder, PCG and script share one name: for the stem "Set" the destination has to end in
    // "Set".
    if (to.filename() != info.stem) {
        throw WholeSetExportError::invalidOutput();
    }
    // Planning, the check of the original files and the rewrite come before the staging folder is
    // made, so a source that cannot be merged leaves nothing at the destination.
    const SingleBankSamplePlan plan = SingleBankSamplePlan::prepare(from, info.stem, inventory);
    acceptOriginalFiles(info, plan);
    const fs::path setPCG = SafePath::relativeURL(info.stem + ".PCG", from);
    // The set's read-back hashed its PCG a moment ago: while the file keeps its stamp, that digest is the
    // digest of the bytes read here.
    const FileStager::DigestedFile source =
        FileStager::readWholeFileWithDigest(setPCG, PCGChunkReader::kMaximumFileBytes);
    // Refers into source, which therefore has to outlive the build; beforeSHA256 below does the
    // same.
    const Bytes& before = source.bytes;
    CompactPCGReferences::Rewrite rewrite =
        namingFile(setPCG, [&] { return SingleBankPCG::transform(before, plan); });

    const fs::path validated = ExportDestination::validate(to, {from});
    // Refuses an existing destination before the long work starts. It can still appear in the
    // meantime, which the final move tests again.
    ExportDestination::requireAbsent(validated);
    // A killed write leaves its temporary behind; the next one beside it clears it.
    TemporaryFolder::removeAbandoned(folderHolding(validated), kStagingSuffix);
    // Lies in the destination's own parent folder, so that the finished set can be moved into
    // place without crossing to another volume.
    TemporaryFolder staging(folderHolding(validated), kStagingSuffix);
    const std::string& beforeSHA256 = source.sha256;
    // Held while the set is read back, so that the read-back compares the written PCG with these bytes.
    const auto rewritten = std::make_shared<const Bytes>(std::move(rewrite.data));
    const std::string rewriteSHA256 = SHA256::hexDigest(*rewritten);
    // Has to come before verify, where verifiedFinalPCG looks the result up. Otherwise the
    // read-back would repeat the whole rewrite.
    SingleBankPCG::rememberRewrite(beforeSHA256, plan, {rewriteSHA256, rewrite.patches, rewritten});
    buildSingleBankSet(from, staging.path(), info, inventory, plan, before, beforeSHA256, *rewritten,
                       rewrite.patches, rewriteSHA256);
    // Names the lock because it still lies in the staging folder and would otherwise count as a
    // stray file.
    verify(staging.path(), TemporaryFolder::kLockName);

    // Files were read from the source at different moments. An inventory equal to the first one
    // shows that no file was added, removed or altered by the end of the copying.
    if (ExportFileChecksum::inventory(from) != inventory) {
        throw CompactExportError::changedSource();
    }
    // Called again only for its checks, which throw if the source no longer passes; the result is
    // not needed.
    sourceInfo(from, completeSets);
    throwIfCancelled();
    // Nothing stands at the destination until this step, so an error or a cancellation earlier
    // leaves no partial set there.
    if (!staging.moveWithoutReplacing(validated)) {
        throw ProjectExportError::destinationExists();
    }
}

void verify(const fs::path& folder, std::optional<std::string_view> writerLock) {
    const FileHashScope hashes;
    const fs::path manifestFile = SafePath::relativeURL(SingleBankSetManifest::kDocumentName, folder);
    const SingleBankSetManifest manifest = namingFile(manifestFile, [&] {
        return SingleBankSetManifest::decodeDocument(
            readSingleBankText(folder, SingleBankSetManifest::kDocumentName));
    });
    const std::vector<ExportFileChecksum> checksums =
        namingFile(SafePath::relativeURL(ExportFileChecksum::kDocumentName, folder), [&] {
            return ExportFileChecksum::decodeDocument(
                readSingleBankText(folder, ExportFileChecksum::kDocumentName));
        });
    // Only this one schema version is accepted. A set that claims to be ready for the instrument
    // is refused as well, in keeping with the readme, which leaves the loading and listening test
    // to the user.
    refuseUnless(manifest.schemaVersion == 1 && !manifest.instrumentReady);
    try {
        // The stem becomes part of the file paths below, so it must pass the naming rules
        // unchanged. A name error is turned into the same invalidOutput as the other failed
        // checks.
        refuseUnless(ExportDestination::validated(manifest.stem) == manifest.stem);
    } catch (const ExportSetNameError&) {
        throw CompactExportError::invalidOutput();
    }
    verifyFileSet(folder, manifest, checksums, writerLock);
    verifyRecords(manifest);

    const Bytes ksc = KSCText::readScript(SafePath::relativeURL(manifest.stem + ".KSC", folder));
    verifyScripts(folder, manifest, ksc);

    // Sized before the parallel work starts, so each task writes to its own element and the vector
    // is never moved in memory meanwhile.
    std::vector<RunningTotals> fileTotals(manifest.files.size());
    forEachInParallel(manifest.files.size(), [&](std::size_t index) {
        verifyMergedFile(folder, manifest, manifest.files[index], fileTotals[index]);
    });
    RunningTotals totals;
    for (const RunningTotals& each : fileTotals) {
        totals.zones += each.zones;
        totals.audioBytes += each.audioBytes;
    }
    // The zone limit applies to the shared bank as a whole and can only be tested on the sum. The
    // audio bytes must match the recorded number exactly.
    refuseUnless(totals.zones <= SingleBankSamplePlan::kMaximumZones);
    refuseUnless(totals.audioBytes == manifest.pcmBytes);
    std::vector<std::string> multisamples;
    for (const SingleBankFile& file : manifest.files) {
        if (file.path.ends_with(".KMP")) {
            multisamples.push_back(file.path);
        }
    }
    KMPDirectoryLayout::verify(folder, multisamples);

    // Rebuilds the plan from the checked manifest and script, so that the PCG rewrite can be
    // repeated or found again. If it differed from the plan used for writing, the remembered
    // rewrite would not apply.
    SingleBankSamplePlan plan;
    plan.baselineKSC = manifest.stem + ".KSC";
    plan.uuid = manifest.bankUUID;
    plan.routes = manifest.routes;
    plan.files = manifest.files;
    plan.ksc = ksc;
    plan.pcmBytes = totals.audioBytes;
    const Bytes finalPCG = verifiedFinalPCG(folder, manifest, plan);

    // Needs the final PCG and therefore comes after it has been proven. The check of the assumed
    // banks then insists that this digest is present if there are any.
    if (manifest.reviewSHA256) {
        ExportReviewReport::verify(folder, *manifest.reviewSHA256, finalPCG,
                                   ExportReviewReport::ReadBack::compactSet);
    }
    verifyAssumedBanks(folder, manifest, finalPCG);
}

// The whole reference must be equal, not just its bank. An empty list gives false, so without a
// baseline nothing is preserved.
bool preservesBaselineReference(const CompactPCGReference& reference,
                                std::span<const CompactPCGReference> references) {
    return std::ranges::find(references, reference) != references.end();
}

} // namespace tessaro::SingleBankSetExporter
