#pragma once

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QWidget;

namespace tessaro::app {

class PanelMenuButton;

// The rows both set-list panels begin with, built alike so that the two panels line up side by side.
namespace PanelHeader {

// The panel's title ("Quelle", "Ziel"): large and bold, never cut.
QLabel* title(QWidget* panel);
// The name beside the title: dimmed, one line, cut in the middle when narrow.
QLabel* subtitle(QWidget* panel);
// Title, name, flexible space and `trailing` (a menu button), or nothing trailing.
QHBoxLayout* row(QLabel* title, QLabel* subtitle, QWidget* trailing);
// The symbol-only button of a panel's selection menu, 44 pixels wide.
PanelMenuButton* selectionButton(QWidget* panel);
// The search field (its placeholder set by the panel) and the selection button, 8 pixels apart.
QHBoxLayout* searchRow(QLineEdit* search, PanelMenuButton* selectionButton);

} // namespace PanelHeader

} // namespace tessaro::app
