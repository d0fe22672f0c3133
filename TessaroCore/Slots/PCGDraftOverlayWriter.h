#pragma once

#include "Document/ProjectRecords.h"
#include "Document/SourceVersion.h"
#include "Support/Error.h"

#include <filesystem>
#include <vector>

namespace tessaro {

// A draft set list cannot be laid over a copy of its source. Equal by case; no sentence of its own.
class PCGDraftOverlayError : public Error {
public:
    enum class Case {
        invalidDraft,
        invalidTargetSnapshots,
        destinationExists,
        destinationInsideSourceFolder
    };

    static PCGDraftOverlayError invalidDraft() { return PCGDraftOverlayError(Case::invalidDraft); }
    static PCGDraftOverlayError invalidTargetSnapshots() {
        return PCGDraftOverlayError(Case::invalidTargetSnapshots);
    }
    static PCGDraftOverlayError destinationExists() { return PCGDraftOverlayError(Case::destinationExists); }
    static PCGDraftOverlayError destinationInsideSourceFolder() {
        return PCGDraftOverlayError(Case::destinationInsideSourceFolder);
    }

    Case errorCase() const noexcept { return case_; }
    bool operator==(const PCGDraftOverlayError& other) const noexcept { return case_ == other.case_; }

private:
    explicit PCGDraftOverlayError(Case errorCase);

    Case case_;
};

namespace PCGDraftOverlayWriter {

// Writes a new file at `destinationURL`: a copy of the source PCG in which set list `targetSetlist`
// carries the draft's name and, at every position the draft occupies, the draft slot there. Other slots,
// set lists and every settings tail stay as in the source. `expectedTargets` holds, for each occupied
// position p, the target slot as the caller saw it (source.id, targetSetlist, slot p, its 542 bytes).
// The source's fingerprint is checked before the source is read and again before the move.
// Failures, in this order: destinationInsideSourceFolder (also for the source itself) and
// destinationExists; invalidDraft for a target set list outside 0–127, more than 128 slots or a slot of
// another source; invalidTargetSnapshots when the snapshots do not match the positions one to one or
// one is malformed; FingerprintError sourceChanged; the source's PCGReadError and PCGSetListError;
// invalidDraft without exactly one set-list bank; invalidTargetSnapshots for a set-list name outside
// it; invalidDraft for a direct slot; then every PCGSlotCopyError of the copy (unsupportedEdit or
// invalidSnapshot for a draft slot that is no allowed edit of the source's current slot, sourceChanged
// for a target slot that no longer holds its snapshot, invalidSetlistName for a draft name that cannot be
// stored); FingerprintError sourceChanged again; destinationExists. Nothing is left behind on failure.
void write(const std::filesystem::path& sourceURL, const std::filesystem::path& destinationURL,
           const SourceVersion& source, const DraftSetlist& draft, int targetSetlist,
           const std::vector<DraftSlot>& expectedTargets);

} // namespace PCGDraftOverlayWriter

} // namespace tessaro
