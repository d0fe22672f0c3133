#pragma once

#include "Document/KronosProject.h"
#include "Document/LibraryRecords.h"
#include "Document/SourceVersion.h"
#include "Document/WholeSetMergePlan.h"
#include "PCG/PCGObjectAddress.h"

#include <optional>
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
// base is required), else the first of `resolvedPlacements` landing there that is no library alias, else
// the base sound that sits there now (KronosProject's baselineOwner), else nothing. Throws base()'s error
// when no entry lies at `at`.
//
// Planning a merge belongs to the whole-set export, which the features below it cannot call: without
// `resolvedPlacements` the planned additions are not consulted, so an address that only a planned
// addition would take answers with the base sound there or with nothing.
std::optional<LibraryObjectID>
identity(const PCGObjectAddress& at, const KronosProject& project,
         const std::optional<std::vector<WholeSetMergePlacement>>& resolvedPlacements);

} // namespace LibraryEditor

} // namespace tessaro
