/*
 * Takes a project from typed target settings to a package on disk. Preparation parses the fields,
 * builds a plan in a background task and then has a second task summarise it; choosing a
 * destination hands that plan to the writing task. Placement planning is a separate, lighter run
 * that yields only a preview. Both runs remember a key of their inputs and discard a result whose
 * key no longer fits. Project changes arrive by signal and drop the plan unless it still matches
 * the project.
 */
#include "Tessaro/Controllers/ExportWorkflow.h"

#include "CompactExport/InstrumentDelivery.h"
#include "Export/ProjectExportCoordinator.h"
#include "Export/ProjectSlotPreparation.h"
#include "Project/ProjectRepository.h"
#include "Project/ProjectSourceArchive.h"
#include "Project/ProjectStore.h"
#include "Review/ExportPreparationIssue.h"
#include "Support/Text.h"
#include "Target/SecondaryTargetAllowlist.h"
#include "Target/TargetAllowlist.h"
#include "Tessaro/Controllers/ErrorDescription.h"
#include "WholeSet/WholeSetExporter.h"

#include <QPointer>
#include <QStringList>
#include <algorithm>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <set>

namespace tessaro::app {

namespace {

namespace fs = std::filesystem;

const QString kPreparationKey = QStringLiteral("exportPreparation");
const QString kSummaryKey = QStringLiteral("compactExportSummary");
const QString kPlacementKey = QStringLiteral("placementPlanning");
const QString kWriteKey = QStringLiteral("packageWrite");
const QString kSwitchKey = QStringLiteral("switchTargetMode");

const QString kSettingsChanged =
    QStringLiteral("Zieleinstellungen geändert. Bitte Exportvoraussetzungen erneut prüfen.");
const QString kPreparing = QStringLiteral("Klänge und benötigte Samples werden zusammengestellt …");
constexpr std::int64_t kLastSetlist = 127;

QString describe(const std::exception_ptr& error) {
    return QString::fromStdString(errorDescription(error));
}

// For a project at /music/project.json this is /music/data. Preparation and placement planning
// both stage there.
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
    // A view into text, so moving past the sign copies nothing; text has to outlive it.
    std::string_view digits = text;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    const std::optional<std::int64_t> number = decimalNumber(digits);
    if (!number) {
        throw ProjectSlotPlanError::invalidRange();
    }
    // The sign is applied before the range test, so "-0" is accepted as 0 while "-5" and "128" are
    // both refused.
    const std::int64_t value = negative ? -*number : *number;
    if (value < 0 || value > kLastSetlist) {
        throw ProjectSlotPlanError::invalidRange();
    }
    return value;
}

// One row of released numbers: "U-FF:100-127" or "U-F:120".
struct Run {
    std::string label;
    // Both ends are inclusive; a run of a single number has first equal to last.
    std::int64_t first = 0;
    std::int64_t last = 0;
};

// Consecutive numbers of one label, in the order given, as rows joined by ", ". Nothing is sorted, so a
// text parses back to exactly the stored order.
std::string runText(const std::vector<std::pair<std::string, std::int64_t>>& entries) {
    std::vector<std::string> rows;
    std::optional<Run> current;
    const auto close = [&rows](const Run& run) {
        rows.push_back(run.first == run.last
                           ? fmt::format("{}:{:03d}", run.label, run.first)
                           : fmt::format("{}:{:03d}-{:03d}", run.label, run.first, run.last));
    };
    for (const auto& [label, number] : entries) {
        // Only the direct successor under the same label extends a run. U-FF 100, 101, 103 becomes
        // "U-FF:100-101, U-FF:103"; a gap, a repeated number or a step back starts a new row.
        if (current && current->label == label && number == current->last + 1) {
            current->last = number;
            continue;
        }
        if (current) {
            close(*current);
        }
        current = Run{label, number, number};
    }
    // The loop closes a run only when another one begins, so the last is still open here. With no
    // entries there is none, and the text is empty.
    if (current) {
        close(*current);
    }
    return fmt::format("{}", fmt::join(rows, ", "));
}

// Programs and combis are stored in one list but typed in two fields, so each call picks one kind.
// Addresses that are no supported target, or whose bank has no label, are left out of the text.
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

std::string secondaryText(const std::vector<PCGSecondaryAddress>& addresses, PCGSecondaryKind kind) {
    const std::span<const std::string_view> labels = TargetAllowlist::programBankLabels();
    std::vector<std::pair<std::string, std::int64_t>> entries;
    for (const PCGSecondaryAddress& address : addresses) {
        // Banks count from 1 while the label table starts at 0, so bank 1 takes labels[0] and bank
        // 0 has to be skipped. No other test here limits the bank from above, so the index relies
        // on valid() for that.
        if (address.kind == kind && address.bank >= 1 && address.valid()) {
            entries.emplace_back(std::string(labels[static_cast<std::size_t>(address.bank - 1)]),
                                 address.index);
        }
    }
    return runText(entries);
}

std::string geText(const std::vector<std::int64_t>& numbers) {
    using namespace SecondaryTargetAllowlist;
    std::vector<std::pair<std::string, std::int64_t>> entries;
    for (const std::int64_t number : numbers) {
        // Stored GE numbers run through all banks without a break. The quotient of the offset
        // gives the bank letter and the remainder the number inside it: an offset of kGEsPerBank +
        // 5 is written as "U-B:005". Numbers outside the user banks are dropped.
        const std::int64_t offset = number - kFirstGENumber;
        if (offset < 0 || offset >= kGEBankCount * kGEsPerBank) {
            continue;
        }
        entries.emplace_back(std::string("U-") + static_cast<char>('A' + offset / kGEsPerBank),
                             offset % kGEsPerBank);
    }
    return runText(entries);
}

// The parts of two projects whose change makes the piano types found for the target stale.
bool exportInputsDiffer(const std::optional<KronosProject>& old, const std::optional<KronosProject>& now) {
    if (old.has_value() != now.has_value()) {
        return true;
    }
    // Past the first test both are present or both are missing, so checking one of them is enough
    // for the dereferences below.
    if (!old) {
        return false;
    }
    return old->sources != now->sources || old->draftSetlists != now->draftSetlists ||
           old->soundEdits != now->soundEdits || old->combiEdits != now->combiEdits ||
           old->resources != now->resources || old->dependencies != now->dependencies ||
           old->roots != now->roots || old->exportSettings != now->exportSettings;
}

// Two missing projects compare equal, and a missing one differs from any present one.
std::optional<UUID> identity(const std::optional<KronosProject>& project) {
    return project ? std::optional<UUID>(project->id) : std::nullopt;
}

// The piano types the requirements name ("SGX-2/PianoType/<n>"), ascending and once each.
std::vector<std::int64_t> pianoTypes(const ProjectExportAssessment& assessment) {
    // The set does both the sorting and the removal of duplicates: types 4, 2 and 4 come out as 2,
    // 4.
    std::set<std::int64_t> types;
    for (const ExportRequirement& requirement : assessment.requirements) {
        if (!requirement.address.starts_with("SGX-2/PianoType/")) {
            continue;
        }
        // The issue object is built only for its reading of the number in the address; a
        // requirement that yields none is skipped.
        if (const std::optional<std::int64_t> type =
                ExportPreparationIssue{requirement, {}, {}, {}}.pianoType()) {
            types.insert(*type);
        }
    }
    return {types.begin(), types.end()};
}

} // namespace

