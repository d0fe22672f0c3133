/*
 * Reads the review list stored in an export folder, converts it to and from JSON, and checks it
 * against the PCG it describes. The check first compares a hash over the list's two files, then
 * looks at the schema version, the actions and the tone entries, and for decisions that switch
 * controls off it looks up the bytes in the PCG. verify runs the whole chain and chooses the error
 * type for the kind of set; read just decodes.
 */
#include "Review/ExportReviewReport.h"

#include "Document/WholeSetExportError.h"
#include "PCG/PCGBankLookup.h"
#include "PCG/PCGChunkReader.h"
#include "PCG/PCGErrors.h"
#include "Samples/CompactExportError.h"
#include "Support/FileDescriptor.h"
#include "Support/Files.h"
#include "Support/JSONCoding.h"
#include "Support/JSONShape.h"
#include "Support/SafePath.h"

#include <cerrno>
#include <fcntl.h>
#include <set>
#include <string_view>

namespace tessaro {

namespace {

using JSONCoding::optionalInteger;
using JSONCoding::optionalValue;
using JSONCoding::putOptional;
using JSONCoding::requiredInteger;
using JSONCoding::requiredValue;

// Even a list of every tone case a project may hold stays far below this; anything larger is no list.
constexpr std::size_t kMaximumReviewListBytes = std::size_t{64} * 1024 * 1024;

// Upper bounds for the listed offsets by kind of target. The combi size equals the end of its
// sixteenth timbre block, 4802 + 16 × 188.
constexpr std::int64_t kListedProgramRecordBytes = 4'960;
constexpr std::int64_t kListedCombiRecordBytes = 7'810;

// The one status a forced entry may carry once its sound was placed: the user must be told to listen.
constexpr std::string_view kForcedPlacedStatus = "Deaktiviert – Klangänderung möglich, Hörprüfung nötig";

// A link planted in the folder would let the list be read from anywhere; the resolver refuses links on the
// way and O_NOFOLLOW one put in place of the file after the check.
Bytes readReviewListFile(const std::filesystem::path& folder, const char* name) {
    const std::filesystem::path path = SafePath::relativeURL(name, folder);
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!file.isOpen()) {
        throw FileError(FileOperation::reading, path, errno);
    }
    // The limit holds for one file, so the JSON list and the text list may each reach it.
    return readWholeFile(file.get(), path, kMaximumReviewListBytes);
}

// Borrows the bytes without copying; the buffer must outlive the view and whatever still reads
// from it.
std::string_view reviewListText(ByteView bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

void requireUniqueConsistentActions(const std::vector<EasyExportAction>& actions) {
    std::set<std::string_view> ids;
    // The set holds views into the actions' own strings, which works because the list does not
    // change during the loop.
    for (const EasyExportAction& action : actions) {
        if (action.id.empty() || !ids.insert(action.id).second) {
            throw WholeSetExportError::invalidOutput();
        }
        const bool keepsSound = action.kind == EasyExportAction::Kind::disableTone;
        // The two flags must be opposites: disableTone has to say that the sound stays, and
        // another kind has to say that it may change. Equal values are the contradiction, for
        // instance disableTone with soundMayChange true.
        if (action.soundMayChange == keepsSound) {
            throw WholeSetExportError::invalidOutput();
        }
    }
}

PCGRecordLocation locateListedTarget(const PCGObjectAddress& target, ByteView pcg, const PCGChunk& root) {
    try {
        return PCGBankLookup::locate(target, pcg, root);
    } catch (const PCGSetListError&) {
        throw CompactExportError::invalidOutput();
    }
}

// The same offsets must read zero in every target's record. An entry without targets or without
// offsets passes, as there is nothing to compare.
void requireControllersOff(const ExportReviewReport::Tone& tone, ByteView pcg, const PCGChunk& root) {
    for (const PCGObjectAddress& target : tone.targets) {
        const ByteView record = locateListedTarget(target, pcg, root).record(pcg);
        const std::int64_t size =
            target.kind == PCGObjectKind::combi ? kListedCombiRecordBytes : kListedProgramRecordBytes;
        for (const std::int64_t offset : tone.controllerOffsets) {
            // The order matters: a negative offset is refused before the cast would turn it into a
            // huge index, and both limits are tested before the byte is read. In a program record
            // 4959 is the last offset accepted.
            if (offset < 0 || offset >= size || static_cast<std::size_t>(offset) >= record.size() ||
                record[static_cast<std::size_t>(offset)] != 0) {
                throw WholeSetExportError::invalidOutput();
            }
        }
    }
}

void requireConsistentTone(const ExportReviewReport::Tone& tone, ByteView pcg, const PCGChunk& root) {
    const bool forced = tone.decision == ToneReviewChoice::forceDisable;
    // The flag must be true for forceDisable and false for every other decision, so a list cannot
    // hide a possible change of sound.
    if (tone.soundMayChange != forced) {
        throw WholeSetExportError::invalidOutput();
    }
    // A forced entry without targets was not placed anywhere, so its status text is left open.
    if (forced && !tone.targets.empty() && tone.status != kForcedPlacedStatus) {
        throw WholeSetExportError::invalidOutput();
    }
    // Entries decided as keep or pending are not compared with the PCG, since their controls may
    // stay on.
    if (forced || tone.decision == ToneReviewChoice::disable) {
        requireControllersOff(tone, pcg, root);
    }
}

} // namespace

ExportReviewReport ExportReviewReport::decodeDocument(std::string_view text) {
    // Built on the first call and reused afterwards. Its keys must stay in step with to_json and
    // from_json of the report.
    static const JSONShape shape = [] {
        const JSONShape value = JSONShape::value();
        return JSONShape::object({{"assumeEXsAvailable", value},
                                  {"easyActions", value},
                                  {"installedEXs", value},
                                  {"omittedEntries", value},
                                  {"schemaVersion", value},
                                  {"tone", JSONShape::streamed(JSONShape::kUnbounded, value)}});
    }();
    // The tone entries are collected as separate records, so the list has to be registered before
    // the document is decoded.
    JSONRecords<Tone> tones;
    JSONRecordLists lists;
    lists.add("tone", tones);
    const nlohmann::json document = JSONCoding::decodeDocument(text, shape, &lists);
    ExportReviewReport report = JSONCoding::decoded<ExportReviewReport>(document, {});
    // Has to follow the decoding of the report, whose assignment would otherwise replace the
    // collected entries.
    report.tone = tones.required(document, "tone");
    return report;
}

// Neither the hash nor the schema version nor the PCG is looked at here; a caller that needs those
// checks uses verify.
ExportReviewReport ExportReviewReport::read(const std::filesystem::path& folder) {
    const Bytes bytes = readReviewListFile(folder, kDocumentName);
    return namingFile(folder / kDocumentName, [&] { return decodeDocument(reviewListText(bytes)); });
}

namespace {

// The checks of verify(), every mismatch a WholeSetExportError.
void verifyWholeSetList(const std::filesystem::path& folder, std::string_view hash, ByteView pcg) {
    const Bytes document = readReviewListFile(folder, ExportReviewReport::kDocumentName);
    const Bytes text = readReviewListFile(folder, ExportReviewReport::kTextName);
    // The hash covers the JSON document followed by the text, in that order; joining them the
    // other way round would give another hash. It is compared before decoding, so altered content
    // is refused without being parsed.
    Bytes both = document;
    both.insert(both.end(), text.begin(), text.end());
    if (WholeSetExporter::hash(both) != hash) {
        throw WholeSetExportError::invalidOutput();
    }
    // Decodes the bytes that were hashed instead of reading the file again, so a file exchanged in
    // between cannot slip past the hash.
    const ExportReviewReport report = namingFile(folder / ExportReviewReport::kDocumentName, [&] {
        return ExportReviewReport::decodeDocument(reviewListText(document));
    });
    // Parsed once and shared by the lookups of all tone entries.
    const PCGChunk root = PCGChunkReader::read(pcg);
    if (report.schemaVersion != ExportReviewReport::kSchemaVersion) {
        throw WholeSetExportError::invalidOutput();
    }
    // A list without actions is valid; one that has them must pass the checks on ids and flags.
    if (report.easyActions) {
        requireUniqueConsistentActions(*report.easyActions);
    }
    for (const ExportReviewReport::Tone& tone : report.tone) {
        requireConsistentTone(tone, pcg, root);
    }
}

} // namespace

// Callers reading back a compact set get their own error type for a failed check. Errors that are
// not a WholeSetExportError, such as a file that cannot be opened, pass through unchanged.
void ExportReviewReport::verify(const std::filesystem::path& folder, std::string_view hash, ByteView pcg,
                                ReadBack readBack) {
    try {
        verifyWholeSetList(folder, hash, pcg);
    } catch (const WholeSetExportError&) {
        if (readBack == ReadBack::compactSet) {
            throw CompactExportError::invalidOutput();
        }
        throw;
    }
}

void to_json(nlohmann::json& json, const ExportReviewReport::Tone& tone) {
    json = nlohmann::json::object();
    json["controllerOffsets"] = tone.controllerOffsets;
    json["controls"] = tone.controls;
    json["decision"] = tone.decision;
    json["name"] = tone.name;
    json["owner"] = tone.owner;
    json["setlistEntries"] = tone.setlistEntries;
    json["soundMayChange"] = tone.soundMayChange;
    json["sourceID"] = tone.sourceID;
    json["status"] = tone.status;
    json["targets"] = tone.targets;
    putOptional(json, "timbre", tone.timbre);
}

// Checks presence and type of the fields, not their meaning: offsets out of range or a
// contradictory flag are found later by verify.
void from_json(const nlohmann::json& json, ExportReviewReport::Tone& tone) {
    tone.controllerOffsets = JSONCoding::integerList(JSONCoding::required(json, "controllerOffsets"));
    tone.controls = requiredValue<std::vector<std::string>>(json, "controls");
    tone.decision = requiredValue<ToneReviewChoice>(json, "decision");
    tone.name = requiredValue<std::string>(json, "name");
    tone.owner = requiredValue<PCGObjectAddress>(json, "owner");
    tone.setlistEntries = requiredValue<std::vector<std::string>>(json, "setlistEntries");
    tone.soundMayChange = requiredValue<bool>(json, "soundMayChange");
    tone.sourceID = requiredValue<UUID>(json, "sourceID");
    tone.status = requiredValue<std::string>(json, "status");
    tone.targets = requiredValue<std::vector<PCGObjectAddress>>(json, "targets");
    tone.timbre = optionalInteger(json, "timbre");
}

void to_json(nlohmann::json& json, const ExportReviewReport& report) {
    json = nlohmann::json::object();
    putOptional(json, "assumeEXsAvailable", report.assumeEXsAvailable);
    putOptional(json, "easyActions", report.easyActions);
    json["installedEXs"] = report.installedEXs;
    json["omittedEntries"] = report.omittedEntries;
    json["schemaVersion"] = report.schemaVersion;
    json["tone"] = report.tone;
}

// The two optional fields may be absent from a list. The schema version is merely read here, so a
// list of another version can still be decoded and is refused in verify.
void from_json(const nlohmann::json& json, ExportReviewReport& report) {
    report.assumeEXsAvailable = optionalValue<bool>(json, "assumeEXsAvailable");
    report.easyActions = optionalValue<std::vector<EasyExportAction>>(json, "easyActions");
    report.installedEXs = JSONCoding::integerList(JSONCoding::required(json, "installedEXs"));
    report.omittedEntries = requiredValue<std::vector<std::string>>(json, "omittedEntries");
    report.schemaVersion = requiredInteger(json, "schemaVersion");
    report.tone = requiredValue<std::vector<ExportReviewReport::Tone>>(json, "tone");
}

} // namespace tessaro
