#pragma once

#include "CompactExport/CompactSetManifest.h"
#include "Document/WholeSetMergePlan.h"
#include "Export/KarmaWaveformPolicy.h"
#include "PCG/CompactSlotMapping.h"
#include "PCG/PCGObjectAddress.h"
#include "PCG/PCGSecondaryAddress.h"
#include "Project/ExportFileChecksum.h"
#include "Samples/AssumedEXsBank.h"

#include <cstdint>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro {

// One byte range in which a whole set's PCG differs from its base's.
struct WholeSetByteChange {
    std::int64_t offset = 0;                    // first byte, in the set PCG and in the base alike
    std::int64_t length = 0;                    // bytes of the range in the set PCG
    std::string beforeSHA256;                   // of the base's bytes of the range
    std::string afterSHA256;                    // of the set's bytes of the range
    std::optional<std::int64_t> originalLength; // bytes in the base when they differ: a replaced "DPI1"

    bool operator==(const WholeSetByteChange&) const = default;
};

// One load script of a whole set, extended by the added banks' collection lines, with the proof of its
// original bytes.
struct WholeSetLoadScript {
    std::string path;          // "<stem>.KSC" or "<stem>_UserBank.KSC"
    std::string baselineProof; // "Verification/LoadScript-0.bin" or "Verification/LoadScript-1.bin"
    std::string baselineSHA256;
    std::optional<std::string> appendedCollection; // the collection script whose lines were appended

    bool operator==(const WholeSetLoadScript&) const = default;
};

// What the merge of a whole set did: where the additions landed and which banks it added or kept.
struct WholeSetMergeManifest {
    std::int64_t schemaVersion = 1;
    std::string directory; // the added-banks folder, relative to the set folder
    std::vector<PCGObjectAddress> programs;
    std::vector<PCGObjectAddress> combis;
    std::vector<CompactSlotMapping> slots;
    std::vector<WholeSetMergePlacement> placements;
    std::vector<PCGObjectAddress> released;
    std::vector<CompactBankMapping> banks;
    std::vector<std::string> retainedBanks;
    std::optional<std::string> retainedRAMBank;
    std::vector<CompactPCGPatch> patches;
    KarmaWaveformPolicy karmaWaveformPolicy = KarmaWaveformPolicy::preserve();
    std::optional<std::string> kgeSHA256;
    std::optional<std::vector<PCGSecondaryAddress>> secondaryLibraryRoots;
    std::optional<std::vector<PCGObjectAddress>> libraryRoots;
    std::optional<std::vector<PCGObjectAddress>> authorizedReplacements;
    std::optional<std::map<std::string, std::string>> sourceFingerprints;
    std::optional<std::vector<AssumedEXsBank>> assumedEXs;
    std::optional<std::vector<WholeSetMergePlacement>> inheritedPrograms;

    bool operator==(const WholeSetMergeManifest&) const = default;
};

// "WholeSet.json": the manifest of a whole-set folder.
struct WholeSetExportManifest {
    static constexpr std::string_view kDocumentName = "WholeSet.json";

    std::int64_t schemaVersion = 1;
    bool instrumentReady = false;
    std::string pcg; // "<stem>.PCG"
    std::optional<std::string> originalPCG;
    std::optional<std::vector<WholeSetLoadScript>> loadScripts;
    std::optional<ExportFileChecksum> companionKGE;
    std::optional<std::string> destinationStem;
    std::string baseSHA256;
    std::vector<WholeSetByteChange> changes;       // ascending offset
    std::vector<ExportFileChecksum> originalFiles; // the base's files as copied, in archive order
    std::optional<WholeSetMergeManifest> merge;
    std::optional<std::vector<PCGObjectAddress>> removedPrograms;
    std::optional<std::string> reviewSHA256;

    bool operator==(const WholeSetExportManifest&) const = default;

    // The document as written: pretty-printed, keys sorted, absent optionals left out.
    std::string encodeDocument() const;
    // Reads "WholeSet.json": nothing but the manifest's members is built, its long lists one entry at a
    // time. Missing required keys and wrong types are JSONDocumentError naming the member.
    static WholeSetExportManifest decodeDocument(std::string_view text);
};

// Keys are the field names. Required members must be present and not null; optional members may be
// missing or null (read as absent) and are left out when absent; unknown keys are ignored.
void to_json(nlohmann::json& json, const WholeSetByteChange& change);
void from_json(const nlohmann::json& json, WholeSetByteChange& change);
void to_json(nlohmann::json& json, const WholeSetLoadScript& script);
void from_json(const nlohmann::json& json, WholeSetLoadScript& script);
void to_json(nlohmann::json& json, const WholeSetMergePlacement& placement);
void from_json(const nlohmann::json& json, WholeSetMergePlacement& placement);
void to_json(nlohmann::json& json, const WholeSetMergeManifest& manifest);
void from_json(const nlohmann::json& json, WholeSetMergeManifest& manifest);
void to_json(nlohmann::json& json, const WholeSetExportManifest& manifest);
void from_json(const nlohmann::json& json, WholeSetExportManifest& manifest);

} // namespace tessaro
