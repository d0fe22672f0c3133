#include "PCG/SoundParameterCatalog.h"

#include "PCG/SoundEditError.h"
#include "Support/CoreResources.h"
#include "Support/Files.h"
#include "Support/TaskLocal.h"

#include <algorithm>
#include <bit>
#include <bitset>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

namespace tessaro::SoundParameterCatalog {

// Every block lies inside the record: the first type byte has its 64 parameter bytes before it.
static_assert(effectTypeOffsets[0] >= kEffectParameterBytes);

namespace {

constexpr std::string_view kTableFileName = "ParameterDefinitions.json";
constexpr std::size_t kMaximumTableBytes = 64 * 1024 * 1024; // far above any table of one instrument
constexpr std::int64_t kBitsPerByte = 8;

constexpr std::string_view kProgramSchema = "hd1";
constexpr std::string_view kEXiProgramSchema = "exiCommon";
constexpr std::string_view kCombiSchema = "combi";
constexpr std::string_view kEffectSchemaPrefix = "effect/";
constexpr std::string_view kEngineSchemaPrefix = "engine/";
constexpr std::string_view kEffectKeyPrefix = "fx";
constexpr std::string_view kEngineKeyPrefix = "exi";

// Program record: the oscillator mode selects the common schema; an EXi program has two engines whose
// parameter blocks follow their type bytes.
constexpr std::size_t kOscillatorModeOffset = 2558;
constexpr std::uint8_t kOscillatorModeMask = 0x07;
constexpr std::uint8_t kEXiMode = 3;
constexpr std::size_t kEngines = 2;
constexpr std::size_t kEngineTypeOffset = 2857;
constexpr std::size_t kEngineParametersOffset = 2908;
constexpr std::size_t kEngineBytes = 1052;

constexpr std::size_t kWordBytes = 8; // keys are read a word at a time where they are this long

// Decimal text as the keys write it: digits without leading zeros, a minus sign before a non-zero value.
// Parsed by hand into an out-parameter and inlined: it runs once for every change of lists up to 8,192
// long, where a call and an optional result cost more than the parsing.
[[gnu::always_inline]] inline bool canonicalNumber(std::string_view text, std::int64_t& value) {
    const bool negative = text.starts_with('-');
    const std::string_view digits = negative ? text.substr(1) : text;
    if (digits.empty() || (digits.size() > 1 && digits.front() == '0') || (negative && digits == "0")) {
        return false;
    }
    std::int64_t parsed = 0;
    for (const char digit : digits) {
        if (digit < '0' || digit > '9' || parsed > (std::numeric_limits<std::int64_t>::max() - 9) / 10) {
            return false;
        }
        parsed = parsed * 10 + (digit - '0');
    }
    value = negative ? -parsed : parsed;
    return true;
}

// The decimal digits a key ends in, read at once from its last eight bytes: each byte is classified and
// the digits are converted with a few multiplications, where a walk back byte by byte mispredicts the
// run's end on every key. Only for keys of at least eight bytes that end in fewer than eight digits;
// elsewhere it returns false and the caller walks instead.
[[gnu::always_inline]] inline bool trailingDigitsAtOnce(std::string_view key, std::size_t& digits,
                                                        std::int64_t& value) {
    if constexpr (std::endian::native != std::endian::little) {
        return false;
    }
    if (key.size() < kWordBytes) {
        return false;
    }
    constexpr std::uint64_t kEachByte = 0x0101010101010101;
    std::uint64_t word = 0;
    std::memcpy(&word, key.data() + (key.size() - kWordBytes), kWordBytes);
    // A byte is a digit when its high half is 3 and its low half below 10; no sum here carries into the
    // next byte, so each byte is judged on its own.
    const std::uint64_t low = word & (0x0F * kEachByte);
    const std::uint64_t notDigit =
        ((word & (0xF0 * kEachByte)) ^ (0x30 * kEachByte)) | ((low + 0x06 * kEachByte) & (0xF0 * kEachByte));
    const std::uint64_t nonZero =
        (((notDigit & (0x7F * kEachByte)) + 0x7F * kEachByte) | notDigit) & (0x80 * kEachByte);
    if (nonZero == 0) {
        return false; // eight digits or more
    }
    digits = static_cast<std::size_t>(std::countl_zero(nonZero)) / kWordBytes;
    if (digits == 0) {
        value = 0;
        return true;
    }
    // The digits fill the top bytes; with the bytes below them cleared they read as eight digits with
    // leading zeros, combined in pairs, then fours, then all eight.
    std::uint64_t number = low & (~std::uint64_t{0} << (kWordBytes * (kWordBytes - digits)));
    number = (number * (10 * 0x100 + 1)) >> 8;
    number = ((number & 0x00FF00FF00FF00FF) * (100 * 0x10000 + 1)) >> 16;
    number = ((number & 0x0000FFFF0000FFFF) * (10000 * 0x100000000 + 1)) >> 32;
    value = static_cast<std::int64_t>(number);
    return true;
}

// Splits a key at its last ':' into the text naming the place and the bit offset after it, which must be a
// decimal number as canonicalNumber reads it. The digits are read from the key's end, at once where
// trailingDigitsAtOnce can, else in one walk back; only a number too long for that walk to read safely is
// read again.
[[gnu::always_inline]] inline bool splitKey(std::string_view key, std::string_view& head,
                                            std::int64_t& bitOffset) {
    constexpr std::size_t kSafeDigits = 18; // any number of this many digits fits std::int64_t
    std::size_t digits = 0;
    std::int64_t value = 0;
    if (!trailingDigitsAtOnce(key, digits, value)) {
        std::size_t first = key.size();
        std::int64_t scale = 1;
        while (first > 0 && key[first - 1] >= '0' && key[first - 1] <= '9') {
            if (key.size() - first < kSafeDigits) {
                value += (key[first - 1] - '0') * scale;
                scale *= 10;
            }
            --first;
        }
        digits = key.size() - first;
    }
    const std::size_t start = key.size() - digits;
    std::size_t colon = start;
    const bool negative = colon > 0 && key[colon - 1] == '-';
    if (negative) {
        --colon;
    }
    if (colon == 0 || key[colon - 1] != ':') {
        return false;
    }
    --colon;
    if (digits > kSafeDigits) {
        if (!canonicalNumber(key.substr(colon + 1), bitOffset)) {
            return false;
        }
    } else {
        if (digits == 0 || (digits > 1 && key[start] == '0') || (negative && value == 0)) {
            return false;
        }
        bitOffset = negative ? -value : value;
    }
    head = key.substr(0, colon);
    return true;
}

// `text` is `prefix` followed by the decimal `number` exactly.
bool namesNumber(std::string_view text, std::string_view prefix, std::int64_t number) {
    std::int64_t value = 0;
    return text.starts_with(prefix) && canonicalNumber(text.substr(prefix.size()), value) && value == number;
}

// Keys are short: comparing them in line beats a call to memcmp for each of thousands.
bool sameText(std::string_view first, std::string_view second) {
    if (first.size() != second.size()) {
        return false;
    }
    for (std::size_t i = 0; i < first.size(); ++i) {
        if (first[i] != second[i]) {
            return false;
        }
    }
    return true;
}

bool isRecordSize(std::size_t size) {
    return size == kProgramRecordBytes || size == kCombiRecordBytes;
}

// One place of definitions in a record: a schema's rows, where they start and how keys name them.
struct Place {
    const SoundParameterTable::Group* group = nullptr;
    std::int64_t baseBit = 0;
    bool common = false; // the common rows' filters apply
};

// What a record offers as it stands: its common schema, engines and effect types, read once before
// anything is written.
class RecordPlaces {
public:
    RecordPlaces(ByteView record, const SoundParameterTable& table) : table_(table) {
        usable_ = isRecordSize(record.size());
        if (!usable_) {
            return;
        }
        combi_ = record.size() == kCombiRecordBytes;
        exi_ = !combi_ && (record[kOscillatorModeOffset] & kOscillatorModeMask) == kEXiMode;
        commonSchema_ = combi_ ? kCombiSchema : (exi_ ? kEXiProgramSchema : kProgramSchema);
        commonGroup_ = table.group(commonSchema_);
        if (commonSchema_.size() < kWordBytes) {
            std::array<std::uint8_t, kWordBytes> mask{};
            std::fill_n(mask.begin(), commonSchema_.size(), 0xFF);
            std::memcpy(&commonWord_, commonSchema_.data(), commonSchema_.size());
            std::memcpy(&commonMask_, mask.data(), kWordBytes);
        }
        for (std::size_t slot = 0; slot < effectTypes_.size(); ++slot) {
            effectTypes_[slot] = record[effectTypeOffsets[slot]];
        }
        for (std::size_t engine = 0; engine < kEngines; ++engine) {
            engineTypes_[engine] = record[kEngineTypeOffset + kEngineBytes * engine];
        }
    }

