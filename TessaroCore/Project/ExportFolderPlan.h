#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>

namespace tessaro::ExportFolderPlan {

// The export folder's "VerificationPlan.json" as a plain JSON document, for the checks that read the
// few keys they need from it. The name is resolved inside `directory` without following links
// (SourceArchiveError unsafePath). FileError when it cannot be read or is larger than any plan (EFBIG);
// nlohmann::json's parse_error when it is not JSON.
nlohmann::json read(const std::filesystem::path& directory);

} // namespace tessaro::ExportFolderPlan
