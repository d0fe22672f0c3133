#pragma once

#include "PCG/PCGChunk.h"
#include "Support/Bytes.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace tessaro {

// A wave sequence found by its flat number.
struct PCGWaveSequenceAddress {
    std::int64_t numericCandidate = 0;
    // The bank code as stored: 0 for the preset bank, 0x20000 + b − 1 for user bank b.
    std::int64_t rawBankID = 0;
    std::int64_t localIndex = 0;
    std::string name;

    // "<rawBankID>/<localIndex>" in decimal, e.g. "131072/5".
    std::string address() const;

    bool operator==(const PCGWaveSequenceAddress&) const = default;
};

namespace PCGWaveSequenceBankReader {

inline constexpr std::uint32_t kRecordBytes = 2216;
inline constexpr std::uint32_t kPresetBankRecords = 150;
inline constexpr std::uint32_t kUserBankRecords = 32;
inline constexpr std::size_t kBanks = 15; // the preset bank and user banks 1–14

// Flat numbering: 0–149 are the preset bank's sequences, 150 + 32 × (b − 1) + i is index i of user bank b,
// so 597 is the last. Requires the first "WSQ1" of the tree to hold exactly the 15 "WBK1" banks in bank
// order; each bank is checked only when the walk reaches it, so a damaged later bank does not hide an
// earlier sequence. A number above 597 gives no value; a negative number or a layout that differs fails
// with PCGSetListError unsupportedLayout. `data` is the buffer `root` was parsed from.
std::optional<PCGWaveSequenceAddress> resolve(const PCGChunk& root, ByteView data,
                                              std::int64_t numericCandidate);

// The same for the file at `path`, read whole and parsed with PCGChunkReader; its FileError and
// PCGReadError pass through. The file's checksums and set lists are not validated.
std::optional<PCGWaveSequenceAddress> resolve(const std::filesystem::path& path,
                                              std::int64_t numericCandidate);

} // namespace PCGWaveSequenceBankReader

} // namespace tessaro
