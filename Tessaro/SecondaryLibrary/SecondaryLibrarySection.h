#pragma once

#include "Tessaro/Export/ExportWorkflow.h"
#include "Tessaro/Library/LibraryController.h"
#include "Tessaro/SecondaryLibrary/SecondaryLibraryEditing.h"
#include "Tessaro/Session/ProjectSession.h"
#include "Tessaro/Session/SourceSession.h"
#include "Tessaro/Session/TaskRunner.h"
#include "Tessaro/Session/WorkspaceNavigation.h"
#include "Tessaro/Usage/TargetUsageController.h"

#include <QObject>
#include <filesystem>
#include <memory>
#include <optional>

namespace tessaro::app {

// The window's side of the drum-kit and wave-sequence lists: keeps their controller while the "Drumkits"
// or "WaveSeq" section shows and drops it (with its searches, selections and clipboard) when another
// section does, hands it the window's state whenever that changes, and answers its reports: a committed
// project, the release of target slots and the usage check. Interface thread only.
class SecondaryLibrarySection : public QObject {
    Q_OBJECT

public:
    SecondaryLibrarySection(TaskRunner& tasks, WorkspaceNavigation& navigation, LibraryController& library,
                            SourceSession& source, ProjectSession& project, ExportWorkflow& exports,
                            TargetUsageController& usage, QObject* parent = nullptr);
    ~SecondaryLibrarySection() override;

    // The lists' controller while one of the two sections shows; null otherwise.
    SecondaryLibraryEditing* editing() const noexcept { return editing_.get(); }
    // Strg+C, X or V in either section.
    void key(const QString& key);

    // Makes `committed` the window's project, as an undo step, only while the window shows the project file
    // the edit started from (`projectURL`) and a project of the same identity; otherwise nothing happens.
    static void takeCommitted(ProjectSession& project, KronosProject committed,
                              const std::optional<std::filesystem::path>& projectURL);

Q_SIGNALS:
    // Emitted after the lists' controller was made or dropped; the section's page rebuilds its panes.
    void editingChanged();

private:
    void sectionShown(WorkspaceSection section);
    void feed();

    TaskRunner& tasks_;
    WorkspaceNavigation& navigation_;
    LibraryController& library_;
    SourceSession& source_;
    ProjectSession& project_;
    ExportWorkflow& exports_;
    TargetUsageController& usage_;
    std::unique_ptr<SecondaryLibraryEditing> editing_;
};

} // namespace tessaro::app
