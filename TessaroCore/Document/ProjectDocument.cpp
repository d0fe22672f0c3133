#include "Document/ProjectDocument.h"

#include "Document/CombiEditError.h"
#include "Document/CombiVariantError.h"
#include "Document/EmptySetTargetError.h"
#include "PCG/PCGSetListLayout.h"
#include "PCG/SoundEditError.h"
#include "Support/Base64.h"
#include "Support/JSONCoding.h"
#include "Support/JSONShape.h"
#include "Support/JSONWriter.h"
#include "Support/ParallelWork.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <exception>
#include <functional>
#include <mutex>
#include <new>
#include <nlohmann/json.hpp>
#include <optional>
#include <simdjson.h>
#include <string_view>
#include <utility>
#include <vector>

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

// ---- The members of a document

// The counts the instrument bounds, checked while a document is read, before more of a list is built.
constexpr std::size_t kMostSetlists = PCGSetListLayout::kSetlistCount;
constexpr std::size_t kMostSlots = PCGSetListLayout::kSlotsPerSetlist;
// A library entry, a relocation, a removed program or combi each stand for one user-bank slot, none twice
// (PCGObjectAddress::isSupportedTarget, and the project's validation): programs 17–30, combis 7–13.
constexpr std::size_t kUserProgramSlots = 14 * PCGSetListLayout::kSlotsPerSetlist;
constexpr std::size_t kUserCombiSlots = 7 * PCGSetListLayout::kSlotsPerSetlist;
constexpr std::size_t kUserSlots = kUserProgramSlots + kUserCombiSlots;

// The set lists as the reader hands them over: decoded like the other records, each checked against the
// rule its slots must pass on their own while they are at hand. In a document whose set lists were read
// apart they stand as markers instead, which must come in order.
class SetlistRecords final : public JSONRecords<DraftSetlist> {
public:
    explicit SetlistRecords(const std::string* markerNonce = nullptr) : markerNonce_(markerNonce) {}

    void begins() override {
        JSONRecords::begins();
        slotsHold_ = true;
        markers_ = 0;
        markersHold_ = true;
    }

    bool add(const json& element, std::string_view list, std::size_t index) override;

    KronosProject::SlotRule slotRule() const {
        return slotsHold_ ? KronosProject::SlotRule::holds : KronosProject::SlotRule::broken;
    }
    // Whether the set-list member held exactly `count` markers, in order.
    bool holdsMarkers(std::size_t count) const { return markersHold_ && markers_ == count; }

private:
    const std::string* markerNonce_;
    bool slotsHold_ = true;
    std::size_t markers_ = 0;
    bool markersHold_ = true;
};

// What reading a document found: the members kept whole in `document` (an object, else the document is
// refused), each list that was handed over element by element standing there as an empty list.
struct DocumentMembers {
    explicit DocumentMembers(const std::string* markerNonce = nullptr) : draftSetlists(markerNonce) {}

    // The reader's visitor, handing each list's elements to its records.
    JSONRecordLists lists() {
        JSONRecordLists lists;
        lists.add("sources", sources);
        lists.add("resources", resources);
        lists.add("dependencies", dependencies);
        lists.add("roots", roots);
        lists.add("draftSetlists", draftSetlists);
        lists.add("combiEdits", combiEdits);
        lists.add("soundEdits", soundEdits);
        lists.add("libraryEntries", libraryEntries);
        lists.add("libraryRelocations", libraryRelocations);
        lists.add("libraryRedirects", libraryRedirects);
        lists.add("removedCombis", removedCombis);
        lists.add("removedPrograms", removedPrograms);
        return lists;
    }

    const json* document = nullptr;
    JSONRecords<SourceVersion> sources;
    JSONRecords<Resource> resources;
    JSONRecords<Dependency> dependencies;
    JSONRecords<ProjectRoot> roots;
    SetlistRecords draftSetlists;
    JSONRecords<CombiTimbreEdit> combiEdits;
    JSONRecords<SoundControlEdit> soundEdits;
    JSONRecords<LibraryEntry> libraryEntries;
    JSONRecords<LibraryRelocation> libraryRelocations;
    JSONRecords<LibraryRedirect> libraryRedirects;
    JSONRecords<PCGObjectAddress> removedCombis;
    JSONRecords<PCGObjectAddress> removedPrograms;
};

