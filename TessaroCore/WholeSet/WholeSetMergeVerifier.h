#pragma once

#include "Support/Bytes.h"
#include "WholeSet/WholeSetExportManifest.h"

#include <filesystem>
#include <string_view>

namespace tessaro {

// Proves, from a whole-set folder's own files and without the working project, that the merge recorded in
// its manifest did only what the manifest says: additions only in released places and never over a place
// the kept set still plays (unless authorised), every program an added sound plays present, the KARMA
// waveform policy kept, every sample reference of the additions resolved through ROM, an EXs library, a
// retained base bank or an added bank with its recorded renumbering, the added-banks folder exactly the
// recorded banks and collection script, and the base's KARMA GEs and user drum patterns unchanged.
namespace WholeSetMergeVerifier {

// `merge` is the manifest's merge member, `pcg` the set PCG's path inside `directory` (the set folder),
// `before` the kept base PCG's bytes and `after` the set PCG's. Stops at the first failed check with
// WholeSetExportError invalidOutput; the manifest's own consistency is checked before either PCG is read.
// The errors of the readers and services it calls (a malformed PCG, a record that cannot be located, a
// path leaving the folder, a missing KGE file or added-banks folder, an unreadable sound-check list, an
// invalid sample bank) pass through unchanged. Reads only.
void verify(const WholeSetMergeManifest& merge, std::string_view pcg, ByteView before, ByteView after,
            const std::filesystem::path& directory);

} // namespace WholeSetMergeVerifier

} // namespace tessaro
