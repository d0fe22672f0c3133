#pragma once

#include "Document/ExportRequirement.h"
#include "Document/ExportReviewSettings.h"
#include "Export/ProjectExportAssessment.h"
#include "Review/ExportReviewInventory.h"

#include <cstdint>
#include <vector>

namespace tessaro {

// The review work still open and already done, for the export views. Built from values the caller has;
// reads nothing, never fails.
struct ExportTaskProgress {
    std::int64_t openTone = 0;         // relevant tone cases decided neither disable nor forceDisable
    std::int64_t missingLibraries = 0; // EXs cases missing libraries whose slot is not omitted
    std::int64_t completed = 0;        // tone cases not open, and EXs cases missing libraries but omitted

    // A tone case is relevant unless every one of its slots (at least one) is omitted. The stored choices
    // count as they are: `keep` is open, and decisions that exist only as sound edits are not consulted.
    // EXs cases without missing libraries count nowhere.
    ExportTaskProgress(const ExportReviewInventory& inventory, const ExportReviewSettings& settings);

    std::int64_t open() const noexcept { return openTone + missingLibraries; }

    bool operator==(const ExportTaskProgress&) const = default;
};

// The software blockers of an export assessment in the groups the tasks card presents, each in the
// assessment's order. Never fails.
struct ExportUserGuidance {
    std::vector<ExportRequirement> applicationIssues; // engine, dynamicReferences
    std::vector<ExportRequirement> libraryChoices;    // externalBank
    std::vector<ExportRequirement> sourceIssues;      // source, sampleBank
    std::vector<ExportRequirement> setlistChoices;    // setlistSettings
    std::vector<ExportRequirement> remainingIssues;   // every other blocker, by id

    explicit ExportUserGuidance(const ProjectExportAssessment& assessment);

    bool operator==(const ExportUserGuidance&) const = default;
};

} // namespace tessaro
