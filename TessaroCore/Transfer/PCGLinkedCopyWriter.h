#pragma once

#include "Document/ProjectRecords.h"
#include "Support/Error.h"
#include "Transfer/PCGLinkedCopyPlanner.h"
#include "Transfer/PCGObjectCopyOperation.h"

#include <filesystem>
#include <vector>

namespace tessaro {

// A linked copy cannot be written. Equal by case; no sentence of its own.
class PCGLinkedCopyError : public Error {
public:
    enum class Case {
        invalidChain,
        slotSnapshotChanged,
        destinationExists,
        destinationInsideSourceFolder,
        invalidOutput
    };

    static PCGLinkedCopyError invalidChain() { return PCGLinkedCopyError(Case::invalidChain); }
    static PCGLinkedCopyError slotSnapshotChanged() { return PCGLinkedCopyError(Case::slotSnapshotChanged); }
    static PCGLinkedCopyError destinationExists() { return PCGLinkedCopyError(Case::destinationExists); }
    static PCGLinkedCopyError destinationInsideSourceFolder() {
        return PCGLinkedCopyError(Case::destinationInsideSourceFolder);
    }
    static PCGLinkedCopyError invalidOutput() { return PCGLinkedCopyError(Case::invalidOutput); }

    Case errorCase() const noexcept { return case_; }
    bool operator==(const PCGLinkedCopyError& other) const noexcept { return case_ == other.case_; }

private:
    explicit PCGLinkedCopyError(Case errorCase);

    Case case_;
};

// A batch of linked copies cannot be written. Equal by case; no sentence of its own.
class PCGLinkedBatchError : public Error {
public:
    enum class Case {
        emptyPlans,
        invalidChain,
        duplicateTargetSlot,
        conflictingTargetObject,
        slotSnapshotChanged,
        destinationExists,
        destinationInsideSourceFolder,
        invalidOutput
    };

    static PCGLinkedBatchError emptyPlans() { return PCGLinkedBatchError(Case::emptyPlans); }
    static PCGLinkedBatchError invalidChain() { return PCGLinkedBatchError(Case::invalidChain); }
    static PCGLinkedBatchError duplicateTargetSlot() {
        return PCGLinkedBatchError(Case::duplicateTargetSlot);
    }
    static PCGLinkedBatchError conflictingTargetObject() {
        return PCGLinkedBatchError(Case::conflictingTargetObject);
    }
    static PCGLinkedBatchError slotSnapshotChanged() {
        return PCGLinkedBatchError(Case::slotSnapshotChanged);
    }
    static PCGLinkedBatchError destinationExists() { return PCGLinkedBatchError(Case::destinationExists); }
    static PCGLinkedBatchError destinationInsideSourceFolder() {
        return PCGLinkedBatchError(Case::destinationInsideSourceFolder);
    }
    static PCGLinkedBatchError invalidOutput() { return PCGLinkedBatchError(Case::invalidOutput); }

    Case errorCase() const noexcept { return case_; }
    bool operator==(const PCGLinkedBatchError& other) const noexcept { return case_ == other.case_; }

private:
    explicit PCGLinkedBatchError(Case errorCase);

    Case case_;
};

// Writes linked copies into a new file: the records first, through PCGObjectCopyWriter into an
// intermediate file beside the destination (hidden, ending ".tmp"), then the target slots of that file
// into a temporary that is read back and checked before it is moved into place without replacing
// anything. Neither the intermediate nor the temporary remains on any way out. The source is only read.
// Stateless; safe from any thread; blocks on file input and output.
namespace PCGLinkedCopyWriter {

// Carries out a plan of PCGLinkedCopyPlanner; mappedTimbres and untouchedInternalPrograms serve the caller
// only.
void write(const std::filesystem::path& sourceURL, const std::filesystem::path& destinationURL,
           const PCGLinkedCopyPlan& plan);

// Writes a new file equal to the source except that the combi and program records are copied as the
// operations say and the slot at `expectedTarget`'s place holds `sourceSlot`'s record, its bank bits 0–4 of
// byte 25 and its byte 26 pointed at the combi's copy, with its name mirrored into the name directory; the
// checksums of the banks written are renewed.
// Failures, in this order: destinationInsideSourceFolder (also for the source itself) and
// destinationExists before anything is read; invalidChain when the chain does not hold (both slots of one
// source at places 0–127 with 542-byte records, the source slot playing the combi operation's source, a
// combi copy with at least one remap and a target bank of at most 31, program operations of programs);
// the object copy writer's errors (its PCGObjectCopyError, the source's reading errors); slotSnapshotChanged
// when the file no longer holds either slot's bytes; invalidChain when the file lacks exactly one set-list
// bank and name directory or a slot place lies outside them; invalidOutput when the slot does not read back
// as the copied combi with the source slot's name; destinationExists when something appeared at the
// destination meanwhile. FileError and Cancelled pass through.
void write(const std::filesystem::path& sourceURL, const std::filesystem::path& destinationURL,
           const DraftSlot& sourceSlot, const DraftSlot& expectedTarget,
           const std::vector<PCGObjectCopyOperation>& programs, const PCGObjectCopyOperation& combi);

} // namespace PCGLinkedCopyWriter

namespace PCGLinkedBatchWriter {

// Carries out several plans of one source in one new file. The records of all plans are copied once: an
// operation repeated by a later plan with equal fields is written once, so plans may share program copies
// and even the combi copy. Every slot is compared with, and copied from, the file before any slot is
// written: a plan whose source slot is another plan's target slot copies that slot as it was.
// Failures, in this order: emptyPlans; destinationInsideSourceFolder and destinationExists; invalidChain
// when the plans come from different sources; duplicateTargetSlot (also for identical plans); per plan
// invalidChain (the single writer's chain rule) and conflictingTargetObject (another record for a place
// already written); the object copy writer's errors; invalidChain without exactly one set-list bank and
// name directory; slotSnapshotChanged when the file no longer holds a plan's slots or a slot place lies
// outside them; invalidOutput; destinationExists when something appeared at the destination meanwhile.
// FileError and Cancelled pass through.
void write(const std::filesystem::path& sourceURL, const std::filesystem::path& destinationURL,
           const std::vector<PCGLinkedCopyPlan>& plans);

} // namespace PCGLinkedBatchWriter

} // namespace tessaro
