#pragma once

#include "Document/KronosProject.h"
#include "Project/ExportFolderKinds.h"
#include "Support/UUID.h"

#include <cstdint>
#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro {

struct ProjectExportPlan;

// "Resume.json" of an export folder: which document of the folder is the resumable project.
struct PortableProjectDescriptor {
    static constexpr std::string_view kDocumentName = "Resume.json";

    std::int64_t schemaVersion = 1;
    std::string projectFile; // "ProjectSnapshot.json"
    UUID projectID;
    std::vector<UUID> sourceIDs; // in the order of the project's sources

    bool operator==(const PortableProjectDescriptor&) const = default;
};

// Keyed by the four field names, all required on reading.
void to_json(nlohmann::json& json, const PortableProjectDescriptor& descriptor);
void from_json(const nlohmann::json& json, PortableProjectDescriptor& descriptor);

// The resumable project inside an export folder: whoever holds the folder can start a new working project
// from it without the project folder and the source files it was made from. It lives beside the export
// writer because it is made from the export plan and its sample banks.
namespace PortableProjectPackage {

inline constexpr std::string_view kSnapshotName = "ProjectSnapshot.json";
inline constexpr std::string_view kBaseFolder = "ExportBase";
inline constexpr std::string_view kStagedFolder = "data";

// Adds the package to the export being built in `folder` (which exists): every source of the plan's
// project archived under "Sources/<id>/" with its identity (a source in an earlier export's folder read
// through `exportFolders`), the target PCG and its side files copied
// into "ExportBase/", the project's staged files into "data/", "ProjectSnapshot.json" and "Resume.json".
// Every copied byte is proven by its digest, and every file of the sample banks the export relies on
// (packaged banks, aliases, banks of program reuse) must be in its source's archive with its digest.
// The base files are copied as the target's fingerprint was proven: the bytes copied must have the
// digests the fingerprint was calculated from.
// Returns the snapshot project as written: the plan's project with its sources archived and the plan's
// export settings pointing at "ExportBase/<target file name>". Its location hints name the files where
// `finalFolder` will hold them (the folder the writer moves `folder` to), never the temporary `folder`;
// loading re-derives them from the relative paths anyway. ProjectExportError noPCGPlan, before anything
// is written, for a plan without a PCG plan.
//
// Stops at the first failure and undoes nothing (the caller discards the folder): the archiving errors,
// SourceArchiveError for an archive that does not verify or a base file that is a symbolic link,
// PortableProjectError changedFile for a bank file missing from its archive or with another digest, or a
// copy that differs from what was read for it; FingerprintError sourceChanged with the target's sentence
// (targetChanged) when the target changed since the plan was made, also while it is copied; the errors
// of copyStaged and of writing the snapshot; FileError; tessaro::Cancelled.
KronosProject attach(const ProjectExportPlan& plan, const std::filesystem::path& folder,
                     const std::filesystem::path& finalFolder, const ExportFolderKinds& exportFolders);

// attach() for a package that stays where it is built.
KronosProject attach(const ProjectExportPlan& plan, const std::filesystem::path& folder,
                     const ExportFolderKinds& exportFolders);

// Copies the staged file of every resource of `project` that has one, each digest once and in ascending
// order, from the folder `from` into `to` (created when there is at least one), proving the original and
// the copy by their digests. PortableProjectError invalidPackage for a digest that is not 64 lower-case
// hexadecimal digits, changedFile for a file or copy with another digest; SourceArchiveError unsafePath
// for a staged file that cannot be resolved safely (a symbolic link); hashing errors; FileError when a
// copy exists already or fails; tessaro::Cancelled before each file. Nothing is removed on failure.
void copyStaged(const KronosProject& project, const std::filesystem::path& from,
                const std::filesystem::path& to);

// For tests only: a function that attach() calls with the target PCG after the target's fingerprint was
// proven and before its files are copied into "ExportBase/", so that a test can change the target in
// between. Null (the default) calls nothing. Returns the previous observer.
using BaseCopyObserver = void (*)(const std::filesystem::path& targetPCG);
BaseCopyObserver replaceBaseCopyObserver(BaseCopyObserver observer) noexcept;

} // namespace PortableProjectPackage

} // namespace tessaro