ExportWorkflow::ExportWorkflow(TaskRunner& tasks, ProjectSession& project, ProjectChecks& checks,
                               QObject* parent)
    : QObject(parent), tasks_(tasks), project_(project), checks_(checks) {
    // Both are taken before the signals are connected, so the first change is compared with the
    // project this object started with and not with an empty one.
    lastProject_ = project_.project();
    lastProjectURL_ = project_.projectURL();
    connect(&project_, &ProjectSession::projectChanged, this, &ExportWorkflow::projectMayHaveChanged);
    // Restored history can bring back other export settings under the same project id and path.
    // projectMayHaveChanged refills the fields only for a replaced project, so this signal does it
    // as well.
    connect(&project_, &ProjectSession::historyRestored, this, &ExportWorkflow::restoreExportControls);
}

// An equal text returns before anything is dropped. This lets restoreExportControls write all
// fields again without losing a plan that was made from the same values.
void ExportWorkflow::setText(ExportText field, const QString& text) {
    QString& stored = texts_[static_cast<std::size_t>(field)];
    if (stored == text) {
        return;
    }
    stored = text;
    // The GEs kept in place do not take part in the placement, so its preview stays.
    clearPlanAndReport(field != ExportText::ges);
    Q_EMIT changed();
}

void ExportWorkflow::setPlacementTarget(const std::optional<UUID>& target) {
    if (placementTarget_ == target) {
        return;
    }
    placementTarget_ = target;
    clearPlanAndReport(true);
    Q_EMIT changed();
}

