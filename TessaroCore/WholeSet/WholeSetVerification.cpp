/*
 * Proves a written whole-set folder from its own files. The checksum list must match the files
 * present, the set PCG must equal the kept base outside the recorded changes, and the manifest
 * must account for every listed file. Most checks compare manifest fields with bytes or digests
 * through one shared helper, and the cheap inventory checks run before the PCG contents are
 * parsed. The functions at the end build on that proof: a folder's file list is handed out only
 * after the whole folder has passed.
 */
#include "WholeSet/WholeSetVerification.h"

#include "CompactExport/CompactInstrumentExporter.h"
#include "CompactExport/SingleBankSetExporter.h"
#include "Export/ExportDestination.h"
#include "PCG/PCGBankLookup.h"
#include "PCG/PCGChunkReader.h"
#include "PCG/PCGSetListReader.h"
#include "Project/ExportFileChecksum.h"
#include "Project/LibraryLayout.h"
#include "Review/ExportReviewReport.h"
#include "Samples/KMPReader.h"
#include "Samples/KSCText.h"
#include "Samples/SampleBankIdentity.h"
#include "Services/FileHashEvidence.h"
#include "Services/FileStager.h"
#include "Support/Error.h"
#include "Support/Files.h"
#include "Support/Latin1.h"
#include "Support/Paths.h"
#include "Support/SafePath.h"
#include "Support/Text.h"
#include "WholeSet/UnifiedKSCLoadScripts.h"
#include "WholeSet/WholeSetExporter.h"
#include "WholeSet/WholeSetMergeVerifier.h"

#include <algorithm>
#include <set>

