/*
 * Takes a project from typed target settings to a written set folder and tells its observers about
 * each step. The setters store a value, announce it and drop the results it makes stale; the key
 * from automaticAllocationInputsKey lets a finished background task see whether its inputs still
 * hold. An expert export runs in order: automaticallyPrepareExport or a direct call starts
 * prepareProjectExport, applyPreparation takes over the plan and the reloaded project and has the
 * sample summary made, finishPreparation publishes the result, and choosePackageDestination leads
 * to writePackage. Work on files runs in tasks that get copies of their inputs, while their
 * completion handlers update the members. A change of the project arrives in
 * projectMayHaveChanged, which decides whether the plan survives it.
 */
#include "Tessaro/Export/ExportWorkflow.h"

#include "CompactExport/CompactExportRecords.h"
#include "CompactExport/CompactInstrumentExporter.h"
#include "CompactExport/InstrumentDelivery.h"
#include "CompactExport/SamplingModeExport.h"
#include "CompactExport/SingleBankSetExporter.h"
#include "EasyExport/EasyExport.h"
#include "Export/ExportLeftovers.h"
#include "Export/ProjectExportCoordinator.h"
#include "Export/ProjectSlotPreparation.h"
#include "PCG/PCGBankInventory.h"
#include "Project/ProjectRepository.h"
#include "Project/ProjectSourceArchive.h"
#include "Project/ProjectStore.h"
#include "Review/ExportPreparationIssue.h"
#include "Review/ExportTaskProgress.h"
#include "Support/AtomicFile.h"
#include "Support/JSONCoding.h"
#include "Support/Text.h"
#include "Target/SecondaryTargetAllowlist.h"
#include "Target/TargetAllowlist.h"
#include "Tessaro/Common/ErrorDescription.h"
#include "Tessaro/Export/LocalPlacementPreferences.h"
#include "WholeSet/WholeSetExporter.h"
#include "WholeSet/WholeSetMergePlan.h"

#include <QPointer>
#include <QStringList>
#include <algorithm>
#include <array>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <nlohmann/json.hpp>
#include <set>

