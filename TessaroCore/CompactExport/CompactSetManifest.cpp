/*
 * Converts the manifest of a compact set between its C++ records and JSON. Writing runs through
 * the to_json overloads, which nlohmann finds by argument type, so a bank pulls in its number and
 * file mappings by itself. Reading goes either through from_json on a JSON value or through
 * decodeDocument, which parses text and gathers slots, banks and patches in record lists of their
 * own before they join the manifest. The key of a manifest member therefore has to agree in
 * to_json, from_json and the shape inside decodeDocument. Errors leave as exceptions, and a record
 * being filled at that moment keeps only part of its values.
 */
#include "CompactExport/CompactSetManifest.h"

#include "Support/EnumNames.h"
#include "Support/JSONCoding.h"
#include "Support/JSONShape.h"

#include <nlohmann/json.hpp>

namespace tessaro {

namespace {

using namespace JSONCoding;

// One table serves both directions, so the text written for a kind is the text accepted for it. A
// new enumerator needs an entry here and a higher count in the type.
constexpr EnumNames<CompactFileKind, 2> kFileKindNames{{{
    {CompactFileKind::multisample, "multisample"},
    {CompactFileKind::sample, "sample"},
}}};

// UUID keys are turned into text by hand because nlohmann writes a map whose key type does not
// convert to a string as an array of pairs, not as an object.
nlohmann::json fingerprintsJSON(const std::map<UUID, std::string>& fingerprints) {
    // A default-constructed json is null. Starting from object() makes an empty map come out as
    // {}, which decodedFingerprints accepts, whereas it refuses null.
    nlohmann::json object = nlohmann::json::object();
    for (const auto& [source, fingerprint] : fingerprints) {
        object[source.toString()] = fingerprint;
    }
    return object;
}

std::map<UUID, std::string> decodedFingerprints(const nlohmann::json& object) {
    // items() also walks arrays, using the index as key, and yields nothing for null or an empty
    // array. Without this check those two would pass as an empty map.
    if (!object.is_object()) {
        // 302 is the id nlohmann itself uses for a value of the wrong type, so these hand-made
        // errors look to a handler like the library's own.
        throw nlohmann::json::type_error::create(302, "sourceFingerprints must be an object", &object);
    }
    std::map<UUID, std::string> fingerprints;
    for (const auto& [key, value] : object.items()) {
        const std::optional<UUID> source = UUID::fromString(key);
        if (!source) {
            throw nlohmann::json::type_error::create(302, "source id expected: " + key, &object);
        }
        // get throws a type error when the value is not a string. Should two keys parse to the
        // same UUID, the later one in iteration order replaces the earlier.
        fingerprints[*source] = value.get<std::string>();
    }
    return fingerprints;
}

// Keeps two cases apart: a missing member gives nullopt, while a member that is there but names no
// known policy throws. An unknown policy is thus not mistaken for a manifest without one.
std::optional<KarmaWaveformPolicy> decodedPolicy(const nlohmann::json& object) {
    const nlohmann::json* member = optionalMember(object, "karmaWaveformPolicy");
    if (member == nullptr) {
        return std::nullopt;
    }
    // get_ref throws its own type error on anything but a string, so the type is tested first. A
    // number such as 3 then ends in the same message below as an unknown text, with the value
    // described in it.
    const std::optional<KarmaWaveformPolicy> policy =
        member->is_string() ? KarmaWaveformPolicy::fromRawValue(member->get_ref<const std::string&>())
                            : std::nullopt;
    if (!policy) {
        throw nlohmann::json::type_error::create(
            302, "unknown KARMA waveform policy " + JSONCoding::describe(*member), member);
    }
    return policy;
}

} // namespace

std::string_view toString(CompactFileKind kind) noexcept {
    return kFileKindNames.name(kind);
}

std::optional<CompactFileKind> compactFileKindFromString(std::string_view text) noexcept {
    return kFileKindNames.value(text);
}

// The braces form an object because each inner list has two elements and starts with a string;
// nlohmann would turn other lists into an array. Keys come out in alphabetical order whatever
// their order here, since nlohmann::json keeps objects in a sorted map.
void to_json(nlohmann::json& json, const CompactSlotMapping& mapping) {
    json = nlohmann::json{{"setlist", mapping.setlist}, {"slot", mapping.slot}};
}

void from_json(const nlohmann::json& json, CompactSlotMapping& mapping) {
    mapping.setlist = requiredInteger(json, "setlist");
    mapping.slot = requiredInteger(json, "slot");
}

// Without this overload nlohmann would write the enum as its underlying integer, and reordering
// the enumerators would change the meaning of stored manifests.
void to_json(nlohmann::json& json, CompactFileKind kind) {
    json = std::string(toString(kind));
}

void from_json(const nlohmann::json& json, CompactFileKind& kind) {
    kind = kFileKindNames.decode(json, "compact file kind");
}

void to_json(nlohmann::json& json, const CompactNumberMapping& mapping) {
    json = nlohmann::json{{"original", mapping.original}, {"target", mapping.target}};
}

void from_json(const nlohmann::json& json, CompactNumberMapping& mapping) {
    mapping.original = requiredInteger(json, "original");
    mapping.target = requiredInteger(json, "target");
}

// `kind` is written through the CompactFileKind overload above, so it appears as text, for example
// "sample".
void to_json(nlohmann::json& json, const CompactFileMapping& mapping) {
    json = nlohmann::json{{"path", mapping.path},
                          {"sourcePath", mapping.sourcePath},
                          {"kind", mapping.kind},
                          {"originalNumber", mapping.originalNumber},
                          {"targetNumber", mapping.targetNumber},
                          {"sourceSHA256", mapping.sourceSHA256},
                          {"invariantSHA256", mapping.invariantSHA256}};
}

// Members are assigned directly, so a throw halfway leaves the earlier ones already overwritten. A
// caller that catches the error has to discard the mapping.
void from_json(const nlohmann::json& json, CompactFileMapping& mapping) {
    mapping.path = requiredValue<std::string>(json, "path");
    mapping.sourcePath = requiredValue<std::string>(json, "sourcePath");
    mapping.kind = requiredValue<CompactFileKind>(json, "kind");
    mapping.originalNumber = requiredInteger(json, "originalNumber");
    mapping.targetNumber = requiredInteger(json, "targetNumber");
    mapping.sourceSHA256 = requiredValue<std::string>(json, "sourceSHA256");
    mapping.invariantSHA256 = requiredValue<std::string>(json, "invariantSHA256");
}

// The three vectors of records become arrays: nlohmann applies the CompactNumberMapping and
// CompactFileMapping overloads to their elements. Element order is kept in both directions.
void to_json(nlohmann::json& json, const CompactBankMapping& mapping) {
    json = nlohmann::json{{"sourceID", mapping.sourceID},
                          {"originalBankUUID", mapping.originalBankUUID},
                          {"selectedBankUUID", mapping.selectedBankUUID},
                          {"targetBankUUID", mapping.targetBankUUID},
                          {"stem", mapping.stem},
                          {"multisamples", mapping.multisamples},
                          {"drumSamples", mapping.drumSamples},
                          {"files", mapping.files},
                          {"directSamples", mapping.directSamples}};
}

// Empty lists still need their key: a bank without drum samples is stored with an empty
// "drumSamples" array, and leaving the key out fails the read.
void from_json(const nlohmann::json& json, CompactBankMapping& mapping) {
    mapping.sourceID = requiredValue<UUID>(json, "sourceID");
    mapping.originalBankUUID = requiredValue<std::string>(json, "originalBankUUID");
    mapping.selectedBankUUID = requiredValue<std::string>(json, "selectedBankUUID");
    mapping.targetBankUUID = requiredValue<std::string>(json, "targetBankUUID");
    mapping.stem = requiredValue<std::string>(json, "stem");
    mapping.multisamples = requiredValue<std::vector<CompactNumberMapping>>(json, "multisamples");
    mapping.drumSamples = requiredValue<std::vector<CompactNumberMapping>>(json, "drumSamples");
    mapping.files = requiredValue<std::vector<CompactFileMapping>>(json, "files");
    mapping.directSamples = requiredValue<std::vector<std::string>>(json, "directSamples");
}

// The offsets and the width are stored as they are in the record. Nothing here compares them with
// a PCG, so a decoded patch may point beyond the file it is applied to.
void to_json(nlohmann::json& json, const CompactPCGPatch& patch) {
    json = nlohmann::json{{"owner", patch.owner},
                          {"bankBitOffset", patch.bankBitOffset},
                          {"numberBitOffset", patch.numberBitOffset},
                          {"numberWidth", patch.numberWidth},
                          {"originalBankUUID", patch.originalBankUUID},
                          {"originalNumber", patch.originalNumber},
                          {"targetBankUUID", patch.targetBankUUID},
                          {"targetNumber", patch.targetNumber},
                          {"drum", patch.drum}};
}

void from_json(const nlohmann::json& json, CompactPCGPatch& patch) {
    patch.owner = requiredValue<std::string>(json, "owner");
    patch.bankBitOffset = requiredInteger(json, "bankBitOffset");
    patch.numberBitOffset = requiredInteger(json, "numberBitOffset");
    patch.numberWidth = requiredInteger(json, "numberWidth");
    patch.originalBankUUID = requiredValue<std::string>(json, "originalBankUUID");
    patch.originalNumber = requiredInteger(json, "originalNumber");
    patch.targetBankUUID = requiredValue<std::string>(json, "targetBankUUID");
    patch.targetNumber = requiredInteger(json, "targetNumber");
    patch.drum = requiredValue<bool>(json, "drum");
}

// Members that are always written stand in the braces, the optional ones are added afterwards. An
// optional placed in the braces would have its key written even when it holds no value.
void to_json(nlohmann::json& json, const CompactSetManifest& manifest) {
    json = nlohmann::json{{"schemaVersion", manifest.schemaVersion},
                          {"projectID", manifest.projectID},
                          {"exportID", manifest.exportID},
                          {"programs", manifest.programs},
                          {"combis", manifest.combis},
                          {"slots", manifest.slots},
                          {"banks", manifest.banks},
                          {"patches", manifest.patches},
                          {"invariantPCGSHA256", manifest.invariantPCGSHA256},
                          {"sourceFingerprints", fingerprintsJSON(manifest.sourceFingerprints)},
                          {"externalRequirements", manifest.externalRequirements},
                          {"instrumentReady", manifest.instrumentReady}};
    putOptional(json, "reviewSHA256", manifest.reviewSHA256);
    putOptional(json, "emptyTarget", manifest.emptyTarget);
    putOptional(json, "kgeSHA256", manifest.kgeSHA256);
    putOptional(json, "programUsageVersion", manifest.programUsageVersion);
    // The policy is stored as its raw text, the form decodedPolicy hands to fromRawValue on
    // reading.
    if (manifest.karmaWaveformPolicy) {
        json["karmaWaveformPolicy"] = std::string(manifest.karmaWaveformPolicy->rawValue());
    }
    putOptional(json, "assumedEXs", manifest.assumedEXs);
    putOptional(json, "destinationStem", manifest.destinationStem);
}

// Follows to_json member by member. Required and optional reads have to match the split made
// there: reading an optional member as required would reject manifests written without it.
void from_json(const nlohmann::json& json, CompactSetManifest& manifest) {
    manifest.reviewSHA256 = optionalValue<std::string>(json, "reviewSHA256");
    manifest.schemaVersion = requiredInteger(json, "schemaVersion");
    manifest.projectID = requiredValue<UUID>(json, "projectID");
    manifest.exportID = requiredValue<UUID>(json, "exportID");
    manifest.programs = requiredValue<std::vector<PCGObjectAddress>>(json, "programs");
    manifest.combis = requiredValue<std::vector<PCGObjectAddress>>(json, "combis");
    manifest.slots = requiredValue<std::vector<CompactSlotMapping>>(json, "slots");
    manifest.banks = requiredValue<std::vector<CompactBankMapping>>(json, "banks");
    manifest.patches = requiredValue<std::vector<CompactPCGPatch>>(json, "patches");
    manifest.invariantPCGSHA256 = requiredValue<std::string>(json, "invariantPCGSHA256");
    // Only the raw node is fetched here, as the UUID keys need the conversion in
    // decodedFingerprints. The key itself is still mandatory.
    manifest.sourceFingerprints = decodedFingerprints(required(json, "sourceFingerprints"));
    manifest.externalRequirements =
        requiredValue<std::vector<ExportRequirement>>(json, "externalRequirements");
    manifest.instrumentReady = requiredValue<bool>(json, "instrumentReady");
    manifest.emptyTarget = optionalValue<bool>(json, "emptyTarget");
    manifest.kgeSHA256 = optionalValue<std::string>(json, "kgeSHA256");
    manifest.programUsageVersion = optionalInteger(json, "programUsageVersion");
    manifest.karmaWaveformPolicy = decodedPolicy(json);
    manifest.assumedEXs = optionalValue<std::vector<AssumedEXsBank>>(json, "assumedEXs");
    manifest.destinationStem = optionalValue<std::string>(json, "destinationStem");
}

// Parses with a shape and three record lists, decodes the remaining document as a manifest, then
// fills in the three lists.
CompactSetManifest CompactSetManifest::decodeDocument(std::string_view text) {
    // Built on the first call and shared by later ones. Initialization of a local static is
    // thread-safe, and the shape is const afterwards.
    static const JSONShape shape = [] {
        const JSONShape value = JSONShape::value();
        // Used for the three lists that grow with the set. Their keys must be the ones registered
        // in `lists` below, or the records have nowhere to go.
        const JSONShape records = JSONShape::streamed(JSONShape::kUnbounded, value);
        return JSONShape::object({{"reviewSHA256", value},
                                  {"schemaVersion", value},
                                  {"projectID", value},
                                  {"exportID", value},
                                  {"programs", value},
                                  {"combis", value},
                                  {"slots", records},
                                  {"banks", records},
                                  {"patches", records},
                                  {"invariantPCGSHA256", value},
                                  {"sourceFingerprints", value},
                                  {"externalRequirements", value},
                                  {"instrumentReady", value},
                                  {"emptyTarget", value},
                                  {"kgeSHA256", value},
                                  {"programUsageVersion", value},
                                  {"karmaWaveformPolicy", value},
                                  {"assumedEXs", value},
                                  {"destinationStem", value}});
    }();
    // The collectors are declared before `lists` and so outlive it. They are filled during the
    // parse and read again after it, which is why they are locals here and not temporaries.
    JSONRecords<CompactSlotMapping> slots;
    JSONRecords<CompactBankMapping> banks;
    JSONRecords<CompactPCGPatch> patches;
    JSONRecordLists lists;
    lists.add("slots", slots);
    lists.add("banks", banks);
    lists.add("patches", patches);
    const nlohmann::json document = JSONCoding::decodeDocument(text, shape, &lists);
    CompactSetManifest manifest = JSONCoding::decoded<CompactSetManifest>(document, {});
    // Has to follow decoded, which builds the entire manifest including these vectors. The
    // assignments replace whatever from_json put there with the records collected during the
    // parse.
    manifest.slots = slots.required(document, "slots");
    manifest.banks = banks.required(document, "banks");
    manifest.patches = patches.required(document, "patches");
    return manifest;
}

} // namespace tessaro
