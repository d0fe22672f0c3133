/*
 * Carries library edit requests as prefixed JSON drag text, out and back, and decides whether a
 * dropped request may name its file. Incoming text passes payload(), which tests size and prefix
 * before parsing, and then decode() in LibraryDragCoding.h, which runs the from_json functions
 * here and turns their json exceptions into an absent request. Decoding settles only the form of a
 * request; whether its path may be read is settled separately by checkDrop(), against the project
 * and the open files. No state is kept between calls.
 */
#include "Library/LibraryEditRequest.h"

#include "Document/ProjectError.h"
#include "Document/WholeSetMergeError.h"
#include "Library/LibraryDragCoding.h"
#include "Support/JSONCoding.h"
#include "Support/PathNormalization.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace tessaro {

void to_json(nlohmann::json& json, LibraryEditMode mode) {
    switch (mode) {
    case LibraryEditMode::copy:
        json = "copy";
        return;
    case LibraryEditMode::move:
        json = "move";
        return;
    case LibraryEditMode::remove:
        // The text differs from the enumerator's name. from_json below matches "delete", so both
        // sides have to change together or a written request no longer decodes.
        json = "delete";
        return;
    }
}

void from_json(const nlohmann::json& json, LibraryEditMode& mode) {
    // JSON that is no string throws a type_error here, so a number fails in the same way as an
    // unknown text.
    const std::string text = json.get<std::string>();
    if (text == "copy") {
        mode = LibraryEditMode::copy;
    } else if (text == "move") {
        mode = LibraryEditMode::move;
    } else if (text == "delete") {
        mode = LibraryEditMode::remove;
    } else {
        // Thrown as nlohmann's own exception type so that decode() catches it and gives no
        // request; an exception of another type would pass through its handler.
        throw nlohmann::json::type_error::create(302, "unknown library edit mode: " + text, &json);
    }
}

void to_json(nlohmann::json& json, LibraryConflictChoice choice) {
    switch (choice) {
    case LibraryConflictChoice::overwrite:
        json = "overwrite";
        return;
    case LibraryConflictChoice::clearReferences:
        json = "clearReferences";
        return;
    case LibraryConflictChoice::freeSlot:
        json = "freeSlot";
        return;
    }
}

// `choice` is assigned only in a matching branch, so a failed decode leaves the caller's value as
// it was.
void from_json(const nlohmann::json& json, LibraryConflictChoice& choice) {
    const std::string text = json.get<std::string>();
    if (text == "overwrite") {
        choice = LibraryConflictChoice::overwrite;
    } else if (text == "clearReferences") {
        choice = LibraryConflictChoice::clearReferences;
    } else if (text == "freeSlot") {
        choice = LibraryConflictChoice::freeSlot;
    } else {
        throw nlohmann::json::type_error::create(302, "unknown conflict choice: " + text, &json);
    }
}

