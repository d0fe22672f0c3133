#include "Document/ProjectDocument.h"

#include "Document/CombiEditError.h"
#include "Document/CombiVariantError.h"
#include "Document/EmptySetTargetError.h"
#include "PCG/SoundEditError.h"
#include "Support/Base64.h"
#include "Support/JSONCoding.h"
#include "Support/JSONWriter.h"
#include "Support/ParallelWork.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <new>
#include <nlohmann/json.hpp>
#include <simdjson.h>
#include <utility>

namespace tessaro::ProjectDocument {

using nlohmann::json;

namespace {

// Documents of schema 1 to the current one are read. Each "schema <= n" test below names the last schema
// that did not know a feature yet; a document of that age carrying the feature is refused rather than
// guessed at.
constexpr std::int64_t kOldestSchema = 1;

template <typename T, typename Predicate>
bool any(const std::vector<T>& list, Predicate predicate) {
    return std::any_of(list.begin(), list.end(), predicate);
}

bool anySlot(const std::vector<DraftSetlist>& setlists, bool (*predicate)(const DraftSlot&)) {
    return any(setlists, [&](const DraftSetlist& setlist) { return any(setlist.slots, predicate); });
}

void refuseTooNew(bool carriesFeature) {
    if (carriesFeature) {
        throw ProjectError::sourceVersionMismatch();
    }
}

void refuseInvalidCombiEdit(bool carriesFeature) {
    if (carriesFeature) {
        throw CombiEditError::invalidEdit();
    }
}

void refuseInvalidSoundSettings(bool carriesFeature) {
    if (carriesFeature) {
        throw SoundEditError::invalidSettings();
    }
}

bool hasDirectObject(const DraftSlot& slot) {
    return slot.directObject.has_value();
}
bool hasTargetPosition(const DraftSlot& slot) {
    return slot.targetPosition.has_value();
}

// The fields of the sound edits' settings, newest first.
void checkSoundEditFields(const std::vector<SoundControlEdit>& edits, std::int64_t schema) {
    const auto anySettings = [&](auto predicate) {
        return any(edits, [&](const SoundControlEdit& edit) { return predicate(edit.settings); });
    };
    using Settings = SoundCommonSettings;
    refuseTooNew(schema <= 21 &&
                 anySettings([](const Settings& s) { return s.disabledEXiSampleZones.has_value(); }));
    refuseTooNew(schema <= 19 &&
                 anySettings([](const Settings& s) { return s.disabledSampleZones.has_value(); }));
    refuseTooNew(schema <= 18 && anySettings([](const Settings& s) { return s.nameOverride.has_value(); }));
    refuseTooNew(schema <= 15 &&
                 anySettings([](const Settings& s) { return s.disabledDrumTrack.has_value(); }));
    refuseTooNew(schema <= 13 && anySettings([](const Settings& s) { return s.forcedEXiTone.has_value(); }));
    refuseTooNew(schema <= 11 && anySettings([](const Settings& s) {
                     return s.frozenToneOffsets.has_value() || s.forcedToneOffsets.has_value();
                 }));
}

bool hasLateTimbreFields(const CombiTimbreEdit& edit) {
    return edit.midiChannelCode.has_value() || edit.keyLow.has_value() || edit.keyHigh.has_value() ||
           edit.velocityLow.has_value() || edit.velocityHigh.has_value();
}

// Reads the members in the order in which the older schemas are tested, so that a document carrying
// several features too new for it is refused by the first test it meets.
KronosProject decodeProject(const json& in, std::optional<std::vector<DraftSetlist>> readSetlists) {
    KronosProject project;
    project.schemaVersion = JSONCoding::requiredInteger(in, "schemaVersion");
    const std::int64_t schema = project.schemaVersion;
    project.id = JSONCoding::requiredValue<UUID>(in, "id");
    project.sources = JSONCoding::requiredValue<std::vector<SourceVersion>>(in, "sources");
    project.resources = JSONCoding::requiredValue<std::vector<Resource>>(in, "resources");
    project.dependencies = JSONCoding::requiredValue<std::vector<Dependency>>(in, "dependencies");
    project.roots = JSONCoding::requiredValue<std::vector<ProjectRoot>>(in, "roots");

    project.draftSetlists =
        readSetlists ? std::move(*readSetlists) : JSONCoding::listOrEmpty<DraftSetlist>(in, "draftSetlists");
    refuseTooNew(schema <= 20 && anySlot(project.draftSetlists, hasDirectObject));

    project.exportSettings = JSONCoding::optionalValue<ProjectExportSettings>(in, "exportSettings");
    project.emptyTarget = JSONCoding::optionalValue<bool>(in, "emptyTarget").value_or(false);
    project.fullSetBaseSourceID = JSONCoding::optionalValue<UUID>(in, "fullSetBaseSourceID");
    refuseTooNew(schema <= 10 && project.fullSetBaseSourceID.has_value());
    if (schema <= 8 && project.emptyTarget) {
        throw EmptySetTargetError::unsupportedTemplate();
    }

    project.combiEdits = JSONCoding::listOrEmpty<CombiTimbreEdit>(in, "combiEdits");
    if (schema <= 17) {
        refuseInvalidCombiEdit(any(project.combiEdits, [](const CombiTimbreEdit& edit) {
            return edit.muted.has_value() || edit.solo.has_value();
        }));
    }
    if (schema <= 12) {
        refuseInvalidCombiEdit(any(project.combiEdits, [](const CombiTimbreEdit& edit) {
            return edit.busCode.has_value() || edit.useDrumKitBus.has_value();
        }));
    }

    project.soundEdits = JSONCoding::listOrEmpty<SoundControlEdit>(in, "soundEdits");
    project.secondaryLibrary = JSONCoding::optionalValue<SecondaryLibraryState>(in, "secondaryLibrary");
    refuseTooNew(schema <= 16 && project.secondaryLibrary.has_value());

    project.libraryEntries = JSONCoding::listOrEmpty<LibraryEntry>(in, "libraryEntries");
    project.libraryRelocations = JSONCoding::listOrEmpty<LibraryRelocation>(in, "libraryRelocations");
    project.libraryRedirects = JSONCoding::listOrEmpty<LibraryRedirect>(in, "libraryRedirects");
    project.removedCombis = JSONCoding::listOrEmpty<PCGObjectAddress>(in, "removedCombis");
    refuseTooNew(schema <= 15 && (!project.libraryEntries.empty() || !project.libraryRelocations.empty() ||
                                  !project.libraryRedirects.empty() || !project.removedCombis.empty()));

    project.removedPrograms = JSONCoding::listOrEmpty<PCGObjectAddress>(in, "removedPrograms");
    refuseTooNew(schema <= 14 && !project.removedPrograms.empty());

    project.exportReview = JSONCoding::optionalValue<ExportReviewSettings>(in, "exportReview");
    refuseTooNew(schema <= 11 && project.exportReview.has_value());

    project.externalLibraryProfile =
        JSONCoding::optionalValue<ExternalLibraryProfile>(in, "externalLibraryProfile");

    checkSoundEditFields(project.soundEdits, schema);
    refuseInvalidSoundSettings(schema <= 6 &&
                               (!project.soundEdits.empty() || project.externalLibraryProfile.has_value()));

    if (schema < kOldestSchema || schema > KronosProject::currentSchema) {
        throw ProjectError::unsupportedSchema(schema);
    }
    refuseInvalidCombiEdit(schema == 1 && !project.combiEdits.empty());
    if (schema <= 2 &&
        any(project.draftSetlists, [](const DraftSetlist& s) { return s.settings.has_value(); })) {
        throw SetlistSettingsError::invalidValue();
    }
    refuseInvalidCombiEdit(schema <= 3 && any(project.combiEdits, hasLateTimbreFields));
    if (schema <= 4 &&
        any(project.sources, [](const SourceVersion& s) { return s.combiVariant.has_value(); })) {
        throw CombiVariantError::invalidOrigin();
    }
    refuseInvalidCombiEdit(schema <= 5 && any(project.combiEdits, [](const CombiTimbreEdit& edit) {
                               return edit.statusCode.has_value() || edit.program.has_value();
                           }));
    refuseInvalidSoundSettings(schema <= 7 &&
                               (any(project.soundEdits,
                                    [](const SoundControlEdit& edit) {
                                        return edit.settings.parameterChanges.has_value() ||
                                               edit.settings.effectOverrides.has_value();
                                    }) ||
                                (project.externalLibraryProfile &&
                                 project.externalLibraryProfile->confirmedPianoTypes.has_value())));
    if (schema <= 9 && anySlot(project.draftSetlists, hasTargetPosition)) {
        throw ProjectError::invalidDraftPosition();
    }

    // Older documents that pass are taken unchanged and stored as the current schema on the next commit.
    project.schemaVersion = KronosProject::currentSchema;
    return project;
}

// ---- Writing

// A slot record and a little of everything around it: enough to write a large document without growing
// the buffer again and again.
constexpr std::size_t kBytesPerSlot = 1'100;
constexpr std::size_t kBytesBesideSlots = 65'536;
constexpr std::size_t kBytesPerSetlist = 1'024;

void writeSlot(JSONWriter& out, const DraftSlot& slot) {
    out.beginObject();
    if (slot.directObject) {
        out.key("directObject");
        out.value(json(*slot.directObject));
    }
    out.key("id");
    out.identifier(slot.id);
    out.key("name");
    out.string(slot.name);
    out.key("rawSlot");
    out.bytes(slot.rawSlot);
    out.key("sourceID");
    out.identifier(slot.sourceID);
    out.key("sourceSetlist");
    out.integer(slot.sourceSetlist);
    out.key("sourceSlot");
    out.integer(slot.sourceSlot);
    if (slot.targetPosition) {
        out.key("targetPosition");
        out.integer(*slot.targetPosition);
    }
    out.endObject();
}

// A slot stands inside its set list's object and that object's slot list; its members one level deeper.
// The texts between a slot's values, as the writer writes them at that depth.
constexpr std::string_view kSlotIDMember = "{\n          \"id\": ";
constexpr std::string_view kSlotNameMember = ",\n          \"name\": \"";
constexpr std::string_view kSlotRawSlotMember = "\",\n          \"rawSlot\": \"";
constexpr std::string_view kSlotSourceIDMember = "\",\n          \"sourceID\": ";
constexpr std::string_view kSlotSourceSetlistMember = ",\n          \"sourceSetlist\": ";
constexpr std::string_view kSlotSourceSlotMember = ",\n          \"sourceSlot\": ";
constexpr std::string_view kSlotTargetPositionMember = ",\n          \"targetPosition\": ";
constexpr std::string_view kSlotClosing = "\n        }";

// Nearly every slot of a large document: no direct object, and a name that needs no escapes. Its text is
// put together from the pieces above in one buffer, `text`, instead of member by member through the
// writer, which checks each key's order and each text's characters; the bytes are the same (the golden
// documents and a test of every kind of slot show it). False for any other slot, which the writer writes.
bool writePlainSlot(JSONWriter& out, const DraftSlot& slot, std::string& text) {
    if (slot.directObject || !JSONWriter::isVerbatim(slot.name)) {
        return false;
    }
    text.clear();
    text += kSlotIDMember;
    JSONWriter::appendIdentifier(text, slot.id);
    text += kSlotNameMember;
    text += slot.name;
    text += kSlotRawSlotMember;
    Base64::appendEncoded(slot.rawSlot, text);
    text += kSlotSourceIDMember;
    JSONWriter::appendIdentifier(text, slot.sourceID);
    text += kSlotSourceSetlistMember;
    JSONWriter::appendInteger(text, slot.sourceSetlist);
    text += kSlotSourceSlotMember;
    JSONWriter::appendInteger(text, slot.sourceSlot);
    if (slot.targetPosition) {
        text += kSlotTargetPositionMember;
        JSONWriter::appendInteger(text, *slot.targetPosition);
    }
    text += kSlotClosing;
    out.written(text);
    return true;
}

// With `slotsHold`, each slot is also checked against the rule it must pass on its own while its record is
// read for writing; a slot that breaks it turns the flag false.
void writeSetlist(JSONWriter& out, const DraftSetlist& setlist, bool* slotsHold) {
    out.beginObject();
    out.key("id");
    out.identifier(setlist.id);
    out.key("name");
    out.string(setlist.name);
    if (setlist.settings) {
        out.key("settings");
        out.value(json(*setlist.settings));
    }
    out.key("slots");
    out.beginArray();
    std::string text;
    for (const DraftSlot& slot : setlist.slots) {
        if (slotsHold != nullptr && *slotsHold) {
            *slotsHold = KronosProject::slotHoldsOwnRule(slot);
        }
        if (!writePlainSlot(out, slot, text)) {
            writeSlot(out, slot);
        }
    }
    out.endArray();
    out.endObject();
}

template <typename T>
void writeTree(JSONWriter& out, std::string_view key, const T& value) {
    out.key(key);
    out.value(json(value));
}

template <typename T>
void writeOptional(JSONWriter& out, std::string_view key, const std::optional<T>& value) {
    if (value) {
        writeTree(out, key, *value);
    }
}

// ---- Reading

// A member of a parsed object as the JSON library finds it: the last member of that name (the library
// keeps the last of repeated keys), absent when missing or null.
using Element = simdjson::dom::element;

bool isPresent(const std::optional<Element>& member) {
    return member && !member->is_null();
}

// The library's tree of a parsed value, for the records read through their tree form.
json treeOf(Element element) {
    switch (element.type()) {
    case simdjson::dom::element_type::OBJECT: {
        json object = json::object();
        for (const simdjson::dom::key_value_pair field : simdjson::dom::object(element)) {
            object[std::string(field.key)] = treeOf(field.value);
        }
        return object;
    }
    case simdjson::dom::element_type::ARRAY: {
        json array = json::array();
        for (const Element value : simdjson::dom::array(element)) {
            array.push_back(treeOf(value));
        }
        return array;
    }
    case simdjson::dom::element_type::STRING:
        return std::string(std::string_view(element));
    case simdjson::dom::element_type::INT64:
        return std::int64_t(element);
    case simdjson::dom::element_type::UINT64:
        return std::uint64_t(element);
    case simdjson::dom::element_type::DOUBLE:
        return double(element);
    case simdjson::dom::element_type::BOOL:
        return bool(element);
    case simdjson::dom::element_type::NULL_VALUE:
        break;
    }
    return nullptr;
}

// The direct readers below answer false for anything the tree readers would refuse or read another way;
// the caller then reads the whole document through the tree, which gives the library's own error at the
// place the document's reading order puts it.

bool readIdentifier(const std::optional<Element>& member, UUID& id) {
    std::string_view text;
    if (!isPresent(member) || member->get_string().get(text) != simdjson::SUCCESS) {
        return false;
    }
    const std::optional<UUID> parsed = UUID::fromString(text);
    if (!parsed) {
        return false;
    }
    id = *parsed;
    return true;
}

bool readInteger(const std::optional<Element>& member, std::int64_t& number) {
    return isPresent(member) && member->type() == simdjson::dom::element_type::INT64 &&
           member->get_int64().get(number) == simdjson::SUCCESS;
}

bool readText(const std::optional<Element>& member, std::string& text) {
    std::string_view view;
    if (!isPresent(member) || member->get_string().get(view) != simdjson::SUCCESS) {
        return false;
    }
    text.assign(view);
    return true;
}

bool readBytes(const std::optional<Element>& member, Bytes& bytes) {
    std::string_view text;
    if (!isPresent(member) || member->get_string().get(text) != simdjson::SUCCESS) {
        return false;
    }
    std::optional<Bytes> decoded = Base64::decode(text);
    if (!decoded) {
        return false;
    }
    bytes = std::move(*decoded);
    return true;
}

bool readSlot(Element element, DraftSlot& slot) {
    simdjson::dom::object object;
    if (element.get_object().get(object) != simdjson::SUCCESS) {
        return false;
    }
    std::optional<Element> directObject, targetPosition, id, sourceID, sourceSetlist, sourceSlot, name,
        rawSlot;
    for (const simdjson::dom::key_value_pair field : object) {
        const std::string_view key = field.key;
        if (key == "directObject") {
            directObject = field.value;
        } else if (key == "targetPosition") {
            targetPosition = field.value;
        } else if (key == "id") {
            id = field.value;
        } else if (key == "sourceID") {
            sourceID = field.value;
        } else if (key == "sourceSetlist") {
            sourceSetlist = field.value;
        } else if (key == "sourceSlot") {
            sourceSlot = field.value;
        } else if (key == "name") {
            name = field.value;
        } else if (key == "rawSlot") {
            rawSlot = field.value;
        }
    }
    if (isPresent(directObject)) {
        slot.directObject = treeOf(*directObject).get<DirectSlotObject>();
    }
    if (isPresent(targetPosition)) {
        std::int64_t position = 0;
        if (!readInteger(targetPosition, position)) {
            return false;
        }
        slot.targetPosition = position;
    }
    return readIdentifier(id, slot.id) && readIdentifier(sourceID, slot.sourceID) &&
           readInteger(sourceSetlist, slot.sourceSetlist) && readInteger(sourceSlot, slot.sourceSlot) &&
           readText(name, slot.name) && readBytes(rawSlot, slot.rawSlot);
}

// `slotsHold` turns false when a slot read breaks the rule each slot must pass on its own, checked while
// its record is at hand.
bool readSetlist(Element element, DraftSetlist& setlist, bool& slotsHold) {
    simdjson::dom::object object;
    if (element.get_object().get(object) != simdjson::SUCCESS) {
        return false;
    }
    std::optional<Element> id, name, slots, settings;
    for (const simdjson::dom::key_value_pair field : object) {
        const std::string_view key = field.key;
        if (key == "id") {
            id = field.value;
        } else if (key == "name") {
            name = field.value;
        } else if (key == "slots") {
            slots = field.value;
        } else if (key == "settings") {
            settings = field.value;
        }
    }
    simdjson::dom::array slotList;
    if (!readIdentifier(id, setlist.id) || !readText(name, setlist.name) || !isPresent(slots) ||
        slots->get_array().get(slotList) != simdjson::SUCCESS) {
        return false;
    }
    setlist.slots.reserve(slotList.size());
    for (const Element slot : slotList) {
        DraftSlot& read = setlist.slots.emplace_back();
        if (!readSlot(slot, read)) {
            return false;
        }
        slotsHold = slotsHold && KronosProject::slotHoldsOwnRule(read);
    }
    if (isPresent(settings)) {
        setlist.settings = treeOf(*settings).get<PCGSetlistSettings>();
    }
    return true;
}

// The draft set lists read directly, or nothing when the tree readers must read them. A record read
// through its tree that fails here fails again, in its place, on that way.
std::optional<std::vector<DraftSetlist>> readSetlists(const std::optional<Element>& member,
                                                      std::size_t textBytes, KronosProject::SlotRule& slots) {
    if (!isPresent(member)) {
        slots = KronosProject::SlotRule::holds;
        return std::vector<DraftSetlist>{};
    }
    simdjson::dom::array list;
    if (member->get_array().get(list) != simdjson::SUCCESS) {
        return std::nullopt;
    }
    // Each set list is read on its own, in parallel: they hold nearly all of a large document.
    std::vector<Element> elements(list.begin(), list.end());
    std::vector<DraftSetlist> setlists(elements.size());
    std::atomic<bool> readable{true};
    std::atomic<bool> slotsHold{true};
    try {
        // The document's size stands in for its slots, which are not counted yet.
        forEachInParallel(
            elements.size(),
            [&](std::size_t index) {
                bool hold = true;
                if (readable.load(std::memory_order_relaxed) &&
                    !readSetlist(elements[index], setlists[index], hold)) {
                    readable = false;
                }
                if (!hold) {
                    slotsHold = false;
                }
            },
            workersFor(textBytes / kBytesPerSlot));
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (!readable) {
        return std::nullopt;
    }
    slots = slotsHold ? KronosProject::SlotRule::holds : KronosProject::SlotRule::broken;
    return setlists;
}

// One parser per thread: its buffers, sized by the largest document it read, are kept for the next one,
// unless that document was far larger than any a user builds.
constexpr std::size_t kKeptParserCapacity = std::size_t{64} * 1024 * 1024;

// Below this many slots starting threads would cost more than the work. A document of more (as its size
// estimates them) is read set list by set list, on one thread too.
constexpr std::size_t kSlotsWorthThreads = 2'048;

// The depth at which each set list stands in the document (inside the top object and the list).
constexpr std::size_t kSetlistDepth = 2;
// The slots' texts above are indented for this depth: a slot two levels below its set list.
static_assert(kSlotClosing.size() == 1 + 2 * (kSetlistDepth + 2) + 1);

// A set list larger than this is measured before it is parsed: far above any set list of 128 slots, so that
// the measuring costs documents of the program's own form nothing, and small enough that the parser's own
// depth limit refuses a smaller one in a few times its size.
constexpr std::size_t kMeasuredSetlistBytes = std::size_t{1} << 20;

// A parser that refuses as too deep whatever nests more than a set list may inside the deepest document
// the program reads (JSONCoding::kMaximumNesting): its set lists are parsed apart, each from its own depth.
simdjson::dom::parser depthLimitedParser() {
    simdjson::dom::parser parser;
    if (parser.allocate(simdjson::dom::MINIMAL_DOCUMENT_CAPACITY,
                        JSONCoding::kMaximumNesting - kSetlistDepth) != simdjson::SUCCESS) {
        throw std::bad_alloc();
    }
    return parser;
}

simdjson::dom::parser& threadParser() {
    thread_local simdjson::dom::parser parser = depthLimitedParser();
    return parser;
}

// The text copied into a buffer with the padding the parser reads past the end, kept per thread like the
// parser: otherwise the parser makes a padded copy of its own, in fresh memory, for every document.
std::vector<char>& threadPaddedText() {
    thread_local std::vector<char> buffer;
    return buffer;
}

simdjson::error_code parsePadded(simdjson::dom::parser& parser, std::string_view text, Element& root) {
    std::vector<char>& buffer = threadPaddedText();
    buffer.resize(text.size() + simdjson::SIMDJSON_PADDING);
    std::copy(text.begin(), text.end(), buffer.begin());
    return parser.parse(buffer.data(), text.size(), false).get(root);
}

// The members of a parsed document other than its set lists, as trees, and its set-list member; false when
// the document is not an object.
bool splitMembers(Element root, json& members, std::optional<Element>& setlistMember) {
    if (root.type() != simdjson::dom::element_type::OBJECT) {
        return false;
    }
    members = json::object();
    for (const simdjson::dom::key_value_pair field : simdjson::dom::object(root)) {
        if (field.key == "draftSetlists") {
            setlistMember = field.value;
        } else {
            members[std::string(field.key)] = treeOf(field.value);
        }
    }
    return true;
}

// ---- Large documents in the form this program writes them

// In that form each set list begins on a line of its own indented by four spaces, "{", and ends on such a
// line, "}". A raw line break never stands inside a JSON string, so those lines are found without
// parsing, and the set lists, which hold nearly all of a large document, are parsed apart on several
// threads. What lies around them is parsed as a document of its own in which each set list stands as a
// marker, a text no document holds; only when that document's set-list member holds exactly the markers,
// in order, were the lines the set lists' borders: the parts then make up the whole document, each part
// checked by the parser. Any other text is parsed whole.
constexpr std::string_view kSetlistsOpening = "\n  \"draftSetlists\": [\n    {";
constexpr std::string_view kSetlistClosingIndent = "\n    ";
constexpr std::string_view kNextSetlist = ",\n    {";
constexpr std::string_view kSetlistsClosing = "\n  ]";

// The places of every "\n    }" at or after `from`, in order, found by several threads in parts of the text.
std::vector<std::size_t> closingLines(std::string_view text, std::size_t from, std::size_t workers) {
    const std::size_t indent = kSetlistClosingIndent.size();
    const std::size_t partBytes = (text.size() - from + workers - 1) / workers;
    std::vector<std::vector<std::size_t>> found(workers);
    forEachInParallel(
        workers,
        [&](std::size_t part) {
            const std::size_t begin = std::min(text.size(), from + indent + part * partBytes);
            const std::size_t end = std::min(text.size(), begin + partBytes);
            // Closing braces are rare in a document (one per record); each is checked for its indent.
            for (std::size_t at = begin; at < end;) {
                const void* brace = std::memchr(text.data() + at, '}', end - at);
                if (brace == nullptr) {
                    break;
                }
                at = static_cast<std::size_t>(static_cast<const char*>(brace) - text.data());
                if (text.substr(at - indent, indent) == kSetlistClosingIndent) {
                    found[part].push_back(at - indent);
                }
                ++at;
            }
        },
        workers);
    std::vector<std::size_t> lines;
    for (const std::vector<std::size_t>& part : found) {
        lines.insert(lines.end(), part.begin(), part.end());
    }
    return lines;
}

// The texts of the set lists by their lines, or nothing when the text does not show them that way.
std::optional<std::vector<std::string_view>> setlistTexts(std::string_view text, std::size_t workers) {
    const std::size_t opening = text.find(kSetlistsOpening);
    if (opening == std::string_view::npos) {
        return std::nullopt;
    }
    std::size_t start = opening + kSetlistsOpening.size() - 1;
    const std::vector<std::size_t> closings = closingLines(text, start, workers);
    std::vector<std::string_view> texts;
    for (auto closing = closings.begin();;) {
        closing = std::lower_bound(closing, closings.end(), start);
        if (closing == closings.end()) {
            return std::nullopt;
        }
        const std::size_t end = *closing + kSetlistClosingIndent.size() + 1;
        texts.push_back(text.substr(start, end - start));
        const std::string_view after = text.substr(end);
        if (after.starts_with(kNextSetlist)) {
            start = end + kNextSetlist.size() - 1;
        } else if (after.starts_with(kSetlistsClosing)) {
            return texts;
        } else {
            return std::nullopt;
        }
    }
}

std::string markerText(const std::string& nonce, std::size_t index) {
    return nonce + "-" + std::to_string(index);
}

// True when `member` is a list of exactly the markers, in order.
bool holdsMarkers(const std::optional<Element>& member, const std::string& nonce, std::size_t count) {
    simdjson::dom::array list;
    if (!isPresent(member) || member->get_array().get(list) != simdjson::SUCCESS || list.size() != count) {
        return false;
    }
    std::size_t index = 0;
    for (const Element element : list) {
        std::string_view text;
        if (element.get_string().get(text) != simdjson::SUCCESS || text != markerText(nonce, index++)) {
            return false;
        }
    }
    return true;
}

std::optional<KronosProject> decodeSplit(std::string_view text, std::size_t workers,
                                         KronosProject::SlotRule& slots) {
    const std::optional<std::vector<std::string_view>> pieces = setlistTexts(text, workers);
    if (!pieces) {
        return std::nullopt;
    }
    const std::string nonce = UUID::random().toString();
    std::string rest;
    std::size_t at = 0;
    for (std::size_t index = 0; index < pieces->size(); ++index) {
        const std::string_view piece = (*pieces)[index];
        const std::size_t start = static_cast<std::size_t>(piece.data() - text.data());
        rest.append(text.substr(at, start - at));
        rest += '"';
        rest += markerText(nonce, index);
        rest += '"';
        at = start + piece.size();
    }
    rest.append(text.substr(at));

    // What lies around the set lists is measured before the parser builds anything of it; a set list nested
    // too deeply fails its parse and leaves the whole text to the way below, which refuses it.
    JSONCoding::checkNesting(rest);
    json members;
    {
        Element root;
        std::optional<Element> setlistMember;
        if (parsePadded(threadParser(), rest, root) != simdjson::SUCCESS ||
            !splitMembers(root, members, setlistMember) ||
            !holdsMarkers(setlistMember, nonce, pieces->size())) {
            return std::nullopt;
        }
    }

    std::vector<DraftSetlist> setlists(pieces->size());
    std::atomic<bool> readable{true};
    std::atomic<bool> slotsHold{true};
    try {
        forEachInParallel(
            pieces->size(),
            [&](std::size_t index) {
                if (!readable.load(std::memory_order_relaxed)) {
                    return;
                }
                const std::string_view piece = (*pieces)[index];
                if (piece.size() > kMeasuredSetlistBytes) {
                    JSONCoding::checkNesting(piece);
                }
                // Parsed where it lies when the document goes on past it far enough for the parser's
                // look-ahead; the last set list may need a copy.
                const bool roomAfter =
                    static_cast<std::size_t>(text.data() + text.size() - (piece.data() + piece.size())) >=
                    simdjson::SIMDJSON_PADDING;
                Element element;
                const simdjson::error_code error =
                    roomAfter ? threadParser().parse(piece.data(), piece.size(), false).get(element)
                              : parsePadded(threadParser(), piece, element);
                bool hold = true;
                if (error != simdjson::SUCCESS || !readSetlist(element, setlists[index], hold)) {
                    readable = false;
                }
                if (!hold) {
                    slotsHold = false;
                }
            },
            workers);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (!readable) {
        return std::nullopt;
    }
    KronosProject project = decodeProject(members, std::move(setlists));
    slots = slotsHold ? KronosProject::SlotRule::holds : KronosProject::SlotRule::broken;
    return project;
}

std::optional<KronosProject> decodeParsed(std::string_view text, KronosProject::SlotRule& slots) {
    // A large document is read apart on one thread too: its set lists are parsed where they lie, each
    // within the parser's own depth limit, so the whole text is neither measured for its nesting nor
    // copied for the parser's padding first, and each set list's parse stays in the processor's caches.
    const std::size_t slotEstimate = text.size() / kBytesPerSlot;
    if (slotEstimate >= kSlotsWorthThreads) {
        if (std::optional<KronosProject> project = decodeSplit(text, workersFor(slotEstimate), slots)) {
            return project;
        }
    }
    JSONCoding::checkNesting(text);
    Element root;
    json members;
    std::optional<Element> setlistMember;
    if (parsePadded(threadParser(), text, root) != simdjson::SUCCESS ||
        !splitMembers(root, members, setlistMember)) {
        return std::nullopt;
    }
    KronosProject::SlotRule read = KronosProject::SlotRule::unchecked;
    std::optional<std::vector<DraftSetlist>> setlists = readSetlists(setlistMember, text.size(), read);
    if (!setlists) {
        return std::nullopt;
    }
    KronosProject project = decodeProject(members, std::move(setlists));
    slots = read;
    return project;
}

// Writes the document; the set lists, written apart on several threads, are handed to `place` in order,
// each to be taken at its place in the list.
template <typename Place>
void writeDocument(JSONWriter& out, const KronosProject& project, std::size_t slots, Place&& place,
                   KronosProject::SlotRule* slotRule = nullptr) {
    // The members in sorted key order, as the library's tree keeps them.
    out.beginObject();
    writeTree(out, "combiEdits", project.combiEdits);
    writeTree(out, "dependencies", project.dependencies);
    out.key("draftSetlists");
    out.beginArray();
    // The set lists hold nearly all of a large document: each is written on its own, in parallel, at the
    // depth it takes in the document.
    std::vector<std::string> setlists(project.draftSetlists.size());
    std::atomic<bool> slotsHold{true};
    forEachInParallel(
        setlists.size(),
        [&](std::size_t index) {
            const DraftSetlist& setlist = project.draftSetlists[index];
            JSONWriter part(kBytesPerSetlist + setlist.slots.size() * kBytesPerSlot, kSetlistDepth);
            bool hold = true;
            writeSetlist(part, setlist, slotRule != nullptr ? &hold : nullptr);
            if (!hold) {
                slotsHold = false;
            }
            setlists[index] = part.take();
        },
        workersFor(slots));
    if (slotRule != nullptr) {
        *slotRule = slotsHold ? KronosProject::SlotRule::holds : KronosProject::SlotRule::broken;
    }
    for (std::string& setlist : setlists) {
        place(std::move(setlist));
    }
    out.endArray();
    out.key("emptyTarget");
    out.boolean(project.emptyTarget);
    writeOptional(out, "exportReview", project.exportReview);
    writeOptional(out, "exportSettings", project.exportSettings);
    writeOptional(out, "externalLibraryProfile", project.externalLibraryProfile);
    if (project.fullSetBaseSourceID) {
        out.key("fullSetBaseSourceID");
        out.identifier(*project.fullSetBaseSourceID);
    }
    out.key("id");
    out.identifier(project.id);
    writeTree(out, "libraryEntries", project.libraryEntries);
    writeTree(out, "libraryRedirects", project.libraryRedirects);
    writeTree(out, "libraryRelocations", project.libraryRelocations);
    writeTree(out, "removedCombis", project.removedCombis);
    writeTree(out, "removedPrograms", project.removedPrograms);
    writeTree(out, "resources", project.resources);
    writeTree(out, "roots", project.roots);
    out.key("schemaVersion");
    out.integer(project.schemaVersion);
    writeOptional(out, "secondaryLibrary", project.secondaryLibrary);
    writeTree(out, "soundEdits", project.soundEdits);
    writeTree(out, "sources", project.sources);
    out.endObject();
}

} // namespace

std::size_t workersFor(std::size_t slots) {
    return slots >= kSlotsWorthThreads ? parallelWorkers() : 1;
}

std::size_t slotCount(const KronosProject& project) {
    std::size_t slots = 0;
    for (const DraftSetlist& setlist : project.draftSetlists) {
        slots += setlist.slots.size();
    }
    return slots;
}

std::string encode(const KronosProject& project) {
    const std::size_t slots = slotCount(project);
    JSONWriter out(kBytesBesideSlots + slots * kBytesPerSlot);
    writeDocument(out, project, slots, [&](std::string&& setlist) { out.written(setlist); });
    return out.take();
}

std::vector<std::string> encodePieces(const KronosProject& project) {
    KronosProject::SlotRule slots = KronosProject::SlotRule::unchecked;
    return encodePieces(project, slots);
}

std::vector<std::string> encodePieces(const KronosProject& project, KronosProject::SlotRule& slots) {
    slots = KronosProject::SlotRule::unchecked;
    JSONWriter out(kBytesBesideSlots);
    std::vector<std::string> pieces;
    pieces.reserve(2 * project.draftSetlists.size() + 1);
    writeDocument(
        out, project, slotCount(project),
        [&](std::string&& setlist) {
            pieces.push_back(out.pieceBeforeValue());
            pieces.push_back(std::move(setlist));
        },
        &slots);
    pieces.push_back(out.take());
    return pieces;
}

KronosProject decode(std::string_view text) {
    KronosProject::SlotRule slots = KronosProject::SlotRule::unchecked;
    return decode(text, slots);
}

KronosProject decode(std::string_view text, KronosProject::SlotRule& slots) {
    slots = KronosProject::SlotRule::unchecked;
    std::optional<KronosProject> project = decodeParsed(text, slots);
    if (threadParser().capacity() > kKeptParserCapacity) {
        threadParser() = depthLimitedParser();
        threadPaddedText() = std::vector<char>{};
    }
    if (project) {
        return std::move(*project);
    }
    // Malformed text, and documents whose set lists the direct readers leave to the trees: the library
    // reads them, with its own errors.
    slots = KronosProject::SlotRule::unchecked;
    return decodeTree(JSONCoding::decodeDocument(text));
}

KronosProject decodeTree(const json& document) {
    return decodeProject(document, std::nullopt);
}

} // namespace tessaro::ProjectDocument
