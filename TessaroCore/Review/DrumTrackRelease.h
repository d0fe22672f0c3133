#pragma once

#include "Document/ExportRequirement.h"
#include "Document/KronosProject.h"
#include "PCG/PCGObjectAddress.h"
#include "Support/UUID.h"

#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace tessaro {

// A program the export places only as a part of other sounds (a combi timbre plays it, or it is another
// program's drum track) whose own drum track names a program the export does not carry. A drum track only
// sounds for a program played directly from a slot, so this one never sounds in the set; left as it is,
// the written program would name whatever sits at that place in the target.
struct UncarriedDrumTrack {
    UUID sourceID;
    PCGObjectAddress program;

    bool operator==(const UncarriedDrumTrack&) const = default;
};

// The solution for such drum tracks: the drum track of each program switched off in a stored sound edit,
// which also points it at no program of the file. The sound of the combis playing them stays the same.
namespace DrumTrackRelease {

// The programs of the open `requirements` (family drumTrack, address "<program>/program", unverified:
// "Drum-Track-Program fehlt in der Kopiertabelle") of sources of `project` that no slot of it plays
// directly, in requirement order, each once; a program played directly keeps its drum track and is not
// listed. Reads no file; a requirement it cannot read is passed over.
std::vector<UncarriedDrumTrack> uncarried(std::span<const ExportRequirement> requirements,
                                          const KronosProject& project);

// The programs' names, in order: as the project names them, else as their source's catalog does (read
// through the shared inspection cache), else, for a source that cannot be read now, their place
// ("U-A 005"). Never fails.
std::vector<std::string> names(std::span<const UncarriedDrumTrack> drumTracks, const KronosProject& project);

// Switches the drum track of every program of `drumTracks` off in `project`, in place
// (ProjectSoundEditor::switchDrumTrackOff). ProjectError missingSource for a source the project lacks;
// the errors of reading the sources' records pass through.
void release(std::span<const UncarriedDrumTrack> drumTracks, KronosProject& project);

// release() against the project at `projectURL`, committed compare-and-replace against `expected`, in one
// undoable step. SlotBatchError staleProject when the stored project is not `expected`, emptySelection for
// an empty list; the errors of release() and of the commit.
void release(std::span<const UncarriedDrumTrack> drumTracks, const std::filesystem::path& projectURL,
             const KronosProject& expected);

} // namespace DrumTrackRelease

} // namespace tessaro
