#pragma once

#include "TargetLibrary/LibraryDeletion.h"
#include "TargetLibrary/LibraryEditPreview.h"
#include "Tessaro/Session/ProjectSession.h"
#include "Tessaro/Session/TaskRunner.h"
#include "Tessaro/Session/WorkspaceNavigation.h"
#include "Tessaro/Setlists/SetlistController.h"
#include "Tessaro/Workspace/SoundDetails.h"
#include "Usage/TargetUsageInspector.h"
#include "Usage/TargetUsageReference.h"

#include <QObject>
#include <QString>
#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace tessaro {
// Declared only: the declarations below need no more of them.
struct LibraryObjectID;
struct ReviewSlotLink;
} // namespace tessaro

namespace tessaro::app {

// The window-modal sheets of the window, in the order the window declares them; when several wait, the
// first of this order is shown first.
enum class WorkspaceSheet {
    exportSheet,
    librarySetlist,
    libraryConflict,
    programChange,
    libraryDeletion,
    targetUsage,
    review,
    workingImport,
};
inline constexpr std::size_t kWorkspaceSheetCount = 8;

enum class ExportReviewPanel { hardware, sounds };

// A set-list PCG chosen for importing its set lists into the working set.
struct WorkingPCGImport {
    UUID id;
    std::filesystem::path url;

    bool operator==(const WorkingPCGImport&) const = default;
};

// The combi timbre to select once that combi's detail is shown.
struct TimbreFocus {
    UUID sourceID;
    PCGObjectAddress address;
    int timbre = 0;

    bool operator==(const TimbreFocus&) const = default;
};

// A use named by an export issue, to open once the export sheet has closed: the project source, the
// combi or program that uses the sound, and the program it uses.
struct ExportIssueJump {
    UUID sourceID;
    PCGObjectAddress owner;
    PCGObjectAddress program;

    bool operator==(const ExportIssueJump&) const = default;
};

// What the program change dialog works on: one timbre of a combi of a project source, the program it plays
// when the dialog opens (preselected) and the programs offered, in the order given. Every opening has a new
// `id`, so that each shows a fresh dialog.
struct ProgramChangeContext {
    UUID id;
    UUID sourceID;
    PCGObjectAddress combi;
    int timbre = 0;
    PCGObjectAddress initial;
    std::vector<PCGCatalogEntry> programs;

    bool operator==(const ProgramChangeContext&) const = default;
};

// The record an item sheet's view reads: the set-list placement's request, the library conflict's edit
// preview, the program change's context, the library deletion's preview or the target usage report; none
// for an item that is its identity alone.
using SheetValue = std::variant<std::monostate, LibrarySetlistRequest, LibraryEditPreview, ProgramChangeContext,
                                LibraryDeletionPreview, TargetUsageReport>;

// The value an item sheet is built from: its identity (another identity builds the sheet anew) and the
// record its view reads.
struct SheetItem {
    QString id;
    SheetValue value;
};

// What the window presents besides its panels: the sheets, the clear-set question and the jumps that
// lead out of them. At most one sheet is open at a time; a sheet asked for while another is open waits
// in its field and is shown once the open one has closed, and a review panel asked for while the export
// sheet is open waits apart, for the export sheet's dismissal. Interface thread only.
class WorkspacePresenter : public QObject {
    Q_OBJECT

public:
    // The key the easy export runs its preparation under; closing the export sheet cancels it.
    static QString easyPreparationKey() { return QStringLiteral("easyExportPreparation"); }

    WorkspacePresenter(TaskRunner& tasks, ProjectSession& project, SetlistController& setlists,
                       WorkspaceNavigation& navigation, SoundDetails& details, QObject* parent = nullptr);

    // The sheet shown now, if any.
    std::optional<WorkspaceSheet> openSheet() const noexcept { return openSheet_; }
    // The identity of the open sheet's item; empty for the sheets without one.
    const QString& openItemID() const noexcept { return openItem_; }
    // True while `sheet`'s field holds a value, shown or waiting.
    bool isRequested(WorkspaceSheet sheet) const;

    bool showClearWorkingSet() const noexcept { return showClearWorkingSet_; }
    void setShowClearWorkingSet(bool show);

    bool showExport() const noexcept { return showExport_; }
    void setShowExport(bool show);
    // A jump asked for from an export issue, made when the export sheet closes: to the used program
    // when `program` is true, else to the combi or program that uses it.
    void setPendingIssueJump(std::optional<ExportIssueJump> jump, bool program);
    const std::optional<ExportIssueJump>& pendingIssueJump() const noexcept { return pendingIssueJump_; }
    bool pendingIssueProgram() const noexcept { return pendingIssueProgram_; }

    const std::optional<ExportReviewPanel>& reviewPanel() const noexcept { return reviewPanel_; }
    const std::optional<ExportReviewPanel>& pendingReviewPanel() const noexcept {
        return pendingReviewPanel_;
    }
    // Opens the review sheet with `panel`; while the export sheet is open the panel waits for it to close.
    void requestReviewPanel(ExportReviewPanel panel);

