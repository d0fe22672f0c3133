#pragma once

#include "Document/ProjectRecords.h"
#include "Document/SourceVersion.h"
#include "PCG/PCGObjectAddress.h"
#include "Support/Bytes.h"
#include "Support/Error.h"
#include "Transfer/PCGMultiSourceProgramCopy.h"
#include "Transfer/PCGObjectCopyOperation.h"

#include <filesystem>
#include <map>
#include <vector>

namespace tessaro {

// The copy of one user combi with every program its timbres play from a source PCG into a base PCG of
// another source version, as planned: the combi to a place of its own bank, each program to a chosen
// place of its own bank, the timbres pointed at the copies, and a base slot made to play the copied combi.
// Everything is recorded as the two files held it, so that the writer refuses when anything changed since.
// Made by PCGMultiSourceCombiPlanner only; no equality of its own.
struct PCGMultiSourceCombiPlan {
    SourceVersion base;                              // the version whose PCG receives the combi
    std::filesystem::path baseURL;                   // that PCG
    SourceVersion source;                            // the version the combi comes from; not the base's id
    std::filesystem::path sourceURL;                 // that PCG
    DraftSlot sourceSlot;                            // the source slot that plays the combi, as read there
    DraftSlot expectedTargetSlot;                    // the base slot to overwrite, as read there
    PCGObjectAddress sourceCombi;                    // the combi the source slot plays
    Bytes expectedSourceCombi;                       // its 7,810-byte record in the source
    PCGObjectAddress targetCombi;                    // its place in the base, in the same user bank
    Bytes expectedTargetCombi;                       // the record at that place in the base
    std::vector<PCGMultiSourceProgramCopy> programs; // one per distinct program played, ascending by source
    std::vector<PCGCombiProgramRemap> remaps;        // one per timbre that plays a program, in timbre order
};

// A multi-source combi copy cannot be planned. Equal by case; no sentence of its own.
class PCGMultiSourceCombiPlanError : public Error {
public:
    enum class Case {
        invalidSlot,
        invalidCombi,
        incompleteProgramMap,
        duplicateProgramTarget,
        incompatibleBank,
        unsupportedProgramReference
    };

    static PCGMultiSourceCombiPlanError invalidSlot() {
        return PCGMultiSourceCombiPlanError(Case::invalidSlot);
    }
    static PCGMultiSourceCombiPlanError invalidCombi() {
        return PCGMultiSourceCombiPlanError(Case::invalidCombi);
    }
    static PCGMultiSourceCombiPlanError incompleteProgramMap() {
        return PCGMultiSourceCombiPlanError(Case::incompleteProgramMap);
    }
    static PCGMultiSourceCombiPlanError duplicateProgramTarget() {
        return PCGMultiSourceCombiPlanError(Case::duplicateProgramTarget);
    }
    static PCGMultiSourceCombiPlanError incompatibleBank() {
        return PCGMultiSourceCombiPlanError(Case::incompatibleBank);
    }
    static PCGMultiSourceCombiPlanError unsupportedProgramReference() {
        return PCGMultiSourceCombiPlanError(Case::unsupportedProgramReference);
    }

    Case errorCase() const noexcept { return case_; }
    bool operator==(const PCGMultiSourceCombiPlanError& other) const noexcept { return case_ == other.case_; }

private:
    explicit PCGMultiSourceCombiPlanError(Case errorCase);

    Case case_;
};

// Plans multi-source combi copies. Only reads; stateless; safe from any thread; blocks on file input.
namespace PCGMultiSourceCombiPlanner {

// The plan to make slot `targetSlot` of set list `targetSetlist` of the base play a copy, at `targetCombi`
// (a user combi of the same bank), of the user combi that slot `sourceSlot` of set list `sourceSetlist`
// of the source plays, with every program its active timbres (status INT or BTH) play copied to the place
// `programTargets` gives it (in its own bank, of the same engine in the base) and every active timbre
// pointed at its program's copy. Both files are proved unchanged before and after they are read; the
// draft slots get fresh ids and the ids of their versions.
// Failures, in this order: invalidSlot (one version as base and source; a number outside 0–127) before any
// file is read; FingerprintError sourceChanged (base, then source); the files' FileError, PCGReadError and
// PCGSetListError; invalidCombi (the slot plays no user combi; `targetCombi` no user combi of its bank);
// the combi reader's PCGSetListError; unsupportedProgramReference (no active timbre; a program outside the
// user banks); incompleteProgramMap (keys other than the played programs; a target that is no user program
// of its key's bank); duplicateProgramTarget; the bank inventory's TargetPlanError (a bank a file lacks);
// incompatibleBank (HD-1 against EXi); the record reader's errors; FingerprintError sourceChanged again.
// Cancelled passes through.
PCGMultiSourceCombiPlan prepare(const SourceVersion& base, const std::filesystem::path& baseURL,
                                const SourceVersion& source, const std::filesystem::path& sourceURL,
                                std::int64_t sourceSetlist, std::int64_t sourceSlot,
                                std::int64_t targetSetlist, std::int64_t targetSlot,
                                const PCGObjectAddress& targetCombi,
                                const std::map<PCGObjectAddress, PCGObjectAddress>& programTargets);

} // namespace PCGMultiSourceCombiPlanner

} // namespace tessaro
