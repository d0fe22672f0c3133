/*
 * Wraps each section choice in an action for the guard, so the stored section and its signal
 * change together, and only when that action runs.
 */
#include "Tessaro/Session/WorkspaceNavigation.h"

namespace tessaro::app {

WorkspaceNavigation::WorkspaceNavigation(WorkspaceGuard& guard, QObject* parent)
    : QObject(parent), guard_(guard) {}

void WorkspaceNavigation::selectSection(WorkspaceSection section) {
    guard_.requestDetailNavigation([this, section] { showSection(section); });
}

void WorkspaceNavigation::showSection(WorkspaceSection section) {
    section_ = section;
    Q_EMIT sectionChanged(section_);
}

} // namespace tessaro::app
