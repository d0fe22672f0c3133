#pragma once

#include "Document/KronosProject.h"
#include "Document/ProjectExportSettings.h"
#include "Export/KarmaWaveformPolicy.h"
#include "Export/PCGProjectWritePlan.h"
#include "Export/ProjectExportAssessment.h"
#include "Export/ProjectPlacementPlanner.h"
#include "SampleBanks/ProjectSamplePackage.h"
#include "Support/Bytes.h"
#include "Transfer/KGETransferPlan.h"

#include <filesystem>
#include <optional>
#include <vector>

namespace tessaro {

// The complete, immutable input of every export writer, made by ProjectExportCoordinator::prepare. Lives
// in memory only. It stays good while the project document holds `projectBytes` and the sources, the
// target and the alias sample banks are unchanged; the writers prove that again.
struct ProjectExportPlan {
    ProjectPlacementReport placement; // after the KARMA waveform policy assessed it
    ProjectExportAssessment assessment;
    std::vector<ProjectSamplePackage> samplePackages;      // placement.sampling.packages
    std::vector<SampleBankSelection> sampleBankSelections; // placement.sampling.selections
    std::optional<PCGProjectWritePlan> pcgPlan;            // absent when the PCG could not be prepared
    std::optional<Bytes> retainedKGE;                      // the KGE file to carry, when there is one
    std::vector<KGERecordCopy> kgeCopies;                  // user GE records copied into it
    ProjectExportSettings settings;                        // as the exported project stores them
    std::filesystem::path stagingDirectory;                // the project's folder of staged files
    std::vector<SamplePackageBank> sampleBankAliases;      // placement.sampling.aliases
    KronosProject project;                                 // as exported: the review applied
    KronosProject savedProject;                            // exactly as stored when preparation began
    std::filesystem::path projectURL;                      // the project document
    Bytes projectBytes;                                    // its bytes when preparation began

    // The policy the PCG plan records; preserve without a PCG plan.
    KarmaWaveformPolicy karmaWaveformPolicy() const {
        return pcgPlan ? pcgPlan->karmaWaveformPolicy : KarmaWaveformPolicy::preserve();
    }

    // Whether the plan belongs to `project`: equal to the project stored when preparation began, field
    // by field.
    bool matchesProject(const KronosProject& project) const { return savedProject == project; }
};

} // namespace tessaro
