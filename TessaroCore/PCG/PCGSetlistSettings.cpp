/*
 * Converts a set list's settings between their 16-byte tail, an editable value and JSON, and finds
 * that tail inside a PCG file's bytes. Decoding takes the raw fields out first and then lets
 * validate() judge them; encoding validates first and then overlays the owned bits on an existing
 * tail, so both directions keep the same ranges. The path-based reader parses and validates the
 * file, has rawTail() copy the bytes out and decodes that copy. JSON input is checked for its
 * shape alone, so its ranges stay untested until validate() or applying() runs.
 */
#include "PCG/PCGSetlistSettings.h"

#include "PCG/PCGChunkReader.h"
#include "PCG/PCGErrors.h"
#include "PCG/PCGSetListReader.h"
#include "Support/JSONCoding.h"

#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>

namespace tessaro {

namespace {

// Bytes of the tail.
constexpr std::size_t kTrimAndBypassByte = 0;  // bit 0 bypass, bits 1–7 hold 99 − trim
// Band b sits at byte 1 + b, so the nine bands fill bytes 1–9 and leave byte 10 untouched.
constexpr std::size_t kFirstBandByte = 1;      // one signed byte per band
constexpr std::size_t kControlAssignByte = 11; // bit 0; bits 1–7 are kept
constexpr std::size_t kSlotStyleByte = 12;     // bits 0–1; bits 2–7 are kept
constexpr std::uint8_t kControlAssignMask = 0x01;
constexpr std::uint8_t kSlotStyleMask = 0x03;

// rawTail() requires exactly this size, which keeps the record of every set-list number from 0 to
// 127 inside the payload.
constexpr std::uint64_t kSetlistBankPayloadBytes =
    PCGBankHeader::kBytes +
    std::uint64_t{PCGSetListLayout::kSetlistCount} * PCGSetListLayout::kSetlistRecordBytes;

bool inRange(std::int64_t value, std::int64_t lowest, std::int64_t highest) {
    return value >= lowest && value <= highest;
}

// Keeps the low eight bits, so a negative band is stored in two's complement: −36 becomes 0xDC,
// which signedTailByte() turns back into −36.
std::uint8_t toByte(std::int64_t value) {
    return static_cast<std::uint8_t>(value);
}

std::int64_t signedTailByte(std::uint8_t byte) {
    return static_cast<std::int8_t>(byte);
}

void requireSetlistNumber(int setlist) {
    if (!inRange(setlist, 0, PCGSetListLayout::kSetlistCount - 1)) {
        throw SetlistSettingsError::invalidValue();
    }
}

} // namespace

const PCGSetlistSettings& PCGSetlistSettings::neutral() {
    static const PCGSetlistSettings value;
    return value;
}

void PCGSetlistSettings::validate() const {
    // The count is tested as well as the values because the vector can have any length, while
    // applying() indexes nine bands without looking.
    const bool bandsValid = bandHalfDB.size() == kBands &&
                            std::all_of(bandHalfDB.begin(), bandHalfDB.end(), [](std::int64_t band) {
                                return inRange(band, -kBandLimitHalfDB, kBandLimitHalfDB);
                            });
    if (!inRange(inputTrim, 0, kMaximumInputTrim) || !bandsValid ||
        !inRange(slotStyle, 0, kMaximumSlotStyle)) {
        throw SetlistSettingsError::invalidValue();
    }
}

Bytes PCGSetlistSettings::applying(ByteView tail) const {
    // Has to come before the encoding, since toByte() wraps silently: a trim of −30 would give 129
    // << 1 = 258, stored as 2 and read back as trim 98.
    validate();
    if (tail.size() != kTailBytes) {
        throw SetlistSettingsError::invalidValue();
    }
    Bytes result(tail.begin(), tail.end());
    // The trim is stored as its distance from 99: trim 99 without bypass gives 0, trim 90 with
    // bypass gives 9 << 1 | 1 = 19.
    result[kTrimAndBypassByte] = toByte((kMaximumInputTrim - inputTrim) << 1 | (bypass ? 1 : 0));
    for (std::size_t band = 0; band < kBands; ++band) {
        result[kFirstBandByte + band] = toByte(bandHalfDB[band]);
    }
    result[kControlAssignByte] =
        toByte((result[kControlAssignByte] & ~kControlAssignMask) | (controlAssignFromSlot ? 1 : 0));
    // Only the low two bits are replaced: 0xFD with style 2 becomes 0xFC | 2 = 0xFE.
    result[kSlotStyleByte] = toByte((result[kSlotStyleByte] & ~kSlotStyleMask) | slotStyle);
    return result;
}

PCGSetlistSettings PCGSetlistSettings::read(ByteView tail) {
    if (tail.size() != kTailBytes) {
        throw SetlistSettingsError::invalidValue();
    }
    PCGSetlistSettings settings;
    settings.bypass = (tail[kTrimAndBypassByte] & 1) != 0;
    // Byte values of 200 and above give a negative trim, which validate() refuses.
    settings.inputTrim = kMaximumInputTrim - (tail[kTrimAndBypassByte] >> 1);
    for (std::size_t band = 0; band < kBands; ++band) {
        settings.bandHalfDB[band] = signedTailByte(tail[kFirstBandByte + band]);
    }
    settings.controlAssignFromSlot = (tail[kControlAssignByte] & kControlAssignMask) != 0;
    // Two bits can hold 3, one above the highest style, so validate() still has something to
    // refuse here.
    settings.slotStyle = tail[kSlotStyleByte] & kSlotStyleMask;
    settings.validate();
    return settings;
}

void to_json(nlohmann::json& json, const PCGSetlistSettings& settings) {
    json = nlohmann::json{{"bypass", settings.bypass},
                          {"inputTrim", settings.inputTrim},
                          {"bandHalfDB", settings.bandHalfDB},
                          {"controlAssignFromSlot", settings.controlAssignFromSlot},
                          {"slotStyle", settings.slotStyle}};
}

void from_json(const nlohmann::json& json, PCGSetlistSettings& settings) {
    // Decoding into a local value leaves the caller's settings unchanged when a member is missing
    // or has the wrong type.
    PCGSetlistSettings decoded;
    decoded.bypass = json.at("bypass").get<bool>();
    decoded.inputTrim = JSONCoding::integer(json.at("inputTrim"));
    const nlohmann::json& bands = json.at("bandHalfDB");
    // Iterating a JSON object or a single number would also yield elements, so anything but an
    // array is refused explicitly.
    if (!bands.is_array()) {
        throw nlohmann::json::type_error::create(302, "bandHalfDB must be an array", &bands);
    }
    // A default value already holds nine zero bands; without this the decoded ones would be
    // appended after them.
    decoded.bandHalfDB.clear();
    for (const nlohmann::json& band : bands) {
        decoded.bandHalfDB.push_back(JSONCoding::integer(band));
    }
    decoded.controlAssignFromSlot = json.at("controlAssignFromSlot").get<bool>();
    decoded.slotStyle = JSONCoding::integer(json.at("slotStyle"));
    settings = std::move(decoded);
}

SetlistSettingsError::SetlistSettingsError(Case errorCase)
    : Error(errorCase == Case::invalidValue
                ? "Setlist-Einstellungen liegen außerhalb des unterstützten Formats oder Wertebereichs."
                : "Die Setlist-Einstellungen wurden inzwischen geändert. Bitte neu laden."),
      case_(errorCase) {}

namespace PCGSetlistSettingsReader {

PCGSetlistSettings read(const std::filesystem::path& path, int setlist) {
    requireSetlistNumber(setlist);
    return namingFile(path, [&] {
        const PCGFile file = PCGChunkReader::read(path);
        PCGSetListReader::validate(file.root, file.data);
        return PCGSetlistSettings::read(rawTail(file.data, file.root, setlist));
    });
}

Bytes rawTail(ByteView data, const PCGChunk& root, int setlist) {
    requireSetlistNumber(setlist);
    const std::vector<const PCGChunk*> banks = root.descendants("SBK1");
    // The count is tested first because front() needs a non-empty vector.
    if (banks.size() != 1 || banks.front()->payloadBytes != kSetlistBankPayloadBytes ||
        !fits(data.size(), banks.front()->payloadOffset(), banks.front()->payloadBytes)) {
        throw PCGSetListError::unsupportedLayout();
    }
    // Skips the bank header and the records of the preceding set lists, two whole records for set
    // list 2, then moves to the tail within the record.
    const std::uint64_t tailOffset =
        banks.front()->payloadOffset() + PCGBankHeader::kBytes +
        static_cast<std::uint64_t>(setlist) * PCGSetListLayout::kSetlistRecordBytes +
        PCGSetListLayout::kSetlistTailOffset;
    const ByteView tail = slice(data, tailOffset, PCGSetlistSettings::kTailBytes);
    return Bytes(tail.begin(), tail.end());
}

} // namespace PCGSetlistSettingsReader

} // namespace tessaro
