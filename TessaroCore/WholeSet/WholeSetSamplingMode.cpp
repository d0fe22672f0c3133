/*
 * Links the whole-set exporter to the sampling-mode export. The project is read once and handed
 * over with two callbacks: one writes a complete whole set into a folder the export chooses, the
 * other turns such a folder back into the facts the export needs as its source.
 */
#include "CompactExport/SamplingModeExport.h"
#include "Project/ProjectStore.h"
#include "Support/Files.h"
#include "Support/SafePath.h"
#include "WholeSet/WholeSetExporter.h"

namespace tessaro::WholeSetExporter {

namespace fs = std::filesystem;

// Verification comes first, so every manifest field copied below belongs to a folder whose files
// already match it.
SingleBankSetExporter::SourceInfo singleBankSource(const fs::path& folder) {
    verify(folder);
    const fs::path file = SafePath::relativeURL(WholeSetExportManifest::kDocumentName, folder);
    const Bytes bytes = readWholeFile(file, ProjectStore::maximumDocumentBytes);
    const WholeSetExportManifest manifest = namingFile(file, [&] {
        return WholeSetExportManifest::decodeDocument(
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    });
    SingleBankSetExporter::SourceInfo info;
    info.stem = fs::path(manifest.pcg).stem().string();
    info.originalFiles = manifest.originalFiles;
    if (manifest.merge && manifest.merge->assumedEXs) {
        info.assumedEXs = *manifest.merge->assumedEXs;
    }
    info.baseSHA256 = manifest.baseSHA256;
    return info;
}

void writeSamplingMode(const fs::path& projectURL, const fs::path& destination, KarmaWaveformPolicy policy) {
    Bytes bytes = readWholeFile(projectURL, ProjectStore::maximumDocumentBytes);
    const KronosProject project = ProjectStore::load(bytes, projectURL);
    // The project is parsed before its bytes are moved into the request, so both come from the
    // same read.
    const SamplingModeExport::Request request{
        project, projectURL, std::move(bytes),
        [&](const fs::path& folder) { write(projectURL, folder, policy); }, singleBankSource};
    SamplingModeExport::write(request, destination);
}

} // namespace tessaro::WholeSetExporter
