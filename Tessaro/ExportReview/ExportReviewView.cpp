/*
 * Builds the review sheet's widgets and keeps them in step with an ExportReviewSession. The
 * constructor creates the fixed widgets, and refresh() then copies the session's state into them
 * each time the session emits changed(). Input travels the other way, as calls on the session, so
 * the view keeps no copy of a decision. The list of cases is rebuilt when the identities listed
 * change; otherwise each card is updated in place by the function it stored in rowRefreshes_.
 * Loading starts when the view is shown, not when it is built. fillReviewDialog() at the end picks
 * between this view and the hardware profile panel.
 */
#include "Tessaro/ExportReview/ExportReviewView.h"

#include "Tessaro/Common/BusyIndicator.h"
#include "Tessaro/Common/LocalizedText.h"
#include "Tessaro/Common/StudioTheme.h"
#include "Tessaro/Export/ExportPanelLines.h"
#include "Tessaro/Export/ExportSheet.h"
#include "Tessaro/ExportReview/KronosEXsProfileView.h"
#include "Tessaro/Workspace/WorkspaceSheets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace tessaro::app {

namespace {

// Green marks a settled state (nothing open, taken over automatically, confirmed); orange marks
// errors and choices that can change the sound.
const QColor kReviewGreen(48, 209, 88);
const QColor kReviewOrange(255, 159, 10);
constexpr int kReviewTitle2 = 20;
// Buttons that read as links: the slots a tone case plays.
const QString kLinkStyle = QStringLiteral("QPushButton { color: #64A8FF; text-align: left; border: none; "
                                          "background: transparent; padding: 2px 0; }"
                                          "QPushButton:disabled { color: #8A8F98; }");
// Also the threshold in markedLabel(): text of this size or larger is set in demi-bold, smaller
// text in normal weight.
constexpr int kReviewHeadline = 14;
constexpr int kReviewCallout = 13;
constexpr int kReviewCaption = 11;

// Replaces the label's whole style sheet, so a sheet set earlier is lost. QColor::name() yields
// #rrggbb without alpha: kReviewGreen (48, 209, 88) becomes "color: #30d158;".
void tint(QLabel& label, const QColor& color) {
    label.setStyleSheet(QStringLiteral("color: %1;").arg(color.name()));
}

// Returns the label it was given, so a call can wrap the label's creation.
QLabel* selectable(QLabel* label) {
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return label;
}

// A label with a small symbol before its text, both in `color`.
QWidget* markedLabel(QWidget* parent, const QIcon& icon, const QColor& color, int pixels, QLabel*& text,
                     QLabel** symbol = nullptr) {
    // This row becomes the direct parent of the text label. refresh() depends on that when it
    // hides the confirmation together with its tick through parentWidget().
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* mark = new QLabel(row);
    // The symbol is asked for two pixels larger than the text, 13 for a caption of 11. A null icon
    // gives an empty pixmap, which suits a caller that sets the symbol later.
    mark->setPixmap(icon.pixmap(pixels + 2, pixels + 2));
    layout->addWidget(mark, 0, Qt::AlignTop);
    text = exportTextLabel(row, pixels, pixels >= kReviewHeadline ? QFont::DemiBold : QFont::Normal);
    tint(*text, color);
    layout->addWidget(text, 1);
    // Callers that change the symbol afterwards ask for it here; the others leave the pointer
    // null.
    if (symbol != nullptr) {
        *symbol = mark;
    }
    return row;
}

// Recolours the checklist drawing from the resources. If the resource yields no pixmap, an
// exclamation mark in the same colour takes its place, so the caller still gets a symbol.
QIcon checklistSymbol(const QColor& color) {
    QPixmap pixmap = QIcon(QStringLiteral(":/Tessaro/Checklist.svg")).pixmap(64, 64);
    if (pixmap.isNull()) {
        return exportStateSymbol(QStringLiteral("exclamationmark.circle"), color);
    }
    QPainter painter(&pixmap);
    // SourceIn keeps the alpha already in the pixmap and replaces its colour, so the fill below
    // colours the drawing's shape and not the whole square.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), color);
    // Painting has to end before the icon takes its copy of the pixmap.
    painter.end();
    return QIcon(pixmap);
}

// Makes the frame shared by both kinds of case and hands back its empty column for the caller to
// fill. The identity is stored in the dynamic property "reviewRow", by which rows() tells cards
// from headings and scrollToFocus() finds its target.
QWidget* caseCard(QWidget* parent, const std::string& identity, int spacing, QVBoxLayout*& column) {
    auto* card = new QFrame(parent);
    card->setObjectName(QStringLiteral("reviewCase"));
    // The selector names the object because QLabel is a QFrame too: a plain QFrame rule would also
    // paint the background behind the labels inside the card. HexArgb keeps the 0.12 opacity,
    // which the default colour name would drop.
    card->setStyleSheet(
        QStringLiteral("QFrame#reviewCase { background: %1; border-radius: 8px; }")
            .arg(StudioTheme::withOpacity(StudioTheme::secondaryText(), 0.12).name(QColor::HexArgb)));
    card->setProperty("reviewRow", QString::fromStdString(identity));
    column = new QVBoxLayout(card);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(spacing);
    return card;
}

// Push buttons inside a QDialog are auto-default unless told otherwise. Left so, a focused row
// button would take the Return key from the primary button.
QPushButton* rowButton(QWidget* parent, const QString& german) {
    auto* button = new QPushButton(localized(german), parent);
    button->setAutoDefault(false);
    return button;
}

} // namespace

