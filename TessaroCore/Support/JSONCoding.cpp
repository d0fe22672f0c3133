#include "Support/JSONCoding.h"

#include "Support/Base64.h"

#include <cstring>
#include <fmt/format.h>
#include <limits>

namespace tessaro {

using nlohmann::json;

JSONDocumentError::JSONDocumentError(Case errorCase)
    : FileContentError("Das JSON-Dokument ist zu tief verschachtelt und wird nicht gelesen."), case_(errorCase) {}

std::string JSONDocumentError::describeInFile(const std::string& fileName) const {
    return fmt::format("„{}“ ist zu tief verschachtelt und wird nicht gelesen.", fileName);
}

void to_json(json& out, const UUID& uuid) { out = uuid.toString(); }

void from_json(const json& in, UUID& uuid) {
    const auto parsed = UUID::fromString(in.get<std::string>());
    if (!parsed) {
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
    return json(text.substr(0, kShownCharacters)).dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string shownScalar(const json& value) {
    return value.is_string() ? shownText(value.get_ref<const std::string&>())
                             : value.dump(-1, ' ', false, json::error_handler_t::replace);
}

} // namespace

void checkNesting(std::string_view text) {
    const char* at = text.data();
    const char* const end = at + text.size();
    std::size_t depth = 0;
    while (at < end) {
        switch (*at++) {
        case '"':
            at = afterString(at, end);
            break;
        case '[':
        case '{':
            if (++depth > kMaximumNesting) {
                throw JSONDocumentError(JSONDocumentError::Case::nestedTooDeeply);
            }
            break;
        case ']':
        case '}':
            depth -= depth > 0 ? 1 : 0;
            break;
        default:
            break;
        }
    }
}

std::string encodeDocument(const json& document) { return document.dump(2); }

json decodeDocument(std::string_view text) {
    checkNesting(text);
    return json::parse(text.begin(), text.end());
}

json decodeDocument(std::string_view text, const std::filesystem::path& file) {
    return namingFile(file, [&] { return decodeDocument(text); });
}

std::string describe(const json& value) {
    // The first element or member of each level, down to a scalar, while the text stays short.
    std::string shown;
    std::string closing;
    bool more = false;
    const json* at = &value;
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
            shown += shownScalar(*at);
            break;
        }
    }
    if (shown.size() > kShownCharacters) {
        std::size_t cut = kShownCharacters;
        while (cut > 0 && (static_cast<unsigned char>(shown[cut]) & 0xC0) == 0x80) {
            --cut; // not inside a character's bytes
        }
        shown.resize(cut);
        shown += "…";
    } else if (more) {
        shown += "…";
    } else {
        shown.append(closing.rbegin(), closing.rend());
    }
    return fmt::format("{} {}", value.type_name(), shown);
}

const json& required(const json& object, std::string_view key) {
    const json* member = optionalMember(object, key);
    if (member == nullptr) {
        throw json::out_of_range::create(403, "member '" + std::string(key) + "' not found", &object);
    }
    return *member;
}

const json* optionalMember(const json& object, std::string_view key) {
    if (!object.is_object()) {
        throw json::type_error::create(302, "expected an object", &object);
    }
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) {
        return nullptr;
    }
    return &*found;
}

std::int64_t integer(const json& value) {
    if (!value.is_number_integer()) {
        throw json::type_error::create(302, "expected an integer: " + describe(value), &value);
    }
    if (value.is_number_unsigned() &&
        value.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        throw json::out_of_range::create(406, "integer too large: " + describe(value), &value);
    }
    return value.get<std::int64_t>();
}

std::int64_t requiredInteger(const json& object, std::string_view key) { return integer(required(object, key)); }

std::optional<std::int64_t> optionalInteger(const json& object, std::string_view key) {
    const json* member = optionalMember(object, key);
    return member == nullptr ? std::nullopt : std::optional<std::int64_t>(integer(*member));
}

std::vector<std::int64_t> integerList(const json& value) {
    if (!value.is_array()) {
        throw json::type_error::create(302, "expected a list of integers", &value);
    }
    std::vector<std::int64_t> list;
    list.reserve(value.size());
    for (const json& element : value) {
        list.push_back(integer(element));
    }
    return list;
}

json encodeBytes(ByteView bytes) { return Base64::encode(bytes); }

Bytes decodeBytes(const json& value) {
    auto decoded = Base64::decode(value.get<std::string>());
    if (!decoded) {
        throw json::type_error::create(302, "not Base64 text", &value);
    }
    return std::move(*decoded);
}

Bytes requiredBytes(const json& object, std::string_view key) { return decodeBytes(required(object, key)); }

std::optional<Bytes> optionalBytes(const json& object, std::string_view key) {
    const json* member = optionalMember(object, key);
    return member == nullptr ? std::nullopt : std::optional<Bytes>(decodeBytes(*member));
}

} // namespace JSONCoding

} // namespace tessaro
