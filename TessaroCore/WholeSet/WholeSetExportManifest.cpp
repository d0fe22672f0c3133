/*
 * Converts the whole-set manifest and its nested records to JSON and back. Each record has a
 * to_json and from_json pair that nlohmann finds by argument type, so a nested record is converted
 * as part of the one that holds it. Writing goes through the pairs alone. Reading a whole document
 * takes a second route beside them: a shape says which members to build, six potentially long
 * lists go to collectors while the text is parsed, and their contents are put into the manifest
 * after from_json has run. A member therefore has to agree in its struct, both converters and the
 * shape.
 */
#include "WholeSet/WholeSetExportManifest.h"

#include "Support/JSONCoding.h"
#include "Support/JSONShape.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

namespace tessaro {

using JSONCoding::optionalInteger;
using JSONCoding::optionalValue;
using JSONCoding::putOptional;
using JSONCoding::requiredInteger;
using JSONCoding::requiredValue;

// The braced list becomes a JSON object because each element is a pair that starts with a string;
// an element of another form would turn the whole value into an array.
void to_json(nlohmann::json& json, const WholeSetByteChange& change) {
    json = {{"offset", change.offset},
            {"length", change.length},
            {"beforeSHA256", change.beforeSHA256},
            {"afterSHA256", change.afterSHA256}};
    // Has to follow the assignment above, which replaces the whole JSON value and would wipe a key
    // set earlier. The same order holds in the other writers here.
    putOptional(json, "originalLength", change.originalLength);
}

void from_json(const nlohmann::json& json, WholeSetByteChange& change) {
    change.offset = requiredInteger(json, "offset");
    change.length = requiredInteger(json, "length");
    change.beforeSHA256 = requiredValue<std::string>(json, "beforeSHA256");
    change.afterSHA256 = requiredValue<std::string>(json, "afterSHA256");
    // A missing key stays nullopt rather than being filled in from length. With length 32 and no
    // originalLength, the base range also has 32 bytes; a stored originalLength of 32 would say
    // the same but compare unequal, since operator== tells an empty optional from a set one.
    change.originalLength = optionalInteger(json, "originalLength");
}

void to_json(nlohmann::json& json, const WholeSetLoadScript& script) {
    json = {{"path", script.path},
            {"baselineProof", script.baselineProof},
            {"baselineSHA256", script.baselineSHA256}};
    // Written only when a collection script was appended, so a script without one has three keys
    // and a script with one has four.
    putOptional(json, "appendedCollection", script.appendedCollection);
}

void from_json(const nlohmann::json& json, WholeSetLoadScript& script) {
    script.path = requiredValue<std::string>(json, "path");
    script.baselineProof = requiredValue<std::string>(json, "baselineProof");
    script.baselineSHA256 = requiredValue<std::string>(json, "baselineSHA256");
    script.appendedCollection = optionalValue<std::string>(json, "appendedCollection");
}

void to_json(nlohmann::json& json, const WholeSetMergePlacement& placement) {
    json = {{"sourceID", placement.sourceID}, {"source", placement.source}, {"target", placement.target}};
}

// UUID and PCGObjectAddress bring their own JSON conversions, so a malformed ID or address fails
// in those and not here. The same reader serves both placements and inheritedPrograms.
void from_json(const nlohmann::json& json, WholeSetMergePlacement& placement) {
    placement.sourceID = requiredValue<UUID>(json, "sourceID");
    placement.source = requiredValue<PCGObjectAddress>(json, "source");
    placement.target = requiredValue<PCGObjectAddress>(json, "target");
}

// The order of the pairs doesn't affect the written text, because nlohmann's default object keeps
// its keys sorted.
void to_json(nlohmann::json& json, const WholeSetMergeManifest& manifest) {
    json = {{"schemaVersion", manifest.schemaVersion},
            {"directory", manifest.directory},
            {"programs", manifest.programs},
            {"combis", manifest.combis},
            {"slots", manifest.slots},
            {"placements", manifest.placements},
            {"released", manifest.released},
            {"banks", manifest.banks},
            {"retainedBanks", manifest.retainedBanks},
            {"patches", manifest.patches},
            {"karmaWaveformPolicy", std::string(manifest.karmaWaveformPolicy.rawValue())}};
    putOptional(json, "retainedRAMBank", manifest.retainedRAMBank);
    putOptional(json, "kgeSHA256", manifest.kgeSHA256);
    // For the optional lists, absent and empty are different states: nullopt leaves the key out,
    // while an empty vector is written as [] and read back as a present, empty list.
    putOptional(json, "secondaryLibraryRoots", manifest.secondaryLibraryRoots);
    putOptional(json, "libraryRoots", manifest.libraryRoots);
    putOptional(json, "authorizedReplacements", manifest.authorizedReplacements);
    putOptional(json, "sourceFingerprints", manifest.sourceFingerprints);
    putOptional(json, "assumedEXs", manifest.assumedEXs);
    putOptional(json, "inheritedPrograms", manifest.inheritedPrograms);
}

// Assigns each member, the optional ones included, so a target that already held values keeps none
// of them after a successful read. A throw part way through leaves the earlier members assigned,
// so the target is not to be used then.
void from_json(const nlohmann::json& json, WholeSetMergeManifest& manifest) {
    manifest.schemaVersion = requiredInteger(json, "schemaVersion");
    manifest.directory = requiredValue<std::string>(json, "directory");
    manifest.programs = requiredValue<std::vector<PCGObjectAddress>>(json, "programs");
    manifest.combis = requiredValue<std::vector<PCGObjectAddress>>(json, "combis");
    manifest.slots = requiredValue<std::vector<CompactSlotMapping>>(json, "slots");
    manifest.placements = requiredValue<std::vector<WholeSetMergePlacement>>(json, "placements");
    manifest.released = requiredValue<std::vector<PCGObjectAddress>>(json, "released");
    manifest.banks = requiredValue<std::vector<CompactBankMapping>>(json, "banks");
    manifest.retainedBanks = requiredValue<std::vector<std::string>>(json, "retainedBanks");
    manifest.retainedRAMBank = optionalValue<std::string>(json, "retainedRAMBank");
    manifest.patches = requiredValue<std::vector<CompactPCGPatch>>(json, "patches");
    // The policy is stored as its raw string and has to map back to a known value. An unknown
    // string is refused rather than replaced by the struct's default of preserve, which would
    // misreport how the set was merged.
    const std::optional<KarmaWaveformPolicy> policy =
        KarmaWaveformPolicy::fromRawValue(requiredValue<std::string>(json, "karmaWaveformPolicy"));
    if (!policy) {
        // Raised as nlohmann's own type error, with the id the library uses for a value of the
        // wrong type, so code that handles failed conversions meets this one in the same form. The
        // context passed is the merge object, not the string inside it.
        throw nlohmann::json::type_error::create(302, "unknown KARMA waveform policy", &json);
    }
    // Dereferencing is valid only after the check above; on an empty optional it would be
    // undefined.
    manifest.karmaWaveformPolicy = *policy;
    manifest.kgeSHA256 = optionalValue<std::string>(json, "kgeSHA256");
    manifest.secondaryLibraryRoots =
        optionalValue<std::vector<PCGSecondaryAddress>>(json, "secondaryLibraryRoots");
    manifest.libraryRoots = optionalValue<std::vector<PCGObjectAddress>>(json, "libraryRoots");
    manifest.authorizedReplacements =
        optionalValue<std::vector<PCGObjectAddress>>(json, "authorizedReplacements");
    // Read as a JSON object whose keys are data, unlike the surrounding objects, whose keys are
    // field names.
    manifest.sourceFingerprints =
        optionalValue<std::map<std::string, std::string>>(json, "sourceFingerprints");
    manifest.assumedEXs = optionalValue<std::vector<AssumedEXsBank>>(json, "assumedEXs");
    manifest.inheritedPrograms =
        optionalValue<std::vector<WholeSetMergePlacement>>(json, "inheritedPrograms");
}

void to_json(nlohmann::json& json, const WholeSetExportManifest& manifest) {
    json = {{"schemaVersion", manifest.schemaVersion},
            {"instrumentReady", manifest.instrumentReady},
            {"pcg", manifest.pcg},
            {"baseSHA256", manifest.baseSHA256},
            {"changes", manifest.changes},
            {"originalFiles", manifest.originalFiles}};
    putOptional(json, "originalPCG", manifest.originalPCG);
    putOptional(json, "loadScripts", manifest.loadScripts);
    putOptional(json, "companionKGE", manifest.companionKGE);
    putOptional(json, "destinationStem", manifest.destinationStem);
    putOptional(json, "merge", manifest.merge);
    // The export writer sets this member even when no program was cleared, so such a set carries
    // an empty list here, not a missing key.
    putOptional(json, "removedPrograms", manifest.removedPrograms);
    putOptional(json, "reviewSHA256", manifest.reviewSHA256);
}

void from_json(const nlohmann::json& json, WholeSetExportManifest& manifest) {
    manifest.schemaVersion = requiredInteger(json, "schemaVersion");
    manifest.instrumentReady = requiredValue<bool>(json, "instrumentReady");
    manifest.pcg = requiredValue<std::string>(json, "pcg");
    manifest.originalPCG = optionalValue<std::string>(json, "originalPCG");
    manifest.loadScripts = optionalValue<std::vector<WholeSetLoadScript>>(json, "loadScripts");
    manifest.companionKGE = optionalValue<ExportFileChecksum>(json, "companionKGE");
    manifest.destinationStem = optionalValue<std::string>(json, "destinationStem");
    manifest.baseSHA256 = requiredValue<std::string>(json, "baseSHA256");
    manifest.changes = requiredValue<std::vector<WholeSetByteChange>>(json, "changes");
    manifest.originalFiles = requiredValue<std::vector<ExportFileChecksum>>(json, "originalFiles");
    // A missing or null merge gives nullopt, but a merge that is present must be complete: one
    // missing required member inside it fails the whole manifest.
    manifest.merge = optionalValue<WholeSetMergeManifest>(json, "merge");
    manifest.removedPrograms = optionalValue<std::vector<PCGObjectAddress>>(json, "removedPrograms");
    manifest.reviewSHA256 = optionalValue<std::string>(json, "reviewSHA256");
}

std::string WholeSetExportManifest::encodeDocument() const {
    return JSONCoding::encodeDocument(nlohmann::json(*this));
}

// Parses with the shape and collectors, converts what was built, then moves on to the six
// collected lists. For a document with three changes and no merge, the changes collector supplies
// three entries and the four merge collectors are never asked.
WholeSetExportManifest WholeSetExportManifest::decodeDocument(std::string_view text) {
    // Built once, on the first call, and shared by later ones; C++ makes that initialisation
    // thread-safe, and the shape is const afterwards.
    static const JSONShape shape = [] {
        const JSONShape value = JSONShape::value();
        const JSONShape records = JSONShape::streamed(JSONShape::kUnbounded, value);
        // Must name the same keys as the merge from_json. A key left out here is not built, so an
        // optional member would silently read as absent and a required one would fail as missing.
        const JSONShape merge = JSONShape::object({{"schemaVersion", value},
                                                   {"directory", value},
                                                   {"programs", value},
                                                   {"combis", value},
                                                   {"slots", records},
                                                   {"placements", records},
                                                   {"released", value},
                                                   {"banks", records},
                                                   {"retainedBanks", value},
                                                   {"retainedRAMBank", value},
                                                   {"patches", records},
                                                   {"karmaWaveformPolicy", value},
                                                   {"kgeSHA256", value},
                                                   {"secondaryLibraryRoots", value},
                                                   {"libraryRoots", value},
                                                   {"authorizedReplacements", value},
                                                   {"sourceFingerprints", value},
                                                   {"assumedEXs", value},
                                                   {"inheritedPrograms", value}});
        return JSONShape::object({{"schemaVersion", value},
                                  {"instrumentReady", value},
                                  {"pcg", value},
                                  {"originalPCG", value},
                                  {"loadScripts", value},
                                  {"companionKGE", value},
                                  {"destinationStem", value},
                                  {"baseSHA256", value},
                                  {"changes", records},
                                  {"originalFiles", records},
                                  {"merge", merge},
                                  {"removedPrograms", value},
                                  {"reviewSHA256", value}});
    }();
    // The collectors are declared before the list registry and live until the function returns,
    // because parsing fills them through the registry and they are read afterwards.
    JSONRecords<WholeSetByteChange> changes;
    JSONRecords<ExportFileChecksum> originalFiles;
    JSONRecords<CompactSlotMapping> slots;
    JSONRecords<WholeSetMergePlacement> placements;
    JSONRecords<CompactBankMapping> banks;
    JSONRecords<CompactPCGPatch> patches;
    JSONRecordLists lists;
    // Each name is the path from the document's root, with a dot before a nested key. These six
    // paths have to match the six members the shape marks as records.
    lists.add("changes", changes);
    lists.add("originalFiles", originalFiles);
    lists.add("merge.slots", slots);
    lists.add("merge.placements", placements);
    lists.add("merge.banks", banks);
    lists.add("merge.patches", patches);
    const nlohmann::json document = JSONCoding::decodeDocument(text, shape, &lists);
    // This still runs the full from_json, which requires the six list keys too. The values it
    // takes for them are provisional and are replaced below, so the order of these steps matters.
    WholeSetExportManifest manifest = JSONCoding::decoded<WholeSetExportManifest>(document, {});
    manifest.changes = changes.required(document, "changes");
    manifest.originalFiles = originalFiles.required(document, "originalFiles");
    // The merge lists have a place to go only if a merge was decoded. The same check makes the
    // lookup of "merge" below certain to find an object.
    if (manifest.merge) {
        const nlohmann::json& merge = document.at("merge");
        manifest.merge->slots = slots.required(merge, "slots", "merge");
        manifest.merge->placements = placements.required(merge, "placements", "merge");
        manifest.merge->banks = banks.required(merge, "banks", "merge");
        manifest.merge->patches = patches.required(merge, "patches", "merge");
    }
    return manifest;
}

} // namespace tessaro
