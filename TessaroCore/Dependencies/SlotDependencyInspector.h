#pragma once

#include "Dependencies/SlotDependencyReport.h"
#include "Document/CombiTimbreEdit.h"
#include "Document/SoundControlEdit.h"
#include "PCG/PCGObjectAddress.h"
#include "PCG/PCGSetListReader.h"
#include "Project/SourceFingerprint.h"
#include "Support/UUID.h"

#include <filesystem>
#include <optional>
#include <span>
#include <unordered_set>

namespace tessaro {

struct PCGFile;

// What one slot of a source PCG needs, read from the PCG and its side files: the program or combi the
// slot plays, the programs of the combi's sounding timbres, the slot program's drum track, drum pattern
// and KARMA GE, the KGE file, and for every program reached what its oscillator zones use (built-in
// sample banks, multisamples of the source's sample bank down to their samples and shared audio,
// multisamples known only from the user-bank script, wave sequences). The project's stored combi and
// sound edits are applied where records are read, so the report describes the sound as the project
// exports it. A program whose record cannot be read, or whose stored sound edit cannot be
// applied to it (two edits of the program, an edit made against other bytes, settings the record cannot
// take), gets the blocker "Program <b>/<i>: gemeinsame Ressourcenfelder nicht lesbar" and is not examined
// further; the other programs are.
// Stateless; reads files, writes nothing; several inspections may run at once.
namespace SlotDependencyInspector {

// The report of `slot` (as the caller read it from the PCG at `pcgURL`; its side files lie beside it:
// "<stem>.KGE", "<stem>.KSC" with the sample bank folder "<stem>/", "<stem>_UserBank.KSC"). Every node
// key carries `sourceVersionID`, and only the edits of that source apply. With `libraryObject` the slot
// stands for that object of the target library; `aliases` are addresses of this source that the project
// redirects elsewhere, so their content is not examined.
//
// What the inspection cannot settle becomes a blocker sentence; only input that does not fit fails it:
// the PCG's FileError, PCGReadError and PCGSetListError; TargetPlanError invalidSourceAddress when
// `libraryObject` is not a supported source address, not in the PCG's catalog or not what the slot
// plays; PCGSetListError unsupportedLayout, without a library object, when the slot's position lies
// outside 0–127 or the PCG's slot there differs from `slot` in any field; the errors of applying the
// combi edits (CombiEditError, PCGSetListError). Checks for cancellation before each program and each
// folder entry of the shared-audio walk (tessaro::Cancelled). Shared audio is looked for once per
// inspection, by SharedAudioFinder's bounded walk of the PCG's folder.
SlotDependencyReport inspect(const PCGSlotSummary& slot, const std::filesystem::path& pcgURL,
                             const UUID& sourceVersionID, std::span<const CombiTimbreEdit> combiEdits,
                             std::span<const SoundControlEdit> soundEdits,
                             const std::optional<PCGObjectAddress>& libraryObject,
                             const std::unordered_set<PCGObjectAddress>& aliases);

// The same for `file`, the PCG as the caller has just read it whole from `pcgURL`
// (PCGChunkReader::readShared), which is not read again. `sideFiles` is what the caller's fingerprint
// check of the source saw of the side files (SourceFingerprint::verify): a side file told present or
// absent there is taken so, and only a path not told is looked at; a path whose state cannot be told
// counts as present either way, so that reading it fails visibly.
SlotDependencyReport inspect(const PCGSlotSummary& slot, const std::filesystem::path& pcgURL,
                             const PCGFile& file, const UUID& sourceVersionID,
                             std::span<const CombiTimbreEdit> combiEdits,
                             std::span<const SoundControlEdit> soundEdits,
                             const std::optional<PCGObjectAddress>& libraryObject,
                             const std::unordered_set<PCGObjectAddress>& aliases,
                             const SourceFingerprint::SideFileLooks& sideFiles = {});

} // namespace SlotDependencyInspector

} // namespace tessaro
