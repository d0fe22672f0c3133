#pragma once

#include "PCG/PCGObjectAddress.h"

#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <string_view>

namespace tessaro::ExportFolderPlan {

// The export folder's "VerificationPlan.json" as a plain JSON document, for the checks that read the
// few keys they need from it. The name is resolved inside `directory` without following links
// (SourceArchiveError unsafePath). FileError when it cannot be read or is larger than any plan (EFBIG);
// nlohmann::json's parse_error when it is not JSON.
nlohmann::json read(const std::filesystem::path& directory);

// Another JSON document of the export folder, `name` directly inside `directory`, read as read() reads the
// plan.
nlohmann::json readDocument(const std::filesystem::path& directory, std::string_view name);

// The entries of the plan's required "placements" list, and where one entry's object went in
// "Candidate.PCG": its "kind" with "toBank" and "toIndex", all required. nlohmann::json's errors for a
// missing key or a wrong type.
const nlohmann::json& placements(const nlohmann::json& plan);
PCGObjectAddress placedTarget(const nlohmann::json& placement);

} // namespace tessaro::ExportFolderPlan
