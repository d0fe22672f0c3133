#pragma once

#include "PCG/PCGObjectAddress.h"
#include "Support/UUID.h"
#include "Tests/Support/PCGFixture.h"

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace tessaro::test {

// One exported object as the folder's "VerificationPlan.json" lists it under "placements".
struct ExportFolderPlacement {
    UUID sourceID;
    PCGObjectAddress from; // in the source
    PCGObjectAddress to;   // in "Candidate.PCG"; its kind is not written
};

// The keys of "VerificationPlan.json" that the export checks read; `extra` is merged in last, so a test
// can add keys, replace one or, with a null value, take one out.
struct ExportFolderPlanFixture {
    std::int64_t startSetlist = 0;
    std::optional<std::string> karmaWaveformPolicy;
    std::vector<ExportFolderPlacement> placements;
    nlohmann::json extra = nlohmann::json::object();

    nlohmann::json document() const;
};

// Writes an export folder into `folder` (created when missing): "Candidate.PCG" from `candidate`, when
// given, and "VerificationPlan.json" from `plan`. Returns `folder`.
std::filesystem::path writeExportFolder(const std::filesystem::path& folder,
                                        const ExportFolderPlanFixture& plan, const PCGFixture* candidate);

} // namespace tessaro::test
