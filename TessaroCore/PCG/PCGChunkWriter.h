#pragma once

#include "Support/Bytes.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace tessaro {

// The encoders of the PCG container: one chunk, one record bank. The four kept header bytes come from the
// instrument's flag table, so a written file carries the headers the instrument writes itself. Pure
// functions; safe from any thread.
namespace PCGChunkWriter {

// The kept header bytes of a chunk with `tag`, the last byte left zero: "PBK1" and "MBK1" 00 05 00 00,
// "CBK1" and "DBK1" 00 03 00 00, "WBK1" 00 01 00 00, "CMB1" and "DKT1" 00 03 04 00, "WSQ1" 00 01 04 00;
// any other tag 00 00 04 00 as a container and 00 00 01 00 as a leaf.
std::array<std::uint8_t, 4> keptBytes(std::string_view tag, bool container);

// A whole chunk: the four tag bytes, the payload length (big-endian 32 bits), the kept bytes of
// keptBytes(), then the payload. A leaf carries the 8-bit wrapping sum of its payload in the last kept
// byte. Throws std::length_error for a tag that is not four bytes or a payload too large for the size.
Bytes chunk(std::string_view tag, ByteView payload, bool container);

// A record bank as a leaf chunk with `tag`: the record count, the record size (that of the first record,
// 0 without records) and `code`, each big-endian 32 bits, then the records back to back. Throws
// std::length_error when the records differ in size or the bank is too large, as chunk() does.
Bytes bank(std::string_view tag, std::uint32_t code, const std::vector<Bytes>& records);

// The same bank with `count` copies of one record, built without copying the record into a list first.
Bytes bank(std::string_view tag, std::uint32_t code, ByteView record, std::uint32_t count);

// Writing in place, for large files built in one buffer: open() appends the header of a chunk whose
// payload the caller then appends to `out`, and returns where the chunk starts; close() fills in its size
// and, for a leaf, its sum. Chunks nest: close the inner before the outer. appendBank() appends what
// bank() returns. They throw as chunk() and bank() do.
std::size_t open(Bytes& out, std::string_view tag, bool container);
void close(Bytes& out, std::size_t start, bool container);
void appendBank(Bytes& out, std::string_view tag, std::uint32_t code, ByteView record, std::uint32_t count);

} // namespace PCGChunkWriter

} // namespace tessaro
