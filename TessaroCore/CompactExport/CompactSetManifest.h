#pragma once

#include "Document/ExportRequirement.h"
#include "Export/KarmaWaveformPolicy.h"
#include "PCG/CompactSlotMapping.h"
#include "PCG/PCGObjectAddress.h"
#include "Samples/AssumedEXsBank.h"
#include "Support/UUID.h"

#include <cstdint>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The records of "CompactMappings.json", the manifest of a compact set folder, each coded by field name:
// every key that is not optional is required on reading, absent optionals are left out, null reads as
// missing and unknown keys are ignored. Nothing is checked beyond the JSON types while decoding; the
// verification of a folder judges the values. Decoding failures are nlohmann::json exceptions.
namespace tessaro {

// One renumbered multisample or drum sample of a compact bank.
struct CompactNumberMapping {
    std::int64_t original = 0; // the number in the source bank
    std::int64_t target = 0;   // the number in the compact bank

    bool operator==(const CompactNumberMapping&) const = default;
};

// What a copied file of a compact bank holds. Stored as "multisample" (a KMP) or "sample" (a KSF).
enum class CompactFileKind { multisample, sample };

std::string_view toString(CompactFileKind kind) noexcept;
std::optional<CompactFileKind> compactFileKindFromString(std::string_view text) noexcept;

// One file copied into a compact bank folder.
struct CompactFileMapping {
    std::string path;       // in the set folder: "Samples/<bank stem>/<name>"
    std::string sourcePath; // below the source bank's script folder
    CompactFileKind kind = CompactFileKind::sample;
    std::int64_t originalNumber = 0; // the number the source file carries
    std::int64_t targetNumber = 0;   // the number written into the copy
    std::string sourceSHA256;        // of the source file
    // Of the file with its number zeroed ("MNO1" of a KMP, "SNO1" of a KSF): source and copy agree.
    std::string invariantSHA256;

    bool operator==(const CompactFileMapping&) const = default;
};

// One new user bank of a compact set and the source bank it was made from.
struct CompactBankMapping {
    UUID sourceID;                                  // the source version that provided the bank
    std::string originalBankUUID;                   // as the source names the bank
    std::string selectedBankUUID;                   // as the bank resolver chose it for the export
    std::string targetBankUUID;                     // 32 lower-case digits, no hyphens
    std::string stem;                               // "B%07d": folder and script stem
    std::vector<CompactNumberMapping> multisamples; // ascending original
    std::vector<CompactNumberMapping> drumSamples;  // ascending original
    std::vector<CompactFileMapping> files;          // every file of the folder, ascending path
    std::vector<std::string> directSamples;         // generated "D%07d.KSF" names, in creation order

    bool operator==(const CompactBankMapping&) const = default;
};

// One sample reference of a PCG rewritten into a compact bank. Bit offsets are absolute in the file.
struct CompactPCGPatch {
    std::string owner; // "program/<bank>/<index>", "waveSequence/<bank>/<index>" or "drumKit/<bank>/<index>"
    std::int64_t bankBitOffset = 0;   // of the 128-bit bank identity
    std::int64_t numberBitOffset = 0; // of the number field
    std::int64_t numberWidth = 0;     // 16, or 14 in EXi programs
    std::string originalBankUUID{};   // found before the rewrite, stereo bit as stored
    std::int64_t originalNumber = 0;
    std::string targetBankUUID{}; // written, with the stereo bit of the identity it replaced
    std::int64_t targetNumber = 0;
    bool drum = false; // a drum-kit reference (a drum-sample number), else a multisample number

    bool operator==(const CompactPCGPatch&) const = default;
};

// The whole manifest. The optional members are written only when present; the compact writer gives every
// one of them a value except `kgeSHA256` (only when the set carries a KGE) and `assumedEXs` (only when
// at least one EXs library is assumed).
struct CompactSetManifest {
    std::optional<std::string> reviewSHA256; // of "Klangpruefliste.json" followed by "Klangpruefliste.txt"
    std::int64_t schemaVersion = 1;
    UUID projectID;
    UUID exportID;
    std::vector<PCGObjectAddress> programs; // placed programs, distinct, ascending
    std::vector<PCGObjectAddress> combis;   // placed combis, distinct, ascending
    std::vector<CompactSlotMapping> slots;  // in preparation order
    std::vector<CompactBankMapping> banks;  // in stem order
    std::vector<CompactPCGPatch> patches;
    std::string invariantPCGSHA256;
    std::map<UUID, std::string> sourceFingerprints; // source id → stored metadata fingerprint
    std::vector<ExportRequirement> externalRequirements;
    bool instrumentReady = false;
    std::optional<bool> emptyTarget;
    std::optional<std::string> kgeSHA256;
    std::optional<std::int64_t> programUsageVersion;
    std::optional<KarmaWaveformPolicy> karmaWaveformPolicy;
    std::optional<std::vector<AssumedEXsBank>> assumedEXs;
    std::optional<std::string> destinationStem;

    bool operator==(const CompactSetManifest&) const = default;

    // Reads "CompactMappings.json": nothing but the manifest's members is built, its slots, banks and
    // patches one at a time. JSONDocumentError naming the member when it does not decode.
    static CompactSetManifest decodeDocument(std::string_view text);
};

// A set-list position is coded as {"setlist": n, "slot": n}.
void to_json(nlohmann::json& json, const CompactSlotMapping& mapping);
void from_json(const nlohmann::json& json, CompactSlotMapping& mapping);

void to_json(nlohmann::json& json, CompactFileKind kind);
void from_json(const nlohmann::json& json, CompactFileKind& kind); // unknown texts fail
void to_json(nlohmann::json& json, const CompactNumberMapping& mapping);
void from_json(const nlohmann::json& json, CompactNumberMapping& mapping);
void to_json(nlohmann::json& json, const CompactFileMapping& mapping);
void from_json(const nlohmann::json& json, CompactFileMapping& mapping);
void to_json(nlohmann::json& json, const CompactBankMapping& mapping);
void from_json(const nlohmann::json& json, CompactBankMapping& mapping);
void to_json(nlohmann::json& json, const CompactPCGPatch& patch);
void from_json(const nlohmann::json& json, CompactPCGPatch& patch);
// `sourceFingerprints` keys are upper-case UUID texts; a key that is no UUID fails to decode, and so does
// a `karmaWaveformPolicy` other than "preserve" and "omitWaveformChanges".
void to_json(nlohmann::json& json, const CompactSetManifest& manifest);
void from_json(const nlohmann::json& json, CompactSetManifest& manifest);

} // namespace tessaro