namespace LibraryDragText {

std::optional<nlohmann::json> payload(std::string_view text, std::string_view prefix) {
    // The limit counts the prefix too: 262,144 bytes in all pass, 262,145 do not. The prefix test
    // also guarantees that substr below starts within the text.
    if (text.size() > kMaximumBytes || !text.starts_with(prefix)) {
        return std::nullopt;
    }
    try {
        nlohmann::json json = JSONCoding::decodeDocument(text.substr(prefix.size()));
        // A bare array, number or string is valid JSON as well; it is refused here so that the
        // keyed reads in from_json start from an object.
        if (!json.is_object()) {
            return std::nullopt;
        }
        return json;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    } catch (const JSONDocumentError&) {
        // Malformed text may surface as either exception type, and both mean "no payload". Other
        // exceptions, such as a failed allocation, pass through.
        return std::nullopt;
    }
}

void checkFile(const KronosProject& project, const UUID& projectID, const std::optional<UUID>& sourceID,
               const std::string& sourcePath, const LibraryDropFiles& files) {
    // Tested before the path, so a drag from another project reports a stale plan even when its
    // path is unknown here too.
    if (projectID != project.id) {
        throw WholeSetMergeError::stalePlan();
    }
    const std::filesystem::path named = lexicallyStandardized(sourcePath);
    // An absent path matches nothing. Both sides get the same purely lexical treatment, so a
    // symbolic link and its target remain different names.
    const auto same = [&named](const std::optional<std::filesystem::path>& allowed) {
        return allowed && lexicallyStandardized(*allowed) == named;
    };
    // The id ties the path to that one source: the PCG of a different project source does not pass
    // under it. An unknown id or a source without a location hint is no failure yet, since the
    // open files below may still match.
    if (sourceID) {
        const auto source = std::ranges::find(project.sources, *sourceID, &SourceVersion::id);
        if (source != project.sources.end() && source->pcgLocationHint &&
            same(std::filesystem::path(*source->pcgLocationHint))) {
            return;
        }
    }
    if (same(files.openSource) || same(files.comparison)) {
        return;
    }
    throw ProjectError::missingSource();
}

} // namespace LibraryDragText

std::string LibraryEditRequest::dragText() const {
    return LibraryDragText::encode(*this, kDragPrefix);
}

std::optional<LibraryEditRequest> LibraryEditRequest::fromDragText(std::string_view text) {
    return LibraryDragText::decode<LibraryEditRequest>(text, kDragPrefix);
}

void LibraryEditRequest::checkDrop(const KronosProject& project, const LibraryDropFiles& files) const {
    LibraryDragText::checkFile(project, projectID, sourceID, sourcePath, files);
}

void to_json(nlohmann::json& json, const LibraryEditRequest& request) {
    // nlohmann reads a list of pairs that each start with a string as an object. These four keys
    // are the ones from_json requires, so dropping one makes every written request undecodable.
    json = nlohmann::json{{"projectID", request.projectID},
                          {"sourcePath", request.sourcePath},
                          {"address", request.address},
                          {"mode", request.mode}};
    if (request.sourceID) {
        json["sourceID"] = *request.sourceID;
    }
    if (request.physicalSource) {
        json["physicalSource"] = *request.physicalSource;
    }
    // Presence is what counts, not content: an empty edit list is written as [], while an absent
    // one writes no key.
    if (request.copiedSoundEdits) {
        json["copiedSoundEdits"] = *request.copiedSoundEdits;
    }
    if (request.copiedCombiEdits) {
        json["copiedCombiEdits"] = *request.copiedCombiEdits;
    }
    if (request.sourceFingerprint) {
        json["sourceFingerprint"] = *request.sourceFingerprint;
    }
}

// A throw midway leaves `request` partly filled. decode() never exposes that, because
// get<Request>() fills a fresh object that is lost with the exception.
void from_json(const nlohmann::json& json, LibraryEditRequest& request) {
    request.projectID = JSONCoding::requiredValue<UUID>(json, "projectID");
    request.sourcePath = JSONCoding::requiredValue<std::string>(json, "sourcePath");
    request.address = JSONCoding::requiredValue<PCGObjectAddress>(json, "address");
    request.mode = JSONCoding::requiredValue<LibraryEditMode>(json, "mode");
    request.sourceID = JSONCoding::optionalValue<UUID>(json, "sourceID");
    request.physicalSource = JSONCoding::optionalValue<PCGObjectAddress>(json, "physicalSource");
    request.copiedSoundEdits =
        JSONCoding::optionalValue<std::vector<SoundControlEdit>>(json, "copiedSoundEdits");
    request.copiedCombiEdits =
        JSONCoding::optionalValue<std::vector<CombiTimbreEdit>>(json, "copiedCombiEdits");
    request.sourceFingerprint = JSONCoding::optionalValue<std::string>(json, "sourceFingerprint");
}

} // namespace tessaro
