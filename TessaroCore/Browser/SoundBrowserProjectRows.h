#pragma once

#include "Browser/SoundBrowserRow.h"
#include "Document/KronosProject.h"
#include "PCG/PCGInspectionSnapshot.h"

#include <filesystem>
#include <string>
#include <unordered_set>
#include <vector>

namespace tessaro {

// The rows one source of the working project contributes to the sound library of the project, built by
// SoundBrowserInventory::project for each source it visits.
namespace SoundBrowserProjectRows {

// One visit: everything the rows of one source are made from. Every reference must outlive the call.
struct SourceVisit {
    const SourceVersion& source;
    bool isBase = false;                        // the source is the project's whole-set base
    const std::vector<const DraftSlot*>& slots; // the export view's analysis slots of this source, in order
    const PCGInspectionSnapshot& snapshot;      // of the source's PCG
    const std::filesystem::path& url;           // that PCG, stamped into every row
    const KronosProject& project;               // the working project: edits, library records, removals
    const KronosProject& exportView;            // the project as exported, asked who plays a program
    const std::unordered_set<UUID>& projectSlotIDs; // slots of the project's own set lists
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
