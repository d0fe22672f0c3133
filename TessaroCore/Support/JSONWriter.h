#pragma once

#include "Support/Bytes.h"
#include "Support/UUID.h"

#include <cstddef>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro {

// Writes a document in the stored form straight from the records, byte for byte as
// JSONCoding::encodeDocument writes the same value built as a tree: two-space indentation, members in
// sorted key order, "[]" and "{}" for empty lists and objects, strings escaped as the JSON library
// escapes them (text that is not UTF-8 fails the same way). Records that are small or rare are handed
// over as trees (value()); the large lists are written member by member without building one.
//
// Callers give each object's members in sorted order. A key that does not come after the one before it
// fails with std::logic_error: the stored bytes of a document are compared byte for byte, so an unsorted
// writer would make every document look changed.
class JSONWriter {
public:
    explicit JSONWriter(std::size_t expectedBytes = 0);
    // A writer of one value that lies `depth` levels deep in a document another writer writes: its lines
    // are indented for that place, and the other writer takes the result with written(). Large lists are
    // written this way piece by piece on several threads.
    JSONWriter(std::size_t expectedBytes, std::size_t depth);

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    // The next member's key, inside an object.
    void key(std::string_view name);

    void string(std::string_view text);
    void integer(std::int64_t number);
    void boolean(bool flag);
    // Upper-case hyphenated text, as identifiers are stored.
    void identifier(const UUID& id);
    // Base64 text, as byte buffers are stored.
    void bytes(ByteView data);
    // Any value, as encodeDocument writes it at this place.
    void value(const nlohmann::json& tree);
    // A value that a writer made for this depth wrote, taken as it stands.
    void written(std::string_view text);
    // The text written so far, ready for the next value: a caller that writes a value's text itself
    // appends it here, as written() would take it, without a string of its own in between.
    std::string& textForValue();

    // True when `text` stands between the quotes of a string exactly as it is (printable ASCII other than
    // the quote and the backslash), as a caller that writes a value's text itself must know.
    static bool isVerbatim(std::string_view text) noexcept;
    // A number, and an identifier with its quotes, as integer() and identifier() write them, for a caller
    // that writes a value's text itself.
    static void appendInteger(std::string& out, std::int64_t number);
    static void appendIdentifier(std::string& out, const UUID& id);

    // The document written so far; the writer is empty afterwards.
    std::string take();
    // For a document kept in pieces: ends the current piece just before the next value, which the caller
    // places after it as another writer wrote it for this depth; writing goes on after that value.
    std::string pieceBeforeValue();

private:
    struct Frame {
        bool object;
        bool empty = true;
        std::string_view lastKey{};
    };

    void beforeValue();
    void newLine(std::size_t depth);
    void end(char close);

    std::string out_;
    std::vector<Frame> frames_;
    std::size_t depth_ = 0;
};

} // namespace tessaro