namespace tessaro::app {

namespace {

namespace fs = std::filesystem;

// These names identify the background jobs at the task runner and the project session.
// cancelExportTasks stops four of them by name (placement, preparation, summary and package
// write), so a job started under a different key would no longer be reached there.
const QString kPreparationKey = QStringLiteral("exportPreparation");
const QString kSummaryKey = QStringLiteral("compactExportSummary");
const QString kPlacementKey = QStringLiteral("placementPlanning");
const QString kWriteKey = QStringLiteral("packageWrite");
const QString kSwitchKey = QStringLiteral("switchTargetMode");
const QString kProfileKey = QStringLiteral("saveHardwareProfile");
const QString kSweepKey = QStringLiteral("sweepExportLeftovers");
const QString kSongsKey = QStringLiteral("clearSongSlots");
const QString kDrumTracksKey = QStringLiteral("releaseDrumTracks");
const QString kTargetBanksKey = QStringLiteral("targetProgramBanks");

// What killed work on the project at `projectURL` left that no live process holds: in the project the
// unfinished writes of its document, the working folders of its captures, its unfinished reports, compact
// records and easy-export work files; the merges' scratch folders; and the hidden temporaries of every
// export writer in the export folders the project remembers. Returns those export folders where something
// was removed.
std::vector<fs::path> sweepLeftovers(const fs::path& projectURL) {
    // The leftovers are looked for around the project document: its folder is the starting point
    // for captures, reports, compact records and work files, while the document's own unfinished
    // writes are found from its full path.
    const fs::path folder = projectURL.parent_path();
    TemporarySibling::removeAbandoned(projectURL);
    ProjectSourceArchive::removeAbandonedCaptures(folder);
    InstrumentDelivery::removeAbandonedReports(folder);
    PendingCompactRecord::removeAbandoned(folder / CompactInstrumentExporter::kRecordFolder);
    EasyExport::removeAbandonedWorkFiles(folder);
    WholeSetMergePlan::removeAbandonedScratch();
    // One suffix for each export writer that builds its output under a temporary name. The sweep
    // of the export folders gets just this list, so a writer with a new suffix needs an entry
    // here, and the array size has to grow with it.
    static constexpr std::array<std::string_view, 6> kTemporaries{
        InstrumentDelivery::kTemporarySuffix,       CompactInstrumentExporter::kTemporarySuffix,
        SamplingModeExport::kStagingSuffix,         SingleBankSetExporter::kStagingSuffix,
        ProjectExportCoordinator::kTemporarySuffix, WholeSetExporter::kStagingSuffix};
    return ExportLeftovers::sweepExportFolders(projectURL, kTemporaries);
}

// Shown when a preparation ends for settings that no longer hold: either the inputs key differs as
// the plan arrives, or the plan has gone stale by the time its sample summary is ready.
const QString kSettingsChanged =
    QStringLiteral("Zieleinstellungen geändert. Bitte Exportvoraussetzungen erneut prüfen.");
const QString kPreparing = QStringLiteral("Klänge und benötigte Samples werden zusammengestellt …");
constexpr std::int64_t kLastSetlist = 127;

// The folder "data" beside the project document, used as staging directory by both the placement
// preview and the full preparation. For ".../Live/project.json" it is ".../Live/data".
fs::path stagingFolder(const fs::path& projectURL) {
    return projectURL.parent_path() / "data";
}

// The start set list as typed: blanks around it, an optional sign, decimal digits, 0–127. Empty only
// when `optional`; every other fault is the range error.
std::optional<std::int64_t> startSetlist(const QString& typed, bool optional) {
    const std::string text = trimmedSpaces(typed.toStdString());
    if (text.empty() && optional) {
        return std::nullopt;
    }
    // A view into `text`, so that the sign can be cut off without a copy. `text` has to stay alive
    // and unchanged while `digits` is in use.
    std::string_view digits = text;
    bool negative = false;
    // The sign is taken off here and applied after the digits are read. "+5" gives 5, "-0" gives 0
    // and passes, and "-3" becomes -3 and ends in the range error below.
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    const std::optional<std::int64_t> number = decimalNumber(digits);
    if (!number) {
        // Unreadable digits raise the same error as a number outside 0–127, so the caller has one
        // message for a faulty start set list.
        throw ProjectSlotPlanError::invalidRange();
    }
    const std::int64_t value = negative ? -*number : *number;
    if (value < 0 || value > kLastSetlist) {
        throw ProjectSlotPlanError::invalidRange();
    }
    return value;
}

// One row of released numbers: "U-FF:100-127" or "U-F:120".
struct Run {
    // The bank label that stands before the colon. A run covers numbers of this one label, from
    // `first` to `last` with both ends included; a single number has both equal.
    std::string label;
    std::int64_t first = 0;
    std::int64_t last = 0;
};

// Consecutive numbers of one label, in the order given, as rows joined by ", ". Nothing is sorted, so a
// text parses back to exactly the stored order.
std::string runText(const std::vector<std::pair<std::string, std::int64_t>>& entries) {
    // Collects the finished rows while `current` holds the run still growing. U-FF 100, 101, 102
    // followed by U-F 120 gives "U-FF:100-102, U-F:120"; an empty list gives an empty text.
    std::vector<std::string> rows;
    std::optional<Run> current;
    // Writes a finished run as a row, with at least three digits for a number: 7 alone becomes
    // "007", 7 to 9 become "007-009".
    const auto close = [&rows](const Run& run) {
        rows.push_back(run.first == run.last
                           ? fmt::format("{}:{:03d}", run.label, run.first)
                           : fmt::format("{}:{:03d}-{:03d}", run.label, run.first, run.last));
    };
    for (const auto& [label, number] : entries) {
        // A run grows only by the direct successor under the same label. A repeated number or a
        // falling order therefore starts a new row: 5, 5 gives two rows and 7, 6 does too, which
        // keeps the given order and the duplicates.
        if (current && current->label == label && number == current->last + 1) {
            current->last = number;
            continue;
        }
        if (current) {
            close(*current);
        }
        current = Run{label, number, number};
    }
    // The loop closes a run when the next one begins, so the last run is still open here and would
    // be missing from the text without this step.
    if (current) {
        close(*current);
    }
    return fmt::format("{}", fmt::join(rows, ", "));
}

// Turns stored addresses of one kind back into the text of its release field. Addresses of the
// other kind, addresses that are no supported target and banks without a label are left out, so
// the text may name fewer places than the settings hold.
std::string addressText(const std::vector<PCGObjectAddress>& addresses, PCGObjectKind kind) {
    std::vector<std::pair<std::string, std::int64_t>> entries;
    for (const PCGObjectAddress& address : addresses) {
        if (address.kind != kind || !address.isSupportedTarget()) {
            continue;
        }
        if (const std::optional<std::string_view> label = TargetAllowlist::bankLabel(kind, address.bankID)) {
            entries.emplace_back(std::string(*label), address.index);
        }
    }
    return runText(entries);
}

// The counterpart of addressText for wave sequences and drum kits, which share one stored list and
// are told apart by `kind`.
std::string secondaryText(const std::vector<PCGSecondaryAddress>& addresses, PCGSecondaryKind kind) {
    const std::span<const std::string_view> labels = TargetAllowlist::programBankLabels();
    std::vector<std::pair<std::string, std::int64_t>> entries;
    for (const PCGSecondaryAddress& address : addresses) {
        // Banks count from 1 here while the labels count from 0: bank 1 takes labels[0]. Bank 0 is
        // skipped, because bank - 1 would otherwise point before the first label.
        if (address.kind == kind && address.bank >= 1 && address.valid()) {
            entries.emplace_back(std::string(labels[static_cast<std::size_t>(address.bank - 1)]),
                                 address.index);
        }
    }
    return runText(entries);
}

// Splits a running GE number into bank letter and place within the bank. With offset = number -
// kFirstGENumber, the offset kGEsPerBank + 3 gives 'A' + 1 and the remainder 3, written as
// "U-B:003".
std::string geText(const std::vector<std::int64_t>& numbers) {
    using namespace SecondaryTargetAllowlist;
    std::vector<std::pair<std::string, std::int64_t>> entries;
    for (const std::int64_t number : numbers) {
        const std::int64_t offset = number - kFirstGENumber;
        // Numbers below the first GE or beyond the last bank are dropped without an error; without
        // this test they would yield a letter that belongs to no bank or a negative place.
        if (offset < 0 || offset >= kGEBankCount * kGEsPerBank) {
            continue;
        }
        entries.emplace_back(std::string("U-") + static_cast<char>('A' + offset / kGEsPerBank),
                             offset % kGEsPerBank);
    }
    return runText(entries);
}

// The parts of two projects whose change makes the piano types found for the target stale.
bool exportInputsDiffer(const KronosProject* old, const KronosProject* now) {
    // A project appearing or disappearing counts as a difference. After this test both pointers
    // are null or both are set, so the next test needs to look at `old` alone.
    if ((old != nullptr) != (now != nullptr)) {
        return true;
    }
    // The same shared object cannot differ from itself, which spares the comparison of its large
    // lists.
    if (old == nullptr || old == now) {
        return false;
    }
    // Just these parts count. A change of externalLibraryProfile or emptyTarget, for example, is
    // not a difference here and does not by itself make projectMayHaveChanged forget the piano
    // types. A new project field that influences which piano types are needed has to join this
    // list.
    return old->sources != now->sources || old->draftSetlists != now->draftSetlists ||
           old->soundEdits != now->soundEdits || old->combiEdits != now->combiEdits ||
           old->resources != now->resources || old->dependencies != now->dependencies ||
           old->roots != now->roots || old->exportSettings != now->exportSettings;
}

// The id as an optional, so that two absent projects compare equal and an absent one differs from
// a loaded one. projectMayHaveChanged relies on this to recognise a project being opened or
// closed.
std::optional<UUID> identity(const KronosProject* project) {
    return project != nullptr ? std::optional<UUID>(project->id) : std::nullopt;
}

// The piano types the requirements name ("SGX-2/PianoType/<n>"), ascending and once each.
std::vector<std::int64_t> pianoTypes(const ProjectExportAssessment& assessment) {
    // The set does the sorting and removes repeats: requirements for the types 4, 2 and 4 come out
    // as 2, 4.
    std::set<std::int64_t> types;
    for (const ExportRequirement& requirement : assessment.requirements) {
        if (!requirement.address.starts_with("SGX-2/PianoType/")) {
            continue;
        }
        // The number is read by the issue type's own pianoType(), for which the requirement is
        // wrapped in a temporary issue with its other parts empty. A requirement without a
        // readable number is passed over.
        if (const std::optional<std::int64_t> type =
                ExportPreparationIssue{requirement, {}, {}, {}}.pianoType()) {
            types.insert(*type);
        }
    }
    return {types.begin(), types.end()};
}

// The spelling of a busy flag inside exportAutoCheckKey. The words need to be stable and distinct,
// since keys are compared as text.
QString flagWord(bool flag) {
    return flag ? QStringLiteral("true") : QStringLiteral("false");
}

// Blank: nothing but spaces, tabs and line breaks. A start set list or release of "\n" names nothing.
bool blank(const QString& typed) {
    return trimmedWhitespaceAndNewlines(typed.toStdString()).empty();
}

} // namespace

QString toString(ExportExperience experience) {
    return experience == ExportExperience::easy ? QStringLiteral("easy") : QStringLiteral("expert");
}

// Names the announcement that belongs to a text field; setText sends it after a change. The switch
// has no default, so a compiler that warns about unhandled enumerators can point to a new field
// here. The return after it serves values outside the enumeration.
ExportField fieldOf(ExportText field) {
    switch (field) {
    case ExportText::programs:
        return ExportField::allowedPrograms;
    case ExportText::combis:
        return ExportField::allowedCombis;
    case ExportText::waveSequences:
        return ExportField::allowedWaveSequences;
    case ExportText::drumKits:
        return ExportField::allowedDrumKits;
    case ExportText::drumPatterns:
        return ExportField::allowedDrumPatterns;
    case ExportText::startSetlist:
        return ExportField::slotStartSetlist;
    case ExportText::ges:
        return ExportField::allowedGEs;
    }
    return ExportField::allowedPrograms;
}

// Says whether a field holds staged decisions. The five fields are the ones hasPendingDecisions
// looks at, so a further kind of staged decision belongs in both places.
bool decidesPendingDecisions(ExportField field) {
    return field == ExportField::pendingKarmaPolicy || field == ExportField::pendingIssueActions ||
           field == ExportField::pendingPianoConfirmations || field == ExportField::pendingLibraryProfile ||
           field == ExportField::pendingReviewSettings;
}

ExportWorkflow::ExportWorkflow(TaskRunner& tasks, ProjectSession& project, ProjectChecks& checks,
                               AppSettings& settings, QObject* parent)
    : QObject(parent), tasks_(tasks), project_(project), checks_(checks), settings_(settings) {
    // The state at construction is the base for the first comparison in projectMayHaveChanged.
    // Without it, the first change signal would treat an already open project as newly opened.
    lastProject_ = project_.sharedProject();
    lastProjectURL_ = project_.projectURL();
    connect(&project_, &ProjectSession::projectChanged, this, &ExportWorkflow::projectMayHaveChanged);
    connect(&project_, &ProjectSession::historyRestored, this, &ExportWorkflow::restoreExportControls);
    // An activated working set starts from empty inputs, and its stored settings come in
    // afterwards. The order matters: forgetting after the restore would wipe the texts and the
    // target just filled in.
    connect(&project_, &ProjectSession::workingSetActivated, this, [this] {
        forgetPlacementInputs();
        checks_.clearProjectReadiness();
        restoreExportControls();
    });
    // A cleared set has no export settings to restore.
    connect(&project_, &ProjectSession::workingSetCleared, this, &ExportWorkflow::forgetPlacementInputs);
    // What the whole-project audit finds may make the prepared export wrong: it is prepared again.
    connect(&checks_, &ProjectChecks::wholeProjectAuditStarted, this, [this] { setExportPlan(nullptr); });
    // The first project of the window: what killed exports left beside their destinations and in the
    // project goes now.
    connect(&project_, &ProjectSession::draftProjectLoaded, this, &ExportWorkflow::sweepExportLeftovers);
}

// Empties target, preview, plan, piano types and release texts. It goes through the setters so
// that observers hear of the changes and dependent results, such as the program banks of the
// target, follow.
void ExportWorkflow::forgetPlacementInputs() {
    setPlacementTarget(std::nullopt);
    setPlacementReport(nullptr);
    setExportPlan(nullptr);
    pianoRequirements_.clear();
    for (const ExportText field : kExportTexts) {
        setText(field, QString());
    }
    setPreserveBaseSetlistSettings(false);
}

void ExportWorkflow::setText(ExportText field, const QString& text) {
    // The enumerator's value is the index into texts_, so the enumeration and the size of the
    // array have to fit together.
    QString& stored = texts_[static_cast<std::size_t>(field)];
    // An unchanged text ends here and keeps the plan. This lets the restore functions write values
    // that are already present without forcing a new preparation.
    if (stored == text) {
        return;
    }
    // Stored before it is announced, because an observer that reads text() in answer to the signal
    // has to find the new value.
    stored = text;
    notify(fieldOf(field));
    // The GEs kept in place do not take part in the placement, so its preview stays.
    clearPlanAndReport(field != ExportText::ges);
}

// Selects the target by source id. A different target makes the plan and the placement preview
// meaningless, and its program banks have to be read from another file; selecting the same id
// again does none of this.
void ExportWorkflow::setPlacementTarget(const std::optional<UUID>& target) {
    if (placementTarget_ == target) {
        return;
    }
    placementTarget_ = target;
    notify(ExportField::placementTarget);
    clearPlanAndReport(true);
    refreshTargetProgramBanks();
}

// Keeps the list of the target's program banks in step with the selected file. The file is read in
// a quiet background task, and targetBanksFile_ records which file the list is meant for.
void ExportWorkflow::refreshTargetProgramBanks() {
    const std::optional<SourceVersion> target = selectedTargetSource();
    const std::optional<std::string> file = target ? target->pcgLocationHint : std::nullopt;
    // Compared by path: projectMayHaveChanged calls this function after the project changes it
    // acts on, and an unchanged target file then costs no further read. Two absent files are equal
    // as well.
    if (file == targetBanksFile_) {
        return;
    }
    // Recorded before the task starts, since the completion handler compares against it. The old
    // list goes at once, so the banks of the previous target are not shown for the new one while
    // the file is being read.
    targetBanksFile_ = file;
    assign(ExportField::targetProgramBanks, targetBanks_, std::vector<TargetProgramBank>{});
    if (!file) {
        return;
    }
    tasks_.runQuietly<std::vector<TargetProgramBank>>(
        kTargetBanksKey,
        [path = fs::path(*file)] {
            std::vector<TargetProgramBank> banks;
            for (const auto& [bankID, engine] : PCGBankInventory::read(path).programs) {
                // Index 0 merely stands for the bank: the address is built to ask whether the bank
                // is a supported target, and the remaining banks of the file are left out.
                if (PCGObjectAddress{PCGObjectKind::program, bankID, 0}.isSupportedTarget()) {
                    banks.push_back({bankID, engine});
                }
            }
            std::ranges::sort(banks, {}, &TargetProgramBank::bankID);
            return banks;
        },
        [this, file](TaskOutcome<std::vector<TargetProgramBank>> outcome) {
            // A slow read may end after the target has moved on to another file, and its banks are
            // then dropped. When the read fails, the list stays empty, as it was left above.
            if (targetBanksFile_ == file && outcome.value) {
                assign(ExportField::targetProgramBanks, targetBanks_, std::move(*outcome.value));
            }
        });
}

// Whether the set list settings of the target's base are kept. planProjectPlacement does not put
// this switch into its request, so the placement preview stays and just the plan is dropped.
void ExportWorkflow::setPreserveBaseSetlistSettings(bool preserve) {
    if (preserveBaseSetlistSettings_ == preserve) {
        return;
    }
    preserveBaseSetlistSettings_ = preserve;
    notify(ExportField::preserveBaseSetlistSettings);
    clearPlanAndReport(false);
}

void ExportWorkflow::setExportKarmaWaveformPolicy(const KarmaWaveformPolicy& policy) {
    if (karmaWaveformPolicy_ == policy) {
        return;
    }
    karmaWaveformPolicy_ = policy;
    // With the sheet closed the plan stays in place. canExportSet refuses it as long as its policy
    // differs from the chosen one, so a change there and back leaves the plan usable.
    if (sheetShown_) {
        // A plan, its figures and a folder written under the other policy are not this export's. They go
        // before the policy is announced, so that the sheet's task sees no plan and prepares a new one.
        setExportPlan(nullptr);
        setCompactExportSummary(std::nullopt);
        setExportedPackageURL(std::nullopt);
    }
    notify(ExportField::exportKarmaWaveformPolicy);
}

// Drops neither plan nor preview: the switch is no part of the preparation.
// choosePackageDestination reads it when the panel opens, and writePackage then picks the writer
// by it.
void ExportWorkflow::setSingleSamplingBank(bool single) {
    assign(ExportField::singleSamplingBank, singleSamplingBank_, single);
}

// Drops the plan after a changed input, and the placement preview too when `report` is true.
// Callers pass false for inputs that do not move placed sounds.
void ExportWorkflow::clearPlanAndReport(bool report) {
    setExportPlan(nullptr);
    if (report) {
        setPlacementReport(nullptr);
    }
}

void ExportWorkflow::setStatus(const QString& status) {
    tasks_.setStatus(status);
}

// Resolves the selected id to a source. The project's own sources come first, then the base source
// kept in its export settings, so a target can still be found that is no longer listed among the
// sources. Empty without a project, without a selection or for an unknown id.
std::optional<SourceVersion> ExportWorkflow::selectedTargetSource() const {
    const std::optional<KronosProject>& project = project_.project();
    if (!project || !placementTarget_) {
        return std::nullopt;
    }
    for (const SourceVersion& source : project->sources) {
        if (source.id == *placementTarget_) {
            return source;
        }
    }
    if (project->exportSettings && project->exportSettings->baseSource.id == *placementTarget_) {
        return project->exportSettings->baseSource;
    }
    return std::nullopt;
}

// Sums up the inputs of a preparation as one text. Tasks keep the key they started with and
// compare it at the end. The allocation revision makes a changed project count even when the typed
// fields are the same.
QString ExportWorkflow::automaticAllocationInputsKey() const {
    QStringList parts;
    // A missing URL or target leaves an empty part, so the number of parts does not change. With
    // start set list 5, no GEs and the preserve switch off, the key ends in "/5//false/" followed
    // by the policy.
    parts << QString::fromStdString(allocationRevision_.toString())
          << (project_.projectURL() ? QString::fromStdString(project_.projectURL()->string()) : QString())
          << (placementTarget_ ? QString::fromStdString(placementTarget_->toString()) : QString());
    // The order of the key, not of the fields: the start set list comes before the GEs.
    for (const ExportText field :
         {ExportText::programs, ExportText::combis, ExportText::waveSequences, ExportText::drumKits,
          ExportText::drumPatterns, ExportText::startSetlist, ExportText::ges}) {
        parts << text(field);
    }
    parts << (preserveBaseSetlistSettings_ ? QStringLiteral("true") : QStringLiteral("false"))
          << QString::fromUtf8(karmaWaveformPolicy_.rawValue().data(),
                               static_cast<qsizetype>(karmaWaveformPolicy_.rawValue().size()));
    return parts.join(QLatin1Char('/'));
}

// The gate for writing a compact set, also used for the ready state in the title and the icon. It
// asks for no running work, no staged decisions, a plan without obstacles and a finished sample
// summary.
bool ExportWorkflow::canExportSet() const {
    if (hasPendingDecisions() || tasks_.loading() || automaticAllocationBusy()) {
        return false;
    }
    if (!exportPlan_ || !exportPlan_->assessment.canCreateStandaloneSet() || !compactSummary_) {
        return false;
    }
    // The policy can change without the plan being dropped while the sheet is closed, so the
    // plan's own policy is compared here.
    if (exportPlan_->karmaWaveformPolicy() != karmaWaveformPolicy_) {
        return false;
    }
    const std::optional<KronosProject>& project = project_.project();
    // The plan has to belong to the project as it is now; a plan for an earlier state of the same
    // project does not count.
    return project && exportPlan_->matchesProject(*project);
}

void ExportWorkflow::sweepExportLeftovers() {
    if (!project_.projectURL()) {
        return;
    }
    // The worker gets its own copy of the path and so does not touch the session, whose project
    // may change during the sweep.
    const fs::path projectURL = *project_.projectURL();
    tasks_.runQuietly<std::vector<fs::path>>(
        kSweepKey, [projectURL] { return sweepLeftovers(projectURL); },
        [this](TaskOutcome<std::vector<fs::path>> outcome) {
            if (!outcome.value) {
                return; // a courtesy that failed: the next export into the folder clears it
            }
            // Only folders where something was removed are reported. When the sweep finds nothing,
            // the status line keeps what it says.
            for (const fs::path& folder : *outcome.value) {
                tasks_.setStatus(QStringLiteral("Reste eines abgebrochenen Exports in „%1“ entfernt.")
                                     .arg(QString::fromStdString(folder.string())));
            }
        });
}

// The song slots of the open project, computed afresh from it on each call. Without a project the
// list is empty, which also stops clearSongSlots.
std::vector<ProjectSlotBatchEditor::SongSlot> ExportWorkflow::songSlots() const {
    const std::optional<KronosProject>& project = project_.project();
    return project ? ProjectSlotBatchEditor::songSlots(*project)
                   : std::vector<ProjectSlotBatchEditor::SongSlot>{};
}

// Empties the song slots through a project commit. Running work, a project without a file or a
// project without song slots make the call do nothing.
void ExportWorkflow::clearSongSlots() {
    if (tasks_.loading() || !project_.projectURL() || songSlots().empty()) {
        return;
    }
    // The task runs to its end because it changes the stored project, and it is not among the keys
    // that cancelExportTasks stops. The project as shown is copied into the task, so the editor
    // works with the state the user decided on.
    project_.commit<bool>(
        kSongsKey, TaskRunner::Cancellation::runsToEnd,
        [shown = *project_.project(), url = *project_.projectURL()] {
            ProjectSlotBatchEditor::clearSongSlots(url, shown);
            return true;
        },
        [this](const TaskOutcome<bool>& outcome) {
            if (outcome.error) {
                tasks_.setStatus(QStringLiteral("Song-Slots nicht geleert: %1").arg(describe(outcome.error)));
            }
        },
        [](bool) { return QStringLiteral("Song-Slots geleert; ihre Plätze sind frei."); });
}

// Reads the affected drum tracks from the blockers of the current plan. Without a plan, or with
// one that no longer matches the project, the list is empty, because its blockers would speak of
// another state.
std::vector<UncarriedDrumTrack> ExportWorkflow::uncarriedDrumTracks() const {
    const std::optional<KronosProject>& project = project_.project();
    if (!project || !exportPlan_ || !exportPlan_->matchesProject(*project)) {
        return {};
    }
    return DrumTrackRelease::uncarried(exportPlan_->assessment.blockers(), *project);
}

// The list is taken once before the guard and copied into the task. The task thus releases the
// tracks that were found here even if the plan is dropped meanwhile.
void ExportWorkflow::releaseDrumTracks() {
    const std::vector<UncarriedDrumTrack> drumTracks = uncarriedDrumTracks();
    if (tasks_.loading() || !project_.projectURL() || drumTracks.empty()) {
        return;
    }
    project_.commit<bool>(
        kDrumTracksKey, TaskRunner::Cancellation::runsToEnd,
        [drumTracks, shown = *project_.project(), url = *project_.projectURL()] {
            DrumTrackRelease::release(drumTracks, url, shown);
            return true;
        },
        [this](const TaskOutcome<bool>& outcome) {
            if (outcome.error) {
                tasks_.setStatus(
                    QStringLiteral("Drum Track nicht abgeschaltet: %1").arg(describe(outcome.error)));
            }
        },
        [](bool) {
            return QStringLiteral("Drum Track der Programs abgeschaltet; die Combis klingen wie zuvor.");
        });
}

void ExportWorkflow::restoreExportControls() {
    // Announced before the first control changes, so that listeners can tell the following changes
    // apart from typing.
    Q_EMIT exportControlsRestoring();
    const std::optional<KronosProject>& project = project_.project();
    if (project && project->exportSettings) {
        copyExportSettings(*project->exportSettings);
    }
    // Runs after the project's settings on purpose: where both name a value, the locally
    // remembered one is set last and wins. When nothing fitting is remembered, the project's
    // settings stand.
    restoreLocalPlacementPreferences();
}

// Fills the controls from the stored settings by turning addresses back into text. Setters with an
// unchanged value do nothing, so copying settings that are already shown leaves the plan alone.
void ExportWorkflow::copyExportSettings(const ProjectExportSettings& settings) {
    setText(ExportText::programs,
            QString::fromStdString(addressText(settings.availableAddresses, PCGObjectKind::program)));
    setText(ExportText::combis,
            QString::fromStdString(addressText(settings.availableAddresses, PCGObjectKind::combi)));
    setText(ExportText::waveSequences, QString::fromStdString(secondaryText(settings.secondaryAddresses,
                                                                            PCGSecondaryKind::waveSequence)));
    setText(ExportText::drumKits,
            QString::fromStdString(secondaryText(settings.secondaryAddresses, PCGSecondaryKind::drumKit)));
    // Drum patterns have no bank label and are written as plain numbers without runs: 3, 4 and 9
    // give "3,4,9".
    setText(ExportText::drumPatterns,
            QString::fromStdString(fmt::format("{}", fmt::join(settings.drumPatternTargets, ","))));
    setText(ExportText::ges, QString::fromStdString(geText(settings.geTargets)));
    setText(ExportText::startSetlist, QString::number(settings.startSetlist));
    setPreserveBaseSetlistSettings(settings.preserveBaseSetlistSettings);
    setPlacementTarget(settings.baseSource.id);
}

// Keeps the controls as typed, under the project's id, together with the id and fingerprint of the
// target they were meant for. The texts are stored unparsed, so the user's own spelling comes
// back.
void ExportWorkflow::rememberLocalPlacementPreferences(const SourceVersion& target) {
    const std::optional<KronosProject>& project = project_.project();
    if (!project) {
        return;
    }
    const auto typed = [this](ExportText field) { return text(field).toStdString(); };
    // The values are matched by position, and neighbouring ones are texts, so two swapped entries
    // would still compile. The GEs come before the start set list here, the reverse of the order
    // in automaticAllocationInputsKey.
    const LocalPlacementPreferences remembered{target.id,
                                               target.metadataFingerprint,
                                               typed(ExportText::programs),
                                               typed(ExportText::combis),
                                               typed(ExportText::waveSequences),
                                               typed(ExportText::drumKits),
                                               typed(ExportText::drumPatterns),
                                               typed(ExportText::ges),
                                               typed(ExportText::startSetlist),
                                               preserveBaseSetlistSettings_};
    settings_.setData(LocalPlacementPreferences::key(project->id), remembered.encoded());
}

// Brings back remembered controls if their target still exists in the project. Without a project,
// without readable data or without a matching target, the controls stay as they are.
void ExportWorkflow::restoreLocalPlacementPreferences() {
    const std::optional<KronosProject>& project = project_.project();
    if (!project) {
        return;
    }
    const std::optional<LocalPlacementPreferences> remembered =
        LocalPlacementPreferences::decoded(settings_.data(LocalPlacementPreferences::key(project->id)));
    if (!remembered) {
        return;
    }
    // The id alone is not enough: places released for one state of a target file may be in use in
    // another. With a different fingerprint the remembered texts are therefore not applied.
    const auto sameTarget = [&remembered](const SourceVersion& source) {
        return source.id == remembered->targetID && source.metadataFingerprint == remembered->fingerprint;
    };
    // Searches the same two places as selectedTargetSource, so a target kept just as base source
    // of the export settings gets its texts back too.
    const bool matches = std::any_of(project->sources.begin(), project->sources.end(), sameTarget) ||
                         (project->exportSettings && sameTarget(project->exportSettings->baseSource));
    if (!matches) {
        return;
    }
    const auto typed = [](const std::string& value) { return QString::fromStdString(value); };
    setPlacementTarget(remembered->targetID);
    setText(ExportText::programs, typed(remembered->programs));
    setText(ExportText::combis, typed(remembered->combis));
    setText(ExportText::waveSequences, typed(remembered->waves));
    setText(ExportText::drumKits, typed(remembered->drums));
    setText(ExportText::drumPatterns, typed(remembered->patterns));
    setText(ExportText::ges, typed(remembered->ges));
    setText(ExportText::startSetlist, typed(remembered->start));
    setPreserveBaseSetlistSettings(remembered->preserve);
}

// Reads the stored library profile from the application settings. Missing and unreadable data both
// give an empty result, so callers have one case to handle and a damaged entry raises no error.
std::optional<InstalledKronosLibraries> ExportWorkflow::hardwareProfile() const {
    const QByteArray data = settings_.data(AppSettings::installedEXsKey);
    if (data.isEmpty()) {
        return std::nullopt;
    }
    try {
        return JSONCoding::decodeDocument(data.toStdString()).get<InstalledKronosLibraries>();
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    } catch (const JSONDocumentError&) {
        // Unreadable counts as no profile; the profile view's next save replaces it.
        return std::nullopt;
    }
}

// The target that review and library profile refer to. A whole-set project uses its base source;
// if that id is not found among the sources, or none is set, the target selected for placement is
// used.
std::optional<SourceVersion> ExportWorkflow::reviewTarget() const {
    const std::optional<KronosProject>& project = project_.project();
    if (!project) {
        return std::nullopt;
    }
    if (project->fullSetBaseSourceID) {
        const auto base = std::find_if(
            project->sources.begin(), project->sources.end(),
            [&project](const SourceVersion& source) { return source.id == *project->fullSetBaseSourceID; });
        if (base != project->sources.end()) {
            return *base;
        }
    }
    return selectedTargetSource();
}

void ExportWorkflow::saveHardwareProfile(std::vector<std::int64_t> numbers, const QString& name) {
    const std::optional<KronosProject>& current = project_.project();
    const std::optional<SourceVersion> target = reviewTarget();
    if (!project_.projectURL() || !current || !target) {
        return;
    }
    // An untouched copy of the project, handed to the repository next to the changed one as the
    // state the change was made from.
    const KronosProject expected = *current;
    std::optional<std::vector<std::int64_t>> pianoTypes;
    // Confirmed piano types hold for one target state. They are carried over when the existing
    // profile has the fingerprint of this target; otherwise the new profile starts without them
    // instead of taking over answers given for another target.
    if (expected.externalLibraryProfile &&
        expected.externalLibraryProfile->targetFingerprint == target->metadataFingerprint) {
        pianoTypes = expected.externalLibraryProfile->confirmedPianoTypes;
    }
    KronosProject changed = expected;
    changed.externalLibraryProfile = ExternalLibraryProfile(
        target->metadataFingerprint,
        ExternalLibraryProfile::instrumentNameOrDefault(name.toStdString()),
        std::move(numbers), std::move(pianoTypes));
    const fs::path projectURL = *project_.projectURL();
    // Runs to its end because the stored project is replaced. A failure goes to the status line, a
    // success is reported by the text of the last handler.
    project_.commit<bool>(
        kProfileKey, TaskRunner::Cancellation::runsToEnd,
        [changed, projectURL, expected] {
            ProjectRepository::replace(changed, projectURL, expected);
            return true;
        },
        [this](const TaskOutcome<bool>& outcome) {
            if (outcome.error) {
                setStatus(describe(outcome.error));
            }
        },
        [](const bool&) { return QStringLiteral("Kronos-EXs-Profil gespeichert."); });
}

// Parses the release texts and the start set list. Faulty input is thrown, so both callers read
// inside a try block. With `optionalStart` an empty start set list is allowed, as the preview
// needs; the preparation passes false and may rely on a value.
ExportWorkflow::TargetSettings ExportWorkflow::readTargetSettings(bool optionalStart) const {
    TargetSettings settings{releasedTargets(), {}};
    settings.startSetlist = startSetlist(text(ExportText::startSetlist), optionalStart);
    return settings;
}

ExportWorkflow::ReleasedTargets ExportWorkflow::releasedTargets() const {
    ReleasedTargets settings;
    settings.availableAddresses = TargetAllowlist::parse(text(ExportText::programs).toStdString(),
                                                         text(ExportText::combis).toStdString());
    settings.secondaryAddresses = SecondaryTargetAllowlist::resources(
        text(ExportText::waveSequences).toStdString(), PCGSecondaryKind::waveSequence);
    // The drum kits join the wave sequences in one list, where each entry keeps its kind.
    // secondaryText separates them again by that kind when the settings are restored.
    for (const PCGSecondaryAddress& kit : SecondaryTargetAllowlist::resources(
             text(ExportText::drumKits).toStdString(), PCGSecondaryKind::drumKit)) {
        settings.secondaryAddresses.push_back(kit);
    }
    settings.drumPatternTargets =
        SecondaryTargetAllowlist::patternNumbers(text(ExportText::drumPatterns).toStdString());
    return settings;
}

// Starts the full preparation from the current controls. Inputs are checked and parsed here,
// before a task exists; capture and planning then run in the background and end in
// applyPreparation. A call during other work does nothing.
void ExportWorkflow::prepareProjectExport() {
    if (tasks_.loading() || automaticAllocationBusy()) {
        return;
    }
    // The outcome of the previous run goes first, even if this one stops at a missing target. An
    // old failure or an old written folder would otherwise be shown beside the new state.
    setExportPreparationError(std::nullopt);
    setExportedPackageURL(std::nullopt);
    setExportWriteError(std::nullopt);
    const std::optional<SourceVersion> target = selectedTargetSource();
    if (!project_.projectURL() || !target || !target->pcgLocationHint) {
        setStatus(QStringLiteral("Bitte eine verfügbare Zielquelle wählen."));
        return;
    }
    const fs::path projectURL = *project_.projectURL();
    // Dropped before the texts are parsed: a fault in them ends the function below, and the old
    // plan must not remain usable beside the message about it.
    setExportPlan(nullptr);
    setCompactExportSummary(std::nullopt);
    setCompactExportProblem(std::nullopt);

    ProjectExportRequest request;
    try {
        TargetSettings settings = readTargetSettings(false);
        request.availableAddresses = std::move(settings.availableAddresses);
        request.secondaryAddresses = std::move(settings.secondaryAddresses);
        request.drumPatternTargets = std::move(settings.drumPatternTargets);
        // Can be dereferenced without a test, because readTargetSettings(false) either returns a
        // start set list or throws.
        request.startSetlist = *settings.startSetlist;
        request.geTargets = SecondaryTargetAllowlist::geNumbers(text(ExportText::ges).toStdString());
    } catch (const Error& error) {
        setExportPreparationError(QString::fromStdString(error.description()));
        tasks_.setFailureStatus(*preparationError_);
        return;
    }
    request.projectURL = projectURL;
    request.stagingDirectory = stagingFolder(projectURL);
    request.setlistSettingsPolicy = preserveBaseSetlistSettings_ ? SetlistSettingsPolicy::preserveBase
                                                                 : SetlistSettingsPolicy::unresolved;
    request.karmaWaveformPolicy = karmaWaveformPolicy_;
    // Taken before the task starts. applyPreparation compares it with the key of that later moment
    // and discards the result when an input has changed in between.
    const QString key = automaticAllocationInputsKey();

    // While the sheet prepares, the automatic allocation finds a plan and stops before its own planning:
    // the inputs an export is prepared from are remembered here, or a restart would bring back older ones.
    rememberLocalPlacementPreferences(*target);
    setStatus(kPreparing);
    // Stays on through the sample summary that follows a usable plan. Each way out of
    // applyPreparation and of the summary's handler turns it off, and a new way out has to do the
    // same.
    setPreparing(true);
    const SourceVersion chosen = *target;
    tasks_.run<std::pair<ProjectExportPlan, KronosProject>>(
        kPreparationKey, TaskRunner::Cancellation::allowed,
        [request, chosen]() mutable {
            // Captures the sources first and returns the project as stored afterwards. The target
            // is looked up in that result below, not in the copy the window held when the task
            // began.
            const KronosProject stored = ProjectSourceArchive::captureAll(
                request.projectURL, WholeSetExporter::exportWriters().exportFolders);
            // The archived project's record of the target, which may carry an archive the window's lacks.
            request.target = chosen;
            const auto archived =
                std::find_if(stored.sources.begin(), stored.sources.end(),
                             [&chosen](const SourceVersion& source) { return source.id == chosen.id; });
            if (archived != stored.sources.end()) {
                request.target = *archived;
            }
            // The archived record may lack a path, in which case the chosen one is used. The
            // fallback is dereferenced in either case, which holds because a target without a path
            // was turned away before the task started.
            request.targetURL = request.target.pcgLocationHint.value_or(*chosen.pcgLocationHint);
            ProjectExportPlan plan = ProjectExportCoordinator::prepare(request);
            // A stop requested late in the preparation still counts as a cancellation here,
            // instead of delivering a plan nobody waits for.
            throwIfCancelled();
            // The project is loaded again after capture and preparation and travels together with
            // the plan, so the window takes over both from the same run.
            return std::pair{std::move(plan), ProjectStore::load(request.projectURL)};
        },
        [this, key, chosen](TaskOutcome<std::pair<ProjectExportPlan, KronosProject>> outcome) {
            applyPreparation(std::move(outcome), key, chosen);
        });
}

// Takes the outcome of the preparation task. Cancellation, failure and changed inputs each end the
// run; otherwise plan and project are adopted, and a plan that can become a set goes on to its
// sample summary.
void ExportWorkflow::applyPreparation(TaskOutcome<std::pair<ProjectExportPlan, KronosProject>> outcome,
                                      const QString& key, const SourceVersion& target) {
    // Asked before the value is touched: after the cancelled and failed cases have returned, the
    // outcome holds the pair used below.
    if (outcome.cancelled) {
        setPreparing(false);
        setExportPreparationError(
            QStringLiteral("Die Vorbereitung wurde abgebrochen. Du kannst sie erneut starten."));
        tasks_.setFailureStatus(QStringLiteral("Vorbereitung abgebrochen."));
        return;
    }
    if (outcome.error) {
        setPreparing(false);
        setExportPreparationError(describe(outcome.error));
        tasks_.setFailureStatus(QStringLiteral("Vorbereitung nicht möglich: %1").arg(*preparationError_));
        return;
    }
    // The inputs changed during the work. Plan and reloaded project are both left aside, and no
    // preparation error is set, since the run itself did not fail.
    if (automaticAllocationInputsKey() != key) {
        setPreparing(false);
        setStatus(kSettingsChanged);
        return;
    }
    auto plan = std::make_shared<const ProjectExportPlan>(std::move(outcome.value->first));
    // The plan first, so that the change rule of the project finds a plan made for the new project and
    // keeps it.
    setExportPlan(plan);
    project_.adoptReloadedProject(std::move(outcome.value->second));
    // A plan with obstacles cannot be written as a set, so no sample summary is made for it. It is
    // still published, because its assessment holds the reasons the sheet shows.
    if (!plan->assessment.canCreateStandaloneSet()) {
        finishPreparation(plan, target);
        return;
    }
    // The handler holds the shared plan, which keeps it alive even if the workflow drops its own
    // reference while the summary is being made.
    tasks_.run<CompactExportSummary>(
        kSummaryKey, TaskRunner::Cancellation::allowed,
        [plan] { return CompactInstrumentExporter::summary(*plan); },
        [this, plan, target](TaskOutcome<CompactExportSummary> summary) {
            const std::optional<KronosProject>& project = project_.project();
            // The plan is tested directly and not through the inputs key: adopting a changed
            // project draws a new allocation revision, so the key of the start would no longer fit
            // although the plan is current. The pointer comparison also catches a plan replaced by
            // a newer one.
            if (!project || !plan->matchesProject(*project) || exportPlan_ != plan) {
                // A change meanwhile made the plan stale; the running sentence must not outlive the work.
                setPreparing(false);
                setStatus(kSettingsChanged);
                return;
            }
            // No value and no error means cancelled. In both unsuccessful cases the plan stays,
            // but without a summary canExportSet keeps the set from being written, and the
            // readiness message gives the recorded problem.
            if (summary.value) {
                setCompactExportSummary(*summary.value);
            } else if (summary.error) {
                setCompactExportProblem(describe(summary.error));
            } else {
                setCompactExportProblem(QStringLiteral("Vorbereitung abgebrochen."));
            }
            finishPreparation(plan, target);
        });
}

// The common end for plans that can be written and plans that cannot. It publishes what the
// preparation found about the target: piano types, placement and readiness.
void ExportWorkflow::finishPreparation(const std::shared_ptr<const ProjectExportPlan>& plan,
                                       const SourceVersion& target) {
    setPreparing(false);
    // Filed under the fingerprint of the target file, so a changed file has its own entry. The
    // entry is replaced even if no piano types were found, since an empty list is also a finding.
    pianoRequirements_[target.metadataFingerprint] = pianoTypes(plan->assessment);
    // The preview is taken from the plan itself, so the places shown are the ones the plan would
    // write to.
    setPlacementReport(std::make_shared<const ProjectPlacementReport>(plan->placement));
    checks_.showReadiness(plan->placement.readiness);
    setStatus(
        plan->assessment.canCreateStandaloneSet()
            ? QStringLiteral("Set vorbereitet. Wähle im Exportdialog einen Speicherort.")
            : QStringLiteral("Export noch nicht möglich. Der Exportdialog zeigt den Grund und die nächsten "
                             "Schritte."));
}

// Computes a preview of the placement without preparing an export. It drops the plan, the summary
// and the old preview, then plans with the released places alone; neither the GEs nor the preserve
// switch go into the request.
void ExportWorkflow::planProjectPlacement() {
    const std::optional<SourceVersion> target = selectedTargetSource();
    if (!project_.projectURL() || !target || !target->pcgLocationHint) {
        setStatus(QStringLiteral("Zielquelle bitte erneut öffnen; der PCG-Pfad fehlt."));
        return;
    }
    setPlacementReport(nullptr);
    setExportPlan(nullptr);
    setCompactExportSummary(std::nullopt);
    setCompactExportProblem(std::nullopt);

    ProjectPlacementRequest request;
    try {
        TargetSettings settings = readTargetSettings(true);
        request.availableAddresses = std::move(settings.availableAddresses);
        request.secondaryAddresses = std::move(settings.secondaryAddresses);
        request.drumPatternTargets = std::move(settings.drumPatternTargets);
        // An empty start set list leaves the request's own default in place. A given one lies
        // within 0–127 by now, so the narrowing to int loses nothing.
        if (settings.startSetlist) {
            request.startSetlist = static_cast<int>(*settings.startSetlist);
        }
    } catch (const Error& error) {
        setStatus(QString::fromStdString(error.description()));
        return;
    }
    request.projectURL = *project_.projectURL();
    request.stagingDirectory = stagingFolder(request.projectURL);
    request.target = *target;
    request.targetPCGURL = *target->pcgLocationHint;
    const QString key = automaticAllocationInputsKey();

    setStatus(QStringLiteral("Prüfe Projekt und plane die freigegebenen Zielplätze …"));
    setPlanning(true);
    tasks_.run<ProjectPlacementReport>(
        kPlacementKey, TaskRunner::Cancellation::allowed,
        [request] { return ProjectPlacementPlanner::plan(request); },
        [this, key](TaskOutcome<ProjectPlacementReport> outcome) {
            // Turned off before the outcome is examined, so no branch can leave the planning state
            // on.
            setPlanning(false);
            if (outcome.cancelled) {
                setStatus(QStringLiteral("Zielplanung abgebrochen."));
            } else if (outcome.error) {
                setStatus(QStringLiteral("Zielplanung nicht möglich: %1").arg(describe(outcome.error)));
            } else if (automaticAllocationInputsKey() != key) {
                // A result for other inputs is dropped without touching the preview. This test
                // follows cancellation and error, so the last branch may take the value without
                // asking for it.
                setStatus(QStringLiteral("Zieleinstellungen geändert; die Belegung wird neu geplant."));
            } else {
                setPlacementReport(std::make_shared<const ProjectPlacementReport>(std::move(*outcome.value)));
                checks_.showReadiness(placementReport_->readiness);
                setStatus(QStringLiteral("Belegungsvorschau fertig: %1 Zielplätze.")
                              .arg(placementReport_->placements.size()));
            }
        });
}

// Opens the panel for a new folder and passes the answer to writePackage. A compact set needs the
// full gate of canExportSet; for the other modes a plan is enough, so a plan with obstacles can
// still be written as a diagnosis package.
void ExportWorkflow::choosePackageDestination(ProjectExportMode mode) {
    if (tasks_.loading() || !exportPlan_ || !project_.project() || !project_.projectURL() ||
        (mode == ProjectExportMode::compactSet && !canExportSet()) || !chooser_) {
        return;
    }
    // Read now along with plan and project, so flipping the switch while the panel is open does
    // not alter the package being saved.
    const bool single = singleSamplingBank_;
    PackageDestinationPanel panel;
    if (mode == ProjectExportMode::compactSet) {
        panel.title = QStringLiteral("Neuen Ordner für Zielset wählen");
        // The suggested name follows the policy the PCG plan was made with, not the current
        // setting, and so describes what will be in the folder.
        panel.suggestedName = exportPlan_->pcgPlan && exportPlan_->pcgPlan->karmaWaveformPolicy ==
                                                          KarmaWaveformPolicy::omitWaveformChanges()
                                  ? QStringLiteral("Kronos-Set-ohne-KARMA-Wellenformwechsel")
                                  : QStringLiteral("Kronos-Set");
        panel.nameLabel = QStringLiteral("Setname:");
        panel.message =
            QStringLiteral("Gib dem neuen Set-Ordner einen Namen. Du kannst ihn anschließend auf den "
                           "USB-Stick für deinen Kronos "
                           "kopieren. Wähle einen Ort außerhalb deines Arbeitsprojekts und deiner Quellen.");
    } else {
        panel.title = mode == ProjectExportMode::reviewPackage
                          ? QStringLiteral("Neuen Ordner für Prüfpaket wählen")
                          : QStringLiteral("Neuen Ordner für Zielset wählen");
        panel.suggestedName = QStringLiteral("Kronos-Pruefpaket");
        panel.message = QStringLiteral("Dieses Diagnosearchiv ist für die Fehlersuche und kann nicht als "
                                       "vollständiges Kronos-Set geladen werden.");
    }
    // What the panel opened with is written, whatever changes while it is open.
    const std::shared_ptr<const ProjectExportPlan> plan = exportPlan_;
    const fs::path projectURL = *project_.projectURL();
    const KronosProject project = *project_.project();
    // The panel may answer after the workflow is gone. The guarded pointer is then null and the
    // answer is ignored; a panel closed without a choice brings no destination and writes nothing.
    QPointer<ExportWorkflow> self(this);
    chooser_(panel, [self, mode, projectURL, project, single, plan](std::optional<fs::path> destination) {
        if (self && destination) {
            self->writePackage(mode, *destination, projectURL, project, single, plan);
        }
    });
}

// Writes the package in a background task from values fixed when the panel opened. Earlier results
// are cleared first, so a failure does not stand beside the folder of a previous export.
void ExportWorkflow::writePackage(ProjectExportMode mode, const fs::path& destination,
                                  const fs::path& projectURL, const KronosProject& project, bool single,
                                  const std::shared_ptr<const ProjectExportPlan>& plan) {
    setWriting(true);
    setExportWriteError(std::nullopt);
    setExportedPackageURL(std::nullopt);
    setStatus(QStringLiteral("Erstelle Paket und prüfe alle kopierten Dateien …"));
    tasks_.run<bool>(
        kWriteKey, TaskRunner::Cancellation::allowed,
        [mode, destination, projectURL, single, plan] {
            const ProjectExportWriters writers = WholeSetExporter::exportWriters();
            // The other modes go straight to the coordinator with the mode as given. Just the
            // compact set passes through InstrumentDelivery below, which supplies the folder to
            // fill.
            if (mode != ProjectExportMode::compactSet) {
                ProjectExportCoordinator::write(*plan, destination, mode, writers);
                return true;
            }
            // The callback refers to values of this task instead of copying them, so it has to be
            // finished when the call returns. `single` decides between the sampling-mode writer
            // and the coordinator's compact set.
            InstrumentDelivery::write(projectURL, destination, [&](const fs::path& folder) {
                if (single) {
                    CompactInstrumentExporter::writeSamplingMode(*plan, folder);
                } else {
                    ProjectExportCoordinator::write(*plan, folder, ProjectExportMode::compactSet, writers);
                }
            });
            return true;
        },
        [this, mode, destination, projectURL, project](TaskOutcome<bool> outcome) {
            setWriting(false);
            const QString path = QString::fromStdString(destination.string());
            if (outcome.cancelled) {
                setExportWriteError(
                    QStringLiteral("Speichern abgebrochen. Es wurde kein fertiger Set-Ordner angelegt."));
                setStatus(QStringLiteral("Speichern abgebrochen."));
            } else if (outcome.error) {
                // Stored first, because the status text in the next line reads the message back
                // from writeError_.
                setExportWriteError(describe(outcome.error));
                setStatus(QStringLiteral("Set nicht gespeichert: %1").arg(*writeError_));
            } else if (mode == ProjectExportMode::compactSet) {
                // Just the compact set sets the written folder, which switches the title and the
                // icon to the saved state. A diagnosis package leaves them alone and is reported
                // in the status line.
                setExportedPackageURL(destination);
                setStatus(QStringLiteral("Kompaktes Set gespeichert und zurückgelesen: %1.").arg(path));
                // Sent after the folder and the status are in place, so a receiver finds them up
                // to date. It carries the project the set was written from, which may differ from
                // the one open by now.
                Q_EMIT setWritten(destination, project, projectURL);
            } else {
                setStatus(
                    QStringLiteral("Prüfpaket gespeichert: %1. Offene Voraussetzungen stehen in README.txt "
                                   "und ExportReport.json.")
                        .arg(path));
            }
        });
}

// Switches the project between an existing target file and an empty target. The change is made on
// a copy and committed; the controls are emptied only after the commit has succeeded, so a failure
// leaves them as they were.
void ExportWorkflow::switchTargetMode() {
    const std::optional<KronosProject>& current = project_.project();
    if (tasks_.loading() || !current || !project_.projectURL()) {
        return;
    }
    const KronosProject expected = *current;
    KronosProject flipped = expected;
    flipped.emptyTarget = !expected.emptyTarget;
    // The stored export settings describe places in the target of the old mode. Left in the
    // project, they would be copied back into the controls by the next restoreExportControls.
    flipped.exportSettings.reset();
    // Remembered before the change, since the closing message depends on the direction: leaving
    // the empty target asks for a file, entering it says that one is being prepared.
    const bool wasEmpty = expected.emptyTarget;
    const fs::path projectURL = *project_.projectURL();
    project_.commit<bool>(
        kSwitchKey, TaskRunner::Cancellation::runsToEnd,
        [flipped, projectURL, expected] {
            ProjectRepository::replace(flipped, projectURL, expected);
            return true;
        },
        [this](const TaskOutcome<bool>& outcome) {
            if (outcome.error) {
                setStatus(describe(outcome.error));
            }
        },
        [this, wasEmpty](const bool&) {
            // The same state forgetPlacementInputs clears, apart from the piano types, and
            // additionally the sample summary and its problem, which described a set for the old
            // mode.
            setPlacementTarget(std::nullopt);
            setPlacementReport(nullptr);
            setExportPlan(nullptr);
            setCompactExportSummary(std::nullopt);
            setCompactExportProblem(std::nullopt);
            for (const ExportText field : kExportTexts) {
                setText(field, QString());
            }
            setPreserveBaseSetlistSettings(false);
            return wasEmpty
                       ? QStringLiteral("Vorhandene Ziel-PCG wählen und deren erlaubte Zielplätze freigeben.")
                       : QStringLiteral("Die Klangauswahl bleibt erhalten. Eine eigene leere Zielbasis wird "
                                        "vorbereitet.");
        });
}

// Compares the project with the one seen last and drops what no longer fits. Repeated signals
// without a real difference end early, so they cost neither the plan nor the staged decisions.
void ExportWorkflow::projectMayHaveChanged() {
    // Old and new state change places in one step, for the project here and for its path in the
    // next line. From here on lastProject_ is the current project and `old` the previous one.
    const std::shared_ptr<const KronosProject> old = std::exchange(lastProject_, project_.sharedProject());
    const std::optional<fs::path> oldURL = std::exchange(lastProjectURL_, project_.projectURL());
    const std::optional<KronosProject>& now = project_.project();
    // Replaced means another identity or another path. The same content opened from a different
    // path counts too, as staging folder and stored files depend on where the project lies.
    const bool replaced = identity(old.get()) != identity(lastProject_.get()) || oldURL != lastProjectURL_;
    // The pointers are compared first, which settles the case of an unchanged or absent project
    // cheaply; the contents are compared for two different objects.
    const bool same = old == lastProject_ || (old && lastProject_ && *old == *lastProject_);
    if (same && !replaced) {
        return;
    }
    // Decisions staged against another project no longer say what they meant.
    // A batch being committed brings its own result back; its completion discards the draft.
    if (hasPendingDecisions() && decisionProject_ != now && !applyingDecisions_) {
        discardExportDecisions();
        setIssueActionError(QStringLiteral("Die vorgemerkte Auswahl wurde verworfen, weil sich das Projekt "
                                           "geändert hat. Bitte wähle die Lösungen erneut."));
    }
    // Results of the controller and review passes are tied to the exact project content. They go
    // after any real change, each together with the project it was computed for.
    setControllerCases(std::nullopt);
    setControllerProject(std::nullopt);
    setReviewInventory(std::nullopt);
    setReviewInventoryProject(std::nullopt);
    // Issues, the time of the check and the places to return to survive an edit of the same
    // project. They are dropped when the id changes, since they would then point into a different
    // project.
    if (identity(old.get()) != identity(lastProject_.get())) {
        setReturnIssueID(std::nullopt);
        setReturnReviewCaseID(std::nullopt);
        setExportIssues({});
        setCheckedAt(std::nullopt);
        setIssueActionError(std::nullopt);
    }
    // A new revision changes the inputs key. A preparation or preview still running is thereby
    // recognised as outdated when it ends, and the automatic preparation may start again for the
    // new state.
    setAllocationRevision(UUID::random());
    if (replaced) {
        pianoRequirements_.clear();
    }
    // A plan made for exactly this project stays, with its preview and readiness. This is the path
    // taken when applyPreparation sets the plan and then adopts the reloaded project.
    const bool planStays = now && exportPlan_ && exportPlan_->matchesProject(*now);
    if (!planStays) {
        if (exportInputsDiffer(old.get(), lastProject_.get())) {
            pianoRequirements_.clear();
        }
        checks_.clearProjectReadiness();
        setPlacementReport(nullptr);
        setExportPlan(nullptr);
    }
    // A project loaded, activated or reopened brings its own export settings.
    if (replaced) {
        restoreExportControls();
    }
    // The selected id may be unchanged while the project now names another file for it, so the
    // program banks are checked here too. An unchanged path ends the call at once.
    refreshTargetProgramBanks();
}

} // namespace tessaro::app

