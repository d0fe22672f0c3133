#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro {

// How a capture understands a folder that an earlier export of this program wrote: the export's manifest
// file marks the folder, and the export's own code proves the folder and names the files it wrote for one
// PCG of it. The export writers live above the project layer, so whoever starts a capture hands these in.
struct ExportFolderKind {
    std::string manifestName; // e.g. "CompactMappings.json", at the top of the folder
    // Given the folder and the PCG's file name: verifies the folder and returns the files the export wrote
    // for that PCG, relative to the folder and "/"-separated (empty when the export belongs to another PCG
    // of the folder). Throws what the verification throws.
    std::function<std::vector<std::string>(const std::filesystem::path& folder, const std::string& pcgName)>
        files;
};

using ExportFolderKinds = std::vector<ExportFolderKind>;

// The manifest names of the export folders this program writes. A capture refuses a folder that holds one
// of them when it is given no kind for it (SourceArchiveError invalidManifest): passing such a folder over
// would archive a PCG without the files it needs on the instrument.
inline constexpr std::string_view kExportFolderManifests[] = {"CompactMappings.json", "WholeSet.json"};

} // namespace tessaro
