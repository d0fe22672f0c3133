#pragma once

#include "Document/CombiTimbreEdit.h"
#include "Document/KronosProject.h"
#include "Document/SoundControlEdit.h"
#include "PCG/PCGObjectAddress.h"
#include "Support/UUID.h"

#include <cstddef>
#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro {

// What a library edit does with its sound. Stored by its raw value; the wave-sequence and drum-kit
// library uses it too.
enum class LibraryEditMode { copy, move, remove };
// How an edit meets a used or unfitting target place.
enum class LibraryConflictChoice { overwrite, clearReferences, freeSlot };

// Raw values: "copy", "move", "delete"; "overwrite", "clearReferences", "freeSlot". Any other text fails
// to decode.
void to_json(nlohmann::json& json, LibraryEditMode mode);
void from_json(const nlohmann::json& json, LibraryEditMode& mode);
void to_json(nlohmann::json& json, LibraryConflictChoice choice);
void from_json(const nlohmann::json& json, LibraryConflictChoice& choice);

// The PCG files besides the project's own sources that a drop may name: those the window has open.
struct LibraryDropFiles {
    std::optional<std::filesystem::path> openSource; // the PCG the window shows as its source
    std::optional<std::filesystem::path> comparison; // the PCG shown for comparison
};

// The one rule for drag texts that name a file the core then reads (library and secondary library
// drags): the text comes from outside the program, since any program can put text on a drag.
namespace LibraryDragText {

// A drag text longer than this is refused before it is decoded.
inline constexpr std::size_t kMaximumBytes = 256 * 1024;

// The JSON object after `prefix`; absent when the text is longer than kMaximumBytes, does not start with
// exactly `prefix` or does not hold one JSON object after it.
std::optional<nlohmann::json> payload(std::string_view text, std::string_view prefix);

// Whether a drop of this project (`projectID`) may read `sourcePath`: WholeSetMergeError stalePlan for a
// drag of another project; ProjectError missingSource unless the path names the PCG of the project source
// `sourceID`, the open source or the comparison PCG (compared lexically standardized). Reads nothing.
void checkFile(const KronosProject& project, const UUID& projectID, const std::optional<UUID>& sourceID,
               const std::string& sourcePath, const LibraryDropFiles& files);

} // namespace LibraryDragText

// One copy, move or delete of a program or combi of the target library, as the sound library panel asks
// for it and as its drag text carries it.
struct LibraryEditRequest {
    static constexpr std::string_view kDragPrefix = "KRONOS-LIBRARY-1:";

    UUID projectID;                                 // the working project the request was made in
    std::optional<UUID> sourceID;                   // the project source of the sound, when known
    std::string sourcePath;                         // the PCG the sound is read from
    PCGObjectAddress address;                       // the sound's address in that PCG
    std::optional<PCGObjectAddress> physicalSource; // its place in the target; needed to move or delete
    LibraryEditMode mode = LibraryEditMode::copy;
    std::optional<std::vector<SoundControlEdit>> copiedSoundEdits; // travel with a copied sound
    std::optional<std::vector<CombiTimbreEdit>> copiedCombiEdits;  // travel with a copied combi
    std::optional<std::string> sourceFingerprint; // the source's metadata fingerprint the caller saw

    // kDragPrefix and the compact JSON of the request; empty when the request cannot be encoded.
    std::string dragText() const;
    // The request a drag text carries; absent (the drop is ignored) for a text LibraryDragText::payload
    // refuses with kDragPrefix, or JSON that is no request.
    static std::optional<LibraryEditRequest> fromDragText(std::string_view text);
    // LibraryDragText::checkFile for this request.
    void checkDrop(const KronosProject& project, const LibraryDropFiles& files) const;

    bool operator==(const LibraryEditRequest&) const = default;
};

// Keys "projectID", "sourcePath", "address", "mode" always; "sourceID", "physicalSource",
// "copiedSoundEdits", "copiedCombiEdits", "sourceFingerprint" only when present. Failures are
// nlohmann::json exceptions.
void to_json(nlohmann::json& json, const LibraryEditRequest& request);
void from_json(const nlohmann::json& json, LibraryEditRequest& request);

} // namespace tessaro