    bool usable() const noexcept { return usable_; }
    bool combi() const noexcept { return combi_; }
    bool exi() const noexcept { return exi_; }

    Place common() const { return {commonGroup_, 0, true}; }

    Place effect(std::size_t slot) const {
        const std::string schema = std::string(kEffectSchemaPrefix) + std::to_string(effectTypes_[slot]);
        return {table_.group(schema), effectBaseBit(slot), false};
    }

    Place engine(std::size_t engine) const {
        const std::string schema = std::string(kEngineSchemaPrefix) + std::to_string(engineTypes_[engine]);
        return {table_.group(schema), engineBaseBit(engine), false};
    }

    // The place `head`, the text of `key` before its last ':', names, if the record has it.
    std::optional<Place> place(std::string_view key, std::string_view head, std::size_t& context) const {
        if (namesCommon(key, head)) {
            context = 0;
            return common();
        }
        if (head.starts_with(kEffectKeyPrefix)) {
            const std::size_t slash = head.find('/');
            std::int64_t slot = 0;
            if (slash == std::string_view::npos ||
                !canonicalNumber(head.substr(kEffectKeyPrefix.size(), slash - kEffectKeyPrefix.size()),
                                 slot) ||
                slot < 0 || slot >= kEffectSlotCount) {
                return std::nullopt;
            }
            const auto index = static_cast<std::size_t>(slot);
            const std::string_view schema = head.substr(slash + 1);
            if (!namesNumber(schema, kEffectSchemaPrefix, effectTypes_[index])) {
                return std::nullopt;
            }
            context = 1 + index;
            return Place{table_.group(schema), effectBaseBit(index), false};
        }
        if (exi_ && head.starts_with(kEngineKeyPrefix)) {
            const std::string_view rest = head.substr(kEngineKeyPrefix.size());
            if (rest.size() < 2 || (rest[0] != '0' && rest[0] != '1') || rest[1] != '/') {
                return std::nullopt;
            }
            const std::size_t index = rest[0] == '1' ? 1 : 0;
            const std::string_view schema = rest.substr(2);
            if (!namesNumber(schema, kEngineSchemaPrefix, engineTypes_[index])) {
                return std::nullopt;
            }
            context = 1 + kEffectSlotCount + index;
            return Place{table_.group(schema), engineBaseBit(index), false};
        }
        return std::nullopt;
    }

