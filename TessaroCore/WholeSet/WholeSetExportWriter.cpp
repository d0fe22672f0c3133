#include "CompactExport/CompactInstrumentExporter.h"
#include "Dependencies/ExportReviewProjection.h"
#include "Document/PCGProjectWriteError.h"
#include "Export/ExportDestination.h"
#include "Export/ExportLeftovers.h"
#include "PCG/ValidatedPCGReads.h"
#include "Project/ExportFileChecksum.h"
#include "Project/ProjectExportError.h"
#include "Project/ProjectSourceArchive.h"
#include "Project/ProjectStore.h"
#include "Review/ExportReviewReport.h"
#include "Samples/KMPReader.h"
#include "Samples/KSCText.h"
#include "Services/AppLocalization.h"
#include "Services/FileHashEvidence.h"
#include "Services/FileStager.h"
#include "Support/AtomicFile.h"
#include "Support/Cancellation.h"
#include "Support/Files.h"
#include "Support/Folders.h"
#include "Support/Paths.h"
#include "Support/SafePath.h"
#include "Support/SourceArchiveError.h"
#include "Target/TargetUsageAddress.h"
#include "WholeSet/UnifiedKSCLoadScripts.h"
#include "WholeSet/WholeSetExporter.h"
#include "WholeSet/WholeSetVerification.h"

#include <algorithm>
#include <cerrno>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <optional>
#include <sys/stat.h>

