#pragma once

#include "Document/KronosProject.h"
#include "PCG/PCGObjectAddress.h"
#include "SoundEditing/IFXUsage.h"
#include "Support/UUID.h"

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tessaro {

// What a program change of a combi timbre takes over besides the program.
struct ProgramChangeOptions {
    bool copyEffects = false;               // the program's insert effects and their routing
    std::optional<std::set<int>> selectedIFX; // program IFX slots 0–11 chosen; absent: the whole chain
    bool copyMFX = false;                   // the combi's master effects MFX 1 and 2 as well
    bool copyTFX = false;                   // the combi's total effects TFX 1 and 2 as well

    bool operator==(const ProgramChangeOptions&) const = default;
};

// One program insert effect placed into a combi slot.
struct ProgramEffectPlacement {
    int sourceSlot = 0; // program IFX slot, identifies the placement
    int targetSlot = 0; // combi IFX slot
    std::string name;   // the effect's name
    bool noEffect = false; // the program slot holds effect type 0

    bool operator==(const ProgramEffectPlacement&) const = default;
};

// A program change as it would be stored, computed before anything is written.
struct ProgramChangePreview {
    std::string programName;                      // catalog name, "Program" when not catalogued
    std::vector<IFXSlotUsage> sourceChain;        // the program's insert-effect chain, without reasons
    std::vector<ProgramEffectPlacement> placements; // in chain order
    std::optional<IFXUsageReport> usage;          // the combi's slots before the change; with copyEffects
    std::vector<int> cleanup;                     // free combi slots reset to no effect
    std::vector<std::string> problems;            // what forbids applying: ascending, each once
    std::vector<std::string> warnings;            // notes, in the order they arose
    std::vector<std::string> sharedEffects;       // the program's master and total effects
    int required = 0;                             // program insert effects to place
    UUID sourceID;
    PCGObjectAddress combi;
    int timbre = 0;
    PCGObjectAddress program;
    ProgramChangeOptions options;
    KronosProject expected; // the project the preview was computed from
    KronosProject prepared; // with the change; `expected` when there are problems

    bool canApply() const noexcept { return problems.empty(); }

    bool operator==(const ProgramChangePreview&) const = default;
};

// Gives one timbre of a combi another program, optionally with that program's effects, stored as edits of
// the project (never in the source PCG).
namespace ProgramChange {

// The preview of giving timbre `timbre` of combi `combi` of source `sourceID` the program `program` of
// the same source with `options`. Reads the sources, writes nothing; any thread. Conditions the user can
// resolve by choosing otherwise are `problems`; everything else throws: CombiEditError invalidEdit for
// malformed arguments; the project's validation errors; WholeSetMergeError blocked for a program removed
// from the target set, a missing no-effect template, a cleanup that does not prove, an unsupported
// routing field or value, a shared effect dependency met during the takeover and an invalid chain;
// DraftDependencyError missingSource; FingerprintError sourceChanged; TargetPlanError
// invalidSourceAddress for redirect cycles; SoundEditError invalidSettings (two sound edits of a sound, a
// selection outside the chain, a master-effect field the program lacks) and changedSource; the errors of
// reading records and parameter values and of verifying the prepared project.
ProgramChangePreview prepare(const KronosProject& project, const UUID& sourceID, const PCGObjectAddress& combi,
                             int timbre, const PCGObjectAddress& program, const ProgramChangeOptions& options);

// Stores the change of `preview` in the project document at `projectURL`, prepared again on the stored
// project. CombiEditError changedProject when the stored project is not the preview's `expected` or the
// document changes meanwhile; WholeSetMergeError blocked with the problems joined by line feeds when the
// preview or the new preparation has any; the new preparation's errors; ProjectRepositoryError
// changedProject when the document changes under the lock; tessaro::Cancelled before the write. Nothing
// is written when it throws.
void apply(const ProgramChangePreview& preview, const std::filesystem::path& projectURL);

} // namespace ProgramChange

} // namespace tessaro
