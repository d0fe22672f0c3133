#pragma once

#include "Document/ExportReviewSettings.h"
#include "Document/KronosProject.h"
#include "Review/ExportReviewInventory.h"

#include <filesystem>
#include <optional>

namespace tessaro {

// Tone decisions are applied when they are stored: storing review settings rewrites the tone fields of the
// project's sound edits, so every reader of the project sees the sounds as they will be exported.
namespace ExportReview {

// The decision in force for `toneCase`: the stored choice when the review settings hold one (`keep` and
// `pending` included); otherwise, from the first sound edit of the case's sound, forceDisable for a forced
// EXi disable of the case's timbre and program or forced offsets shared with the case, disable for frozen
// offsets shared with it, else pending. Never fails.
ToneReviewChoice choice(const ToneReviewCase& toneCase, const KronosProject& project);

// `project` with `settings` stored and the tone fields of its sound edits rebuilt from them; nothing is
// committed. The tone cases come from `inventory`, else from reading the project's inventory in the
// analysis gate. Cases without a stored choice get their choice in force; choices of cases the inventory
// does not list are dropped, automatic ids kept only while their case stays `disable`. The tone fields of
// the sounds the inventory examines are rebuilt (frozen offsets joined per owner, forced offsets or the
// case's EXi patch for `forceDisable`); an edit that then changes nothing is dropped, and the stored edits
// must still hold against their sources.
//
// WholeSetMergeError blocked with its sentence for `disable` on a case that cannot keep its sound (all
// such checks come first), SoundEditError invalidSettings for `forceDisable` on a case without controls.
// ProjectError missingSource for a choice, or a frozen or forced field of a sound the inventory does not
// examine, that belongs to a source without PCG location: the read cannot open it, and dropping the
// decision would lose it for good. The errors of the inventory, of the settings and of checking the edits
// against their sources pass on.
KronosProject preparing(const ExportReviewSettings& settings, KronosProject project,
                        const std::optional<ExportReviewInventory>& inventory = std::nullopt);

// Stores `settings` (and the sound edits they imply) in the project at `projectURL` when it is still
// `expected`, even when nothing changes. SlotBatchError staleProject when the stored project differs from
// `expected` or its file changed while the settings were prepared; ProjectRepositoryError changedProject
// when it changed just before the locked write; Cancelled just before the commit; the errors of preparing.
// Nothing is written on any failure.
void save(const ExportReviewSettings& settings, const std::filesystem::path& projectURL,
          const KronosProject& expected);

// Decides `disable` for every tone case that can keep its sound, has controls and has no decision yet
// (neither stored nor by a sound edit), marks them in `automaticToneIDs` (old marks kept, ascending) and
// commits; returns the project as stored afterwards, or `expected` itself, writing nothing, when no case
// is left to decide. Errors as save().
KronosProject resolveAutomatic(const std::filesystem::path& projectURL, const KronosProject& expected);

} // namespace ExportReview

} // namespace tessaro
