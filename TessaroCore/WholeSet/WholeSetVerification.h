#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace tessaro::WholeSetExporter {

// WholeSetExporter::verify() of a folder in which one file, `writerLock` (the lock of the writer still
// building it), is no part of the set: the writer checks its staging folder with it before the move,
// which takes the lock away. Everyone else checks with none.
void verifyFolder(const std::filesystem::path& folder, std::optional<std::string_view> writerLock);

} // namespace tessaro::WholeSetExporter
