#include "Support/JSONCoding.h"

#include "Support/Base64.h"

#include <limits>

namespace tessaro {

using nlohmann::json;

void to_json(json& out, const UUID& uuid) { out = uuid.toString(); }

void from_json(const json& in, UUID& uuid) {
    const auto parsed = UUID::fromString(in.get<std::string>());
    if (!parsed) {
        throw json::type_error::create(302, "not an identifier: " + in.dump(), &in);
    }
    uuid = *parsed;
}

namespace JSONCoding {

std::string encodeDocument(const json& document) { return document.dump(2); }

json decodeDocument(std::string_view text) { return json::parse(text.begin(), text.end()); }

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
        throw json::type_error::create(302, "expected an integer: " + value.dump(), &value);
    }
    if (value.is_number_unsigned() &&
        value.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        throw json::out_of_range::create(406, "integer too large: " + value.dump(), &value);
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
