#include "Support/JSONShape.h"

#include <algorithm>
#include <cstddef>
#include <iterator>

namespace tessaro {

using nlohmann::json;

JSONShape JSONShape::value() {
    return {Kind::value, kUnbounded};
}

JSONShape JSONShape::record(std::initializer_list<std::string_view> members) {
    std::vector<std::pair<std::string, JSONShape>> kept;
    for (const std::string_view member : members) {
        kept.emplace_back(std::string(member), value());
    }
    return object(std::move(kept));
}

JSONShape JSONShape::object(std::vector<std::pair<std::string, JSONShape>> members) {
    JSONShape shape(Kind::object, kUnbounded);
    std::sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    shape.members_ = std::move(members);
    return shape;
}

JSONShape JSONShape::list(std::size_t maximumElements, JSONShape element) {
    JSONShape shape(Kind::list, maximumElements);
    shape.element_ = std::make_shared<const JSONShape>(std::move(element));
    return shape;
}

JSONShape JSONShape::streamed(std::size_t maximumElements, JSONShape element) {
    JSONShape shape(Kind::streamed, maximumElements);
    shape.element_ = std::make_shared<const JSONShape>(std::move(element));
    return shape;
}

const JSONShape* JSONShape::member(std::string_view key) const {
    const auto found =
        std::lower_bound(members_.begin(), members_.end(), key,
                         [](const auto& member, std::string_view k) { return member.first < k; });
    return found != members_.end() && found->first == key ? &found->second : nullptr;
}

// The handler of the JSON library's event parser (its SAX interface): builds the values a shape keeps
// where they belong, counts every level for the nesting limit and every kept value for the budget.
class JSONShapedReader {
public:
    JSONShapedReader(const JSONShape& shape, JSONElementVisitor* visitor) : shape_(shape), visitor_(visitor) {
        // The limit on nesting bounds the frames, so the vector never moves them: the values being built
        // are pointed at from the frames.
        frames_.reserve(JSONCoding::kMaximumNesting + 1);
    }

    json take() && { return std::move(document_); }

    bool null() { return scalar(nullptr); }
    bool boolean(bool value) { return scalar(value); }
    bool number_integer(json::number_integer_t value) { return scalar(value); }
    bool number_unsigned(json::number_unsigned_t value) { return scalar(value); }
    bool number_float(json::number_float_t value, const std::string&) { return scalar(value); }
    bool string(std::string& value) { return scalar(std::move(value)); }
    bool binary(json::binary_t&) { return true; } // no JSON text holds one

    bool start_object(std::size_t) { return open(json::value_t::object); }
    bool start_array(std::size_t) { return open(json::value_t::array); }

    bool key(std::string& key) {
        if (skipping_ > 0) {
            return true;
        }
        Frame& frame = frames_.back();
        if (frame.kind == FrameKind::whole) {
            frame.key = std::move(key);
            return true;
        }
        // A shaped object.
        frame.memberShape = frame.shape->member(key);
        if (frame.memberShape == nullptr) {
            return true;
        }
        frame.key = std::move(key);
        if (frame.memberShape->kind_ == JSONShape::Kind::streamed) {
            visitor_->listBegins(path(frames_.size()));
        }
        return true;
    }

    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
        throw JSONDocumentError(JSONDocumentError::Case::malformed);
    }

private:
    enum class FrameKind {
        object,   // a shaped object: known members kept by their shapes
        list,     // a shaped list, its elements kept
        streamed, // a shaped list, its elements handed over
        whole     // a value kept whole
    };

    struct Frame {
        FrameKind kind;
        const JSONShape* shape = nullptr; // the frame's own shape; unused for a value kept whole
        json* value = nullptr;            // the object or list being built
        std::string key;                  // of the member being read
        const JSONShape* memberShape = nullptr;
        std::size_t elements = 0;   // of a list so far
        bool passingOver = false;   // a streamed list whose visitor wants no more
        json element;               // of a streamed list, being built
        std::size_t keptBefore = 0; // the kept values before that element began
        std::string listPath;       // of a streamed list, as the visitor is told it
        std::size_t wholeSince = 0; // of a value kept whole: the kept values before it
    };

    // Where the next value goes and by which shape, or nowhere (passed over).
    struct Place {
        json* value = nullptr;
        const JSONShape* shape = nullptr; // null: kept whole
    };

    Place place() {
        if (frames_.empty()) {
            return {&document_, &shape_};
        }
        Frame& frame = frames_.back();
        switch (frame.kind) {
        case FrameKind::object:
            if (frame.memberShape == nullptr) {
                return {};
            }
            return {&(*frame.value)[frame.key], frame.memberShape};
        case FrameKind::whole:
            if (frame.value->is_object()) {
                return {&(*frame.value)[frame.key], nullptr};
            }
            frame.value->push_back(nullptr);
            return {&frame.value->back(), nullptr};
        case FrameKind::list:
            countElement(frame);
            frame.value->push_back(nullptr);
            return {&frame.value->back(), frame.shape->element_.get()};
        case FrameKind::streamed:
            if (frame.passingOver) {
                return {};
            }
            countElement(frame);
            frame.element = nullptr;
            frame.keptBefore = kept_;
            return {&frame.element, frame.shape->element_.get()};
        }
        return {};
    }

