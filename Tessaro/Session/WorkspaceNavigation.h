#pragma once

#include "Tessaro/Session/WorkspaceGuard.h"
#include "Tessaro/Session/WorkspaceSection.h"

#include <QObject>

namespace tessaro::app {

// Which part of the window the work area shows. Changing it leaves what the editors show, so every
// change goes through the unsaved-changes guard. Interface thread only.
class WorkspaceNavigation : public QObject {
    Q_OBJECT

public:
    explicit WorkspaceNavigation(WorkspaceGuard& guard, QObject* parent = nullptr);

    WorkspaceSection section() const noexcept { return section_; }
    // The unsaved-changes guard every change of view passes.
    WorkspaceGuard& guard() const noexcept { return guard_; }

    // Shows `section` once the guard lets the change run; choosing the current section again also
    // passes the guard, so that what later sections reset on a click is reset then too.
    void selectSection(WorkspaceSection section);
    // Shows `section` at once, for callers that have passed the guard or leave nothing behind (a jump
    // to a set-list slot).
    void showSection(WorkspaceSection section);

Q_SIGNALS:
    // Emitted after `section` was set; the sidebar moves its highlight and the work area its page.
    void sectionChanged(WorkspaceSection section);

private:
    WorkspaceGuard& guard_;
    WorkspaceSection section_ = WorkspaceSection::setlists;
};

} // namespace tessaro::app
