#pragma once

// The fastest plain passes over a bank's bytes that the inspection benchmarks compare with: a wrapping
// byte sum in SSE2 (one PSADBW per 16 bytes, four accumulators so that the additions do not wait on each
// other), and reading a file whole into a fresh buffer as plainly as the system allows. Written here on
// their own, so that a slower sum or read in the product cannot make its own baseline slower too.

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <emmintrin.h>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <new>
#include <stdexcept>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaro::bench {

inline std::uint8_t sse2ByteSum(const std::uint8_t* data, std::size_t size) {
    const __m128i zero = _mm_setzero_si128();
    __m128i sum0 = zero;
    __m128i sum1 = zero;
    __m128i sum2 = zero;
    __m128i sum3 = zero;
    std::size_t position = 0;
    for (; size - position >= 64; position += 64) {
        const auto* block = reinterpret_cast<const __m128i*>(data + position);
        sum0 = _mm_add_epi64(sum0, _mm_sad_epu8(_mm_loadu_si128(block), zero));
        sum1 = _mm_add_epi64(sum1, _mm_sad_epu8(_mm_loadu_si128(block + 1), zero));
        sum2 = _mm_add_epi64(sum2, _mm_sad_epu8(_mm_loadu_si128(block + 2), zero));
        sum3 = _mm_add_epi64(sum3, _mm_sad_epu8(_mm_loadu_si128(block + 3), zero));
    }
    const __m128i all = _mm_add_epi64(_mm_add_epi64(sum0, sum1), _mm_add_epi64(sum2, sum3));
    std::uint64_t total = static_cast<std::uint64_t>(_mm_cvtsi128_si64(all)) +
                          static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(all, all)));
    for (; position < size; ++position) {
        total += data[position];
    }
    return static_cast<std::uint8_t>(total);
}

// A file's bytes in a buffer of its size that nothing filled before: one open, one fstat, reads straight
// into the buffer until it is full. The buffer is aligned to and advised for the system's large pages, so
// that filling it takes one page fault per 2 MB instead of one per 4 KB: without them the faults alone cost
// more than reading the file from the page cache.
struct FreeBytes {
    void operator()(std::uint8_t* bytes) const noexcept { std::free(bytes); }
};

struct PlainFileBytes {
    std::unique_ptr<std::uint8_t[], FreeBytes> data;
    std::size_t size = 0;
};

inline std::unique_ptr<std::uint8_t[], FreeBytes> largePageBuffer(std::size_t size) {
    constexpr std::size_t kLargePage = std::size_t{2} << 20;
    const std::size_t rounded = (std::max<std::size_t>(size, 1) + kLargePage - 1) / kLargePage * kLargePage;
    auto* bytes = static_cast<std::uint8_t*>(std::aligned_alloc(kLargePage, rounded));
    if (bytes == nullptr) {
        throw std::bad_alloc();
    }
    ::madvise(bytes, rounded, MADV_HUGEPAGE);
    return std::unique_ptr<std::uint8_t[], FreeBytes>(bytes);
}

inline PlainFileBytes readPlainly(const std::filesystem::path& path) {
    const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status {};
    if (file < 0 || ::fstat(file, &status) != 0) {
        throw std::runtime_error("reading " + path.string() + " failed");
    }
    PlainFileBytes bytes{largePageBuffer(static_cast<std::size_t>(status.st_size)),
                         static_cast<std::size_t>(status.st_size)};
    std::size_t done = 0;
    while (done < bytes.size) {
        const ssize_t count = ::read(file, bytes.data.get() + done, bytes.size - done);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            ::close(file);
            throw std::runtime_error("reading " + path.string() + " failed");
        }
        done += static_cast<std::size_t>(count);
    }
    ::close(file);
    return bytes;
}

} // namespace tessaro::bench
