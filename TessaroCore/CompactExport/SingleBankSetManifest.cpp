/*
 * Converts the manifest and its records to and from JSON through pairs of to_json and from_json
 * functions, which nlohmann::json finds by argument-dependent lookup, so a list of records is
 * converted element by element with the same pairs. decodeDocument() reads a whole document: it
 * collects two record lists on the side, decodes the rest through the manifest's from_json and
 * then puts the lists in. Writer, reader and the shape in decodeDocument() spell out the same
 * keys, so a new field has to be entered in all three.
 */
#include "CompactExport/SingleBankSetManifest.h"

#include "Support/JSONCoding.h"
#include "Support/JSONShape.h"

#include <nlohmann/json.hpp>

namespace tessaro {

namespace {

using namespace JSONCoding;

// The audio total may pass the signed range in principle, so it is read as what it is.
std::uint64_t unsignedInteger(const nlohmann::json& object, std::string_view key) {
    const nlohmann::json& value = required(object, key);
    // This test has to come first, because is_number_integer() also holds for unsigned values.
    // 9223372036854775808 returns here; in the branch below it would turn negative as a signed
    // number and be refused.
    if (value.is_number_unsigned()) {
        return value.get<std::uint64_t>();
    }
    // The library's parser stores a literal without a minus sign as unsigned, but a value assigned
    // from a signed C++ integer keeps the signed type, so a 5 set in code arrives here.
    if (value.is_number_integer() && value.get<std::int64_t>() >= 0) {
        return static_cast<std::uint64_t>(value.get<std::int64_t>());
    }
    // Reached by -1, by 1.5 and by the string "12", and by 1e3 too, which the parser keeps as a
    // floating-point number. 302 is the library's own id for a value of the wrong type.
    throw nlohmann::json::type_error::create(302, std::string(key) + " must be an unsigned integer", &value);
}

} // namespace

void to_json(nlohmann::json& json, const SingleBankRoute& route) {
    // A braced list whose elements are all pairs starting with a string becomes a JSON object,
    // here and in the writers below.
    json = nlohmann::json{{"bankUUID", route.bankUUID},
                          {"ksc", route.ksc},
                          {"multisampleOffset", route.multisampleOffset},
                          {"sampleOffset", route.sampleOffset}};
}

void from_json(const nlohmann::json& json, SingleBankRoute& route) {
    route.bankUUID = requiredValue<std::string>(json, "bankUUID");
    route.ksc = requiredValue<std::string>(json, "ksc");
    route.multisampleOffset = requiredInteger(json, "multisampleOffset");
    route.sampleOffset = requiredInteger(json, "sampleOffset");
}

void to_json(nlohmann::json& json, const SingleBankScript& script) {
    json =
        nlohmann::json{{"sourcePath", script.sourcePath}, {"proof", script.proof}, {"sha256", script.sha256}};
}

void from_json(const nlohmann::json& json, SingleBankScript& script) {
    script.sourcePath = requiredValue<std::string>(json, "sourcePath");
    script.proof = requiredValue<std::string>(json, "proof");
    script.sha256 = requiredValue<std::string>(json, "sha256");
}

void to_json(nlohmann::json& json, const SingleBankFile& file) {
    json = nlohmann::json{{"sourcePath", file.sourcePath},
                          {"path", file.path},
                          {"bankUUID", file.bankUUID},
                          {"originalNumber", file.originalNumber},
                          {"targetNumber", file.targetNumber},
                          {"sourceSHA256", file.sourceSHA256},
                          {"patches", file.patches}};
}

// Fields are assigned one after the other, so a throw at a missing key leaves the earlier ones
// already overwritten; the target is not to be used after a failure.
void from_json(const nlohmann::json& json, SingleBankFile& file) {
    file.sourcePath = requiredValue<std::string>(json, "sourcePath");
    file.path = requiredValue<std::string>(json, "path");
    file.bankUUID = requiredValue<std::string>(json, "bankUUID");
    file.originalNumber = requiredInteger(json, "originalNumber");
    file.targetNumber = requiredInteger(json, "targetNumber");
    file.sourceSHA256 = requiredValue<std::string>(json, "sourceSHA256");
    file.patches = requiredValue<std::vector<SampleBindingPatch>>(json, "patches");
}

void to_json(nlohmann::json& json, const SingleBankSetManifest& manifest) {
    json = nlohmann::json{{"schemaVersion", manifest.schemaVersion},
                          {"instrumentReady", manifest.instrumentReady},
                          {"stem", manifest.stem},
                          {"bankUUID", manifest.bankUUID},
                          {"routes", manifest.routes},
                          {"scripts", manifest.scripts},
                          {"files", manifest.files},
                          {"pcgPatches", manifest.pcgPatches},
                          {"companions", manifest.companions},
                          {"pcmBytes", manifest.pcmBytes},
                          {"kscSHA256", manifest.kscSHA256},
                          {"beforePCGSHA256", manifest.beforePCGSHA256}};
    // Added after the literal, since a key named in the literal is written whether or not it has a
    // value.
    putOptional(json, "reviewSHA256", manifest.reviewSHA256);
    putOptional(json, "assumedEXs", manifest.assumedEXs);
    putOptional(json, "baselinePCGSHA256", manifest.baselinePCGSHA256);
}

void from_json(const nlohmann::json& json, SingleBankSetManifest& manifest) {
    manifest.schemaVersion = requiredInteger(json, "schemaVersion");
    manifest.instrumentReady = requiredValue<bool>(json, "instrumentReady");
    manifest.stem = requiredValue<std::string>(json, "stem");
    manifest.bankUUID = requiredValue<std::string>(json, "bankUUID");
    manifest.routes = requiredValue<std::vector<SingleBankRoute>>(json, "routes");
    manifest.scripts = requiredValue<std::vector<SingleBankScript>>(json, "scripts");
    manifest.files = requiredValue<std::vector<SingleBankFile>>(json, "files");
    manifest.pcgPatches = requiredValue<std::vector<CompactPCGPatch>>(json, "pcgPatches");
    manifest.companions = requiredValue<std::vector<ExportFileChecksum>>(json, "companions");
    manifest.pcmBytes = unsignedInteger(json, "pcmBytes");
    manifest.kscSHA256 = requiredValue<std::string>(json, "kscSHA256");
    manifest.beforePCGSHA256 = requiredValue<std::string>(json, "beforePCGSHA256");
    // Assigned even when the key is missing, so a value already in the passed object is cleared
    // and not kept.
    manifest.reviewSHA256 = optionalValue<std::string>(json, "reviewSHA256");
    manifest.assumedEXs = optionalValue<std::vector<AssumedEXsBank>>(json, "assumedEXs");
    manifest.baselinePCGSHA256 = optionalValue<std::string>(json, "baselinePCGSHA256");
}

SingleBankSetManifest SingleBankSetManifest::decodeDocument(std::string_view text) {
    // Built once, at the first call, even when several threads arrive together. Only members named
    // here are built, so a key that from_json() reads but this list lacks would count as missing:
    // an error for a required key, a silently empty member for an optional one.
    static const JSONShape shape = [] {
        const JSONShape value = JSONShape::value();
        const JSONShape records = JSONShape::streamed(JSONShape::kUnbounded, value);
        return JSONShape::object({{"schemaVersion", value},
                                  {"instrumentReady", value},
                                  {"stem", value},
                                  {"bankUUID", value},
                                  {"routes", value},
                                  {"scripts", value},
                                  {"files", records},
                                  {"pcgPatches", records},
                                  {"companions", value},
                                  {"pcmBytes", value},
                                  {"kscSHA256", value},
                                  {"beforePCGSHA256", value},
                                  {"reviewSHA256", value},
                                  {"assumedEXs", value},
                                  {"baselinePCGSHA256", value}});
    }();
    // Both collectors are filled while the text is parsed and read out afterwards, so they have to
    // stay in scope until the end.
    JSONRecords<SingleBankFile> files;
    JSONRecords<CompactPCGPatch> patches;
    JSONRecordLists lists;
    lists.add("files", files);
    lists.add("pcgPatches", patches);
    const nlohmann::json document = JSONCoding::decodeDocument(text, shape, &lists);
    SingleBankSetManifest manifest = JSONCoding::decoded<SingleBankSetManifest>(document, {});
    manifest.files = files.required(document, "files");
    manifest.pcgPatches = patches.required(document, "pcgPatches");
    return manifest;
}

} // namespace tessaro
