/*
 * Appends JSON text to one string as the calls arrive, keeping a stack of frames for the lists and
 * objects still open. Every value first passes beforeValue(), which writes the comma and line
 * break of a list element; for an object member key() has already written them. The caller pairs
 * each begin with its matching end and follows each key with exactly one value.
 */
#include "Support/JSONWriter.h"

#include "Support/Base64.h"

#include <algorithm>
#include <charconv>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace tessaro {

namespace {

constexpr std::size_t kIndent = 2;

void appendQuoted(std::string& out, std::string_view text) {
    if (JSONWriter::isVerbatim(text)) {
        out += '"';
        out += text;
        out += '"';
        return;
    }
    out += nlohmann::json(std::string(text)).dump();
}

} // namespace

// Text the library writes between quotes as it is: printable ASCII other than the quote and the
// backslash. Anything else (control characters, non-ASCII text, which must also be checked as UTF-8) goes
// through the library itself.
bool JSONWriter::isVerbatim(std::string_view text) noexcept {
    return std::all_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 0x20 && byte < 0x80 && c != '"' && c != '\\';
    });
}

JSONWriter::JSONWriter(std::size_t expectedBytes) {
    out_.reserve(expectedBytes);
    adviseLargePages(out_.data(), out_.capacity());
}

JSONWriter::JSONWriter(std::size_t expectedBytes, std::size_t depth) : depth_(depth) {
    out_.reserve(expectedBytes);
}

void JSONWriter::newLine(std::size_t depth) {
    out_ += '\n';
    // A writer made for depth 2 with one container open indents its elements by (2 + 1) * 2 = 6
    // spaces.
    out_.append((depth_ + depth) * kIndent, ' ');
}

// Runs once per value, before any of its text: a second call in a list would write another comma.
// The list's own frame is already on the stack, so frames_.size() is the depth of its elements.
void JSONWriter::beforeValue() {
    if (frames_.empty() || frames_.back().object) {
        return; // the document itself, or a member whose key is written
    }
    Frame& array = frames_.back();
    if (!array.empty) {
        out_ += ',';
    }
    array.empty = false;
    newLine(frames_.size());
}

void JSONWriter::beginObject() {
    beforeValue();
    out_ += '{';
    frames_.push_back({true});
}

void JSONWriter::beginArray() {
    beforeValue();
    out_ += '[';
    frames_.push_back({false});
}

void JSONWriter::end(char close) {
    const bool empty = frames_.back().empty;
    // Popped before the line break, so that the closing bracket is indented one level less than
    // the contents.
    frames_.pop_back();
    if (!empty) {
        newLine(frames_.size());
    }
    out_ += close;
}

void JSONWriter::endObject() {
    end('}');
}

void JSONWriter::endArray() {
    end(']');
}

void JSONWriter::key(std::string_view name) {
    if (frames_.empty() || !frames_.back().object) {
        throw std::logic_error("a key outside an object");
    }
    Frame& object = frames_.back();
    if (!object.empty) {
        // Equal names are refused too. The first member skips the test: lastKey is still empty
        // then, and an empty name would fail against it.
        if (name <= object.lastKey) {
            throw std::logic_error("member keys out of order: " + std::string(name));
        }
        out_ += ',';
    }
    object.empty = false;
    // A view, not a copy: the caller's characters must stay alive until the object's next key has
    // been compared.
    object.lastKey = name;
    newLine(frames_.size());
    appendQuoted(out_, name);
    out_ += ": ";
}

void JSONWriter::string(std::string_view text) {
    beforeValue();
    appendQuoted(out_, text);
}

void JSONWriter::integer(std::int64_t number) {
    beforeValue();
    appendInteger(out_, number);
}

void JSONWriter::boolean(bool flag) {
    beforeValue();
    out_ += flag ? "true" : "false";
}

void JSONWriter::identifier(const UUID& id) {
    beforeValue();
    appendIdentifier(out_, id);
}

void JSONWriter::appendInteger(std::string& out, std::int64_t number) {
    // The longest number, -9223372036854775808, takes 20 characters.
    char digits[24];
    const auto result = std::to_chars(std::begin(digits), std::end(digits), number);
    out.append(digits, result.ptr);
}

void JSONWriter::appendIdentifier(std::string& out, const UUID& id) {
    char text[UUID::kTextSize + 2];
    text[0] = '"';
    id.writeText(text + 1);
    text[UUID::kTextSize + 1] = '"';
    out.append(text, sizeof text);
}

void JSONWriter::bytes(ByteView data) {
    beforeValue();
    out_ += '"';
    Base64::appendEncoded(data, out_);
    out_ += '"';
}

void JSONWriter::value(const nlohmann::json& tree) {
    switch (tree.type()) {
    case nlohmann::json::value_t::object:
        beginObject();
        // The library's default object type iterates in sorted key order, as key() demands.
        for (const auto& [name, member] : tree.items()) {
            key(name);
            value(member);
        }
        endObject();
        return;
    case nlohmann::json::value_t::array:
        beginArray();
        for (const nlohmann::json& element : tree) {
            value(element);
        }
        endArray();
        return;
    case nlohmann::json::value_t::string:
        string(tree.get_ref<const std::string&>());
        return;
    case nlohmann::json::value_t::number_integer:
        integer(tree.get<std::int64_t>());
        return;
    case nlohmann::json::value_t::boolean:
        boolean(tree.get<bool>());
        return;
    default:
        // Null, unsigned and floating-point numbers: rare enough to let the library write them.
        beforeValue();
        // An unsigned number may exceed what integer() takes. The dump of a scalar has no line
        // breaks, so it needs no indentation.
        out_ += tree.dump();
        return;
    }
}

void JSONWriter::written(std::string_view text) {
    beforeValue();
    out_ += text;
}

std::string& JSONWriter::textForValue() {
    beforeValue();
    return out_;
}

std::string JSONWriter::pieceBeforeValue() {
    beforeValue();
    // The frames stay as they are, so a list element written after the caller's value starts the
    // next piece with its comma.
    return std::exchange(out_, {});
}

std::string JSONWriter::take() {
    // Containers still open are dropped without a closing bracket; depth_ stays, so further text
    // is indented for the same place.
    frames_.clear();
    return std::exchange(out_, {});
}

} // namespace tessaro
