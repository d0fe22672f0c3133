#pragma once

#include "EasyExport/EasyExport.h"
#include "Export/ExportResultReport.h"
#include "Export/ProjectExportCoordinator.h"
#include "Export/ProjectExportPlan.h"
#include "Project/ExportFileChecksum.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tessaro::example {

// One export from the command line: the set lists of a source PCG taken into a new working project and
// exported into the released slots of a target PCG.
struct ExportExampleInput {
    std::filesystem::path sourcePCG;
    std::set<int> setlists; // set lists of the source taken into the project
    std::filesystem::path targetPCG;
    std::string releasedPrograms;        // released program slots, e.g. "U-A:0-127, U-B:5"
    std::string releasedCombis;          // released combi slots, e.g. "U-A:0-15"
    // The further places the export sheet's "Zusätzliche Ressourcenplätze freigeben" releases, written as
    // there: wave sequences "U-A:000-031", drum kits "U-A:000-015", user drum patterns "900-999" and user
    // GEs at their own place "U-B:000-003".
    std::string releasedWaveSequences;
    std::string releasedDrumKits;
    std::string releasedDrumPatterns;
    std::string releasedGEs;
    std::int64_t startSetlist = 0;       // first target set list
    std::filesystem::path projectFolder; // the new working project's folder; must not exist
    std::filesystem::path destination;   // the new export folder; must not exist
    ProjectExportMode mode = ProjectExportMode::reviewPackage;
    // A compact set whose local samples load as one sampling bank
    // (CompactInstrumentExporter::writeSamplingMode).
    bool samplingMode = false;
    // First store the target and releases as the project's export settings and let the easy export
    // solve what blocks it; the export is then planned with the easy run's KARMA waveform policy.
    bool easy = false;
    // Take the song slots of the imported set lists out first ("Song-Slots leeren"), as the export tasks
    // offer: no export carries a song.
    bool clearSongSlots = false;
};

// What the export wrote, as read back from the folder.
struct ExportExampleResult {
    std::filesystem::path projectURL;
    ProjectExportAssessment assessment;        // the prepared plan's
    std::optional<std::string> refusal;        // why the folder was not written
    std::optional<ExportResultReport> report;  // "ExportReport.json" as read back
    std::vector<ExportFileChecksum> checksums; // "Checksums.json" as read back
    bool checksumsMatchFolder = false;         // equal to a fresh inventory without "Checksums.json"
    // A compact set is delivered: the files at the destination and the project's reports folder of the
    // delivery with its "InstrumentFiles.json" as read back.
    std::vector<ExportFileChecksum> delivered;
    std::optional<std::filesystem::path> reportsFolder;
    std::vector<ExportFileChecksum> instrumentFiles;
    std::optional<EasyExportResult> easy; // with `easy`: what the easy export did
};

// The new working project and its prepared export.
struct PreparedExample {
    std::filesystem::path projectURL;
    ProjectExportPlan plan;
    std::optional<EasyExportResult> easy;
};

// Imports the source's set lists (their named slots) as a new project whose target is the existing set
// `targetPCG`, and with `easy` keeps the export controls as its export settings (the target copied to the
// project's "ExportBase/", where stored settings keep it, and the request pointing there). Returns the
// project's "project.json" and the export request of the controls. Throws the core's errors.
std::pair<std::filesystem::path, ProjectExportRequest> importExample(const ExportExampleInput& input);

// Imports the source's set lists (their named slots) as a new project, marks its target as an existing set
// (the target PCG given here, not an empty set the application would build) and prepares the export, keeping
// the base's set-list settings where the project stores none. With `easy` the export controls are stored as
// export settings and the easy export runs before the plan is prepared. Throws the core's errors; the
// project folder it made is removed again then, so that the same call can run once more.
PreparedExample prepareExample(const ExportExampleInput& input);

// prepareExample(), then prints the easy run's actions and outcome (with `easy`) and every open requirement, writes the folder and reads it back, printing
// what it finds. A compact set is delivered to the instrument folder (InstrumentDelivery), its reports
// archived in the project. A write that fails is reported in the result with its sentence, for the caller
// to print; failures of the import and the preparation throw the core's errors.
ExportExampleResult runExportExample(const ExportExampleInput& input, std::ostream& out);

// A new working project built from an export folder's resumable project, as read back.
struct ReopenExampleResult {
    std::filesystem::path projectURL; // "project.json" of the new project
    KronosProject project;            // as loaded from there
};

// Verifies the export folder `package`, reopens it as the new project folder `projectFolder` and prints the
// new project's path, its sources (id and archived PCG) and its set lists (name and slot count). Throws the
// core's errors.
ReopenExampleResult runReopenExample(const std::filesystem::path& package,
                                     const std::filesystem::path& projectFolder, std::ostream& out);

} // namespace tessaro::example
