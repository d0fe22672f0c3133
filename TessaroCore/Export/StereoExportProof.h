#pragma once

#include "Document/KronosProject.h"
#include "Support/UUID.h"

#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

namespace tessaro::StereoExportProof {

// One bank selection of "VerificationPlan.json" under "sampleBanks", the four keys this proof reads.
struct Selection {
    std::string bankUUID;                        // the bank id as exported
    std::optional<std::string> originalBankUUID; // the id in the sources, when the export changed it
    std::vector<UUID> consumerSourceIDs;         // the sources whose sounds use the bank
    UUID chosenSourceID;                         // the source whose files provide the bank
};

// The key of "VerificationPlan.json" this proof reads; required.
struct Plan {
    std::vector<Selection> sampleBanks;
};

void from_json(const nlohmann::json& json, Selection& selection);
void from_json(const nlohmann::json& json, Plan& plan);

// Proves that every verified stereo "sampleBank" requirement of "ExportReport.json" in `directory` names a
// stereo sample whose packaged pair under "Samples/<provider id>/" has the content the source bank holds.
// The source side is the consumer's own bank when the load script beside its PCG names the selection's
// original bank, else the provider's; a provider's bank is the one of its load scripts that declares the
// selection's original bank id. Each bank is prepared and indexed once per call. Without such a
// requirement it returns before reading the plan. Writes nothing.
// PortableProjectError invalidPackage for an address that is not "<bank>/<kind>/<side>/<decimal>", a
// requirement without source, a plan without selections, no selection of the bank for the consumer, a
// provider without that bank, or a stereo resource missing from either side or different; reading,
// decoding, preparing and indexing errors pass through.
void verify(const KronosProject& project, const std::filesystem::path& directory);

} // namespace tessaro::StereoExportProof
