#pragma once

#include "Document/ExportReviewSettings.h"
#include "Document/KronosProject.h"
#include "Document/WholeSetMergePlan.h"
#include "PCG/PCGObjectAddress.h"
#include "Support/Bytes.h"
#include "Support/UUID.h"

#include <cstdint>
#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro {

// The sound-check list of a set folder: the tone decisions taken for the export, the slots left out, the
// EXs libraries counted as installed and the automatic solutions applied. Written as "Klangpruefliste.json"
// for programs and "Klangpruefliste.txt" for the user, both bound by one digest that the exporter keeps in
// its manifest.
struct ExportReviewReport {
    static constexpr const char* kDocumentName = "Klangpruefliste.json";
    static constexpr const char* kTextName = "Klangpruefliste.txt";
    static constexpr std::int64_t kSchemaVersion = 1;

    // One tone case of the review inventory as exported.
    struct Tone {
        std::string name;
        UUID sourceID;
        PCGObjectAddress owner;
        std::optional<std::int64_t> timbre; // combi timbre 0–15; absent for a program
        std::vector<std::string> controls;  // German labels
        ToneReviewChoice decision = ToneReviewChoice::pending;
        std::string status; // German
        bool soundMayChange = false;
        std::vector<PCGObjectAddress>
            targets; // where the owner lies in the written set, ascending, once each
        std::vector<std::int64_t> controllerOffsets; // inside the owner's record
        std::vector<std::string> setlistEntries;     // "<list> · Slot <position> · <slot>" per link

        bool operator==(const Tone&) const = default;
    };

    std::int64_t schemaVersion = kSchemaVersion;
    std::vector<Tone> tone;
    std::vector<std::string> omittedEntries;
    std::vector<std::int64_t> installedEXs;
    std::optional<bool> assumeEXsAvailable;
    std::optional<std::vector<EasyExportAction>> easyActions;

    // Writes both files into `folder` (the exporter's temporary folder) and returns the SHA-256 of the
    // document's bytes followed by the text's, or nothing, writing nothing, when the project has no review
    // settings. The tone cases come from the review inventory (read in the analysis gate); the text is in
    // the current interface language. `installedEXs` lists the profile's libraries only when the profile
    // belongs to the target set (the base source, else the export settings' base): a profile of another
    // set confirms nothing. Passes on the errors of the inventory, of encoding and of writing; a file
    // already written stays for the exporter to discard with its folder.
    static std::optional<std::string> write(const KronosProject& project,
                                            std::span<const WholeSetMergePlacement> placements,
                                            const std::filesystem::path& folder);

    // The read-back a list is checked by, which says what a mismatch is: the whole set's
    // (WholeSetExportError invalidOutput) or that of a compact or single-bank set (CompactExportError
    // invalidOutput).
    enum class ReadBack { wholeSet, compactSet };

    // Checks a written folder against the digest its manifest recorded and the exported PCG: the digest of
    // both files, the schema, unique and consistent easy actions, and, for every disabled or forced tone
    // entry, that each controller byte of each placed record is 0. The read-back's error for every
    // mismatch; the errors of reading (a path that is a link or leaves the folder included), decoding
    // (naming the document), parsing the PCG and locating a record (CompactExportError invalidOutput) pass
    // on.
    static void verify(const std::filesystem::path& folder, std::string_view hash, ByteView pcg,
                       ReadBack readBack);

    // The document in `folder`, read through the safe resolver (a link is refused) and decoded. The errors
    // of reading and decoding (naming the document) pass on.
    static ExportReviewReport read(const std::filesystem::path& folder);

    // The document's text decoded: nothing but its members is built, its tone entries one at a time.
    // JSONDocumentError naming the member when it does not decode.
    static ExportReviewReport decodeDocument(std::string_view text);

    bool operator==(const ExportReviewReport&) const = default;
};

// Keyed by field name; absent optionals (and a program's timbre) are left out and may be missing.
void to_json(nlohmann::json& json, const ExportReviewReport::Tone& tone);
void from_json(const nlohmann::json& json, ExportReviewReport::Tone& tone);
void to_json(nlohmann::json& json, const ExportReviewReport& report);
void from_json(const nlohmann::json& json, ExportReviewReport& report);

} // namespace tessaro
