/*
 * Lets the user choose set lists from a PCG and hands the chosen ids to a callback. fill places
 * the sheet in a dialog and starts the read through the TaskRunner; the outcome arrives in
 * showLists or showIssue, which store it and call refresh. From then on the check boxes write to
 * selected_ and omitUnnamed_, and refresh derives the visible page, the note, the count and the
 * confirm button from that state. An issue takes precedence over lists.
 */
#include "Tessaro/Setlists/PCGWorkingImportSheet.h"

#include "Support/Text.h"
#include "Tessaro/Common/BusyIndicator.h"
#include "Tessaro/Common/ErrorDescription.h"
#include "Tessaro/Common/LocalizedText.h"
#include "Tessaro/Common/StudioTheme.h"

#include <QCheckBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tessaro::app {

namespace {

const QString kImportReadKey = QStringLiteral("workingImportRead");
const QColor kImportIssueColor(0xFF, 0x9F, 0x0A); // orange

QLabel* secondaryLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    StudioTheme::useSecondaryText(label);
    return label;
}

} // namespace

// build has to run before refresh, which writes to the widgets it creates. The dialog is both the
// parent and the target of the cancel button.
PCGWorkingImportSheet::PCGWorkingImportSheet(QDialog& dialog, std::filesystem::path pcg,
                                             ImportSelection importSelection)
    : QWidget(&dialog), dialog_(dialog), pcg_(std::move(pcg)), importSelection_(std::move(importSelection)) {
    build();
    refresh();
}

// The dialog must not have a layout yet, since the one created here installs itself as its layout.
// The dialog owns the sheet, so the returned pointer is valid only as long as the dialog keeps it.
PCGWorkingImportSheet* PCGWorkingImportSheet::fill(QDialog& dialog, std::filesystem::path pcg, TaskRunner& tasks,
                                                   ImportSelection importSelection) {
    auto* layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* sheet = new PCGWorkingImportSheet(dialog, std::move(pcg), std::move(importSelection));
    layout->addWidget(sheet);
    dialog.setWindowTitle(localized(std::string_view("Setlists aus PCG importieren")));
    dialog.setFixedSize(kWidth, kHeight);
    sheet->read(tasks);
    return sheet;
}

// Preselects a single list: the first with a named slot whose name does not start with "init" in
// any letter case, otherwise simply the first list, and nothing for empty input. Given 0 "INIT"
// with 0 named slots, 1 "Init A" with 4 and 2 "Live" with 12, the result is {2}. A list without a
// name can qualify too.
std::set<int> PCGWorkingImportSheet::initialSelection(const std::vector<PCGImportSetlist>& lists) {
    for (const PCGImportSetlist& list : lists) {
        if (list.namedSlots >= 1 && !lowercased(list.name).starts_with("init")) {
            return {list.id};
        }
    }
    if (lists.empty()) {
        return {};
    }
    return {lists.front().id};
}

