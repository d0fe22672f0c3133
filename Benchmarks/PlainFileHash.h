#pragma once

#include "Support/Bytes.h"
#include "Support/SHA256.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>
#include <vector>

namespace tessaro::bench {

// The plain baseline of reading every file once: a SHA-256 of each, read with a plain read loop into
// `buffer` and nothing else done with it.
inline void readAndHashEach(const std::vector<std::filesystem::path>& files, Bytes& buffer) {
    for (const std::filesystem::path& path : files) {
        const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        SHA256 sha;
        ssize_t count = 0;
        while ((count = ::read(file, buffer.data(), buffer.size())) > 0) {
            sha.update(ByteView(buffer.data(), static_cast<std::size_t>(count)));
        }
        ::close(file);
        benchmark::DoNotOptimize(sha.finish());
    }
}

} // namespace tessaro::bench