void ExportWorkflow::setPreserveBaseSetlistSettings(bool preserve) {
    if (preserveBaseSetlistSettings_ == preserve) {
        return;
    }
    preserveBaseSetlistSettings_ = preserve;
    // The placement preview stays; only the plan is dropped.
    clearPlanAndReport(false);
    Q_EMIT changed();
}

void ExportWorkflow::setExportKarmaWaveformPolicy(const KarmaWaveformPolicy& policy) {
    if (karmaWaveformPolicy_ == policy) {
        return;
    }
    // The plan is kept although it was made under another policy. canExportSet compares the two
    // policies and blocks the export while they differ, so switching back makes the same plan
    // usable again.
    karmaWaveformPolicy_ = policy;
    Q_EMIT changed();
}

void ExportWorkflow::setSingleSamplingBank(bool single) {
    if (singleSamplingBank_ == single) {
        return;
    }
    // Read only when a destination is chosen, so neither the plan nor the preview depends on it.
    singleSamplingBank_ = single;
    Q_EMIT changed();
}

// Leaves the compact summary alone. canExportSet also asks for a plan, so a leftover summary
// permits nothing, and the next preparation clears it.
void ExportWorkflow::clearPlanAndReport(bool report) {
    exportPlan_.reset();
    if (report) {
        placementReport_.reset();
    }
}

void ExportWorkflow::setStatus(const QString& status) {
    tasks_.setStatus(status);
}

// The project's own sources are searched first; the copy inside the export settings still serves a
// target that is no longer among them. The result is a copy, so it stays valid when the project is
// exchanged.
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