// The document as its reader keeps it: the members a project has, the long lists handed over element by
// element and each bounded by what the instrument holds; everything else is passed over unbuilt.
const JSONShape& documentShape() {
    static const JSONShape shape = [] {
        const JSONShape value = JSONShape::value();
        const auto records = [&](std::size_t most) { return JSONShape::streamed(most, value); };
        const JSONShape setlist = JSONShape::object({{"id", value},
                                                     {"name", value},
                                                     {"settings", value},
                                                     {"slots", JSONShape::list(kMostSlots, value)}});
        return JSONShape::object({
            {"schemaVersion", value},
            {"id", value},
            {"sources", records(JSONShape::kUnbounded)},
            {"resources", records(JSONShape::kUnbounded)},
            {"dependencies", records(JSONShape::kUnbounded)},
            {"roots", records(JSONShape::kUnbounded)},
            {"draftSetlists", JSONShape::streamed(kMostSetlists, setlist)},
            {"exportSettings", value},
            {"emptyTarget", value},
            {"fullSetBaseSourceID", value},
            {"combiEdits", records(JSONShape::kUnbounded)},
            {"soundEdits", records(JSONShape::kUnbounded)},
            {"secondaryLibrary", value},
            {"libraryEntries", records(kUserSlots)},
            {"libraryRelocations", records(kUserSlots)},
            {"libraryRedirects", records(JSONShape::kUnbounded)},
            {"removedCombis", records(kUserCombiSlots)},
            {"removedPrograms", records(kUserProgramSlots)},
            {"exportReview", value},
            {"externalLibraryProfile", value},
        });
    }();
    return shape;
}

template <typename T>
T requiredMember(const json& document, std::string_view key) {
    return JSONCoding::readingDocument([&] { return JSONCoding::requiredValue<T>(document, key); });
}

template <typename T>
std::optional<T> optionalMember(const json& document, std::string_view key) {
    return JSONCoding::readingDocument([&] { return JSONCoding::optionalValue<T>(document, key); });
}

