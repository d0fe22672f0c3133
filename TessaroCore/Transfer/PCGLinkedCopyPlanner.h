#pragma once

#include "Document/ProjectRecords.h"
#include "PCG/PCGObjectAddress.h"
#include "Support/Error.h"
#include "Support/UUID.h"
#include "Transfer/PCGObjectCopyOperation.h"

#include <filesystem>
#include <map>
#include <vector>

namespace tessaro {

// A linked copy of one set-list slot inside one PCG file, as planned: the combi the slot plays copied to
// another place of its bank with chosen programs of its timbres copied too and the copy's timbres pointed
// at them, and a target slot made to play the copied combi. Everything is recorded as the file held it, so
// that the writers refuse when anything changed since.
struct PCGLinkedCopyPlan {
    DraftSlot sourceSlot;                         // the slot that plays the combi, with its 542 bytes as read
    DraftSlot expectedTarget;                     // the slot to overwrite, with its 542 bytes as read
    std::vector<PCGObjectCopyOperation> programs; // one per mapped program, ascending by source address
    PCGObjectCopyOperation combi;                 // with one remap per remapped timbre
    std::vector<int> mappedTimbres;               // the remapped timbres, ascending
    // The programs the combi's active timbres play that are not copied, each once, ascending; their
    // timbres keep them.
    std::vector<PCGObjectAddress> untouchedInternalPrograms;
};

// A linked copy cannot be planned. Equal by case; no sentence of its own. incompatibleBank is never raised
// by the planner.
class PCGLinkedCopyPlanError : public Error {
public:
    enum class Case {
        invalidSlot,
        unsupportedCombi,
        invalidProgramMapping,
        duplicateProgramTarget,
        programNotReferenced,
        incompatibleBank
    };

    static PCGLinkedCopyPlanError invalidSlot() { return PCGLinkedCopyPlanError(Case::invalidSlot); }
    static PCGLinkedCopyPlanError unsupportedCombi() {
        return PCGLinkedCopyPlanError(Case::unsupportedCombi);
    }
    static PCGLinkedCopyPlanError invalidProgramMapping() {
        return PCGLinkedCopyPlanError(Case::invalidProgramMapping);
    }
    static PCGLinkedCopyPlanError duplicateProgramTarget() {
        return PCGLinkedCopyPlanError(Case::duplicateProgramTarget);
    }
    static PCGLinkedCopyPlanError programNotReferenced() {
        return PCGLinkedCopyPlanError(Case::programNotReferenced);
    }
    static PCGLinkedCopyPlanError incompatibleBank() {
        return PCGLinkedCopyPlanError(Case::incompatibleBank);
    }

    Case errorCase() const noexcept { return case_; }
    bool operator==(const PCGLinkedCopyPlanError& other) const noexcept { return case_ == other.case_; }

private:
    explicit PCGLinkedCopyPlanError(Case errorCase);

    Case case_;
};

// Plans linked copies. Only reads; stateless; safe from any thread; blocks on file input.
namespace PCGLinkedCopyPlanner {

// The plan to make slot `targetSlot` of set list `targetSetlist` play a copy, at `combiTarget`, of the user
// combi that slot `sourceSlot` of set list `sourceSetlist` plays, with every program of `programTargets`
// (program → its copy's place, both in one user program bank) copied and every active timbre (status INT
// or BTH) that plays a mapped program pointed at the copy. `sourceID` goes into both draft slots, which get
// fresh ids. The two slots may be one; the target slot may hold anything. `combiTarget` may be the combi
// itself, whose timbres are then rewritten in place.
// Failures, in this order: invalidSlot for a number outside 0–127, before the file is read; the file's
// FileError, PCGReadError and PCGSetListError; unsupportedCombi (the slot plays no combi or one of an
// internal bank; `combiTarget` no user combi of the same bank); invalidProgramMapping (an empty map; a
// program outside the user banks or mapped into another bank); duplicateProgramTarget; the combi reader's
// PCGSetListError; programNotReferenced (a mapped program no active timbre plays); the bank inventory's
// TargetPlanError (a bank the file lacks) and the record reader's errors. Cancelled passes through.
PCGLinkedCopyPlan prepare(const std::filesystem::path& sourceURL, const UUID& sourceID,
                          std::int64_t sourceSetlist, std::int64_t sourceSlot, std::int64_t targetSetlist,
                          std::int64_t targetSlot, const PCGObjectAddress& combiTarget,
                          const std::map<PCGObjectAddress, PCGObjectAddress>& programTargets);

} // namespace PCGLinkedCopyPlanner

} // namespace tessaro
