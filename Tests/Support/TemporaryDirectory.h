#pragma once

#include "Support/Bytes.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tessaro::test {

// A fresh folder under the system's temporary folder, removed with everything in it on destruction.
class TemporaryDirectory {
public:
    TemporaryDirectory();
    // A fresh folder inside `parent`.
    explicit TemporaryDirectory(const std::filesystem::path& parent);
    // A fresh folder in memory ("/dev/shm") where the system has one, else as TemporaryDirectory().
    static TemporaryDirectory inMemory();
    ~TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    const std::filesystem::path& path() const noexcept { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Points the system's temporary folder (TMPDIR) at a fresh folder of the test's own while it lives, so that
// scratch files an operation leaves behind show; restores the previous setting afterwards.
class TemporaryFolderOverride {
public:
    TemporaryFolderOverride();
    ~TemporaryFolderOverride();
    TemporaryFolderOverride(const TemporaryFolderOverride&) = delete;
    TemporaryFolderOverride& operator=(const TemporaryFolderOverride&) = delete;

    const std::filesystem::path& path() const noexcept { return folder_.path(); }
    // The entries directly inside whose names begin with `prefix`.
    std::size_t count(std::string_view prefix) const;

private:
    TemporaryDirectory folder_;
    std::optional<std::string> previous_;
};

// Writes `bytes` to `file`, replacing a file there, and returns the path; throws std::runtime_error when
// that fails. The one way fixtures and tests put an input file in place.
std::filesystem::path writeFixtureFile(const std::filesystem::path& file, ByteView bytes);
// The same for text, written byte for byte without any encoding.
std::filesystem::path writeFixtureFile(const std::filesystem::path& file, std::string_view text);

} // namespace tessaro::test
