#pragma once

#include "Document/SourceVersion.h"
#include "PCG/PCGObjectAddress.h"
#include "PCG/PCGSecondaryAddress.h"

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

namespace tessaro {

// The export controls of one export: which target set is the base, which of its places the export may
// overwrite and where the project's set lists begin. Carried by the export plan and kept in the working
// project. The record checks no range; each consumer checks the fields it uses. Lists keep the order
// their builder gave them, and equality compares them in that order.
struct ProjectExportSettings {
    // The base set whose released places are overwritten. A resumable export points this and
    // basePCGRelativePath into its own folder.
    SourceVersion baseSource;
    // The base PCG relative to the folder of the project document, "/"-separated.
    std::string basePCGRelativePath;
    std::vector<PCGObjectAddress> availableAddresses;    // released program and combi slots
    std::int64_t startSetlist = 0;                       // first target set list (0–127) that receives ours
    std::vector<PCGSecondaryAddress> secondaryAddresses; // released wave-sequence and drum-kit places
    std::vector<std::int64_t> drumPatternTargets;        // released user drum patterns, 0–999
    // Released user KARMA GEs, numbered 2048 + 128 × bank (0 = U-A … 11 = U-L) + position (0–127).
    std::vector<std::int64_t> geTargets;
    bool preserveBaseSetlistSettings = false; // the base's set lists keep their own settings

    bool operator==(const ProjectExportSettings&) const = default;
};

// JSON form keyed by the eight field names. All eight are always written (empty lists as empty arrays)
// and all are required on reading: there are no defaults, so a missing key fails to decode.
void to_json(nlohmann::json& json, const ProjectExportSettings& settings);
void from_json(const nlohmann::json& json, ProjectExportSettings& settings);

} // namespace tessaro