    static constexpr std::size_t kContexts = 1 + kEffectSlotCount + kEngines;

private:
    // Whether `head`, the start of `key`, is the common schema's name. Nearly every key of a long list
    // names it: where the key has a word to read and the name is shorter, their first bytes are compared
    // as one word, else byte by byte.
    bool namesCommon(std::string_view key, std::string_view head) const {
        if (head.size() != commonSchema_.size()) {
            return false;
        }
        if (commonMask_ != 0 && key.size() >= kWordBytes) {
            std::uint64_t word = 0;
            std::memcpy(&word, key.data(), kWordBytes);
            return (word & commonMask_) == commonWord_;
        }
        return sameText(head, commonSchema_);
    }

    static std::int64_t effectBaseBit(std::size_t slot) {
        return static_cast<std::int64_t>(effectTypeOffsets[slot] - kEffectParameterBytes) * kBitsPerByte;
    }
    static std::int64_t engineBaseBit(std::size_t engine) {
        return static_cast<std::int64_t>(kEngineParametersOffset + kEngineBytes * engine) * kBitsPerByte;
    }

    const SoundParameterTable& table_;
    bool usable_ = false;
    bool combi_ = false;
    bool exi_ = false;
    std::string_view commonSchema_;
    // The name's bytes as a word, zero past its end, and the mask of those bytes; zero for a name of a
    // word's length or more.
    std::uint64_t commonWord_ = 0;
    std::uint64_t commonMask_ = 0;
    const SoundParameterTable::Group* commonGroup_ = nullptr;
    std::array<std::uint8_t, kEffectSlotCount> effectTypes_{};
    std::array<std::uint8_t, kEngines> engineTypes_{};
};

void appendPlace(std::vector<SoundParameterDefinition>& definitions, const Place& place, bool combi,
                 const std::string& prefix) {
    if (place.group == nullptr) {
        return;
    }
    for (const SoundParameterDefinition& row : place.group->rows) {
        if (place.common && !row.listedAmongCommonRows(combi)) {
            continue;
        }
        SoundParameterDefinition definition = row;
        definition.baseBit = place.baseBit;
        definition.prefix = prefix;
        definitions.push_back(std::move(definition));
    }
}

// The first row of the place at `bitOffset` that the place lists, as its index in the group, or kNoRow.
std::uint32_t rowAt(const Place& place, std::int64_t bitOffset, bool combi) {
    if (place.group == nullptr) {
        return SoundParameterTable::Group::kNoRow;
    }
    std::uint32_t index = place.group->firstAt(bitOffset);
    while (index != SoundParameterTable::Group::kNoRow && place.common &&
           !place.group->listedAmongCommonRows(index, combi)) {
        index = place.group->fields[index].nextAtOffset;
    }
    return index;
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

SoundParameterTable loadApplicationTable() {
    const std::optional<std::filesystem::path> folder = coreResourceFolder();
    const std::optional<std::filesystem::path> file =
        folder ? findCoreResource(*folder, "", kTableFileName) : std::nullopt;
    if (!file) {
        return {};
    }
    try {
        return SoundParameterTable::decode(readWholeFile(*file, kMaximumTableBytes));
    } catch (const FileError&) {
        // An unreadable table offers no parameters, like a missing one.
        return {};
    }
}

} // namespace

Bytes effectBlock(int slot, ByteView record) {
    if (slot < 0 || slot >= kEffectSlotCount) {
        throw SoundEditError::invalidSettings();
    }
    if (!isRecordSize(record.size())) {
        throw SoundEditError::invalidSettings();
    }
    const std::size_t typeOffset = effectTypeOffsets[static_cast<std::size_t>(slot)];
    Bytes block;
    block.reserve(kEffectParameterBytes + 1);
    block.push_back(record[typeOffset]);
    const ByteView parameters = slice(record, typeOffset - kEffectParameterBytes, kEffectParameterBytes);
    block.insert(block.end(), parameters.begin(), parameters.end());
    return block;
}

namespace {

TaskLocal<const SoundParameterTable>& boundTable() {
    static TaskLocal<const SoundParameterTable> local;
    return local;
}

} // namespace

const SoundParameterTable& tables() {
    if (const SoundParameterTable* bound = boundTable().current()) {
        return *bound;
    }
    static const SoundParameterTable applicationTable = loadApplicationTable();
    return applicationTable;
}

TableBinding::TableBinding(const SoundParameterTable& table) : binding_(boundTable(), &table) {}

std::vector<SoundParameterDefinition> definitions(ByteView record, std::optional<int> effectsSlot) {
    std::vector<SoundParameterDefinition> result;
    const RecordPlaces places(record, tables());
    if (!places.usable()) {
        return result;
    }
    if (effectsSlot) {
        if (*effectsSlot >= 0 && *effectsSlot < kEffectSlotCount) {
            const auto slot = static_cast<std::size_t>(*effectsSlot);
            appendPlace(result, places.effect(slot), places.combi(),
                        std::string(kEffectKeyPrefix) + std::to_string(slot) + "/");
        }
        return result;
    }
    appendPlace(result, places.common(), places.combi(), "");
    if (places.exi()) {
        for (std::size_t engine = 0; engine < kEngines; ++engine) {
            appendPlace(result, places.engine(engine), places.combi(),
                        std::string(kEngineKeyPrefix) + std::to_string(engine) + "/");
        }
    }
    return result;
}

void apply(std::span<const SoundParameterChange> changes, std::span<std::uint8_t> record) {
    if (changes.empty()) {
        return;
    }
    const RecordPlaces places(record, tables());
    require(places.usable());
    // The changes are written into a copy, which replaces the record only once every change is resolved
    // and checked, so a refused list leaves the record as it was. The copy is the record's size, however
    // many changes there are: a list of pending writes would be larger than the record itself. A key
    // names one row of one place, so a row met twice means a key given twice.
    // Rows met are marked a byte each: testing and setting a bit of a packed list costs more for every
    // change than the bytes it saves.
    Bytes edited(record.begin(), record.end());
    std::array<std::vector<std::uint8_t>, RecordPlaces::kContexts> seenRows;
    for (const SoundParameterChange& change : changes) {
        std::string_view head;
        std::int64_t bitOffset = 0;
        require(splitKey(change.key, head, bitOffset));
        std::size_t context = 0;
        const std::optional<Place> place = places.place(change.key, head, context);
        require(place.has_value());
        const std::uint32_t index = rowAt(*place, bitOffset, places.combi());
        require(index != SoundParameterTable::Group::kNoRow);
        std::vector<std::uint8_t>& seen = seenRows[context];
        if (seen.empty()) {
            seen.resize(place->group->rows.size());
        }
        require(seen[index] == 0);
        seen[index] = 1;
        const std::int64_t startBit = place->group->check(index, place->baseBit, change.value, record.size());
        SoundParameterDefinition::write(startBit, place->group->fields[index].width, change.value, edited);
    }
    std::ranges::copy(edited, record.begin());
}

void apply(std::span<const SoundEffectOverride> overrides, std::span<std::uint8_t> record) {
    std::bitset<kEffectSlotCount> slots;
    for (const SoundEffectOverride& effectOverride : overrides) {
        const bool known = effectOverride.slot >= 0 && effectOverride.slot < kEffectSlotCount;
        require(!known || !slots.test(static_cast<std::size_t>(effectOverride.slot)));
        if (known) {
            slots.set(static_cast<std::size_t>(effectOverride.slot));
        }
    }
    if (overrides.empty()) {
        return;
    }
    require(isRecordSize(record.size()));
    for (const SoundEffectOverride& effectOverride : overrides) {
        effectOverride.validate();
        const std::size_t typeOffset = effectTypeOffsets[static_cast<std::size_t>(effectOverride.slot)];
        const Bytes& block = effectOverride.expectedBlock;
        record[typeOffset] = block[0];
        std::copy(block.begin() + 1, block.end(),
                  record.begin() + static_cast<std::ptrdiff_t>(typeOffset - kEffectParameterBytes));
    }
}

} // namespace tessaro::SoundParameterCatalog
