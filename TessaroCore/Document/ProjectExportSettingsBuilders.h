#pragma once

#include "Document/ProjectExportSettings.h"
#include "Document/SetlistSettingsPolicy.h"
#include "Document/SourceVersion.h"
#include "PCG/PCGObjectAddress.h"
#include "PCG/PCGSecondaryAddress.h"
#include "Support/Bytes.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro {

// The four ways export settings come into being, one pure function each, so that every part that stores
// settings fills the eight fields the same way.
namespace ProjectExportSettingsBuilders {

// Released user drum patterns and KARMA GEs of a fresh empty base: every one there is.
inline constexpr std::int64_t kUserDrumPatterns = 1000; // 0–999
inline constexpr std::int64_t kFirstUserGE = 2048;      // bank U-A, position 0
inline constexpr std::int64_t kUserGEs = 12 * 128;      // banks U-A … U-L, 128 each

// The settings an export is planned with: the target as base at "ExportBase/<file name of targetPCG>",
// the released lists as given, the GE numbers ascending, and the base's set-list settings preserved
// exactly when the policy is preserveBase.
ProjectExportSettings forExportPlan(const SourceVersion& target, const std::filesystem::path& targetPCG,
                                    std::vector<PCGObjectAddress> availableAddresses,
                                    std::int64_t startSetlist,
                                    std::vector<PCGSecondaryAddress> secondaryAddresses,
                                    std::vector<std::int64_t> drumPatternTargets,
                                    const std::set<std::int64_t>& geTargets, SetlistSettingsPolicy policy);

// The same for a target the project keeps archived at `archiveRelativePath` (the window's export controls for
// an existing target, kept so that the easy export plans the same export).
ProjectExportSettings forArchivedTarget(const SourceVersion& target, std::string archiveRelativePath,
                                        std::vector<PCGObjectAddress> availableAddresses,
                                        std::int64_t startSetlist,
                                        std::vector<PCGSecondaryAddress> secondaryAddresses,
                                        std::vector<std::int64_t> drumPatternTargets,
                                        const std::set<std::int64_t>& geTargets,
                                        SetlistSettingsPolicy policy);

// The settings of a new empty target base "<folderName>/Empty.PCG" whose file holds `pcgBytes`: all 128
// slots of every user program bank of the first "PRG1" in file order, then of every user combi bank of
// the first "CMB1"; every wave-sequence place of the user banks of the first "WSQ1" (32 each), then every
// drum-kit place of the first "DKT1" (16 each); drum patterns 0–999; GEs 2048–3583; set list 0; base
// settings preserved. PCGReadError for bytes that do not parse; PCGSetListError::unsupportedLayout for a
// bank without a valid bank header or with a code the instrument does not write.
ProjectExportSettings forNewEmptyBase(const SourceVersion& base, std::string_view folderName,
                                      ByteView pcgBytes);

// The settings a whole set's release list is saved as: `base` at its archived path `archiveRelativePath`
// (the caller has made sure the base has one), the released programs and combis in address order, the
// wave-sequence and drum-kit places as given, no drum patterns or GEs, set list 0, base settings preserved.
ProjectExportSettings forWholeSetRelease(const SourceVersion& base, std::string archiveRelativePath,
                                         std::vector<PCGObjectAddress> released,
                                         std::vector<PCGSecondaryAddress> secondaryAddresses);

// The settings after a library edit changed the released slots of the target: `base` at its archived
// path, the released programs and combis in address order, start set list and the other three lists kept
// from `previous` (0 and empty without), base settings preserved.
ProjectExportSettings forLibraryEdit(const SourceVersion& base, std::string archiveRelativePath,
                                     std::vector<PCGObjectAddress> released,
                                     const std::optional<ProjectExportSettings>& previous);

} // namespace ProjectExportSettingsBuilders

} // namespace tessaro
