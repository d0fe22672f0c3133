#pragma once

#include "Tessaro/Library/LibraryController.h"
#include "Tessaro/Session/SourceSession.h"
#include "Tessaro/Session/TaskRunner.h"

#include <QWidget>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QPushButton;

namespace tessaro::app {

class SourceMenu;

// The head of the workspaces that show a source beside a target: the page's title with the source menu,
// and below it the comparison row of the workspaces that show a source beside a target: "Mein Projekt" or
// "Ziel-PCG", the compared file or the "Zielquelle" picker, "Projektquelle wählen", "Ziel-PCG öffnen …" and
// the refresh of both sides. It follows the library controller's comparison.
class ComparisonControls : public QWidget {
    Q_OBJECT

public:
    ComparisonControls(LibraryController& library, SourceSession& source, TaskRunner& tasks,
                       QWidget* parent = nullptr);

    // The page's title; the page sets its text.
    QLabel& title() const noexcept { return *title_; }
    SourceMenu& sourceMenu() const noexcept { return *sourceMenu_; }

    QPushButton& projectSegment() const noexcept { return *projectSegment_; }
    QPushButton& fileSegment() const noexcept { return *fileSegment_; }
    QComboBox& comparisonSourcePicker() const noexcept { return *sourcePicker_; }
    QPushButton& openComparisonButton() const noexcept { return *openButton_; }
    QPushButton& refreshButton() const noexcept { return *refreshButton_; }

    // Places `widget` in the title row, before the source menu (the report button of the usage check).
    void addHeaderAccessory(QWidget* widget);

    void retranslate();
    void refresh();

private:
    LibraryController& library_;
    TaskRunner& tasks_;
    QLabel* title_ = nullptr;
    QHBoxLayout* header_ = nullptr;
    SourceMenu* sourceMenu_ = nullptr;
    QPushButton* projectSegment_ = nullptr;
    QPushButton* fileSegment_ = nullptr;
    QLabel* comparisonFile_ = nullptr;
    QPushButton* projectSourceButton_ = nullptr;
    QComboBox* sourcePicker_ = nullptr;
    QPushButton* openButton_ = nullptr;
    QPushButton* refreshButton_ = nullptr;
    bool refreshing_ = false;
};

} // namespace tessaro::app
