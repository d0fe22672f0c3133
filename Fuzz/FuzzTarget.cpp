/*
 * Keeps one scratch folder per process, made on the first call and removed when statics are
 * destroyed at normal exit, and writes inputs into it. A repeated name overwrites the earlier
 * input.
 */
#include "Fuzz/FuzzTarget.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace tessaro::fuzz {

namespace fs = std::filesystem;

namespace {

struct ScratchFolder {
    fs::path path;

    ScratchFolder() {
        // mkdtemp replaces the X's in place, so it needs a writable string.
        std::string pattern = (fs::temp_directory_path() / "tessaro-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot create a scratch folder");
        }
        path = pattern;
    }

    ~ScratchFolder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

} // namespace

const fs::path& scratchFolder() {
    static const ScratchFolder folder;
    return folder.path;
}

fs::path scratchFile(std::string_view name, ByteView bytes) {
    const fs::path file = scratchFolder() / std::string(name);
    std::FILE* stream = std::fopen(file.c_str(), "wb");
    if (stream == nullptr) {
        throw std::runtime_error("cannot write " + file.string());
    }
    const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size();
    // Closing comes first in the condition, so the stream is closed even after a short write;
    // buffered data may also fail only here.
    if (std::fclose(stream) != 0 || !written) {
        throw std::runtime_error("cannot write " + file.string());
    }
    return file;
}

} // namespace tessaro::fuzz
