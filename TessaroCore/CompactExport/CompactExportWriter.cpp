/*
 * Builds a set folder for the instrument: a PCG whose sample references point into new, smaller
 * banks, together with those banks, load scripts, manifest, documents and checksum list. write()
 * checks the plan, lets buildSet() fill a temporary folder, verifies the result, checks once more
 * that project and sources are unchanged, and only then moves the folder to its destination. The
 * manifest's bytes also become the export record, which is placed after the move or left to the
 * bound CompactRecordScope. samplePlan() serves both write() and summary(), so both work from the
 * same selection. exportFolderKind() goes the other way and lists the files of a finished set.
 */
#include "CompactExport/CompactExportRecords.h"
#include "CompactExport/CompactInstrumentExporter.h"
#include "CompactExport/CompactTestPlan.h"
#include "Document/PCGProjectWriteError.h"
#include "Export/ExportDestination.h"
#include "Export/PCGProjectWriter.h"
#include "PCG/PCGChunkReader.h"
#include "Project/ExportFileChecksum.h"
#include "Project/ProjectExportError.h"
#include "Project/ProjectStore.h"
#include "Project/SourceFingerprint.h"
#include "Review/ExportReviewReport.h"
#include "Samples/CompactExportError.h"
#include "Samples/KSCText.h"
#include "Services/AppLocalization.h"
#include "Services/FileHashEvidence.h"
#include "Support/AtomicFile.h"
#include "Support/Cancellation.h"
#include "Support/Files.h"
#include "Support/Folders.h"
#include "Support/JSONCoding.h"
#include "Support/SourceArchiveError.h"

#include <algorithm>
#include <cerrno>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sys/stat.h>