namespace tessaro::WholeSetExporter {

namespace {

namespace fs = std::filesystem;

// Far above any manifest or checksum list a whole set of 128 MiB can need.
constexpr std::size_t kMaximumManifestBytes = std::size_t{64} * 1024 * 1024;

// Every failed comparison ends in the same invalidOutput error, so the caller learns that the
// folder was refused but not by which check.
void require(bool condition) {
    if (!condition) {
        throw WholeSetExportError::invalidOutput();
    }
}

std::string readText(const fs::path& folder, std::string_view name) {
    const Bytes bytes = readWholeFile(SafePath::relativeURL(name, folder), kMaximumManifestBytes);
    return {bytes.begin(), bytes.end()};
}

// The document `name` of `folder` as `decode` reads its text; a refusal of its contents names it.
template <typename Decode>
auto decodeText(const fs::path& folder, std::string_view name, Decode decode) {
    return namingFile(SafePath::relativeURL(name, folder), [&] { return decode(readText(folder, name)); });
}

Bytes readPCG(const fs::path& folder, std::string_view name) {
    return readWholeFile(SafePath::relativeURL(name, folder), PCGChunkReader::kMaximumFileBytes);
}

// A PCG of the folder as the checks read it: read whole into `own`, or proven to hold the bytes the
// writer kept of it.
ByteView readBackPCG(const fs::path& folder, std::string_view name, std::optional<ByteView> written,
                     Bytes& own) {
    if (!written) {
        own = readPCG(folder, name);
        // The result is a view into `own`, or into the writer's buffer in the other branch, so
        // that storage must outlive every later use of the view.
        return own;
    }
    // The file on disk is compared with the writer's bytes, so the later checks can work on those
    // bytes and still speak for the file.
    require(fileHoldsBytes(SafePath::relativeURL(name, folder), *written));
    return *written;
}

std::string hashOf(const fs::path& folder, std::string_view name) {
    return FileStager::hashFile(SafePath::relativeURL(name, folder));
}

// The KGE name of a PCG name: its extension replaced by "KGE".
std::string kgeName(std::string_view pcg) {
    // Only the last extension changes and the new one is upper case: "Live.v2.pcg" becomes
    // "Live.v2.KGE".
    return fs::path(std::string(pcg)).replace_extension("KGE").string();
}

// Inserting a key already seen reports false, which ends the scan at the first duplicate. An empty
// list passes.
template <typename Item, typename Key>
bool distinct(const std::vector<Item>& items, Key key) {
    std::set<std::string> seen;
    return std::all_of(items.begin(), items.end(),
                       [&](const Item& item) { return seen.insert(key(item)).second; });
}

const ExportFileChecksum* originalNamed(const WholeSetExportManifest& manifest, std::string_view path) {
    // The match is exact, including case. The result points into the manifest's own list, or is
    // null when no entry has the path, so it must not outlive the manifest.
    const auto found = std::find_if(manifest.originalFiles.begin(), manifest.originalFiles.end(),
                                    [&](const ExportFileChecksum& file) { return file.path == path; });
    return found == manifest.originalFiles.end() ? nullptr : &*found;
}

// The set PCG is the base with each recorded range replaced: ranges in order, apart, inside both files,
// and everything between them equal in both. Only the last chunk of a file ever changes its length, so
// a range whose base length differs must be the last; before it both files share their offsets. Compared
// in place, without rebuilding the base from a copy of the set.
void verifyChanges(const WholeSetExportManifest& manifest, ByteView base, ByteView set) {
    const auto same = [](ByteView left, ByteView right) {
        return std::equal(left.begin(), left.end(), right.begin(), right.end());
    };
    std::int64_t previousEnd = 0; // in both files while no length has changed
    std::int64_t baseEnd = 0;
    for (std::size_t index = 0; index < manifest.changes.size(); ++index) {
        const WholeSetByteChange& change = manifest.changes[index];
        // The length is compared with what remains after the offset instead of adding the two, so
        // a huge recorded length cannot overflow. An offset past the end leaves a negative
        // remainder, which no positive length fits. Ranges may touch but not overlap.
        require(change.offset >= previousEnd && change.length > 0 &&
                change.length <= static_cast<std::int64_t>(set.size()) - change.offset);
        // No recorded original length means the range kept its size.
        const std::int64_t baseLength = change.originalLength.value_or(change.length);
        require(baseLength > 0 && baseLength <= static_cast<std::int64_t>(base.size()) - change.offset);
        // One offset serves both files, which holds only while nothing earlier has changed length.
        // A resized range followed by another would make that later offset point at different
        // places in base and set.
        require(baseLength == change.length || index + 1 == manifest.changes.size());
        const auto gapStart = static_cast<std::size_t>(previousEnd);
        const auto gapLength = static_cast<std::size_t>(change.offset - previousEnd);
        require(same(slice(base, gapStart, gapLength), slice(set, gapStart, gapLength)));
        const ByteView before =
            slice(base, static_cast<std::size_t>(change.offset), static_cast<std::size_t>(baseLength));
        const ByteView after =
            slice(set, static_cast<std::size_t>(change.offset), static_cast<std::size_t>(change.length));
        // Digests of both sides tie the range to the recorded change: the base must hold the bytes
        // that were replaced and the set the bytes that replaced them.
        require(hash(before) == change.beforeSHA256 && hash(after) == change.afterSHA256);
        // For a last range at offset 100 that grew from 50 to 60 bytes, previousEnd becomes 160
        // and baseEnd 150. A base of 400 bytes and a set of 410 then both leave a tail of 250
        // bytes to compare.
        previousEnd = change.offset + change.length;
        baseEnd = change.offset + baseLength;
    }
    // Without recorded changes both ends are still zero, so the tail is the whole file and the set
    // must equal the base byte for byte.
    const auto setTail = static_cast<std::size_t>(previousEnd);
    const auto baseTail = static_cast<std::size_t>(baseEnd);
    require(set.size() - setTail == base.size() - baseTail);
    require(same(slice(base, baseTail, base.size() - baseTail), slice(set, setTail, set.size() - setTail)));
}

// Each cleared program is the silent Init program of its base record. The files are named in a refusal of
// their contents.
void verifyClearedPrograms(const WholeSetExportManifest& manifest, ByteView base, ByteView set,
                           const fs::path& baseFile, const fs::path& setFile) {
    const std::vector<PCGObjectAddress> cleared =
        manifest.removedPrograms.value_or(std::vector<PCGObjectAddress>{});
    // A program may be cleared only once; a repeated address makes the set smaller than the list.
    require(std::set<PCGObjectAddress>(cleared.begin(), cleared.end()).size() == cleared.size());
    // Nothing was cleared, so neither PCG has to be parsed here.
    if (cleared.empty()) {
        return;
    }
    const PCGChunk baseRoot = namingFile(baseFile, [&] { return PCGChunkReader::read(base); });
    const PCGChunk setRoot = namingFile(setFile, [&] { return PCGChunkReader::read(set); });
    for (const PCGObjectAddress& address : cleared) {
        require(address.kind == PCGObjectKind::program && address.isSupportedTarget());
        // A place cannot be both cleared and filled by the merge, since its record could not be
        // the empty program and the added one at once.
        if (manifest.merge) {
            const std::vector<PCGObjectAddress>& added = manifest.merge->programs;
            require(std::find(added.begin(), added.end(), address) == added.end());
        }
        // Each record is located through its own file's chunk tree, so the comparison does not
        // assume that both files share their offsets.
        const PCGRecordLocation before = PCGBankLookup::locate(address, base, baseRoot);
        const PCGRecordLocation after = PCGBankLookup::locate(address, set, setRoot);
        const std::optional<PCGProgramEngine> engine = PCGBankLookup::programEngine(before.bank->tag);
        require(engine.has_value());
        // The expected bytes are rebuilt from the base record and the engine of its bank, then
        // compared in full, length included. The set's record is never used to decide what it
        // should contain.
        const Bytes expected = TargetProgramRemoval::emptyRecord(before.record(base), *engine);
        const ByteView written = after.record(set);
        require(std::equal(written.begin(), written.end(), expected.begin(), expected.end()));
    }
}

// The collection script the load scripts were extended by: only a merge that added banks has one.
std::optional<std::string> collectionOf(const WholeSetExportManifest& manifest) {
    if (manifest.merge && !manifest.merge->banks.empty()) {
        return manifest.merge->directory + "/Additional.KSC";
    }
    return std::nullopt;
}

bool isLoadScript(const WholeSetExportManifest& manifest, std::string_view path) {
    const std::vector<WholeSetLoadScript> scripts =
        manifest.loadScripts.value_or(std::vector<WholeSetLoadScript>{});
    return std::any_of(scripts.begin(), scripts.end(),
                       [&](const WholeSetLoadScript& script) { return script.path == path; });
}

// The user banks the base's own load scripts declare must not be written over by an added bank, and a
// bank the merge keeps must be one the base declares.
void verifyBaseBanks(const WholeSetExportManifest& manifest, const fs::path& folder) {
    // Gathers the user banks named in the base's scripts, then checks the merge's two bank lists
    // against them. It reads manifest.merge without testing it, so call it only when the manifest
    // has a merge.
    const std::vector<WholeSetLoadScript> scripts =
        manifest.loadScripts.value_or(std::vector<WholeSetLoadScript>{});
    std::set<std::string> declared;
    for (const ExportFileChecksum& file : manifest.originalFiles) {
        // The extension is compared in upper case, so ".ksc" files are read too.
        if (uppercased(fs::path(file.path).extension().string()) != ".KSC") {
            continue;
        }
        // A script recorded in loadScripts was extended after the base was taken. Its
        // baselineProof copy is read instead, so that only the base's own declarations are
        // collected.
        std::string kept = file.path;
        for (const WholeSetLoadScript& script : scripts) {
            if (script.path == file.path) {
                kept = script.baselineProof;
            }
        }
        const std::string text = Latin1::decode(KSCText::readScript(SafePath::relativeURL(kept, folder)));
        for (const std::string_view line : KSCText::lines(text)) {
            const std::string upper = uppercased(line);
            std::size_t prefix = 0;
            // No prefix here is the start of another, so their order does not affect the match.
            for (const std::string_view start : {"#UUID:", "#>UUID:", "#>>UUID:"}) {
                if (upper.starts_with(start)) {
                    prefix = start.size();
                    break;
                }
            }
            if (prefix == 0) {
                continue;
            }
            // The id runs up to the first dot: after the seven characters of "#>UUID:", the text
            // "ABC.x" yields "ABC". Without a dot the whole rest of the line is taken.
            const std::string_view rest = line.substr(prefix);
            try {
                const SampleBankIdentity identity(rest.substr(0, rest.find('.')));
                // Banks of other kinds are left out, so a retained bank must be a user bank to be
                // found below. The canonical form is stored because the manifest's ids are
                // compared with it as plain text.
                if (identity.domain().kind == SampleBankIdentity::Domain::Kind::user) {
                    declared.insert(identity.canonicalHex());
                }
            } catch (const Error&) {
                // Not a bank id: nothing an added bank could write over.
            }
        }
    }
    for (const CompactBankMapping& bank : manifest.merge->banks) {
        require(!declared.contains(bank.targetBankUUID));
    }
    for (const std::string& retained : manifest.merge->retainedBanks) {
        require(declared.contains(retained));
    }
}

} // namespace

// Runs from the outside in: first the list of files, then their digests, then what the manifest
// says about them, and last the PCG contents. `writerLock` names one file that may be present
// without being listed, and `written` supplies the PCG bytes and digests the writer still holds,
// which saves reading and hashing them again.
void verifyFolder(const fs::path& folder, std::optional<std::string_view> writerLock,
                  const std::optional<WrittenPCGs>& written) {
    const FileHashScope hashes;
    // A sampling-mode set has no "WholeSet.json": its own manifest and verification judge it whole.
    if (Paths::existsWithoutFollowing(SafePath::relativeURL(kSingleBankManifestName, folder))) {
        SingleBankSetExporter::verify(folder, writerLock);
        return;
    }
    const WholeSetExportManifest manifest =
        decodeText(folder, WholeSetExportManifest::kDocumentName, WholeSetExportManifest::decodeDocument);
    const std::vector<ExportFileChecksum> checksums =
        decodeText(folder, ExportFileChecksum::kDocumentName, ExportFileChecksum::decodeDocument);
    require(manifest.schemaVersion == 1 && !manifest.instrumentReady);

    // Duplicates must be refused on the list itself, because the set filled next would merge them
    // silently.
    require(distinct(checksums, [](const ExportFileChecksum& file) { return file.path; }));
    // The checksum list cannot hold its own digest, so its name is added by hand; without it the
    // comparison with the files present would fail.
    std::set<std::string> listed{std::string(ExportFileChecksum::kDocumentName)};
    for (const ExportFileChecksum& file : checksums) {
        listed.insert(file.path);
    }
    std::set<std::string> present;
    for (std::string& path : ExportFileChecksum::inventoryPaths(folder)) {
        // When no lock is given this comparison is true for every path, so no file is excused.
        if (path != writerLock) {
            present.insert(std::move(path));
        }
    }
    // Equality works both ways: an unlisted extra file fails just as a listed but absent one does.
    require(present == listed);
    // The two PCGs are read whole anyway: their digests are taken from the bytes the later checks read.
    Bytes baseRead;
    Bytes setRead;
    const ByteView base =
        readBackPCG(folder, kBasePCGProof, written ? std::optional(written->base) : std::nullopt, baseRead);
    const ByteView set =
        readBackPCG(folder, manifest.pcg, written ? std::optional(written->set) : std::nullopt, setRead);
    // A digest the writer took can stand for the file because readBackPCG has already matched the
    // file with the writer's bytes.
    const std::string baseDigest = written && written->baseDigest ? *written->baseDigest : hash(base);
    for (const ExportFileChecksum& file : checksums) {
        if (file.path == kBasePCGProof) {
            require(baseDigest == file.sha256);
        } else if (file.path == manifest.pcg) {
            require((written ? written->setDigest : hash(set)) == file.sha256);
        } else {
            require(hashOf(folder, file.path) == file.sha256);
        }
    }
    if (manifest.destinationStem) {
        std::string stem;
        try {
            stem = ExportDestination::validated(*manifest.destinationStem);
        } catch (const ExportSetNameError&) {
            throw WholeSetExportError::invalidOutput();
        }
        // A stem that validation would alter is refused, not corrected. With the stem "Live" the
        // set must be named exactly "Live.PCG".
        require(stem == *manifest.destinationStem && stem + ".PCG" == manifest.pcg);
    }
    if (manifest.originalPCG) {
        // The original name must be a bare file name: "Sets/A.PCG" fails because its file name
        // part is only "A.PCG".
        require(!manifest.originalPCG->empty() &&
                fs::path(*manifest.originalPCG).filename().string() == *manifest.originalPCG);
    }
    require(baseDigest == manifest.baseSHA256);
    verifyChanges(manifest, base, set);

    const std::optional<WholeSetMergeManifest>& merge = manifest.merge;
    std::set<std::string> scripts;
    if (manifest.loadScripts) {
        scripts = UnifiedKSCLoadScripts::verify(*manifest.loadScripts, folder, manifest.pcg,
                                                collectionOf(manifest), manifest.originalFiles);
    }
    const bool mergedKGE = merge && merge->kgeSHA256;
    for (const ExportFileChecksum& file : manifest.originalFiles) {
        // These paths may now hold changed bytes, so their original digests are not compared with
        // the files in place. The original PCG is tied to the base below, and the load scripts
        // were checked above together with the list of originals. An original PCG kept under
        // another name is still hashed here.
        if (file.path == manifest.pcg || isLoadScript(manifest, file.path)) {
            continue;
        }
        // A KGE the merge replaced is proven by the copy kept before it was replaced.
        const std::string_view proven =
            mergedKGE && file.path == kgeName(manifest.pcg) ? kBaseKGEProof : std::string_view(file.path);
        require(hashOf(folder, proven) == file.sha256);
    }
    // originalNamed returns the first match, so a second entry for the PCG's path, which the loop
    // above skips, would otherwise go unnoticed.
    require(distinct(manifest.originalFiles, [](const ExportFileChecksum& file) { return file.path; }));
    const ExportFileChecksum* originalPCG =
        originalNamed(manifest, manifest.originalPCG.value_or(manifest.pcg));
    // This closes the chain: the kept base copy, the manifest's base digest and the entry for the
    // original PCG must all agree.
    require(originalPCG != nullptr && originalPCG->sha256 == manifest.baseSHA256);
    if (merge) {
        verifyBaseBanks(manifest, folder);
    }
    std::vector<std::string> originalPaths;
    for (const ExportFileChecksum& file : manifest.originalFiles) {
        originalPaths.push_back(file.path);
    }
    KMPDirectoryLayout::verify(folder, originalPaths);

    // Collects the paths the manifest can explain. Since the result must equal the checksum list,
    // a new kind of output file has to be added here, and only under the condition on which it is
    // written.
    std::set<std::string> allowed(originalPaths.begin(), originalPaths.end());
    allowed.insert(manifest.pcg);
    allowed.insert(scripts.begin(), scripts.end());
    if (manifest.companionKGE) {
        const ExportFileChecksum& kge = *manifest.companionKGE;
        require(kge.path == kgeName(manifest.pcg) && hashOf(folder, kge.path) == kge.sha256);
        if (mergedKGE) {
            require(kge.sha256 == *merge->kgeSHA256);
        } else {
            // Without a merged KGE the companion must be an unchanged copy of the original's. If
            // "A.PCG" was exported as "B.PCG", then "B.KGE" must have the digest recorded for
            // "A.KGE".
            const ExportFileChecksum* original =
                originalNamed(manifest, kgeName(manifest.originalPCG.value_or(manifest.pcg)));
            require(original != nullptr && original->sha256 == kge.sha256);
        }
        allowed.insert(kge.path);
    }
    allowed.insert({std::string(WholeSetExportManifest::kDocumentName),
                    std::string(ExportFileChecksum::kDocumentName), std::string(kBasePCGProof),
                    std::string(kReadmeName)});
    if (merge) {
        allowed.insert(merge->directory + "/Additional.KSC");
        for (const CompactBankMapping& bank : merge->banks) {
            for (const CompactFileMapping& file : bank.files) {
                allowed.insert(merge->directory + "/" + file.path);
            }
            // Besides its mapped files each bank accounts for two scripts: the stem "X" allows
            // "Samples/X.KSC" and "Samples/X_UserBank.KSC" under the merge directory.
            allowed.insert(merge->directory + "/Samples/" + bank.stem + ".KSC");
            allowed.insert(merge->directory + "/Samples/" + bank.stem + "_UserBank.KSC");
        }
        if (mergedKGE) {
            allowed.insert(kgeName(manifest.pcg));
            if (manifest.originalPCG) {
                allowed.insert(kgeName(*manifest.originalPCG));
            }
            // An original KGE under the set's name has already had its digest checked against this
            // copy. In other cases the copy may be absent, so it is allowed only when it is there.
            if (Paths::existsWithoutFollowing(folder / kBaseKGEProof)) {
                allowed.insert(std::string(kBaseKGEProof));
            }
        }
    }
    if (manifest.reviewSHA256) {
        allowed.insert({ExportReviewReport::kDocumentName, ExportReviewReport::kTextName});
        // The report is checked against the set bytes already proven above, not against a fresh
        // read of the file.
        ExportReviewReport::verify(folder, *manifest.reviewSHA256, set,
                                   ExportReviewReport::ReadBack::wholeSet);
    }
    // From here on each file is both intact and explained by the manifest; what remains is whether
    // the PCG contents are right.
    require(listed == allowed);

    const fs::path setFile = SafePath::relativeURL(manifest.pcg, folder);
    verifyClearedPrograms(manifest, base, set, SafePath::relativeURL(kBasePCGProof, folder), setFile);
    if (!merge) {
        namingFile(setFile, [&] { PCGSetListReader::validate(PCGChunkReader::read(set), set); });
    } else { // the merge proof reads the set lists with the same validation

        WholeSetMergeVerifier::verify(*merge, manifest.pcg, base, set, folder);
    }
}

void verify(const fs::path& folder) {
    // Excuses no lock, so a lock file still in the folder counts as unlisted and fails the check.
    verifyFolder(folder, std::nullopt);
}

std::vector<fs::path> inventory(const fs::path& pcgFolder, std::string_view pcgName) {
    const fs::path manifestFile = SafePath::relativeURL(WholeSetExportManifest::kDocumentName, pcgFolder);
    // An empty result means that the folder is no whole set, or that its set is a different PCG. A
    // whole set that matches the name but fails its checks throws instead, so a damaged folder is
    // not mistaken for an ordinary one.
    if (!Paths::existsWithoutFollowing(manifestFile)) {
        return {};
    }
    const WholeSetExportManifest manifest =
        decodeText(pcgFolder, WholeSetExportManifest::kDocumentName, WholeSetExportManifest::decodeDocument);
    // The name is compared before the full verification, which spares hashing the folder for an
    // unrelated PCG.
    if (manifest.pcg != pcgName) {
        return {};
    }
    verify(pcgFolder);
    std::vector<fs::path> files;
    for (const ExportFileChecksum& file : manifest.originalFiles) {
        files.push_back(SafePath::relativeURL(file.path, pcgFolder));
    }
    for (const WholeSetLoadScript& script :
         manifest.loadScripts.value_or(std::vector<WholeSetLoadScript>{})) {
        files.push_back(SafePath::relativeURL(script.path, pcgFolder));
    }
    return files;
}

ExportFolderKind exportFolderKind() {
    return {std::string(WholeSetExportManifest::kDocumentName),
            [](const fs::path& folder, const std::string& pcgName) {
                std::vector<std::string> files;
                for (const fs::path& file : inventory(folder, pcgName)) {
                    // Turns the joined paths back into paths relative to the folder, with forward
                    // slashes: "/x/Set/Samples/A.KMP" in "/x/Set" becomes "Samples/A.KMP".
                    files.push_back(file.lexically_relative(folder).generic_string());
                }
                return files;
            }};
}

ProjectExportWriters exportWriters() {
    // Both folder kinds are offered for recognition, while writing a plan goes to the compact
    // exporter alone.
    return {{CompactInstrumentExporter::exportFolderKind(), exportFolderKind()},
            [](const ProjectExportPlan& plan, const fs::path& destination) {
                CompactInstrumentExporter::write(plan, destination);
            }};
}

} // namespace tessaro::WholeSetExporter
