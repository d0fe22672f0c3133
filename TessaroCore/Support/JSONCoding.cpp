/*
 * Decodes JSON text into nlohmann values and reads typed members out of them, keeping track of
 * where a failure happened. Text passes checkNesting() before the parser, and a refusal by either
 * becomes a JSONDocumentError. The member readers throw nlohmann's own exceptions instead and,
 * while one travels outwards, note keys and indices in a list kept per thread. failedMemberPath()
 * joins that list into a path and empties it, so it has to be called on the thread that failed,
 * before another failure adds its steps.
 */
#include "Support/JSONCoding.h"

#include "Support/Base64.h"

#include <cstring>
#include <fmt/format.h>
#include <limits>

namespace tessaro {

using nlohmann::json;

namespace {

// An empty `member` means that the document as a whole is at fault.
std::string documentSentence(JSONDocumentError::Case errorCase, const std::string& member) {
    using Case = JSONDocumentError::Case;
    switch (errorCase) {
    case Case::nestedTooDeeply:
        return "Das JSON-Dokument ist zu tief verschachtelt und wird nicht gelesen.";
    case Case::malformed:
        return "Die Daten sind kein gültiges JSON-Dokument.";
    case Case::invalidMember:
        return member.empty()
                   ? "Das Dokument hat nicht das richtige Format."
                   : fmt::format("Der Eintrag „{}“ fehlt oder hat nicht das richtige Format.", member);
    case Case::tooLarge:
        return member.empty() ? "Das Dokument ist größer, als sein Format erlaubt."
                              : fmt::format("Der Eintrag „{}“ ist größer, als sein Format erlaubt.", member);
    }
    return genericErrorDescription("JSONDocumentError", static_cast<int>(errorCase));
}

} // namespace

// The base takes its sentence from `member` before member_ moves it away. Case and member are kept
// because describeInFile() builds a second sentence from them once a file is named.
JSONDocumentError::JSONDocumentError(Case errorCase, std::string member)
    : FileContentError(documentSentence(errorCase, member)), case_(errorCase), member_(std::move(member)) {}

std::string JSONDocumentError::describeInFile(const std::string& fileName) const {
    switch (case_) {
    case Case::nestedTooDeeply:
        return fmt::format("„{}“ ist zu tief verschachtelt und wird nicht gelesen.", fileName);
    case Case::malformed:
        return fmt::format("„{}“ ist kein gültiges JSON-Dokument.", fileName);
    case Case::invalidMember:
        return member_.empty()
                   ? fmt::format("„{}“ hat nicht das richtige Format.", fileName)
                   : fmt::format(
                         "„{}“ ist beschädigt: Der Eintrag „{}“ fehlt oder hat nicht das richtige Format.",
                         fileName, member_);
    case Case::tooLarge:
        return member_.empty()
                   ? fmt::format("„{}“ ist größer, als sein Format erlaubt.", fileName)
                   : fmt::format("„{}“ ist beschädigt: Der Eintrag „{}“ ist größer, als sein Format erlaubt.",
                                 fileName, member_);
    }
    return description();
}

void to_json(json& out, const UUID& uuid) { out = uuid.toString(); }

void from_json(const json& in, UUID& uuid) {
    const auto parsed = UUID::fromString(in.get<std::string>());
    if (!parsed) {
        // The same kind of exception that get() throws for a value that is no string, so callers
        // catching json::exception treat both alike.
        throw json::type_error::create(302, "not an identifier: " + JSONCoding::describe(in), &in);
    }
    uuid = *parsed;
}

namespace JSONCoding {

namespace {

// The end of the string whose opening quote lies just before `at`: the place after its closing quote, or
// `end` when it is not closed. A quote is escaped when an odd number of backslashes stands before it.
const char* afterString(const char* at, const char* end) {
    for (;;) {
        const void* quote = std::memchr(at, '"', static_cast<std::size_t>(end - at));
        if (quote == nullptr) {
            return end;
        }
        const char* closing = static_cast<const char*>(quote);
        std::size_t backslashes = 0;
        // After a\" one backslash is counted, so the quote is escaped and the search goes on;
        // after a\\" there are two, so the quote closes the string. Counting stops at `at`, which
        // is either the string's start or just after an earlier quote, so no backslash is missed.
        for (const char* before = closing; before > at && before[-1] == '\\'; --before) {
            ++backslashes;
        }
        if (backslashes % 2 == 0) {
            return closing + 1;
        }
        at = closing + 1;
    }
}

// Shown of a wrong value: enough to recognise it in a message.
constexpr std::size_t kShownCharacters = 48;

std::string shownText(const std::string& text) {
    // The cut counts bytes and may split a character. The replace handler turns the broken rest
    // into a replacement character, where dump() would otherwise throw while an error message is
    // being built.
    return json(text.substr(0, kShownCharacters)).dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string shownScalar(const json& value) {
    return value.is_string() ? shownText(value.get_ref<const std::string&>())
                             : value.dump(-1, ' ', false, json::error_handler_t::replace);
}

} // namespace

// Counts open brackets in one pass without recursion or allocation, so text nested too deeply is
// refused before a tree is built from it. It does not judge the syntax: mismatched brackets are
// left to the parser.
void checkNesting(std::string_view text) {
    const char* at = text.data();
    const char* const end = at + text.size();
    std::size_t depth = 0;
    while (at < end) {
        switch (*at++) {
        case '"':
            // Brackets inside a string are text and must not count. An unclosed string ends the
            // scan.
            at = afterString(at, end);
            break;
        case '[':
        case '{':
            // Exactly kMaximumNesting levels pass; the next one is refused.
            if (++depth > kMaximumNesting) {
                throw JSONDocumentError(JSONDocumentError::Case::nestedTooDeeply);
            }
            break;
        case ']':
        case '}':
            // A surplus closing bracket leaves the depth at 0; the unsigned count would otherwise
            // wrap round and refuse the text as too deep.
            depth -= depth > 0 ? 1 : 0;
            break;
        default:
            break;
        }
    }
}

// nlohmann::json keeps members sorted by key, so the order in which they were set does not show in
// the text.
std::string encodeDocument(const json& document) { return document.dump(2); }

json decodeDocument(std::string_view text) {
    checkNesting(text);
    try {
        return json::parse(text.begin(), text.end());
    } catch (const json::parse_error&) {
        throw JSONDocumentError(JSONDocumentError::Case::malformed);
    }
}

std::string elementPath(std::string_view member, std::size_t index) {
    return fmt::format("{}[{}]", member, index);
}

std::string memberPath(std::string_view member, std::string_view key) {
    return member.empty() ? std::string(key) : fmt::format("{}.{}", member, key);
}

namespace detail {

namespace {

// Innermost first, as the failure passes outwards.
thread_local std::vector<std::string> failedSteps;

} // namespace

void noteFailedMember(std::string_view key) {
    // The leading dot tells a member from an element, and failedMemberPath() drops it where the
    // path begins.
    failedSteps.push_back("." + std::string(key));
}

void noteFailedElement(std::size_t index) {
    failedSteps.push_back(fmt::format("[{}]", index));
}

// For a failure dealt with without asking for its path: its steps would otherwise turn up in the
// path of the next failure on this thread.
void forgetFailedMembers() {
    failedSteps.clear();
}

std::string failedMemberPath(std::string_view member) {
    std::string path(member);
    // Read backwards, as the innermost step was noted first. The steps "[2]" and ".map" give
    // "bank.map[2]" for the member "bank", and "map[2]" for an empty one.
    for (auto step = failedSteps.rbegin(); step != failedSteps.rend(); ++step) {
        path += path.empty() && step->front() == '.' ? step->substr(1) : *step;
    }
    failedSteps.clear();
    return path;
}

} // namespace detail

json decodeDocument(std::string_view text, const std::filesystem::path& file) {
    return namingFile(file, [&] { return decodeDocument(text); });
}

// {"a":[1]} is shown whole as object {"a":[1]}. {"a":[1,2]} becomes object {"a":[1… because a
// level had more than its first entry; the closing brackets are then left off.
std::string describe(const json& value) {
    // The first element or member of each level, down to a scalar, while the text stays short.
    std::string shown;
    std::string closing;
    bool more = false;
    const json* at = &value;
    // Going down stops once the text is long enough, so a deep or large value costs no more than a
    // small one.
    while (shown.size() <= kShownCharacters) {
        if (at->is_array() && !at->empty()) {
            shown += '[';
            closing += ']';
            more = more || at->size() > 1;
            at = &at->front();
        } else if (at->is_object() && !at->empty()) {
            shown += '{';
            shown += shownText(at->begin().key());
            shown += ':';
            closing += '}';
            more = more || at->size() > 1;
            at = &at->begin().value();
        } else {
            // Empty lists and objects end here too, since they have no first entry to go down to.
            shown += shownScalar(*at);
            break;
        }
    }
    if (shown.size() > kShownCharacters) {
        std::size_t cut = kShownCharacters;
        // UTF-8 continuation bytes have the form 10xxxxxx. If an ü takes bytes 47 and 48, the cut
        // moves from 48 to 47 and drops the whole character.
        while (cut > 0 && (static_cast<unsigned char>(shown[cut]) & 0xC0) == 0x80) {
            --cut; // not inside a character's bytes
        }
        shown.resize(cut);
        shown += "…";
    } else if (more) {
        shown += "…";
    } else {
        // Brackets were collected from the outside in, so they are appended in reverse.
        shown.append(closing.rbegin(), closing.rend());
    }
    return fmt::format("{} {}", value.type_name(), shown);
}

const json& required(const json& object, std::string_view key) {
    const json* member = optionalMember(object, key);
    if (member == nullptr) {
        // Noted here because the exception starts here; callers must not note the same key again.
        detail::noteFailedMember(key);
        throw json::out_of_range::create(403, "member '" + std::string(key) + "' not found", &object);
    }
    return *member;
}

const json* optionalMember(const json& object, std::string_view key) {
    if (!object.is_object()) {
        throw json::type_error::create(302, "expected an object", &object);
    }
    const auto found = object.find(key);
    // A member set to null counts as missing, so required() refuses it and the optional readers
    // return none.
    if (found == object.end() || found->is_null()) {
        return nullptr;
    }
    return &*found;
}

std::int64_t integer(const json& value) {
    // Numbers with a fraction or exponent are floating point to the parser, so 1.0 is refused
    // although its value is whole.
    if (!value.is_number_integer()) {
        throw json::type_error::create(302, "expected an integer: " + describe(value), &value);
    }
    // The parser stores numbers without a minus sign as unsigned. Without this check
    // 9223372036854775808, one above the largest signed value, would come out negative.
    if (value.is_number_unsigned() &&
        value.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        throw json::out_of_range::create(406, "integer too large: " + describe(value), &value);
    }
    return value.get<std::int64_t>();
}

namespace {

// `read` of the member at `key`, its key noted should it fail.
template <typename Read>
auto readingMember(std::string_view key, Read&& read) {
    try {
        return read();
    } catch (const json::exception&) {
        detail::noteFailedMember(key);
        throw;
    }
}

} // namespace

std::int64_t requiredInteger(const json& object, std::string_view key) {
    // Outside readingMember(), because required() notes a missing key itself; inside, the path
    // would name the key twice, as in "tempo.tempo".
    const json& member = required(object, key);
    return readingMember(key, [&] { return integer(member); });
}

std::optional<std::int64_t> optionalInteger(const json& object, std::string_view key) {
    const json* member = optionalMember(object, key);
    if (member == nullptr) {
        return std::nullopt;
    }
    return readingMember(key, [&] { return std::optional<std::int64_t>(integer(*member)); });
}

std::vector<std::int64_t> integerList(const json& value) {
    if (!value.is_array()) {
        throw json::type_error::create(302, "expected a list of integers", &value);
    }
    std::vector<std::int64_t> list;
    list.reserve(value.size());
    for (std::size_t index = 0; index < value.size(); ++index) {
        try {
            list.push_back(integer(value[index]));
        } catch (const json::exception&) {
            // For [1, "x"] this notes "[1]"; a caller reading the list as a member then adds its
            // key.
            detail::noteFailedElement(index);
            throw;
        }
    }
    return list;
}

json encodeBytes(ByteView bytes) { return Base64::encode(bytes); }

Bytes decodeBytes(const json& value) {
    auto decoded = Base64::decode(value.get<std::string>());
    if (!decoded) {
        throw json::type_error::create(302, "not Base64 text", &value);
    }
    // The move is needed because the bytes lie inside the optional, where a plain return would
    // copy them.
    return std::move(*decoded);
}

Bytes requiredBytes(const json& object, std::string_view key) {
    const json& member = required(object, key);
    return readingMember(key, [&] { return decodeBytes(member); });
}

// Only a missing or null member gives none. Text that is present but does not decode is a failure
// and does not pass for an absent member.
std::optional<Bytes> optionalBytes(const json& object, std::string_view key) {
    const json* member = optionalMember(object, key);
    if (member == nullptr) {
        return std::nullopt;
    }
    return readingMember(key, [&] { return std::optional<Bytes>(decodeBytes(*member)); });
}

} // namespace JSONCoding

} // namespace tessaro
