#include "EasyExport/EasyExport.h"

#include "Dependencies/DraftDependencyAnalyzer.h"
#include "Dependencies/ExportReviewProjection.h"
#include "Dependencies/TargetDemandCollection.h"
#include "Document/EmptySetTargetError.h"
#include "Document/SlotBatchError.h"
#include "Document/SlotSelection.h"
#include "Export/ProjectExportCoordinator.h"
#include "PCG/ValidatedPCGReads.h"
#include "Project/EmptySetTarget.h"
#include "Project/ProjectRepository.h"
#include "Project/ProjectSourceArchive.h"
#include "Project/ProjectStore.h"
#include "Review/DrumTrackRelease.h"
#include "Services/AnalysisWorkGate.h"
#include "Services/FileHashEvidence.h"
#include "Slots/ProjectSlotBatchEditor.h"
#include "SoundEditing/ProjectCombiEditorSources.h"
#include "SoundEditing/ProjectSoundEditorSources.h"
#include "Support/AtomicFile.h"
#include "Support/Cancellation.h"
#include "Support/Error.h"
#include "Support/Files.h"
#include "Support/RemovedTree.h"
#include "Support/UUID.h"
#include "WholeSet/WholeSetExporter.h"
#include "WholeSet/WholeSetMergePreview.h"

#include <algorithm>
#include <optional>
#include <set>
#include <system_error>

