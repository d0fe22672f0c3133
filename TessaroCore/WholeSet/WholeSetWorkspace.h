#pragma once

#include "Project/ExportFolderKinds.h"

#include <filesystem>

namespace tessaro {

// Opens an existing set as the target of a new working project of its own.
namespace WholeSetWorkspace {

// Makes "<workspaceRoot>/<UUID>/project.json" (the root and its parents are created when missing; other
// workspaces in it stay untouched) holding a project whose only source is the set at `pcg`, archived into
// the new folder, and which is the project's whole-set base: its 128 set lists, named as in the file
// ("Setlist 000" … "Setlist 127" for those without a name) with their settings, each holding all 128
// slots pinned to their own positions with their records byte for byte. The base's Init places are then
// registered as released places (TargetInitSlots::registerSlots); without any, the project keeps no
// export settings. Returns the new document's path. The set file is only read.
//
// Reading, validating and fingerprinting the set, creating the root (FileError) and the new project folder
// fail before or while the folder is made, and leave what they made. From the archiving on every failure
// removes the new folder before it is reported: the archive's errors, SourceArchiveError changed when the
// archived PCG is not the bytes first read (the set changed meanwhile), the settings' decoding errors, the
// project's validation and write, the registration.
std::filesystem::path open(const std::filesystem::path& pcg, const std::filesystem::path& workspaceRoot,
                           const ExportFolderKinds& exportFolders);

} // namespace WholeSetWorkspace

} // namespace tessaro
