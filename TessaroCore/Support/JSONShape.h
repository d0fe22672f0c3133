#pragma once

#include "Support/JSONCoding.h"

#include <cstddef>
#include <exception>
#include <filesystem>
#include <initializer_list>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessaro {

// What a reader keeps of a JSON document: the members it knows at each level the shape describes, and how
// many elements each list may hold. The document is parsed as a stream; whatever the shape does not keep
// is passed over without being built, a list longer than its shape allows is refused at its first element
// too many, and the long lists of a document can be handed over element by element as each is read. A
// document then costs what its kept values take, whatever else it holds: a tree of the whole text takes
// forty times its size and more.
class JSONShape {
public:
    // The most values (scalars, lists and objects, nested ones included) a reading keeps at once, apart
    // from the elements of streamed lists, which count only while each is read: far more than any document
    // the program writes keeps (a project's review decisions, its largest kept member, stay below 60,000),
    // and few enough that refusing a document costs a few megabytes.
    static constexpr std::size_t kMaximumKeptValues = 131'072;
    // For a list whose length the format does not bound.
    static constexpr std::size_t kUnbounded = std::numeric_limits<std::size_t>::max();

    // A value kept whole: a scalar, or a list or object with everything in it.
    static JSONShape value();
    // An object of which only the named members are kept, each whole.
    static JSONShape record(std::initializer_list<std::string_view> members);
    // An object of which only the named members are kept, each by its shape; every other member is passed
    // over. A value of another type is kept whole, for its reader to refuse.
    static JSONShape object(std::vector<std::pair<std::string, JSONShape>> members);
    // A list of at most `maximumElements` elements, each kept by `element`; a value of another type is
    // kept whole, for its reader to refuse.
    static JSONShape list(std::size_t maximumElements, JSONShape element);
    // The same, but each element is handed to the reading's visitor as soon as it is complete instead of
    // being kept; the document holds an empty list in its place. Only as the document itself or as a
    // member of an object shape.
    static JSONShape streamed(std::size_t maximumElements, JSONShape element);

private:
    friend class JSONShapedReader;
    enum class Kind { value, object, list, streamed };

    JSONShape(Kind kind, std::size_t maximum) : kind_(kind), maximum_(maximum) {}
    // The shape of the member `key` of an object shape; null when the member is passed over.
    const JSONShape* member(std::string_view key) const;

    Kind kind_;
    std::size_t maximum_;
    std::vector<std::pair<std::string, JSONShape>> members_; // sorted by key
    std::shared_ptr<const JSONShape> element_;
};

// Receives the elements of streamed lists while a document is read. A list is named by its path from the
// document's top ("merge.slots"; empty when the document itself is the list).
class JSONElementVisitor {
public:
    virtual ~JSONElementVisitor() = default;
    // The member of a streamed list's shape is met, whatever it holds: elements an earlier member of that
    // name handed over no longer count.
    virtual void listBegins(std::string_view list) = 0;
    // Element `index` of the list, complete, to be taken apart; false passes over the rest of the list
    // without building it.
    virtual bool element(std::string_view list, std::size_t index, nlohmann::json& element) = 0;
};

// A streamed list's elements as records: each decoded at once, its tree let go. The first element that
// fails is kept, and reported when the list is taken.
class JSONRecordList {
public:
    virtual ~JSONRecordList() = default;
    virtual void begins() = 0;
    // False once an element failed: the rest of the list need not be built.
    virtual bool add(const nlohmann::json& element, std::string_view list, std::size_t index) = 0;
};

template <typename T>
class JSONRecords : public JSONRecordList {
public:
    void begins() override {
        streamed_ = true;
        items_.clear();
        failure_ = nullptr;
    }

    bool add(const nlohmann::json& element, std::string_view list, std::size_t index) override {
        try {
            items_.push_back(JSONCoding::decoded<T>(element, JSONCoding::elementPath(list, index)));
            return true;
        } catch (const Error&) {
            failure_ = std::current_exception();
            return false;
        }
    }

    const std::vector<T>& items() const { return items_; }