namespace tessaro {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kWorkCopyPrefix = ".easy-";
constexpr TemporaryFolder::Pattern kStagingFolder{".easy-staging-", ""};
// The note inside a run's staging folder that names its work copy.
constexpr std::string_view kWorkCopyNote = ".workcopy";
// The note names one file; a longer one is no note of ours.
constexpr std::size_t kMaximumNoteBytes = 256;

// ".easy-" + an upper-case UUID + ".json": the only names a note may make the sweep remove.
bool isWorkCopyName(const std::string& name) {
    constexpr std::size_t kUUIDLength = 36;
    if (name.size() != kWorkCopyPrefix.size() + kUUIDLength + 5 || !name.starts_with(kWorkCopyPrefix) ||
        !name.ends_with(".json")) {
        return false;
    }
    const std::string id = name.substr(kWorkCopyPrefix.size(), kUUIDLength);
    const std::optional<UUID> parsed = UUID::fromString(id);
    return parsed && parsed->toString() == id;
}

constexpr std::string_view kPassesUsedUp =
    "Die automatische Vorbereitung konnte nicht vollständig abgeschlossen werden. Die übrigen Aufgaben im "
    "Expert Mode prüfen.";

EasyExportAction assumeEXsAction() {
    return {"easy/assumeEXs", EasyExportAction::Kind::assumeEXs, std::nullopt, "EXs", {}, true};
}

// What the run reports for the song slots it took out: one action naming them.
EasyExportAction clearedSongsAction(const std::vector<ProjectSlotBatchEditor::SongSlot>& songs) {
    std::set<std::string> names;
    for (const ProjectSlotBatchEditor::SongSlot& song : songs) {
        names.insert(song.slotName);
    }
    return {"easy/clearSongSlots",
            EasyExportAction::Kind::clearSongSlots,
            std::nullopt,
            "Song",
            {names.begin(), names.end()},
            true};
}

// What the run reports for the drum tracks it switched off: one action naming their programs. The sound of
// the set stays as it was, since those drum tracks never sound there.
EasyExportAction releasedDrumTracksAction(const std::vector<UncarriedDrumTrack>& drumTracks,
                                          const KronosProject& project) {
    const std::vector<std::string> programs = DrumTrackRelease::names(drumTracks, project);
    const std::set<std::string> names(programs.begin(), programs.end());
    return {"easy/releaseDrumTracks",
            EasyExportAction::Kind::releaseDrumTracks,
            std::nullopt,
            "DrumTrack",
            {names.begin(), names.end()},
            false};
}

std::vector<ExportRequirement> requirementsOf(const std::vector<ExportPreparationIssue>& issues) {
    std::vector<ExportRequirement> requirements;
    requirements.reserve(issues.size());
    for (const ExportPreparationIssue& issue : issues) {
        requirements.push_back(issue.requirement);
    }
    return requirements;
}

// The slots of the export view as places where the issues' uses are found, each with what it demands.
std::vector<ExportIssueRoot> issueRoots(const KronosProject& exportView) {
    const DraftDependencyAnalyzer::ProjectAnalysis analysis(exportView);
    std::vector<ExportIssueRoot> roots;
    for (const DraftSetlist& setlist : exportView.analysisSetlists()) {
        for (const PositionedSlot& positioned : setlist.positionedSlots()) {
            const DraftSlot& slot = positioned.slot;
            const std::optional<PCGObjectAddress> owner = SlotSelection::selectedObject(slot.rawSlot);
            if (!owner) {
                continue;
            }
            roots.push_back({ReviewSlotLink{slot.id, setlist.id, setlist.name, positioned.position, slot.name},
                             slot.sourceID, *owner, DraftDependencyAnalyzer::inspect(slot, analysis).demands});
        }
    }
    return roots;
}

// The program and combi places the export view's slots need in a target: their demands merged as the
// planning merges them. A slot whose sound cannot be analysed adds nothing; it is reported by the plan.
struct NeededPlaces {
    std::size_t hd1 = 0;
    std::size_t exi = 0;
    std::size_t combis = 0;
};

NeededPlaces neededPlaces(const KronosProject& project) {
    const KronosProject exportView = ExportReview::projectForExport(project);
    const DraftDependencyAnalyzer::ProjectAnalysis analysis(exportView);
    std::vector<std::vector<TargetDemand>> lists;
    for (const DraftSetlist& setlist : exportView.analysisSetlists()) {
        for (const PositionedSlot& positioned : setlist.positionedSlots()) {
            throwIfCancelled();
            try {
                lists.push_back(DraftDependencyAnalyzer::inspect(positioned.slot, analysis).demands);
            } catch (const Error&) {
                // Counted by the plan once a target is chosen.
            }
        }
    }
    NeededPlaces needed;
    for (const TargetDemand& demand : TargetPlanner::mergeDemands(lists)) {
        if (demand.sourceAddress.kind == PCGObjectKind::combi) {
            ++needed.combis;
        } else if (demand.programEngine == PCGProgramEngine::exi) {
            ++needed.exi;
        } else {
            ++needed.hd1;
        }
    }
    return needed;
}

// One easy export run: the working project and what the passes have done to it so far.
class EasyRun {
public:
    EasyRun(fs::path projectURL, const KronosProject& expected)
        : projectURL_(std::move(projectURL)), expected_(expected), working_(expected) {}

