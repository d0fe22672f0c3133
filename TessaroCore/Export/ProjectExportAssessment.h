#pragma once

#include "Document/ExportRequirement.h"

#include <nlohmann/json_fwd.hpp>
#include <vector>

namespace tessaro {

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
};

// {"requirements": [...]}; the key is required.
void to_json(nlohmann::json& json, const ProjectExportAssessment& assessment);
void from_json(const nlohmann::json& json, ProjectExportAssessment& assessment);

} // namespace tessaro
