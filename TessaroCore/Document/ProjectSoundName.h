#pragma once

#include "Document/KronosProject.h"
#include "PCG/PCGCatalogReader.h"
#include "PCG/PCGObjectAddress.h"
#include "Support/Bytes.h"
#include "Support/UUID.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tessaro {

// Names given to sounds inside the working project.
namespace ProjectSoundName {

inline constexpr std::size_t kNameBytes = 24; // the name field at the start of a program or combi record

// The name as the 24 bytes of a record's name field: ISO Latin-1, zero padded. The text is taken as it
// is, not trimmed; an empty name gives 24 zero bytes. A character without a Latin-1 form, a control
// character (below 32, 127 and 128–159) fails with DraftSlotEditError textNotRepresentable; more than 24
// bytes with outOfRange.
Bytes encode(std::string_view name);

// The name to show for the sound (`source`, `address`): the name override of the first of the project's
// sound edits that names that sound, when it has one; otherwise `fallback`, also without a project or
// a source. Never fails.
std::string name(const std::optional<UUID>& source, const PCGObjectAddress& address,
                 const KronosProject* project, std::string_view fallback);

// `entry` with its name as name() gives it, the entry's own name as fallback; address and engine kept.
PCGCatalogEntry entry(const PCGCatalogEntry& entry, const std::optional<UUID>& source,
                      const KronosProject* project);

// Whether the sound may be renamed in the project: a supported source address of a source the project
// holds, no library alias, and, for the whole-set base, not among the removed programs or combis.
bool canRename(const UUID& source, const PCGObjectAddress& address, const KronosProject& project);

} // namespace ProjectSoundName

} // namespace tessaro