    // Parks `panel` until the open review sheet has closed (the review's way to the instrument profile).
    void parkReviewPanel(ExportReviewPanel panel) { pendingReviewPanel_ = panel; }
    // The parked panel, no longer parked.
    std::optional<ExportReviewPanel> takePendingReviewPanel() {
        return std::exchange(pendingReviewPanel_, {});
    }

    // The item sheets: set-list placement, library conflict, program change, library deletion and
    // target usage. Presenting replaces the item the sheet holds.
    const std::optional<SheetItem>& item(WorkspaceSheet sheet) const;
    void present(WorkspaceSheet sheet, SheetItem item);

    // The program change sheet's item: presenting a context opens the dialog for it (or lets it wait);
    // close(WorkspaceSheet::programChange) ends it. None while no such sheet is asked for.
    void presentProgramChange(ProgramChangeContext context);
    std::optional<ProgramChangeContext> programChangeContext() const;

    const std::optional<WorkingPCGImport>& workingImportPCG() const noexcept { return workingImportPCG_; }
    void setWorkingImportPCG(std::optional<WorkingPCGImport> request);

    // The error the library conflict and deletion sheets show.
    const std::optional<QString>& libraryEditError() const noexcept { return libraryEditError_; }
    void setLibraryEditError(std::optional<QString> error);

    // The use chosen in the target usage sheet, handled once that sheet has closed.
    const std::optional<TargetUsageReference>& targetUsageJump() const noexcept { return targetUsageJump_; }
    void setTargetUsageJump(std::optional<TargetUsageReference> jump) { targetUsageJump_ = std::move(jump); }
    std::optional<TargetUsageReference> takeTargetUsageJump() { return std::exchange(targetUsageJump_, {}); }

    const std::optional<TimbreFocus>& targetUsageFocus() const noexcept { return targetUsageFocus_; }
    void setTargetUsageFocus(std::optional<TimbreFocus> focus) { targetUsageFocus_ = std::move(focus); }

    // Closes `sheet` (clears its field) however it was closed; its dismissal runs once it was shown.
    void close(WorkspaceSheet sheet);
    // A step to run after the dismissal of `sheet` (the review's return to the export, the target
    // usage's jump), registered by the sheet's own code.
    void setDismissalHandler(WorkspaceSheet sheet, std::function<void()> handler);

    // "Abbrechen" of the library conflict sheet.
    void cancelLibraryEdit();
    // A use listed by the library conflict sheet: a set-list slot is selected where it stands; any
    // other use opens the sound that uses it, focusing the timbre when a combi timbre uses it.
    void libraryReferenceJump(const LibraryObjectID& owner, std::optional<int> timbre,
                              const std::optional<ReviewSlotLink>& slot);
    // The same jump from the library deletion sheet, which also lets go of both library previews.
    void jumpToLibraryReference(const LibraryObjectID& owner, std::optional<int> timbre,
                                const std::optional<ReviewSlotLink>& slot);

    // Shows a draft slot where it stands: the set lists, its list, the slot selected on its page.
    void showSetlistSlot(const ReviewSlotLink& slot);
    // Opens the sound `address` of project source `sourceID`; false, showing nothing, when the source's
    // PCG file is unknown.
    bool openSourceSound(const UUID& sourceID, const PCGObjectAddress& address);

    // The PCG file of project source `sourceID`; none without a project, such a source or its file.
    std::optional<std::filesystem::path> sourceFile(const UUID& sourceID) const;

Q_SIGNALS:
    // Emitted after the open sheet changed (closed, replaced by the next waiting one, or built from a
    // new item); the window closes its dialog and shows the one of openSheet().
    void openSheetChanged();
    // Emitted after a field other than the open sheet changed (the export flag, the review panel, the
    // clear-set question, the library error).
    void presentationChanged();

private:
    void update();
    void dismissed(WorkspaceSheet sheet);
    void dismissExport();

    TaskRunner& tasks_;
    ProjectSession& project_;
    SetlistController& setlists_;
    WorkspaceNavigation& navigation_;
    SoundDetails& details_;

    std::optional<WorkspaceSheet> openSheet_;
    QString openItem_;
    bool updating_ = false;
    bool showClearWorkingSet_ = false;
    bool showExport_ = false;
    std::optional<ExportIssueJump> pendingIssueJump_;
    bool pendingIssueProgram_ = false;
    std::optional<ExportReviewPanel> reviewPanel_;
    std::optional<ExportReviewPanel> pendingReviewPanel_;
    std::array<std::optional<SheetItem>, kWorkspaceSheetCount> items_{};
    std::optional<WorkingPCGImport> workingImportPCG_;
    std::optional<QString> libraryEditError_;
    std::optional<TargetUsageReference> targetUsageJump_;
    std::optional<TimbreFocus> targetUsageFocus_;
    std::array<std::function<void()>, kWorkspaceSheetCount> dismissalHandlers_{};
};

} // namespace tessaro::app
