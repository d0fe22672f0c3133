/*
 * Turns sound names into record bytes, picks the name to show for a sound, and decides whether a
 * sound may be renamed. Lookups go by source and address together, since the same address can
 * occur in several sources.
 */
#include "Document/ProjectSoundName.h"

#include "Document/DraftSlotEditError.h"
#include "Document/LibraryPhysicalAddress.h"
#include "Support/Latin1.h"

#include <algorithm>

namespace tessaro::ProjectSoundName {

namespace {

// The instrument shows the printable ASCII and Latin-1 ranges only; the C0 and C1 controls and DEL
// would garble its display.
bool printable(std::uint8_t byte) {
    return (byte >= 32 && byte <= 126) || byte >= 160;
}

} // namespace

Bytes encode(std::string_view name) {
    std::optional<Bytes> encoded = Latin1::encode(name);
    // This test comes before the length test, so a name that is both unprintable and too long
    // reports textNotRepresentable.
    if (!encoded || !std::all_of(encoded->begin(), encoded->end(), printable)) {
        throw DraftSlotEditError::textNotRepresentable();
    }
    if (encoded->size() > kNameBytes) {
        throw DraftSlotEditError::outOfRange();
    }
    // A name of exactly 24 bytes fills the field and has no zero after it.
    encoded->resize(kNameBytes, 0);
    return *encoded;
}

std::string name(const std::optional<UUID>& source, const PCGObjectAddress& address,
                 const KronosProject* project, std::string_view fallback) {
    if (project && source) {
        for (const SoundControlEdit& edit : project->soundEdits) {
            if (edit.sourceID == *source && edit.address == address) {
                if (edit.settings.nameOverride) {
                    return *edit.settings.nameOverride;
                }
                // The first matching edit settles the answer: without a name override the fallback
                // is used, and later edits are not consulted.
                break;
            }
        }
    }
    return std::string(fallback);
}

PCGCatalogEntry entry(const PCGCatalogEntry& entry, const std::optional<UUID>& source,
                      const KronosProject* project) {
    PCGCatalogEntry named = entry;
    named.name = name(source, entry.address, project, entry.name);
    return named;
}

bool canRename(const UUID& source, const PCGObjectAddress& address, const KronosProject& project) {
    if (!address.isSupportedSource() ||
        std::ranges::find(project.sources, source, &SourceVersion::id) == project.sources.end()) {
        return false;
    }
    if (isLibraryAlias(project, source, address)) {
        return false;
    }
    // The removed lists concern the whole-set base alone. With no base set, the comparison is
    // unequal and the sound may be renamed.
    if (project.fullSetBaseSourceID != source) {
        return true;
    }
    return std::ranges::find(project.removedPrograms, address) == project.removedPrograms.end() &&
           std::ranges::find(project.removedCombis, address) == project.removedCombis.end();
}

} // namespace tessaro::ProjectSoundName
