#pragma once

#include "Document/KronosProject.h"

#include <filesystem>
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

} // namespace tessaro::ProjectWorkspaceEditor
