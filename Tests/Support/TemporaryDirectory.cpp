#include "Tests/Support/TemporaryDirectory.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <unistd.h>

namespace tessaro::test {

TemporaryDirectory::TemporaryDirectory() : TemporaryDirectory(std::filesystem::temp_directory_path()) {}

TemporaryDirectory::TemporaryDirectory(const std::filesystem::path& parent) {
    std::string pattern = (parent / "tessaro-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
}

TemporaryDirectory::~TemporaryDirectory() {
    std::error_code ignored;
    // Tests may leave read-only files behind; make them removable first.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add | std::filesystem::perm_options::nofollow,
                                     ignored);
    }
    std::filesystem::remove_all(path_, ignored);
}

TemporaryDirectory TemporaryDirectory::inMemory() {
    // Tests that write the same files hundreds of times need no durable disk: a killed process leaves
    // the page cache as it was, and syncing it to a disk only slows them down.
    std::error_code error;
    const std::filesystem::path shared = "/dev/shm";
    if (std::filesystem::is_directory(shared, error) && ::access(shared.c_str(), W_OK) == 0) {
        return TemporaryDirectory(shared);
    }
    return TemporaryDirectory();
}

std::filesystem::path writeFixtureFile(const std::filesystem::path& file, ByteView bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        throw std::runtime_error("cannot write " + file.string());
    }
    return file;
}

std::filesystem::path writeFixtureFile(const std::filesystem::path& file, std::string_view text) {
    return writeFixtureFile(file, ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

} // namespace tessaro::test

namespace tessaro::test {

TemporaryFolderOverride::TemporaryFolderOverride() {
    if (const char* previous = std::getenv("TMPDIR")) {
        previous_ = previous;
    }
    ::setenv("TMPDIR", folder_.path().c_str(), 1);
}

TemporaryFolderOverride::~TemporaryFolderOverride() {
    if (previous_) {
        ::setenv("TMPDIR", previous_->c_str(), 1);
    } else {
        ::unsetenv("TMPDIR");
    }
}

std::size_t TemporaryFolderOverride::count(std::string_view prefix) const {
    std::size_t found = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder_.path())) {
        found += entry.path().filename().string().starts_with(prefix) ? 1 : 0;
    }
    return found;
}

} // namespace tessaro::test
