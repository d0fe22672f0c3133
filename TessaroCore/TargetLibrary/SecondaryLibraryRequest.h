#pragma once

#include "Document/KronosProject.h"
#include "Document/SecondaryLibraryState.h"
#include "Library/LibraryEditRequest.h"
#include "PCG/PCGSecondaryAddress.h"
#include "Support/UUID.h"
#include "TargetLibrary/SecondaryLibraryReferences.h"
#include "Transfer/PCGSecondaryTransferPlan.h"

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro {

// One copy, move or delete of a wave sequence or drum kit of the target library, as the secondary library
// view asks for it and as its drag text carries it.
struct SecondaryLibraryRequest {
    static constexpr std::string_view kDragPrefix = "KRONOS-SECONDARY-1:";

    UUID projectID;                                    // the working project the request was made in
    std::optional<UUID> sourceID;                      // the project source of the object, when it is one
    std::string sourcePath;                            // the PCG the object is read from
    PCGSecondaryAddress address;                       // the object's address in that PCG
    std::optional<PCGSecondaryAddress> physicalSource; // its slot in the target set; needed to move or delete
    LibraryEditMode mode = LibraryEditMode::copy;
    std::optional<std::string> sourceFingerprint; // the source's metadata fingerprint the caller saw

    // kDragPrefix and the compact JSON of the request; empty when the request cannot be encoded.
    std::string dragText() const;
    // The request a drag text carries; absent (the drop is ignored) for a text LibraryDragText::payload
    // refuses with kDragPrefix, or JSON that is no request.
    static std::optional<SecondaryLibraryRequest> fromDragText(std::string_view text);
    // LibraryDragText::checkFile for this request: a drop may read only the project's sources and the
    // files the window has open.
    void checkDrop(const KronosProject& project, const LibraryDropFiles& files) const;

    bool operator==(const SecondaryLibraryRequest&) const = default;
};

// Keys "projectID", "sourcePath", "address", "mode" always; "sourceID", "physicalSource" and
// "sourceFingerprint" only when present. Failures are nlohmann::json exceptions.
void to_json(nlohmann::json& json, const SecondaryLibraryRequest& request);
void from_json(const nlohmann::json& json, SecondaryLibraryRequest& request);

// What a wave-sequence or drum-kit library edit would meet, computed before anything changes; valid only
// while the stored project equals `expected`.
struct SecondaryLibraryPreview {
    UUID id;                                         // new for every preview
    SecondaryLibraryRequest request;                 // as passed in
    std::optional<PCGSecondaryAddress> target;       // as passed in (none for a delete)
    std::string sourceName;                          // the object's name in its source, or "Ohne Namen"
    std::vector<SecondaryLibraryUse> references;     // uses of the slot acted on
    bool occupied = false;                           // the slot acted on is not free, or it has uses
    std::optional<PCGSecondaryAddress> proposedFree; // the lowest free slot of the object's kind
    KronosProject expected;                          // the project the preview was computed from
    std::string sourceFingerprint;                   // the source's metadata fingerprint at preview time
    std::vector<PCGSecondaryCopy> copies;            // the wave sequences and drum kits the merge plans

    bool operator==(const SecondaryLibraryPreview&) const = default;
};

namespace SecondaryLibraryEditor {

// The object at `slot` of the target set: the first library entry there, else the first planned copy of
// another source than the base landing there, else the base object that sits there now. The errors of
// LibraryEditor::base when the project has no secondary library.
std::optional<SecondaryLibraryID> owner(const PCGSecondaryAddress& slot, const KronosProject& project,
                                        const std::vector<PCGSecondaryCopy>& copies);

// The preview of `request` at `target` (a copy's or move's slot; a delete acts on the physical source).
// Reads files only; writes nothing.
//
// WholeSetMergeError stalePlan for a request of another project, an invalid address, or a move or delete
// whose physical source is missing, in the preset bank or held by another object; FingerprintError
// sourceChanged when the project's source no longer matches its file; SourceArchiveError changed when the
// request's fingerprint differs or the file changes during the preview; WholeSetMergeError blocked for a
// move of an object with a dynamic Tone Adjust use; TargetPlanError invalidAvailableAddress for a missing,
// invalid or preset slot, one of the other kind, or a base without PCG path. The errors of the project's
// validation, LibraryEditor::base, fingerprinting, reading, the export view, the allocation and
// references pass through.
SecondaryLibraryPreview preview(const SecondaryLibraryRequest& request,
                                const std::optional<PCGSecondaryAddress>& target,
                                const KronosProject& project);

} // namespace SecondaryLibraryEditor

} // namespace tessaro