// Reads the members in the order in which the older schemas are tested, so that a document carrying
// several features too new for it is refused by the first test it meets.
KronosProject decodeProject(DocumentMembers& in, std::optional<std::vector<DraftSetlist>> readSetlists) {
    const json& document = *in.document;
    if (!document.is_object()) {
        throw JSONDocumentError::invalidMember({});
    }
    KronosProject project;
    project.schemaVersion =
        JSONCoding::readingDocument([&] { return JSONCoding::requiredInteger(document, "schemaVersion"); });
    const std::int64_t schema = project.schemaVersion;
    project.id = requiredMember<UUID>(document, "id");
    project.sources = in.sources.required(document, "sources");
    project.resources = in.resources.required(document, "resources");
    project.dependencies = in.dependencies.required(document, "dependencies");
    project.roots = in.roots.required(document, "roots");

    project.draftSetlists =
        readSetlists ? std::move(*readSetlists) : in.draftSetlists.orEmpty(document, "draftSetlists");
    refuseTooNew(schema <= 20 && anySlot(project.draftSetlists, hasDirectObject));

    project.exportSettings = optionalMember<ProjectExportSettings>(document, "exportSettings");
    project.emptyTarget = optionalMember<bool>(document, "emptyTarget").value_or(false);
    project.fullSetBaseSourceID = optionalMember<UUID>(document, "fullSetBaseSourceID");
    refuseTooNew(schema <= 10 && project.fullSetBaseSourceID.has_value());
    if (schema <= 8 && project.emptyTarget) {
        throw EmptySetTargetError::unsupportedTemplate();
    }

    project.combiEdits = in.combiEdits.orEmpty(document, "combiEdits");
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

    project.soundEdits = in.soundEdits.orEmpty(document, "soundEdits");
    project.secondaryLibrary = optionalMember<SecondaryLibraryState>(document, "secondaryLibrary");
    refuseTooNew(schema <= 16 && project.secondaryLibrary.has_value());

    project.libraryEntries = in.libraryEntries.orEmpty(document, "libraryEntries");
    project.libraryRelocations = in.libraryRelocations.orEmpty(document, "libraryRelocations");
    project.libraryRedirects = in.libraryRedirects.orEmpty(document, "libraryRedirects");
    project.removedCombis = in.removedCombis.orEmpty(document, "removedCombis");
    refuseTooNew(schema <= 15 && (!project.libraryEntries.empty() || !project.libraryRelocations.empty() ||
                                  !project.libraryRedirects.empty() || !project.removedCombis.empty()));

    project.removedPrograms = in.removedPrograms.orEmpty(document, "removedPrograms");
    refuseTooNew(schema <= 14 && !project.removedPrograms.empty());

    project.exportReview = optionalMember<ExportReviewSettings>(document, "exportReview");
    refuseTooNew(schema <= 11 && project.exportReview.has_value());

    project.externalLibraryProfile =
        optionalMember<ExternalLibraryProfile>(document, "externalLibraryProfile");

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
// put together from the pieces above straight in the writer's text instead of member by member through
// the writer, which checks each key's order and each text's characters; the bytes are the same (the
// golden documents and a test of every kind of slot show it). False for any other slot, which the writer
// writes.
bool writePlainSlot(JSONWriter& out, const DraftSlot& slot) {
    if (slot.directObject || !JSONWriter::isVerbatim(slot.name)) {
        return false;
    }
    std::string& text = out.textForValue();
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
    for (const DraftSlot& slot : setlist.slots) {
        if (slotsHold != nullptr && *slotsHold) {
            *slotsHold = KronosProject::slotHoldsOwnRule(slot);
        }
        if (!writePlainSlot(out, slot)) {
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

// Whether `key` is `name`: its length first, then its characters in one comparison of a fixed size,
// which the compiler does in place. Comparing string views calls the library for every member of every
// slot.
template <std::size_t Size>
bool isKey(std::string_view key, const char (&name)[Size]) {
    return key.size() == Size - 1 && std::memcmp(key.data(), name, Size - 1) == 0;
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
        if (isKey(key, "directObject")) {
            directObject = field.value;
        } else if (isKey(key, "targetPosition")) {
            targetPosition = field.value;
        } else if (isKey(key, "id")) {
            id = field.value;
        } else if (isKey(key, "sourceID")) {
            sourceID = field.value;
        } else if (isKey(key, "sourceSetlist")) {
            sourceSetlist = field.value;
        } else if (isKey(key, "sourceSlot")) {
            sourceSlot = field.value;
        } else if (isKey(key, "name")) {
            name = field.value;
        } else if (isKey(key, "rawSlot")) {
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

// Notes what the project's validation asks of slot `index` of a set list, while the slot is at hand;
// `taken` marks the positions its earlier slots stand at.
void noteSlot(const DraftSlot& slot, std::size_t index, std::array<bool, DraftSetlist::kPositions>& taken,
              DraftSlotFindings::Setlist& found) {
    found.slots.emplace_back(slot.id, slot.sourceID);
    // The slots of a set list mostly come from one source or a few.
    if (std::find(found.sources.rbegin(), found.sources.rend(), slot.sourceID) == found.sources.rend()) {
        found.sources.push_back(slot.sourceID);
    }
    const std::int64_t position = slot.targetPosition.value_or(static_cast<std::int64_t>(index));
    found.positionsHold = found.positionsHold && position >= 0 && position < DraftSetlist::kPositions &&
                          !std::exchange(taken[static_cast<std::size_t>(position)], true);
}

// `slotsHold` turns false when a slot read breaks the rule each slot must pass on its own, checked while
// its record is at hand; `found` gets what validation asks of the slots besides.
bool readSetlist(Element element, DraftSetlist& setlist, bool& slotsHold, DraftSlotFindings::Setlist& found) {
    simdjson::dom::object object;
    if (element.get_object().get(object) != simdjson::SUCCESS) {
        return false;
    }
    std::optional<Element> id, name, slots, settings;
    for (const simdjson::dom::key_value_pair field : object) {
        const std::string_view key = field.key;
        if (isKey(key, "id")) {
            id = field.value;
        } else if (isKey(key, "name")) {
            name = field.value;
        } else if (isKey(key, "slots")) {
            slots = field.value;
        } else if (isKey(key, "settings")) {
            settings = field.value;
        }
    }
    simdjson::dom::array slotList;
    if (!readIdentifier(id, setlist.id) || !readText(name, setlist.name) || !isPresent(slots) ||
        slots->get_array().get(slotList) != simdjson::SUCCESS || slotList.size() > kMostSlots) {
        return false;
    }
    setlist.slots.reserve(slotList.size());
    found.slots.reserve(slotList.size());
    found.positionsHold = true;
    std::array<bool, DraftSetlist::kPositions> taken{};
    for (const Element slot : slotList) {
        DraftSlot& read = setlist.slots.emplace_back();
        if (!readSlot(slot, read)) {
            return false;
        }
        slotsHold = slotsHold && KronosProject::slotHoldsOwnRule(read);
        noteSlot(read, setlist.slots.size() - 1, taken, found);
    }
    if (isPresent(settings)) {
        setlist.settings = treeOf(*settings).get<PCGSetlistSettings>();
    }
    return true;
}

// One parser per thread: its buffers, sized by the largest document it read, are kept for the next one,
// unless that document was far larger than any a user builds.
constexpr std::size_t kKeptParserCapacity = std::size_t{64} * 1024 * 1024;

// Below this many slots starting threads would cost more than the work.
constexpr std::size_t kSlotsWorthThreads = 2'048;

// The depth at which each set list stands in the document (inside the top object and the list).
constexpr std::size_t kSetlistDepth = 2;
// The slots' texts above are indented for this depth: a slot two levels below its set list.
static_assert(kSlotClosing.size() == 1 + 2 * (kSetlistDepth + 2) + 1);

// A set list larger than this is left to the streamed reading: far above any set list of 128 slots, and
// small enough that the parser's tree of it and its own depth limit cost a few megabytes at most.
constexpr std::size_t kMostSetlistBytes = std::size_t{1} << 20;
// A set list's text with more marks of structure than one in this many bytes is left to the streamed
// reading too (sparseEnough).
constexpr std::size_t kLeastBytesPerMark = 16;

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

// What stands in place of set list `index` in a document whose set lists are read apart: a text no
// document holds.
std::string markerText(const std::string& nonce, std::size_t index) {
    return nonce + "-" + std::to_string(index);
}

bool SetlistRecords::add(const json& element, std::string_view list, std::size_t index) {
    if (markerNonce_ != nullptr) {
        markersHold_ = markersHold_ && index == markers_ && element.is_string() &&
                       element.get_ref<const std::string&>() == markerText(*markerNonce_, index);
        ++markers_;
        return markersHold_;
    }
    if (!JSONRecords::add(element, list, index)) {
        return false;
    }
    for (const DraftSlot& slot : items().back().slots) {
        slotsHold_ = slotsHold_ && KronosProject::slotHoldsOwnRule(slot);
    }
    return true;
}

// Reads the document in one pass through its shape, building only what a project keeps, and decodes it.
KronosProject decodeStreamed(std::string_view text, KronosProject::SlotRule& slots) {
    DocumentMembers members;
    JSONRecordLists lists = members.lists();
    const json document = JSONCoding::decodeDocument(text, documentShape(), &lists);
    members.document = &document;
    KronosProject project = decodeProject(members, std::nullopt);
    slots = members.draftSetlists.slotRule();
    return project;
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

#if defined(__x86_64__)
bool hasAVX2() noexcept {
    static const bool supported = __builtin_cpu_supports("avx2");
    return supported;
}

// The marks of structure (see sparseEnough) in the whole 32-byte blocks of `size` bytes from `bytes`, the
// way the SSE2 count below takes sixteen at a time; `position` is left after the last block counted.
__attribute__((target("avx2"))) std::size_t marksAVX2(const std::uint8_t* bytes, std::size_t size,
                                                      std::size_t& position) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i comma = _mm256_set1_epi8(',');
    const __m256i colon = _mm256_set1_epi8(':');
    const __m256i bracket = _mm256_set1_epi8('[');
    const __m256i brace = _mm256_set1_epi8('{');
    constexpr std::size_t kBlocksPerFold = 255; // a byte lane counts at most 255 matches
    __m256i total = zero;
    while (size - position >= 32) {
        const std::size_t blocks = std::min(kBlocksPerFold, (size - position) / 32);
        __m256i counts = zero;
        for (std::size_t block = 0; block < blocks; ++block, position += 32) {
            const __m256i text = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + position));
            const __m256i matches = _mm256_or_si256(
                _mm256_or_si256(_mm256_cmpeq_epi8(text, comma), _mm256_cmpeq_epi8(text, colon)),
                _mm256_or_si256(_mm256_cmpeq_epi8(text, bracket), _mm256_cmpeq_epi8(text, brace)));
            counts = _mm256_sub_epi8(counts, matches);
        }
        total = _mm256_add_epi64(total, _mm256_sad_epu8(counts, zero));
    }
    return static_cast<std::size_t>(_mm256_extract_epi64(total, 0)) +
           static_cast<std::size_t>(_mm256_extract_epi64(total, 1)) +
           static_cast<std::size_t>(_mm256_extract_epi64(total, 2)) +
           static_cast<std::size_t>(_mm256_extract_epi64(total, 3));
}
#endif

// The marks of structure (',', ':', '[', '{') in a set list's text, inside strings too. A set list in the
// program's form holds about one in sixty bytes; the parser's tree takes a few words for each, so a text
// dense with them is left to the streamed reading, which builds nothing it does not keep.
bool sparseEnough(std::string_view piece) {
    std::size_t marks = 0;
    std::size_t position = 0;
#if defined(__x86_64__)
    // Thirty-two bytes at a time where the processor can: sixteen at a time, counting took about a tenth
    // of a large document's load.
    if (hasAVX2()) {
        marks = marksAVX2(reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size(), position);
    }
#endif
#if defined(__SSE2__)
    // Every set list of a large document is counted before it is parsed: byte by byte this took longer
    // than parsing it. Sixteen bytes at a time, each byte's match counted in a byte lane, the lanes added
    // up before they can overflow.
    const auto* const bytes = reinterpret_cast<const std::uint8_t*>(piece.data());
    const __m128i zero = _mm_setzero_si128();
    const __m128i comma = _mm_set1_epi8(',');
    const __m128i colon = _mm_set1_epi8(':');
    const __m128i bracket = _mm_set1_epi8('[');
    const __m128i brace = _mm_set1_epi8('{');
    constexpr std::size_t kBlocksPerFold = 255; // a byte lane counts at most 255 matches
    __m128i total = zero;
    while (piece.size() - position >= 16) {
        const std::size_t blocks = std::min(kBlocksPerFold, (piece.size() - position) / 16);
        __m128i counts = zero;
        for (std::size_t block = 0; block < blocks; ++block, position += 16) {
            const __m128i text = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + position));
            // The four characters differ, so at most one matches a byte; a match is all ones, -1.
            const __m128i matches =
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(text, comma), _mm_cmpeq_epi8(text, colon)),
                             _mm_or_si128(_mm_cmpeq_epi8(text, bracket), _mm_cmpeq_epi8(text, brace)));
            counts = _mm_sub_epi8(counts, matches);
        }
        total = _mm_add_epi64(total, _mm_sad_epu8(counts, zero));
    }
    marks += static_cast<std::size_t>(_mm_cvtsi128_si64(total)) +
             static_cast<std::size_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(total, total)));
