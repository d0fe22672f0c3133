#pragma once

#include "Document/ExportRequirement.h"
#include "Document/KronosProject.h"
#include "SampleBanks/ProjectSamplePackage.h"
#include "SampleBanks/SampleBankRoute.h"
#include "Samples/AssumedEXsBank.h"
#include "Samples/PCGSampleRequirement.h"
#include "Support/UUID.h"

#include <functional>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

namespace tessaro {

// One served group of banks that share a needed bank id: the bank packaged, the id it is exported under,
// the sources it serves and the sources whose banks it stands in for.
struct SampleBankSelection {
    std::string bankUUID;                // the target id: the needed id, or a routing id
    std::string originalBankUUID;        // the needed id, canonical
    std::vector<UUID> consumerSourceIDs; // ascending
    std::vector<UUID> providerSourceIDs; // the member banks' sources, in candidate order
    UUID chosenSourceID;                 // the source whose bank is packaged

    bool operator==(const SampleBankSelection&) const = default;
};

// Stored under the field names; reading requires all five keys.
void to_json(nlohmann::json& json, const SampleBankSelection& selection);
void from_json(const nlohmann::json& json, SampleBankSelection& selection);

// Which source provides each user sample bank an export needs, and under which id: the single-bank
// packages to write, the selections, routes, aliases and evidence, and per consumer source the German
// problem lines of the banks that cannot be served. Made only by prepare(); never stored as a whole.
struct ProjectSampleBankResolver {
    std::vector<ProjectSamplePackage> packages; // one bank each, under its target id
    std::map<UUID, std::string> problems;       // "Bank <id>: <detail>" lines, LF-separated, by bank id
    std::vector<SampleBankSelection> selections;
    std::vector<ExportRequirement> evidence; // one verified entry per served consumer and bank
    std::vector<SamplePackageBank> aliases;  // covered banks of other sources, unchanged
    std::vector<SampleBankRoute> routes;     // one per served consumer and bank
    std::vector<AssumedEXsBank> assumedEXs;

    // The EXs banks an export assumes installed for these needs; their needs are left to the instrument.
    using AssumedEXsCollection = std::function<std::vector<AssumedEXsBank>(
        const KronosProject& project, const std::vector<PCGSampleRequirement>& needs)>;

    // Resolves the needs on user banks that are not assumed EXs banks, bank id by bank id in ascending
    // order. A needing source that carries the bank provides it itself; one that does not is served by
    // every source that does. Providers' banks are prepared per load script; the bank holding the most
    // others by content is chosen for each group, and when one id ends in groups of different content each
    // gets its own routing id (derived from the id and the chosen bank's fingerprint, never an id any
    // source declares). A bank that no source provides, or that a provider cannot prove, becomes a
    // problem of its consumers and does not stop the others. Throws what `assumedEXs`,
    // ProjectSamplePackage::bankFiles and SamplePackageBank::targeting throw, and tessaro::Cancelled.
    static ProjectSampleBankResolver prepare(const KronosProject& project,
                                             const std::vector<PCGSampleRequirement>& needs,
                                             const AssumedEXsCollection& assumedEXs);

    bool operator==(const ProjectSampleBankResolver&) const = default;
};

} // namespace tessaro
