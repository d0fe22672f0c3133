#pragma once

#include "Document/ProjectRecords.h"
#include "Support/Error.h"

#include <filesystem>

namespace tessaro {

// A slot patch cannot be written. Equal by case; no sentence of its own.
class PCGSlotPatchError : public Error {
public:
    enum class Case {
        invalidSlot,
        sourceChanged,
        unsupportedEdit,
        destinationExists,
        destinationIsSource,
        destinationInsideSourceFolder,
        invalidOutput
    };

    static PCGSlotPatchError invalidSlot() { return PCGSlotPatchError(Case::invalidSlot); }
    static PCGSlotPatchError sourceChanged() { return PCGSlotPatchError(Case::sourceChanged); }
    static PCGSlotPatchError unsupportedEdit() { return PCGSlotPatchError(Case::unsupportedEdit); }
    static PCGSlotPatchError destinationExists() { return PCGSlotPatchError(Case::destinationExists); }
    static PCGSlotPatchError destinationIsSource() { return PCGSlotPatchError(Case::destinationIsSource); }
    static PCGSlotPatchError destinationInsideSourceFolder() {
        return PCGSlotPatchError(Case::destinationInsideSourceFolder);
    }
    static PCGSlotPatchError invalidOutput() { return PCGSlotPatchError(Case::invalidOutput); }

    Case errorCase() const noexcept { return case_; }
    bool operator==(const PCGSlotPatchError& other) const noexcept { return case_ == other.case_; }

private:
    explicit PCGSlotPatchError(Case errorCase);

    Case case_;
};

namespace PCGSlotPatchWriter {

// Writes a new file at `destinationURL`: a copy of the source PCG in which the slot `original` (its place
// given by sourceSetlist and sourceSlot) is replaced by `edited`, together with its name in the set-list
// name directory and the checksums of the two chunks. The copy is read back through the full validation
// and compared before it is moved into place; nothing is replaced and no temporary file remains.
// Failures, in this order: destinationIsSource, destinationInsideSourceFolder, destinationExists (all
// before anything is read); invalidSlot for a direct slot or one the edit validator refuses as invalid,
// unsupportedEdit for an edit it refuses; PCGReadError and PCGSetListError of the source; invalidSlot
// without exactly one set-list bank and directory; sourceChanged when the file no longer holds
// `original` there; invalidOutput when the read-back differs; destinationExists again before the move;
// FileError and Cancelled pass through.
void write(const std::filesystem::path& sourceURL, const std::filesystem::path& destinationURL,
           const DraftSlot& original, const DraftSlot& edited);

} // namespace PCGSlotPatchWriter

} // namespace tessaro
