#include "PCG/SoundParameterDefinition.h"

#include "PCG/SoundEditError.h"
#include "PCG/SoundParameterCatalog.h"
#include "Support/JSONCoding.h"
#include "Support/Text.h"

#include <algorithm>
#include <array>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>

namespace tessaro {

namespace {

constexpr std::int64_t kWidestField = 24;
constexpr std::int64_t kSupportedVersion = 1;
constexpr std::int64_t kBitsPerByte = 8;
constexpr std::uint8_t kListedInProgram = 1;
constexpr std::uint8_t kListedInCombi = 2;
constexpr std::uint8_t kEditable = 4;

// Label words of rows that select a sound resource; such rows are shown, never written. Tested in order.
constexpr std::array<std::string_view, 10> kResourceWords{
    "bank uuid", "ms type",  "ms number", "multisample",   "oscillator mode",
    "algorithm", "drum kit", "drumkit",   "wave sequence", "pcm"};
constexpr std::string_view kEffectSchemaPrefix = "effect/";
constexpr std::string_view kNameLabel = "Common · Name";
constexpr std::string_view kEffectTypeLabelWord = "Effect Type";

// Combi record: of the timbre area only timbre bytes 15 and 16, as whole bytes, are common parameters; the
// rest belongs to the timbre edits.
constexpr std::int64_t kTimbreAreaBit = 4802 * kBitsPerByte;
constexpr std::int64_t kTimbreBits = 188 * kBitsPerByte;
constexpr std::int64_t kTimbreAreaBits = 16 * kTimbreBits;
constexpr std::int64_t kListedTimbreBits[] = {15 * kBitsPerByte, 16 * kBitsPerByte};
constexpr std::int64_t kListedTimbreWidth = 8;

// Bit ranges [first, end) the common sound settings edit themselves; a row touching any is not offered.
struct BitRange {
    std::int64_t first;
    std::int64_t end;
};
constexpr std::size_t kReservedRanges = 4 + 2 * SoundParameterCatalog::kEffectSlotCount;
constexpr std::array<BitRange, kReservedRanges> makeReservedRanges() {
    std::array<BitRange, kReservedRanges> ranges{
        {{1048 * kBitsPerByte, 1050 * kBitsPerByte},           // master returns
         {1188 * kBitsPerByte, 1189 * kBitsPerByte},           // master volume
         {1304 * kBitsPerByte, 1306 * kBitsPerByte},           // tempo, 16 bits
         {1306 * kBitsPerByte + 6, 1306 * kBitsPerByte + 8}}}; // KARMA latch and on
    std::size_t next = 4;
    for (const std::size_t offset : SoundParameterCatalog::effectTypeOffsets) {
        const auto typeBit = static_cast<std::int64_t>(offset) * kBitsPerByte;
        ranges[next++] = {typeBit, typeBit + kBitsPerByte}; // effect type
        ranges[next++] = {typeBit + 14, typeBit + 15};      // bit 6 of the next byte: the switch
    }
    return ranges;
}
constexpr std::array<BitRange, kReservedRanges> kReservedBits = makeReservedRanges();

// Rows wider than a field can be are malformed; for the overlap test their extent is capped so that the
// arithmetic stays in range.
constexpr std::int64_t kLongestExtent = 1 << 20;

bool overlapsReservedField(const SoundParameterDefinition& row) {
    const std::int64_t extent = std::clamp<std::int64_t>(row.width, 1, kLongestExtent);
    if (row.bitOffset > std::numeric_limits<std::int64_t>::max() - extent) {
        return false;
    }
    const std::int64_t end = row.bitOffset + extent;
    return std::any_of(kReservedBits.begin(), kReservedBits.end(),
                       [&](const BitRange& range) { return row.bitOffset < range.end && range.first < end; });
}

bool isListedTimbreRow(const SoundParameterDefinition& row) {
    const std::int64_t inArea = row.bitOffset - kTimbreAreaBit;
    if (inArea >= kTimbreAreaBits || row.width != kListedTimbreWidth) {
        return false;
    }
    const std::int64_t inTimbre = inArea % kTimbreBits;
    return inTimbre == kListedTimbreBits[0] || inTimbre == kListedTimbreBits[1];
}

[[noreturn, gnu::cold, gnu::noinline]] void refuse() {
    throw SoundEditError::invalidSettings();
}

// Checked for every field of change lists up to 8,192 long: the test stays in line, the throw out of it.
inline void require(bool condition) {
    if (!condition) [[unlikely]] {
        refuse();
    }
}

bool contains(std::string_view text, std::string_view word) {
    return text.find(word) != std::string_view::npos;
}

// The field's first record bit; checked so that a row of any values cannot reach outside the record.
std::int64_t fieldStart(const SoundParameterDefinition& row, std::int64_t baseBit, std::size_t recordBytes) {
    require(row.width >= 1 && row.width <= kWidestField);
    std::int64_t start = 0;
    require(!__builtin_add_overflow(baseBit, row.bitOffset, &start) && start >= 0);
    const auto recordBits = static_cast<std::int64_t>(recordBytes) * kBitsPerByte;
    require(start <= recordBits - row.width);
    return start;
}

// The bytes a field of at most 24 bits starting at any bit touches: at most four.
std::size_t touchedBytes(std::int64_t start, std::int64_t width) {
    return static_cast<std::size_t>((start % kBitsPerByte + width + kBitsPerByte - 1) / kBitsPerByte);
}

std::int64_t readField(ByteView record, std::int64_t start, std::int64_t width, bool isSigned) {
    const auto first = static_cast<std::size_t>(start / kBitsPerByte);
    std::uint64_t window = 0;
    for (std::size_t byte = 0; byte < touchedBytes(start, width); ++byte) {
        window |= std::uint64_t{record[first + byte]} << (kBitsPerByte * static_cast<std::int64_t>(byte));
    }
    auto value =
        static_cast<std::int64_t>((window >> (start % kBitsPerByte)) & ((std::uint64_t{1} << width) - 1));
    if (isSigned && ((value >> (width - 1)) & 1)) {
        value -= std::int64_t{1} << width;
    }
    return value;
}

// Whether `value` is representable in the field at all; a row whose range exceeds its width would
// otherwise store another value than asked.
bool fitsWidth(std::int64_t value, std::int64_t width, bool isSigned) {
    if (isSigned) {
        const std::int64_t half = std::int64_t{1} << (width - 1);
        return value >= -half && value < half;
    }
    return value >= 0 && value < (std::int64_t{1} << width);
}

std::optional<SoundParameterDefinition> decodeRow(const nlohmann::json& row) {
    using namespace JSONCoding;
    if (!row.is_object()) {
        return std::nullopt;
    }
    SoundParameterDefinition definition;
    definition.schema = requiredValue<std::string>(row, "schema");
    definition.label = requiredValue<std::string>(row, "label");
    definition.bitOffset = requiredInteger(row, "bitOffset");
    definition.width = requiredInteger(row, "width");
    definition.minimum = requiredInteger(row, "minimum");
    definition.maximum = requiredInteger(row, "maximum");
    definition.meaning = requiredValue<std::string>(row, "meaning");
    return definition;
}

std::optional<std::vector<SoundParameterDefinition>> decodeRows(ByteView document) {
    const std::string_view text(reinterpret_cast<const char*>(document.data()), document.size());
    const nlohmann::json root = JSONCoding::decodeDocument(text);
    if (!root.is_object() || JSONCoding::requiredInteger(root, "version") != kSupportedVersion) {
        return std::nullopt;
    }
    const nlohmann::json& parameters = JSONCoding::required(root, "parameters");
    if (!parameters.is_array()) {
        return std::nullopt;
    }
    std::vector<SoundParameterDefinition> rows;
    rows.reserve(parameters.size());
    for (const nlohmann::json& row : parameters) {
        std::optional<SoundParameterDefinition> definition = decodeRow(row);
        if (!definition) {
            return std::nullopt;
        }
        rows.push_back(std::move(*definition));
    }
    return rows;
}

} // namespace

std::string SoundParameterDefinition::id() const {
    return schema + ":" + std::to_string(bitOffset);
}

std::string SoundParameterDefinition::key() const {
    return prefix + id();
}

bool SoundParameterDefinition::editable() const {
    if (schema.starts_with(kEffectSchemaPrefix)) {
        return true;
    }
    const std::string lower = lowercased(label);
    if (std::any_of(kResourceWords.begin(), kResourceWords.end(),
                    [&](std::string_view word) { return contains(lower, word); })) {
        return false;
    }
    if (contains(lower, "drum track")) {
        return !contains(lower, "program") && !contains(lower, "pattern");
    }
    return true;
}

bool SoundParameterDefinition::listedAmongCommonRows(bool combi) const {
    if (combi && bitOffset >= kTimbreAreaBit && !isListedTimbreRow(*this)) {
        return false;
    }
    return !overlapsReservedField(*this) && label.find(kEffectTypeLabelWord) == std::string::npos &&
           label != kNameLabel;
}

std::int64_t SoundParameterDefinition::value(ByteView record) const {
    return readField(record, fieldStart(*this, baseBit, record.size()), width, minimum < 0);
}

void SoundParameterDefinition::applying(std::int64_t value, std::span<std::uint8_t> record) const {
    write(check(*this, baseBit, editable(), value, record.size()), width, value, record);
}

std::int64_t SoundParameterDefinition::check(const SoundParameterDefinition& row, std::int64_t baseBit,
                                             bool editable, std::int64_t value, std::size_t recordBytes) {
    require(editable && value >= row.minimum && value <= row.maximum);
    const std::int64_t start = fieldStart(row, baseBit, recordBytes);
    require(fitsWidth(value, row.width, row.minimum < 0));
    return start;
}

std::int64_t SoundParameterTable::Group::check(std::uint32_t index, std::int64_t baseBit, std::int64_t value,
                                               std::size_t recordBytes) const {
    // The same tests in the same order as SoundParameterDefinition::check on the row itself.
    const Field& field = fields[index];
    require((field.flags & kEditable) != 0 && value >= field.minimum && value <= field.maximum);
    const std::int64_t width = field.width;
    require(width >= 1 && width <= kWidestField);
    std::int64_t start = 0;
    require(!__builtin_add_overflow(baseBit, field.bitOffset, &start) && start >= 0);
    require(start <= static_cast<std::int64_t>(recordBytes) * kBitsPerByte - width);
    require(fitsWidth(value, width, field.minimum < 0));
    return start;
}

void SoundParameterDefinition::write(std::int64_t startBit, std::int64_t width, std::int64_t value,
                                     std::span<std::uint8_t> record) {
    // check() placed the field inside the record, so its start is not negative: the byte and the shift
    // come from unsigned arithmetic, without the corrections a signed division needs, and the bytes the
    // field touches are counted once. A list of thousands of changes writes here for each.
    const auto start = static_cast<std::uint64_t>(startBit);
    const auto first = static_cast<std::size_t>(start / kBitsPerByte);
    const auto shift = static_cast<unsigned>(start % kBitsPerByte);
    const std::uint64_t fieldMask = ((std::uint64_t{1} << width) - 1) << shift;
    const std::uint64_t bits = (static_cast<std::uint64_t>(value) << shift) & fieldMask;
    const std::size_t touched = touchedBytes(shift, width);
    for (std::size_t byte = 0; byte < touched; ++byte) {
        const auto position = kBitsPerByte * static_cast<std::int64_t>(byte);
        const auto mask = static_cast<std::uint8_t>(fieldMask >> position);
        record[first + byte] = static_cast<std::uint8_t>((record[first + byte] & ~mask) |
                                                         static_cast<std::uint8_t>(bits >> position));
    }
}

SoundParameterTable SoundParameterTable::decode(ByteView document) {
    std::optional<std::vector<SoundParameterDefinition>> rows;
    try {
        rows = decodeRows(document);
    } catch (const nlohmann::json::exception&) {
        // A document that does not decode is no table at all; the catalog then offers no parameters.
        return {};
    } catch (const JSONDocumentError&) {
        return {};
    }
    SoundParameterTable table;
    if (!rows) {
        return table;
    }
    std::map<std::string, std::unordered_map<std::int64_t, std::uint32_t>, std::less<>> lastAtOffset;
    for (SoundParameterDefinition& row : *rows) {
        Group& group = table.groups_[row.schema];
        const auto index = static_cast<std::uint32_t>(group.rows.size());
        const bool usableWidth = row.width >= 1 && row.width <= kWidestField;
        group.fields.push_back(
            {row.bitOffset, row.minimum, row.maximum, Group::kNoRow,
             static_cast<std::uint8_t>(usableWidth ? row.width : 0),
             static_cast<std::uint8_t>((row.editable() ? kEditable : 0) |
                                       (row.listedAmongCommonRows(false) ? kListedInProgram : 0) |
                                       (row.listedAmongCommonRows(true) ? kListedInCombi : 0))});
        auto& last = lastAtOffset[row.schema];
        const auto [previous, first] = last.try_emplace(row.bitOffset, index);
        if (first) {
            group.setFirstAt(row.bitOffset, index);
        } else {
            group.fields[previous->second].nextAtOffset = index;
            previous->second = index;
        }
        group.rows.push_back(std::move(row));
    }
    return table;
}

void SoundParameterTable::Group::setFirstAt(std::int64_t bitOffset, std::uint32_t index) {
    if (bitOffset < 0 || bitOffset >= kDenseOffsets) {
        sparseFirstAt.emplace(bitOffset, index);
        return;
    }
    const auto slot = static_cast<std::size_t>(bitOffset);
    if (denseFirstAt.size() <= slot) {
        denseFirstAt.resize(slot + 1, kNoRow);
    }
    denseFirstAt[slot] = index;
}

std::uint32_t SoundParameterTable::Group::sparseFirstAtOrNone(std::int64_t bitOffset) const {
    const auto found = sparseFirstAt.find(bitOffset);
    return found == sparseFirstAt.end() ? kNoRow : found->second;
}

const std::vector<SoundParameterDefinition>& SoundParameterTable::rows(std::string_view schema) const {
    static const std::vector<SoundParameterDefinition> none;
    const Group* found = group(schema);
    return found ? found->rows : none;
}

bool SoundParameterTable::Group::listedAmongCommonRows(std::uint32_t index, bool combi) const {
    return (fields[index].flags & (combi ? kListedInCombi : kListedInProgram)) != 0;
}

const SoundParameterTable::Group* SoundParameterTable::group(std::string_view schema) const {
    const auto found = groups_.find(schema);
    return found == groups_.end() ? nullptr : &found->second;
}

} // namespace tessaro
