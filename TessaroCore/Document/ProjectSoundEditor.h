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
// perhaps with its own changes) when `edits` holds no edit of that sound, else the one edit's settings
// written into `prepared`. That edit must validate and have been made against `original` (the record as
// the source holds it) byte for byte; checking against the source but writing into the prepared record
// keeps the caller's own changes to other bytes.
//
// SoundEditError invalidSettings when two edits name the sound; changedSource when the edit's
// expectedRecord differs from `original`; the edit's own validation errors pass through.
Bytes apply(std::span<const SoundControlEdit> edits, const UUID& source, const PCGObjectAddress& address,
            ByteView original, ByteView prepared);

// apply() for a `record` as the source holds it, changed in place: left as it is, not copied, when
// `edits` holds no edit of the sound. The same errors.
void applyInPlace(std::span<const SoundControlEdit> edits, const UUID& source, const PCGObjectAddress& address,
                  Bytes& record);

} // namespace ProjectSoundEditor

} // namespace tessaro
