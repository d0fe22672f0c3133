#pragma once

#include "Document/KronosProject.h"
#include "Document/SourceVersion.h"
#include "Project/ExportFolderKinds.h"
#include "Support/Bytes.h"

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace tessaro::ProjectWorkspaceEditor {

// The name of the first set list of a new project: DraftSetlistName::checked (trimmed; ProjectError
// invalidDraftSetlistName when blank, draftSetlistNameNotStorable or draftSetlistNameTooLong when the
// instrument's 24-byte ISO Latin-1 field cannot hold it).
std::string checkedName(std::string_view name);

// A new, validated project for an empty target: no sources or records, emptyTarget true, and 128 set
// lists, each with a fresh id, no slots and the neutral settings; the first is named by the checked
// `name`, the other 127 "Init Set List". Name errors as for checkedName.
KronosProject emptyProject(std::string_view name);

// Creates the folder `at` (one level, mode 0755) holding only "project.json" with emptyProject(name) and
// returns the document's path. FileError EINVAL when `at` is empty or its last piece is "." or "..";
// EEXIST when anything exists at `at` or at the document inside the new folder; the errno of mkdir
// otherwise (ENOENT for a missing parent). Name errors come before anything is created. When the write
// fails (the repository's errors), the folder is removed again while it is empty.
std::filesystem::path create(const std::filesystem::path& at, std::string_view name);

// Makes a new project around one PCG read before: creates the folder `at` as create() does, archives
// `source` into it (ProjectSourceArchive::capture, identity not preserved), proves that the archived PCG
// holds exactly `expected`, the bytes the caller read (SourceArchiveError::changed otherwise), and writes
// the project `compose` builds around the archived source. Returns the document's path. The errors of
// create() leave nothing new behind; every later failure, those of `compose` included, removes the whole
// new folder before it is reported: until this returns, the folder is no one else's.
using ArchivedProjectComposer = std::function<KronosProject(const SourceVersion& archived)>;
std::filesystem::path createAroundArchivedSource(const std::filesystem::path& at, std::string_view name,
                                                 const SourceVersion& source, ByteView expected,
                                                 const ExportFolderKinds& exportFolders,
                                                 const ArchivedProjectComposer& compose);

} // namespace tessaro::ProjectWorkspaceEditor