#endif
    for (const char c : piece.substr(position)) {
        marks += static_cast<std::size_t>(c == ',') + static_cast<std::size_t>(c == ':') +
                 static_cast<std::size_t>(c == '[') + static_cast<std::size_t>(c == '{');
    }
    return marks <= piece.size() / kLeastBytesPerMark;
}

// Set list `piece` of `text` parsed and read into `setlist`, as readSetlistPieces reads each; false when it
// is not a set list the direct reader reads, or too large or too dense for the parser's tree.
bool readSetlistPiece(std::string_view text, std::string_view piece, DraftSetlist& setlist, bool& slotHolds,
                      DraftSlotFindings::Setlist& found) {
    if (piece.size() > kMostSetlistBytes || !sparseEnough(piece)) {
        return false;
    }
    // Parsed where it lies when the document goes on past it far enough for the parser's look-ahead; the
    // last set list may need a copy.
    const bool roomAfter =
        static_cast<std::size_t>(text.data() + text.size() - (piece.data() + piece.size())) >=
        simdjson::SIMDJSON_PADDING;
    Element element;
    const simdjson::error_code error =
        roomAfter ? threadParser().parse(piece.data(), piece.size(), false).get(element)
                  : parsePadded(threadParser(), piece, element);
    return error == simdjson::SUCCESS && readSetlist(element, setlist, slotHolds, found);
}

