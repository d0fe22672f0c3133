/*
 * Simulates a disk that runs full by replacing the write function that the core uses. The
 * constructor sets the limit and installs `fillingWrite`, which finds the file behind each
 * descriptor, passes writes outside the folder straight on, and counts and cuts those inside it.
 * The destructor puts the former function back. The instances share one state, so a second one
 * alive at the same time would overwrite the first one's limit and count.
 */
#include "Tests/Support/FullVolume.h"

#include "Support/Files.h"

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <stdexcept>
#include <string>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>

namespace tessaro::test {

namespace {

namespace fs = std::filesystem;

struct VolumeState {
    std::mutex lock;
    fs::path folder;
    std::uint64_t capacity = 0;
    std::uint64_t written = 0;
    FullVolume::Failure failure = FullVolume::Failure::noSpace;
    bool filled = false;
    WriteFunction previous = nullptr;
};

VolumeState& volume() {
    // A write function is a plain pointer without a context argument, so its state has to be
    // reachable from everywhere.
    static VolumeState state;
    return state;
}

// The file an open descriptor names, from the kernel's view of it.
fs::path pathOf(int descriptor) {
    std::error_code error;
    const fs::path path = fs::read_symlink("/proc/self/fd/" + std::to_string(descriptor), error);
    // An empty path is below no folder, so a write whose file cannot be found goes through
    // uncounted.
    return error ? fs::path() : path;
}

bool isBelow(const fs::path& path, const fs::path& folder) {
    // Compared component by component, "/tmp/ab" is not below "/tmp/a", and neither is the folder
    // itself.
    const auto [end, rest] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    return end == folder.end() && rest != path.end();
}

ssize_t fillingWrite(int descriptor, const iovec* pieces, int count) {
    VolumeState& state = volume();
    const std::lock_guard guard(state.lock);
    if (!isBelow(pathOf(descriptor), state.folder)) {
        return ::writev(descriptor, pieces, count);
    }
    const std::uint64_t left = state.capacity - std::min(state.capacity, state.written);
    // A write that ends exactly at the limit succeeds; the next one gets here and sets `filled`.
    if (left == 0) {
        state.filled = true;
        switch (state.failure) {
        case FullVolume::Failure::noSpace:
            errno = ENOSPC;
            return -1;
        case FullVolume::Failure::quotaExceeded:
            errno = EDQUOT;
            return -1;
        case FullVolume::Failure::noProgress:
            return 0;
        }
    }
    // As much of the pieces as the volume still takes.
    std::vector<iovec> taken;
    // With a capacity of 10, 4 bytes written and pieces of 5 and 8 bytes, 6 are left: the first
    // piece goes whole, the second is cut to 1.
    std::uint64_t room = left;
    for (int index = 0; index < count && room > 0; ++index) {
        const std::size_t length =
            static_cast<std::size_t>(std::min<std::uint64_t>(pieces[index].iov_len, room));
        taken.push_back(iovec{pieces[index].iov_base, length});
        room -= length;
    }
    const ssize_t done = ::writev(descriptor, taken.data(), static_cast<int>(taken.size()));
    if (done > 0) {
        state.written += static_cast<std::uint64_t>(done);
    }
    return done;
}

} // namespace

FullVolume::FullVolume(const fs::path& folder, std::uint64_t capacity, Failure failure) {
    VolumeState& state = volume();
    const std::lock_guard guard(state.lock);
    // The kernel reports resolved paths, so a folder given through a symbolic link would otherwise
    // match nothing.
    state.folder = fs::canonical(folder);
    state.capacity = capacity;
    state.written = 0;
    state.failure = failure;
    state.filled = false;
    state.previous = replaceWriteFunction(fillingWrite);
}

FullVolume::~FullVolume() {
    replaceWriteFunction(volume().previous);
}

std::uint64_t FullVolume::written() const {
    const std::lock_guard guard(volume().lock);
    return volume().written;
}

bool FullVolume::filled() const {
    const std::lock_guard guard(volume().lock);
    return volume().filled;
}

const char* failureName(FullVolume::Failure failure) {
    switch (failure) {
    case FullVolume::Failure::noSpace:
        return "ENOSPC";
    case FullVolume::Failure::quotaExceeded:
        return "EDQUOT";
    case FullVolume::Failure::noProgress:
        return "no progress";
    }
    return "?";
}

std::map<std::string, Bytes> folderContents(const fs::path& folder, const fs::path& except) {
    std::map<std::string, Bytes> contents;
    for (auto entry = fs::recursive_directory_iterator(folder); entry != fs::recursive_directory_iterator();
         ++entry) {
        const fs::path relative = fs::relative(entry->path(), folder);
        if (!except.empty() && relative == except) {
            // Skips the whole subtree; this needs the iterator itself, hence no range-based loop.
            entry.disable_recursion_pending();
            continue;
        }
        if (entry->is_regular_file() && !entry->is_symlink()) {
            contents[relative.string()] = readWholeFile(entry->path(), std::size_t{256} << 20);
        }
    }
    return contents;
}

} // namespace tessaro::test
