/*
 * Finds the user bank that stands behind a source's sampling-RAM references and rewrites bank ids
 * inside packed records. bank() cross-checks the two load scripts beside the PCG, with a
 * fingerprint check before and after the reading; replaceAny() swaps a bank id at a bit position
 * in a record. Neither keeps state, so a caller that needs the bank often has to hold on to the
 * result itself.
 */
#include "Transfer/PCGSamplingRAMRelocator.h"

#include "Document/DraftDependencyError.h"
#include "PCG/PCGSideFiles.h"
#include "Project/SourceFingerprint.h"
#include "Samples/KSCSamplingReader.h"
#include "Samples/SampleReadError.h"
#include "Samples/UserBankKSCReader.h"

#include <array>
#include <filesystem>
#include <set>

namespace tessaro::PCGSamplingRAMRelocator {

namespace {

namespace fs = std::filesystem;

using BankID = std::array<std::uint8_t, 16>;
using Kind = SampleBankIdentity::Domain::Kind;

constexpr std::uint64_t kIDBits = 128;
constexpr std::size_t kLastByte = 15;
constexpr std::uint8_t kStereoBit = 0x01;

// Addresses are compared by canonical id, and the set makes repeated entries for one number count
// once.
std::set<std::uint32_t> userBankNumbers(const UserBankKSCIndex& index, const SampleBankIdentity& bank) {
    std::set<std::uint32_t> numbers;
    for (const auto& [address, multisample] : index.multisamples) {
        if (address.bankUUID == bank.canonicalHex()) {
            numbers.insert(address.multisampleNumber);
        }
    }
    return numbers;
}

// True when the 128 bits from `atBit` lie inside `bytes` bytes; written so that nothing can overflow.
bool fieldFits(std::size_t bytes, std::int64_t atBit) {
    if (atBit < 0 || bytes < kIDBits / 8) {
        return false;
    }
    const auto bit = static_cast<std::uint64_t>(atBit);
    // The start is rounded up to a whole byte, because a shifted field touches one byte more. With
    // 18 bytes, bit 16 gives 2 <= 2 and fits; bit 17 gives 3 <= 2 and is refused.
    const std::uint64_t firstByteAfterStart = bit / 8 + (bit % 8 != 0 ? 1 : 0);
    return firstByteAfterStart <= bytes - kIDBits / 8;
}

bool bitAt(std::span<const std::uint8_t> bytes, std::uint64_t bit) {
    return (bytes[bit / 8] >> (bit % 8) & 1) != 0;
}

void setBit(std::span<std::uint8_t> bytes, std::uint64_t bit, bool value) {
    const auto mask = static_cast<std::uint8_t>(1u << (bit % 8));
    bytes[bit / 8] = static_cast<std::uint8_t>(value ? bytes[bit / 8] | mask : bytes[bit / 8] & ~mask);
}

} // namespace

SampleBankIdentity bank(const SourceVersion& source) {
    if (!source.pcgLocationHint) {
        throw DraftDependencyError::missingPCGPath();
    }
    const fs::path pcg(*source.pcgLocationHint);
    SourceFingerprint::verify(source, pcg);

    const KSCSamplingIndex script = KSCSamplingReader::read(PCGSideFiles::loadScript(pcg));
    SampleBankIdentity identity(script.bankUUID);
    if (identity.domain().kind != Kind::user || identity.stereo() || !script.missingKMPFilenames.empty()) {
        throw SampleReadError::invalidReference();
    }
    std::set<std::uint32_t> loaded;
    for (const auto& entry : script.kmpByNumber) {
        loaded.insert(entry.first);
    }
    // Equality in both directions matters: a number found in just one of the scripts refuses the
    // bank.
    if (userBankNumbers(UserBankKSCReader::read(PCGSideFiles::userBankScript(pcg)), identity) != loaded) {
        throw SampleReadError::invalidReference();
    }

    // The scripts were read from files that may have changed meanwhile: only an unchanged source counts.
    SourceFingerprint::verify(source, pcg);
    return identity;
}

SampleBankIdentity replaceAny(std::span<std::uint8_t> record, std::int64_t atBit,
                              const SampleBankIdentity& expected, const SampleBankIdentity& bank) {
    const Kind expectedKind = expected.domain().kind;
    if ((expectedKind != Kind::samplingRAM && expectedKind != Kind::user) ||
        bank.domain().kind != Kind::user || bank.stereo() || !fieldFits(record.size(), atBit)) {
        throw SampleReadError::invalidReference();
    }
    const auto start = static_cast<std::uint64_t>(atBit);
    const BankID old = expected.rawBytes();
    // All 128 bits are compared before the first one is written, so a mismatch leaves the record
    // as it was.
    for (std::uint64_t i = 0; i < kIDBits; ++i) {
        if (bitAt(record, start + i) != bitAt(old, i)) {
            throw SampleReadError::invalidReference();
        }
    }
    BankID replacement = bank.rawBytes(); // a mono bank: its raw id is its canonical id
    // The stereo flag belongs to the reference, not to the bank: a stereo reference gets the
    // replacement with the lowest bit of byte 15 set.
    if (expected.stereo()) {
        replacement[kLastByte] |= kStereoBit;
    }
    for (std::uint64_t i = 0; i < kIDBits; ++i) {
        setBit(record, start + i, bitAt(replacement, i));
    }
    return SampleBankIdentity(hexLower(replacement));
}

} // namespace tessaro::PCGSamplingRAMRelocator