// The set lists of a document while it is still read, each found in the bytes read so far the way
// setlistTexts finds them and parsed as readSetlistPieces parses it once the parser's look-ahead past it is
// read too: reading a large document takes about half as long as parsing its set lists does on two
// threads, and the threads need not wait for it. What was parsed of a set list counts only where the whole
// document, once read, holds that very text at that very place as the same set list.
class SetlistsAhead {
public:
    struct Parsed {
        std::string_view piece;
        bool readable = false;
        bool slotsHold = true;
        DraftSetlist setlist;
        DraftSlotFindings::Setlist found;
    };

    // The bytes read so far, told by the reader after each piece; those told before stay where they are.
    void read(ByteView soFar) {
        data_.store(reinterpret_cast<const char*>(soFar.data()), std::memory_order_relaxed);
        const std::uint64_t before = progress_.exchange(soFar.size(), std::memory_order_release);
        if (before >> kWakeShift != soFar.size() >> kWakeShift) {
            progress_.notify_all();
        }
    }

    // Told once the reader is done, `whole` false when it failed: nothing more is parsed then.
    void ended(bool whole) {
        if (!whole) {
            failed_ = true;
        }
        progress_.fetch_or(kEnded, std::memory_order_release);
        progress_.notify_all();
    }

    // Waits until set list `index` is read, with the parser's look-ahead past it, or cannot come, and
    // parses it. Its failures leave it to be parsed again once the document is read.
    void parse(std::size_t index) {
        for (;;) {
            std::uint64_t now = 0;
            bool whole = false;
            std::string_view text;
            std::string_view piece;
            {
                const std::lock_guard lock(mutex_);
                // Taken under the lock, so that no thread goes on finding in fewer bytes than the one
                // before it found in: a set list found further on than these bytes reach would be looked
                // past, or parsed before its parser's look-ahead is read.
                now = progress_.load(std::memory_order_acquire);
                if (failed_) {
                    return;
                }
                whole = (now & kEnded) != 0;
                text = std::string_view(data_.load(std::memory_order_relaxed), now & ~kEnded);
                advance(text, whole);
                if (finding_ == Finding::failed) {
                    return;
                }
                if (index < pieces_.size()) {
                    piece = pieces_[index];
                } else if (whole || finding_ == Finding::done) {
                    return;
                }
            }
            if (!piece.empty() && (whole || static_cast<std::size_t>(text.data() + text.size() -
                                                                     (piece.data() + piece.size())) >=
                                                simdjson::SIMDJSON_PADDING)) {
                try {
                    Parsed& parsed = parsed_[index].emplace();
                    parsed.piece = piece;
                    parsed.readable =
                        readSetlistPiece(text, piece, parsed.setlist, parsed.slotsHold, parsed.found);
                } catch (const std::exception&) {
                    parsed_[index].reset();
                }
                return;
            }
            progress_.wait(now, std::memory_order_acquire);
        }
    }

