/*
 * Finds the one stored edit of a sound, checks it against the record it was made for, and writes
 * its settings into a record. Both public functions share that search, so they refuse the same
 * edits.
 */
#include "Document/ProjectSoundEditor.h"

#include "PCG/SoundEditError.h"

#include <algorithm>

namespace tessaro::ProjectSoundEditor {

namespace {

// The one edit of the sound (`source`, `address`), validated and checked against `original`; none when
// `edits` holds no edit of it.
const SoundControlEdit* projectSoundEditOf(std::span<const SoundControlEdit> edits, const UUID& source,
                                     const PCGObjectAddress& address, ByteView original) {
    const SoundControlEdit* match = nullptr;
    for (const SoundControlEdit& edit : edits) {
        if (edit.sourceID != source || edit.address != address) {
            continue;
        }
        // The loop runs on after a match because a second edit of the same sound must be refused,
        // not ignored.
        if (match) {
            throw SoundEditError::invalidSettings();
        }
        match = &edit;
    }
    if (!match) {
        return nullptr;
    }
    match->validate();
    // Lengths count as well: an expectedRecord that is merely a prefix of the original is a
    // changed source.
    if (!std::equal(original.begin(), original.end(), match->expectedRecord.begin(),
                    match->expectedRecord.end())) {
        throw SoundEditError::changedSource();
    }
    return match;
}

} // namespace

Bytes apply(std::span<const SoundControlEdit> edits, const UUID& source, const PCGObjectAddress& address,
            ByteView original, ByteView prepared) {
    const SoundControlEdit* match = projectSoundEditOf(edits, source, address, original);
    if (!match) {
        return Bytes(prepared.begin(), prepared.end());
    }
    return match->settings.applying(prepared);
}

void applyInPlace(std::span<const SoundControlEdit> edits, const UUID& source, const PCGObjectAddress& address,
                  Bytes& record) {
    // The record serves as both original and target. It is assigned only once applying() has
    // returned, so an exception before that leaves it unchanged.
    if (const SoundControlEdit* match = projectSoundEditOf(edits, source, address, record)) {
        record = match->settings.applying(record);
    }
}

} // namespace tessaro::ProjectSoundEditor
