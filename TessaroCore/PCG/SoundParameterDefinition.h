#pragma once

#include "Support/Bytes.h"

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tessaro {

// One row of the parameter table, made concrete for one place in a program or combi record: a bit field
// of `width` bits whose bit i lies at record bit baseBit + bitOffset + i (bit p of a record is bit p mod 8
// of byte p div 8, bit 0 the least significant), so fields are little-endian across bytes and may start
// at any bit. A negative minimum makes the field signed (two's complement).
struct SoundParameterDefinition {
    std::string schema; // the group of rows: "hd1", "exiCommon", "combi", "engine/<n>" or "effect/<n>"
    std::string label;  // "Group · Parameter"; drives editable() and the catalog's filters
    std::int64_t bitOffset = 0;
    std::int64_t width = 0; // 1–24 in a usable row
    std::int64_t minimum = 0;
    std::int64_t maximum = 0;
    std::string meaning{};    // free text for the user; never interpreted
    std::int64_t baseBit = 0; // where bitOffset counts from; 0 in the table
    // Tells engines and effect slots apart in keys ("exi0/", "fx3/"); empty in the table.
    std::string prefix{};

    // schema + ":" + bitOffset: names the row wherever it is used.
    std::string id() const;
    // prefix + id(): what stored parameter changes refer to.
    std::string key() const;
    // Effect rows always; other rows unless their label names a sound resource (bank, multisample, drum
    // kit, wave sequence, PCM …), a drum-track program or a drum-track pattern. Rows that are not editable
    // are shown but never written.
    bool editable() const;
    // Whether the catalog lists the row among the common rows of a record (a combi when `combi`, else a
    // program): not the name, no effect-type selector, nothing overlapping a field the common settings
    // edit themselves (tempo, master returns and volume, the KARMA switches, effect types and switches)
    // and, in a combi, of the timbre area only timbre bytes 15 and 16 as whole bytes.
    bool listedAmongCommonRows(bool combi) const;

    // The field's value in `record`. SoundEditError invalidSettings for a width outside 1–24 or a field
    // that does not lie inside the record.
    std::int64_t value(ByteView record) const;
    // Writes `value` into the field; every other bit keeps its value. SoundEditError invalidSettings, with
    // the record untouched, for a row that is not editable, a value outside minimum–maximum or one that
    // does not fit the field's width (a malformed row), and the failures of value().
    void applying(std::int64_t value, std::span<std::uint8_t> record) const;

    // applying() in two steps for table row `row` placed at `baseBit`, its editability already known, so
    // that a caller walking the table can check a whole list before writing any of it without making
    // rows concrete: check() refuses as applying() does and gives the field's first record bit; write()
    // writes a value check() accepted there.
    static std::int64_t check(const SoundParameterDefinition& row, std::int64_t baseBit, bool editable,
                              std::int64_t value, std::size_t recordBytes);
    static void write(std::int64_t startBit, std::int64_t width, std::int64_t value,
                      std::span<std::uint8_t> record);

    bool operator==(const SoundParameterDefinition&) const = default;
};

// The rows of a parameter document grouped by schema, each group in document order. The table is data
// supplied with the application and is not checked beyond its shape: a row breaking its own invariants
// is refused when it is written.
class SoundParameterTable {
public:
    // The document's rows: a JSON object with "version" 1 and "parameters", an array of rows each with
    // "schema", "label", "bitOffset", "width", "minimum", "maximum" and "meaning" (other keys ignored).
    // Any failure to read it, a row of another shape or another version gives the empty table; nothing is
    // reported.
    static SoundParameterTable decode(ByteView document);

    bool empty() const noexcept { return groups_.empty(); }
    // The rows of `schema` in document order; empty for an unknown schema.
    const std::vector<SoundParameterDefinition>& rows(std::string_view schema) const;

    // Rows of one schema with what finding and writing them needs precomputed, so that thousands of
    // changes are written without building an index each time: each row's editability and listing among
    // common rows, and the rows at each bit offset in document order (the first, then a chain).
    struct Group {
        static constexpr std::uint32_t kNoRow = 0xFFFFFFFF;

        // What checking and writing a row needs, apart from its texts: a list of thousands of changes
        // walks these 32 bytes per row instead of the full rows, several times larger, and stays in the
        // processor's caches when other work competes for them.
        struct Field {
            std::int64_t bitOffset = 0;
            std::int64_t minimum = 0;
            std::int64_t maximum = 0;
            std::uint32_t nextAtOffset = kNoRow; // the next row at the same bit offset, or kNoRow
            std::uint8_t width = 0; // the row's width where it is 1–24, else 0, which check() refuses alike
            std::uint8_t flags = 0; // editable, listed among a program's and among a combi's common rows
        };

        std::vector<SoundParameterDefinition> rows;
        std::vector<Field> fields; // one for each row, in the same order

        bool listedAmongCommonRows(std::uint32_t index, bool combi) const;
        // The first row at `bitOffset`, or kNoRow.
        std::uint32_t firstAt(std::int64_t bitOffset) const {
            if (bitOffset >= 0 && bitOffset < static_cast<std::int64_t>(denseFirstAt.size())) [[likely]] {
                return denseFirstAt[static_cast<std::size_t>(bitOffset)];
            }
            return sparseFirstAtOrNone(bitOffset);
        }
        void setFirstAt(std::int64_t bitOffset, std::uint32_t index);
        // SoundParameterDefinition::check() for row `index` placed at `baseBit`, on its field alone.
        std::int64_t check(std::uint32_t index, std::int64_t baseBit, std::int64_t value,
                           std::size_t recordBytes) const;

    private:
        std::uint32_t sparseFirstAtOrNone(std::int64_t bitOffset) const;

        // Offsets inside a combi record are looked up directly; others, which never fit a record, by hash.
        static constexpr std::int64_t kDenseOffsets = 7810 * 8;
        std::vector<std::uint32_t> denseFirstAt;
        std::unordered_map<std::int64_t, std::uint32_t> sparseFirstAt;
    };
    const Group* group(std::string_view schema) const;

private:
    std::map<std::string, Group, std::less<>> groups_;
};

} // namespace tessaro
