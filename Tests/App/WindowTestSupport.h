#pragma once

#include "Project/ProjectWorkspaceEditor.h"
#include "Tessaro/Shell/WorkspaceStatusBar.h"
#include "Tessaro/Shell/WorkspaceWindow.h"
#include "Tests/App/AppTestSupport.h"

#include <QLabel>
#include <QTest>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace tessaro::app::test {

// Whether the window's source is read, its library lists are built and nothing runs any more: once the lists
// are there (and the automatic allocation rests) the window prepares a new project's empty target library,
// whose status would otherwise land in the middle of a test.
inline bool sourceSettled(WorkspaceWindow& window) {
    const LibraryController& library = window.library();
    return window.source().sourceURL() && !library.loading(LibrarySide::source) &&
           !library.secondaryLoading(LibrarySide::source) && !window.exportWorkflow().automaticAllocationBusy() &&
           !window.tasks().loading();
}

// A window on its own working project "Sommerfest" (set lists "Mein Set" and 127 "Init Set List"), with
// settings of its own and a data folder that goes with the test.
class ProjectWindowTest : public ::testing::Test {
protected:
    CleanSettings cleanSettings;
    tessaro::test::TemporaryDirectory data;
    AppSettings settings;
    WorkspaceExitRegistry exits;
    std::filesystem::path document = ProjectWorkspaceEditor::create(data / "Sommerfest", "Mein Set");
    std::unique_ptr<WorkspaceWindow> window = std::make_unique<WorkspaceWindow>(
        std::vector<std::string>{"Tessaro", "--project", document.string()}, settings, exits, data.path());

    // Shows the window and waits until its project is loaded and nothing runs any more.
    void showAndLoad() {
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_TRUE(waitFor([this] { return window->project().project() && !window->tasks().loading(); }));
    }

    // Opens `file` as the source and waits until the window has settled on it.
    void openSource(const std::filesystem::path& file) {
        window->source().open(file, std::nullopt);
        ASSERT_TRUE(waitFor([this] { return sourceSettled(*window); }));
    }

    // Whether the window's work ends within the wait.
    bool idle() const {
        return waitFor([this] { return !window->tasks().loading(); });
    }

    QString status() const { return window->statusBar().statusLine().text(); }
};

} // namespace tessaro::app::test
