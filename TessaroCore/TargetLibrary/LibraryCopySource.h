#pragma once

#include "Document/KronosProject.h"
#include "Document/LibraryRecords.h"
#include "Library/LibraryEditRequest.h"
#include "PCG/PCGObjectAddress.h"
#include "Support/RemovedTree.h"
#include "TargetLibrary/LibraryEditPreview.h"

#include <filesystem>
#include <memory>
#include <optional>

namespace tessaro {

namespace LibraryEditor {

// The name prefixes of the copy step's temporaries: the staged project beside "project.json" and the
// trial whole-set copy in the temporary directory.
inline constexpr std::string_view kCopyStagingPrefix = ".LibraryCopy-";
inline constexpr std::string_view kCopyFolderPrefix = "kronos-library-copy-";

// Whether a copy of `request` must be taken from a trial whole-set copy because its own source record
// would not sound as it does in the target: the project has a wave-sequence and drum-kit library and the
// request names a target place; or the sound (with its stored sound edit and, for a combi, its timbre
// edits) plays a program (a timbre with status INT or BTH, or a program's drum track, on or off) that is
// a library alias, or, for a sound of the whole-set base, that lies elsewhere in the target or nowhere.
// False for a request without source id or of a source the project lacks. SoundEditError invalidSettings
// for two stored edits of the sound, changedSource for one made against other bytes; the errors of
// reading the record, of the edits and of the redirects pass through.
bool needsSnapshot(const LibraryEditRequest& request, const KronosProject& project);

// A copy's own source version: `version` cloned under a new id into "Sources/<clone id>/" of the project,
// with a guard that removes that folder unless the caller keeps it once the project naming the clone is
// committed. A `newSource` (described from its PCG, not yet in the project) is archived under its own id
// first and that archive removed again. The errors of archiving and cloning pass through, leaving nothing.
struct ClonedSource {
    SourceVersion clone;
    std::unique_ptr<RemovedTree> folder;
};
ClonedSource cloneSource(const SourceVersion& version, bool newSource, const std::filesystem::path& projectURL);

// The copied sound of a library copy (what the apply step places): added to `project` as a fresh source
// identity, an archived clone ("Sources/<clone id>/") of the PCG that holds its bytes, with the stored
// edits that travel with it and a new library entry at `target` named by the preview's sourceName.
struct LibraryCopy {
    LibraryObjectID placed;                        // the new entry's identity
    std::filesystem::path cloneFolder;             // the clone's archive folder this call made
};

// The copy step: the bytes come from a trial whole-set copy of the preview's copy project (or expected)
// when the request names a target place and needsSnapshot asks for it (read at that place, no stored
// edits copied), else from the project's source of the request's source id, else from the PCG at the
// request's path taken as a new source. The staged ".LibraryCopy-<UUID>.json" and the trial folder are
// removed on every way out. WholeSetMergeError stalePlan when the copy project belongs to another
// project than the request; the errors of needsSnapshot, the snapshot write, the whole-set export, reading
// "WholeSet.json", fingerprinting, the clone and LibraryEntry::make pass through.
LibraryCopy copyIntoLibrary(const LibraryEditPreview& preview, KronosProject& project,
                            const PCGObjectAddress& target, const std::filesystem::path& projectURL);

} // namespace LibraryEditor

} // namespace tessaro
