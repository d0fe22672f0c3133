#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace tessaro {

// The folder of the core's resource files: "TessaroCore_TessaroCore.bundle" beside the running executable
// when it is installed, else the "Resources" folder of the source tree it was built from (for runs from
// the build tree). Absent when neither exists. Looked up on every call.
std::optional<std::filesystem::path> coreResourceFolder();

// The resource file `fileName` below `resourceFolder`: in its subfolder `subfolder` when it exists there,
// else at the folder's top level; absent when it is in neither. Nothing is read.
std::optional<std::filesystem::path> findCoreResource(const std::filesystem::path& resourceFolder,
                                                      std::string_view subfolder, std::string_view fileName);

} // namespace tessaro
