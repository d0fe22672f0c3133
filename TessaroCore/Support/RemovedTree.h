#pragma once

#include <filesystem>
#include <system_error>
#include <utility>

namespace tessaro {

// Removes a file or folder with everything in it when the scope ends, unless kept: the clean-up of a
// writer's temporaries on every way out. A failed removal is ignored; it must never hide the failure
// that ended the scope.
class RemovedTree {
public:
    explicit RemovedTree(std::filesystem::path path) : path_(std::move(path)) {}
    ~RemovedTree() {
        if (!kept_) {
            std::error_code ignored;
            std::filesystem::remove_all(path_, ignored);
        }
    }
    RemovedTree(const RemovedTree&) = delete;
    RemovedTree& operator=(const RemovedTree&) = delete;

    void keep() noexcept { kept_ = true; }

private:
    std::filesystem::path path_;
    bool kept_ = false;
};

} // namespace tessaro