    EasyExportResult run() {
        if (ProjectStore::load(projectURL_) != expected_) {
            throw SlotBatchError::staleProject();
        }
        ProjectSourceArchive::verify(expected_, projectURL_);

        ExportReviewSettings settings = working_.exportReview.value_or(ExportReviewSettings{});
        settings.assumeEXsAvailable = true;
        working_.exportReview = std::move(settings);
        actions_.push_back(assumeEXsAction());

        const fs::path folder = projectURL_.parent_path();
        EasyExport::removeAbandonedWorkFiles(folder);
        // The staging folder holds the run's lock and names its work copy; the work copy goes first.
        const TemporaryFolder staging(folder, kStagingFolder);
        staging_ = staging.path();
        const std::string workCopyName = std::string(kWorkCopyPrefix) + UUID::random().toString() + ".json";
        writeNewFile(
            staging_ / kWorkCopyNote,
            ByteView(reinterpret_cast<const std::uint8_t*>(workCopyName.data()), workCopyName.size()));
        workCopy_ = folder / workCopyName;
        const RemovedTree workCopyRemoval(workCopy_);

        // One operation from the first plan to the last check: planning, collecting the issues, solving
        // them and the final checks read and hash every source once for the whole run. A file whose stamp
        // stayed the same since a pass read it is the file that pass proved; the work copy, written anew
        // for every pass, and any file changed meanwhile are read afresh.
        const FileHashScope hashes;
        const PCGReadScope reads;
        passes();
        return finish();
    }

private:
    void passes() {
        for (int pass = 1; pass <= EasyExport::kMaximumPasses; ++pass) {
            throwIfCancelled();
            std::vector<ExportPreparationIssue> issues;
            try {
                if (plan(issues)) {
                    ready_ = true;
                    return;
                }
            } catch (const ExportPreparationBlocked& blocked) {
                issues = blocked.issues();
            } catch (const Cancelled&) {
                throw;
            } catch (const Error& error) {
                problem_ = error.description();
                return;
            }
            const std::vector<EasyExportAction> geActions = EasyExport::disableMissingGEs(issues, working_);
            if (!geActions.empty()) {
                actions_.insert(actions_.end(), geActions.begin(), geActions.end());
                continue;
            }
            // No export carries a song: its place becomes free, and the next plan sees the rest.
            if (const std::vector<ProjectSlotBatchEditor::SongSlot> songs =
                    ProjectSlotBatchEditor::clearSongSlots(working_);
                !songs.empty()) {
                actions_.push_back(clearedSongsAction(songs));
                continue;
            }
            // A drum track that never sounds in the set need not travel: switched off, the slot stays.
            if (const std::vector<UncarriedDrumTrack> drumTracks =
                    DrumTrackRelease::uncarried(requirementsOf(issues), working_);
                !drumTracks.empty()) {
                actions_.push_back(releasedDrumTracksAction(drumTracks, working_));
                DrumTrackRelease::release(drumTracks, working_);
                continue;
            }
            if (!solve(issues)) {
                problem_ = ExportPreparationBlocked(std::move(issues)).description();
                return;
            }
        }
    }

    // One planning pass: true when the export can be written; the blocking issues otherwise, bound to
    // the working project.
    bool plan(std::vector<ExportPreparationIssue>& issues) {
        if (working_.fullSetBaseSourceID) {
            WholeSetMergePreview::prepare(working_, policy_);
            return true;
        }
        if (!working_.exportSettings || !working_.exportSettings->baseSource.pcgLocationHint) {
            throw EmptySetTargetError::missingSource();
        }
        const ProjectExportSettings& settings = *working_.exportSettings;
        ProjectRepository::writeSnapshot(working_, workCopy_);
        ProjectExportRequest request;
        request.projectURL = workCopy_;
        request.stagingDirectory = staging_;
        request.target = settings.baseSource;
        request.targetURL = *settings.baseSource.pcgLocationHint;
        request.availableAddresses = settings.availableAddresses;
        request.startSetlist = settings.startSetlist;
        request.setlistSettingsPolicy = SetlistSettingsPolicy::preserveBase;
        request.secondaryAddresses = settings.secondaryAddresses;
        request.drumPatternTargets = settings.drumPatternTargets;
        request.geTargets = {settings.geTargets.begin(), settings.geTargets.end()};
        request.karmaWaveformPolicy = policy_;
        const ProjectExportPlan plan = ProjectExportCoordinator::prepare(request);
        if (plan.assessment.canCreateStandaloneSet()) {
            return true;
        }
        const KronosProject exportView = ExportReview::projectForExport(working_);
        const std::vector<ExportIssueRoot> roots = issueRoots(exportView);
        issues = ExportPreparationBlocked(
                     ExportPreparationBlocked::prepare(plan.assessment, plan.placement, exportView, roots))
                     .bound(working_)
                     .issues();
        return false;
    }

    // The automatic choice for the issues applied to the working project; false when it changed nothing.
    bool solve(const std::vector<ExportPreparationIssue>& issues) {
        const bool toneAdjust = std::ranges::any_of(issues, [](const ExportPreparationIssue& issue) {
            return issue.requirement.address.find("ToneAdjust") != std::string::npos;
        });
        const std::vector<ToneReviewCase> controllers =
            toneAdjust ? ExportReviewInventory::controllerCases(working_) : std::vector<ToneReviewCase>{};
        const EasyExportBatch batch = EasyExport::choose(issues, controllers, working_, policy_);
        KronosProject next = ExportIssueResolution::preparingBatch(batch.decisions, {}, std::nullopt,
                                                                   batch.settings, working_);
        actions_.insert(actions_.end(), batch.actions.begin(), batch.actions.end());
        if (next == working_ && batch.policy == policy_) {
            return false;
        }
        working_ = std::move(next);
        policy_ = batch.policy;
        return true;
    }

