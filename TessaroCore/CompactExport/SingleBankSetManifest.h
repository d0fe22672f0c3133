#pragma once

#include "CompactExport/CompactSetManifest.h"
#include "Project/ExportFileChecksum.h"
#include "Samples/AssumedEXsBank.h"
#include "Samples/SingleBankFile.h"

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The records of "SingleBankSet.json", the manifest of a set folder whose local samples were merged into
// one sampling bank, each coded by field name: every key that is not optional is required on reading,
// absent optionals are left out, null reads as missing and unknown keys are ignored. Decoding checks only
// the JSON types; the verification of a folder judges the values. Decoding failures are nlohmann::json
// exceptions.
namespace tessaro {

// One source bank merged into the consolidated bank and where its numbers start there.
struct SingleBankRoute {
    std::string bankUUID; // as the "#uuid:" line of its script names it: 32 lower-case digits, no hyphens
    std::string ksc;      // its load script, relative to the source folder
    std::int64_t multisampleOffset = 0;
    std::int64_t sampleOffset = 0;

    bool operator==(const SingleBankRoute&) const = default;
};

// One source load script kept in the folder as a byte copy, the proof of what was merged.
struct SingleBankScript {
    std::string sourcePath; // relative to the source folder
    std::string proof;      // "Verification/SourceBank-<k>.bin", k its position among the scripts
    std::string sha256;     // of the proof file

    bool operator==(const SingleBankScript&) const = default;
};

struct SingleBankSetManifest {
    static constexpr std::string_view kDocumentName = "SingleBankSet.json";

    std::int64_t schemaVersion = 1;
    bool instrumentReady = false;
    std::string stem;
    std::string bankUUID; // the consolidated bank, 32 lower-case digits, no hyphens
    std::vector<SingleBankRoute> routes;
    std::vector<SingleBankScript> scripts;
    std::vector<SingleBankFile> files;
    std::vector<CompactPCGPatch> pcgPatches;
    std::vector<ExportFileChecksum> companions;
    std::uint64_t pcmBytes = 0; // audio of the samples that carry their own
    std::string kscSHA256;
    std::string beforePCGSHA256;
    std::optional<std::string> reviewSHA256;
    std::optional<std::vector<AssumedEXsBank>> assumedEXs;
    std::optional<std::string> baselinePCGSHA256;

    bool operator==(const SingleBankSetManifest&) const = default;

    // Reads the manifest: nothing but its members is built, its files and PCG patches one at a time.
    // JSONDocumentError naming the member when it does not decode.
    static SingleBankSetManifest decodeDocument(std::string_view text);
};

void to_json(nlohmann::json& json, const SingleBankRoute& route);
void from_json(const nlohmann::json& json, SingleBankRoute& route);
void to_json(nlohmann::json& json, const SingleBankScript& script);
void from_json(const nlohmann::json& json, SingleBankScript& script);
void to_json(nlohmann::json& json, const SingleBankFile& file);
void from_json(const nlohmann::json& json, SingleBankFile& file);
// `pcmBytes` is read as an unsigned 64-bit number: a negative value or a fraction fails.
void to_json(nlohmann::json& json, const SingleBankSetManifest& manifest);
void from_json(const nlohmann::json& json, SingleBankSetManifest& manifest);

} // namespace tessaro
