#pragma once

// Qt's headers first: Qt's moc cannot read the core's first standard headers without them.
// clang-format off
#include <QObject>
// clang-format on

#include "CompactExport/CompactInstrumentExporter.h"
#include "Export/ExportResultReport.h"
#include "Export/KarmaWaveformPolicy.h"
#include "Export/ProjectExportPlan.h"
#include "Export/ProjectPlacementPlanner.h"
#include "Tessaro/Controllers/ProjectChecks.h"
#include "Tessaro/Controllers/ProjectSession.h"
#include "Tessaro/Controllers/TaskRunner.h"

#include <QString>
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessaro::app {

// The seven texts of the export controls, as the user typed them.
enum class ExportText { programs, combis, waveSequences, drumKits, drumPatterns, startSetlist, ges };
inline constexpr std::array kExportTexts = {
    ExportText::programs, ExportText::combis,       ExportText::waveSequences,
    ExportText::drumKits, ExportText::drumPatterns, ExportText::startSetlist,
    ExportText::ges};

// What the save panel for a new export folder shows. Title and name label are German and translated by
// the panel; the suggested name and the message are shown as given.
struct PackageDestinationPanel {
    QString title;
    QString suggestedName;
    std::optional<QString> nameLabel; // none: the platform's own label
    QString message;

    bool operator==(const PackageDestinationPanel&) const = default;
};

// Shows the save panel without blocking the window and answers on the interface thread: the chosen new
// folder, or none when the user cancelled.
using PackageDestinationChooser = std::function<void(
    const PackageDestinationPanel& panel, std::function<void(std::optional<std::filesystem::path>)> chosen)>;

// The export workflow of the window: the target and the slots the export may overwrite, the placement
// preview, the prepared export plan with its compact-set figures, and writing that plan into a new folder.
// Operations follow the window's pattern: a guard, a running status text, the core work in the
// background, and on return a check that the inputs they started from (automaticAllocationInputsKey)
// are still the window's before anything is applied.
//
// Derived state stays consistent through change rules: a changed release text, target, start set list
// or set-list flag drops what it made stale, and a changed project drops the plan unless the plan was
// made for exactly that project. Interface thread only.
class ExportWorkflow : public QObject {
    Q_OBJECT

public:
    ExportWorkflow(TaskRunner& tasks, ProjectSession& project, ProjectChecks& checks,
                   QObject* parent = nullptr);

    // Placement inputs.
    const QString& text(ExportText field) const { return texts_[static_cast<std::size_t>(field)]; }
    void setText(ExportText field, const QString& text);
    const std::optional<UUID>& placementTarget() const noexcept { return placementTarget_; }
    void setPlacementTarget(const std::optional<UUID>& target);
    bool preserveBaseSetlistSettings() const noexcept { return preserveBaseSetlistSettings_; }
    void setPreserveBaseSetlistSettings(bool preserve);
    const KarmaWaveformPolicy& exportKarmaWaveformPolicy() const noexcept { return karmaWaveformPolicy_; }
    void setExportKarmaWaveformPolicy(const KarmaWaveformPolicy& policy);
    bool singleSamplingBank() const noexcept { return singleSamplingBank_; }
    void setSingleSamplingBank(bool single);

    // Results.
    const std::shared_ptr<const ProjectPlacementReport>& placementReport() const noexcept {
        return placementReport_;
    }
    const std::shared_ptr<const ProjectExportPlan>& exportPlan() const noexcept { return exportPlan_; }
    const std::optional<CompactExportSummary>& compactExportSummary() const noexcept {
        return compactSummary_;
    }
    const std::optional<QString>& compactExportProblem() const noexcept { return compactProblem_; }
    const std::optional<QString>& exportPreparationError() const noexcept { return preparationError_; }
    const std::optional<QString>& exportWriteError() const noexcept { return writeError_; }
    const std::optional<std::filesystem::path>& exportedPackageURL() const noexcept {
        return exportedPackage_;
    }
    // SGX-2 piano types the last preparation found the target needs, keyed by the target's metadata
    // fingerprint.
    const std::map<std::string, std::vector<std::int64_t>>& pianoRequirements() const noexcept {
        return pianoRequirements_;
    }
    // Renewed on every change of the project; part of the allocation inputs and the window's keys.
    const UUID& allocationRevision() const noexcept { return allocationRevision_; }
    // The automatic allocation and staged decisions are not part of this window yet: never busy, nothing
    // staged.
    bool automaticAllocationBusy() const noexcept { return false; }
    bool hasPendingDecisions() const noexcept { return false; }

    // Whether the operations' work runs now.
    bool preparing() const noexcept { return preparing_; }
    bool planningPlacement() const noexcept { return planning_; }
    bool writingPackage() const noexcept { return writing_; }

    // The project source chosen as the target: the source of `placementTarget`, else the saved export
    // base when it has that id; none without a project or target.
    std::optional<SourceVersion> selectedTargetSource() const;
    // Every input of a placement, joined by "/": the allocation revision, the project file, the target,
    // the seven texts, the set-list flag and the KARMA policy.
    QString automaticAllocationInputsKey() const;
    // The prepared plan is current and may be written as a compact set.
    bool canExportSet() const;

    // Copies the project's stored export settings into the controls (texts in the notation the parsers
    // read back); without stored settings the controls keep what they hold.
    void restoreExportControls();
    // Prepares the export plan for the chosen target from the current controls.
    void prepareProjectExport();
    // Plans the placement preview; an empty start set list plans without set-list slots.
    void planProjectPlacement();
    // Asks for a new folder and writes the prepared plan there: a compact set (only when canExportSet)
    // delivered to the instrument folder, else a review package.
    void choosePackageDestination(ProjectExportMode mode);
    // Flips the project between an existing target PCG and an own empty target, forgetting the stored
    // export settings and every control.
    void switchTargetMode();

    // The save panel the window shows; without one, choosePackageDestination does nothing.
    void setDestinationChooser(PackageDestinationChooser chooser) { chooser_ = std::move(chooser); }

Q_SIGNALS:
    // Emitted after any field of the workflow changed.
    void changed();

private:
    // The released slots and the start set list as the controls spell them, read in this order; the first
    // text that does not read throws its error. The start set list may be empty only when optional.
    struct TargetSettings {
        std::vector<PCGObjectAddress> availableAddresses;
        std::vector<PCGSecondaryAddress> secondaryAddresses; // wave sequences, then drum kits
        std::vector<std::int64_t> drumPatternTargets;
        std::optional<std::int64_t> startSetlist;
    };
    TargetSettings readTargetSettings(bool optionalStart) const;

    void projectMayHaveChanged();
    void clearPlanAndReport(bool report);
    void applyPreparation(TaskOutcome<std::pair<ProjectExportPlan, KronosProject>> outcome,
                          const QString& key, const SourceVersion& target);
    void finishPreparation(const std::shared_ptr<const ProjectExportPlan>& plan, const SourceVersion& target);
    void writePackage(ProjectExportMode mode, const std::filesystem::path& destination,
                      const std::filesystem::path& projectURL, bool single,
                      const std::shared_ptr<const ProjectExportPlan>& plan);
    void setStatus(const QString& status);

    TaskRunner& tasks_;
    ProjectSession& project_;
    ProjectChecks& checks_;
    PackageDestinationChooser chooser_;

    std::array<QString, kExportTexts.size()> texts_{};
    std::optional<UUID> placementTarget_;
    bool preserveBaseSetlistSettings_ = false;
    KarmaWaveformPolicy karmaWaveformPolicy_ = KarmaWaveformPolicy::preserve();
    bool singleSamplingBank_ = true;

    std::shared_ptr<const ProjectPlacementReport> placementReport_;
    std::shared_ptr<const ProjectExportPlan> exportPlan_;
    std::optional<CompactExportSummary> compactSummary_;
    std::optional<QString> compactProblem_;
    std::optional<QString> preparationError_;
    std::optional<QString> writeError_;
    std::optional<std::filesystem::path> exportedPackage_;
    std::map<std::string, std::vector<std::int64_t>> pianoRequirements_;
    UUID allocationRevision_ = UUID::random();
    bool preparing_ = false;
    bool planning_ = false;
    bool writing_ = false;

    // The project and file the change rules last saw.
    std::optional<KronosProject> lastProject_;
    std::optional<std::filesystem::path> lastProjectURL_;
};

} // namespace tessaro::app
