/*
 * Checks that an archive folder still holds exactly what its manifest describes, and points
 * sources at their archived PCG. A check of a project goes source by source: the manifest is
 * decoded and tested for its form, then every entry is compared with the file on disk, and only
 * then are the folder's listing and the two fingerprints compared. That order matters, because the
 * content fingerprint is computed from the sizes and digests in the manifest, which speak for the
 * files only once each entry has matched. Failures are reported by throwing, and no result is kept
 * from one call to the next.
 */
#include "Project/ProjectSourceArchive.h"

#include "Project/ExportFileChecksum.h"
#include "Project/ProjectExportError.h"
#include "Project/SourceFingerprint.h"
#include "Services/FileHashEvidence.h"
#include "Services/FileStager.h"
#include "Support/Cancellation.h"
#include "Support/Files.h"
#include "Support/JSONCoding.h"
#include "Support/JSONShape.h"
#include "Support/SHA256.h"
#include "Support/SourceArchiveError.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <sys/stat.h>

namespace tessaro {

namespace {

// Used in place of a plain get<std::uint64_t>(), which converts between number types without
// complaint: -1 would become 18446744073709551615 and 2.5 would become 2.
std::uint64_t byteCountValue(const nlohmann::json& value) {
    if (value.is_number_unsigned()) {
        return value.get<std::uint64_t>();
    }
    // The JSON parser stores non-negative integers as unsigned, so this branch serves values built
    // in code from a signed integer.
    if (value.is_number_integer() && value.get<std::int64_t>() >= 0) {
        return static_cast<std::uint64_t>(value.get<std::int64_t>());
    }
    // Reached for -1, 2.0, "5" and integers too large for 64 bits, which the parser turns into
    // floating point. Throwing the library's own exception type lets a bad count surface like any
    // other value of the wrong type.
    throw nlohmann::json::type_error::create(302, "byteCount must be a non-negative integer", &value);
}

// The last component of the PCG's path without its extension; a leading dot is part of the name.
std::string_view stemOf(std::string_view pcgPath) {
    const std::size_t slash = pcgPath.rfind('/');
    std::string_view name = slash == std::string_view::npos ? pcgPath : pcgPath.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    // Only the last extension goes: "files/A.B.PCG" gives "A.B", while "files/.PCG" gives ".PCG".
    // The result is a view into the argument, so it must not outlive that string.
    return dot == std::string_view::npos || dot == 0 ? name : name.substr(0, dot);
}

// Replaces the part of a path that depends on the PCG's stem. With the PCG "files/Song.PCG" and
// the stem "Song", "files/Song.KSC" becomes "KSC" and "files/Song/A/x.KSF" becomes
// "samples/A/x.KSF". `stem` must be stemOf(pcgPath). Comparison is case-sensitive, so
// "files/Song.ksc" keeps its full path.
std::string role(const std::string& path, std::string_view pcgPath, const std::string& stem) {
    const std::string prefix = "files/" + stem;
    if (path == pcgPath) {
        return "PCG";
    }
    if (path == prefix + ".KSC") {
        return "KSC";
    }
    if (path == prefix + ".KGE") {
        return "KGE";
    }
    if (path == prefix + "_UserBank.KSC") {
        return "USERBANK.KSC";
    }
    // The closing slash keeps a neighbour such as "files/Song2/x.KSF" from counting as a sample of
    // "Song".
    const std::string sampleFolder = prefix + "/";
    if (path.starts_with(sampleFolder)) {
        return "samples/" + path.substr(sampleFolder.size());
    }
    return path;
}

// "Archive.json" is a few kilobytes per thousand files; anything far larger is not one of ours.
constexpr std::size_t kMaximumManifestBytes = 64 * 1024 * 1024;
// The largest size a signed 64-bit file size can express.
constexpr std::uint64_t kMaximumByteCount = static_cast<std::uint64_t>(INT64_MAX);
constexpr std::size_t kDigestLength = 64;
// The relative paths of every file below `directory` except operating-system metadata. The listing's
// own refusal of a link names an export's output folder; below an archive the same finding is an unsafe
// path of the archive.
std::set<std::string> listedFiles(const std::filesystem::path& directory) {
    std::vector<ExportFileChecksum> inventory;
    try {
        inventory = ExportFileChecksum::inventory(directory);
    } catch (const ProjectExportError& error) {
        if (error.errorCase() == ProjectExportError::Case::unsafeDestination) {
            throw SourceArchiveError::unsafePath();
        }
        throw;
    }
    std::set<std::string> paths;
    for (ExportFileChecksum& file : inventory) {
        paths.insert(std::move(file.path));
    }
    return paths;
}

// The side-file paths a PCG path names through its stem. A damaged manifest whose PCG path is one of
// them would give one file two roles in the content fingerprint.
bool isOwnSideFilePath(std::string_view pcgPath) {
    // For "files/Song.KSC" the stem is "Song", so the first comparison below yields true;
    // "files/Song.PCG" matches none of the three.
    const std::string prefix = "files/" + std::string(stemOf(pcgPath));
    return pcgPath == prefix + ".KSC" || pcgPath == prefix + ".KGE" || pcgPath == prefix + "_UserBank.KSC";
}

void checkManifestShape(const SourceArchiveManifest& manifest) {
    // The views point into manifest.files, which stays unchanged while this set lives.
    std::set<std::string_view> paths;
    for (const SourceArchiveEntry& entry : manifest.files) {
        if (!paths.insert(entry.path).second) {
            throw SourceArchiveError::invalidManifest();
        }
    }
    if (manifest.schemaVersion != 1 || manifest.files.empty() || !paths.contains(manifest.pcgPath) ||
        isOwnSideFilePath(manifest.pcgPath)) {
        throw SourceArchiveError::invalidManifest();
    }
}

// Tests the entry's text before touching the disk, so a malformed entry is reported as such even
// when its file is missing too.
void checkListedFile(const SourceArchiveEntry& entry, const std::filesystem::path& directory) {
    if (!entry.path.starts_with("files/") || entry.sha256.size() != kDigestLength ||
        entry.byteCount > kMaximumByteCount) {
        throw SourceArchiveError::invalidManifest();
    }
    const std::filesystem::path file = ProjectSourceArchive::relativeURL(entry.path, directory);
    struct stat status {};
    // lstat does not follow a link in the last component, so a link put in a file's place is seen
    // as a link and fails the regular-file test below, even if its target has the right content.
    if (::lstat(file.c_str(), &status) != 0) {
        throw FileError(FileOperation::reading, file, errno);
    }
    // The order saves work: the file is hashed only when it is a regular file of the recorded
    // size.
    if (!S_ISREG(status.st_mode) || static_cast<std::uint64_t>(status.st_size) != entry.byteCount ||
        FileStager::hashFile(file) != entry.sha256) {
        throw SourceArchiveError::changed();
    }
}

} // namespace

void to_json(nlohmann::json& json, const SourceArchiveEntry& entry) {
    json = nlohmann::json{{"path", entry.path}, {"sha256", entry.sha256}, {"byteCount", entry.byteCount}};
}

void from_json(const nlohmann::json& json, SourceArchiveEntry& entry) {
    entry.path = JSONCoding::requiredValue<std::string>(json, "path");
    entry.sha256 = JSONCoding::requiredValue<std::string>(json, "sha256");
    // Goes through byteCountValue so that negative and fractional numbers are refused instead of
    // converted.
    entry.byteCount = byteCountValue(JSONCoding::required(json, "byteCount"));
}

void to_json(nlohmann::json& json, const SourceArchiveManifest& manifest) {
    json = nlohmann::json{{"schemaVersion", manifest.schemaVersion},
                          {"sourceID", manifest.sourceID},
                          {"metadataFingerprint", manifest.metadataFingerprint},
                          {"contentFingerprint", manifest.contentFingerprint},
                          {"originalPCGPath", manifest.originalPCGPath},
                          {"pcgPath", manifest.pcgPath},
                          {"files", manifest.files}};
}

void from_json(const nlohmann::json& json, SourceArchiveManifest& manifest) {
    manifest.schemaVersion = JSONCoding::requiredInteger(json, "schemaVersion");
    manifest.sourceID = JSONCoding::requiredValue<UUID>(json, "sourceID");
    manifest.metadataFingerprint = JSONCoding::requiredValue<std::string>(json, "metadataFingerprint");
    manifest.contentFingerprint = JSONCoding::requiredValue<std::string>(json, "contentFingerprint");
    manifest.originalPCGPath = JSONCoding::requiredValue<std::string>(json, "originalPCGPath");
    manifest.pcgPath = JSONCoding::requiredValue<std::string>(json, "pcgPath");
    manifest.files = JSONCoding::requiredValue<std::vector<SourceArchiveEntry>>(json, "files");
}

namespace ProjectSourceArchive {

std::string contentFingerprint(const std::vector<SourceArchiveEntry>& files, std::string_view pcgPath) {
    const std::string stem(stemOf(pcgPath));
    std::vector<std::string> lines;
    lines.reserve(files.size());
    for (const SourceArchiveEntry& entry : files) {
        const std::string entryRole = role(entry.path, pcgPath, stem);
        // A line for a 10-byte KSC file reads "3:KSC:10:<digest>". The leading byte length marks
        // where the role ends, so a path containing ":" or a newline cannot be mistaken for the
        // fields after it.
        lines.push_back(std::to_string(entryRole.size()) + ":" + entryRole + ":" +
                        std::to_string(entry.byteCount) + ":" + entry.sha256);
    }
    // std::string compares bytes as unsigned, so UTF-8 sorts by Unicode scalar value.
    std::sort(lines.begin(), lines.end());

    // The tag, the zero byte and the line format are all part of the hashed text. Changing any of
    // them makes the fingerprints in existing manifests fail verification.
    std::string text = "kronos-source-content-v1";
    text.push_back('\0');
    for (std::size_t index = 0; index < lines.size(); ++index) {
        // Newlines stand only between lines, with none at the end; an empty list hashes just the
        // tag and the zero byte.
        if (index > 0) {
            text.push_back('\n');
        }
        text += lines[index];
    }
    return SHA256::hexDigest(ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

SourceArchiveManifest readManifest(const std::filesystem::path& directory) {
    const std::filesystem::path manifestFile = relativeURL("Archive.json", directory);
    const Bytes manifestBytes = readWholeFile(manifestFile, kMaximumManifestBytes);
    // An archive may hold any number of files: they are read one at a time, nothing else is built.
    static const JSONShape shape =
        JSONShape::object({{"schemaVersion", JSONShape::value()},
                           {"sourceID", JSONShape::value()},
                           {"metadataFingerprint", JSONShape::value()},
                           {"contentFingerprint", JSONShape::value()},
                           {"originalPCGPath", JSONShape::value()},
                           {"pcgPath", JSONShape::value()},
                           {"files", JSONShape::streamed(JSONShape::kUnbounded, JSONShape::value())}});
    JSONRecords<SourceArchiveEntry> files;
    JSONRecordLists lists;
    // The name must be the key that the shape marks as streamed, and `files` has to outlive the
    // decoding that fills it.
    lists.add("files", files);
    SourceArchiveManifest manifest = namingFile(manifestFile, [&] {
        const nlohmann::json document = JSONCoding::decodeDocument(
            std::string_view(reinterpret_cast<const char*>(manifestBytes.data()), manifestBytes.size()),
            shape, &lists);
        SourceArchiveManifest read = JSONCoding::decoded<SourceArchiveManifest>(document, {});
        // The entries collected during streaming become the manifest's list, replacing whatever
        // from_json took from the document.
        read.files = files.required(document, "files");
        return read;
    });
    // Callers may rely on the returned manifest having unique paths and a PCG path that is among
    // its files.
    checkManifestShape(manifest);
    return manifest;
}

SourceArchiveManifest verifyDirectory(const std::filesystem::path& directory) {
    // One memo for the entry checks and the listing: a trusted, unchanged file is read once.
    const FileHashScope hashes;
    const SourceArchiveManifest manifest = readManifest(directory);

    // The manifest does not list itself, since entries must begin with "files/", yet the folder
    // listing finds it. Without this seed every intact archive would seem to hold an extra file.
    std::set<std::string> expected{"Archive.json"};
    for (const SourceArchiveEntry& entry : manifest.files) {
        throwIfCancelled();
        checkListedFile(entry, directory);
        expected.insert(entry.path);
    }

    const std::set<std::string> present = listedFiles(directory);
    // Comparing whole sets catches missing and extra files alike.
    if (contentFingerprint(manifest.files, manifest.pcgPath) != manifest.contentFingerprint ||
        present != expected) {
        throw SourceArchiveError::invalidManifest();
    }

    const std::filesystem::path pcg = relativeURL(manifest.pcgPath, directory);
    if (SourceFingerprint::calculate(SourceFingerprint::metadataFiles(pcg)) != manifest.metadataFingerprint) {
        throw SourceArchiveError::changed();
    }
    return manifest;
}

void verify(const KronosProject& project, const std::filesystem::path& projectURL) {
    const std::filesystem::path projectRoot = projectURL.parent_path();
    for (const SourceVersion& source : project.sources) {
        if (!source.archiveRelativePath) {
            continue;
        }
        // The folder is derived from the source's id, not from its stored path. The stored path is
        // compared afterwards, so a source cannot pass by pointing at another source's valid
        // archive.
        const std::string folder = "Sources/" + source.id.toString();
        const SourceArchiveManifest manifest = verifyDirectory(relativeURL(folder, projectRoot));
        const bool matches =
            *source.archiveRelativePath == folder + "/" + manifest.pcgPath &&
            manifest.sourceID == source.id && manifest.metadataFingerprint == source.metadataFingerprint &&
            (!source.contentFingerprint || *source.contentFingerprint == manifest.contentFingerprint);
        if (!matches) {
            throw SourceArchiveError::invalidManifest();
        }
    }
}

SourceVersion rebased(const SourceVersion& source, const std::filesystem::path& projectRoot) {
    if (!source.archiveRelativePath) {
        return source;
    }
    const std::string ownFolder = "Sources/" + source.id.toString() + "/files/";
    // This is a comparison of text only; whether the rest of the path is acceptable is left to
    // relativeURL below.
    if (!source.archiveRelativePath->starts_with(ownFolder)) {
        throw SourceArchiveError::unsafePath();
    }
    const std::filesystem::path pcg = relativeURL(*source.archiveRelativePath, projectRoot);
    // Only the two location hints change in the copy. The relative archive path stays as stored,
    // so calling this again with a new root after the project has moved gives fresh hints.
    SourceVersion result = source;
    result.pcgLocationHint = pcg.string();
    result.locationHint = pcg.parent_path().string();
    return result;
}

} // namespace ProjectSourceArchive

} // namespace tessaro
