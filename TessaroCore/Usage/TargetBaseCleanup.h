#pragma once

#include "Document/KronosProject.h"
#include "Document/ProjectExportSettings.h"
#include "Document/SourceVersion.h"
#include "Support/Bytes.h"
#include "Usage/TargetUsageIndex.h"

#include <filesystem>
#include <vector>

namespace tessaro {

// What the plans that free base programs of a whole-set target (timbre switch-off, program clean-up,
// program removal) share: finding the base, proving it unchanged, recomputing the releases and the
// guarded commit.
namespace TargetBaseCleanup {

// A program slot of the user banks (17–30), index 0–127.
bool userProgram(const PCGObjectAddress& address);

// The first source whose id is the project's fullSetBaseSourceID; null when there is none.
const SourceVersion* baseSource(const KronosProject& project);

// Returns when the base's PCG at its location hint and its side files still give its metadata
// fingerprint; FingerprintError sourceChanged otherwise. The fingerprint's errors pass through.
void requireUnchanged(const SourceVersion& base);

// The targets of every library entry of the project, programs and combis and wave sequences and drum
// kits alike: they always stay released, so no recomputation may withdraw them.
TargetUsageSet libraryTargets(const KronosProject& project);

// Of `proposed`, what `index` lets be released together, joined with every library entry's target.
TargetUsageSet keptReleases(const TargetUsageIndex& index, const TargetUsageSet& proposed,
                            const KronosProject& project);

// Released slots as the export settings store them: programs and combis in address order, wave sequences
// and drum kits in the order registering the Init slots stores them, so that equal sets are stored as
// equal bytes.
struct StoredReleases {
    std::vector<PCGObjectAddress> primary;
    std::vector<PCGSecondaryAddress> secondary;
};
StoredReleases storedReleases(const TargetUsageSet& kept);

// `settings` releasing exactly `kept`, stored as storedReleases orders them.
void storeReleases(ProjectExportSettings& settings, const TargetUsageSet& kept);

// The bytes of the project document, read whole.
Bytes readDocument(const std::filesystem::path& projectURL);

// Commits `prepared` over the document at `projectURL` after proving the plan's assumptions again: the
// stored project is `expected` (WholeSetMergeError stalePlan), `source` has a PCG path (WholeSetExportError
// missingBase) and its fingerprint (FingerprintError sourceChanged), the prepared project's combi edits
// and releases hold, the document's bytes are unchanged after the checks (stalePlan) and the fingerprint
// still holds. Nothing is written when `write` is false or a check or tessaro::Cancelled (tested once,
// just before the commit) ends it; the commit is made against the bytes first read.
void commitPrepared(const KronosProject& expected, const KronosProject& prepared, const SourceVersion& source,
                    const std::filesystem::path& projectURL, bool write);

} // namespace TargetBaseCleanup

} // namespace tessaro
