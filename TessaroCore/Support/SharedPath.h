#pragma once

#include <filesystem>
#include <memory>
#include <ostream>

namespace tessaro {

// An immutable file path whose copies share one value: copying it counts a reference instead of copying
// the path's parts. For a path that many values repeat, such as the file of each row of a bank's
// thousands of sounds. Reads as the std::filesystem::path it holds; compares by that path.
class SharedPath {
public:
    SharedPath() = default;
    // Explicit, so that a path given for each of many values is shared on purpose and not made anew.
    explicit SharedPath(std::filesystem::path path)
        : path_(std::make_shared<const std::filesystem::path>(std::move(path))) {}

    const std::filesystem::path& path() const noexcept { return path_ ? *path_ : empty_; }
    operator const std::filesystem::path&() const noexcept { return path(); }

    // True when both hold the one same value, not merely equal paths.
    bool sharesWith(const SharedPath& other) const noexcept { return path_ && path_ == other.path_; }

    friend bool operator==(const SharedPath& a, const SharedPath& b) noexcept {
        return a.path_ == b.path_ || a.path() == b.path();
    }
    friend bool operator==(const SharedPath& a, const std::filesystem::path& b) noexcept {
        return a.path() == b;
    }

    friend std::ostream& operator<<(std::ostream& out, const SharedPath& path) { return out << path.path(); }

private:
    static inline const std::filesystem::path empty_;
    std::shared_ptr<const std::filesystem::path> path_;
};

} // namespace tessaro