    void countElement(Frame& frame) {
        if (++frame.elements > frame.shape->maximum_) {
            throw JSONDocumentError::tooLarge(path(frames_.size() - 1));
        }
    }

    // One more value kept; the budget is spent on the kept member it belongs to.
    void keep() {
        if (++kept_ > JSONShape::kMaximumKeptValues) {
            throw JSONDocumentError::tooLarge(path(frames_.size()));
        }
    }

    template <typename Value>
    bool scalar(Value&& value) {
        if (skipping_ > 0) {
            return true;
        }
        const Place at = place();
        if (at.value == nullptr) {
            return true;
        }
        *at.value = std::forward<Value>(value);
        keep();
        valueDone();
        return true;
    }

    bool open(json::value_t type) {
        if (++depth_ > JSONCoding::kMaximumNesting) {
            throw JSONDocumentError(JSONDocumentError::Case::nestedTooDeeply);
        }
        if (skipping_ > 0) {
            ++skipping_;
            return true;
        }
        const Place at = place();
        if (at.value == nullptr) {
            skipping_ = 1;
            return true;
        }
        *at.value = json(type);
        keep();
        Frame frame{};
        frame.value = at.value;
        frame.shape = at.shape;
        const bool isObject = type == json::value_t::object;
        if (at.shape != nullptr && isObject && at.shape->kind_ == JSONShape::Kind::object) {
            frame.kind = FrameKind::object;
        } else if (at.shape != nullptr && !isObject && at.shape->kind_ == JSONShape::Kind::list) {
            frame.kind = FrameKind::list;
        } else if (at.shape != nullptr && !isObject && at.shape->kind_ == JSONShape::Kind::streamed) {
            frame.kind = FrameKind::streamed;
            frame.listPath = path(frames_.size());
            if (frames_.empty()) {
                visitor_->listBegins(frame.listPath);
            }
        } else {
            frame.kind = FrameKind::whole;
            frame.wholeSince = kept_;
        }
        frames_.push_back(std::move(frame));
        return true;
    }

    bool close() {
        --depth_;
        if (skipping_ > 0) {
            --skipping_;
            return true;
        }
        frames_.pop_back();
        valueDone();
        return true;
    }

    // A value just completed in the innermost frame: an element of a streamed list is handed over.
    void valueDone() {
        if (frames_.empty() || frames_.back().kind != FrameKind::streamed) {
            return;
        }
        Frame& frame = frames_.back();
        frame.passingOver = !visitor_->element(frame.listPath, frame.elements - 1, frame.element);
        frame.element = nullptr;
        kept_ = frame.keptBefore;
    }

    // The path of the value the first `depth` frames lead to, as far as shapes name it: the member of an
    // object, the element of a list; inside a value kept whole, that value.
    std::string path(std::size_t depth) const {
        std::string shown;
        for (std::size_t index = 0; index < depth; ++index) {
            const Frame& frame = frames_[index];
            if (frame.kind == FrameKind::whole) {
                break;
            }
            if (frame.kind == FrameKind::object) {
                if (index + 1 == depth && frame.memberShape == nullptr) {
                    break;
                }
                shown = JSONCoding::memberPath(shown, frame.key);
            } else if (frame.elements > 0) {
                shown = JSONCoding::elementPath(shown, frame.elements - 1);
            }
        }
        return shown;
    }

    const JSONShape& shape_;
    JSONElementVisitor* visitor_;
    json document_;
    std::vector<Frame> frames_;
    std::size_t depth_ = 0;
    std::size_t skipping_ = 0; // levels inside a value passed over
    std::size_t kept_ = 0;
};

namespace {

// The characters of consecutive pieces, one after the other, as the parser reads its input.
class PieceIterator {
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    PieceIterator(const std::vector<std::string_view>& pieces, std::size_t piece)
        : pieces_(&pieces), piece_(piece) {
        skipEmpty();
    }

    reference operator*() const { return (*pieces_)[piece_][offset_]; }
    PieceIterator& operator++() {
        if (++offset_ == (*pieces_)[piece_].size()) {
            ++piece_;
            offset_ = 0;
            skipEmpty();
        }
        return *this;
    }
    PieceIterator operator++(int) {
        PieceIterator before = *this;
        ++*this;
        return before;
    }
    bool operator==(const PieceIterator& other) const {
        return piece_ == other.piece_ && offset_ == other.offset_;
    }

private:
    void skipEmpty() {
        while (piece_ < pieces_->size() && (*pieces_)[piece_].empty()) {
            ++piece_;
        }
    }

    const std::vector<std::string_view>* pieces_;
    std::size_t piece_;
    std::size_t offset_ = 0;
};

} // namespace

namespace JSONCoding {

json decodeDocument(std::string_view text, const JSONShape& shape, JSONElementVisitor* visitor) {
    JSONShapedReader reader(shape, visitor);
    json::sax_parse(text.begin(), text.end(), &reader);
    return std::move(reader).take();
}

json decodeDocument(const std::vector<std::string_view>& pieces, const JSONShape& shape,
                    JSONElementVisitor* visitor) {
    JSONShapedReader reader(shape, visitor);
    json::sax_parse(PieceIterator(pieces, 0), PieceIterator(pieces, pieces.size()), &reader);
    return std::move(reader).take();
}

} // namespace JSONCoding

} // namespace tessaro
