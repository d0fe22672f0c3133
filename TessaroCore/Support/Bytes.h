#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tessaro {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

// An empty buffer with room for `capacity` bytes, and a copy of `bytes` in such a buffer. A whole PCG
// bank is tens of megabytes: fresh memory of that size comes from the system one page at a time, each
// page faulted in on first touch, and on a virtual machine each fault costs the host a step as well.
// These buffers ask for large pages, so that one fault brings in two megabytes.
Bytes reservedBytes(std::size_t capacity);
Bytes copiedBytes(ByteView bytes);

// Asks for large pages for the untouched memory of a large buffer, such as a document's text; only the
// large pages wholly inside it, and the advice changes nothing but how pages come in.
void adviseLargePages(const void* data, std::size_t bytes) noexcept;

// Asks the allocator to give the pages its freed memory holds back to the system. Many small blocks freed
// together (the decoded names and slots of a whole bank) stay with the allocator otherwise, in every
// thread's arena, and the process keeps them resident. Walks the whole heap, and the pages it gives back
// are faulted in again by the next work: for a program that has gone idle, never between two steps of work.
void returnFreedMemory() noexcept;

// Fixes the allocator's limits for a long-running program that gives freed memory back when idle: buffers
// of a megabyte and more come from the system and go back when freed, and a thread's arena gives its free
// end back once that passes a few megabytes. Called once, at the program's start.
void limitKeptFreeMemory() noexcept;

// True when `count` bytes starting at `offset` lie inside a buffer of `size` bytes. Written so that no
// addition can overflow: readers call it before every access to untrusted data.
constexpr bool fits(std::size_t size, std::size_t offset, std::size_t count) noexcept {
    return offset <= size && count <= size - offset;
}

// The bytes [offset, offset + count) of a view. Throws std::out_of_range when they do not fit; readers
// check sizes themselves first, so reaching the throw is a programming error, never silent garbage.
ByteView slice(ByteView bytes, std::size_t offset, std::size_t count);

// Lower-case hexadecimal text, two digits per byte, no separators.
std::string hexLower(ByteView bytes);

namespace BigEndian {

// Unsigned big-endian numbers at `offset`; throw std::out_of_range when the number does not fit.
std::uint16_t u16(ByteView bytes, std::size_t offset);
std::uint32_t u32(ByteView bytes, std::size_t offset);

void putU16(std::span<std::uint8_t> bytes, std::size_t offset, std::uint16_t value);
void putU32(std::span<std::uint8_t> bytes, std::size_t offset, std::uint32_t value);

} // namespace BigEndian

} // namespace tessaro
