#pragma once

#include "Document/KronosProject.h"
#include "PCG/PCGSetlistSettings.h"
#include "Support/UUID.h"

#include <filesystem>
#include <optional>

namespace tessaro {

// The own settings of the working project's draft set lists: saving one set list's settings as a
// compare-and-replace change, and proving that an export folder carries them. Holds nothing; safe from
// any thread.
namespace ProjectSetlistSettingsEditor {

// Stores `settings` as the own settings of draft set list `setlistID` (absent removes them), provided
// the stored settings still equal `expectedPrevious` (absent = none) and the document did not change
// while the change was made. Fails with SetlistSettingsError invalidValue for settings out of range
// (before anything is read), ProjectError missingDraftSetlist for an unknown id, SetlistSettingsError
// changedProject when the stored settings or the document's bytes changed, tessaro::Cancelled before the
// commit, and the errors of the load and of the commit (ProjectRepositoryError changedProject when the
// document changed just before the locked write). Writes also when the value does not change.
void save(const std::optional<PCGSetlistSettings>& settings, const UUID& setlistID,
          const std::optional<PCGSetlistSettings>& expectedPrevious, const std::filesystem::path& projectURL);

// Returns when the candidate PCG of the export folder `directory` carries the project's set-list
// settings: draft set list i with own settings must have, at target set list startSetlist + i, the
// base's tail with the settings applied, byte for byte. Set lists without own settings are not compared,
// and a project without any reads nothing. SetlistSettingsError invalidValue when the project has no
// export settings, the folder's "VerificationPlan.json" names another or a negative start, the set
// lists run past 128 or a tail differs. Errors of reading the plan ("startSetlist" required), of the
// path resolver and of reading and validating the two PCGs (the base first) pass through.
void verifyExported(const KronosProject& project, const std::filesystem::path& directory);

} // namespace ProjectSetlistSettingsEditor

} // namespace tessaro
