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

// Proves that the export folder `folder` holds a complete, unchanged resumable project that still fits the
// exported files, and returns its snapshot as ProjectStore::load reads it (hints pointing into `folder`).
// Reads only. In this order, the first failure ends it: PortableProjectError missingProject without
// "Resume.json"; invalidPackage for a descriptor of another schema or project file, a checksum list naming
// itself or a path twice; changedFile for a listed file with another digest, or a file present but not
// listed or listed but absent (".DS_Store" passed over); the snapshot's loading errors; invalidPackage when
// its id, its source ids in order, an archive path or its export settings do not fit the descriptor; the
// errors of the archives' verification and of the export's proofs (report resources, KARMA waveforms,
// stereo samples, external libraries, sound and combi edits, set-list settings); the reading errors of
// "Candidate.PCG"; a draft slot that is no valid edit of its archived source; FingerprintError
// sourceChanged for an export base that is not the one the settings recorded. SourceArchiveError
// unsafePath for a stored path that leaves the folder or passes a link; read and JSON errors pass through.
KronosProject verify(const std::filesystem::path& folder);

// Builds a new working project at `destination` from the verified package `folder` and returns the path of
// its "project.json". The project appears in one move of a hidden sibling ".<UUID>.resume.tmp" that is
// removed on every way out; missing parents of `destination` are made and stay. Each source is archived
// afresh from its copy in the package and must keep the content the project recorded; "ExportBase/" and
// the staged files are copied; the written document is loaded and its archives verified again.
// PortableProjectError destinationExists, before anything is written, when `destination` (links resolved)
// is the package, lies inside it or exists, and again when it appeared meanwhile; changedFile when a
// re-archived source differs from the recorded one; the errors of verify(), of archiving, copyStaged,
// writing and loading; FileError; tessaro::Cancelled.
std::filesystem::path open(const std::filesystem::path& folder, const std::filesystem::path& destination,
                           const ExportFolderKinds& exportFolders);

// Internal to attach() and open(): `source` archived with its identity into the project whose document is
// `projectURL`. PortableProjectError changedFile when the project recorded a content fingerprint for it and
// the new archive has another: an archive made again must hold the very files the recorded one held.
SourceVersion archivedUnchanged(const SourceVersion& source, const std::filesystem::path& projectURL,
                                const ExportFolderKinds& exportFolders);

// For tests only: a function that attach() calls with the target PCG after the target's fingerprint was
// proven and before its files are copied into "ExportBase/", so that a test can change the target in
// between. Null (the default) calls nothing. Returns the previous observer.
using BaseCopyObserver = void (*)(const std::filesystem::path& targetPCG);
BaseCopyObserver replaceBaseCopyObserver(BaseCopyObserver observer) noexcept;

} // namespace PortableProjectPackage

} // namespace tessaro
