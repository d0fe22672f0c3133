#pragma once

#include "Tessaro/Controllers/ExportWorkflow.h"
#include "Tessaro/Controllers/TaskRunner.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;

namespace tessaro::app {

// The foot of the staged export decisions: while something is staged, the note that it waits and
// "Auswahl verwerfen"; always "Anwenden und erneut prüfen", which applies what is staged or, with nothing
// staged, checks the export again. Disabled while the window or the automatic allocation works. Why an
// apply was refused before anything was stored (a changed set, work still running) shows right above the
// buttons until the next apply or discard; a failed store shows in the tasks card.
class ExportDecisionsFooter : public QWidget {
    Q_OBJECT

public:
    ExportDecisionsFooter(ExportWorkflow& exports, TaskRunner& tasks, QWidget* parent = nullptr);

    QLabel& note() const noexcept { return *note_; }
    // The refusal of the last apply; hidden when there is none.
    QLabel& refusal() const noexcept { return *refusal_; }
    QPushButton& discardButton() const noexcept { return *discard_; }
    QPushButton& applyButton() const noexcept { return *apply_; }

    void refresh();

private:
    ExportWorkflow& exports_;
    TaskRunner& tasks_;
    QLabel* note_ = nullptr;
    QLabel* refusal_ = nullptr;
    QPushButton* discard_ = nullptr;
    QPushButton* apply_ = nullptr;
};

// "Alternative: Export ohne KARMA-Wellenformwechsel": shown for a KARMA waveform reference among the
// plan's software blockers, and while the omitting policy is in force. Its switch only stages the policy.
class ExportKarmaChoice : public QWidget {
    Q_OBJECT

public:
    ExportKarmaChoice(ExportWorkflow& exports, TaskRunner& tasks, QWidget* parent = nullptr);

    // Whether the choice is offered for the workflow's policy and plan.
    static bool offered(const ExportWorkflow& exports);
    QWidget& switchButton() const noexcept;
    QLabel& policyNote() const noexcept { return *policyNote_; }

    void refresh();

private:
    ExportWorkflow& exports_;
    TaskRunner& tasks_;
    QLabel* title_ = nullptr;
    QLabel* text_ = nullptr;
    QCheckBox* switch_ = nullptr;
    QLabel* policyNote_ = nullptr;
};

} // namespace tessaro::app