namespace tessaro::WholeSetExporter {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kArchiveFilesPrefix = "files/";
constexpr mode_t kCopiedFileMode = 0644;
// Far above the four GE banks of 128 records a KGE file holds.
constexpr std::size_t kMaximumKGEBytes = std::size_t{64} * 1024 * 1024;

Bytes readProject(const fs::path& projectURL) {
    return readWholeFile(projectURL, ProjectStore::maximumDocumentBytes);
}

ByteView textBytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

const SourceVersion& baseOf(const KronosProject& project) {
    if (project.fullSetBaseSourceID) {
        for (const SourceVersion& source : project.sources) {
            if (source.id == *project.fullSetBaseSourceID) {
                return source;
            }
        }
    }
    throw WholeSetExportError::missingBase();
}

std::vector<fs::path> protectedFolders(const fs::path& projectURL, const KronosProject& project) {
    std::vector<fs::path> folders{folderHolding(projectURL)};
    for (const SourceVersion& source : project.sources) {
        if (source.pcgLocationHint) {
            folders.push_back(folderHolding(*source.pcgLocationHint));
        }
    }
    return folders;
}

// The name an archived base file takes in the set: the PCG, its KGE, its scripts and its sample folder
// follow the set name; everything else keeps its own. The first matching rule wins.
std::string renamed(const std::string& name, const std::string& stem, const std::string& basePCG,
                    const std::string& baseStem) {
    if (name == basePCG) {
        return stem + ".PCG";
    }
    if (name == baseStem + ".KGE") {
        return stem + ".KGE";
    }
    if (name == baseStem + ".KSC") {
        return stem + ".KSC";
    }
    if (name == baseStem + "_UserBank.KSC") {
        return stem + "_UserBank.KSC";
    }
    if (name.starts_with(baseStem + "/")) {
        return stem + name.substr(baseStem.size());
    }
    return name;
}

// Copies every file of the base archive into the staging folder under its set name, with the digest the
// archive recorded for it. The base PCG itself is only listed: the rendered set takes its name, and the
// base goes into the verification folder from the bytes the rendering read.
std::vector<ExportFileChecksum> copyArchive(const SourceArchiveManifest& archive,
                                            const fs::path& archiveFolder, const fs::path& staging,
                                            const std::string& stem, const std::string& basePCG) {
    const std::string baseStem = fs::path(basePCG).stem().string();
    std::vector<ExportFileChecksum> copied;
    for (const SourceArchiveEntry& entry : archive.files) {
        throwIfCancelled();
        if (!entry.path.starts_with(kArchiveFilesPrefix)) {
            throw SourceArchiveError::unsafePath();
        }
        const std::string original = entry.path.substr(kArchiveFilesPrefix.size());
        const std::string name = renamed(original, stem, basePCG, baseStem);
        if (original == basePCG) {
            copied.push_back({name, entry.sha256});
            continue;
        }
        const fs::path target = SafePath::relativeURL(name, staging);
        if (Paths::existsWithoutFollowing(target)) {
            throw WholeSetExportError::invalidOutput();
        }
        createFolders(target.parent_path());
        if (FileStager::copyHashing(SafePath::relativeURL(entry.path, archiveFolder), target) !=
            entry.sha256) {
            throw SourceArchiveError::changed();
        }
        if (::chmod(target.c_str(), kCopiedFileMode) != 0) {
            throw FileError(FileOperation::writing, target, errno);
        }
        copied.push_back({name, entry.sha256});
    }
    return copied;
}

std::vector<std::string> pathsOf(const std::vector<ExportFileChecksum>& files) {
    std::vector<std::string> paths;
    for (const ExportFileChecksum& file : files) {
        paths.push_back(file.path);
    }
    return paths;
}

// The labels of the cleared programs, in list order, as the read-me names them.
std::string clearedLabels(const std::vector<PCGObjectAddress>& cleared) {
    std::vector<std::string> labels;
    for (const PCGObjectAddress& address : cleared) {
        labels.push_back(TargetUsageAddress::primary(address).label());
    }
    return fmt::format("{}", fmt::join(labels, ", "));
}

std::string readme(const std::string& stem, const std::string& pcg,
                   const std::vector<PCGObjectAddress>& cleared, const KronosProject& loaded,
                   const std::optional<WholeSetMergeManifest>& merge) {
    const AppLanguage language = AppLocalization::currentLanguage();
    std::string text = AppLocalization::text(
        fmt::format(
            "Vollständiger Zielbestand mit seinen Bearbeitungen und Ergänzungen.\nPCG: {}\n"
            "Vorhandene Klangadressen und Sampledaten bleiben erhalten; nur ausdrücklich freigegebene "
            "Plätze können neue Klänge aufnehmen.\n",
            pcg),
        language);
    text += AppLocalization::text(
        "Vor dem Laden den gesamten Set-Ordner auf die interne SSD des Kronos kopieren. "
        "User-Sample-Banken werden nicht direkt vom USB-Stick geladen.",
        language);
    text += '\n';
    if (!cleared.empty()) {
        text += AppLocalization::text(
            fmt::format("Ausdrücklich entfernte Programs sind als stumme Init-Plätze exportiert: {}.",
                        clearedLabels(cleared)),
            language);
        text += '\n';
    }
    text += AppLocalization::text("Lade die PCG mit der gleichnamigen KSC und, falls vorhanden, KGE. Die "
                                  "gemeinsame KSC lädt den bisherigen "
                                  "Samplebestand und alle Zusatzbanken zusammen. Einzelne Banken müssen "
                                  "nicht separat ausgewählt werden.",
                                  language);
    text += '\n';
    text += fmt::format("{0}.PCG · {0}.KSC\n", stem);
    if (merge && merge->karmaWaveformPolicy == KarmaWaveformPolicy::omitWaveformChanges()) {
        text += AppLocalization::text(
            "Bewusste Klangänderung: KARMA-Wellenformwechsel sind nur bei neuen Klängen abgeschaltet.\n",
            language);
    }
    if (loaded.exportReview && !loaded.exportReview->omittedSlots.empty()) {
        text += AppLocalization::text(fmt::format("Bewusst nicht übertragene Ergänzungen: {}. Ursprüngliche "
                                                  "Zielslots bleiben erhalten.\n",
                                                  loaded.exportReview->omittedSlots.size()),
                                      language);
    }
    return text;
}

// The first of "<stem>/UserBanks", "<stem>/UserBanks-1", … that the staging folder does not hold yet: the
// base may bring a folder of that name under its own stem.
std::string addedBanksFolder(const fs::path& staging, const std::string& stem) {
    for (int suffix = 0;; ++suffix) {
        const std::string name =
            suffix == 0 ? stem + "/UserBanks" : fmt::format("{}/UserBanks-{}", stem, suffix);
        if (!Paths::existsWithoutFollowing(SafePath::relativeURL(name, staging))) {
            return name;
        }
    }
}

// The added banks with their collection script, the merged KGE (the base's kept as proof first) and the
// merge member naming where the banks went.
WholeSetMergeManifest writeMerge(const fs::path& staging, const std::string& stem,
                                 const WholeSetMergePlan::Plan& plan) {
    const std::string directory = addedBanksFolder(staging, stem);
    const fs::path folder = SafePath::relativeURL(directory, staging);
    createFolders(folder);
    const std::vector<std::string> lines = CompactInstrumentExporter::writeSampleBanks(plan.compact, folder);
    writeNewFile(SafePath::relativeURL("Additional.KSC", folder), KSCText::composeScript(lines));
    WholeSetMergeManifest merge = plan.manifest;
    merge.directory = directory;
    if (plan.kge) {
        const fs::path kge = SafePath::relativeURL(stem + ".KGE", staging);
        if (Paths::existsWithoutFollowing(kge)) {
            writeNewFile(SafePath::relativeURL(kBaseKGEProof, staging), readWholeFile(kge, kMaximumKGEBytes));
        }
        writeFileReplacing(kge, *plan.kge);
    }
    return merge;
}

// The digests of the two PCGs the writer knows: the set's it took, the base's where it was proven.
struct WrittenDigests {
    std::string set;
    std::optional<std::string> base;
};

// The digest of the rendering's base when its bytes are those of the archived base, which the archive's
// proof hashed in this operation: a comparison with that file instead of a second pass of hashing.
std::optional<std::string> renderedBaseDigest(const SourceArchiveManifest& archive, const fs::path& archiveFolder,
                                              const std::string& basePCG, ByteView rendered,
                                              const std::string& archivedDigest) {
    const auto entry = std::ranges::find(archive.files, std::string(kArchiveFilesPrefix) + basePCG,
                                         &SourceArchiveEntry::path);
    if (entry == archive.files.end() || entry->sha256 != archivedDigest) {
        return std::nullopt;
    }
    try {
        const std::optional<std::string> proven =
            FileStager::digestOfBytesByComparison(rendered, SafePath::relativeURL(entry->path, archiveFolder));
        return proven == archivedDigest ? proven : std::nullopt;
    } catch (const FileError&) {
        return std::nullopt; // the archive's own proof before the move tells what became of the file
    }
}

// Everything inside the staging folder, in the order the folder is built. Returns the digests of the PCGs
// it knows.
WrittenDigests buildFolder(const fs::path& staging, const std::string& stem, const SourceVersion& base,
                        const SourceArchiveManifest& archive, const fs::path& archiveFolder,
                        const WholeSetRendering& rendering, const KronosProject& loaded,
                        const std::optional<WholeSetMergePlan::Plan>& plan) {
    const std::string basePCG = fs::path(*base.pcgLocationHint).filename().string();
    const std::vector<ExportFileChecksum> originals =
        copyArchive(archive, archiveFolder, staging, stem, basePCG);
    KMPDirectoryLayout::ensure(staging, pathsOf(originals));
    const std::string pcg = stem + ".PCG";
    const fs::path setFile = SafePath::relativeURL(pcg, staging);
    writeFileReplacing(setFile, rendering.set);
    createFolders(staging / "Verification");
    const fs::path baseFile = SafePath::relativeURL(kBasePCGProof, staging);
    writeNewFile(baseFile, *rendering.base);
    // The verification reads both PCGs back whole and hashes what it reads: the checksum list takes their
    // digests from what is known of the bytes written instead of reading a hundred megabytes once more for
    // them. The base is the archived PCG, whose digest the archive proved; should the rendering have read
    // other bytes, the read-back refuses the folder.
    const auto archivedBase = std::ranges::find(originals, pcg, &ExportFileChecksum::path);
    const std::string baseDigest =
        archivedBase != originals.end() ? archivedBase->sha256 : hash(*rendering.base);
    std::string setDigest = hash(rendering.set);
    FileStager::rememberWritten(setFile, setDigest);
    FileStager::rememberWritten(baseFile, baseDigest);
    std::optional<std::string> provenBase =
        archivedBase != originals.end()
            ? renderedBaseDigest(archive, archiveFolder, basePCG, *rendering.base, baseDigest)
            : std::nullopt;

    WholeSetExportManifest manifest;
    manifest.pcg = pcg;
    manifest.originalPCG = pcg;
    std::set<PCGObjectAddress> overwritten;
    std::optional<std::string> collection;
    if (plan) {
        manifest.merge = writeMerge(staging, stem, *plan);
        overwritten.insert(plan->primary.begin(), plan->primary.end());
        if (!manifest.merge->banks.empty()) {
            collection = manifest.merge->directory + "/Additional.KSC";
        }
    }
    manifest.loadScripts = UnifiedKSCLoadScripts::write(staging, stem, collection);
    const std::vector<PCGObjectAddress> cleared = clearedPrograms(loaded, overwritten);
    writeNewFile(SafePath::relativeURL(kReadmeName, staging),
                 textBytes(readme(stem, pcg, cleared, loaded, manifest.merge)));

    const std::string kge = stem + ".KGE";
    const fs::path kgeFile = SafePath::relativeURL(kge, staging);
    if (Paths::existsWithoutFollowing(kgeFile)) {
        manifest.companionKGE = ExportFileChecksum{kge, FileStager::hashFile(kgeFile)};
    }
    manifest.destinationStem = stem;
    manifest.baseSHA256 = baseDigest;
    manifest.changes = rendering.changes;
    manifest.originalFiles = originals;
    manifest.removedPrograms = cleared;
    manifest.reviewSHA256 = ExportReviewReport::write(
        loaded, manifest.merge ? manifest.merge->placements : std::vector<WholeSetMergePlacement>{}, staging);
    writeNewFile(SafePath::relativeURL(WholeSetExportManifest::kDocumentName, staging),
                 textBytes(manifest.encodeDocument()));

    std::vector<ExportFileChecksum> files = ExportFileChecksum::inventory(staging);
    std::erase_if(files,
                  [](const ExportFileChecksum& file) { return file.path == TemporaryFolder::kLockName; });
    writeNewFile(SafePath::relativeURL(ExportFileChecksum::kDocumentName, staging),
                 textBytes(ExportFileChecksum::encodeDocument(files)));
    return {std::move(setDigest), std::move(provenBase)};
}

} // namespace

