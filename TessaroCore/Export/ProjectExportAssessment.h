#pragma once

#include "Document/ExportRequirement.h"
#include "Document/SetlistSettingsPolicy.h"
#include "Support/UUID.h"

#include <cstdint>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

namespace tessaro {

struct KronosProject;
struct ProjectPlacementReport;
struct ProjectSamplePackage;

// The verdict on one prepared export: every requirement the plan relies on, verified ones as evidence and
// open ones as blockers, ordered by id. An immutable value, rebuilt whenever the export is prepared again;
// the views below are derived from `requirements` on every call and never fail.
struct ProjectExportAssessment {
    std::vector<ExportRequirement> requirements;

    bool operator==(const ProjectExportAssessment&) const = default;

    // The open requirements, in list order.
    std::vector<ExportRequirement> blockers() const;
    // The open requirements the software can still resolve or must ask about: all but the instrument's.
    std::vector<ExportRequirement> softwareBlockers() const;
    // True when no blocker other than the instrument's is open, also when none is.
    bool canCreateStandaloneSet() const noexcept;
    // The EXs library numbers that open external-bank blockers name through a bank id at the start of
    // their address, each once, ascending. ROM, sampling RAM, user banks and addresses that do not begin
    // with a bank id (piano types) add nothing.
    std::vector<int> unconfirmedEXsNumbers() const;
    // The software blockers grouped for the user, groups ordered by key in code-point order. A dynamic
    // reference goes to "toneAdjust" when its address contains "ToneAdjust", else to "karmaWaveform" when
    // it contains "KARMA", else to "dynamicReferences"; every other blocker to its family's string.
    std::vector<ExportBlockerGroup> blockerGroups() const;

    // Everything an export preparation found, as one assessment. Takes the verified `supportEvidence`
    // (the unverified is not taken over), the target PCG ("project/pcg/project", open with `pcgProblem`
    // as its detail when the PCG could not be prepared), one open "<source>/sampleBank/local" per entry of
    // `sampleProblems`, the transfer plan's requirements (an open "karma" one replaced by the
    // `kgeEvidence` entry of the same source and address), one requirement per sample need of the
    // transfer plan, an open "<source>/source/metadata" per source whose audit is not verified, one
    // "project/setlistSettings/<set-list UUID>" per draft set list (its detail names target set list
    // `startSetlist` + its index) and the always open "project/instrument/KRONOS-X-OS3.2.1". In every step
    // a requirement whose id is already listed is dropped: the first one recorded under an id wins.
    // Sorted by id in code-point order.
    //
    // A sample need on a user bank is verified by an assumed EXs bank of the need's own source whose
    // evidence names the sample, else by exactly one packaged bank of that id holding the number (a stereo
    // need by the bank's resource index, built at most once per bank; a bank whose index cannot be built
    // proves no stereo need). A ROM need is verified up to number 16382; a sampling-RAM need stays open;
    // an EXs need is verified up to 16382 when the review assumes EXs libraries available, or when
    // `targetFingerprint` is present and equals the external library profile's, which lists the library.
    // Reads files only to index packaged stereo banks. Fails only with tessaro::Cancelled.
    static ProjectExportAssessment
    inspect(const KronosProject& project, const ProjectPlacementReport& report,
            const std::vector<ProjectSamplePackage>& samplePackages,
            const std::map<UUID, std::string>& sampleProblems, const std::optional<std::string>& pcgProblem,
            const std::vector<ExportRequirement>& supportEvidence,
            const std::vector<ExportRequirement>& kgeEvidence, SetlistSettingsPolicy setlistSettingsPolicy,
            const std::optional<std::string>& targetFingerprint, std::int64_t startSetlist);
};

// {"requirements": [...]}; the key is required.
void to_json(nlohmann::json& json, const ProjectExportAssessment& assessment);
void from_json(const nlohmann::json& json, ProjectExportAssessment& assessment);

} // namespace tessaro
