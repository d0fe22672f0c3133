#pragma once

#include "Browser/SoundBrowserRow.h"
#include "Dependencies/ProgramUsage.h"
#include "Document/KronosProject.h"
#include "PCG/PCGInspectionSnapshot.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tessaro {

// The rows one source of the working project contributes to the sound library of the project, built by
// SoundBrowserInventory::project for each source it visits.
namespace SoundBrowserProjectRows {

// An analysis slot of the export view with the number that stands for its id during one build: slots
// with equal ids share a number, so sets of numbers are sets of slot ids.
struct NumberedSlot {
    const DraftSlot* slot = nullptr;
    std::uint32_t number = 0;
};

// One visit: everything the rows of one source are made from. Every reference must outlive the call.
struct SourceVisit {
    const SourceVersion& source;
    bool isBase = false;                    // the source is the project's whole-set base
    const std::vector<NumberedSlot>& slots; // the export view's analysis slots of this source, in order
    const std::vector<bool>&
        isProjectSlot;                     // one per slot number: the id is a slot of the project's set lists
    const PCGInspectionSnapshot& snapshot; // of the source's PCG
    const SharedPath& url;                 // that PCG, shared by every row
    const KronosProject& project;          // the working project: edits, library records, removals
    const KronosProject& exportView;       // the project as exported
    // Of exportView: who plays a program directly. Asked only for sources other than the base.
    const ProgramUsage::PerformanceIndex* performances = nullptr;
};

// Appends the source's rows and issues: one row per sound that a slot selects, that a timbre of a selected
// combi plays, or that the drum track of a directly played program plays (every catalogued sound for the
// base, less removed ones, with placeholders for its free places), unless it is a library alias. A used
// address missing from the catalog adds "<file name>: <address text> nicht aufgelöst" (silently skipped
// for the fixed programs of banks 6–16).
//
// Fails with the errors of applying the project's combi and sound edits, and with tessaro::Cancelled;
// nothing is appended then.
void append(const SourceVisit& visit, std::vector<SoundBrowserRow>& rows, std::vector<std::string>& issues);

} // namespace SoundBrowserProjectRows

} // namespace tessaro