// A text snapshot of the inputs, taken when a task starts and compared when it ends. The revision
// is redrawn at random for every project change, so an edit followed by its undo still gives a new
// key. The sampling choice is not included, since it matters only while writing.
QString ExportWorkflow::automaticAllocationInputsKey() const {
    QStringList parts;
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

// Asked again at each use, so nothing has to keep a flag up to date. The test for the summary
// holds the set back when its task failed or was cancelled, even though a complete plan exists.
// The last test compares the plan with the project as it is now.
bool ExportWorkflow::canExportSet() const {
    if (hasPendingDecisions() || tasks_.loading() || automaticAllocationBusy()) {
        return false;
    }
    if (!exportPlan_ || !exportPlan_->assessment.canCreateStandaloneSet() || !compactSummary_) {
        return false;
    }
    if (exportPlan_->karmaWaveformPolicy() != karmaWaveformPolicy_) {
        return false;
    }
    const std::optional<KronosProject>& project = project_.project();
    return project && exportPlan_->matchesProject(*project);
}

// Turns the stored settings back into the notation of the input fields. A project without export
// settings leaves the fields as they are, and the KARMA and sampling choices are not touched in
// either case.
void ExportWorkflow::restoreExportControls() {
    const std::optional<KronosProject>& project = project_.project();
    if (!project || !project->exportSettings) {
        return;
    }
    // A copy, because the setters below emit changed, and whatever a listener does to the project
    // must not pull the settings away halfway through.
    const ProjectExportSettings settings = *project->exportSettings;
    setText(ExportText::programs,
            QString::fromStdString(addressText(settings.availableAddresses, PCGObjectKind::program)));
    setText(ExportText::combis,
            QString::fromStdString(addressText(settings.availableAddresses, PCGObjectKind::combi)));
    setText(ExportText::waveSequences, QString::fromStdString(secondaryText(settings.secondaryAddresses,
                                                                            PCGSecondaryKind::waveSequence)));
    setText(ExportText::drumKits,
            QString::fromStdString(secondaryText(settings.secondaryAddresses, PCGSecondaryKind::drumKit)));
    // Patterns have no bank label and are listed one by one, as in "3,4,9", without joining
    // neighbours into a range.
    setText(ExportText::drumPatterns,
            QString::fromStdString(fmt::format("{}", fmt::join(settings.drumPatternTargets, ","))));
    setText(ExportText::ges, QString::fromStdString(geText(settings.geTargets)));
    setText(ExportText::startSetlist, QString::number(settings.startSetlist));
    setPreserveBaseSetlistSettings(settings.preserveBaseSetlistSettings);
    setPlacementTarget(settings.baseSource.id);
}

// Shared by preparation and placement planning. An exception from one field ends the reading, so a
// caller gets complete settings or none. The GEs are parsed by prepareProjectExport alone, because
// the placement request is not given them.
ExportWorkflow::TargetSettings ExportWorkflow::readTargetSettings(bool optionalStart) const {
    TargetSettings settings;
    settings.availableAddresses = TargetAllowlist::parse(text(ExportText::programs).toStdString(),
                                                         text(ExportText::combis).toStdString());
    settings.secondaryAddresses = SecondaryTargetAllowlist::resources(
        text(ExportText::waveSequences).toStdString(), PCGSecondaryKind::waveSequence);
    // The kits follow the wave sequences in the same list; secondaryText separates them again by
    // kind.
    for (const PCGSecondaryAddress& kit : SecondaryTargetAllowlist::resources(
             text(ExportText::drumKits).toStdString(), PCGSecondaryKind::drumKit)) {
        settings.secondaryAddresses.push_back(kit);
    }
    settings.drumPatternTargets =
        SecondaryTargetAllowlist::patternNumbers(text(ExportText::drumPatterns).toStdString());
    settings.startSetlist = startSetlist(text(ExportText::startSetlist), optionalStart);
    return settings;
}

// Parses the fields before starting the task, so a typing fault is shown at once and costs no
// background work. From the start of the task on, preparing_ stays true until applyPreparation or
// finishPreparation clears it, across both tasks.
void ExportWorkflow::prepareProjectExport() {
    if (tasks_.loading() || automaticAllocationBusy()) {
        return;
    }
    // Cleared before the target is checked, so that a refusal does not stand beside the package or
    // error of an earlier run.
    preparationError_.reset();
    exportedPackage_.reset();
    writeError_.reset();
    const std::optional<SourceVersion> target = selectedTargetSource();
    if (!project_.projectURL() || !target || !target->pcgLocationHint) {
        setStatus(QStringLiteral("Bitte eine verfügbare Zielquelle wählen."));
        Q_EMIT changed();
        return;
    }
    const fs::path projectURL = *project_.projectURL();
    // Reached only with a usable target; the refusal above leaves an earlier plan in place.
    exportPlan_.reset();
    compactSummary_.reset();
    compactProblem_.reset();

    ProjectExportRequest request;
    try {
        TargetSettings settings = readTargetSettings(false);
        request.availableAddresses = std::move(settings.availableAddresses);
        request.secondaryAddresses = std::move(settings.secondaryAddresses);
        request.drumPatternTargets = std::move(settings.drumPatternTargets);
        // With false as the argument, readTargetSettings either throws or delivers a start set
        // list, so the value is present here.
        request.startSetlist = *settings.startSetlist;
        request.geTargets = SecondaryTargetAllowlist::geNumbers(text(ExportText::ges).toStdString());
    } catch (const Error& error) {
        preparationError_ = QString::fromStdString(error.description());
        setStatus(*preparationError_);
        Q_EMIT changed();
        return;
    }
    request.projectURL = projectURL;
    request.stagingDirectory = stagingFolder(projectURL);
    request.setlistSettingsPolicy = preserveBaseSetlistSettings_ ? SetlistSettingsPolicy::preserveBase
                                                                 : SetlistSettingsPolicy::unresolved;
    request.karmaWaveformPolicy = karmaWaveformPolicy_;
    // Taken right after the request is filled and with no event in between, so it describes the
    // very inputs the task will work on.
    const QString key = automaticAllocationInputsKey();

    setStatus(kPreparing);
    preparing_ = true;
    Q_EMIT changed();
    const SourceVersion chosen = *target;
    tasks_.run<std::pair<ProjectExportPlan, KronosProject>>(
        kPreparationKey, TaskRunner::Cancellation::allowed,
        [request, chosen]() mutable {
            // Has to come before the plan, since the project it returns supplies the target record
            // that the plan is made with.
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
            // The fallback is evaluated even when it is not needed. The hint of the chosen source
            // was checked before the task started, so the dereference holds.
            request.targetURL = request.target.pcgLocationHint.value_or(*chosen.pcgLocationHint);
            ProjectExportPlan plan = ProjectExportCoordinator::prepare(request);
            // A cancellation that came in during the long step ends the task here, before the
            // project is read again.
            throwIfCancelled();
            return std::pair{std::move(plan), ProjectStore::load(request.projectURL)};
        },
        [this, key, chosen](TaskOutcome<std::pair<ProjectExportPlan, KronosProject>> outcome) {
            applyPreparation(std::move(outcome), key, chosen);
        });
}

// Tests the outcome from worst to best: only after a cancellation and an error are ruled out may
// the value be read. Each early return clears preparing_; on the normal path it stays set until
// the summary is done.
void ExportWorkflow::applyPreparation(TaskOutcome<std::pair<ProjectExportPlan, KronosProject>> outcome,
                                      const QString& key, const SourceVersion& target) {
    if (outcome.cancelled) {
        preparing_ = false;
        preparationError_ =
            QStringLiteral("Die Vorbereitung wurde abgebrochen. Du kannst sie erneut starten.");
        setStatus(QStringLiteral("Vorbereitung abgebrochen."));
        Q_EMIT changed();
        return;
    }
    if (outcome.error) {
        preparing_ = false;
        preparationError_ = describe(outcome.error);
        setStatus(QStringLiteral("Vorbereitung nicht möglich: %1").arg(*preparationError_));
        Q_EMIT changed();
        return;
    }
    // Must come before the reloaded project is adopted. Adopting can draw a new revision and so
    // change the key, and the result would then look outdated through its own doing.
    if (automaticAllocationInputsKey() != key) {
        preparing_ = false;
        setStatus(kSettingsChanged);
        Q_EMIT changed();
        return;
    }
    // Const and shared, so the summary task can go on reading the plan after this object has
    // dropped or replaced its own pointer.
    auto plan = std::make_shared<const ProjectExportPlan>(std::move(outcome.value->first));
    // The plan first, so that the change rule of the project finds a plan made for the new project and
    // keeps it.
    exportPlan_ = plan;
    project_.adoptReloadedProject(std::move(outcome.value->second));
    // Without a standalone set there is nothing to summarise. The plan is still kept, because its
    // assessment holds the reasons the user needs to see.
    if (!plan->assessment.canCreateStandaloneSet()) {
        finishPreparation(plan, target);
        return;
    }
    tasks_.run<CompactExportSummary>(
        kSummaryKey, TaskRunner::Cancellation::allowed,
        [plan] { return CompactInstrumentExporter::summary(*plan); },
        [this, plan, target](TaskOutcome<CompactExportSummary> summary) {
            const std::optional<KronosProject>& project = project_.project();
            // The pointer is compared as well as the project: a plan cleared by an edited field,
            // or one from a newer run, may fit the same project without being the one this summary
            // belongs to.
            if (!project || !plan->matchesProject(*project) || exportPlan_ != plan) {
                // A change meanwhile made the plan stale; the running sentence must not outlive the work.
                preparing_ = false;
                setStatus(kSettingsChanged);
                Q_EMIT changed();
                return;
            }
            // A failed summary does not undo the preparation. The problem is stored and the plan
            // stays, but without a summary canExportSet remains false.
            if (summary.value) {
                compactSummary_ = *summary.value;
            } else if (summary.error) {
                compactProblem_ = describe(summary.error);
            } else {
                compactProblem_ = QStringLiteral("Vorbereitung abgebrochen.");
            }
            finishPreparation(plan, target);
        });
}

void ExportWorkflow::finishPreparation(const std::shared_ptr<const ProjectExportPlan>& plan,
                                       const SourceVersion& target) {
    preparing_ = false;
    // Kept by the fingerprint of the target, so the findings for several targets exist side by
    // side until a project change clears them.
    pianoRequirements_[target.metadataFingerprint] = pianoTypes(plan->assessment);
    // The plan already contains a placement, so the preview is brought up to date without running
    // the planner.
    placementReport_ = std::make_shared<const ProjectPlacementReport>(plan->placement);
    checks_.showReadiness(plan->placement.readiness);
    setStatus(
        plan->assessment.canCreateStandaloneSet()
            ? QStringLiteral("Set vorbereitet. Wähle im Exportdialog einen Speicherort.")
            : QStringLiteral("Export noch nicht möglich. Der Exportdialog zeigt den Grund und die nächsten "
                             "Schritte."));
    Q_EMIT changed();
}

// Takes the target record as the window holds it and accepts an empty start set list.
// prepareProjectExport demands one and looks the record up in the stored project.
void ExportWorkflow::planProjectPlacement() {
    const std::optional<SourceVersion> target = selectedTargetSource();
    if (!project_.projectURL() || !target || !target->pcgLocationHint) {
        setStatus(QStringLiteral("Zielquelle bitte erneut öffnen; der PCG-Pfad fehlt."));
        return;
    }
    // Dropped before the fields are read, so a typing fault does not leave a preview of earlier
    // settings on display.
    placementReport_.reset();
    exportPlan_.reset();
    compactSummary_.reset();
    compactProblem_.reset();
    Q_EMIT changed();

    ProjectPlacementRequest request;
    try {
        TargetSettings settings = readTargetSettings(true);
        request.availableAddresses = std::move(settings.availableAddresses);
        request.secondaryAddresses = std::move(settings.secondaryAddresses);
        request.drumPatternTargets = std::move(settings.drumPatternTargets);
        if (settings.startSetlist) {
            // startSetlist has limited the value to 0–127, so the narrower type loses nothing.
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
    planning_ = true;
    Q_EMIT changed();
    tasks_.run<ProjectPlacementReport>(
        kPlacementKey, TaskRunner::Cancellation::allowed,
        [request] { return ProjectPlacementPlanner::plan(request); },
        [this, key](TaskOutcome<ProjectPlacementReport> outcome) {
            // Cleared before the outcome is examined, so each branch below leaves the planning
            // state. The value is touched only in the last one, after cancellation, error and
            // changed inputs are ruled out.
            planning_ = false;
            if (outcome.cancelled) {
                setStatus(QStringLiteral("Zielplanung abgebrochen."));
            } else if (outcome.error) {
                setStatus(QStringLiteral("Zielplanung nicht möglich: %1").arg(describe(outcome.error)));
            } else if (automaticAllocationInputsKey() != key) {
                setStatus(QStringLiteral("Zieleinstellungen geändert; die Belegung wird neu geplant."));
            } else {
                placementReport_ = std::make_shared<const ProjectPlacementReport>(std::move(*outcome.value));
                checks_.showReadiness(placementReport_->readiness);
                setStatus(QStringLiteral("Belegungsvorschau fertig: %1 Zielplätze.")
                              .arg(placementReport_->placements.size()));
            }
            Q_EMIT changed();
        });
}

void ExportWorkflow::choosePackageDestination(ProjectExportMode mode) {
    // Only the compact set has to pass canExportSet. The other modes need no more than a plan, so
    // a package for troubleshooting can be written while requirements are still open.
    if (tasks_.loading() || !exportPlan_ || !project_.project() || !project_.projectURL() ||
        (mode == ProjectExportMode::compactSet && !canExportSet()) || !chooser_) {
        return;
    }
    const bool single = singleSamplingBank_;
    PackageDestinationPanel panel;
    if (mode == ProjectExportMode::compactSet) {
        panel.title = QStringLiteral("Neuen Ordner für Zielset wählen");
        // Follows the policy stored in the plan, not the control. A plan without a pcgPlan gets
        // the plain name.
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
    // The panel may be answered after this object is gone. The QPointer is then null and the
    // answer is ignored, as is a panel closed without a destination.
    QPointer<ExportWorkflow> self(this);
    chooser_(panel, [self, mode, projectURL, single, plan](std::optional<fs::path> destination) {
        if (self && destination) {
            self->writePackage(mode, *destination, projectURL, single, plan);
        }
    });
}

void ExportWorkflow::writePackage(ProjectExportMode mode, const fs::path& destination,
                                  const fs::path& projectURL, bool single,
                                  const std::shared_ptr<const ProjectExportPlan>& plan) {
    writing_ = true;
    writeError_.reset();
    exportedPackage_.reset();
    setStatus(QStringLiteral("Erstelle Paket und prüfe alle kopierten Dateien …"));
    Q_EMIT changed();
    // The bool carries no information; a failure arrives as an exception in outcome.error.
    tasks_.run<bool>(
        kWriteKey, TaskRunner::Cancellation::allowed,
        [mode, destination, projectURL, single, plan] {
            const ProjectExportWriters writers = WholeSetExporter::exportWriters();
            // The other modes write straight to the destination. The compact set goes through
            // InstrumentDelivery, which names the folder that the chosen writer fills.
            if (mode != ProjectExportMode::compactSet) {
                ProjectExportCoordinator::write(*plan, destination, mode, writers);
                return true;
            }
            InstrumentDelivery::write(projectURL, destination, [&](const fs::path& folder) {
                if (single) {
                    CompactInstrumentExporter::writeSamplingMode(*plan, folder);
                } else {
                    ProjectExportCoordinator::write(*plan, folder, ProjectExportMode::compactSet, writers);
                }
            });
            return true;
        },
        [this, mode, destination](TaskOutcome<bool> outcome) {
            writing_ = false;
            const QString path = QString::fromStdString(destination.string());
            if (outcome.cancelled) {
                writeError_ =
                    QStringLiteral("Speichern abgebrochen. Es wurde kein fertiger Set-Ordner angelegt.");
                setStatus(QStringLiteral("Speichern abgebrochen."));
            } else if (outcome.error) {
                writeError_ = describe(outcome.error);
                setStatus(QStringLiteral("Set nicht gespeichert: %1").arg(*writeError_));
            } else if (mode == ProjectExportMode::compactSet) {
                // Set for a compact set alone. After any other package it stays empty from the
                // reset at the start.
                exportedPackage_ = destination;
                setStatus(QStringLiteral("Kompaktes Set gespeichert und zurückgelesen: %1.").arg(path));
            } else {
                setStatus(
                    QStringLiteral("Prüfpaket gespeichert: %1. Offene Voraussetzungen stehen in README.txt "
                                   "und ExportReport.json.")
                        .arg(path));
            }
            Q_EMIT changed();
        });
}

// Flips the target mode in the stored project first and clears the inputs of this object only once
// that has succeeded, so a failed commit leaves the fields and the plan as they were.
void ExportWorkflow::switchTargetMode() {
    const std::optional<KronosProject>& current = project_.project();
    if (tasks_.loading() || !current || !project_.projectURL()) {
        return;
    }
    const KronosProject expected = *current;
    KronosProject flipped = expected;
    flipped.emptyTarget = !expected.emptyTarget;
    // These settings name a base source and addresses that belong to the mode being left.
    flipped.exportSettings.reset();
    const bool wasEmpty = expected.emptyTarget;
    const fs::path projectURL = *project_.projectURL();
    project_.commit<bool>(
        kSwitchKey, TaskRunner::Cancellation::runsToEnd,
        [flipped, projectURL, expected] {
            // The flipped copy was derived from expected, which is passed along as the state the
            // file is to be replaced against.
            ProjectRepository::replace(flipped, projectURL, expected);
            return true;
        },
        [this](const TaskOutcome<bool>& outcome) {
            if (outcome.error) {
                setStatus(describe(outcome.error));
            }
        },
        [this, wasEmpty](const bool&) {
            // The members are assigned directly instead of through the setters, so a single
            // changed signal covers them all.
            placementTarget_.reset();
            placementReport_.reset();
            exportPlan_.reset();
            compactSummary_.reset();
            compactProblem_.reset();
            texts_.fill(QString());
            preserveBaseSetlistSettings_ = false;
            Q_EMIT changed();
            // Read before the flip: true means the project has just left its own empty target, so
            // the text asks for an existing file.
            return wasEmpty
                       ? QStringLiteral("Vorhandene Ziel-PCG wählen und deren erlaubte Zielplätze freigeben.")
                       : QStringLiteral("Die Klangauswahl bleibt erhalten. Eine eigene leere Zielbasis wird "
                                        "vorbereitet.");
        });
}

// Sorts a change into three cases: nothing relevant, an edit of the same project, or another
// project. An edit keeps the plan if it still matches; another project also clears the piano types
// and refills the fields, and the setters may then drop the plan after all.
void ExportWorkflow::projectMayHaveChanged() {
    // The new state is stored before anything below can emit, so a nested call finds nothing
    // changed and returns.
    const std::optional<KronosProject> old = std::exchange(lastProject_, project_.project());
    const std::optional<fs::path> oldURL = std::exchange(lastProjectURL_, project_.projectURL());
    const std::optional<KronosProject>& now = lastProject_;
    // The same project under a new path counts as replaced too.
    const bool replaced = identity(old) != identity(now) || oldURL != lastProjectURL_;
    if (old == now && !replaced) {
        return;
    }
    // Makes each key taken earlier outdated, so a preparation or planning task still under way has
    // its result discarded.
    allocationRevision_ = UUID::random();
    if (replaced) {
        pianoRequirements_.clear();
    }
    const bool planStays = now && exportPlan_ && exportPlan_->matchesProject(*now);
    if (!planStays) {
        // An edit outside the compared parts drops the plan but keeps the piano types already
        // found.
        if (exportInputsDiffer(old, now)) {
            pianoRequirements_.clear();
        }
        checks_.clearProjectReadiness();
        placementReport_.reset();
        exportPlan_.reset();
    }
    // A project loaded, activated or reopened brings its own export settings.
    if (replaced) {
        restoreExportControls();
    }
    Q_EMIT changed();
}

} // namespace tessaro::app
