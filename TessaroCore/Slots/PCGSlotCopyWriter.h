#pragma once

#include "Document/ProjectRecords.h"
#include "Support/Error.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tessaro {

// One slot of a file copied, possibly edited, over another slot of the same file.
struct PCGSlotCopyOperation {
    DraftSlot sourceSlot;     // as the caller saw it in the file: its place and its 542 bytes
    DraftSlot editedSource;   // what is written at the target; an allowed edit of sourceSlot
    DraftSlot expectedTarget; // the target slot as the caller saw it: its place and its 542 bytes

    PCGSlotCopyOperation(DraftSlot originalSource, DraftSlot edited, DraftSlot target)
        : sourceSlot(std::move(originalSource)), editedSource(std::move(edited)),
          expectedTarget(std::move(target)) {}
    // An unedited copy: editedSource is sourceSlot.
    PCGSlotCopyOperation(const DraftSlot& source, DraftSlot target)
        : sourceSlot(source), editedSource(source), expectedTarget(std::move(target)) {}

    bool operator==(const PCGSlotCopyOperation&) const = default;
};

// A new name for a set list that is expected to hold `expectedRawName` now.
struct PCGSetlistNameEdit {
    int setlist = 0;       // 0–127
    Bytes expectedRawName; // the 24 name bytes of the set-list record
    std::string replacement;

    bool operator==(const PCGSetlistNameEdit&) const = default;
};

// A slot copy or set-list rename cannot be written. Equal by case; no sentence of its own.
class PCGSlotCopyError : public Error {
public:
    enum class Case {
        invalidSnapshot,
        unsupportedEdit,
        duplicateTarget,
        sourceChanged,
        invalidSetlistName,
        duplicateSetlist,
        destinationExists,
        destinationInsideSourceFolder,
        invalidOutput
    };

    static PCGSlotCopyError invalidSnapshot() { return PCGSlotCopyError(Case::invalidSnapshot); }
    static PCGSlotCopyError unsupportedEdit() { return PCGSlotCopyError(Case::unsupportedEdit); }
    static PCGSlotCopyError duplicateTarget() { return PCGSlotCopyError(Case::duplicateTarget); }
    static PCGSlotCopyError sourceChanged() { return PCGSlotCopyError(Case::sourceChanged); }
    static PCGSlotCopyError invalidSetlistName() { return PCGSlotCopyError(Case::invalidSetlistName); }
    static PCGSlotCopyError duplicateSetlist() { return PCGSlotCopyError(Case::duplicateSetlist); }
    static PCGSlotCopyError destinationExists() { return PCGSlotCopyError(Case::destinationExists); }
    static PCGSlotCopyError destinationInsideSourceFolder() {
        return PCGSlotCopyError(Case::destinationInsideSourceFolder);
    }
    static PCGSlotCopyError invalidOutput() { return PCGSlotCopyError(Case::invalidOutput); }

    Case errorCase() const noexcept { return case_; }
    bool operator==(const PCGSlotCopyError& other) const noexcept { return case_ == other.case_; }

private:
    explicit PCGSlotCopyError(Case errorCase);

    Case case_;
};

namespace PCGSlotCopyWriter {

// Writes a new file at `destinationURL`: a copy of the source PCG in which each operation's target slot
// holds its edited source slot (record and directory name) and each renamed set list its new name (in
// its record and in the directory), with both checksums renewed; every other byte, source slots and
// settings tails included, stays. Source slots are read from the unchanged source, whatever earlier
// operations write. The copy is read back through the full validation and compared before it is moved
// into place; nothing is replaced and no temporary file remains.
// Failures, in this order: destinationInsideSourceFolder (also for the source itself) and
// destinationExists before anything is read; invalidSnapshot for empty lists and malformed operations
// or slots of different sources; duplicateTarget; duplicateSetlist; the source's PCGReadError and
// PCGSetListError; invalidSnapshot without exactly one set-list bank and directory; per operation the
// validator's verdict (unsupportedEdit, else invalidSnapshot) and sourceChanged; per rename
// invalidSetlistName and sourceChanged; invalidOutput; destinationExists again before the move.
// FileError and Cancelled pass through.
void write(const std::filesystem::path& sourceURL, const std::filesystem::path& destinationURL,
           const std::vector<PCGSlotCopyOperation>& operations,
           const std::vector<PCGSetlistNameEdit>& setlistNames);

// The same, running `beforeMove` after the copy was read back and compared and before it is moved into
// place, so that a caller can make its last checks (and throw) while the verified copy is still a
// temporary file.
void write(const std::filesystem::path& sourceURL, const std::filesystem::path& destinationURL,
           const std::vector<PCGSlotCopyOperation>& operations,
           const std::vector<PCGSetlistNameEdit>& setlistNames, const std::function<void()>& beforeMove);

// One unedited copy and no renames.
void write(const std::filesystem::path& sourceURL, const std::filesystem::path& destinationURL,
           const DraftSlot& sourceSlot, const DraftSlot& expectedTarget);

} // namespace PCGSlotCopyWriter

} // namespace tessaro
