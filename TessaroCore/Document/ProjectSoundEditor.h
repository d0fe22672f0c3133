#pragma once

#include "Document/SoundControlEdit.h"
#include "PCG/PCGObjectAddress.h"
#include "Support/Bytes.h"
#include "Support/UUID.h"

#include <span>

namespace tessaro {

// The project's stored sound edits applied to program and combi records. Only computes: reads no file,
// keeps nothing, callable from any thread.
namespace ProjectSoundEditor {

// The record to use for the sound (`source`, `address`): `prepared` (the caller's copy of the record,
// perhaps with its own changes) when `edits` holds no edit of that sound. The one edit of the sound must
// validate and have been made against `original` (the record as the source holds it) byte for byte.
//
// Writing the edit's settings into the record needs the sound-record codec, which does not exist yet:
// until it does, an edit that passes its checks leaves `prepared` as it is.
//
// SoundEditError invalidSettings when two edits name the sound; changedSource when the edit's
// expectedRecord differs from `original`; the edit's own validation errors pass through.
Bytes apply(std::span<const SoundControlEdit> edits, const UUID& source, const PCGObjectAddress& address,
            ByteView original, ByteView prepared);

} // namespace ProjectSoundEditor

} // namespace tessaro