namespace tessaro::CompactInstrumentExporter {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kCompactReadMe = "README.txt";
// The stem assumed for a set whose manifest has no `destinationStem`; write() takes its stem from
// the destination's name instead.
constexpr std::string_view kCompactDefaultStem = "Set";
// A manifest or checksum list names a few thousand files and patches; far below this.
constexpr std::size_t kMaximumCapturedListBytes = std::size_t{64} * 1024 * 1024;

void writeCompactFile(const fs::path& file, ByteView bytes) {
    writeNewFile(file, bytes);
}

void writeCompactText(const fs::path& file, std::string_view text) {
    writeNewFile(file, ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// Compares the complete bytes, so even a project saved again with the same content in another
// layout counts as changed. write() calls this before and after the build, because the set is made
// from the plan in memory and must still match the document when it is delivered.
void requireUnchangedProject(const ProjectExportPlan& plan) {
    if (readWholeFile(plan.projectURL, ProjectStore::maximumDocumentBytes) != plan.projectBytes) {
        throw PCGProjectWriteError::stalePlan();
    }
}

// The folders of the project, the target PCG and the sources, against which the destination is
// validated. A source without a location hint adds none. `pcgPlan` is dereferenced here, so the
// caller must have checked it first.
std::vector<fs::path> protectedFolders(const ProjectExportPlan& plan) {
    std::vector<fs::path> folders{folderHolding(plan.projectURL), folderHolding(plan.pcgPlan->targetURL)};
    for (const SourceVersion& source : plan.project.sources) {
        if (source.pcgLocationHint) {
            folders.push_back(folderHolding(*source.pcgLocationHint));
        }
    }
    return folders;
}

// samplePlan() leaves the needs of these banks out, and buildSet() passes the same ids to the
// reference rewrite. Both must use this one list, or the rewrite would meet references for which
// no new bank was planned.
std::set<std::string> assumedBanks(const ProjectExportPlan& plan) {
    std::set<std::string> banks;
    for (const AssumedEXsBank& bank : plan.placement.sampling.assumedEXs) {
        banks.insert(bank.bankUUID);
    }
    return banks;
}

// Selects by the kind of the source address and returns each target once, in address order,
// whatever the order of the placements: targets B, A, B give A, B.
std::vector<PCGObjectAddress> placedTargets(const ProjectExportPlan& plan, PCGObjectKind kind) {
    std::set<PCGObjectAddress> targets;
    for (const TargetPlacement& placement : plan.placement.placements) {
        if (placement.sourceAddress.kind == kind) {
            targets.insert(placement.targetAddress);
        }
    }
    return {targets.begin(), targets.end()};
}

// The wave sequences and drum kits the transfer copies into the set. A library object that no placed
// program plays still carries its local sample references, and they must move into the new banks with
// everything else, or the set would name source banks the instrument never loads.
std::vector<PCGSecondaryAddress> copiedSecondaries(const ProjectExportPlan& plan) {
    std::vector<PCGSecondaryAddress> roots;
    for (const PCGSecondaryCopy& copy : plan.placement.secondary.copies) {
        roots.push_back(copy.target);
    }
    return roots;
}

// Adds up the banks of the plan. The result feeds both the summary and the read-me, so the two
// show the same figures.
CompactExportSummary countsOf(const CompactSamplePlan& samples) {
    CompactExportSummary counts;
    for (const CompactBankPlan& bank : samples.banks) {
        ++counts.bankCount;
        const auto carried = static_cast<std::int64_t>(bank.mapping.multisamples.size());
        counts.multisampleCount += carried;
        // Several files can share one target number, so numbers are counted instead of files: 0, 1
        // and 1 make two samples. The set is new for each bank, because the same number in another
        // bank is another sample.
        std::set<std::int64_t> sampleNumbers;
        for (const CompactFileMapping& file : bank.mapping.files) {
            if (file.kind == CompactFileKind::sample) {
                sampleNumbers.insert(file.targetNumber);
            }
        }
        counts.sampleCount += static_cast<std::int64_t>(sampleNumbers.size());
        // What the original bank had minus what the new one carries: 10 multisamples with 3 kept
        // add 7.
        counts.omittedMultisampleCount +=
            static_cast<std::int64_t>(bank.original.multisampleNumbers.size()) - carried;
    }
    return counts;
}

// Three of the lines depend on the export: whether it has banks at all, whether the target began
// empty, and whether KARMA waveform changes are left out. The text is composed in German here, and
// buildSet() has it translated afterwards.
std::string readMe(const CompactExportSummary& counts, const std::string& stem,
                   const ProjectExportPlan& plan) {
    // Every line is whole, so that the document translates line by line.
    std::vector<std::string> lines{
        "TESSARO – KOMPAKTES INSTRUMENTPAKET",
        fmt::format("{} benötigte Multisamples, {} Sampleidentitäten, {} neue User-Banken.",
                    counts.multisampleCount, counts.sampleCount, counts.bankCount),
        fmt::format("{} unbenötigte Multisamples der ausgewählten Quellbanken ausgelassen.",
                    counts.omittedMultisampleCount),
        counts.bankCount == 0
            ? "1. Dieses Set benötigt keine lokalen Samplebanken; die leeren KSC-Sammelskripte "
              "müssen nicht geladen werden."
            : "1. Lade Samples/Collection.KSC im User-Sample-Bank-/Streaming-Modus.",
        fmt::format("2. Lade {}.PCG auf die im Mapping angegebenen Zielbänke und Setlists.", stem),
        fmt::format("3. Falls {}.KGE vorhanden ist, lade auch diese KARMA-Daten.", stem),
        fmt::format("{}.KSC und {}_UserBank.KSC enthalten dasselbe Sammelskript. Falls nach einer User-Bank "
                    "gefragt wird, wähle ihre normale Bxxxxxxx.KSC-Datei im Ordner Samples.",
                    stem, stem),
        "Vor einem Instrumenttest den bisherigen Gerätestand sichern; das Laden der PCG überschreibt ihre "
        "enthaltenen Zielplätze.",
        "Vor dem Laden den gesamten Set-Ordner auf die interne SSD des Kronos kopieren. User-Sample-Banken "
        "werden nicht direkt vom USB-Stick geladen.",
        "Die Dateien und Unterordner gemeinsam auf das Instrument übertragen; die Bankdateien unter Samples "
        "müssen anhand ihrer neuen UUID gefunden werden können.",
        plan.project.emptyTarget
            ? "Neue Zielbasis: unbenutzte Plätze sind stumme Init-Plätze ohne aktive Sampleabhängigkeiten; "
              "globale Einstellungen werden nicht geladen."
            : "Das PCG enthält die unveränderten übrigen Basisplätze. Für die zusammengestellten Klänge "
              "gelten "
              "die im Mapping angegebenen Setlist-/Klangplätze.",
        "Externe ROM-/EXs-/SGX-Daten bleiben Voraussetzungen auf dem Zielgerät.",
        "Softwareprüfung bestanden. Lade-, Streaming- und Hörabnahme am Kronos steht aus.",
        plan.karmaWaveformPolicy().policyCase() == KarmaWaveformPolicy::Case::omitWaveformChanges
            ? "ACHTUNG: Gewählter Export ohne KARMA-Wellenformwechsel. Waveform-Sendefilter sind im "
              "exportierten Set abgeschaltet. Solche Klangwechsel sind dort nicht enthalten; übrige "
              "KARMA-Funktionen bleiben erhalten. Die Quellen wurden nicht verändert."
            : "KARMA-Wellenform-Einstellungen werden unverändert übernommen.",
        "",
        "Pruefplan.md enthält die erwarteten Zielplätze, Quellzuordnungen und bankbezogenen Sample-Nummern "
        "für "
        "deinen Test.",
        "Der vollständige Arbeitsvorrat verbleibt im Projekt; dieses Instrumentpaket enthält seine "
        "benötigten "
        "lokalen Sampledateien."};
    return fmt::format("{}", fmt::join(lines, "\n"));
}

// Collects what is known once the PCG has been rewritten; the patches and the invariant come from
// that step. `reviewSHA256` is still unset on return, because the review is written later, and
// buildSet() fills it in before the manifest is encoded.
CompactSetManifest manifestOf(const ProjectExportPlan& plan, const CompactSamplePlan& samples,
                              const CompactPCGReferences::Rewrite& rewrite, const std::string& invariant,
                              const std::string& stem) {
    CompactSetManifest manifest;
    manifest.schemaVersion = 1;
    manifest.projectID = plan.project.id;
    // Drawn anew at each call, and the export record is named after it, so exporting the same
    // project twice gives two records instead of a clash of names.
    manifest.exportID = UUID::random();
    manifest.programs = placedTargets(plan, PCGObjectKind::program);
    manifest.combis = placedTargets(plan, PCGObjectKind::combi);
    for (const ProjectSlotPreparation& slot : plan.placement.slotPreparations) {
        manifest.slots.push_back({slot.targetSetlist, slot.targetSlot});
    }
    for (const CompactBankPlan& bank : samples.banks) {
        manifest.banks.push_back(bank.mapping);
    }
    manifest.patches = rewrite.patches;
    manifest.invariantPCGSHA256 = invariant;
    for (const SourceVersion& source : plan.project.sources) {
        manifest.sourceFingerprints[source.id] = source.metadataFingerprint;
    }
    for (const ExportRequirement& requirement : plan.assessment.requirements) {
        if (requirement.family == ExportRequirementFamily::externalBank) {
            manifest.externalRequirements.push_back(requirement);
        }
    }
    // The checks made here cover files only; as the read-me also says, loading, streaming and
    // listening on the Kronos are still to come.
    manifest.instrumentReady = false;
    manifest.emptyTarget = plan.project.emptyTarget;
    if (plan.retainedKGE) {
        manifest.kgeSHA256 = CompactSamplePlan::hash(*plan.retainedKGE);
    }
    manifest.programUsageVersion = 1;
    manifest.karmaWaveformPolicy = plan.pcgPlan->karmaWaveformPolicy;
    // Without assumed banks the field keeps its default instead of being assigned an empty list.
    if (!plan.placement.sampling.assumedEXs.empty()) {
        manifest.assumedEXs = plan.placement.sampling.assumedEXs;
    }
    manifest.destinationStem = stem;
    return manifest;
}

// Everything of the set inside the temporary folder, in the order the files are made; returns the
// manifest's bytes as written.
std::string buildSet(const ProjectExportPlan& plan, const CompactSamplePlan& samples, const fs::path& folder,
                     const std::string& stem) {
    const fs::path pcgFile = folder / (stem + ".PCG");
    PCGProjectWriter::write(*plan.pcgPlan, pcgFile);
    // The rewrite starts from the bytes read back from disk, so it works on exactly what the
    // project writer produced. The result replaces this file further down.
    const Bytes base = readWholeFile(pcgFile, PCGChunkReader::kMaximumFileBytes);

    const std::vector<PCGObjectAddress> programs = placedTargets(plan, PCGObjectKind::program);
    const CompactPCGReferences::Rewrite rewrite =
        CompactPCGReferences::transform(base, programs, samples, assumedBanks(plan), copiedSecondaries(plan));
    const std::string invariant = CompactPCGReferences::invariant(base, rewrite.patches);
    // Compares the PCG before and after the rewrite under the same patch list. A mismatch ends the
    // export before the rewritten bytes reach the file.
    if (!CompactPCGReferences::sameInvariant(base, rewrite.data, rewrite.patches)) {
        throw CompactExportError::invalidOutput();
    }
    // The file exists from the first write, so it has to be replaced. Nothing may change it after
    // this, because the invariant remembered next stands for exactly these bytes.
    writeFileReplacing(pcgFile, rewrite.data);
    // The read-back then takes the invariant of these bytes instead of hashing the PCG once more.
    CompactPCGReferences::rememberWrittenInvariant(pcgFile, rewrite.data, rewrite.patches, invariant);

    const std::vector<std::string> collection = writeSampleBanks(samples, folder);
    const fs::path samplesFolder = folder / "Samples";
    std::error_code error;
    // The folder may or may not exist by now, and create_directories accepts both. It is needed
    // even for a set without banks, since Collection.KSC is written into it regardless.
    fs::create_directories(samplesFolder, error);
    if (error) {
        throw FileError(FileOperation::creating, samplesFolder, error.value());
    }
    // One script under three names. With stem "Live" these are Samples/Collection.KSC,
    // Live_UserBank.KSC and Live.KSC, matching what the read-me tells the user to load.
    for (const fs::path& script :
         {samplesFolder / "Collection.KSC", folder / (stem + "_UserBank.KSC"), folder / (stem + ".KSC")}) {
        writeCompactFile(script, KSCText::composeScript(collection));
    }
    if (plan.retainedKGE) {
        writeCompactFile(folder / (stem + ".KGE"), *plan.retainedKGE);
    }

    CompactSetManifest manifest = manifestOf(plan, samples, rewrite, invariant, stem);
    std::vector<WholeSetMergePlacement> placements;
    for (const TargetPlacement& placement : plan.placement.placements) {
        placements.push_back({placement.sourceVersionID, placement.sourceAddress, placement.targetAddress});
    }
    // The project is loaded from disk again here, not taken from the plan. That is sound only
    // because write() compares the document with the plan's bytes before and after the build, so a
    // change in between makes the export fail.
    manifest.reviewSHA256 =
        ExportReviewReport::write(ProjectStore::load(plan.projectURL), placements, folder);
    // From here on the manifest is final: this text goes into the set and, through the return
    // value, into the export record. A field set later would appear in neither, though the test
    // plan below would see it.
    const std::string manifestText = JSONCoding::encodeDocument(nlohmann::json(manifest));
    writeCompactText(folder / kManifestName, manifestText);

    // The test plan and the read-me speak one language, even when the setting changes in between.
    const AppLanguage language = AppLocalization::currentLanguage();
    writeCompactFile(folder / CompactTestPlan::kDocumentName,
                     CompactTestPlan::make(plan, manifest, rewrite.data, language));
    writeCompactText(folder / kCompactReadMe,
                     AppLocalization::document(readMe(countsOf(samples), stem, plan), language));
    // Taken last, so that the list covers the files written above; a new file of the set must be
    // written before this point. The lock file is dropped because it belongs to the temporary
    // folder, not to the set.
    std::vector<ExportFileChecksum> files = ExportFileChecksum::inventory(folder);
    std::erase_if(files,
                  [](const ExportFileChecksum& file) { return file.path == TemporaryFolder::kLockName; });
    writeCompactText(folder / ExportFileChecksum::kDocumentName, ExportFileChecksum::encodeDocument(files));
    return manifestText;
}

// Checks each source that has a location hint against its recorded fingerprint; the others are
// passed over. It runs after the build, so that it also notices a source changed while the build
// was reading it.
void verifySourcesUnchanged(const ProjectExportPlan& plan) {
    for (const SourceVersion& source : plan.project.sources) {
        if (source.pcgLocationHint) {
            SourceFingerprint::verifyBesideTarget(source, *source.pcgLocationHint, plan.pcgPlan->target.id);
        }
    }
}

} // namespace

// Refuses a plan that cannot give a standalone set. Needs of assumed banks are left out, so the
// set carries no samples for them and the manifest lists those banks instead. A need for a bank
// that no package provides stays in and reaches prepare(), whereas the browser preview drops it
// beforehand.
CompactSamplePlan samplePlan(const ProjectExportPlan& plan) {
    if (!plan.assessment.canCreateStandaloneSet()) {
        throw ProjectExportError::unresolvedDependencies();
    }
    const std::set<std::string> assumed = assumedBanks(plan);
    std::vector<SamplePackageBank> banks;
    for (const ProjectSamplePackage& package : plan.samplePackages) {
        banks.insert(banks.end(), package.banks.begin(), package.banks.end());
    }
    std::vector<PCGSampleRequirement> needs;
    for (const PCGSampleRequirement& need : plan.placement.secondary.samples) {
        if (!assumed.contains(need.bank.canonicalHex())) {
            needs.push_back(need);
        }
    }
    return CompactSamplePlan::prepare(banks, needs);
}

// Prepares the complete sample plan to count it, but needs neither a PCG plan nor a destination
// and writes no set.
CompactExportSummary summary(const ProjectExportPlan& plan) {
    return countsOf(samplePlan(plan));
}

void write(const ProjectExportPlan& plan, const fs::path& destination) {
    // Has to come first: protectedFolders(), buildSet() and the source check dereference `pcgPlan`
    // without asking.
    if (!plan.pcgPlan) {
        throw ProjectExportError::noPCGPlan();
    }
    const FileHashScope hashes;
    ProjectExportCoordinator::verifyAliases(plan);
    const CompactSamplePlan samples = samplePlan(plan);
    const fs::path validated = ExportDestination::validate(destination, protectedFolders(plan));
    // An early answer that saves a needless build. The destination can still appear while the set
    // is being made, so the move at the end decides.
    ExportDestination::requireAbsent(validated);
    requireUnchangedProject(plan);

    // A killed export leaves its temporary behind; the next compact set written beside it clears it.
    TemporaryFolder staging = TemporaryFolder::besideDestination(validated, kTemporarySuffix);
    // `staging` owns the folder, so an exception from any step below removes the unfinished set
    // without further cleanup.
    const fs::path temporary = staging.path();
    // The set is flushed whole when the temporary moves into place, not file by file as it is made.
    const UnflushedFolderScope unflushed(temporary);
    // The user chose the destination; the hidden temporary's name would mean nothing to them.
    const std::string manifestText = namingDestination(temporary, validated, [&] {
        // The destination's own name becomes the stem of the set's files: a folder "Live" holds
        // Live.PCG and Live.KSC.
        const std::string stem = ExportDestination::validated(validated.filename().string());
        std::string text = buildSet(plan, samples, temporary, stem);
        // Reads the finished set back from disk. The lock's name is passed along because that file
        // still lies in the folder while the checksum list leaves it out.
        verify(temporary, TemporaryFolder::kLockName);
        requireUnchangedProject(plan);
        verifySourcesUnchanged(plan);
        ProjectExportCoordinator::verifyAliases(plan);
        // The last chance to cancel: after this the record is prepared and the set moved.
        throwIfCancelled();
        return text;
    });

    // The record waits, locked, until the set it describes is where the user wanted it: a delivery or a
    // sampling-mode export around this write decides that, otherwise the move below does.
    const fs::path records = folderHolding(plan.projectURL) / kRecordFolder;
    PendingCompactRecord::removeAbandoned(records);
    const CompactSetManifest manifest = CompactSetManifest::decodeDocument(manifestText);
    // Written before the move, so that a failure here leaves the destination untouched. If the
    // move then fails, the record has not been placed and goes away with its pending folder.
    auto record = std::make_unique<PendingCompactRecord>(
        records, manifest.exportID.toString(),
        ByteView(reinterpret_cast<const std::uint8_t*>(manifestText.data()), manifestText.size()));
    const bool moved =
        namingDestination(temporary, validated, [&] { return staging.moveWithoutReplacing(validated); });
    // False means that something has taken the destination's name since the check at the start; it
    // is left as it is.
    if (!moved) {
        throw ProjectExportError::destinationExists();
    }
    // The set has its final name by now, so an error from place() concerns the record alone.
    if (CompactRecordScope* scope = CompactRecordScope::current()) {
        scope->hold(std::move(record));
    } else {
        record->place();
    }
}

// The function returned here answers which files belong to a given PCG of a set folder. With the
// stem "Live", "Live.PCG" is accepted and "Other.PCG" throws. Without a stem, "Set.PCG" is
// accepted and "Other.PCG" gives an empty list. Only an accepted name leads to the costlier
// verification of the whole folder.
ExportFolderKind exportFolderKind() {
    return {std::string(kManifestName), [](const fs::path& folder, const std::string& pcgName) {
                // The set's own name decides first: a PCG the set does not name is refused (or, in a folder
                // without a stem, left alone) whatever else the folder holds.
                const Bytes stored = readWholeFile(folder / kManifestName, kMaximumCapturedListBytes);
                const CompactSetManifest named = namingFile(folder / kManifestName, [&] {
                    return CompactSetManifest::decodeDocument(
                        std::string_view(reinterpret_cast<const char*>(stored.data()), stored.size()));
                });
                if (!named.destinationStem) {
                    // Without a stem the set's files are those of "Set.PCG" alone; another PCG that lies
                    // beside them is no part of the set.
                    if (pcgName != std::string(kCompactDefaultStem) + ".PCG") {
                        return std::vector<std::string>{};
                    }
                } else if (pcgName != *named.destinationStem + ".PCG") {
                    throw SourceArchiveError::invalidManifest();
                }
                if (verify(folder).destinationStem != named.destinationStem) {
                    throw SourceArchiveError::invalidManifest(); // the manifest changed meanwhile
                }
                // Every file the proven checksum list names, the list too: an archived set then proves
                // itself again when it is archived anew.
                const Bytes listed =
                    readWholeFile(folder / ExportFileChecksum::kDocumentName, kMaximumCapturedListBytes);
                // The list is added by hand because it does not name itself: buildSet() takes the
                // inventory before writing it.
                std::vector<std::string> files{std::string(ExportFileChecksum::kDocumentName)};
                const std::vector<ExportFileChecksum> entries =
                    namingFile(folder / ExportFileChecksum::kDocumentName, [&] {
                        return ExportFileChecksum::decodeDocument(
                            std::string_view(reinterpret_cast<const char*>(listed.data()), listed.size()));
                    });
                for (const ExportFileChecksum& file : entries) {
                    files.push_back(file.path);
                }
                return files;
            }};
}

} // namespace tessaro::CompactInstrumentExporter
