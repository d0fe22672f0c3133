#pragma once

#include "EasyExport/EasyExport.h"
#include "PCG/PCGObjectAddress.h"
#include "Project/ExportFileChecksum.h"
#include "WholeSet/WholeSetExportManifest.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace tessaro::example {

// One whole-set export from the command line: an existing set opened as a new working project, some of its
// set lists renamed, written back as a complete set folder and read back.
struct WholeSetExampleInput {
    std::filesystem::path setPCG;
    std::map<std::int64_t, std::string> renames; // set list → new name
    std::filesystem::path workspaceRoot;         // the new workspace is made below it
    std::filesystem::path destination;           // the new set folder; must not exist
    bool easy = false; // let the easy export solve what blocks the set first, and write with its policy
};

// What was written, as read back from the folder.
struct WholeSetExampleResult {
    std::filesystem::path projectURL;
    std::optional<std::string> refusal; // why the folder was not written
    std::optional<WholeSetExportManifest> manifest;
    std::vector<ExportFileChecksum> checksums;
    std::optional<EasyExportResult> easy; // with `easy`: what the easy export did
};

// Parses "<n>=<name>" (set list 0–127); std::invalid_argument for anything else.
std::pair<std::int64_t, std::string> renameFrom(std::string_view text);

// Opens the set as a workspace and commits the renames (the errors of both throw); with `easy` runs the
// easy export and prints its actions and outcome (its errors throw); then writes the set,
// verifies the folder and prints its stem, its byte changes, its files and its cleared programs. A write
// or verification that fails is reported in the result with its sentence and printed.
WholeSetExampleResult runWholeSetExample(const WholeSetExampleInput& input, std::ostream& out);

} // namespace tessaro::example
