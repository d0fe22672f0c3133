#pragma once

#include "Support/Bytes.h"
#include "Support/Error.h"
#include "Support/UUID.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// How every stored document is written and read: keys sorted (nlohmann::json keeps objects in a sorted
// map), absent optionals left out, null read as a missing member, unknown members ignored, identifiers as
// upper-case hyphenated text, byte buffers as Base64. Decoding failures are nlohmann::json exceptions,
// apart from a document nested too deeply, which is refused before it is parsed (JSONDocumentError).
namespace tessaro {

// A JSON document refused before any tree of it is built.
class JSONDocumentError : public FileContentError {
public:
    enum class Case { nestedTooDeeply };

    explicit JSONDocumentError(Case errorCase);

    Case errorCase() const noexcept { return case_; }
    bool operator==(const JSONDocumentError& other) const noexcept { return case_ == other.case_; }

protected:
    std::string describeInFile(const std::string& fileName) const override;

private:
    Case case_;
};

void to_json(nlohmann::json& json, const UUID& uuid);
void from_json(const nlohmann::json& json, UUID& uuid); // either case accepted

namespace JSONCoding {

// The document as stored: pretty-printed with two-space indentation and sorted keys.
std::string encodeDocument(const nlohmann::json& document);
// The deepest nesting of lists and objects a document may have. The deepest document the program writes
// (a project's sound edits inside their list inside the document) stays below a dozen levels; the room
// above that is for older and future forms. Reading and describing values recurse once per level, so
// without this bound a small hostile file (a few hundred kilobytes of "[") would exhaust the stack, and
// the trees the library builds on the way take tens of times the file's size.
inline constexpr std::size_t kMaximumNesting = 64;

// Refuses `text` when its lists and objects nest deeper than kMaximumNesting (nestedTooDeeply), before
// anything is parsed: one pass over the text in constant memory. Brackets inside strings do not count;
// malformed text is measured as far as it goes and left to the parser to refuse.
void checkNesting(std::string_view text);

// Parses a document; malformed text fails with nlohmann::json::parse_error, too deep a document with
// JSONDocumentError (naming `file` when one is given) before any of it is parsed.
nlohmann::json decodeDocument(std::string_view text);
nlohmann::json decodeDocument(std::string_view text, const std::filesystem::path& file);

// A wrong value as a refusal's message shows it: its kind and the first few dozen characters of its
// text. Bounded in time and memory whatever the value holds (no recursion into nested values).
std::string describe(const nlohmann::json& value);

// A member that must be present and not null; fails with nlohmann::json::out_of_range otherwise.
const nlohmann::json& required(const nlohmann::json& object, std::string_view key);
// A member, or null when it is missing or null.
const nlohmann::json* optionalMember(const nlohmann::json& object, std::string_view key);

// A JSON integer as a signed 64-bit number. A fraction, a non-number or an unsigned value above the
// signed range fails instead of being cut or wrapped into another value.
std::int64_t integer(const nlohmann::json& value);
std::int64_t requiredInteger(const nlohmann::json& object, std::string_view key);
std::optional<std::int64_t> optionalInteger(const nlohmann::json& object, std::string_view key);
std::vector<std::int64_t> integerList(const nlohmann::json& value);

// Byte buffers are Base64 text (standard alphabet with padding); anything else fails to decode.
nlohmann::json encodeBytes(ByteView bytes);
Bytes decodeBytes(const nlohmann::json& value);
Bytes requiredBytes(const nlohmann::json& object, std::string_view key);
std::optional<Bytes> optionalBytes(const nlohmann::json& object, std::string_view key);

// Values with their own to_json/from_json (texts, booleans, records, lists of records). Integers go
// through the integer functions above instead, which refuse values that would change on the way.
template <typename T>
T requiredValue(const nlohmann::json& object, std::string_view key) {
    return required(object, key).get<T>();
}

template <typename T>
std::optional<T> optionalValue(const nlohmann::json& object, std::string_view key) {
    const nlohmann::json* member = optionalMember(object, key);
    return member == nullptr ? std::nullopt : std::optional<T>(member->get<T>());
}

// A list member that may be missing (or null) in older documents: an empty list then.
template <typename T>
std::vector<T> listOrEmpty(const nlohmann::json& object, std::string_view key) {
    const nlohmann::json* member = optionalMember(object, key);
    return member == nullptr ? std::vector<T>{} : member->get<std::vector<T>>();
}

// Writes the member only when the value is present.
template <typename T>
void putOptional(nlohmann::json& object, std::string_view key, const std::optional<T>& value) {
    if (value) {
        object[std::string(key)] = *value;
    }
}

} // namespace JSONCoding

} // namespace tessaro