void write(const fs::path& projectURL, const fs::path& destination, KarmaWaveformPolicy policy) {
    const FileHashScope hashes;
    const PCGReadScope reads; // the base is read and validated once for the rendering and the read-me
    const Bytes projectBytes = readProject(projectURL);
    const KronosProject loaded = ProjectStore::load(projectBytes, projectURL);
    const KronosProject view = ExportReview::projectForExport(loaded);
    ProjectSourceArchive::verify(loaded, projectURL);
    const SourceVersion& base = baseOf(view);
    const fs::path archiveFolder =
        ProjectSourceArchive::relativeURL("Sources/" + base.id.toString(), folderHolding(projectURL));
    const SourceArchiveManifest archive = ProjectSourceArchive::verifyDirectory(archiveFolder);
    std::optional<WholeSetMergePlan::Plan> plan;
    if (WholeSetMergePlan::hasAdditions(view)) {
        plan = WholeSetMergePlan::prepare(view, policy); // inside the analysis gate
    }
    const WholeSetRendering rendering = render(view, plan ? &*plan : nullptr);

    const fs::path validated = ExportDestination::validate(destination, protectedFolders(projectURL, view));
    ExportDestination::requireAbsent(validated);
    // A killed export leaves its staging folder behind; the next whole set written beside it clears it, and
    // so does the next start, which sweeps every folder the project remembers.
    const ExportLeftovers::RememberedFolder remembered(projectURL, folderHolding(validated));
    TemporaryFolder::removeAbandoned(folderHolding(validated), kStagingSuffix);
    std::optional<TemporaryFolder> staging;
    try {
        staging.emplace(folderHolding(validated), kStagingSuffix);
    } catch (const FileError& error) {
        throw error.about(validated);
    }
    // The set is flushed whole when the staging folder moves into place, not file by file as it is made.
    const UnflushedFolderScope unflushed(staging->path());
    // The user chose the destination; the hidden staging folder's name would mean nothing to them.
    namingDestination(staging->path(), validated, [&] {
        const std::string stem = ExportDestination::validated(validated.filename().string());
        const WrittenDigests digests =
            buildFolder(staging->path(), stem, base, archive, archiveFolder, rendering, loaded, plan);
        // The read-back proves that both PCGs hold the bytes rendered, and checks those bytes in memory.
        verifyFolder(staging->path(), TemporaryFolder::kLockName,
                     WrittenPCGs{*rendering.base, rendering.set, digests.set, digests.base});
        if (readProject(projectURL) != projectBytes) {
            throw PCGProjectWriteError::stalePlan();
        }
        ProjectSourceArchive::verify(loaded, projectURL);
        throwIfCancelled();
        if (!staging->moveWithoutReplacing(validated)) {
            throw ProjectExportError::destinationExists();
        }
    });
}

} // namespace tessaro::WholeSetExporter
