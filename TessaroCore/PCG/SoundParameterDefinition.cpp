#include "PCG/SoundParameterDefinition.h"

#include "PCG/SoundEditError.h"
#include "Support/JSONCoding.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>

namespace tessaro {

namespace {

constexpr std::int64_t kWidestField = 24;
constexpr std::int64_t kSupportedVersion = 1;
constexpr std::int64_t kBitsPerByte = 8;

// Label words of rows that select a sound resource; such rows are shown, never written. Tested in order.
constexpr std::array<std::string_view, 10> kResourceWords{
    "bank uuid", "ms type",  "ms number", "multisample",   "oscillator mode",
    "algorithm", "drum kit", "drumkit",   "wave sequence", "pcm"};
constexpr std::string_view kEffectSchemaPrefix = "effect/";

void require(bool condition) {
    if (!condition) {
        throw SoundEditError::invalidSettings();
    }
}

std::string lowercased(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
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

std::int64_t readField(ByteView record, std::int64_t start, std::int64_t width, bool isSigned) {
    std::int64_t value = 0;
    for (std::int64_t i = 0; i < width; ++i) {
        const std::int64_t bit = start + i;
        if ((record[static_cast<std::size_t>(bit / kBitsPerByte)] >> (bit % kBitsPerByte)) & 1) {
            value |= std::int64_t{1} << i;
        }
    }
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

std::int64_t SoundParameterDefinition::value(ByteView record) const {
    return readField(record, fieldStart(*this, baseBit, record.size()), width, minimum < 0);
}

void SoundParameterDefinition::applying(std::int64_t value, std::span<std::uint8_t> record) const {
    check(*this, baseBit, editable(), value, record.size());
    write(*this, baseBit, value, record);
}

void SoundParameterDefinition::check(const SoundParameterDefinition& row, std::int64_t baseBit, bool editable,
                                     std::int64_t value, std::size_t recordBytes) {
    require(editable && value >= row.minimum && value <= row.maximum);
    fieldStart(row, baseBit, recordBytes);
    require(fitsWidth(value, row.width, row.minimum < 0));
}

void SoundParameterDefinition::write(const SoundParameterDefinition& row, std::int64_t baseBit,
                                     std::int64_t value, std::span<std::uint8_t> record) {
    const std::int64_t start = fieldStart(row, baseBit, record.size());
    for (std::int64_t i = 0; i < row.width; ++i) {
        const std::int64_t bit = start + i;
        std::uint8_t& byte = record[static_cast<std::size_t>(bit / kBitsPerByte)];
        const auto mask = static_cast<std::uint8_t>(1U << (bit % kBitsPerByte));
        byte = ((value >> i) & 1) ? static_cast<std::uint8_t>(byte | mask)
                                  : static_cast<std::uint8_t>(byte & ~mask);
    }
}

SoundParameterTable SoundParameterTable::decode(ByteView document) {
    std::optional<std::vector<SoundParameterDefinition>> rows;
    try {
        rows = decodeRows(document);
    } catch (const nlohmann::json::exception&) {
        // A document that does not decode is no table at all; the catalog then offers no parameters.
        return {};
    }
    SoundParameterTable table;
    if (!rows) {
        return table;
    }
    for (SoundParameterDefinition& row : *rows) {
        Group& group = table.groups_[row.schema];
        const auto index = static_cast<std::uint32_t>(group.rows.size());
        group.editable.push_back(row.editable());
        group.rowsAtOffset[row.bitOffset].push_back(index);
        group.rows.push_back(std::move(row));
    }
    return table;
}

const std::vector<SoundParameterDefinition>& SoundParameterTable::rows(std::string_view schema) const {
    static const std::vector<SoundParameterDefinition> none;
    const Group* found = group(schema);
    return found ? found->rows : none;
}

const SoundParameterTable::Group* SoundParameterTable::group(std::string_view schema) const {
    const auto found = groups_.find(schema);
    return found == groups_.end() ? nullptr : &found->second;
}

} // namespace tessaro
