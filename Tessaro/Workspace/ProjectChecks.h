#pragma once

// Qt's moc reads this header with a preprocessor of its own, which cannot take the core's first standard
// header (<compare>, through the UUID) unless Qt's own headers came before it.
// clang-format off
#include <QObject>
// clang-format on

#include "Dependencies/SlotDependencyReport.h"
#include "Dependencies/TargetDemandCollection.h"
#include "Export/ProjectReadinessAuditor.h"
#include "Project/ProjectStagedFileAuditor.h"
#include "Samples/KSCSampleFileAuditor.h"
#include "Slots/DraftRemovalInspector.h"
#include "Slots/DraftSourceAuditor.h"
#include "Tessaro/Session/ProjectSession.h"
#include "Tessaro/Session/SourceSession.h"
#include "Tessaro/Session/TaskRunner.h"
#include "Tessaro/Setlists/SetlistController.h"

#include <QString>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tessaro::app {

// The window's checks of the focused slots and what they found: the dependency report of the focused
// source slot, the analysis of the focused target slot, the preview of what removing it would free, and
// securing the target slot's sound resources in the project. Each check runs in the background, writes
// its progress and outcome to the status line and keeps its result until the slot it belongs to loses
// the focus: another source slot, set list or source clears the report; another target slot clears the
// analysis and the preview. A result that arrives after its slot lost the focus is dropped. Interface
// thread only.
class ProjectChecks : public QObject {
    Q_OBJECT

public:
    ProjectChecks(TaskRunner& tasks, ProjectSession& project, SourceSession& source,
                  SetlistController& setlists, QObject* parent = nullptr);

    const std::optional<SlotDependencyReport>& dependencyReport() const noexcept { return dependencyReport_; }
    const std::optional<TargetDemandCollection>& draftAnalysis() const noexcept { return draftAnalysis_; }
    const std::optional<DraftRemovalPreview>& removalPreview() const noexcept { return removalPreview_; }
    const std::optional<KSCSampleFileReport>& sampleFileReport() const noexcept { return sampleFileReport_; }
    const std::optional<ProjectReadinessReport>& projectReadiness() const noexcept {
        return projectReadiness_;
    }
    const std::vector<DraftSourceAudit>& sourceAudits() const noexcept { return sourceAudits_; }
    const std::optional<StagedFileAuditReport>& stagedAudit() const noexcept { return stagedAudit_; }
    // The report the dependency page shows: the target slot's analysis before the source slot's report.
    const SlotDependencyReport* shownReport() const;

    // Whether the buttons can run now: a focused source slot (resp. target slot) and no work running.
    bool canInspectSourceSlot() const;
    bool canInspectDraftSlot() const;

    // "Quellslot prüfen": the report of the focused slot of the open source, read from the source file,
    // which must still be the file that was opened, before and after the reading.
    void inspectSelectedSlot();
    // "Zielslot prüfen": the analysis of the focused target slot of the current set list against its
    // archived source.
    void inspectSelectedDraft();
    // "Verwendung prüfen": what removing the focused target slot would leave unused; removes nothing.
    void inspectDraftRemoval();
    // "Sound-Kandidaten sichern": copies the program or combi data and the local KMP and KSF files of the
    // focused target slot into the project's "data" folder and links them to the slot, in one commit;
    // the project is read back. Can be cancelled: "Kopieren abgebrochen; Projektstand unverändert.".
    void stageSelectedDraftSamples();

    // "Quellbank prüfen": whether the KMP and KSF files that the open source's load script "<stem>.KSC"
    // lists are there, read between two looks at the source's fingerprint. Opening another source drops
    // the report, also one still being made.
    void auditOpenedSampleFiles();
    // "Gesamtes Projekt prüfen": the read-only readiness of the whole project; it replaces the source and
    // staged-file results too. Can be cancelled; the earlier results then stay.
    void auditWholeProject();
    // "Gespeicherte Quellen prüfen": every stored source version against the file it was opened from.
    void auditDraftSources();
    // "Gesicherte Dateien prüfen": every file staged in the project's "data" folder hashed again.
    void auditStagedFiles();
    // "Quellen dauerhaft sichern": archives every source of the project inside its folder, in one commit;
    // the project is read back. Can be cancelled.
    void archiveProjectSources();

    // A readiness report an export preparation or placement made: it replaces the readiness, source and
    // staged-file results.
    void showReadiness(ProjectReadinessReport report);
    // The readiness no longer describes the project (it changed).
    void clearProjectReadiness();
    // The project is gone: the readiness, source and staged-file results are dropped.
    void clearProjectAudits();

    // The usage preview no longer describes the stored slot (its settings were saved).
    void clearRemovalPreview();

Q_SIGNALS:
    // Emitted after any of the results changed.
    void resultsChanged();
    // Emitted when a whole-project audit starts: an export prepared earlier must be prepared again, so
    // the export workflow drops its plan.
    void wholeProjectAuditStarted();

private:
    // Which source slot a report belongs to.
    struct SourceFocus {
        std::optional<std::filesystem::path> source;
        int setlist = 0;
        std::optional<int> slot;

        bool operator==(const SourceFocus&) const = default;
    };

    SourceFocus sourceFocus() const;
    void sourceFocusMayHaveChanged();
    void draftFocusMayHaveChanged();
    void setDependencyReport(std::optional<SlotDependencyReport> report);
    void setDraftAnalysis(std::optional<TargetDemandCollection> analysis);
    void setRemovalPreview(std::optional<DraftRemovalPreview> preview);
    void setSampleFileReport(std::optional<KSCSampleFileReport> report);

    TaskRunner& tasks_;
    ProjectSession& project_;
    SourceSession& source_;
    SetlistController& setlists_;
    std::optional<SlotDependencyReport> dependencyReport_;
    std::optional<TargetDemandCollection> draftAnalysis_;
    std::optional<DraftRemovalPreview> removalPreview_;
    std::optional<KSCSampleFileReport> sampleFileReport_;
    std::optional<ProjectReadinessReport> projectReadiness_;
    std::vector<DraftSourceAudit> sourceAudits_;
    std::optional<StagedFileAuditReport> stagedAudit_;
    SourceFocus sourceFocus_;
    // Counts the sources opened, the same file again included: a report belongs to one opening.
    std::uint64_t sourceGeneration_ = 0;
    std::optional<UUID> draftFocus_;
};

} // namespace tessaro::app
