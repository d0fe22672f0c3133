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

// Sounds of another set added to the whole set: the named slots of set list `setlist` of `sourcePCG`
// take the first slots of set list `target`.
struct WholeSetExampleAddition {
    std::filesystem::path sourcePCG;
    std::int64_t setlist = 0;
    std::int64_t target = 0;

    bool operator==(const WholeSetExampleAddition&) const = default;
};

// One whole-set export from the command line: an existing set opened as a new working project, some of its
// set lists renamed, sounds of other sets added into released places, written back as a complete set
// folder and read back.
struct WholeSetExampleInput {
    std::filesystem::path setPCG;
    std::map<std::int64_t, std::string> renames; // set list → new name
    std::filesystem::path workspaceRoot;         // the new workspace is made below it
    std::filesystem::path destination;           // the new set folder; must not exist
    std::vector<WholeSetExampleAddition> additions{};
    std::vector<PCGObjectAddress> released{}; // programs and combis the additions may take
    bool omitKarmaWaveformChanges = false;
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

// Parses "<source.PCG>:<set list>:<target set list>" (set lists 0–127); std::invalid_argument otherwise.
WholeSetExampleAddition additionFrom(std::string_view text);

// Parses a list of places of `kind` such as "17:0-127,18:5" (bank:index or bank:first-last, separated by
// commas; an empty text is no place); std::invalid_argument for anything else.
std::vector<PCGObjectAddress> placesFrom(std::string_view text, PCGObjectKind kind);

// Opens the set as a workspace and commits the renames, the additions (the target list's first slots
// removed, then the added slots placed there) and the released places (the errors of all of them throw);
// with `easy` runs the easy export and prints its actions and outcome (its errors throw); then makes the set
// folder's missing parents, writes the set, verifies the folder and prints its stem, its byte changes, its
// files, its cleared programs and, for a merge, where the additions landed and which banks were added or
// kept. A write or verification that fails is reported in the result with its sentence, for the caller to
// print. A run that writes no set, refused or thrown, leaves neither the workspace it opened nor the
// folders it made.
WholeSetExampleResult runWholeSetExample(const WholeSetExampleInput& input, std::ostream& out);

} // namespace tessaro::example
