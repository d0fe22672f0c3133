#pragma once

#include "Document/KronosProject.h"
#include "Document/LibraryRecords.h"
#include "Document/SourceVersion.h"
#include "Document/WholeSetMergePlan.h"
#include "PCG/PCGObjectAddress.h"

#include <optional>
#include <span>
#include <vector>

namespace tessaro {

// Who owns what in the target library of a whole-set project: its base changed by the project's library
// records, plus what a merge would add. Reads the project value only; never writes; any thread.
namespace LibraryEditor {

// The whole-set base: the first source whose id is the project's fullSetBaseSourceID.
// WholeSetMergeError blocked ("Die Zielbasis wird noch vorbereitet. Bitte kurz warten oder ein bestehendes
// Zielset öffnen.") when the project names none or no source has that id.
SourceVersion base(const KronosProject& project);

// The library object occupying target address `at`: the first library entry placed there (asked before the
// base is required), else the first of `placements` landing there that is no library alias, else the base
// sound that sits there now (KronosProject's baselineOwner), else nothing. Throws base()'s error when no
// entry lies at `at`.
//
// Planning a merge belongs to the whole-set export, which the features below it cannot call: callers pass
// the placements they have (none when they cannot plan), so an address that only a planned addition would
// take then answers with the base sound there or with nothing. TargetLibrary's identity() plans first.
std::optional<LibraryObjectID> identity(const PCGObjectAddress& at, const KronosProject& project,
                                        std::span<const WholeSetMergePlacement> placements);

// The owner of target address `at` as the project's records place it now, without planned additions: the
// first library entry placed there, else, when the project names a base id, the base sound there
// (baselineOwner) with that id, whether or not a source has it. Never throws; the view that editing and
// cleaning up the existing target relies on.
std::optional<LibraryObjectID> immediateOwner(const PCGObjectAddress& at, const KronosProject& project);

// Where the sound `address` of source `sourceID` lies in the target (libraryPhysical); absent when it has
// no place. A redirect cycle throws TargetPlanError invalidPinnedAddress.
std::optional<PCGObjectAddress> physicalAddress(const PCGObjectAddress& address, const UUID& sourceID,
                                                const KronosProject& project);

} // namespace LibraryEditor

} // namespace tessaro
