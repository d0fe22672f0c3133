#pragma once

#include "Support/Error.h"
#include "Transfer/PCGObjectCopyOperation.h"

#include <filesystem>
#include <vector>

namespace tessaro {

// An object copy cannot be written. Equal by case; no sentence of its own.
class PCGObjectCopyError : public Error {
public:
    enum class Case {
        emptyOperations,
        crossBankOrKind,
        duplicateTarget,
        invalidSnapshot,
        invalidCombiRemap,
        missingProgramCopy,
        destinationExists,
        destinationInsideSourceFolder,
        invalidOutput
    };

    static PCGObjectCopyError emptyOperations() { return PCGObjectCopyError(Case::emptyOperations); }
    static PCGObjectCopyError crossBankOrKind() { return PCGObjectCopyError(Case::crossBankOrKind); }
    static PCGObjectCopyError duplicateTarget() { return PCGObjectCopyError(Case::duplicateTarget); }
    static PCGObjectCopyError invalidSnapshot() { return PCGObjectCopyError(Case::invalidSnapshot); }
    static PCGObjectCopyError invalidCombiRemap() { return PCGObjectCopyError(Case::invalidCombiRemap); }
    static PCGObjectCopyError missingProgramCopy() { return PCGObjectCopyError(Case::missingProgramCopy); }
    static PCGObjectCopyError destinationExists() { return PCGObjectCopyError(Case::destinationExists); }
    static PCGObjectCopyError destinationInsideSourceFolder() {
        return PCGObjectCopyError(Case::destinationInsideSourceFolder);
    }
    static PCGObjectCopyError invalidOutput() { return PCGObjectCopyError(Case::invalidOutput); }

    Case errorCase() const noexcept { return case_; }
    bool operator==(const PCGObjectCopyError& other) const noexcept { return case_ == other.case_; }

private:
    explicit PCGObjectCopyError(Case errorCase);

    Case case_;
};

// Copies program and combi records onto other places of their own banks, inside one PCG file, into a new
// file. Stateless; safe from any thread; blocks on file input and output.
namespace PCGObjectCopyWriter {

// Writes a new file at `destinationURL` that equals the source PCG except that each operation's target
// record holds its expected source record (a combi's with its remaps applied), and each bank that received
// a record has its checksum renewed. Every operation is checked against the source as read, whatever
// earlier operations write, so A→B with B→A swaps two records and chains work in either order. A remap
// must point its timbre along a program copy of the same write (a later operation counts). The copy is read
// back through the full validation and compared before it is moved into place without replacing anything;
// no temporary file remains on any way out.
// Failures, in this order: emptyOperations; destinationInsideSourceFolder (also for the source itself) and
// destinationExists before anything is read; duplicateTarget (also for identical operations); the source's
// FileError, PCGReadError and PCGSetListError; then per operation crossBankOrKind, invalidSnapshot (an
// address no PCG holds, a bank that is not a whole bank of its kind, expected bytes of another length or
// content), invalidCombiRemap and missingProgramCopy; invalidOutput on read-back; destinationExists again
// before the move. FileError and Cancelled pass through.
void write(const std::filesystem::path& sourceURL, const std::filesystem::path& destinationURL,
           const std::vector<PCGObjectCopyOperation>& operations);

} // namespace PCGObjectCopyWriter

} // namespace tessaro
