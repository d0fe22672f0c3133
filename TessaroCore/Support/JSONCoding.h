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
#include <type_traits>
#include <utility>
#include <vector>

// How every stored document is written and read: keys sorted (nlohmann::json keeps objects in a sorted
// map), absent optionals left out, null read as a missing member, unknown members ignored, identifiers as
// upper-case hyphenated text, byte buffers as Base64. The documents of outside files are read through a
// shape (JSONShape.h) that keeps only what their readers use; what fails there is a JSONDocumentError
// naming the member at fault. The record readers below fail with nlohmann::json exceptions, which
// decoded() turns into that error.
namespace tessaro {

// A JSON document refused: too deep, not JSON at all, a member missing or of the wrong form, or more in it
// than its format allows. The member is its path from the document's top ("sources[3].combiVariant"),
// empty for the document itself; it names only members the reader knows.
class JSONDocumentError : public FileContentError {
public:
    enum class Case { nestedTooDeeply, malformed, invalidMember, tooLarge };

    explicit JSONDocumentError(Case errorCase, std::string member = {});

    static JSONDocumentError invalidMember(std::string member) {
        return JSONDocumentError(Case::invalidMember, std::move(member));
    }
    static JSONDocumentError tooLarge(std::string member) {
        return JSONDocumentError(Case::tooLarge, std::move(member));
    }

    Case errorCase() const noexcept { return case_; }
    const std::string& member() const noexcept { return member_; }
    bool operator==(const JSONDocumentError& other) const noexcept {
        return case_ == other.case_ && member_ == other.member_;
    }

protected:
    std::string describeInFile(const std::string& fileName) const override;

private:
    Case case_;
    std::string member_;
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

// Parses a document whole, for the program's own resources and small texts of its own making; malformed
// text fails with JSONDocumentError malformed, too deep a document with nestedTooDeeply before any of it is
// parsed (naming `file` when one is given). Documents of outside files are read through their shapes
// (JSONShape.h) instead.
nlohmann::json decodeDocument(std::string_view text);
nlohmann::json decodeDocument(std::string_view text, const std::filesystem::path& file);

// The path of element `index` of the list at `member`, and of `key` inside `member`, as
// JSONDocumentError names members.
std::string elementPath(std::string_view member, std::size_t index);
std::string memberPath(std::string_view member, std::string_view key);

// The record `value` holds, for the member at `member` of a document (empty: the document itself). A
// nlohmann::json failure of its reading becomes JSONDocumentError invalidMember, naming the member inside
// it where the reading went through the helpers below; other errors pass unchanged.
template <typename T>
T decoded(const nlohmann::json& value, std::string_view member);

// A wrong value as a refusal's message shows it: its kind and the first few dozen characters of its
// text. Bounded in time and memory whatever the value holds (no recursion into nested values).
std::string describe(const nlohmann::json& value);

// The helpers below note the key of a member (and the index of a list's element) whose reading fails, so
// that decoded() can name it; the failure itself passes on as it is.
namespace detail {
void noteFailedMember(std::string_view key);
void noteFailedElement(std::size_t index);
void forgetFailedMembers();
// The path of the member at fault: `member` followed by the noted keys and indices, outermost first.
// Forgets them.
std::string failedMemberPath(std::string_view member);
} // namespace detail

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
struct IsList : std::false_type {};
template <typename T>
struct IsList<std::vector<T>> : std::true_type {};

// `value` as a T; a list element by element, so that a failing element's place is noted.
template <typename T>
T valueAs(const nlohmann::json& value) {
    if constexpr (IsList<T>::value) {
        if (!value.is_array()) {
            return value.get<T>(); // fails as the library fails on it
        }
        T list;
        list.reserve(value.size());
        for (std::size_t index = 0; index < value.size(); ++index) {
            try {
                list.push_back(valueAs<typename T::value_type>(value[index]));
            } catch (const nlohmann::json::exception&) {
                detail::noteFailedElement(index);
                throw;
            }
        }
        return list;
    } else {
        return value.get<T>();
    }
}

template <typename T>
T requiredValue(const nlohmann::json& object, std::string_view key) {
    const nlohmann::json& member = required(object, key);
    try {
        return valueAs<T>(member);
    } catch (const nlohmann::json::exception&) {
        detail::noteFailedMember(key);
        throw;
    }
}

template <typename T>
std::optional<T> optionalValue(const nlohmann::json& object, std::string_view key) {
    const nlohmann::json* member = optionalMember(object, key);
    if (member == nullptr) {
        return std::nullopt;
    }
    try {
        return std::optional<T>(valueAs<T>(*member));
    } catch (const nlohmann::json::exception&) {
        detail::noteFailedMember(key);
        throw;
    }
}

// Runs `use` on each element of the list member `key` of `object`, which is required: a failing element's
// place and the member are noted for readingDocument() and decoded() to name.
template <typename Use>
void forEachElement(const nlohmann::json& object, std::string_view key, Use&& use) {
    const nlohmann::json& list = required(object, key);
    try {
        if (!list.is_array()) {
            throw nlohmann::json::type_error::create(302, "expected a list", &list);
        }
        for (std::size_t index = 0; index < list.size(); ++index) {
            try {
                use(list[index]);
            } catch (const nlohmann::json::exception&) {
                detail::noteFailedElement(index);
                throw;
            }
        }
    } catch (const nlohmann::json::exception&) {
        detail::noteFailedMember(key);
        throw;
    }
}

// A list member that may be missing (or null) in older documents: an empty list then.
template <typename T>
std::vector<T> listOrEmpty(const nlohmann::json& object, std::string_view key) {
    return optionalValue<std::vector<T>>(object, key).value_or(std::vector<T>{});
}

// Runs `read` over a document's tree: a nlohmann::json failure becomes JSONDocumentError invalidMember
// naming the member the helpers noted (nothing noted: the document itself).
template <typename Read>
decltype(auto) readingDocument(Read&& read) {
    detail::forgetFailedMembers();
    try {
        return std::forward<Read>(read)();
    } catch (const nlohmann::json::exception&) {
        throw JSONDocumentError::invalidMember(detail::failedMemberPath({}));
    }
}

template <typename T>
T decoded(const nlohmann::json& value, std::string_view member) {
    detail::forgetFailedMembers();
    try {
        return valueAs<T>(value);
    } catch (const nlohmann::json::exception&) {
        throw JSONDocumentError::invalidMember(detail::failedMemberPath(member));
    }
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
