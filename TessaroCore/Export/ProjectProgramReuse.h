#pragma once

#include "Document/KronosProject.h"
#include "PCG/PCGObjectAddress.h"
#include "PCG/TargetDemand.h"
#include "SampleBanks/ProjectSampleBankResolver.h"
#include "Support/UUID.h"

#include <string>
#include <unordered_map>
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

    // The same for a caller without resolved banks: when programs of at least two sources take part, the
    // samples of all demands (combis included) are collected and resolved first, and the errors of that
    // pass through.
    static ProjectProgramReuse prepare(const std::vector<TargetDemand>& demands,
                                       const KronosProject& project);

    // For a project that extends a whole existing set: the demanded programs that the base set already
    // holds in a user program slot (banks 17–30), byte for byte after both stored sound edits and with an
    // equal dependency fingerprint (both taken with the demand's performance use), each mapped to the
    // first such base program in catalog order. Base programs that the project removed, placed a library
    // sound on or relocated are not offered; pinned demands, combis and programs of sources with library
    // redirects are not mapped. Without a readable base (no whole-set base, no such source, no PCG
    // location) the map is empty and nothing is read. Several demands may map to one base program.
    //
    // Throws FingerprintError::sourceChanged when the base or a demand's source differs from its recorded
    // fingerprint (before its reading or at the end), SoundEditError for a stored sound edit that does not
    // apply, the errors of reading the files and records, of the sample inventory and bank resolution, of
    // the final source check, and tessaro::Cancelled. A pair that cannot be fingerprinted is passed over.
    static std::unordered_map<UUID, PCGObjectAddress>
    existingTargets(const std::vector<TargetDemand>& demands, const KronosProject& project);
};

} // namespace tessaro
