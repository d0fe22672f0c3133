#pragma once

#include "Document/KronosProject.h"
#include "PCG/TargetDemand.h"
#include "SampleBanks/ProjectSampleBankResolver.h"
#include "Support/UUID.h"

#include <string>
#include <vector>

namespace tessaro {

// A demanded program served by the target program of another demand: both have equal dependency
// fingerprints, so they play identically.
struct ProgramReuse {
    UUID resourceID;                   // the demand that takes no slot of its own
    UUID canonicalResourceID;          // the demand whose target program serves it
    std::string dependencyFingerprint; // 64 lower-case hexadecimal digits, shared by both

    bool operator==(const ProgramReuse&) const = default;
};

// Finds demanded programs of different sources that one target program can serve. Reads only.
struct ProjectProgramReuse {
    std::vector<TargetDemand> demands;    // still to be planned, input order; a canonical one may carry a pin
    std::vector<ProgramReuse> reuse;      // one per reusing demand, in their input order
    std::vector<SamplePackageBank> banks; // the banks the proof relied on, when anything is reused

    // The first interchangeable program in demand order keeps its demand, later ones of other sources
    // reuse it (taking over a pin when it had none; differing pins prevent reuse). Only programs with equal
    // engine, performance use and edited record bytes are fingerprinted, and only when at least two
    // sources offer them; with programs of one source only, nothing is read. Programs of sources with
    // library redirects take no part. `project` is the export view, `sampling` its resolved banks.
    //
    // Throws TargetPlanError::sourceEngineMismatch for a program demand without or with another engine than
    // its record (when at least two sources take part), the errors of reading a program with its sound edit,
    // the errors of the final source check (SamplePackageError::changedFile, FingerprintError::sourceChanged)
    // and tessaro::Cancelled. A program that cannot be fingerprinted simply keeps its own slot.
    static ProjectProgramReuse prepare(const std::vector<TargetDemand>& demands, const KronosProject& project,
                                       const ProjectSampleBankResolver& sampling);
};

} // namespace tessaro
