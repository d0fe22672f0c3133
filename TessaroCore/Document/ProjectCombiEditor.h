#pragma once

#include "Document/CombiTimbreEdit.h"
#include "Document/SoundControlEdit.h"
#include "PCG/PCGChunk.h"
#include "PCG/PCGCombiReader.h"
#include "PCG/PCGObjectAddress.h"
#include "Support/Bytes.h"
#include "Support/UUID.h"

#include <cstdint>
#include <span>
#include <vector>

namespace tessaro {

// The project's stored combi timbre edits applied to combi records. These operations only compute: they
// read no file and keep nothing between calls, so any thread may call them.
namespace ProjectCombiEditor {

// `prepared` with the edits of `edits` that belong to this source and combi written into it, in list
// order; the other edits are ignored. Each edit is checked against `original` (the record as the source
// holds it) and written into `prepared` (the caller's copy, perhaps already changed elsewhere), so bytes
// outside the edited timbres come from `prepared`. A timbre with `solo` set mutes every timbre of the
// combi that no soloed edit names, leaving the soloed timbres' own mute bits alone.
//
// CombiEditError invalidEdit for an address that is no supported source combi, a record that is not
// 7,810 bytes (either one, also when no edit matches), two matching edits of one timbre or an edit that
// does not validate; changedSource when a timbre block of `original` differs from its edit's
// expectedTimbre. With no matching edit the result equals `prepared`.
Bytes apply(std::span<const CombiTimbreEdit> edits, const UUID& sourceID, const PCGObjectAddress& address,
            ByteView original, ByteView prepared);

// Combi `address` of source `sourceID` as the project exports it: `original` (the record as the source
// holds it) with the combi's one sound edit of `soundEdits` and then its timbre edits of `combiEdits`
// applied, both checked against `original`. The editor, the checks before an export and every export
// writer start from this record, so what the user saw is what the file holds; a writer's own steps for
// its target (renumbered references, the KARMA policy) come after it.
//
// ProjectSoundEditor::apply's errors, then apply's: so CombiEditError invalidEdit for a program address
// or a record that is not 7,810 bytes, also when no edit names the combi.
Bytes exportedRecord(std::span<const SoundControlEdit> soundEdits,
                     std::span<const CombiTimbreEdit> combiEdits, const UUID& sourceID,
                     const PCGObjectAddress& address, ByteView original);

// The 16 timbres of combi `index` of combi bank `bank` in `data` (the buffer `root` was parsed from), in
// timbre order, as the project exports them: the record with `apply` run over it, each timbre's status,
// program and settings read back from its edited block (settings absent for a block that does not
// decode). CombiEditError invalidEdit when two edits of this combi name one timbre, before anything is
// read; the combi reader's PCGSetListError and the errors of `apply` pass through.
std::vector<PCGTimbreReference> effectiveTimbres(const PCGChunk& root, ByteView data, const UUID& source,
                                                 std::int64_t bank, std::int64_t index,
                                                 std::span<const CombiTimbreEdit> edits);

} // namespace ProjectCombiEditor

} // namespace tessaro