    // The list the member `key` of `object` holds (an object of the document's tree; `path` is its own path
    // there): the records handed over when the member is a list, otherwise what the member itself decodes
    // to. The first failure of an element, a missing member and one that decodes to no list are
    // JSONDocumentError naming the member.
    std::vector<T> required(const nlohmann::json& object, std::string_view key, std::string_view path = {}) {
        std::optional<std::vector<T>> list = optional(object, key, path);
        if (!list) {
            throw JSONDocumentError::invalidMember(JSONCoding::memberPath(path, key));
        }
        return std::move(*list);
    }

    // The same, nothing when the member is missing or null.
    std::optional<std::vector<T>> optional(const nlohmann::json& object, std::string_view key,
                                           std::string_view path = {}) {
        if (failure_) {
            std::rethrow_exception(failure_);
        }
        const auto found = object.is_object() ? object.find(key) : object.end();
        if (found == object.end() || found->is_null()) {
            return std::nullopt;
        }
        return listIn(*found, JSONCoding::memberPath(path, key));
    }

    // The list a document that is itself the streamed list holds.
    std::vector<T> whole(const nlohmann::json& document) {
        if (failure_) {
            std::rethrow_exception(failure_);
        }
        return listIn(document, {});
    }

    // The same, empty when the member is missing or null.
    std::vector<T> orEmpty(const nlohmann::json& object, std::string_view key, std::string_view path = {}) {
        return optional(object, key, path).value_or(std::vector<T>{});
    }

private:
    std::vector<T> listIn(const nlohmann::json& value, const std::string& path) {
        if (streamed_ && value.is_array()) {
            return std::move(items_);
        }
        return JSONCoding::decoded<std::vector<T>>(value, path);
    }

    bool streamed_ = false;
    std::vector<T> items_;
    std::exception_ptr failure_;
};

// Hands the elements of a document's streamed lists to the record lists registered under their paths.
class JSONRecordLists : public JSONElementVisitor {
public:
    void add(std::string list, JSONRecordList& records) { lists_.emplace_back(std::move(list), &records); }

    void listBegins(std::string_view list) override {
        if (JSONRecordList* records = find(list)) {
            records->begins();
        }
    }

    bool element(std::string_view list, std::size_t index, nlohmann::json& element) override {
        JSONRecordList* records = find(list);
        return records != nullptr && records->add(element, list, index);
    }

private:
    JSONRecordList* find(std::string_view list) const {
        for (const auto& [name, records] : lists_) {
            if (name == list) {
                return records;
            }
        }
        return nullptr;
    }

    std::vector<std::pair<std::string, JSONRecordList*>> lists_;
};

namespace JSONCoding {

// The kept values of `text` (streamed lists handed to `visitor`, which must then be given). Fails with
// JSONDocumentError: nestedTooDeeply beyond kMaximumNesting levels, malformed for text that is not one
// JSON value, tooLarge for a list longer than its shape allows or a reading that would keep more than
// kMaximumKeptValues (naming the member), before any more of it is built; and with whatever the visitor
// throws. Read in one pass, in constant memory apart from the kept values.
nlohmann::json decodeDocument(std::string_view text, const JSONShape& shape,
                              JSONElementVisitor* visitor = nullptr);

// The same for a text given as consecutive pieces, read as if they were joined, without joining them.
nlohmann::json decodeDocument(const std::vector<std::string_view>& pieces, const JSONShape& shape,
                              JSONElementVisitor* visitor = nullptr);

// The record a document holds, read through its shape: a failure names the member at fault (decoded()).
template <typename T>
T decodeDocumentAs(std::string_view text, const JSONShape& shape) {
    return decoded<T>(decodeDocument(text, shape), "");
}

// The same, any JSONDocumentError naming `file`.
template <typename T>
T decodeDocumentAs(std::string_view text, const JSONShape& shape, const std::filesystem::path& file) {
    return namingFile(file, [&] { return decodeDocumentAs<T>(text, shape); });
}

} // namespace JSONCoding

} // namespace tessaro
