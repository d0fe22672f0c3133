#pragma once

#include <QFont>
#include <QString>
#include <vector>

class QLabel;
class QToolButton;
class QVBoxLayout;
class QWidget;

namespace tessaro::app {

// How a line of the export panels looks.
enum class ExportLineLook { note, secondary, caption, warning };

// One line of the export panels: German text passed through the interface language when shown, or data
// shown verbatim (file names, addresses, slot names).
struct ExportPanelLine {
    QString text;
    ExportLineLook look = ExportLineLook::note;
    bool verbatim = false;

    bool operator==(const ExportPanelLine&) const = default;
};

// Adds `line` below the others of `layout`, word-wrapped, in small print; warnings in orange.
QLabel* addExportLine(QVBoxLayout& layout, QWidget& parent, const ExportPanelLine& line);
// A folded section titled `title` (closed at first) whose body is `body`.
QToolButton* addExportFold(QVBoxLayout& layout, QWidget& parent, const QString& title, QWidget* body);
// A vertically scrolling list at most `maximumHeight` high below the others of `layout`; rows go into the
// returned column.
QVBoxLayout* addExportList(QVBoxLayout& layout, QWidget& parent, int maximumHeight);
// Shrinks the list made by addExportList to its rows once they are in, up to `maximumHeight`.
void fitExportList(QVBoxLayout& list, int maximumHeight);
// The texts of the lines and fold titles among `shown`, in order.
std::vector<QString> exportLineTexts(const std::vector<QWidget*>& shown);
// An empty word-wrapped label of the export sheets in `pixels`, `weight` and, when `secondary`, the
// secondary text colour.
QLabel* exportTextLabel(QWidget* parent, int pixels, QFont::Weight weight = QFont::Normal,
                        bool secondary = false);
// The scrolling middle of an export sheet: a frameless area with its vertical bar always shown, holding
// `body`, whose column (spaced by `spacing`, kept clear of the bar) is returned.
QVBoxLayout* addExportScrollBody(QVBoxLayout& layout, QWidget& parent, int spacing, QWidget*& body);
// Shows `label`'s text in the orange of problems.
void showAsProblem(QLabel& label);

} // namespace tessaro::app
