#pragma once

#include "PCG/PCGChunk.h"
#include "PCG/PCGSetListLayout.h"
#include "Support/Bytes.h"
#include "Support/Error.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <vector>

namespace tessaro {

// A set list's own settings, kept in the 16-byte tail of its set-list record. Any values can be held;
// validate() says whether they fit the tail.
struct PCGSetlistSettings {
    static constexpr std::size_t kTailBytes = PCGSetListLayout::kSetlistTailBytes;
    static constexpr std::size_t kBands = 9;
    static constexpr std::int64_t kMaximumInputTrim = 99;
    static constexpr std::int64_t kBandLimitHalfDB = 36;
    static constexpr std::int64_t kMaximumSlotStyle = 2;
    // Centre frequencies of the bands in hertz, in band order.
    static constexpr std::array<int, kBands> frequencies = {63, 125, 250, 500, 1000, 2000, 4000, 8000, 16000};

    bool bypass = false;
    std::int64_t inputTrim = kMaximumInputTrim;                                  // 0–99
    std::vector<std::int64_t> bandHalfDB = std::vector<std::int64_t>(kBands, 0); // nine bands, −36…+36
    bool controlAssignFromSlot = false;
    std::int64_t slotStyle = 0; // 0 "16 Slots", 1 "8 Slots", 2 "4 Slots"

    // Bypass off, trim 99, flat bands, control surface fixed, style 0: what sixteen zero bytes decode to.
    static const PCGSetlistSettings& neutral();

    // Fails with SetlistSettingsError invalidValue when a field is outside its range or there are not
    // exactly nine bands.
    void validate() const;

    // A copy of `tail` with this value encoded into it; the bits the value does not own (byte 10, bits
    // 1–7 of byte 11, bits 2–7 of byte 12, bytes 13–15) are kept. Fails with invalidValue when the value
    // does not validate (tested first) or `tail` is not kTailBytes long.
    Bytes applying(ByteView tail) const;

    // Decodes a tail of exactly kTailBytes; a tail of another size or one that decodes to a value outside
    // the ranges fails with invalidValue.
    static PCGSetlistSettings read(ByteView tail);

    bool operator==(const PCGSetlistSettings&) const = default;
};

// JSON form {"bandHalfDB": [n × 9], "bypass": b, "controlAssignFromSlot": b, "inputTrim": n,
// "slotStyle": n}. All five members are written and required; a missing member or one of the wrong JSON
// type fails with the JSON library's error. Ranges are not checked here: validate() does that.
void to_json(nlohmann::json& json, const PCGSetlistSettings& settings);
void from_json(const nlohmann::json& json, PCGSetlistSettings& settings);

// Set-list settings are out of range, or changed while they were edited.
class SetlistSettingsError : public Error {
public:
    enum class Case { invalidValue, changedProject };

    static SetlistSettingsError invalidValue() { return SetlistSettingsError(Case::invalidValue); }
    static SetlistSettingsError changedProject() { return SetlistSettingsError(Case::changedProject); }

    Case errorCase() const noexcept { return case_; }
    bool operator==(const SetlistSettingsError& other) const noexcept { return case_ == other.case_; }

private:
    explicit SetlistSettingsError(Case errorCase);

    Case case_;
};

namespace PCGSetlistSettingsReader {

// The settings of set list `setlist` (0–127) of the file at `path`. A set-list number outside the range
// fails with invalidValue before the file is opened. The file is read whole, parsed and fully validated
// (PCGSetListReader::validate); FileError, PCGReadError and PCGSetListError pass through unchanged.
PCGSetlistSettings read(const std::filesystem::path& path, int setlist);

// A copy of the 16 raw tail bytes of set list `setlist` in `data`, the buffer `root` was parsed from.
// Expects a validated file and checks only that the tree holds exactly one set-list bank ("SBK1") of
// the full size lying inside `data`, else PCGSetListError unsupportedLayout; a set-list number outside
// 0–127 fails with invalidValue.
Bytes rawTail(ByteView data, const PCGChunk& root, int setlist);

} // namespace PCGSetlistSettingsReader

} // namespace tessaro
