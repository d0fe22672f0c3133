#include "SoundEditing/ProjectCombiEditorSources.h"

#include "Document/CombiEditError.h"
#include "Document/DraftDependencyError.h"
#include "Document/ProjectCombiEditor.h"
#include "PCG/PCGChunkReader.h"
#include "PCG/PCGCombiReader.h"
#include "PCG/PCGObjectRawReader.h"
#include "PCG/PCGProgramMetadata.h"
#include "PCG/PCGTimbreSettings.h"
#include "Project/SourceFingerprint.h"
#include "Support/Cancellation.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <vector>

namespace tessaro::ProjectCombiEditor {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kProgramIndexByte = 0; // in a timbre block
constexpr std::size_t kProgramBankByte = 1;
constexpr std::size_t kStatusByte = 2; // bits 5–7
constexpr std::int64_t kStatusINT = 1;
constexpr std::int64_t kStatusBTH = 2;
constexpr std::int64_t kBuiltInIndexLimit = 128;

fs::path pcgOf(const SourceVersion& source) {
    if (!source.pcgLocationHint) {
        throw DraftDependencyError::missingPCGPath();
    }
    return fs::path(*source.pcgLocationHint);
}

TargetDemand combiDemand(const SourceVersion& source, const PCGObjectAddress& address) {
    return {UUID::random(), source.id, address, "Combi", std::nullopt, std::nullopt};
}

// The program the edited timbre plays, when it plays one.
std::optional<PCGObjectAddress> playedProgram(const CombiTimbreEdit& edit) {
    const Bytes block = edit.applying(edit.expectedTimbre);
    const std::int64_t status = block[kStatusByte] >> 5;
    if (!edit.program && status != kStatusINT && status != kStatusBTH) {
        return std::nullopt;
    }
    return PCGObjectAddress{PCGObjectKind::program, block[kProgramBankByte], block[kProgramIndexByte]};
}

} // namespace

Bytes record(const SourceVersion& source, const PCGObjectAddress& address) {
    const fs::path pcg = pcgOf(source);
    SourceFingerprint::verify(source, pcg);
    std::map<PCGObjectAddress, Bytes> records = PCGObjectRawReader::read(pcg, {combiDemand(source, address)});
    const auto found = records.find(address);
    if (found == records.end()) {
        throw CombiEditError::invalidEdit();
    }
    SourceFingerprint::verify(source, pcg);
    return std::move(found->second);
}

void verifyAssignments(std::span<const CombiTimbreEdit> edits, const SourceVersion& source) {
    std::vector<const CombiTimbreEdit*> assigning;
    for (const CombiTimbreEdit& edit : edits) {
        if (edit.statusCode || edit.program) {
            assigning.push_back(&edit);
        }
    }
    if (assigning.empty() || !source.pcgLocationHint) {
        return;
    }
    const fs::path pcg(*source.pcgLocationHint);
    const PCGFile file = PCGChunkReader::read(pcg);
    for (const CombiTimbreEdit* edit : assigning) {
        const std::optional<PCGObjectAddress> program = playedProgram(*edit);
        if (!program || (isBuiltInProgramBank(program->bankID) && program->index < kBuiltInIndexLimit)) {
            continue;
        }
        namingFile(pcg, [&] { PCGProgramMetadata::read(*program, file.data, file.root); });
    }
    SourceFingerprint::verify(source, pcg);
}

void verify(const KronosProject& project) {
    project.validate();
    for (const SourceVersion& source : project.sources) {
        std::vector<CombiTimbreEdit> edits;
        std::copy_if(project.combiEdits.begin(), project.combiEdits.end(), std::back_inserter(edits),
                     [&](const CombiTimbreEdit& edit) { return edit.sourceID == source.id; });
        if (edits.empty()) {
            continue;
        }
        throwIfCancelled();
        const fs::path pcg = pcgOf(source);
        SourceFingerprint::verify(source, pcg);
        std::vector<TargetDemand> demands;
        for (const CombiTimbreEdit& edit : edits) {
            const PCGObjectAddress address = edit.address();
            if (std::none_of(demands.begin(), demands.end(),
                             [&](const TargetDemand& demand) { return demand.sourceAddress == address; })) {
                demands.push_back(combiDemand(source, address));
            }
        }
        const std::map<PCGObjectAddress, Bytes> records = PCGObjectRawReader::read(pcg, demands);
        for (const TargetDemand& demand : demands) {
            const auto found = records.find(demand.sourceAddress);
            if (found == records.end()) {
                throw CombiEditError::invalidEdit();
            }
            apply(edits, source.id, demand.sourceAddress, found->second, found->second);
        }
        verifyAssignments(edits, source);
        SourceFingerprint::verify(source, pcg);
    }
}

} // namespace tessaro::ProjectCombiEditor
