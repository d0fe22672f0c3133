#pragma once

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QWidget;

namespace tessaro::app {

// The rows both set-list panels begin with, built alike so that the two panels line up side by side.
namespace PanelHeader {

// The panel's title ("Quelle", "Ziel"): large and bold, never cut.
QLabel* title(QWidget* panel);
// The name beside the title: dimmed, one line, cut in the middle when narrow.
QLabel* subtitle(QWidget* panel);
// Title, name, flexible space and `trailing` (a menu button), or nothing trailing.
QHBoxLayout* row(QLabel* title, QLabel* subtitle, QWidget* trailing);
// The search field (its placeholder set by the panel) and `trailing` (the selection menu), 8 pixels
// apart.
QHBoxLayout* searchRow(QLineEdit* search, QWidget* trailing);

} // namespace PanelHeader

} // namespace tessaro::app
