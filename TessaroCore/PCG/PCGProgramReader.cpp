/*
 * Decodes the sample zones of program records into PCGZoneReference values. The overloads of
 * zones() differ in how they reach a record and in how they refuse one: those that search a bank
 * tree go through hd1Bank and throw PCGSetListError, those given a bare record throw
 * SampleReadError. All of them end in decodeZones, which calls zone() once per zone and passes on
 * the record's start, so a start of 0 yields offsets within the record. korgMSBankCode later works
 * on the hex text that zone() stored, not on the bytes.
 */
#include "PCG/PCGProgramReader.h"

#include "PCG/PCGBankLookup.h"
#include "PCG/PCGChunkReader.h"
#include "PCG/PCGErrors.h"
#include "Samples/SampleReadError.h"

#include <algorithm>
#include <charconv>
#include <string_view>

namespace tessaro {

namespace {

// The identity of the instrument's built-in banks: "KORG", eight zero bytes, "MS", then a 16-bit code.
constexpr std::string_view kKorgMSPrefix = "4b4f524700000000000000004d53";
constexpr std::size_t kIdentityHexDigits = 32;
constexpr std::size_t kBankCodeHexDigits = 4;
// The prefix takes 28 digits and the code the last 4. korgMSBankCode reads everything after the
// prefix as the code, so these lengths must change together.
static_assert(kKorgMSPrefix.size() + kBankCodeHexDigits == kIdentityHexDigits);

constexpr std::uint8_t kWaveSequenceMode = 2;

constexpr std::int64_t kHighestProgramBank = 30;

// The bank code of a program bank id, absent for ids that name no program bank.
std::optional<std::uint32_t> programCode(std::int64_t bankID) {
    // Tested at 64 bits, before the cast to int: an id of 4294967296 could otherwise narrow to 0
    // and pass for a real bank.
    if (bankID < 0 || bankID > kHighestProgramBank) {
        return std::nullopt;
    }
    return PCGBankCode::programCode(static_cast<int>(bankID));
}

PCGBankHeader hd1Bank(const PCGChunk& root, ByteView data, std::uint32_t code) {
    const PCGChunk* container = PCGBankLookup::firstChild(root, "PRG1");
    if (container == nullptr) {
        throw PCGSetListError::unsupportedLayout();
    }
    const PCGChunk* bank = PCGBankLookup::bankWithCode(*container, code, data);
    // An EXi bank ("MBK1") found by the code is refused, not passed over for a later HD-1 bank.
    if (bank == nullptr || bank->tag != "PBK1") {
        throw PCGSetListError::unsupportedLayout();
    }
    const std::optional<PCGBankHeader> header = PCGBankHeader::read(*bank, data);
    // zones() checks the index against kRecordsPerBank only, and zoneOffset assumes one fixed
    // record layout, so a bank of any other shape must stop here.
    if (!header || header->count != PCGProgramReader::kRecordsPerBank ||
        header->recordBytes != PCGProgramReader::kRecordBytes) {
        throw PCGSetListError::unsupportedLayout();
    }
    return *header;
}

PCGZoneReference zone(ByteView data, std::uint64_t recordStart, std::size_t oscillator, std::size_t zone) {
    const std::uint64_t offset = recordStart + PCGProgramReader::zoneOffset(oscillator, zone);
    const ByteView bytes = slice(data, offset, PCGProgramReader::kZoneBytes);
    PCGZoneReference reference;
    reference.oscillator = static_cast<int>(oscillator);
    reference.zone = static_cast<int>(zone);
    reference.offset = offset;
    reference.mode = bytes[PCGProgramReader::kZoneModeOffset] & PCGProgramReader::kZoneModeMask;
    reference.bankIdentityHex =
        hexLower(bytes.subspan(PCGProgramReader::kZoneBankOffset, PCGProgramReader::kZoneBankBytes));
    // Low byte first: bytes 0x34 0x12 give 0x1234, or 4660. The number is filled in for every
    // mode, so it means a multisample only when `mode` says so.
    reference.multisampleIndexCandidate =
        bytes[PCGProgramReader::kZoneNumberOffset] | bytes[PCGProgramReader::kZoneNumberOffset + 1] << 8;
    if (reference.mode == kWaveSequenceMode) {
        reference.waveSequenceIndexCandidate = reference.multisampleIndexCandidate;
    }
    reference.raw22Hex = hexLower(bytes);
    return reference;
}

std::vector<PCGZoneReference> decodeZones(ByteView data, std::uint64_t recordStart,
                                          std::size_t oscillators = PCGProgramReader::kOscillators) {
    // Without this limit a larger count would decode bytes beyond the last oscillator's zones as
    // if they were zones.
    oscillators = std::min(oscillators, PCGProgramReader::kOscillators);
    std::vector<PCGZoneReference> references;
    references.reserve(oscillators * PCGProgramReader::kZonesPerOscillator);
    for (std::size_t oscillator = 0; oscillator < oscillators; ++oscillator) {
        for (std::size_t z = 0; z < PCGProgramReader::kZonesPerOscillator; ++z) {
            references.push_back(zone(data, recordStart, oscillator, z));
        }
    }
    return references;
}

} // namespace

std::optional<int> PCGZoneReference::korgMSBankCode() const {
    // The prefix is lower-case hex, as hexLower writes it; the same identity in upper case would
    // not match.
    if (bankIdentityHex.size() != kIdentityHexDigits || !bankIdentityHex.starts_with(kKorgMSPrefix)) {
        return std::nullopt;
    }
    const char* first = bankIdentityHex.data() + kKorgMSPrefix.size();
    const char* last = bankIdentityHex.data() + bankIdentityHex.size();
    unsigned code = 0;
    const auto [end, error] = std::from_chars(first, last, code, 16);
    // Parsing stops at the first character that is not a hex digit, so the end must be checked
    // too. "0102" gives 258, while "01g2" is refused instead of being read as 1.
    if (error != std::errc() || end != last) {
        return std::nullopt;
    }
    return static_cast<int>(code);
}

namespace PCGProgramReader {

std::vector<PCGZoneReference> zones(const PCGChunk& root, ByteView data, std::int64_t bankID,
                                    std::int64_t index) {
    const std::optional<std::uint32_t> code = programCode(bankID);
    if (!code || index < 0 || index >= kRecordsPerBank) {
        throw PCGSetListError::unsupportedLayout();
    }
    const PCGBankHeader bank = hd1Bank(root, data, *code);
    return decodeZones(data, bank.recordOffset(static_cast<std::uint32_t>(index)));
}

std::vector<PCGZoneReference> zones(const std::filesystem::path& path, std::int64_t bankID,
                                    std::int64_t index) {
    return namingFile(path, [&] {
        // The references own their strings, so they outlive `file`, which is destroyed when this
        // callback returns.
        const PCGFile file = PCGChunkReader::read(path);
        return zones(file.root, file.data, bankID, index);
    });
}

std::vector<PCGZoneReference> zones(ByteView record) {
    if (record.size() != kRecordBytes) {
        throw SampleReadError::unsupportedLayout();
    }
    return decodeZones(record, 0);
}

std::vector<PCGZoneReference> zones(ByteView record, std::size_t oscillators) {
    // Checked before the count is looked at, so a record of the wrong size is refused even when no
    // oscillators are asked for.
    if (record.size() != kRecordBytes) {
        throw SampleReadError::unsupportedLayout();
    }
    return decodeZones(record, 0, oscillators);
}

} // namespace PCGProgramReader

} // namespace tessaro
