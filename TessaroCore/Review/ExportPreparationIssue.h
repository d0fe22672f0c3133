#pragma once

#include "Document/ExportRequirement.h"
#include "Document/KronosProject.h"
#include "Document/SourceVersion.h"
#include "PCG/PCGObjectAddress.h"
#include "PCG/TargetDemand.h"
#include "Review/ExportReviewInventory.h"
#include "SampleBanks/SampleBankRoute.h"
#include "Samples/SampleBankIdentity.h"
#include "Support/Error.h"
#include "Support/UUID.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tessaro {

struct ProjectExportAssessment;
struct ProjectPlacementReport;

// One set-list slot whose sound is affected by an export issue: the slot's program, or the program one
// timbre of the slot's combi plays.
struct ExportIssueUse {
    ReviewSlotLink slot;
    UUID sourceID;          // the source version holding the slot's sound
    PCGObjectAddress owner; // the program or combi the slot plays, inside that source
    std::string ownerName;
    PCGObjectAddress program; // the owner itself, or the program of timbre `timbre`
    std::string programName;
    std::optional<std::int64_t> timbre; // combi timbre 0–15; absent for a program owner

    // "<slot UUID>/<timbre or -1>": the row identity in the views.
    std::string id() const;
    bool operator==(const ExportIssueUse&) const = default;
};

// One sample zone of a program that plays a missing multisample.
struct ExportIssueSampleZone {
    UUID sourceID;
    PCGObjectAddress program; // always a program
    std::string programName;
    std::int64_t oscillator = 0; // HD-1: oscillator 0–1; EXi: the EXi slot 0–1
    std::int64_t zone = 0;       // HD-1: zone within the oscillator; EXi: sample reference 0–3
    bool exi = false;

    // "<source UUID>/<program address>/<oscillator>/<zone>".
    std::string id() const;
    bool operator==(const ExportIssueSampleZone&) const = default;
};

// A set-list slot handed to the collection as a place where uses may be found.
struct ExportIssueRoot {
    ReviewSlotLink slot;
    UUID sourceID;
    PCGObjectAddress owner;
    std::vector<TargetDemand> demands; // what the slot's dependency analysis demands for its sound
};

// A requirement that blocks the export, with the slots whose sounds depend on it and, for a missing
// multisample, the zones that play it. Lives in memory only.
struct ExportPreparationIssue {
    ExportRequirement requirement;
    std::vector<ExportIssueUse> uses;
    std::vector<ExportIssueSampleZone> sampleZones;
    // The working project the issue was checked against; set by ExportPreparationBlocked::bound.
    std::optional<KronosProject> checkedProject;

    const std::string& id() const noexcept { return requirement.id; }
    // The SGX-2 piano type of an address "SGX-2/PianoType/<n>"; absent for every other address and when
    // its last part is no decimal integer.
    std::optional<std::int64_t> pianoType() const;
    bool operator==(const ExportPreparationIssue&) const = default;
};

// An export that cannot go on as a standalone set, carrying the issues that block it in the order of the
// assessment's requirements. Its sentence is the heading followed by each distinct requirement detail once.
class ExportPreparationBlocked : public Error {
public:
    explicit ExportPreparationBlocked(std::vector<ExportPreparationIssue> issues);

    const std::vector<ExportPreparationIssue>& issues() const noexcept { return issues_; }

    // The same issues, in the same order, each checked against `project`.
    ExportPreparationBlocked bound(const KronosProject& project) const;

    // One issue per software blocker of `assessment`, in its order, unbound, with the uses found among
    // `roots` and, for a missing multisample, the zones that play it. Merges the roots' demands and
    // collects their sample inventory first; reads each source PCG at most once, and fingerprints every
    // source it read once more at the end. Changes nothing.
    //
    // ProjectError missingSource for a needed source the project lacks or without PCG location;
    // FingerprintError sourceChanged when a source's files differ from its stored fingerprint, when first
    // read or at the end; SoundEditError invalidSettings for two sound edits of a program whose zones are
    // examined, changedSource for one made against other bytes; Cancelled before each requirement. The
    // errors of the services read pass through; nothing partial is returned.
    static std::vector<ExportPreparationIssue> prepare(const ProjectExportAssessment& assessment,
                                                       const ProjectPlacementReport& report,
                                                       const KronosProject& project,
                                                       std::span<const ExportIssueRoot> roots);

    // The bank text under which the export names `bank` of `source`: its canonical id, for sampling RAM
    // the source's own sampling bank, then replaced by the target of the first route of that source
    // starting from it. The sampling bank's errors pass through.
    static std::string sampleZoneBankIdentity(const SampleBankIdentity& bank, const SourceVersion& source,
                                              std::span<const SampleBankRoute> routes);

private:
    std::vector<ExportPreparationIssue> issues_;
};

// A decimal integer as the platform reads one from text: digits with an optional leading sign, nothing
// else, within 64 bits; no value otherwise.
std::optional<std::int64_t> readDecimalInteger(std::string_view text);

// The parts of `text` between "/" characters, empty parts dropped.
std::vector<std::string_view> addressParts(std::string_view text);

} // namespace tessaro
