/*
 * Makes a path absolute and lexically normal without its trailing separator.
 */
#include "Support/PathNormalization.h"

namespace tessaro {

std::filesystem::path lexicallyStandardized(const std::filesystem::path& location) {
    std::filesystem::path result = std::filesystem::absolute(location).lexically_normal();
    // A path like "/a/" loses its end; "/" stays.
    if (!result.has_filename() && result.has_relative_path()) {
        result = result.parent_path();
    }
    return result;
}

} // namespace tessaro
