#pragma once

#include "Support/Bytes.h"
#include "Support/UUID.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro {

class SampleFile;

// One zone of a multisample and the KSF file that sounds in it.
struct KMPZoneFile {
    int zone = 0;                        // 0 to zone count − 1, in file order
    std::optional<std::string> filename; // bare KSF name in the file's letter case; absent when skipped
    bool skippedSample = false;          // the zone names "SKIPPEDSAMPL"
    // Raw zone parameters: "RLP1" record bytes 0–5, then the 4-byte "RLP2" and the 6-byte "RLP3" record.
    std::array<std::uint8_t, 16> settings{};

    bool operator==(const KMPZoneFile&) const = default;
};

// What a KMP multisample file says.
struct KMPIndex {
    std::uint32_t multisampleNumber = 0; // "MNO1"
    std::string displayName;             // "NAME" up to its first NUL, Latin-1, white space trimmed
    std::vector<KMPZoneFile> zones;

    bool operator==(const KMPIndex&) const = default;
};

// `bankUUID` in the form bank ids are compared in: ASCII letters lower-cased, every "-" removed, nothing
// else checked or changed.
std::string comparableBankUUID(std::string_view bankUUID);

// A multisample of one bank of one archived source version.
struct KMPReference {
    KMPReference() = default;
    // Stores `bankUUID` as comparableBankUUID(bankUUID).
    KMPReference(UUID sourceVersionID, std::string_view bankUUID, std::uint32_t index);

    UUID sourceVersionID;
    std::string bankUUID;    // 32 lower-case hexadecimal digits for a well-formed id
    std::uint32_t index = 0; // the multisample number

    bool operator==(const KMPReference&) const = default;
};

// A multisample number resolved through its bank's load script to the file that holds it.
struct ResolvedKMP {
    KMPReference reference;
    std::filesystem::path fileURL;
    KMPIndex contents;

    bool operator==(const ResolvedKMP&) const = default;
};

// A multisample as read: its index and the bytes it was parsed from.
struct KMPFile {
    KMPIndex index;
    Bytes bytes;

    bool operator==(const KMPFile&) const = default;
};

namespace KMPReader {

// The file sizes a multisample may have: the six chunk headers with the smallest payloads of one zone,
// and a ceiling far above the 128 zones of the instrument (255 zones need under 8 KiB) that keeps a
// hostile file from being read into memory whole.
inline constexpr std::size_t kMinimumFileBytes = 70;
inline constexpr std::size_t kMaximumFileBytes = 2'097'152;

// Reads and validates the KMP at `file`. Reads at most kMaximumFileBytes + 1 bytes, so an oversized
// file is refused without being read whole. Inside a FileHashScope an unchanged trusted file is parsed
// once; its identity changing during the read is SampleReadError::changedWhileRead. Throws
// SampleReadError naming the file (unsupportedLayout for any structural deviation, invalidReference for a
// zone name that is neither "SKIPPEDSAMPL" nor a bare ".KSF" name), FileError, and tessaro::Cancelled.
KMPIndex read(const std::filesystem::path& file);

// As read(), also handing over the file's bytes; a FileHashScope does not spare this read.
KMPFile readWithBytes(const std::filesystem::path& file);

// As readWithBytes(), on a file its caller opened.
KMPFile readWithBytes(const SampleFile& file);

// The parser proper, on the file's whole bytes. Chunk order is free; the six chunks must each occur
// once. Throws SampleReadError as read() does.
KMPIndex parse(ByteView bytes);

} // namespace KMPReader

// The folder rule of a bank: "<name>.KMP" keeps its zone samples in the real folder "<name>" beside it.
namespace KMPDirectoryLayout {

// For every path of `paths` (relative to `root`) whose extension is "KMP" in any letter case, checks
// that its folder exists and is a directory, not a symbolic link. Throws SampleReadError::invalidReference
// naming the folder for anything else at that name, SourceArchiveError::unsafePath for a path the safe
// resolver refuses, and FileError for a missing or unreadable folder. The first failure ends the check.
void verify(const std::filesystem::path& root, const std::vector<std::string>& paths);

// As verify(), but first creates each missing folder (its parent must exist; FileError otherwise).
void ensure(const std::filesystem::path& root, const std::vector<std::string>& paths);

} // namespace KMPDirectoryLayout

} // namespace tessaro

template <>
struct std::hash<tessaro::KMPReference> {
    std::size_t operator()(const tessaro::KMPReference& reference) const noexcept;
};
