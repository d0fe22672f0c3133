#pragma once

#include "Tests/Support/TemporaryDirectory.h"

#include <filesystem>
#include <optional>

namespace tessaro::test {

// Points the project lock folder of this process at a folder of the test's own while it lives, so that
// tests can break it, or look into it, without touching the folder other test processes lock in. The
// default is "locks" (not created yet) inside a fresh temporary folder.
class LockFolderOverride {
public:
    LockFolderOverride();
    explicit LockFolderOverride(std::filesystem::path folder);
    ~LockFolderOverride();
    LockFolderOverride(const LockFolderOverride&) = delete;
    LockFolderOverride& operator=(const LockFolderOverride&) = delete;

    const std::filesystem::path& folder() const noexcept { return folder_; }

private:
    TemporaryDirectory directory_;
    std::filesystem::path folder_;
    std::optional<std::filesystem::path> previous_;
};

} // namespace tessaro::test