void PCGWorkingImportSheet::build() {
    setObjectName(QStringLiteral("pcgWorkingImportSheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    auto* title = new QLabel(localized(std::string_view("Setlists aus PCG importieren")), this);
    title->setFont(StudioTheme::font(20, QFont::Bold));
    column->addWidget(title);
    column->addWidget(secondaryLabel(QString::fromStdString(pcg_.filename().string()), this));
    auto* explanation = new QLabel(
        localized(std::string_view("Dieser Import stellt ein neues Set aus ausgewählten Setlists zusammen. Er "
                                   "übernimmt deren Klänge und Abhängigkeiten. Der vollständige übrige "
                                   "Program- und Combi-Bestand wird dadurch nicht zum Zielbestand. Die "
                                   "vollständigen Quelldateien werden im Projekt gesichert.")),
        this);
    explanation->setWordWrap(true);
    column->addWidget(explanation);

    body_ = new QStackedWidget(this);
    // Reading: a progress line.
    auto* reading = new QWidget(body_);
    auto* readingRow = new QHBoxLayout(reading);
    readingRow->addWidget(new BusyIndicator(reading));
    readingRow->addWidget(new QLabel(localized(std::string_view("PCG wird gelesen …")), reading));
    readingRow->addStretch(1);
    // Must stay the first page added: no member points to it, and refresh selects it by index 0.
    body_->addWidget(reading);
    // Failed: the issue alone.
    issueLabel_ = new QLabel(body_);
    issueLabel_->setWordWrap(true);
    issueLabel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QPalette orange = issueLabel_->palette();
    orange.setColor(QPalette::WindowText, kImportIssueColor);
    issueLabel_->setPalette(orange);
    body_->addWidget(issueLabel_);
    // Ready: the set lists, the omit choice and its note.
    listPage_ = new QWidget(body_);
    auto* listColumn = new QVBoxLayout(listPage_);
    listColumn->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(listPage_);
    scroll->setWidgetResizable(true);
    auto* rowsWidget = new QWidget(scroll);
    rows_ = new QVBoxLayout(rowsWidget);
    rows_->setSpacing(8);
    scroll->setWidget(rowsWidget);
    listColumn->addWidget(scroll, 1);
    omit_ = new QCheckBox(
        localized(std::string_view("Unbenannte Kacheln ohne Kommentar als freie Plätze übernehmen")), listPage_);
    listColumn->addWidget(omit_);
    // Starts empty because refresh supplies the text that fits the omit choice.
    note_ = secondaryLabel(QString(), listPage_);
    listColumn->addWidget(note_);
    body_->addWidget(listPage_);
    column->addWidget(body_, 1);

    auto* footer = new QHBoxLayout();
    cancel_ = new QPushButton(localized(std::string_view("Abbrechen")), this);
    // Gives the key and the click the same path, ending in the dialog's reject.
    cancel_->setShortcut(QKeySequence(Qt::Key_Escape));
    count_ = secondaryLabel(QString(), this);
    count_->setWordWrap(false);
    confirm_ = new QPushButton(localized(std::string_view("Arbeitskopie erstellen …")), this);
    confirm_->setDefault(true);
    footer->addWidget(cancel_);
    footer->addStretch(1);
    footer->addWidget(count_);
    footer->addWidget(confirm_);
    column->addLayout(footer);

    connect(cancel_, &QPushButton::clicked, &dialog_, &QDialog::reject);
    connect(omit_, &QCheckBox::toggled, this, [this](bool on) {
        omitUnnamed_ = on;
        refresh();
    });
    // Repeats the condition under which refresh enables the button, so the callback is not given
    // an empty selection. The handler itself leaves the dialog open.
    connect(confirm_, &QPushButton::clicked, this, [this] {
        if (!selected_.empty() && !issue_) {
            importSelection_(selected_, omitUnnamed_);
        }
    });
}

// The work gets its own copy of the path and touches no member, so it does not depend on the sheet
// staying alive. The result handler holds a QPointer, which becomes null when the sheet is
// deleted.
void PCGWorkingImportSheet::read(TaskRunner& tasks) {
    QPointer<PCGWorkingImportSheet> self(this);
    const std::filesystem::path pcg = pcg_;
    // Closing the sheet does not stop the read; its result is dropped with the sheet.
    tasks.runQuietly<std::vector<PCGImportSetlist>>(
        kImportReadKey, [pcg] { return PCGWorkingSetImport::inspect(pcg); },
        [self](TaskOutcome<std::vector<PCGImportSetlist>> outcome) {
            if (!self) {
                return;
            }
            // A value is taken before an error is looked at; an outcome with neither changes
            // nothing.
            if (outcome.value) {
                self->showLists(std::move(*outcome.value));
            } else if (outcome.error) {
                self->showIssue(describe(outcome.error));
            }
        });
}

// Meant to run once per sheet, as it appends rows without clearing earlier ones. It adds to boxes_
// and counts_ in the order of lists_, so one index means the same list in all three; row and
// rowCount rely on that.
void PCGWorkingImportSheet::showLists(std::vector<PCGImportSetlist> lists) {
    lists_ = std::move(lists);
    // Has to be set before the loop, where each box takes its initial state from it.
    selected_ = initialSelection(lists_);
    for (const PCGImportSetlist& list : lists_) {
        // The parent widget of the rows layout is the scrolled widget, so the lines are created
        // inside the scroll area.
        auto* line = new QWidget(rows_->parentWidget());
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        const QString name = list.name.empty() ? localized(std::string_view("Ohne Namen"))
                                                : QString::fromStdString(list.name);
        // The id is padded to three digits: id 7 named "Live" reads "007 · Live". The name is
        // inserted last, so a sequence such as "%1" within it is not taken for a placeholder.
        auto* box = new QCheckBox(QStringLiteral("%1 · %2").arg(list.id, 3, 10, QLatin1Char('0')).arg(name), line);
        // Set before toggled is connected, so the initial state does not run the handler below.
        box->setChecked(selected_.contains(list.id));
        auto* count = secondaryLabel(localized(QStringLiteral("%1 benannte Kacheln").arg(list.namedSlots)), line);
        count->setWordWrap(false);
        count->setFont(StudioTheme::font(11));
        row->addWidget(box, 1);
        row->addWidget(count);
        rows_->addWidget(line);
        boxes_.push_back(box);
        counts_.push_back(count);
        // The id is copied because the loop's reference ends with each pass. The set keeps the ids
        // unique and ascending whatever the order of the clicks.
        connect(box, &QCheckBox::toggled, this, [this, id = list.id](bool on) {
            if (on) {
                selected_.insert(id);
            } else {
                selected_.erase(id);
            }
            refresh();
        });
    }
    // Takes up the spare height, so a few rows stay at the top instead of spreading out.
    rows_->addStretch(1);
    refresh();
    Q_EMIT listsRead();
}

// Once stored, the issue keeps refresh on the issue page and the confirm button disabled.
// listsRead is emitted here as well, so it tells that the read has ended, not that it succeeded.
void PCGWorkingImportSheet::showIssue(const QString& description) {
    issue_ = localized(QStringLiteral("Diese Datei enthält keine lesbaren Kronos-Setlists: %1").arg(description));
    refresh();
    Q_EMIT listsRead();
}

// Searches by id because an id need not equal its position in the list. Gives null for an unknown
// id and before the rows exist; the second bound covers lists that have no box yet.
QCheckBox* PCGWorkingImportSheet::row(int id) const {
    for (std::size_t index = 0; index < lists_.size() && index < boxes_.size(); ++index) {
        if (lists_[index].id == id) {
            return boxes_[index];
        }
    }
    return nullptr;
}

// The same search as in row, over the count labels, with null when nothing matches.
QLabel* PCGWorkingImportSheet::rowCount(int id) const {
    for (std::size_t index = 0; index < lists_.size() && index < counts_.size(); ++index) {
        if (lists_[index].id == id) {
            return counts_[index];
        }
    }
    return nullptr;
}

// Derives everything shown from the stored state, so each handler only changes that state and then
// calls this.
void PCGWorkingImportSheet::refresh() {
    if (issue_) {
        issueLabel_->setText(*issue_);
        body_->setCurrentWidget(issueLabel_);
    } else if (!lists_.empty()) {
        body_->setCurrentWidget(listPage_);
    } else {
        body_->setCurrentIndex(0);
    }
    note_->setText(
        omitUnnamed_
            ? localized(std::string_view("Auch eine unbenannte Kachel kann einen Klang enthalten. Diese Kacheln "
                                         "werden auf deinen Wunsch ausgelassen; die übrigen behalten ihre "
                                         "Position."))
            : localized(std::string_view("Alle 128 Kacheln jeder gewählten Setlist bleiben erhalten. Nicht "
                                         "benötigte Kacheln kannst du anschließend entfernen, um Platz für neue "
                                         "Sounds zu schaffen.")));
    count_->setText(localized(QStringLiteral("%1 Setlists ausgewählt").arg(selected_.size())));
    // Also keeps the button off during the read, when nothing is selected yet.
    confirm_->setEnabled(!selected_.empty() && !issue_);
}

} // namespace tessaro::app
