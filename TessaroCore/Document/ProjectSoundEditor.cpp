#include "Document/ProjectSoundEditor.h"

#include "PCG/SoundEditError.h"

#include <algorithm>

namespace tessaro::ProjectSoundEditor {

Bytes apply(std::span<const SoundControlEdit> edits, const UUID& source, const PCGObjectAddress& address,
            ByteView original, ByteView prepared) {
    const SoundControlEdit* match = nullptr;
    for (const SoundControlEdit& edit : edits) {
        if (edit.sourceID != source || edit.address != address) {
            continue;
        }
        if (match) {
            throw SoundEditError::invalidSettings();
        }
        match = &edit;
    }
    if (!match) {
        return Bytes(prepared.begin(), prepared.end());
    }
    match->validate();
    if (!std::equal(original.begin(), original.end(), match->expectedRecord.begin(),
                    match->expectedRecord.end())) {
        throw SoundEditError::changedSource();
    }
    return match->settings.applying(prepared);
}

} // namespace tessaro::ProjectSoundEditor
