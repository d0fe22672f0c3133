#pragma once

#include "Document/KronosProject.h"
#include "PCG/PCGObjectAddress.h"
#include "Support/UUID.h"

#include <filesystem>
#include <string_view>

namespace tessaro {

namespace ProjectSoundName {

// Gives the sound (`sourceID`, `address`) the name `to` inside the project stored at `projectURL` and
// returns the project as committed, or as loaded when nothing had to change. The name is trimmed of
// spaces, no-break spaces and tabs at both ends; its stored record name clears the override, and an edit
// left changing nothing is dropped. A whole-set base sound that is renamed stops being a released target
// slot. The new edit is proved against its source before the commit, which requires the document to hold
// the bytes first read.
//
// SlotBatchError staleProject when the stored project is not `expected`; DraftSlotEditError
// textNotRepresentable or outOfRange for a name without a record form; ProjectError missingSource when
// canRename refuses; SoundEditError changedSource for a stored edit made against other bytes than the
// source holds; ProjectRepositoryError changedProject when the document changed before the commit. The
// errors of loading, reading the source record, the settings, validation, the physical address, the
// verification and the commit pass through, and tessaro::Cancelled before the commit. Nothing is written
// on failure.
KronosProject rename(const UUID& sourceID, const PCGObjectAddress& address, std::string_view to,
                     const std::filesystem::path& projectURL, const KronosProject& expected);

} // namespace ProjectSoundName

} // namespace tessaro