    // The set lists' texts in `text`, the whole document read, as setlistTexts finds them; nothing also
    // when there are more than kMostSetlists of them.
    std::optional<std::vector<std::string_view>> texts(std::string_view text, std::size_t workers) {
        if (data_.load(std::memory_order_relaxed) != nullptr &&
            data_.load(std::memory_order_relaxed) != text.data()) {
            return setlistTexts(text, workers);
        }
        const std::lock_guard lock(mutex_);
        advance(text, true);
        return finding_ == Finding::done ? std::optional(pieces_) : std::nullopt;
    }

    // Frees what was parsed, for a document that is read another way.
    void forget() { parsed_ = {}; }

    // What was parsed of set list `index` when `piece` is the text it was parsed from; null otherwise.
    Parsed* taken(std::size_t index, std::string_view piece) {
        if (index >= parsed_.size() || !parsed_[index] || parsed_[index]->piece.data() != piece.data() ||
            parsed_[index]->piece.size() != piece.size()) {
            return nullptr;
        }
        return &*parsed_[index];
    }

private:
    enum class Finding { opening, setlists, done, failed };

    // The set lists' texts found further in `text`, the bytes read so far (all of them when `whole`),
    // each closing line looked for once from where the last search stopped: with the whole text, the texts
    // setlistTexts finds.
    void advance(std::string_view text, bool whole) {
        if (finding_ == Finding::opening) {
            const std::size_t opening = text.find(kSetlistsOpening, searchFrom_);
            if (opening == std::string_view::npos) {
                if (whole) {
                    finding_ = Finding::failed;
                }
                searchFrom_ = text.size() - std::min(text.size(), kSetlistsOpening.size() - 1);
                return;
            }
            start(opening + kSetlistsOpening.size() - 1);
        }
        const std::size_t indent = kSetlistClosingIndent.size();
        while (finding_ == Finding::setlists) {
            if (end_ == std::string_view::npos) {
                // The first closing line at or after the set list's start.
                while (end_ == std::string_view::npos && scanFrom_ < text.size()) {
                    const void* brace = std::memchr(text.data() + scanFrom_, '}', text.size() - scanFrom_);
                    if (brace == nullptr) {
                        scanFrom_ = text.size();
                        break;
                    }
                    const auto at = static_cast<std::size_t>(static_cast<const char*>(brace) - text.data());
                    scanFrom_ = at + 1;
                    if (text.substr(at - indent, indent) == kSetlistClosingIndent) {
                        end_ = at + 1;
                        pieces_.push_back(text.substr(start_, end_ - start_));
                    }
                }
                if (end_ == std::string_view::npos) {
                    if (whole) {
                        finding_ = Finding::failed;
                    }
                    return;
                }
            }
            const std::string_view after = text.substr(end_);
            if (after.starts_with(kNextSetlist)) {
                // More set lists than the instrument holds are refused as setlistTexts' are: by the
                // streamed reading.
                if (pieces_.size() >= kMostSetlists) {
                    finding_ = Finding::failed;
                    return;
                }
                start(end_ + kNextSetlist.size() - 1);
            } else if (after.starts_with(kSetlistsClosing)) {
                finding_ = Finding::done;
            } else if (whole || after.size() >= std::max(kNextSetlist.size(), kSetlistsClosing.size())) {
                finding_ = Finding::failed;
            } else {
                return; // what follows the set list is not read yet
            }
        }
    }

    void start(std::size_t at) {
        finding_ = Finding::setlists;
        start_ = at;
        scanFrom_ = at + kSetlistClosingIndent.size();
        end_ = std::string_view::npos;
    }

