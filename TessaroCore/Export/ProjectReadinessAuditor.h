#pragma once

#include "Dependencies/SlotDependencyReport.h"
#include "Export/ProjectDemandPlan.h"
#include "Project/ProjectStagedFileAuditor.h"
#include "Slots/DraftSourceAuditor.h"
#include "Support/UUID.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

namespace tessaro {

// The readiness of one audited slot: whether its sound could be analysed, how many of the files and
// objects it needs are staged intact in the project, and what blocks it.
struct ProjectReadinessDraft {
    UUID id;
    std::string setlistName;
    std::string slotName;
    std::string sourceFileName;             // "Unbekannte Quelle" when its source has no audit
    std::size_t findingCount = 0;           // 0 when not analysed
    std::size_t requiredCandidateCount = 0; // distinct sound candidates; 0 when not analysed
    std::size_t verifiedCandidateCount = 0; // of those, staged and intact
    std::vector<std::string> blockers;      // distinct, ascending

    std::size_t missingCandidateCount() const noexcept {
        return requiredCandidateCount - verifiedCandidateCount;
    }

    bool operator==(const ProjectReadinessDraft&) const = default;
};

// The working project's readiness as a whole: sources, staged files, one draft per audited slot in
// set-list and slot order, project-wide blockers, each analysed slot's dependency report and the merged
// demand plan. Not stored.
struct ProjectReadinessReport {
    std::vector<DraftSourceAudit> sources;
    StagedFileAuditReport stagedFiles;
    std::vector<ProjectReadinessDraft> drafts;
    std::vector<std::string> globalBlockers;
    std::unordered_map<UUID, SlotDependencyReport> dependencyReports;
    ProjectDemandPlan demandPlan;

    // A complete sound export and an instrument test always remain open.
    bool exportable() const noexcept { return false; }
    std::size_t verifiedSourceCount() const noexcept;
    std::size_t draftProblemCount() const noexcept;
};

namespace ProjectReadinessAuditor {

inline constexpr const char* kUnknownSourceName = "Unbekannte Quelle";
// The global blocker every report holds: only a full export and a test on the instrument settle it.
inline constexpr const char* kAlwaysOpenBlocker = "Vollständiger Klangexport und Instrumenttest fehlen";

// Audits the project at `projectURL` on its export view; `stagingDirectory` is its folder of staged files.
// Reads only. A slot that cannot be analysed (source without an intact audit or PCG path, or a failing
// analysis) gets blockers and no demand-plan entry, so the plan counts it as unanalysed.
//
// Throws the errors of loading, of the export view, of the sound-edit and staged-file checks, of the
// source audit and of the demand plan (conflicting demands); tessaro::Cancelled before each slot, after
// each slot's analysis and from inside it. No partial report is returned.
ProjectReadinessReport audit(const std::filesystem::path& projectURL,
                             const std::filesystem::path& stagingDirectory);

} // namespace ProjectReadinessAuditor

} // namespace tessaro
