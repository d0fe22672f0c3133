/*
 * Imports chosen set lists of one PCG into a new project, plans their export into another PCG,
 * writes the folder and reports what a second look at the disk shows. runExportExample drives
 * this: prepareExample has importExample build the project and the request, the coordinator makes
 * a plan of the request, and the export mode decides whether readBack or readDelivery fills the
 * result. The steps share the project document on disk, and each loads it anew to work on what the
 * earlier ones stored. runReopenExample goes the other way, from a finished export folder back to
 * a project.
 */
#include "Tools/ExportExample/ExportExampleRun.h"

#include "CompactExport/CompactInstrumentExporter.h"
#include "CompactExport/InstrumentDelivery.h"
#include "Document/ProjectExportSettingsBuilders.h"
#include "Document/SourceVersion.h"
#include "Export/PortableProjectPackage.h"
#include "Export/ProjectExportCoordinator.h"
#include "Project/ProjectRepository.h"
#include "Project/ProjectStore.h"
#include "Project/SourceFingerprint.h"
#include "Services/AppLocalization.h"
#include "Slots/PCGWorkingSetImport.h"
#include "Slots/ProjectSlotBatchEditor.h"
#include "Support/Error.h"
#include "Support/Files.h"
#include "Support/JSONCoding.h"
#include "Target/SecondaryTargetAllowlist.h"
#include "Target/TargetAllowlist.h"
#include "Tools/EasyExportLines.h"
#include "WholeSet/WholeSetExporter.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <system_error>