ExportReviewView::ExportReviewView(ExportReviewSession* session, QDialog& dialog)
    : QWidget(&dialog), session_(session), dialog_(dialog) {
    // The view takes ownership here, so the session goes when the view goes, and the view goes
    // with its dialog.
    session_->setParent(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(14);

    auto* header = new QHBoxLayout();
    auto* title = exportTextLabel(this, kReviewTitle2, QFont::Bold);
    title->setText(localized(std::string_view("Aufgaben für dein Set")));
    header->addWidget(title, 1);
    // Created without a text; refresh() sets it from the session's headerTitle(), as it does for
    // the primary button.
    header_ = new QPushButton(this);
    header_->setAutoDefault(false);
    header->addWidget(header_, 0, Qt::AlignVCenter);
    column->addLayout(header);

    hint_ = exportTextLabel(this, kReviewCallout, QFont::Normal, true);
    // Chosen once, from the session's state at construction; refresh() does not touch the hint
    // again.
    hint_->setText(
        session_->deferred()
            ? localized(std::string_view("Die Auswahl ist vorgemerkt. Bearbeite zuerst die übrigen Aufgaben und "
                                         "klicke anschließend unten auf „Anwenden und erneut prüfen“."))
            : localized(std::string_view(
                  "Wähle eine Lösung und klicke auf „Lösungen anwenden“. Die App speichert deine Entscheidung "
                  "und übernimmt die nötigen Änderungen für die Ausgabe an den Kronos.")));
    column->addWidget(hint_);
    onlyOpen_ = new QCheckBox(localized(std::string_view("Nur offene Aufgaben anzeigen")), this);
    column->addWidget(onlyOpen_);

    countBlock_ = new QWidget(this);
    auto* countColumn = new QVBoxLayout(countBlock_);
    countColumn->setContentsMargins(0, 0, 0, 0);
    countColumn->setSpacing(4);
    // The empty icon is a placeholder: refresh() sets both the symbol and the text according to
    // the number of open decisions.
    countColumn->addWidget(markedLabel(countBlock_, QIcon(), StudioTheme::secondaryText(), kReviewHeadline,
                                       openCount_, &countSymbol_));
    // Removes the style sheet that tint() set inside markedLabel(), so the count does not appear
    // in the secondary text colour.
    openCount_->setStyleSheet(QString());
    auto* later = exportTextLabel(countBlock_, kReviewCaption, QFont::Normal, true);
    later->setText(localized(std::string_view("Weitere Prüfungen wie freie Plätze und vollständige "
                                              "Quelldateien laufen beim Zurückkehren automatisch.")));
    countColumn->addWidget(later);
    column->addWidget(countBlock_);

    scroll_ = new QScrollArea(this);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    // An always visible bar keeps the width left for the cards the same whether the list is short
    // or long.
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* listBody = new QWidget(scroll_);
    list_ = new QVBoxLayout(listBody);
    list_->setContentsMargins(0, 8, 12, 8);
    list_->setSpacing(18);
    scroll_->setWidget(listBody);
    // The scroll area, the load failure and the loading block each get stretch 1. refresh() shows
    // exactly one of the three, and that one fills the middle of the sheet.
    column->addWidget(scroll_, 1);
    loadFailure_ = exportTextLabel(this, kReviewCallout);
    loadFailure_->setAlignment(Qt::AlignCenter);
    loadFailure_->setText(localized(std::string_view(
        "Die Aufgaben konnten nicht geladen werden. Kehre zurück und prüfe die Quelldateien. Deine "
        "gespeicherten Entscheidungen bleiben erhalten.")));
    column->addWidget(loadFailure_, 1);
    loadingBlock_ = new QWidget(this);
    auto* loadingRow = new QHBoxLayout(loadingBlock_);
    loadingRow->addStretch(1);
    loadingRow->addWidget(new BusyIndicator(loadingBlock_));
    auto* loadingText = exportTextLabel(loadingBlock_, kReviewCallout, QFont::Normal, true);
    loadingText->setWordWrap(false);
    loadingText->setText(
        localized(std::string_view("Programs, Combis und Setlist-Verweise werden geprüft …")));
    loadingRow->addWidget(loadingText);
    loadingRow->addStretch(1);
    column->addWidget(loadingBlock_, 1);

    savingBlock_ = new QWidget(this);
    auto* savingRow = new QHBoxLayout(savingBlock_);
    savingRow->setContentsMargins(0, 0, 0, 0);
    savingRow->addWidget(new BusyIndicator(savingBlock_));
    auto* savingText = exportTextLabel(savingBlock_, kReviewCaption, QFont::Normal, true);
    savingText->setText(localized(std::string_view("Entscheidungen werden geprüft und gespeichert …")));
    savingRow->addWidget(savingText, 1);
    column->addWidget(savingBlock_);
    column->addWidget(markedLabel(this,
                                  exportStateSymbol(QStringLiteral("checkmark.circle.fill"), kReviewGreen),
                                  kReviewGreen, kReviewCaption, confirmation_));
    // Selectable, so that the message can be copied.
    error_ = selectable(exportTextLabel(this, kReviewCaption));
    tint(*error_, kReviewOrange);
    column->addWidget(error_);

    auto* footer = new QHBoxLayout();
    omitted_ = exportTextLabel(this, kReviewCaption, QFont::Normal, true);
    footer->addWidget(omitted_, 1);
    primary_ = new QPushButton(this);
    // Return presses this button; the row and header buttons give up auto-default so that they do
    // not compete with it.
    primary_->setDefault(true);
    primary_->setMinimumHeight(30);
    primary_->setStyleSheet(QStringLiteral("QPushButton { background: #0A84FF; color: white; border: none; "
                                           "border-radius: 6px; padding: 6px 16px; }"
                                           "QPushButton:disabled { background: #2A3A50; color: #8A8F98; }"));
    footer->addWidget(primary_, 0, Qt::AlignVCenter);
    column->addLayout(footer);

    // Leaves the sheet with the dialog's rejected result, while the session's closeRequested below
    // ends it as accepted. During a save the click does nothing.
    connect(header_, &QPushButton::clicked, &dialog_, [this] {
        if (!session_->saving()) {
            dialog_.reject();
        }
    });
    connect(onlyOpen_, &QCheckBox::toggled, session_, &ExportReviewSession::setOnlyOpen);
    connect(primary_, &QPushButton::clicked, session_, &ExportReviewSession::pressPrimary);
    // A control in a card can cause this signal by calling the session, so refresh() may run while
    // that control is still emitting. rebuildRows() has to allow for that.
    connect(session_, &ExportReviewSession::changed, this, &ExportReviewView::refresh);
    connect(session_, &ExportReviewSession::closeRequested, &dialog_, &QDialog::accept);
    // The filter sits on the dialog because that is where the events that would dismiss the sheet
    // arrive.
    dialog_.installEventFilter(this);
    // Needed once by hand: until now the buttons have no text and the alternative blocks have not
    // been shown or hidden.
    refresh();
}

// Expects a dialog without a layout, since Qt does not install a second one. The session must be
// handed over for good: the view adopts it, and the dialog owns the view. Nothing is loaded until
// the dialog is shown.
ExportReviewView* ExportReviewView::fill(QDialog& dialog, ExportReviewSession* session) {
    auto* layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new ExportReviewView(session, dialog);
    layout->addWidget(view);
    dialog.setWindowTitle(localized(std::string_view("Aufgaben für dein Set")));
    dialog.setFixedSize(kWidth, kHeight);
    return view;
}

// Show events can come more than once, for instance when a minimised window is restored. The view
// calls load() each time and leaves it to the session what a repeated call does.
void ExportReviewView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    session_->load();
}

