#pragma once

#include "Document/KronosProject.h"
#include "Document/LibraryRecords.h"
#include "Document/WholeSetMergePlan.h"
#include "PCG/PCGSecondaryAddress.h"
#include "Support/UUID.h"
#include "Transfer/PCGSecondaryTransferPlan.h"

#include <optional>
#include <string>
#include <vector>

namespace tessaro {

// One use of a wave sequence or drum kit of the target set by a program or combi that the written set
// holds. A use without `resource` is a Tone Adjust that can switch the sound source while playing: where
// it lands cannot be told from the record.
struct SecondaryLibraryUse {
    UUID id;               // new for every use of every call; names the row only
    LibraryObjectID owner; // the using program or combi, at its address in its own source
    std::string name;      // the owner's catalog name in its source
    // "Program U-A 005 · OSC 1 · Zone 2" (the owner's address in its own source), or "Tone Adjust · …" and
    // "Timbre <n> · …" for a dynamic use.
    std::string detail;
    std::optional<PCGSecondaryAddress> resource; // the used object as numbered in the owner's source

    bool operator==(const SecondaryLibraryUse&) const = default;
};

namespace SecondaryLibraryEditor {

// The uses of the wave sequence or drum kit at `target` of the written whole set. Owners are the base's
// programs and combis that are not removed and every planned addition (`placements`, planned from the
// project as exported when absent), none of them a library alias; their records are read as exported
// (sound, combi and disabled-use edits applied). An HD-1 program reports each reference whose object
// lands on `target` (the project's secondary library first, then the planned `copies` of the owner's
// source), and a Tone Adjust that can switch its sample source for any target; a combi reports each INT or
// BTH timbre whose HD-1 program (after the library redirects) has such a Tone Adjust. EXi programs own no
// uses. Sorted stably by name, then detail, by code points. Each PCG is opened once per call.
//
// The errors of LibraryEditor::base; WholeSetExportError missingBase for a base without PCG path;
// DraftDependencyError missingSource for an owner or timbre program whose source is missing or has no PCG
// path; TargetPlanError invalidSourceAddress for an owner its PCG does not catalogue, invalidPinnedAddress
// for a redirect cycle; SoundEditError for two or mismatched sound edits; SampleReadError of a program that
// does not decode. The errors of planning, reading and the combi edits pass through; nothing partial is
// returned.
std::vector<SecondaryLibraryUse>
references(const PCGSecondaryAddress& target, const KronosProject& project,
           const std::vector<PCGSecondaryCopy>& copies,
           const std::optional<std::vector<WholeSetMergePlacement>>& placements);

} // namespace SecondaryLibraryEditor

} // namespace tessaro
