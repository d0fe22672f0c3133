#include "SoundEditing/ProjectSoundEditorSources.h"

#include "Document/DraftDependencyError.h"
#include "PCG/PCGInspectionSnapshot.h"
#include "Project/SourceFingerprint.h"

#include <filesystem>

namespace tessaro::ProjectSoundEditor {

Bytes record(const SourceVersion& source, const PCGObjectAddress& address) {
    if (!source.pcgLocationHint) {
        throw DraftDependencyError::missingPCGPath();
    }
    const std::filesystem::path pcg(*source.pcgLocationHint);
    SourceFingerprint::verify(source, pcg);
    Bytes result =
        PCGInspectionSnapshot(pcg, PCGInspectionSnapshot::SlotSummaries::materialize).record(address);
    SourceFingerprint::verify(source, pcg);
    return result;
}

} // namespace tessaro::ProjectSoundEditor
