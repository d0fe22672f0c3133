#include "CompactExport/SamplingModeExport.h"

#include "CompactExport/CompactExportRecords.h"
#include "CompactExport/CompactInstrumentExporter.h"
#include "Document/PCGProjectWriteError.h"
#include "Export/ExportDestination.h"
#include "Export/ExportLeftovers.h"
#include "PCG/ValidatedPCGReads.h"
#include "Project/ExportFileChecksum.h"
#include "Project/ProjectSourceArchive.h"
#include "Project/ProjectStore.h"
#include "Services/FileHashEvidence.h"
#include "Support/AtomicFile.h"
#include "Support/Files.h"
#include "Support/Folders.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace tessaro::SamplingModeExport {

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> samplingProtectedFolders(const Request& request) {
    std::vector<fs::path> folders{folderHolding(request.projectURL)};
    for (const SourceVersion& source : request.project.sources) {
        if (source.pcgLocationHint) {
            folders.push_back(folderHolding(*source.pcgLocationHint));
        }
    }
    return folders;
}

} // namespace

bool isLocalSampleFile(std::string_view path) {
    std::string upper(path);
    std::ranges::transform(upper, upper.begin(), [](unsigned char c) { return std::toupper(c); });
    return upper.ends_with(".KMP") || upper.ends_with(".KSF");
}

void write(const Request& request, const fs::path& destination) {
    // One memo for the whole export: the set just written and proven in the assembly folder is read and
    // hashed again by the merge, and a file whose stamp stayed the same need not be hashed twice.
    const FileHashScope hashes;
    const PCGReadScope reads;
    const fs::path validated = ExportDestination::validate(destination, samplingProtectedFolders(request));
    ExportDestination::requireAbsent(validated);
    const std::string name = ExportDestination::validated(validated.filename().string());

    const ExportLeftovers::RememberedFolder remembered(request.projectURL, folderHolding(validated));
    const TemporaryFolder staging = TemporaryFolder::besideDestination(validated, kStagingSuffix);
    const fs::path& temporary = staging.path();
    // Nothing in the hidden folder counts before the finished set is flushed whole for its move: the compact
    // set assembled on the way is never delivered, and the merged set's files need no flush one by one.
    const UnflushedFolderScope unflushed(temporary);
    const fs::path assembly = temporary / "Assembly" / name;
    const fs::path final = temporary / "Final" / name;
    // The record of the compact set written on the way waits for the finished set: it is kept only once
    // that set has arrived, and dropped with the set when anything fails.
    CompactRecordScope intermediate;
    // The user chose the destination; the hidden temporary's name would mean nothing to them.
    namingDestination(temporary, validated, [&] {
        createFolders(temporary / "Assembly");
        createFolders(temporary / "Final");
        request.writeSet(assembly);
        const std::vector<std::string> paths = ExportFileChecksum::inventoryPaths(assembly);
        if (std::ranges::any_of(paths, isLocalSampleFile)) {
            SingleBankSetExporter::write(assembly, final, request.completeSets);
        } else {
            renameWithoutReplacing(assembly, final);
        }
        synchronizeTree(final);
    });

    if (readWholeFile(request.projectURL, ProjectStore::maximumDocumentBytes) != request.projectBytes) {
        throw PCGProjectWriteError::stalePlan();
    }
    ProjectSourceArchive::verify(request.project, request.projectURL);
    ExportDestination::moveIntoPlace(final, temporary, validated);
    synchronizeFolder(folderHolding(validated));
    intermediate.handOn();
}

} // namespace tessaro::SamplingModeExport

namespace tessaro::CompactInstrumentExporter {

void writeSamplingMode(const ProjectExportPlan& plan, const std::filesystem::path& destination) {
    const SamplingModeExport::Request request{
        plan.project,
        plan.projectURL,
        plan.projectBytes,
        [&](const std::filesystem::path& folder) { write(plan, folder); },
        {}};
    SamplingModeExport::write(request, destination);
}

} // namespace tessaro::CompactInstrumentExporter
