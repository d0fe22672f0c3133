#pragma once

#include "Document/ExportReviewSettings.h"
#include "Document/ExternalLibraryProfile.h"
#include "Document/KronosProject.h"
#include "Review/ExportPreparationIssue.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <vector>

namespace tessaro {

// How one export issue is resolved: combi timbres of the uses muted or switched off, the uses' slots left
// out of the export, or the issue's sample zones switched off in their programs.
enum class ExportIssueAction { mute, off, omit, sampleZonesOff };

struct ExportIssueDecision {
    ExportPreparationIssue issue;
    ExportIssueAction action = ExportIssueAction::omit;

    bool operator==(const ExportIssueDecision&) const = default;
};

// Records resolutions of export issues in the project as stored edits that every later reading applies.
namespace ExportIssueResolution {

// Whether an issue of this requirement can be resolved by a decision: sample-bank and external-bank
// issues, and dynamic references that name a "ToneAdjust" control.
bool resolvable(const ExportRequirement& requirement);

// The project that results from `expected` with `reviewSettings` stored, each decision applied in order,
// then `libraryProfile` and `pianoConfirmations` recorded for the target set; checked as a whole. Reads
// the sources, writes nothing. Every decision is checked against `expected`, so two decisions on one combi
// timbre merge into one edit.
//
// A decision: `mute` and `off` write one combi timbre edit per timbre its uses name, `omit` adds the uses'
// slots to the omitted slots, `sampleZonesOff` adds the zones to the disabled zones of one sound edit per
// program. SlotBatchError staleProject for an issue not checked against `expected`, a use whose source,
// slot or timbre no longer is as the issue says, or a use with a timbre on a program; CombiEditError
// invalidEdit for an issue of a family that cannot be resolved, without uses, with a use of the whole-set
// base, or `mute`/`off` without a use that carries a timbre; SoundEditError invalidSettings for
// `sampleZonesOff` without zones or with a zone that does not fit its program; ProjectError missingSource
// for a zone of the base or of a source without PCG; FingerprintError sourceChanged when a source changed,
// at its first use or at the end of the decision.
//
// CombiEditError invalidEdit for two decisions of one issue; SoundEditError invalidSettings for a profile
// or piano confirmations without a target source or a piano type outside 0…255; SlotBatchError
// staleProject for a profile of another target set. The errors of the review settings, the decisions, the
// profile's validation and the final checks of the project and its sound and combi edits pass through.
KronosProject preparingBatch(const std::vector<ExportIssueDecision>& decisions,
                             const std::map<std::int64_t, bool>& pianoConfirmations,
                             const std::optional<ExternalLibraryProfile>& libraryProfile,
                             const std::optional<ExportReviewSettings>& reviewSettings,
                             const KronosProject& expected);

// preparingBatch in the analysis gate against the project at `projectURL`, committed with one
// compare-and-replace: everything staged is stored, or nothing. A batch that stages nothing, or changes
// nothing, writes nothing.
//
// SlotBatchError staleProject when the stored project is not `expected` before the work or, for a batch
// that changes nothing, after it; ProjectRepositoryError changedProject when it changed just before the
// write; Cancelled before writing; the errors of loading, preparingBatch and the commit.
void applyBatch(const std::vector<ExportIssueDecision>& decisions,
                const std::map<std::int64_t, bool>& pianoConfirmations,
                const std::optional<ExternalLibraryProfile>& libraryProfile,
                const std::optional<ExportReviewSettings>& reviewSettings, const KronosProject& expected,
                const std::filesystem::path& projectURL);

// applyBatch with the one decision (`issue`, `action`) and nothing else staged.
void apply(const ExportPreparationIssue& issue, ExportIssueAction action, const KronosProject& expected,
           const std::filesystem::path& projectURL);

} // namespace ExportIssueResolution

} // namespace tessaro
