#pragma once

#include "Document/KronosProject.h"
#include "Project/ExportFolderKinds.h"
#include "Slots/ProjectSetlistEditor.h"
#include "Support/UUID.h"

#include <filesystem>

namespace tessaro {

// The set-list action that needs the combi variants, which the set-list editor's own layer cannot reach.
namespace ProjectSetlistEditor {

// As Copy, after which every combi slot of the copy plays an own combi variant: one variant per source
// and combi of the copy (ProjectCombiVariant::create for the first slot of each, cloneStagedRoot for the
// further ones), while program slots keep their sources. The original set list stays as it was.
struct CopyWithCombis {
    UUID setlist;
    UUID replacing;

    bool operator==(const CopyWithCombis&) const = default;
};

// Copies as apply(Copy) does, makes the variants (cancellation is checked before each slot,
// tessaro::Cancelled), checks the stored combi and sound edits (ProjectCombiEditor::verify, then
// ProjectSoundEditor::verify) and commits everything in one commit against `expected`, which is returned
// changed. A copy onto itself is apply(Copy) and makes no variant. The errors of the copy, of the variants
// (CombiVariantError unsupportedSlot for a combi slot no source can serve), of the verifications and of
// the commit (ProjectRepositoryError changedProject) pass through; on any failure the document is unchanged
// and the variants' archives are removed again.
KronosProject apply(const CopyWithCombis& action, const std::filesystem::path& projectURL,
                    const KronosProject& expected, const ExportFolderKinds& exportFolders);

} // namespace ProjectSetlistEditor

} // namespace tessaro
