#pragma once

#include "PCG/PCGChunk.h"
#include "PCG/PCGDrumPattern.h"
#include "Support/Bytes.h"

#include <cstddef>
#include <filesystem>

namespace tessaro {

// The container "DPI1" that holds every user drum pattern of a PCG file: "DPN1" (the pattern numbers,
// ascending), "DPD1" (one 32-byte header per pattern) and "DPS1" with one "DPV1" (the events) per
// pattern, in number order. Leaves carry 00 00 01 and their payload's 8-bit sum in header bytes 8–11,
// containers 00 00 04 00. The reader accepts exactly what encode writes. Stateless; safe from any thread.
namespace PCGDrumPatternReader {

inline constexpr std::size_t kMaximumPatterns = 1000; // numbers 0–999
inline constexpr int kHighestNumber = 999;
inline constexpr std::size_t kEmptyContainerBytes = 72; // "DPI1" holding no pattern

// The file's one "DPI1" chunk: a direct child of the root, and the only chunk of that tag anywhere in the
// tree, so that no two readers can pick different ones. Throws SampleReadError::unsupportedLayout when
// there is none, when there is more than one, or when the one is not a child of the root.
const PCGChunk& container(const PCGChunk& root);

// The patterns of the bytes of exactly one "DPI1" chunk, header included and nothing after it. Every
// departure from the layout (a size, count, tag, kind marker or payload sum, numbers not strictly
// ascending or above 999, a "DPV1" too many or too few, a byte left over) throws
// SampleReadError::unsupportedLayout; nothing is returned then.
PCGDrumPatternSet read(ByteView chunk);

// The patterns of the "DPI1" found by container() in a PCG's bytes and the tree parsed from them. Throws
// as container() and read() above, and unsupportedLayout when the chunk lies outside `data`.
PCGDrumPatternSet read(ByteView data, const PCGChunk& root);

// Reads the PCG file whole and parses its chunk tree, then as above. FileError and PCGReadError pass
// through unchanged.
PCGDrumPatternSet read(const std::filesystem::path& path);

// One complete "DPI1" chunk holding `patterns`, in ascending number order. Throws
// SampleReadError::invalidReference for more than 1,000 patterns, a number outside 0–999, a header that
// is not 32 bytes, events whose length is not a multiple of 8, or a container too large for its 32-bit
// size field.
Bytes encode(const PCGDrumPatternSet& patterns);

} // namespace PCGDrumPatternReader

} // namespace tessaro
