#include "Support/Bytes.h"

#include <cstdint>
#include <malloc.h>
#include <stdexcept>
#include <sys/mman.h>

namespace tessaro {

namespace {

void requireFit(std::size_t size, std::size_t offset, std::size_t count) {
    if (!fits(size, offset, count)) {
        throw std::out_of_range("byte access outside the buffer");
    }
}

} // namespace

void adviseLargePages(const void* data, std::size_t bytes) noexcept {
    constexpr std::uintptr_t kLargePage = std::uintptr_t{2} << 20;
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t begin = (start + kLargePage - 1) & ~(kLargePage - 1);
    const std::uintptr_t end = (start + bytes) & ~(kLargePage - 1);
    if (end > begin) {
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    }
}

void returnFreedMemory() noexcept {
#ifdef __GLIBC__
    ::malloc_trim(0);
#endif
}

// returnFreedMemory gives back only the freed blocks inside the arenas of the threads that do the work,
// never their free end. On its own the allocator keeps that end until it reaches twice the largest buffer it
// has taken back from the system (after a large project, its document): the threads that loaded a large
// project then kept about as much again resident for as long as the program ran, whenever nothing in use
// came to lie after the freed memory.
void limitKeptFreeMemory() noexcept {
#ifdef __GLIBC__
    constexpr int kLeastDirectBuffer = 1 << 20;
    constexpr int kMostFreeTop = 4 << 20;
    ::mallopt(M_MMAP_THRESHOLD, kLeastDirectBuffer);
    ::mallopt(M_TRIM_THRESHOLD, kMostFreeTop);
#endif
}

Bytes reservedBytes(std::size_t capacity) {
    Bytes bytes;
    bytes.reserve(capacity);
    adviseLargePages(bytes.data(), bytes.capacity());
    return bytes;
}

Bytes copiedBytes(ByteView bytes) {
    Bytes copy = reservedBytes(bytes.size());
    copy.assign(bytes.begin(), bytes.end());
    return copy;
}

ByteView slice(ByteView bytes, std::size_t offset, std::size_t count) {
    requireFit(bytes.size(), offset, count);
    return bytes.subspan(offset, count);
}

std::string hexLower(ByteView bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text(bytes.size() * 2, '\0');
    char* digit = text.data();
    for (std::uint8_t byte : bytes) {
        *digit++ = kDigits[byte >> 4];
        *digit++ = kDigits[byte & 0x0F];
    }
    return text;
}

namespace BigEndian {

std::uint16_t u16(ByteView bytes, std::size_t offset) {
    requireFit(bytes.size(), offset, 2);
    return static_cast<std::uint16_t>(bytes[offset] << 8 | bytes[offset + 1]);
}

std::uint32_t u32(ByteView bytes, std::size_t offset) {
    requireFit(bytes.size(), offset, 4);
    return std::uint32_t{bytes[offset]} << 24 | std::uint32_t{bytes[offset + 1]} << 16 |
           std::uint32_t{bytes[offset + 2]} << 8 | std::uint32_t{bytes[offset + 3]};
}

void putU16(std::span<std::uint8_t> bytes, std::size_t offset, std::uint16_t value) {
    requireFit(bytes.size(), offset, 2);
    bytes[offset] = static_cast<std::uint8_t>(value >> 8);
    bytes[offset + 1] = static_cast<std::uint8_t>(value);
}

void putU32(std::span<std::uint8_t> bytes, std::size_t offset, std::uint32_t value) {
    requireFit(bytes.size(), offset, 4);
    for (int i = 0; i < 4; ++i) {
        bytes[offset + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
    }
}

} // namespace BigEndian

} // namespace tessaro