    // The reader wakes the parsing threads after each this many bytes (a power of two) and at its end:
    // a set list is about a hundred kilobytes, and each waking costs the reader a call to the system.
    static constexpr unsigned kWakeShift = 19;
    static constexpr std::uint64_t kEnded = std::uint64_t{1} << 63;

    std::atomic<const char*> data_{nullptr};
    std::atomic<std::uint64_t> progress_{0}; // the bytes read so far, kEnded once the reader is done
    std::atomic<bool> failed_{false};
    std::mutex mutex_; // over the finding below
    Finding finding_ = Finding::opening;
    std::size_t searchFrom_ = 0;
    std::size_t start_ = 0;
    std::size_t scanFrom_ = 0;
    std::size_t end_ = std::string_view::npos;
    std::vector<std::string_view> pieces_;
    std::vector<std::optional<Parsed>> parsed_ = std::vector<std::optional<Parsed>>(kMostSetlists);
};

// The set lists parsed apart, each where it lies, with what was found of their slots, while `beside()` runs
// on the calling thread; nothing when a piece is not a set list the direct reader reads, is too large or too
// dense for the parser's tree, or `readable` turned false meanwhile (no further piece is parsed then).
std::optional<std::vector<DraftSetlist>>
readSetlistPieces(std::string_view text, const std::vector<std::string_view>& pieces, std::size_t workers,
                  bool& slotsHold, std::vector<DraftSlotFindings::Setlist>& found,
                  std::atomic<bool>& readable, const std::function<void()>& beside, SetlistsAhead* ahead) {
    std::vector<DraftSetlist> setlists(pieces.size());
    found.assign(pieces.size(), {});
    std::atomic<bool> hold{true};
    try {
        forEachInParallelBeside(
            pieces.size(),
            [&](std::size_t index) {
                const std::string_view piece = pieces[index];
                if (!readable.load(std::memory_order_relaxed)) {
                    readable = false;
                    return;
                }
                bool slotHolds = true;
                if (SetlistsAhead::Parsed* const parsed =
                        ahead != nullptr ? ahead->taken(index, piece) : nullptr) {
                    if (parsed->readable) {
                        setlists[index] = std::move(parsed->setlist);
                        found[index] = std::move(parsed->found);
                    } else {
                        readable = false;
                    }
                    slotHolds = parsed->slotsHold;
                } else if (!readSetlistPiece(text, piece, setlists[index], slotHolds, found[index])) {
                    readable = false;
                }
                if (!slotHolds) {
                    hold = false;
                }
            },
            workers, beside);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (!readable) {
        return std::nullopt;
    }
    slotsHold = hold;
    return setlists;
}

// A document in the form this program writes, its set lists parsed apart on several threads and what lies
// around them read through the document's shape; nothing when the text is not of that form, or anything in
// it needs the streamed reading of the whole text to be read or refused as the document's reading says.
std::optional<KronosProject> decodeSplit(std::string_view text, std::size_t workers, DraftSlotFindings& found,
                                         SetlistsAhead* ahead) {
    const std::optional<std::vector<std::string_view>> pieces =
        ahead != nullptr ? ahead->texts(text, workers) : setlistTexts(text, workers);
    if (!pieces || pieces->size() > kMostSetlists) {
        return std::nullopt;
    }
    // What lies around the set lists is read with a marker in place of each, as pieces of the text: a
    // document whose other members are large is not copied for it.
    const std::string nonce = UUID::random().toString();
    std::vector<std::string> markers;
    markers.reserve(pieces->size());
    std::vector<std::string_view> rest;
    rest.reserve(2 * pieces->size() + 1);
    std::size_t setlistBytes = 0;
    std::size_t at = 0;
    for (std::size_t index = 0; index < pieces->size(); ++index) {
        const std::string_view piece = (*pieces)[index];
        const std::size_t start = static_cast<std::size_t>(piece.data() - text.data());
        markers.push_back('"' + markerText(nonce, index) + '"');
        rest.push_back(text.substr(at, start - at));
        rest.push_back(markers.back());
        at = start + piece.size();
        setlistBytes += piece.size();
    }
    rest.push_back(text.substr(at));

    DocumentMembers members(&nonce);
    JSONRecordLists lists = members.lists();
    json document;
    // Read on the calling thread while the other threads parse the set lists: their parse no longer waits
    // for it, nor their waking up. Its failures count as they did when it was read before the set lists:
    // an error other than the document's own is thrown whatever the set lists held; any other failure
    // leaves the document to the streamed reading, and stops the parsing of further set lists.
    std::atomic<bool> readable{true};
    bool frameHolds = false;
    std::exception_ptr frameFailure;
    const std::function<void()> readFrame = [&] {
        try {
            document = JSONCoding::decodeDocument(rest, documentShape(), &lists);
            frameHolds = members.draftSetlists.holdsMarkers(pieces->size());
        } catch (const JSONDocumentError&) {
        } catch (...) {
            frameFailure = std::current_exception();
        }
        if (!frameHolds) {
            readable = false;
        }
    };
    bool slotsHold = true;
    std::vector<DraftSlotFindings::Setlist> setlistFindings;
    // The threads are worth starting for the slots the set lists hold, whatever else the document holds.
    std::optional<std::vector<DraftSetlist>> setlists =
        readSetlistPieces(text, *pieces, std::min(workers, workersFor(setlistBytes / kBytesPerSlot)),
                          slotsHold, setlistFindings, readable, readFrame, ahead);
    if (frameFailure) {
        std::rethrow_exception(frameFailure);
    }
    if (!frameHolds || !setlists) {
        return std::nullopt;
    }
    members.document = &document;
    KronosProject project = decodeProject(members, std::move(setlists));
    found.rule = slotsHold ? KronosProject::SlotRule::holds : KronosProject::SlotRule::broken;
    found.setlists = std::move(setlistFindings);
    return project;
}

// Writes the document; the set lists, written apart on several threads, are handed to `place` in order,
// each to be taken at its place in the list.
template <typename Place>
void writeDocument(JSONWriter& out, const KronosProject& project, std::size_t slots, Place&& place,
                   KronosProject::SlotRule* slotRule = nullptr,
                   const std::function<void()>* beside = nullptr) {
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
    const std::size_t shares = beside != nullptr ? 1 : 0;
    forEachInParallel(
        shares + setlists.size(),
        [&](std::size_t share) {
            if (share < shares) {
                (*beside)();
                return;
            }
            const std::size_t index = share - shares;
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

// decode(text, found), taking what `ahead` parsed of the set lists where it parsed them from this text.
KronosProject decodeWith(std::string_view text, DraftSlotFindings& found, SetlistsAhead* ahead) {
    found = {};
    // A document in the program's own form is read set list by set list (on several threads when it is
    // large): its set lists are parsed where they lie, each within the parser's own depth limit, and each
    // parse stays in the processor's caches.
    std::optional<KronosProject> project =
        decodeSplit(text, workersFor(text.size() / kBytesPerSlot), found, ahead);
    if (threadParser().capacity() > kKeptParserCapacity) {
        threadParser() = depthLimitedParser();
        threadPaddedText() = std::vector<char>{};
    }
    if (project) {
        return std::move(*project);
    }
    if (ahead != nullptr) {
        ahead->forget();
    }
    // Any other text, and documents whose set lists the direct reader leaves alone, are read in one pass,
    // which keeps only what a project holds and names whatever it refuses.
    return decodeStreamed(text, found.rule);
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
    return encodePieces(project, slots, {});
}

std::vector<std::string> encodePieces(const KronosProject& project, KronosProject::SlotRule& slots,
                                      const std::function<void()>& beside) {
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
        &slots, beside ? &beside : nullptr);
    pieces.push_back(out.take());
    return pieces;
}

KronosProject decode(std::string_view text) {
    KronosProject::SlotRule slots = KronosProject::SlotRule::unchecked;
    return decode(text, slots);
}

KronosProject decode(std::string_view text, KronosProject::SlotRule& slots) {
    DraftSlotFindings found;
    KronosProject project = decode(text, found);
    slots = found.rule;
    return project;
}

KronosProject decode(std::string_view text, DraftSlotFindings& found) {
    return decodeWith(text, found, nullptr);
}

bool worthReadingAhead(std::size_t bytes) {
    return workersFor(bytes / kBytesPerSlot) > 1;
}

KronosProject decodeWhileReading(const std::function<void(const PieceRead&)>& read, Bytes& bytes,
                                 DraftSlotFindings& found) {
    SetlistsAhead ahead;
    const PieceRead told = [&](ByteView soFar) { ahead.read(soFar); };
    forEachInParallelBeside(
        kMostSetlists, [&](std::size_t index) { ahead.parse(index); }, parallelWorkers(),
        [&] {
            try {
                read(told);
            } catch (...) {
                ahead.ended(false);
                throw;
            }
            ahead.ended(true);
        });
    return decodeWith(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), found,
                      &ahead);
}

KronosProject decodeTree(const json& document) {
    DocumentMembers members;
    members.document = &document;
    return decodeProject(members, std::nullopt);
}

} // namespace tessaro::ProjectDocument
