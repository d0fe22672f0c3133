#pragma once

// The least a durable copy costs, for baselines of writers that flush what they write: every file is
// written, then the whole folder is flushed in one batch as the writers flush theirs (the writeback of
// every file started first, then each waited for, then the folders), and the finished folder is moved
// into place with one rename whose parent is flushed too. A plain copy that flushes nothing would compare
// a writer that waits for the disk with one that leaves the work to the page cache; one that flushes each
// file before writing the next waits for the disk more often than any writer does.

#include "Services/FileStager.h"
#include "Support/AtomicFile.h"

#include <benchmark/benchmark.h>
#include <cerrno>
#include <cstddef>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace tessaro::bench {

namespace durable {

inline void fail(const std::string& what, const std::filesystem::path& path) {
    throw std::system_error(errno, std::generic_category(), what + " " + path.string());
}

inline void flush(const std::filesystem::path& path, int flags) {
    const int descriptor = ::open(path.c_str(), flags | O_CLOEXEC);
    if (descriptor < 0) {
        fail("open", path);
    }
    const int result = ::fsync(descriptor);
    ::close(descriptor);
    if (result != 0) {
        fail("fsync", path);
    }
}

} // namespace durable

inline void flushFolder(const std::filesystem::path& folder) {
    durable::flush(folder, O_RDONLY | O_DIRECTORY);
}

// Copies one file in chunks of 1 MiB, leaving the flush to the folder's batch; the destination must not
// exist.
inline void copyFileUnflushed(const std::filesystem::path& from, const std::filesystem::path& to) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        durable::fail("open", from);
    }
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (out < 0) {
        ::close(in);
        durable::fail("create", to);
    }
    std::vector<char> buffer(std::size_t{1} << 20);
    bool ok = true;
    for (;;) {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        for (ssize_t written = 0; written < got;) {
            const ssize_t put =
                ::write(out, buffer.data() + written, static_cast<std::size_t>(got - written));
            if (put < 0) {
                ok = false;
                break;
            }
            written += put;
        }
        if (!ok) {
            break;
        }
    }
    ::close(in);
    ::close(out);
    if (!ok) {
        durable::fail("copy", to);
    }
}

// Flushes the folder `building` with everything in it in one batch, then renames it to `to` and flushes
// the parent.
inline void flushAndMoveIntoPlace(const std::filesystem::path& building, const std::filesystem::path& to) {
    synchronizeTree(building);
    std::filesystem::rename(building, to);
    flushFolder(to.parent_path());
}

// Copies the folder `from` with everything in it to `to`, which must not exist: built in a sibling folder,
// flushed as a whole, then renamed into place and the parent flushed.
inline void durableCopyFolder(const std::filesystem::path& from, const std::filesystem::path& to) {
    namespace fs = std::filesystem;
    const fs::path building = to.parent_path() / ("." + to.filename().string() + ".copying");
    fs::create_directory(building);
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(from)) {
        const fs::path target = building / fs::relative(entry.path(), from);
        if (entry.is_directory()) {
            fs::create_directory(target);
        } else if (entry.is_regular_file()) {
            copyFileUnflushed(entry.path(), target);
        }
    }
    flushAndMoveIntoPlace(building, to);
}

// The least any verified copy of a folder costs: a durable copy of it and one SHA-256 pass over the
// copy's files.
inline void durableCopyAndHashOnce(const std::filesystem::path& from, const std::filesystem::path& to) {
    durableCopyFolder(from, to);
    for (const std::filesystem::directory_entry& entry : std::filesystem::recursive_directory_iterator(to)) {
        if (entry.is_regular_file()) {
            benchmark::DoNotOptimize(FileStager::hashFile(entry.path()));
        }
    }
}

} // namespace tessaro::bench