namespace tessaro::example {

namespace {

namespace fs = std::filesystem;

// Larger than any report this example writes; a bigger file is no report of ours.
constexpr std::size_t kMaximumReportBytes = std::size_t{64} * 1024 * 1024;

// The bytes go into the string one for one, without character conversion, so the JSON decoders see
// the file as it lies on disk. An empty file gives an empty string.
std::string textOf(const fs::path& file) {
    const Bytes bytes = readWholeFile(file, kMaximumReportBytes);
    return std::string(bytes.begin(), bytes.end());
}

// Describes a PCG as it is on disk at this moment. The id is random, so opening the same file
// twice gives two sources with different ids. The path is made absolute first, so that the two
// location hints stay usable when the working directory changes.
SourceVersion opened(const fs::path& pcg) {
    const fs::path absolute = fs::absolute(pcg);
    SourceVersion source;
    source.id = UUID::random();
    source.metadataFingerprint = SourceFingerprint::calculate(SourceFingerprint::metadataFiles(absolute));
    source.locationHint = absolute.parent_path().string();
    source.pcgLocationHint = absolute.string();
    return source;
}

// The importer makes a project for a new empty set; this example exports into an existing set instead.
void targetExistingSet(const fs::path& projectURL) {
    // replace() takes the state the change was based on as well as the new one, so the loaded
    // project stays untouched and the edit is made on a copy.
    const KronosProject imported = ProjectStore::load(projectURL);
    KronosProject project = imported;
    project.emptyTarget = false;
    ProjectRepository::replace(project, projectURL, imported);
}

// The export controls kept in the project, as the export sheet keeps them before an easy run. A stored
// export base always lies at "ExportBase/<file name>" beside the project document, so the target and its
// side files are copied there first and the request points at the copy.
void storeExportSettings(ProjectExportRequest& request) {
    // The copies lie side by side under their bare file names. copy_file without options fails on
    // a name that is already there, so this works once per project folder. The target PCG itself
    // has to be among the listed files, because its copy is opened below.
    const fs::path base = request.projectURL.parent_path() / "ExportBase";
    fs::create_directories(base);
    for (const fs::path& file : SourceFingerprint::metadataFiles(request.targetURL)) {
        fs::copy_file(file, base / file.filename());
    }
    // Opened again from the copy, so that id, fingerprint and location hints belong to the file in
    // ExportBase and no longer to the PCG the input named. This has to follow the copying, since
    // the fingerprint is calculated from the copied files.
    request.target = opened(base / request.targetURL.filename());
    request.targetURL = *request.target.pcgLocationHint;
    const KronosProject stored = ProjectStore::load(request.projectURL);
    KronosProject project = stored;
    // Built from the request only after it points at the copy; any earlier, the stored settings
    // would be given the original PCG as their base.
    project.exportSettings = ProjectExportSettingsBuilders::forExportPlan(
        request.target, request.targetURL, request.availableAddresses, request.startSetlist,
        request.secondaryAddresses, request.drumPatternTargets, request.geTargets, request.setlistSettingsPolicy);
    ProjectRepository::replace(project, request.projectURL, stored);
}

// The example's lines are written in German and printed in the language the program speaks: German
// unless the program follows the environment's language (Tools/CommandLineLanguage.h).
void printRequirements(const ProjectExportAssessment& assessment, std::ostream& out) {
    const AppLanguage language = AppLocalization::currentLanguage();
    const std::vector<ExportRequirement> blockers = assessment.blockers();
    // The number is put into the German sentence before text() sees it, so the lookup gets a
    // finished line such as "Offene Voraussetzungen: 3" and not a pattern with a placeholder.
    out << AppLocalization::text(fmt::format("Offene Voraussetzungen: {}", blockers.size()), language)
        << "\n";
    for (const ExportRequirement& blocker : blockers) {
        // Family and address are printed as they are; only the sentence in detail goes through the
        // translation.
        out << "  [" << toString(blocker.family) << "] " << blocker.address << ": "
            << AppLocalization::text(blocker.detail, language) << "\n";
    }
    out << AppLocalization::text(assessment.canCreateStandaloneSet() ? "Eigenständiges Set möglich: ja"
                                                                     : "Eigenständiges Set möglich: nein",
                                 language)
        << "\n";
}

// Judges the export by the folder's content and not by the plan: report and checksum list are read
// from disk, then the list is compared with checksums calculated now. The folder must be
// completely written before this is called.
void readBack(const fs::path& folder, ExportExampleResult& result, std::ostream& out) {
    result.report = ExportResultReport::read(folder);
    const fs::path checksums = folder / ExportFileChecksum::kDocumentName;
    result.checksums =
        namingFile(checksums, [&] { return ExportFileChecksum::decodeDocument(textOf(checksums)); });
    // The checksum list has no entry for itself, so its own file is taken out of the fresh
    // inventory; left in, the two would differ even for an intact folder. Vector equality also
    // depends on the order of the entries, so the stored list has to keep the order inventory()
    // gives.
    std::vector<ExportFileChecksum> fresh = ExportFileChecksum::inventory(folder);
    std::erase_if(fresh, [](const ExportFileChecksum& entry) {
        return entry.path == ExportFileChecksum::kDocumentName;
    });
    result.checksumsMatchFolder = fresh == result.checksums;
    const AppLanguage language = AppLocalization::currentLanguage();
    // The report was assigned at the top of this function, so the optional holds a value here.
    out << AppLocalization::text(
               fmt::format("Geschrieben: {} ({})", folder.string(), toString(result.report->mode)), language)
        << "\n  "
        << AppLocalization::text(fmt::format("Objekte {}, Slots {}, Samplebanken {}, Dateien {}",
                                             result.report->objectCount, result.report->slotCount,
                                             result.report->sampleBankCount, result.checksums.size()),
                                 language)
        << "\n  "
        << AppLocalization::text(result.checksumsMatchFolder
                                     ? "Prüfsummen stimmen mit dem Ordner überein"
                                     : "Prüfsummen stimmen NICHT mit dem Ordner überein",
                                 language)
        << "\n";
}

// The delivered folder and the one reports folder the delivery archived in the project.
void readDelivery(const fs::path& folder, const fs::path& projectURL, ExportExampleResult& result,
                  std::ostream& out) {
    result.delivered = ExportFileChecksum::inventory(folder);
    const fs::path reports = projectURL.parent_path() / "ExportHistory" / "Reports";
    // Relies on the project having seen a single delivery, which holds for a project made by this
    // run. With more entries the last one visited would win, and directory_iterator promises no
    // order. An empty Reports folder leaves reportsFolder unset; a missing one makes the iterator
    // throw.
    for (const fs::directory_entry& entry : fs::directory_iterator(reports)) {
        result.reportsFolder = entry.path();
    }
    // Without a reports folder instrumentFiles stays empty, and the comparison at the end then
    // reports a mismatch as soon as anything was delivered.
    if (result.reportsFolder) {
        const fs::path listed = *result.reportsFolder / InstrumentDelivery::kInstrumentFilesName;
        result.instrumentFiles =
            namingFile(listed, [&] { return ExportFileChecksum::decodeDocument(textOf(listed)); });
    }
    const AppLanguage language = AppLocalization::currentLanguage();
    out << AppLocalization::text(fmt::format("Geliefert: {} (compactSet)", folder.string()), language)
        << "\n";
    for (const ExportFileChecksum& file : result.delivered) {
        out << "  " << file.path << "\n";
    }
    const std::string reportsShown = result.reportsFolder ? result.reportsFolder->string() : std::string("–");
    out << AppLocalization::text(fmt::format("Berichte: {}", reportsShown), language) << "\n";
    if (result.reportsFolder) {
        for (const ExportFileChecksum& file : ExportFileChecksum::inventory(*result.reportsFolder)) {
            out << "  " << file.path << "\n";
        }
    }
    // No entry is dropped before this comparison, unlike in readBack: the list lies in the
    // project's reports folder, so it does not show up in the inventory of the delivered one.
    out << "  "
        << AppLocalization::text(result.instrumentFiles == result.delivered
                                     ? "InstrumentFiles.json stimmt mit dem gelieferten Ordner überein"
                                     : "InstrumentFiles.json stimmt NICHT mit dem gelieferten Ordner überein",
                                 language)
        << "\n";
}

} // namespace

std::pair<fs::path, ProjectExportRequest> importExample(const ExportExampleInput& input) {
    const fs::path projectURL =
        PCGWorkingSetImport::create(input.sourcePCG, input.setlists, input.projectFolder, true,
                                    WholeSetExporter::exportWriters().exportFolders);
    targetExistingSet(projectURL);
    if (input.clearSongSlots) {
        // Loaded again, because targetExistingSet has just replaced the document and a project
        // value from before that would be stale.
        ProjectSlotBatchEditor::clearSongSlots(projectURL, ProjectStore::load(projectURL));
    }

    ProjectExportRequest request;
    request.projectURL = projectURL;
    request.stagingDirectory = projectURL.parent_path() / "data";
    // The target is opened where it lies; only an easy run moves the request to a copy. opened()
    // fills the PCG hint on each call, so it can be dereferenced, and targetURL becomes an
    // absolute path.
    request.target = opened(input.targetPCG);
    request.targetURL = *request.target.pcgLocationHint;
    request.availableAddresses = TargetAllowlist::parse(input.releasedPrograms, input.releasedCombis);
    request.secondaryAddresses =
        SecondaryTargetAllowlist::resources(input.releasedWaveSequences, PCGSecondaryKind::waveSequence);
    // Wave sequences and drum kits travel in one list of the request, so the kits are appended to
    // the wave sequences parsed above. Drum patterns and GEs have fields of their own.
    for (const PCGSecondaryAddress& kit :
         SecondaryTargetAllowlist::resources(input.releasedDrumKits, PCGSecondaryKind::drumKit)) {
        request.secondaryAddresses.push_back(kit);
    }
    request.drumPatternTargets = SecondaryTargetAllowlist::patternNumbers(input.releasedDrumPatterns);
    request.geTargets = SecondaryTargetAllowlist::geNumbers(input.releasedGEs);
    request.startSetlist = input.startSetlist;
    request.setlistSettingsPolicy = SetlistSettingsPolicy::preserveBase;
    // Has to stay last: storeExportSettings copies the controls out of the request into the
    // project, so a release or start set list assigned after it would be missing from the stored
    // settings. It also changes the request's target.
    if (input.easy) {
        storeExportSettings(request);
    }
    return {projectURL, std::move(request)};
}

PreparedExample prepareExample(const ExportExampleInput& input) {
    std::error_code error;
    // Asked before the import makes the folder, since afterwards the two cases look alike.
    // symlink_status does not follow links, so a dangling link counts as existing. A status that
    // cannot be determined is not not_found either, so in doubt nothing is removed below.
    const bool existed = fs::symlink_status(input.projectFolder, error).type() != fs::file_type::not_found;
    try {
        auto [projectURL, request] = importExample(input);
        if (!input.easy) {
            return {projectURL, ProjectExportCoordinator::prepare(request), std::nullopt};
        }
        // The easy run needs the settings importExample stored and has to come before the plan,
        // because the plan is prepared with the KARMA policy it returns. Without easy the request
        // keeps its default policy.
        EasyExportResult easy = EasyExport::resolve(projectURL, ProjectStore::load(projectURL));
        request.karmaWaveformPolicy = easy.policy;
        return {projectURL, ProjectExportCoordinator::prepare(request), std::move(easy)};
    } catch (...) {
        // A project nothing can be exported from is no result: the folder it took is free again. One that
        // was there before is not this call's to remove.
        if (!existed) {
            // The overload with an error code keeps a failed removal from replacing the exception
            // being handled; the bare throw then passes on the original one.
            fs::remove_all(input.projectFolder, error);
        }
        throw;
    }
}

ExportExampleResult runExportExample(const ExportExampleInput& input, std::ostream& out) {
    const PreparedExample prepared = prepareExample(input);
    const ProjectExportPlan& plan = prepared.plan;
    ExportExampleResult result;
    result.projectURL = prepared.projectURL;
    result.assessment = plan.assessment;
    result.easy = prepared.easy;
    const AppLanguage language = AppLocalization::currentLanguage();
    out << AppLocalization::text(fmt::format("Projekt: {}", result.projectURL.string()), language) << "\n";
    if (result.easy) {
        printEasyExport(*result.easy, out);
    }
    out << AppLocalization::text(fmt::format("Platzierungen: {}, Slots {}", plan.placement.placements.size(),
                                             plan.placement.slotPreparations.size()),
                                 language)
        << "\n";
    // Open requirements are only printed and do not end the run. The write is attempted all the
    // same, and a refusal shows up as an Error thrown from it.
    printRequirements(plan.assessment, out);

    const ProjectExportWriters writers = WholeSetExporter::exportWriters();
    try {
        if (input.mode == ProjectExportMode::compactSet) {
            // The delivery calls back with the folder to fill, which need not be the destination,
            // so the lambda has to write into its parameter. samplingMode is looked at only here
            // and has no effect in the other modes.
            InstrumentDelivery::write(prepared.projectURL, input.destination, [&](const fs::path& folder) {
                if (input.samplingMode) {
                    CompactInstrumentExporter::writeSamplingMode(plan, folder);
                } else {
                    ProjectExportCoordinator::write(plan, folder, input.mode, writers);
                }
            });
        } else {
            ProjectExportCoordinator::write(plan, input.destination, input.mode, writers);
        }
    } catch (const Error& error) {
        // Only Error becomes a refusal; other exceptions, such as a filesystem_error, pass through
        // to the caller. The result keeps project, assessment and easy outcome, while the fields
        // for the read-back stay empty. The project folder remains, as the cleanup in
        // prepareExample covers only the preparation.
        result.refusal = error.description();
        return result;
    }
    // Stands outside the try block, so that trouble while reading back is thrown and not mistaken
    // for a refused write. The mode is tested again because a delivery keeps its list in the
    // project, while the other modes keep report and checksums in the export folder.
    if (input.mode == ProjectExportMode::compactSet) {
        readDelivery(input.destination, prepared.projectURL, result, out);
    } else {
        readBack(input.destination, result, out);
    }
    return result;
}

ReopenExampleResult runReopenExample(const fs::path& package, const fs::path& projectFolder,
                                     std::ostream& out) {
    ReopenExampleResult result;
    result.projectURL =
        PortableProjectPackage::open(package, projectFolder, WholeSetExporter::exportWriters().exportFolders);
    // The document is loaded from disk once more, so the lines below show what was stored in the
    // new project. Nothing is caught here; a failure goes to the caller and no result is returned.
    result.project = ProjectStore::load(result.projectURL);
    const AppLanguage language = AppLocalization::currentLanguage();
    out << AppLocalization::text(fmt::format("Neues Projekt: {}", result.projectURL.string()), language)
        << "\n"
        << AppLocalization::text(fmt::format("Quellen: {}", result.project.sources.size()), language) << "\n";
    for (const SourceVersion& source : result.project.sources) {
        out << "  " << source.id.toString() << ": " << source.archiveRelativePath.value_or("–") << "\n";
    }
    out << AppLocalization::text(fmt::format("Setlisten: {}", result.project.draftSetlists.size()), language)
        << "\n";
    for (const DraftSetlist& setlist : result.project.draftSetlists) {
        out << "  " << setlist.name << ": "
            << AppLocalization::text(fmt::format("{} Slots", setlist.slots.size()), language) << "\n";
    }
    // Export settings are optional in a project, so a package without them simply prints no line
    // about the export base.
    if (result.project.exportSettings) {
        out << AppLocalization::text(
                   fmt::format("Exportbasis: {}", result.project.exportSettings->basePCGRelativePath),
                   language)
            << "\n";
    }
    return result;
}

} // namespace tessaro::example
