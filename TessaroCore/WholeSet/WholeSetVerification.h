#pragma once

#include "Support/Bytes.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tessaro::WholeSetExporter {

// The two PCGs a writer has just written into the folder, as it holds them in memory, the digest it took
// of the set PCG for the checksum list and, where it proved the base's bytes to be those of a file whose
// digest it knows, the base's digest.
struct WrittenPCGs {
    ByteView base;
    ByteView set;
    std::string setDigest;
    std::optional<std::string> baseDigest;
};

// WholeSetExporter::verify() of a folder in which one file, `writerLock` (the lock of the writer still
// building it), is no part of the set: the writer checks its staging folder with it before the move,
// which takes the lock away. Everyone else checks with none. With `written` the PCG files are read back
// against the writer's bytes instead of into buffers of their own: each must hold exactly those bytes
// (invalidOutput otherwise), the checks then read them in memory and the set's digest is the writer's,
// taken of the same bytes, as is the base's where the writer gives one.
void verifyFolder(const std::filesystem::path& folder, std::optional<std::string_view> writerLock,
                  const std::optional<WrittenPCGs>& written = std::nullopt);

} // namespace tessaro::WholeSetExporter