    EasyExportResult finish() {
        if (!ready_ && !problem_) {
            problem_ = std::string(kPassesUsedUp);
        }
        ExportReviewSettings& review = working_.exportReview.value();
        std::vector<EasyExportAction> stored = review.easyActions.value_or(std::vector<EasyExportAction>{});
        EasyExport::appendReplacingIDs(stored, actions_);
        review.easyActions = std::move(stored);

        working_.validate();
        ProjectSoundEditor::verify(working_);
        ProjectCombiEditor::verify(working_);
        throwIfCancelled();
        ProjectSourceArchive::verify(expected_, projectURL_);
        if (working_ != expected_) {
            ProjectRepository::replace(working_, projectURL_, expected_);
        }

        EasyExportResult result;
        result.project = working_;
        result.policy = policy_;
        EasyExport::appendReplacingIDs(result.actions, actions_);
        result.ready = ready_;
        result.problem = ready_ ? std::nullopt : problem_;
        return result;
    }

    fs::path projectURL_;
    const KronosProject& expected_;
    KronosProject working_;
    KarmaWaveformPolicy policy_ = KarmaWaveformPolicy::preserve();
    std::vector<EasyExportAction> actions_;
    fs::path workCopy_;
    fs::path staging_;
    bool ready_ = false;
    std::optional<std::string> problem_;
};

} // namespace

namespace EasyExport {

KronosProject prepareEmptyTarget(const fs::path& projectURL) {
    const KronosProject archived =
        ProjectSourceArchive::captureAll(projectURL, WholeSetExporter::exportWriters().exportFolders);
    try {
        return EmptySetTarget::prepare(projectURL);
    } catch (const EmptySetTargetError& error) {
        if (error.errorCase() != EmptySetTargetError::Case::unsupportedTemplate) {
            throw;
        }
        NeededPlaces needed;
        try {
            needed = neededPlaces(archived);
        } catch (const Error&) {
            throw error; // without the counts, the sentence of the base alone
        }
        throw EmptySetTargetError::unsupportedTemplateWithWayOut(needed.hd1, needed.exi, needed.combis);
    }
}

std::size_t removeAbandonedWorkFiles(const fs::path& projectFolder) noexcept {
    return TemporaryFolder::removeAbandoned(projectFolder, kStagingFolder, [&](const fs::path& staging) {
        const Bytes note = readWholeFile(staging / kWorkCopyNote, kMaximumNoteBytes);
        const std::string name(note.begin(), note.end());
        if (isWorkCopyName(name)) {
            std::error_code ignored;
            fs::remove(projectFolder / name, ignored);
        }
    });
}

EasyExportResult resolve(const fs::path& projectURL, const KronosProject& expected) {
    return AnalysisWorkGate::perform([&] { return EasyRun(projectURL, expected).run(); });
}

KronosProject clearEXsAssumption(const fs::path& projectURL, const KronosProject& expected) {
    if (ProjectStore::load(projectURL) != expected) {
        throw SlotBatchError::staleProject();
    }
    if (!expected.exportReview || expected.exportReview->assumeEXsAvailable != true) {
        return expected;
    }
    KronosProject project = expected;
    ExportReviewSettings& review = *project.exportReview;
    review.assumeEXsAvailable.reset();
    if (review.easyActions) {
        std::erase_if(*review.easyActions, [](const EasyExportAction& action) {
            return action.kind == EasyExportAction::Kind::assumeEXs;
        });
    }
    ProjectRepository::replace(project, projectURL, expected);
    return project;
}

} // namespace EasyExport

} // namespace tessaro
