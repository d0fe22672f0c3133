#pragma once

#include "Support/Error.h"
#include "Transfer/PCGMultiSourceCombiPlanner.h"
#include "Transfer/PCGMultiSourceProgramSlotWriter.h"

#include <filesystem>
#include <vector>

namespace tessaro {

// A multi-source combi copy cannot be written. Equal by case; no sentence of its own.
class PCGMultiSourceCombiError : public Error {
public:
    enum class Case {
        invalidPlan,
        sourceChanged,
        targetChanged,
        invalidRemap,
        duplicateTargetSlot,
        conflictingTargetProgram,
        destinationExists,
        invalidOutput
    };

    static PCGMultiSourceCombiError invalidPlan() { return PCGMultiSourceCombiError(Case::invalidPlan); }
    static PCGMultiSourceCombiError sourceChanged() { return PCGMultiSourceCombiError(Case::sourceChanged); }
    static PCGMultiSourceCombiError targetChanged() { return PCGMultiSourceCombiError(Case::targetChanged); }
    static PCGMultiSourceCombiError invalidRemap() { return PCGMultiSourceCombiError(Case::invalidRemap); }
    static PCGMultiSourceCombiError duplicateTargetSlot() {
        return PCGMultiSourceCombiError(Case::duplicateTargetSlot);
    }
    static PCGMultiSourceCombiError conflictingTargetProgram() {
        return PCGMultiSourceCombiError(Case::conflictingTargetProgram);
    }
    static PCGMultiSourceCombiError destinationExists() {
        return PCGMultiSourceCombiError(Case::destinationExists);
    }
    static PCGMultiSourceCombiError invalidOutput() { return PCGMultiSourceCombiError(Case::invalidOutput); }

    Case errorCase() const noexcept { return case_; }
    bool operator==(const PCGMultiSourceCombiError& other) const noexcept { return case_ == other.case_; }

private:
    explicit PCGMultiSourceCombiError(Case errorCase);

    Case case_;
};

// Carries out multi-source combi plans. Stateless; safe from any thread; blocks on file input and output.
namespace PCGMultiSourceCombiWriter {

// Writes a new file at `destinationURL` equal to the plan's base except that the plan's programs, and
// those of the direct slots, are copied to their places (through PCGMultiSourceProgramWriter into an
// intermediate file beside the destination, hidden and ending ".tmp"); the source combi is copied to the
// target combi with each remapped timbre's program index and bank bytes pointed at the copy and no other
// byte changed; the target slot holds the source slot's record playing the copied combi (byte 26 the
// target index); each direct slot is written as the program slot batch writer writes its slots. Every
// expectation is checked again against the files as they are now; the result is read back and checked
// before it is moved into place without replacing anything. Neither the intermediate nor the temporary
// remains on any way out; base and sources are only read.
// Failures, in this order: the program stage's destinationInsideSourceFolder (the destination is the base
// or a source file, or lies in the folder of one) and destinationExists, before anything is read;
// invalidPlan (the plan's structure, a direct slot's chain with a target outside the user program banks);
// duplicateTargetSlot (a direct slot on the combi's or an earlier direct slot's target slot);
// conflictingTargetProgram; the program stage's errors; the sources' FingerprintError and reading errors;
// sourceChanged (the source slot); the combi reader's PCGSetListError; invalidRemap (remaps other than the
// source combi's active timbres now); sourceChanged (the source combi's record); targetChanged (the target
// combi's record or the target slot); invalidRemap (a remap off its program copy or timbre); invalidPlan
// (set-list chunks, slots outside them, a combi bank that cannot be located); per direct slot
// sourceChanged and targetChanged; invalidOutput; FingerprintError sourceChanged (base, source, direct
// slots' sources); destinationExists when something appeared at the destination meanwhile. Cancelled
// passes through.
void write(const PCGMultiSourceCombiPlan& plan, const std::filesystem::path& destinationURL,
           const std::vector<PCGMultiSourceProgramSlotCopy>& directSlots);

} // namespace PCGMultiSourceCombiWriter

} // namespace tessaro
