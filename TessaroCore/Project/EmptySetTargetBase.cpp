/*
 * Reads a PCG file back from disk and judges whether it is an empty base, throwing
 * unsupportedTemplate at the first broken rule. verifyBase() parses the file into one chunk tree
 * and its bytes, and the checks walk that pair without changing it. Lengths are tested before
 * bytes are indexed: "DIV1" must have its exact size before checkMasks() picks bytes from it, and
 * a bank its exact size before its records are sliced.
 */
#include "Document/SoundCommonSettings.h"
#include "PCG/PCGBankLookup.h"
#include "PCG/PCGChunkReader.h"
#include "PCG/PCGChunkWriter.h"
#include "PCG/PCGDrumPatternReader.h"
#include "PCG/PCGSecondaryReader.h"
#include "PCG/PCGSetListReader.h"
#include "Project/EmptySetTarget.h"
#include "Project/EmptySetTargetLayout.h"

#include <algorithm>
#include <string_view>

namespace tessaro::EmptySetTarget {

using namespace EmptySetTargetLayout;
using PCGBankLookup::firstChild;

namespace {

// The kept header bytes every chunk of a base carries, checked for these tags only.
constexpr std::array<std::string_view, 15> kFlaggedTags{"PCG1", "SLS1", "SLD1", "STL1", "PRG1",
                                                        "SDB1", "SBK1", "PBK1", "MBK1", "CMB1",
                                                        "DKT1", "CBK1", "DBK1", "WSQ1", "WBK1"};
// Decides the container flag handed to keptBytes(). CMB1, DKT1 and WSQ1 hold banks too but are
// asked for without the flag, so having children is not what puts a tag in this list.
constexpr std::array<std::string_view, 5> kContainerTags{"PCG1", "SLS1", "SLD1", "STL1", "PRG1"};

// Maps a user bank to its bit in a "DIV1" mask: bitBase + (code - 0x20000), for bankCount codes
// from 0x20000 on. Program banks thus take bits 6 to 19, combi banks 7 to 13, drum-kit and
// wave-sequence banks 1 to 14.
struct Presence {
    std::string_view tag;
    int bitBase;
    int bankCount;
};
constexpr Presence kProgramPresence{"PRG1", 6, 14};
constexpr Presence kCombiPresence{"CMB1", 7, 7};
constexpr Presence kDrumKitPresence{"DKT1", 1, 14};
constexpr Presence kWaveSequencePresence{"WSQ1", 1, 14};

[[noreturn]] void refuse() {
    throw EmptySetTargetError::unsupportedTemplate();
}

void require(bool condition) {
    if (!condition) {
        refuse();
    }
}

// Every chunk of the tree with a tag of the flag table carries the kept bytes the builder writes.
void headers(const PCGChunk& chunk) {
    if (std::find(kFlaggedTags.begin(), kFlaggedTags.end(), chunk.tag) != kFlaggedTags.end()) {
        const bool container =
            std::find(kContainerTags.begin(), kContainerTags.end(), chunk.tag) != kContainerTags.end();
        const std::array<std::uint8_t, 4> expected = PCGChunkWriter::keptBytes(chunk.tag, container);
        // Three of the four bytes are compared; the value of the fourth does not affect the
        // result.
        require(std::equal(expected.begin(), expected.begin() + 3, chunk.headerBytes.begin()));
    }
    for (const PCGChunk& child : chunk.children) {
        headers(child);
    }
}

// The code is the big-endian word at payload offset 8. The length test comes first, so a bank too
// short for its header is refused before the word is read.
std::uint32_t bankCode(const PCGChunk& bank, ByteView data) {
    require(bank.payloadBytes >= PCGBankHeader::kBytes);
    return BigEndian::u32(data, bank.payloadOffset() + 8);
}

std::uint32_t bankCount(const PCGChunk& bank, ByteView data) {
    require(bank.payloadBytes >= PCGBankHeader::kBytes);
    return BigEndian::u32(data, bank.payloadOffset());
}

// The bank-presence mask of a container's user banks; two banks with one code, or an internal bank,
// break the rule.
std::uint64_t presence(const PCGChunk& root, ByteView data, const Presence& rule) {
    const PCGChunk* container = firstChild(root, rule.tag);
    std::uint64_t mask = 0;
    // No container gives mask 0, which checkMasks() accepts when "DIV1" names no bank of this kind
    // either.
    if (container == nullptr) {
        return mask;
    }
    for (const PCGChunk& bank : container->children) {
        const std::uint32_t code = bankCode(bank, data);
        // The lower bound is tested first because the unsigned subtraction would wrap for a
        // smaller code. Program code 0x20002 gives bit 6 + 2 = 8; 0x2000E would be index 14 and is
        // refused.
        require(code >= kFirstUserBankCode &&
                code - kFirstUserBankCode < static_cast<std::uint32_t>(rule.bankCount));
        const std::uint64_t bit = std::uint64_t{1}
                                  << (rule.bitBase + static_cast<int>(code - kFirstUserBankCode));
        require((mask & bit) == 0);
        mask |= bit;
    }
    return mask;
}

void checkMasks(const PCGChunk& root, ByteView data, ByteView division) {
    // The program mask is stored in two separate halves: bytes 4 and 5 hold bits 0 to 15, bytes 8
    // and 9 hold bits 16 to 31. Program bank 0x2000A has bit 16 and so appears as 0x01 in byte 9.
    const std::uint64_t programs = std::uint64_t{division[8]} << 24 | std::uint64_t{division[9]} << 16 |
                                   std::uint64_t{division[4]} << 8 | division[5];
    const std::uint64_t combis = std::uint64_t{division[12]} << 8 | division[13];
    const std::uint64_t drumKits = std::uint64_t{division[20]} << 8 | division[21];
    const std::uint64_t waveSequences = std::uint64_t{division[28]} << 8 | division[29];
    // Equality works both ways: a bank that "DIV1" does not name fails, and so does a bit without
    // a bank.
    require(presence(root, data, kProgramPresence) == programs);
    require(presence(root, data, kCombiPresence) == combis);
    require(presence(root, data, kDrumKitPresence) == drumKits);
    require(presence(root, data, kWaveSequencePresence) == waveSequences);
    require((division[kProgramMaskLowByte] & ~kProgramUserBitsOfLowByte) == 0);
    require((division[kCombiMaskLowByte] & ~kCombiUserBitsOfLowByte) == 0);
    require((division[kDrumKitMaskLowByte] & kPresetBankBit) == 0);
    require((division[kWaveSequenceMaskLowByte] & kPresetBankBit) == 0);
}

// Serves program and combi records alike; the callers add the tests that differ by kind.
void requireSilent(ByteView record) {
    const SoundCommonSettings settings = SoundCommonSettings::read(record);
    require(settings.masterVolume == 0 && !settings.karmaEnabled);
}

void checkPrograms(const PCGChunk& root, ByteView data) {
    const PCGChunk* programs = firstChild(root, "PRG1");
    if (programs == nullptr) {
        return;
    }
    for (const PCGChunk& bank : programs->children) {
        // The exact size, 12 + 128 × 4,960 bytes, guarantees that the 128 slices below stay inside
        // this bank.
        require(bankCode(bank, data) >= kFirstUserBankCode && bank.payloadBytes == kFullProgramBankBytes);
        require(bank.tag == "PBK1" || bank.tag == "MBK1");
        for (std::uint32_t index = 0; index < kRecordsPerBank; ++index) {
            const ByteView record =
                slice(data, bank.payloadOffset() + PCGBankHeader::kBytes + std::size_t{index} * kProgramBytes,
                      kProgramBytes);
            requireSilent(record);
            // The drum track's bank byte follows its index byte, hence the + 1. The KARMA GE
            // number has 16 bits, so both of its bytes must be 0.
            require(record[kDrumTrackProgramOffset + 1] == kEmptySlotBank && record[kKarmaGEOffset] == 0 &&
                    record[kKarmaGEOffset + 1] == 0);
            const std::uint8_t mode = record[kOscillatorModeOffset] & kOscillatorModeMask;
            // The bank tag decides what an empty program looks like: in a PBK1 bank, mode 0 with
            // the mode bits of all zones of both oscillators cleared.
            if (bank.tag == "PBK1") {
                require(mode == 0);
                for (const std::size_t table : kZoneTableOffsets) {
                    for (std::size_t zone = 0; zone < kZonesPerOscillator; ++zone) {
                        require((record[table + kZoneBytes * zone] & kZoneModeMask) == 0);
                    }
                }
            } else {
                // In an MBK1 bank the record must be in EXi mode with AL-1 in the first slot and
                // nothing in the second.
                require(mode == kEXiOscillatorMode && record[kFirstEXiTypeOffset] == kAL1Type &&
                        record[kSecondEXiTypeOffset] == 0);
            }
        }
    }
}

void checkCombis(const PCGChunk& root, ByteView data) {
    const PCGChunk* combis = firstChild(root, "CMB1");
    if (combis == nullptr) {
        return;
    }
    for (const PCGChunk& bank : combis->children) {
        require(bankCode(bank, data) >= kFirstUserBankCode && bank.payloadBytes == kFullCombiBankBytes);
        for (std::uint32_t index = 0; index < kRecordsPerBank; ++index) {
            const ByteView record =
                slice(data, bank.payloadOffset() + PCGBankHeader::kBytes + std::size_t{index} * kCombiBytes,
                      kCombiBytes);
            requireSilent(record);
            for (std::size_t timbre = 0; timbre < kTimbres; ++timbre) {
                // Bits 5 to 7 hold the timbre status and must be 0, while the low five bits are
                // free: 0x1F passes, 0x20 fails. For the second timbre the byte tested is 4802 +
                // 188 + 2 = 4992.
                require((record[kTimbresOffset + kTimbreBytes * timbre + kTimbreStatusByte] &
                         ~kTimbreStatusKeptBits) == 0);
            }
            // A combi has four KARMA modules 744 bytes apart, so the GE numbers lie at 1814, 2558,
            // 3302 and 4046.
            for (std::size_t module = 0; module < kCombiKarmaModules; ++module) {
                require(record[kKarmaGEOffset + kKarmaModuleBytes * module] == 0 &&
                        record[kKarmaGEOffset + kKarmaModuleBytes * module + 1] == 0);
            }
        }
    }
}

// Covers both kinds whose banks vary in length: the record count comes from the bank header
// instead of being fixed at 128.
void checkSecondaries(const PCGChunk& root, ByteView data, std::string_view tag, PCGSecondaryKind kind,
                      std::size_t recordBytes) {
    const PCGChunk* container = firstChild(root, tag);
    if (container == nullptr) {
        return;
    }
    for (const PCGChunk& bank : container->children) {
        const std::uint32_t count = bankCount(bank, data);
        require(bankCode(bank, data) >= kFirstUserBankCode);
        // Computed in 64 bits so that a huge count cannot wrap round to a matching size. Two wave
        // sequences need 2 × 2,216 + 12 = 4,444 bytes; a count of 0 needs the header alone.
        require(bank.payloadBytes == std::uint64_t{count} * recordBytes + PCGBankHeader::kBytes);
        for (std::uint32_t index = 0; index < count; ++index) {
            const ByteView record =
                slice(data, bank.payloadOffset() + PCGBankHeader::kBytes + std::size_t{index} * recordBytes,
                      recordBytes);
            require(PCGSecondaryReader::samples(record, kind).empty());
        }
    }
}

} // namespace

void verifyBase(const std::filesystem::path& pcg) {
    const PCGFile file = PCGChunkReader::read(pcg);
    // Read here but judged further down, so an error of the set-list reader is thrown before any
    // of the rules below is tested.
    const bool emptySlots =
        namingFile(pcg, [&] { return PCGSetListReader::allSlots(file.root, file.data, isEmptySlot); });
    require(firstChild(file.root, "GLB1") == nullptr);
    const PCGChunk* division = firstChild(file.root, "DIV1");
    // The exact length also covers the fixed indexes used later, up to byte 39.
    require(division != nullptr && division->payloadBytes == kDivisionBytes);
    const ByteView divisionPayload = slice(file.data, division->payloadOffset(), kDivisionBytes);
    require(divisionPayload[kDivisionCheckByte] == 0);
    require(emptySlots);
    headers(file.root);
    checkMasks(file.root, file.data, divisionPayload);
    checkPrograms(file.root, file.data);
    checkCombis(file.root, file.data);
    checkSecondaries(file.root, file.data, "DKT1", PCGSecondaryKind::drumKit, kDrumKitBytes);
    checkSecondaries(file.root, file.data, "WSQ1", PCGSecondaryKind::waveSequence, kWaveSequenceBytes);
    // Comes last, so a file that breaks an earlier rule is refused for that before the
    // drum-pattern reader can throw its own error.
    require(PCGDrumPatternReader::read(file.data, file.root).empty());
}

} // namespace tessaro::EmptySetTarget
