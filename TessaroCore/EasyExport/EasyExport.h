#pragma once

#include "Document/ExportReviewSettings.h"
#include "Document/KronosProject.h"
#include "Export/KarmaWaveformPolicy.h"
#include "Review/ExportIssueResolution.h"
#include "Review/ExportPreparationIssue.h"
#include "Review/ExportReviewInventory.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tessaro {

// What one pass of the easy export decided for its blocking issues: the review settings to store (tone
// choices, omitted slots and automatic tone ids updated, the EXs assumption and the stored easy actions
// passed through), at most one decision per issue, the KARMA waveform policy to plan with next and the
// actions to report, in the order they were made. Never stored.
struct EasyExportBatch {
    ExportReviewSettings settings;
    std::vector<ExportIssueDecision> decisions;
    KarmaWaveformPolicy policy = KarmaWaveformPolicy::preserve();
    std::vector<EasyExportAction> actions;

    bool operator==(const EasyExportBatch&) const = default;
};

// The end of one easy export run, handed to the window and never stored.
struct EasyExportResult {
    KronosProject project; // as committed, or the expected project when nothing changed
    KarmaWaveformPolicy policy = KarmaWaveformPolicy::preserve(); // the export is written with it
    std::vector<EasyExportAction> actions;                         // of this run, one per id
    bool ready = false;                  // the last planning pass found nothing that blocks the export
    std::optional<std::string> problem; // why the run stopped short; absent when ready

    bool operator==(const EasyExportResult&) const = default;
};

// The easy export: the blockers of an export solved without asking the user. Missing sounds may be muted
// or left out, missing user KARMA GEs switched off, and every EXs library is taken as installed.
namespace EasyExport {

// The most planning passes one run makes; each pass is a full export planning.
inline constexpr int kMaximumPasses = 16;

// The automatic solutions for the blocking issues of one planning pass, taken in order: KARMA waveform
// changes switched off for "/KARMA" dynamic references (one action per batch, none when `policy` already
// omits them); Tone Adjust assignments of the matching `controllers` disabled (or force-disabled when
// that may change the sound); the sample zones, timbres or slots of additions switched off or left out;
// and otherwise every slot of a non-base source that depends on the issue omitted. Issues of the whole-set
// base, without source, or about the source, its PCG, set-list settings or the instrument are left alone.
// Reads the source PCGs only to find which slots depend on an issue without uses; a failing dependency
// check counts as no dependency. Never fails.
EasyExportBatch choose(const std::vector<ExportPreparationIssue>& issues,
                       const std::vector<ToneReviewCase>& controllers, const KronosProject& project,
                       KarmaWaveformPolicy policy);

// For each blocking "GE/<n>" issue of family karma with a user GE (2048–3583) of a source other than the
// whole-set base: every combi, and every program some slot plays directly, of that source that the
// project's slots need and whose editable "· GE Number" parameters hold n gets a sound edit with KARMA and
// its latch off and those parameters 0; one `disableMissingGE` action per edited sound, in order. Changes
// only `project`'s sound edits. Library aliases are passed over.
//
// SoundEditError invalidSettings for two stored edits of one sound, changedSource for an edit made
// against other source bytes; the errors of the dependency analysis, the demand merge, reading the
// record and validating the new edit pass through. The caller abandons the project on failure.
std::vector<EasyExportAction> disableMissingGEs(const std::vector<ExportPreparationIssue>& issues,
                                                KronosProject& project);

// The whole easy export of the project at `projectURL` ("project.json"), in the analysis gate: EXs taken as
// available, up to kMaximumPasses planning passes (the export planning on a work copy ".easy-<UUID>.json"
// with the staging folder ".easy-staging-<UUID>" beside the project file, or the merge preview of a
// whole-set project, which never writes the work copy), after each blocked one the missing-GE fix, else
// the song slots taken out (ProjectSlotBatchEditor::clearSongSlots, one `clearSongSlots` action naming
// them), else the drum tracks the export cannot carry switched off (DrumTrackRelease, one
// `releaseDrumTracks` action naming their programs), else the automatic choice; then the checks and one
// compare-and-replace commit, only when the project changed. Both work files are removed on every way out.
// The staging folder is made at the start of every run, a locked TemporaryFolder that names the run's work
// copy, so that what a killed run left is told from a live run's files: the next run of the project or the
// next start clears it (removeAbandonedWorkFiles). A planning failure, an unsolvable pass or the pass limit
// end the run not ready with a problem text; what was solved until then is stored all the same.
//
// SlotBatchError staleProject when the stored project is not `expected`, before anything is written;
// ProjectRepositoryError changedProject when it changed before the commit; tessaro::Cancelled; the errors
// of the source archive check (at the start and the end), the missing-GE fix, the tone inventory, applying
// a batch, the project validation and the sound and combi edit checks.
EasyExportResult resolve(const std::filesystem::path& projectURL, const KronosProject& expected);

// The new empty target of a project that has none yet, as the easy export starts: every source archived
// into the project (ProjectSourceArchive::captureAll), then the base built and stored with its export
// settings (EmptySetTarget::prepare); returns the project as stored then. When the sources hold no template
// records for the base, EmptySetTargetError unsupportedTemplate tells the way out: an existing target PCG
// with the program and combi places released that the project's slots need (counted from their merged
// demands as the export would plan them). The other errors of both steps pass through.
KronosProject prepareEmptyTarget(const std::filesystem::path& projectURL);

// Removes the work files of easy export runs in `projectFolder` that were killed: every staging folder
// ".easy-staging-<UUID>" whose lock no live process holds, with the work copy ".easy-<UUID>.json" it names.
// Returns how many runs' files were removed; best effort, never fails.
std::size_t removeAbandonedWorkFiles(const std::filesystem::path& projectFolder) noexcept;

// Takes the EXs assumption back (the expert mode does not assume): `assumeEXsAvailable` absent and the
// stored `assumeEXs` actions removed, committed against `expected`. A project that does not assume EXs is
// returned as it is, writing nothing. SlotBatchError staleProject when the stored project is not
// `expected`; the errors of loading and of the commit.
KronosProject clearEXsAssumption(const std::filesystem::path& projectURL, const KronosProject& expected);

// `actions` made unique by id: a later action replaces an earlier one with its id and takes its place at
// the end.
void appendReplacingIDs(std::vector<EasyExportAction>& into, const std::vector<EasyExportAction>& actions);

} // namespace EasyExport

} // namespace tessaro