bool ExportReviewView::eventFilter(QObject* watched, QEvent* event) {
    // The order matters: refuseSheetDismissal() sees an event only if it belongs to the dialog and
    // the session blocks closing. Returning true swallows the event; everything else goes on as
    // usual.
    if (watched == &dialog_ && session_->closeBlocked() && refuseSheetDismissal(*event)) {
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Walks the layout in display order and skips what is not a card: headings lack the property, and
// the closing stretch has no widget. With one tone case and two EXs cases the layout holds six
// items (heading, card, heading, two cards, stretch) and the result has three.
std::vector<QWidget*> ExportReviewView::rows() const {
    std::vector<QWidget*> rows;
    for (int index = 0; index < list_->count(); ++index) {
        QWidget* widget = list_->itemAt(index)->widget();
        if (widget != nullptr && widget->property("reviewRow").isValid()) {
            rows.push_back(widget);
        }
    }
    return rows;
}

// Rereads the whole state of the session and does not depend on what changed, so it can be called
// at any time and repeatedly.
void ExportReviewView::refresh() {
    const ExportReviewSession& session = *session_;
    const bool hasInventory = session.inventory().has_value();
    // Disabling the view locks all its children during a save. Each child keeps its own enabled
    // flag, so the primary button set further down returns to its proper state afterwards.
    setEnabled(!session.saving());
    header_->setText(localized(session.headerTitle()));
    {
        // Without the blocker setChecked() would emit toggled and call setOnlyOpen() on the
        // session from inside its own change notification.
        const QSignalBlocker quiet(onlyOpen_);
        onlyOpen_->setChecked(session.onlyOpen());
    }
    countBlock_->setVisible(hasInventory);
    const std::int64_t open = session.openCount();
    // With 3 open cases the text reads "3 offene Entscheidungen" beside the checklist symbol; with
    // 0 a sentence and a green tick replace both.
    if (open > 0) {
        openCount_->setText(localized(QStringLiteral("%1 offene Entscheidungen").arg(open)));
        countSymbol_->setPixmap(checklistSymbol(StudioTheme::secondaryText()).pixmap(16, 16));
    } else {
        openCount_->setText(
            localized(std::string_view("Keine offenen Entscheidungen zu Klangreglern oder Libraries")));
        countSymbol_->setPixmap(
            exportStateSymbol(QStringLiteral("checkmark.circle.fill"), kReviewGreen).pixmap(16, 16));
    }
    // Three exclusive states: an inventory shows the list, no inventory with an error shows the
    // failure, and neither shows the loading block.
    scroll_->setVisible(hasInventory);
    loadFailure_->setVisible(!hasInventory && session.error().has_value());
    loadingBlock_->setVisible(!hasInventory && !session.error());
    savingBlock_->setVisible(session.saving());
    // Hides the row made by markedLabel(), so the tick disappears along with the text.
    confirmation_->parentWidget()->setVisible(session.confirmation().has_value());
    confirmation_->setText(session.confirmation() ? localized(*session.confirmation()) : QString());
    // The session's message appears here with or without an inventory; without one it accompanies
    // the general load failure text.
    error_->setVisible(session.error().has_value());
    error_->setText(session.error() ? localized(*session.error()) : QString());
    omitted_->setText(localized(QStringLiteral("%1 Ergänzungen zum Auslassen ausgewählt")
                                    .arg(session.settings().omittedSlots.size())));
    primary_->setText(localized(session.primaryTitle()));
    primary_->setEnabled(session.canPressPrimary());
    // Must come before the loop below. Rebuilding replaces the cards and their refresh functions
    // together, and new cards depend on that loop for their first state: a tone card's picker, for
    // example, is still empty.
    rebuildRows();
    for (const std::function<void()>& refreshRow : rowRefreshes_) {
        refreshRow();
    }
}

// Describes the list as a sequence of identities and compares it with the one last built. One tone
// case "a" and one EXs slot "b" give "#tone", "a", "#exs", "b". The markers stand for the
// headings, so the same identity in the other section counts as a different list.
void ExportReviewView::rebuildRows() {
    std::vector<std::string> listed;
    if (!session_->listedToneCases().empty()) {
        listed.emplace_back("#tone");
    }
    for (const ToneReviewCase* toneCase : session_->listedToneCases()) {
        listed.push_back(toneCase->id);
    }
    if (!session_->listedEXsCases().empty()) {
        listed.emplace_back("#exs");
    }
    for (const EXsReviewCase* exsCase : session_->listedEXsCases()) {
        listed.push_back(exsCase->slot.id.toString());
    }
    // Equal lists keep their widgets, and with them the scroll position and opened details. The
    // comparison covers identities alone: whatever can change while a case keeps its identity
    // belongs in the card's refresh function, not in its construction. An empty first list also
    // ends here, because builtRows_ starts empty.
    if (listed == builtRows_) {
        return;
    }
    builtRows_ = listed;
    // The stored functions hold plain pointers into the old cards, so they have to go along with
    // them.
    rowRefreshes_.clear();
    // takeAt() hands over the layout item but not its widget, which stays a child of the scroll
    // body. The two are therefore disposed of separately; the stretch is an item without a widget.
    while (QLayoutItem* item = list_->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Deferred, because the rebuild may have been set off by a signal of a control inside
            // this very card, which must survive until its handler returns.
            widget->deleteLater();
        }
        delete item;
    }
    QWidget* body = scroll_->widget();
    const auto heading = [this, body](std::string_view german) {
        auto* label = exportTextLabel(body, kReviewHeadline, QFont::DemiBold);
        label->setText(localized(german));
        list_->addWidget(label);
    };
    if (!session_->listedToneCases().empty()) {
        heading("Klangregler prüfen");
        for (const ToneReviewCase* toneCase : session_->listedToneCases()) {
            list_->addWidget(toneRow(*toneCase));
        }
    }
    if (!session_->listedEXsCases().empty()) {
        heading("Benötigte Libraries");
        for (const EXsReviewCase* exsCase : session_->listedEXsCases()) {
            list_->addWidget(exsRow(*exsCase));
        }
    }
    // Takes up the spare height, so a short list stays at the top instead of spreading its cards.
    list_->addStretch(1);
    // Happens at most once per view, even if the wanted case is not listed. Later rebuilds leave
    // the reader's scroll position to itself.
    if (!focused_ && session_->focusID()) {
        focused_ = true;
        // Once the rows have their places.
        QTimer::singleShot(0, this, &ExportReviewView::scrollToFocus);
    }
}

// Runs from the timer set in rebuildRows(), which starts it only when a focus identity exists; the
// dereference below relies on that. A card's y is measured in the scroll body, so it serves
// directly as the scroll value, and the bar limits it to its maximum. If no card matches, the list
// stays where it is.
void ExportReviewView::scrollToFocus() {
    for (QWidget* row : rows()) {
        if (row->property("reviewRow").toString().toStdString() == *session_->focusID()) {
            scroll_->verticalScrollBar()->setValue(row->y());
            return;
        }
    }
}

// Texts taken from the case are set once here; what follows the current decision is left to the
// refresh function stored at the end. The handlers copy the identities and addresses they need, so
// they do not depend on the reference passed in.
QWidget* ExportReviewView::toneRow(const ToneReviewCase& toneCase) {
    QVBoxLayout* column = nullptr;
    QWidget* card = caseCard(scroll_->widget(), toneCase.id, 8, column);
    auto* title = exportTextLabel(card, kReviewHeadline, QFont::DemiBold);
    title->setText(ExportReviewSession::toneTitle(toneCase));
    column->addWidget(title);
    auto* explanation = exportTextLabel(card, kReviewCallout);
    explanation->setText(localized(
        toneCase.canDisable
            ? std::string_view("Ein Klangregler kann die Klangquelle auswählen. Die App kann diese Zuweisung "
                               "abschalten und den gespeicherten Klang erhalten.")
            : std::string_view(
                  "Ein Klangregler kann die Klangquelle auswählen. Beim Abschalten kann sich der "
                  "Klang ändern. Entscheide, ob du auf diese Funktion verzichten möchtest.")));
    column->addWidget(explanation);
    // The mark comes from the saved settings, not from choices still being edited. A missing list
    // of automatic cases means the same as a list without this one: no mark.
    const std::optional<std::vector<std::string>>& automatic = session_->savedSettings().automaticToneIDs;
    if (automatic && std::find(automatic->begin(), automatic->end(), toneCase.id) != automatic->end()) {
        QLabel* text = nullptr;
        column->addWidget(
            markedLabel(card, exportStateSymbol(QStringLiteral("checkmark.circle.fill"), kReviewGreen),
                        kReviewGreen, kReviewCaption, text));
        text->setText(localized(std::string_view("Automatisch übernommen · Klang erhalten")));
    }
    auto* details = new QWidget(card);
    auto* detailColumn = new QVBoxLayout(details);
    detailColumn->setContentsMargins(0, 0, 0, 0);
    for (const std::string& control : toneCase.controls) {
        auto* line = selectable(exportTextLabel(details, kReviewCaption, QFont::Normal, true));
        line->setText(localized(QString::fromStdString(control)));
        detailColumn->addWidget(line);
    }
    auto* why = exportTextLabel(details, kReviewCaption, QFont::Normal, true);
    why->setText(localized(QString::fromStdString(toneCase.explanation)));
    detailColumn->addWidget(why);
    // The controls and the explanation start out as one widget, so the fold can show or hide them
    // together.
    addExportFold(*column, *card, localized(std::string_view("Technische Details")), details);

    auto* pickerRow = new QHBoxLayout();
    auto* pickerLabel = exportTextLabel(card, kReviewCallout);
    pickerLabel->setWordWrap(false);
    pickerLabel->setText(localized(std::string_view("Entscheidung")));
    pickerRow->addWidget(pickerLabel);
    auto* picker = new QComboBox(card);
    picker->setObjectName(QStringLiteral("decision"));
    pickerRow->addWidget(picker, 1);
    column->addLayout(pickerRow);
    auto* keepLine = exportTextLabel(card, kReviewCaption, QFont::Normal, true);
    keepLine->setText(localized(std::string_view(
        "Die Funktion bleibt erhalten. Der Export ist erst möglich, wenn ihre Klangziele vollständig "
        "unterstützt sind.")));
    column->addWidget(keepLine);

    // Collects the buttons that lead away from the review, so the refresh function can lock them
    // together.
    std::vector<QPushButton*> leaving;
    auto* buttons = new QHBoxLayout();
    const bool combi = toneCase.owner.kind == PCGObjectKind::combi;
    QPushButton* owner =
        rowButton(card, combi ? QStringLiteral("Combi öffnen") : QStringLiteral("Program öffnen"));
    buttons->addWidget(owner);
    leaving.push_back(owner);
    connect(owner, &QPushButton::clicked, session_,
            [this, sourceID = toneCase.sourceID, address = toneCase.owner, id = toneCase.id] {
                session_->jump(ReviewSoundJump{sourceID, address}, id);
            });
    // A case can name the same address as owner and as program; a second button would then open
    // the same sound.
    if (toneCase.program != toneCase.owner) {
        QPushButton* program = rowButton(card, QStringLiteral("Timbre-Program öffnen"));
        buttons->addWidget(program);
        leaving.push_back(program);
        connect(program, &QPushButton::clicked, session_,
                [this, sourceID = toneCase.sourceID, address = toneCase.program, id = toneCase.id] {
                    session_->jump(ReviewSoundJump{sourceID, address}, id);
                });
    }
    buttons->addStretch(1);
    column->addLayout(buttons);
    for (const ReviewSlotLink& link : toneCase.links) {
        auto* button = new QPushButton(QStringLiteral("%1 · Slot %2 · %3")
                                           .arg(QString::fromStdString(link.listName))
                                           .arg(link.position)
                                           .arg(QString::fromStdString(link.name)),
                                       card);
        button->setAutoDefault(false);
        button->setFlat(true);
        button->setStyleSheet(kLinkStyle);
        column->addWidget(button, 0, Qt::AlignLeft);
        leaving.push_back(button);
        connect(button, &QPushButton::clicked, session_,
                [this, link, id = toneCase.id] { session_->jump(link, id); });
    }
    QLabel* forced = nullptr;
    QWidget* forcedRow =
        markedLabel(card, exportStateSymbol(QStringLiteral("exclamationmark.triangle.fill"), kReviewOrange),
                    kReviewOrange, kReviewCaption, forced);
    forced->setText(localized(std::string_view("Deaktiviert – Klangänderung möglich, Hörprüfung nötig")));
    column->addWidget(forcedRow);
    auto* note = exportTextLabel(card, kReviewCaption);
    tint(*note, kReviewOrange);
    note->setText(localized(
        toneCase.offsets.empty()
            ? std::string_view("Deaktivieren ist für diesen Fall noch nicht unterstützt. Du kannst den "
                               "betreffenden Timbre in der Combi auf Off setzen, wenn du auf diese Stimme "
                               "verzichten möchtest.")
            : std::string_view(
                  "Du kannst diese Klangquellenregler ausdrücklich deaktivieren. Dabei kann sich "
                  "der Klang ändern; die übrigen Reglerzuweisungen bleiben erhalten.")));
    column->addWidget(note);

    // activated is emitted for a choice made by the user, not for changes made by code, so
    // refilling the picker cannot store a decision. The enum value travels as the item's data
    // because the index depends on which choices are offered.
    connect(picker, &QComboBox::activated, session_, [this, picker, id = toneCase.id](int index) {
        session_->choose(id, static_cast<ToneReviewChoice>(picker->itemData(index).toInt()));
    });
    // Captures a copy of the case, since this function is called long after toneRow() has
    // returned.
    rowRefreshes_.push_back([this, toneCase, picker, keepLine, forcedRow, note, leaving] {
        const ToneReviewChoice current = session_->currentChoice(toneCase);
        {
            const QSignalBlocker quiet(picker);
            picker->clear();
            for (const ToneReviewChoice choice : session_->offeredChoices(toneCase)) {
                picker->addItem(localized(ExportReviewSession::choiceTitle(choice)),
                                static_cast<int>(choice));
            }
            // If the current choice is not among those offered, findData() returns -1 and the
            // picker shows no selection.
            picker->setCurrentIndex(picker->findData(static_cast<int>(current)));
        }
        // The lines depend on the choice and on canDisable. For a case that cannot be disabled
        // with its sound kept, keep shows the keep line and the orange note, while forceDisable
        // shows just the warning row. If canDisable is true, the note stays hidden whatever the
        // choice.
        keepLine->setVisible(current == ToneReviewChoice::keep);
        forcedRow->setVisible(current == ToneReviewChoice::forceDisable);
        note->setVisible(current != ToneReviewChoice::forceDisable && !toneCase.canDisable);
        for (QPushButton* button : leaving) {
            button->setEnabled(!session_->navigationLocked());
        }
    });
    return card;
}

// The slot's id serves twice: as text it identifies the card, and in its own type it is the key
// for setOmitted() and isOmitted().
QWidget* ExportReviewView::exsRow(const EXsReviewCase& exsCase) {
    QVBoxLayout* column = nullptr;
    const std::string identity = exsCase.slot.id.toString();
    QWidget* card = caseCard(scroll_->widget(), identity, 10, column);
    auto* name = exportTextLabel(card, kReviewHeadline, QFont::DemiBold);
    name->setText(exsCase.slot.name.empty() ? localized(std::string_view("Klang ohne Namen"))
                                            : QString::fromStdString(exsCase.slot.name));
    column->addWidget(name);
    auto* sentence = exportTextLabel(card, kReviewCallout);
    sentence->setText(localized(ExportReviewSession::missingSentence(exsCase)));
    column->addWidget(sentence);
    auto* place = exportTextLabel(card, kReviewCaption, QFont::Normal, true);
    place->setText(localized(QStringLiteral("%1 · Platz %2")
                                 .arg(QString::fromStdString(exsCase.slot.listName))
                                 .arg(exsCase.slot.position)));
    column->addWidget(place);
    auto* omit = new QCheckBox(localized(std::string_view("Diesen Klang beim Speichern auslassen")), card);
    column->addWidget(omit);
    auto* caption = exportTextLabel(card, kReviewCaption, QFont::Normal, true);
    // Picked when the card is built: with a base set the addition is left out and the existing
    // place stays, without one the place remains free.
    caption->setText(localized(
        session_->project().fullSetBaseSourceID
            ? std::string_view("Die Ergänzung wird ausgelassen. Der ursprüngliche Zielplatz und dein "
                               "vorhandenes Set bleiben erhalten.")
            : std::string_view(
                  "Der Platz bleibt frei. Die ausschließlich für diesen Klang benötigten Samples "
                  "werden nicht mitgenommen.")));
    column->addWidget(caption);
    auto* buttons = new QHBoxLayout();
    QPushButton* profile =
        rowButton(card, QStringLiteral("Library vorhanden? Mein Kronos-Profil ergänzen …"));
    QPushButton* open = rowButton(card, QStringLiteral("Klang öffnen"));
    buttons->addWidget(profile);
    buttons->addWidget(open);
    buttons->addStretch(1);
    column->addLayout(buttons);

    connect(omit, &QCheckBox::toggled, session_,
            [this, slot = exsCase.slot.id](bool on) { session_->setOmitted(slot, on); });
    connect(profile, &QPushButton::clicked, session_, &ExportReviewSession::openProfile);
    connect(open, &QPushButton::clicked, session_,
            [this, link = exsCase.slot, identity] { session_->jump(link, identity); });
    rowRefreshes_.push_back([this, omit, profile, open, slot = exsCase.slot.id] {
        {
            // Keeps setChecked() from reporting back through toggled, which would call
            // setOmitted() again during a refresh.
            const QSignalBlocker quiet(omit);
            omit->setChecked(session_->isOmitted(slot));
        }
        profile->setEnabled(!session_->navigationLocked());
        open->setEnabled(!session_->navigationLocked());
    });
    return card;
}

// Fills the dialog once, for the panel the presenter names at this moment. Any value other than
// hardware, including none, leads to the sound review. The profile's callback holds a reference to
// exports, which must therefore outlive the dialog.
void fillReviewDialog(QDialog& dialog, ExportWorkflow& exports, WorkspacePresenter& presenter,
                      TaskRunner& tasks, AppSettings& settings) {
    const std::optional<ExportReviewPanel> panel = presenter.reviewPanel();
    if (panel == ExportReviewPanel::hardware) {
        ExportWorkflow::HardwarePanelStart start = exports.hardwarePanelStart();
        KronosEXsProfileView::fill(dialog, std::move(start.numbers), std::move(start.instrumentName),
                                   settings,
                                   [&exports](const std::vector<std::int64_t>& numbers, const QString& name) {
                                       // From the export sheet the profile is one more staged decision.
                                       if (exports.returnToExportAfterReview()) {
                                           // Whether to stage or save is decided when the callback
                                           // runs, not when the dialog is filled.
                                           exports.stageHardwareProfile(numbers, name);
                                       } else {
                                           exports.saveHardwareProfile(numbers, name);
                                       }
                                   });
        return;
    }
    std::optional<ExportReviewStart> start = exports.soundReviewStart();
    if (!start) {
        // Nothing to review without a project: an empty sheet that closes like any other.
        dialog.setFixedSize(ExportReviewView::kWidth, ExportReviewView::kHeight);
        return;
    }
    // The host has to be made first: it reads the project from start, whose contents are moved
    // into the session on the next line. That session is created without a parent and is adopted
    // by the view.
    ExportReviewHost host = exports.soundReviewHost(presenter, start->project);
    ExportReviewView::fill(dialog, new ExportReviewSession(tasks, std::move(*start), std::move(host)));
}

} // namespace tessaro::app