namespace tessaro::app {

// Sends the precise signal first and the general one after it. Setters call it once the new value
// is stored, so receivers of either signal can read the current state.
void ExportWorkflow::notify(ExportField field) {
    Q_EMIT fieldChanged(field);
    Q_EMIT changed();
}

void ExportWorkflow::setPreparing(bool preparing) {
    assign(ExportField::exportPreparationTask, preparing_, preparing);
}

void ExportWorkflow::setPlanning(bool planning) {
    assign(ExportField::placementTask, planning_, planning);
}

void ExportWorkflow::setWriting(bool writing) {
    assign(ExportField::packageWriteTask, writing_, writing);
}

// Without a value the user has not chosen yet, and exportSheetContent answers with the choice
// page.
void ExportWorkflow::setExperience(std::optional<ExportExperience> experience) {
    assign(ExportField::experience, experience_, experience);
}

void ExportWorkflow::setEasyResult(std::optional<EasyExportResult> result) {
    easyResult_ = std::move(result);
    notify(ExportField::easyResult);
}

void ExportWorkflow::setEasyPreparing(bool preparing) {
    assign(ExportField::easyPreparationTask, easyPreparing_, preparing);
}

void ExportWorkflow::setEasyProblem(std::optional<QString> problem) {
    assign(ExportField::easyProblem, easyProblem_, std::move(problem));
}

void ExportWorkflow::setEasyPlanAttempt(std::optional<KronosProject> project) {
    assign(ExportField::easyPlanAttempt, easyPlanAttempt_, std::move(project));
}

void ExportWorkflow::setShowExportOverview(bool show) {
    assign(ExportField::showExportOverview, showExportOverview_, show);
}

void ExportWorkflow::setShowExportDetails(bool show) {
    assign(ExportField::showExportDetails, showExportDetails_, show);
}

void ExportWorkflow::setShowExportAdvanced(bool show) {
    assign(ExportField::showExportAdvanced, showExportAdvanced_, show);
}

// Holds the inputs key of the last preparation started automatically. Setting it to empty allows
// another automatic start for unchanged inputs, which opening the sheet makes use of.
void ExportWorkflow::setLastAutomaticExportAttempt(std::optional<QString> key) {
    assign(ExportField::lastAutomaticExportAttempt, lastAutomaticAttempt_, std::move(key));
}

void ExportWorkflow::setExportPreparationError(std::optional<QString> error) {
    assign(ExportField::exportPreparationError, preparationError_, std::move(error));
}

void ExportWorkflow::setExportWriteError(std::optional<QString> error) {
    assign(ExportField::exportWriteError, writeError_, std::move(error));
}

// The folder of a compact set just written. While it is set, title and icon report the saved
// state, so each new preparation or write begins by clearing it.
void ExportWorkflow::setExportedPackageURL(std::optional<std::filesystem::path> folder) {
    assign(ExportField::exportedPackageURL, exportedPackage_, std::move(folder));
}

void ExportWorkflow::setLastExportPolicyProjectID(std::optional<UUID> id) {
    assign(ExportField::lastExportPolicyProjectID, lastPolicyProjectID_, id);
}

void ExportWorkflow::setWholeSetExportMessage(std::optional<QString> message) {
    assign(ExportField::wholeSetExportMessage, wholeSetMessage_, std::move(message));
}

void ExportWorkflow::setWholeSetExportFailed(bool failed) {
    assign(ExportField::wholeSetExportFailed, wholeSetFailed_, failed);
}

// Announced on each call without comparing, even when empty replaces empty. Receivers should
// therefore look at the plan itself and not take the signal as proof of a difference.
void ExportWorkflow::setExportPlan(std::shared_ptr<const ProjectExportPlan> plan) {
    exportPlan_ = std::move(plan);
    notify(ExportField::exportPlan);
}

void ExportWorkflow::setCompactExportSummary(std::optional<CompactExportSummary> summary) {
    compactSummary_ = summary;
    notify(ExportField::compactExportSummary);
}

// Set when the plan is usable but its samples could not be put together. It is separate from the
// preparation error, so the readiness message can name the sample problem.
void ExportWorkflow::setCompactExportProblem(std::optional<QString> problem) {
    assign(ExportField::compactExportProblem, compactProblem_, std::move(problem));
}

void ExportWorkflow::setPlacementReport(std::shared_ptr<const ProjectPlacementReport> report) {
    placementReport_ = std::move(report);
    notify(ExportField::placementReport);
}

void ExportWorkflow::setReviewInventoryProject(std::optional<KronosProject> project) {
    assign(ExportField::reviewInventoryProject, reviewProject_, std::move(project));
}

void ExportWorkflow::setReviewInventory(std::optional<ExportReviewInventory> inventory) {
    reviewInventory_ = std::move(inventory);
    notify(ExportField::reviewInventory);
}

void ExportWorkflow::setLastMergeCheckKey(std::optional<QString> key) {
    assign(ExportField::lastMergeCheckKey, lastMergeCheckKey_, std::move(key));
}

void ExportWorkflow::setLastAutomaticReviewProject(std::optional<KronosProject> project) {
    assign(ExportField::lastAutomaticReviewProject, lastAutomaticReviewProject_, std::move(project));
}

// The project the staged decisions were made for. projectMayHaveChanged compares it with the
// current one and discards the decisions when they differ, unless they are being applied at that
// moment.
void ExportWorkflow::setDecisionProject(std::optional<KronosProject> project) {
    assign(ExportField::decisionProject, decisionProject_, std::move(project));
}

void ExportWorkflow::setPendingIssueActions(std::map<std::string, ExportIssueAction> actions) {
    assign(ExportField::pendingIssueActions, pendingIssueActions_, std::move(actions));
}

// Stages or withdraws the solution for one issue. An empty `action` removes the entry, which is
// harmless for an unknown id, and a second action for the same issue replaces the first.
void ExportWorkflow::setPendingIssueAction(const std::string& issueID,
                                           std::optional<ExportIssueAction> action) {
    if (action) {
        pendingIssueActions_[issueID] = *action;
    } else {
        pendingIssueActions_.erase(issueID);
    }
    notify(ExportField::pendingIssueActions);
}

void ExportWorkflow::setPendingKarmaPolicy(std::optional<KarmaWaveformPolicy> policy) {
    assign(ExportField::pendingKarmaPolicy, pendingKarmaPolicy_, std::move(policy));
}

void ExportWorkflow::setPendingPianoConfirmations(std::map<std::int64_t, bool> confirmations) {
    assign(ExportField::pendingPianoConfirmations, pendingPianos_, std::move(confirmations));
}

// Three answers are possible: present, absent and not answered. `false` is stored and counts as a
// staged decision in hasPendingDecisions; an empty value removes the entry.
void ExportWorkflow::setPendingPianoConfirmation(std::int64_t pianoType, std::optional<bool> present) {
    if (present) {
        pendingPianos_[pianoType] = *present;
    } else {
        pendingPianos_.erase(pianoType);
    }
    notify(ExportField::pendingPianoConfirmations);
}

void ExportWorkflow::setPendingLibraryProfile(std::optional<ExternalLibraryProfile> profile) {
    assign(ExportField::pendingLibraryProfile, pendingLibraryProfile_, std::move(profile));
}

void ExportWorkflow::setPendingReviewSettings(std::optional<ExportReviewSettings> settings) {
    assign(ExportField::pendingReviewSettings, pendingReviewSettings_, std::move(settings));
}

void ExportWorkflow::setControllerCases(std::optional<std::vector<ToneReviewCase>> cases) {
    controllerCases_ = std::move(cases);
    notify(ExportField::controllerCases);
}

void ExportWorkflow::setControllerProject(std::optional<KronosProject> project) {
    assign(ExportField::controllerProject, controllerProject_, std::move(project));
}

void ExportWorkflow::setCheckedAt(std::optional<QDateTime> at) {
    assign(ExportField::checkedAt, checkedAt_, std::move(at));
}

void ExportWorkflow::setIssueActionError(std::optional<QString> error) {
    assign(ExportField::issueActionError, issueActionError_, std::move(error));
}

void ExportWorkflow::setExportIssues(std::vector<ExportPreparationIssue> issues) {
    exportIssues_ = std::move(issues);
    notify(ExportField::exportIssues);
}

void ExportWorkflow::setReturnReviewCaseID(std::optional<std::string> id) {
    assign(ExportField::returnReviewCaseID, returnReviewCaseID_, std::move(id));
}

void ExportWorkflow::setReviewJumpFromExport(bool fromExport) {
    assign(ExportField::reviewJumpFromExport, reviewJumpFromExport_, fromExport);
}

void ExportWorkflow::setReturnIssueID(std::optional<std::string> id) {
    assign(ExportField::returnIssueID, returnIssueID_, std::move(id));
}

void ExportWorkflow::setWholeSetMergePreview(std::optional<WholeSetMergePreview> preview) {
    mergePreview_ = std::move(preview);
    notify(ExportField::wholeSetMergePreview);
}

void ExportWorkflow::setAutomaticAllocationBusy(bool busy) {
    if (busy) {
        // The allocation works for inputs a failure shown before does not concern.
        tasks_.withdrawFailure();
    }
    assign(ExportField::automaticAllocationBusy, allocationBusy_, busy);
}

void ExportWorkflow::setAllocationMessage(QString message) {
    assign(ExportField::allocationMessage, allocationMessage_, std::move(message));
}

// A part of the inputs key without meaning of its own. Giving it a fresh random value marks
// results still under way as outdated.
void ExportWorkflow::setAllocationRevision(UUID revision) {
    assign(ExportField::allocationRevision, allocationRevision_, revision);
}

void ExportWorkflow::setInitScanProjectID(std::optional<UUID> id) {
    assign(ExportField::initScanProjectID, initScanProjectID_, id);
}

// True as soon as one of the five kinds of staged decisions is present. Until they are applied or
// discarded, the automatic preparation does not start and canExportSet stays false.
bool ExportWorkflow::hasPendingDecisions() const noexcept {
    return pendingKarmaPolicy_.has_value() || !pendingIssueActions_.empty() || !pendingPianos_.empty() ||
           pendingLibraryProfile_.has_value() || pendingReviewSettings_.has_value();
}

bool ExportWorkflow::hasExportSounds() const {
    const std::optional<KronosProject>& project = project_.project();
    if (!project) {
        return false;
    }
    // One filled set list is enough. Set lists without slots do not count, so a project with empty
    // ones is still treated as an empty set.
    return std::any_of(project->draftSetlists.begin(), project->draftSetlists.end(),
                       [](const DraftSetlist& setlist) { return !setlist.slots.empty(); });
}

// Asks whether the destination is filled in, not whether it is correct: a start set list of "abc"
// passes here and is reported by prepareProjectExport when it parses the text.
bool ExportWorkflow::hasExportDestination() const {
    const std::optional<SourceVersion> target = selectedTargetSource();
    if (!target || !target->pcgLocationHint) {
        return false;
    }
    if (blank(text(ExportText::startSetlist))) {
        return false;
    }
    return hasReleasedSlots();
}

// Programs or combis are enough; the other release fields do not make a destination. Blanks and
// line breaks alone count as nothing released.
bool ExportWorkflow::hasReleasedSlots() const {
    return !blank(text(ExportText::programs)) || !blank(text(ExportText::combis));
}

// The inputs key with both busy flags added. It also changes when work ends, from ".../true/false"
// to ".../false/false", so whoever watches it can check again although the inputs are the same.
QString ExportWorkflow::exportAutoCheckKey() const {
    return automaticAllocationInputsKey() + QLatin1Char('/') + flagWord(tasks_.loading()) + QLatin1Char('/') +
           flagWord(automaticAllocationBusy());
}

// Picks the explanation under the title. The tests run from the most immediate state to the most
// general one and the first match decides, so a new state has to be placed with the later ones in
// mind.
QString ExportWorkflow::exportReadinessMessage() const {
    const QString preparing = QStringLiteral(
        "Die App stellt Klänge und benötigte Samples zusammen. Du musst keine einzelnen Prüfungen starten.");
    // Asked before the general busy test, so that a running write is named as such even while the
    // task runner reports loading.
    if (writing_) {
        return QStringLiteral(
            "Dein Set wird gespeichert. Die Dateien und Zuordnungen werden dabei automatisch "
            "kontrolliert.");
    }
    if (tasks_.loading() || automaticAllocationBusy()) {
        return preparing;
    }
    if (!hasExportSounds()) {
        return QStringLiteral("Übernimm zuerst mindestens einen Klang aus einer Quelle in dein Set.");
    }
    if (!hasExportDestination()) {
        return QStringLiteral("Für den Export fehlen noch Zieleinstellungen. Richte sie unter „Ziel und "
                              "Einstellungen“ ein.");
    }
    if (preparationError_) {
        return QStringLiteral("Die Vorbereitung ist fehlgeschlagen. Unten findest du den Grund und kannst es "
                              "erneut versuchen.");
    }
    if (!exportPlan_) {
        return QStringLiteral("Die Vorbereitung startet automatisch.");
    }
    // The plan itself is complete here, and the samples decide: a recorded problem is named, a
    // missing summary is still being made, and with a summary the set can be saved.
    if (exportPlan_->assessment.canCreateStandaloneSet()) {
        if (compactProblem_) {
            return QStringLiteral("Die Sample-Zusammenstellung ist noch nicht möglich: %1")
                .arg(*compactProblem_);
        }
        if (!compactSummary_) {
            return QStringLiteral("Die Sample-Zusammenstellung wird vorbereitet.");
        }
        return QStringLiteral(
            "Alles vorbereitet. Klicke auf „Set exportieren …“ und wähle einen Speicherort.");
    }
    // Separates obstacles that need a decision on sound assignments from missing details or source
    // data, since the two texts send the user to different places.
    if (!ExportUserGuidance(exportPlan_->assessment).applicationIssues.empty()) {
        return QStringLiteral(
            "Zu einigen Klangzuordnungen ist noch eine Entscheidung oder weitere Unterstützung "
            "nötig. Öffne „Aufgaben ansehen und lösen“.");
    }
    return QStringLiteral(
        "Unten siehst du, welche Angaben oder Quelldaten noch fehlen. Danach aktualisiert sich "
        "der Export automatisch.");
}

// The short form of the state, in the same order as the readiness message but with the written
// folder first. That title stays until a later step clears the folder.
QString ExportWorkflow::exportStateTitle() const {
    if (exportedPackage_) {
        return QStringLiteral("Dein Set wurde gespeichert");
    }
    if (writing_) {
        return QStringLiteral("Set wird gespeichert …");
    }
    if (tasks_.loading() || automaticAllocationBusy()) {
        return QStringLiteral("Dein Set wird vorbereitet …");
    }
    if (!hasExportSounds()) {
        return QStringLiteral("Dein Set ist noch leer");
    }
    if (!hasExportDestination()) {
        return QStringLiteral("Exportziel einrichten");
    }
    if (preparationError_) {
        return QStringLiteral("Vorbereitung nicht abgeschlossen");
    }
    if (!exportPlan_) {
        return QStringLiteral("Dein Set wird vorbereitet");
    }
    // Uses the full gate, so staged decisions, a missing summary or a plan made under another
    // policy also keep the title from saying ready.
    if (!canExportSet()) {
        return QStringLiteral("Export noch nicht möglich");
    }
    if (karmaWaveformPolicy_ == KarmaWaveformPolicy::omitWaveformChanges()) {
        return QStringLiteral("Bereit · ohne KARMA-Wellenformwechsel");
    }
    return QStringLiteral("Bereit für deinen Kronos");
}

// Names the symbol for the state: ready, working or attention. The names are identifiers that have
// to match the ones known to exportStateSymbol.
QString ExportWorkflow::exportStateIcon() const {
    const QString ready = QStringLiteral("checkmark.circle.fill");
    const QString working = QStringLiteral("arrow.triangle.2.circlepath");
    if (exportedPackage_ || canExportSet()) {
        return ready;
    }
    if (tasks_.loading() || automaticAllocationBusy()) {
        return working;
    }
    // Filled-in settings without a plan and without an error count as working, because the
    // automatic preparation is about to start. Without this case the attention mark would flash up
    // before it.
    if (!exportPlan_ && !preparationError_ && hasExportDestination()) {
        return working;
    }
    return QStringLiteral("exclamationmark.circle");
}

// Schedules a preparation when the sheet is open and the inputs suffice. It returns the pending
// wait, or null when there is nothing to start.
std::unique_ptr<RefreshClock::Wait> ExportWorkflow::automaticallyPrepareExport(RefreshClock& clock) {
    // Without a plan the inputs have changed since the last export, so the folder written then no
    // longer stands for the current set.
    if (!exportPlan_) {
        setExportedPackageURL(std::nullopt);
    }
    if (!sheetShown_ || hasPendingDecisions() || tasks_.loading() || automaticAllocationBusy() ||
        !hasExportSounds() || !hasExportDestination()) {
        return nullptr;
    }
    if (exportPlan_) {
        return nullptr;
    }
    const QString key = automaticAllocationInputsKey();
    // An automatic preparation is started once for the same inputs. A failing one thus does not
    // repeat itself endlessly; a changed input gives a new key, and reopening the sheet clears the
    // remembered one.
    if (lastAutomaticAttempt_ == key) {
        return nullptr;
    }
    QPointer<ExportWorkflow> self(this);
    // The wait collects quick changes: while typing goes on the key keeps changing, and a wait
    // begun for an older key ends without starting anything. The guarded pointer covers a workflow
    // destroyed in the meantime.
    return clock.after(kAutomaticPreparationWait, [self, key] {
        // The state may have changed during the wait: the inputs, both busy flags and the plan again.
        if (!self || self->automaticAllocationInputsKey() != key || self->tasks_.loading() ||
            self->automaticAllocationBusy() || self->exportPlan_) {
            return;
        }
        // Remembered before the start. A preparation that stops at once, for instance at an
        // unreadable release text, announces its error immediately, and a check triggered by that
        // has to find this key already.
        self->setLastAutomaticExportAttempt(key);
        self->prepareProjectExport();
    });
}

// Opens the export with the choice between the experiences. What earlier runs left to show is
// cleared first, so the sheet does not open with an old message; an existing plan and the
// placement inputs are kept.
void ExportWorkflow::beginExportChoice(WorkspacePresenter& presenter) {
    setExperience(std::nullopt);
    setShowExportOverview(false);
    setEasyResult(std::nullopt);
    setEasyProblem(std::nullopt);
    setEasyPlanAttempt(std::nullopt);
    setWholeSetExportMessage(std::nullopt);
    setWholeSetExportFailed(false);
    setExportWriteError(std::nullopt);
    presenter.setShowExport(true);
}

// Decides what the sheet shows. The whole-set page appears only in the expert experience, for a
// project with a whole-set base source; the easy experience does not ask for one.
ExportSheetContent ExportWorkflow::exportSheetContent() const {
    if (!experience_) {
        return ExportSheetContent::choice;
    }
    if (*experience_ == ExportExperience::easy) {
        return ExportSheetContent::easy;
    }
    const std::optional<KronosProject>& project = project_.project();
    return project && project->fullSetBaseSourceID ? ExportSheetContent::wholeSet : ExportSheetContent::expert;
}

void ExportWorkflow::setExportSheetShown(bool shown) {
    if (shown == sheetShown_) {
        return;
    }
    // Set before the policy is reset below, because setExportKarmaWaveformPolicy drops plan,
    // summary and written folder only while the sheet counts as shown.
    sheetShown_ = shown;
    if (!shown) {
        return;
    }
    const std::optional<KronosProject>& project = project_.project();
    const std::optional<UUID> id = project ? std::optional<UUID>(project->id) : std::nullopt;
    if (lastPolicyProjectID_ != id) {
        // A chosen policy belongs to its project: another project starts from the default again.
        setExportKarmaWaveformPolicy(KarmaWaveformPolicy::preserve());
        setLastExportPolicyProjectID(id);
    }
    // Opening the sheet gives unchanged inputs another automatic attempt and removes the old
    // failure, so a cause fixed outside the sheet is noticed without editing a field.
    setLastAutomaticExportAttempt(std::nullopt);
    setExportPreparationError(std::nullopt);
}

// Asks the four cancellable export tasks to stop. Their completion handlers still run and reset
// the busy flags. Tasks that change the project are missing on purpose here: they were started to
// run to their end.
void ExportWorkflow::cancelExportTasks() {
    tasks_.requestStop(kPlacementKey);
    tasks_.requestStop(kPreparationKey);
    tasks_.requestStop(kSummaryKey);
    tasks_.requestStop(kWriteKey);
}

QString ExportWorkflow::initialAllocationMessage() {
    return QStringLiteral("Zielbasis und verfügbare Plätze wählen.");
}

// Returns the workflow to its initial values through the setters, so observers follow. The flags
// for a running preparation, preview or write are not touched; the handlers of those tasks turn
// them off.
void ExportWorkflow::reset() {
    setSingleSamplingBank(true);
    setExperience(std::nullopt);
    setEasyResult(std::nullopt);
    setEasyProblem(std::nullopt);
    setEasyPlanAttempt(std::nullopt);
    setEasyPreparing(false);
    setShowExportOverview(false);
    setShowExportDetails(false);
    setShowExportAdvanced(false);
    setLastAutomaticExportAttempt(std::nullopt);
    setExportPreparationError(std::nullopt);
    setExportedPackageURL(std::nullopt);
    setExportWriteError(std::nullopt);
    setExportKarmaWaveformPolicy(KarmaWaveformPolicy::preserve());
    setLastExportPolicyProjectID(std::nullopt);
    setWholeSetExportMessage(std::nullopt);
    setWholeSetExportFailed(false);
    // Cleared explicitly, since the policy reset above drops plan and summary only while the sheet
    // is shown and the chosen policy differs from the default.
    setExportPlan(nullptr);
    setCompactExportSummary(std::nullopt);
    setCompactExportProblem(std::nullopt);
    setPlacementReport(nullptr);
    setPlacementTarget(std::nullopt);
    for (const ExportText field : kExportTexts) {
        setText(field, QString());
    }
    setPreserveBaseSetlistSettings(false);
    setReviewInventoryProject(std::nullopt);
    setReviewInventory(std::nullopt);
    setLastMergeCheckKey(std::nullopt);
    setLastAutomaticReviewProject(std::nullopt);
    setDecisionProject(std::nullopt);
    setPendingIssueActions({});
    setPendingKarmaPolicy(std::nullopt);
    setPendingPianoConfirmations({});
    setPendingLibraryProfile(std::nullopt);
    setPendingReviewSettings(std::nullopt);
    setControllerCases(std::nullopt);
    setControllerProject(std::nullopt);
    setCheckedAt(std::nullopt);
    setIssueActionError(std::nullopt);
    setExportIssues({});
    setReturnReviewCaseID(std::nullopt);
    setReviewJumpFromExport(false);
    setReturnIssueID(std::nullopt);
    setWholeSetMergePreview(std::nullopt);
    setAutomaticAllocationBusy(false);
    setAllocationMessage(initialAllocationMessage());
    // With a new revision, the key of a preparation or preview still running no longer fits, so
    // its result is not written into the state just emptied.
    setAllocationRevision(UUID::random());
    setInitScanProjectID(std::nullopt);
    pianoRequirements_.clear();
}

} // namespace tessaro::app
