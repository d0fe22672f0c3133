#pragma once

#include "Document/EXiToneDisable.h"
#include "Document/KronosProject.h"
#include "PCG/PCGObjectAddress.h"
#include "Support/Bytes.h"
#include "Support/UUID.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tessaro {

// A set-list slot as reviews, issues and reports list it.
struct ReviewSlotLink {
    UUID id;                   // the draft slot's id
    UUID listID;               // the set list as the analysis visits it, the made-up library list included
    std::string listName;      // that set list's name
    std::int64_t position = 0; // 0–127: the target position, else the index
    std::string name;          // the slot's name

    bool operator==(const ReviewSlotLink&) const = default;
};

// A program, or a program played by a combi timbre, whose Tone Adjust or controller assignments can switch
// the samples it plays. Its id keys the tone decisions of the review settings.
struct ToneReviewCase {
    // "<source UUID>/<program|combi>/<bank code>/<index>/<timbre or -1>"; compared as text, so timbre 10
    // sorts before timbre 2.
    std::string id;
    UUID sourceID;
    PCGObjectAddress owner;                   // the slot's program or combi
    PCGObjectAddress program;                 // the program whose controls are reviewed
    std::optional<std::int64_t> timbre;       // combi timbre 0–15; absent for a program slot
    std::string name;                         // display name of the owner
    std::vector<std::string> controls;        // German labels of the controls found
    std::string explanation;                  // German
    bool canDisable = false;                  // switching the assignments off keeps the stored sound
    std::vector<ReviewSlotLink> links;        // every slot playing the case, in visiting order
    Bytes expectedRecord;                     // the owner's record as the source holds it
    std::vector<std::int64_t> offsets;        // of the controls inside the owner's record, inspection order
    std::optional<EXiToneDisable> exiDisable; // EXi programs with at least one offset

    bool operator==(const ToneReviewCase&) const = default;
};

// A slot whose sounds need samples of EXs libraries, with those the target is not known to have.
struct EXsReviewCase {
    ReviewSlotLink slot;
    std::vector<std::int64_t> required; // ascending, once each
    std::vector<std::int64_t> missing;  // the required ones not confirmed installed, ascending

    bool operator==(const EXsReviewCase&) const = default;
};

// The review inventory: computed from the project and its source PCGs whenever it is needed, never stored.
struct ExportReviewInventory {
    std::vector<ToneReviewCase> tone; // by id ascending
    std::vector<EXsReviewCase> exs;   // in the order their slots were visited

    // The tone and EXs cases of the project's addition slots, read inside the analysis gate.
    //
    // Decisions already taken are cleared from a working copy first, so a frozen or forced sound is still
    // listed with its controls as the source holds them. Slots of the whole-set base, of a source without
    // PCG path, of kinds 2 and 3, of program bank codes 6–16 and library aliases give nothing. Each source
    // PCG is opened once per read, straight from disk; identical files share one snapshot. EXs `missing`
    // counts a library installed only when the external library profile belongs to the target (the base
    // source, else the export settings' base) and is empty when the review assumes EXs available.
    //
    // Nothing partial is returned. The errors of opening and reading a source PCG; SoundEditError
    // invalidSettings for two stored sound edits of one sound, changedSource for one made against other
    // bytes, and the edit's own validation errors; the errors of applying the combi edits; for EXs cases
    // the errors of the dependency analysis and the sample inventory; Cancelled before each visited slot.
    static ExportReviewInventory read(const KronosProject& project);

    // The tone cases of read(), inside the gate, without the EXs analysis.
    static std::vector<ToneReviewCase> controllerCases(const KronosProject& project);

    // The computation itself for callers that already hold the analysis gate; `includeEXs` false leaves
    // `exs` empty and skips the EXs analysis entirely.
    static ExportReviewInventory readScoped(const KronosProject& project, bool includeEXs);

    bool operator==(const ExportReviewInventory&) const = default;
};

// readScoped() inside the analysis gate, all slots sharing one memo of file hashes and validated reads (the
// outer ones when the caller has bound them): what read() and controllerCases() run.
ExportReviewInventory readInventoryInGate(const KronosProject& project, bool includeEXs);

// The sounds (source, program or combi) of the slots the inventory examines: every slot it does not pass
// over before reading the sound. Reads no file; ProjectError invalidDraftSlot for a slot record that is not
// 542 bytes.
std::set<std::pair<UUID, PCGObjectAddress>> reviewedOwners(const KronosProject& project);

// The source version the target set is: the whole-set base source, else the export settings' base;
// null when there is neither.
const SourceVersion* reviewTargetSource(const KronosProject& project);

// The EXs libraries of the external library profile, but only when the profile was made for the target
// set (reviewTargetSource); empty otherwise.
std::vector<std::int64_t> confirmedInstalledEXs(const KronosProject& project);

} // namespace tessaro
