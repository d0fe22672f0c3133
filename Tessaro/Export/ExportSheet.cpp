/*
 * Builds the export sheet and keeps it in step with the export workflow, the project session and
 * the task runner. The constructor creates the widgets once, connects them and ends in
 * retranslate, which writes the fixed texts and then calls refresh. From then on control runs in a
 * circle: a click calls the workflow or the presenter, their signals lead back to refresh, and
 * refresh reads the state again and sets texts, visibility and enabled flags. The sheet keeps no
 * copy of the export state, so a new widget needs both a text in retranslate and its state in one
 * of the refresh methods.
 */
#include "Tessaro/Export/ExportSheet.h"

#include "Tessaro/Common/BusyIndicator.h"
#include "Tessaro/Common/LocalizedText.h"
#include "Tessaro/Common/ReadingOrder.h"
#include "Tessaro/Common/ShownNumbers.h"
#include "Tessaro/Common/StudioPanel.h"
#include "Tessaro/Common/StudioTheme.h"
#include "Tessaro/Export/ExportFailureBanner.h"
#include "Tessaro/Export/ExportPanelLines.h"
#include "Tessaro/Export/ExportPlanSummary.h"
#include "Tessaro/Export/PlacementControls.h"

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace tessaro::app {

namespace {

// Green marks a set that can be exported or has been written; refreshOverview uses the orange
// below for the other states.
const QColor kReadyGreen(48, 209, 88);
const QColor kOpenOrange(255, 159, 10);
const QColor kExportYellow(255, 214, 10);

// Font sizes of the sheet's text styles.
constexpr int kTitle2 = 20;
constexpr int kTitle3 = 17;
constexpr int kHeadline = 14;
constexpr int kCallout = 13;
constexpr int kCaption = 11;

void colour(QLabel& label, const QColor& color) {
    // setStyleSheet replaces the label's whole style sheet, so a rule set on it earlier is gone
    // afterwards. name() gives the colour as #rrggbb without its alpha.
    label.setStyleSheet(QStringLiteral("color: %1;").arg(color.name()));
}

// Maps a symbol name used by the sheet and the workflow to theme icon names, with a standard Qt
// icon beside them. Names are compared exactly, and a name without a branch here ends at the
// warning sign, so a new state symbol needs its own branch.
QIcon themed(const QString& name) {
    if (name == QStringLiteral("checkmark.circle.fill")) {
        return StudioTheme::symbol({"emblem-ok", "object-select", "dialog-ok"}, QStyle::SP_DialogApplyButton);
    }
    if (name == QStringLiteral("arrow.triangle.2.circlepath")) {
        return StudioTheme::symbol({"view-refresh"}, QStyle::SP_BrowserReload);
    }
    if (name == QStringLiteral("square.and.arrow.up")) {
        return StudioTheme::symbol({"document-export", "document-send"}, QStyle::SP_DialogSaveButton);
    }
    if (name == QStringLiteral("square.grid.2x2")) {
        return StudioTheme::symbol({"view-grid", "view-app-grid"}, QStyle::SP_FileDialogListView);
    }
    if (name == QStringLiteral("list.bullet.rectangle")) {
        return StudioTheme::symbol({"view-list-bullet", "view-list"}, QStyle::SP_FileDialogListView);
    }
    if (name == QStringLiteral("waveform")) {
        return StudioTheme::symbol({"audio-x-generic"}, QStyle::SP_MediaVolume);
    }
    return StudioTheme::symbol({"dialog-warning"}, QStyle::SP_MessageBoxWarning);
}

// A label with a small symbol before its text.
QWidget* symbolLabel(QWidget* parent, const QString& symbol, QLabel*& text) {
    // The parent owns the row. The caller gets the text label back through the reference and fills
    // it later, while the returned row lets it hide symbol and text together.
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* icon = new QLabel(row);
    // The tint is taken once here, so a later change of the secondary text colour does not reach
    // this symbol.
    icon->setPixmap(exportStateSymbol(symbol, StudioTheme::secondaryText()).pixmap(14, 14));
    layout->addWidget(icon);
    text = exportTextLabel(row, kCaption, QFont::Normal, true);
    // The figures stay on one line beside the symbol instead of wrapping under it.
    text->setWordWrap(false);
    layout->addWidget(text);
    return row;
}

// Counts the setlists that hold at least one slot; without a project the count is 0.
int occupiedSetlists(const std::optional<KronosProject>& project) {
    if (!project) {
        return 0;
    }
    return static_cast<int>(
        std::count_if(project->draftSetlists.begin(), project->draftSetlists.end(),
                      [](const DraftSetlist& setlist) { return !setlist.slots.empty(); }));
}

// Adds up the slot entries of all draft setlists, whatever the slots hold. Empty setlists add
// nothing, so this figure and occupiedSetlists describe the same setlists.
int occupiedSlots(const std::optional<KronosProject>& project) {
    int count = 0;
    if (project) {
        for (const DraftSetlist& setlist : project->draftSetlists) {
            count += static_cast<int>(setlist.slots.size());
        }
    }
    return count;
}

} // namespace

void makeProminentExportButton(QPushButton& button) {
    // Enter in the dialog presses the default button. Push buttons in a dialog are auto-default
    // unless told otherwise and would take over that role while focused, which is why the sheet's
    // other push buttons switch it off.
    button.setDefault(true);
    // The same dark tone as the text colour in the style sheet below: 20, 23, 28 is #14171C.
    button.setIcon(exportStateSymbol(QStringLiteral("square.and.arrow.up"), QColor(20, 23, 28)));
    button.setMinimumHeight(36);
    button.setFont(StudioTheme::font(kCallout, QFont::DemiBold));
    // The yellow already has its red part at 255, so lighter(112) cannot raise the brightness and
    // takes away saturation instead: hovering shows a paler yellow. The disabled background needs
    // HexArgb, since a plain name() would drop the opacity and leave the button in full yellow.
    button.setStyleSheet(QStringLiteral("QPushButton { background: %1; color: #14171C; border: none; "
                                        "border-radius: 7px; padding: 8px 18px; }"
                                        "QPushButton:hover { background: %2; }"
                                        "QPushButton:disabled { background: %3; color: %4; }")
                             .arg(kExportYellow.name(), kExportYellow.lighter(112).name(),
                                  StudioTheme::withOpacity(kExportYellow, 0.25).name(QColor::HexArgb),
                                  StudioTheme::secondaryText().name()));
}

// Turns a themed icon into a single-colour one. The icon is drawn large once, and callers ask the
// result for the small size they need, such as 14 or 26.
QIcon exportStateSymbol(const QString& name, const QColor& color) {
    constexpr int kSize = 64;
    // An icon may return a smaller pixmap than asked for, which is why the fill below uses the
    // pixmap's own rectangle and not kSize.
    QPixmap tinted = themed(name).pixmap(kSize, kSize);
    QPainter painter(&tinted);
    // SourceIn keeps the transparency of what is already drawn and takes the colour from the fill.
    // With the default mode the fill would cover the whole square and the shape would be lost.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(tinted.rect(), color);
    // The painter must let go of the pixmap before the icon takes it; its destructor would run
    // only after the return value is built.
    painter.end();
    return QIcon(tinted);
}

// The workflow, session, task runner and presenter are used by reference for the sheet's whole
// life and must outlive it. The dialog becomes the parent and thereby owns the sheet.
ExportSheet::ExportSheet(ExportWorkflow& exports, ProjectSession& project, TaskRunner& tasks,
                         WorkspacePresenter& presenter, QDialog& dialog)
    : QWidget(&dialog), exports_(exports), project_(project), tasks_(tasks), presenter_(presenter),
      dialog_(dialog), revealer_([](const std::filesystem::path& folder) {
          QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(folder.string())));
      }) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);

    auto* header = new QHBoxLayout();
    auto* heading = new QVBoxLayout();
    heading->setSpacing(4);
    title_ = exportTextLabel(this, kTitle2, QFont::Bold);
    heading->addWidget(title_);
    subtitle_ = exportTextLabel(this, kCallout, QFont::Normal, true);
    heading->addWidget(subtitle_);
    header->addLayout(heading, 1);
    close_ = new QPushButton(this);
    // Keeps Enter with the export button even while this button has the focus.
    close_->setAutoDefault(false);
    header->addWidget(close_, 0, Qt::AlignVCenter);
    column->addLayout(header);

    QWidget* body = nullptr;
    QVBoxLayout* bodyColumn = addExportScrollBody(*column, *this, 16, body);
    // A scroll area places its widget inside a viewport, so the area is the grandparent of the
    // body. showFromTop and keepTypedFieldInView use scroll_ without a check: if
    // addExportScrollBody ever wraps the body differently, this cast gives null and both break.
    scroll_ = qobject_cast<QScrollArea*>(body->parentWidget()->parentWidget());
    // The order of the calls from here on is the order on screen. addTasksCard later looks up its
    // place behind singleBankNote_, so the note has to stay a direct entry of this column.
    bodyColumn->addWidget(buildOverview(body));
    bodyColumn->addWidget(buildDestination(body));

    auto* preparationPanel = new StudioPanel(body);
    preparationPanel_ = preparationPanel;
    preparationPanel->column()->setSpacing(10);
    preparationTitle_ = exportTextLabel(preparationPanel, kHeadline, QFont::DemiBold);
    preparationPanel->column()->addWidget(preparationTitle_);
    preparationError_ = exportTextLabel(preparationPanel, kCallout);
    // Lets the user select and copy the error text.
    preparationError_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    preparationPanel->column()->addWidget(preparationError_);
    retry_ = new QPushButton(preparationPanel);
    retry_->setAutoDefault(false);
    preparationPanel->column()->addWidget(retry_, 0, Qt::AlignLeft);
    bodyColumn->addWidget(preparationPanel_);

    singleBank_ = new QCheckBox(body);
    bodyColumn->addWidget(singleBank_);
    singleBankNote_ = exportTextLabel(body, kCaption, QFont::Normal, true);
    bodyColumn->addWidget(singleBankNote_);
    bodyColumn->addWidget(buildDetails(body));
    afterNote_ = exportTextLabel(body, kCaption, QFont::Normal, true);
    bodyColumn->addWidget(afterNote_);
    bodyColumn->addStretch(1);

    // A failed write is told by the export button, where the eye is after the click, not below the fold
    // of the scrolling part.
    writeFailure_ = new QWidget(this);
    auto* failureColumn = new QVBoxLayout(writeFailure_);
    failureColumn->setContentsMargins(0, 0, 0, 0);
    failureColumn->setSpacing(8);
    banner_ = new ExportFailureBanner(writeFailure_);
    failureColumn->addWidget(banner_);
    writeHint_ = exportTextLabel(writeFailure_, kCaption, QFont::Normal, true);
    failureColumn->addWidget(writeHint_);
    column->addWidget(writeFailure_);
    column->addWidget(StudioTheme::dividerLine(Qt::Horizontal, this));
    column->addWidget(buildActionBar(this));

    // The presenter is the context object although the lambda uses the sheet. That holds because
    // the sender is a child of the sheet: the connection ends with whichever of the two goes
    // first.
    connect(close_, &QPushButton::clicked, &presenter_, [this] { presenter_.setShowExport(false); });
    connect(retry_, &QPushButton::clicked, &exports_, [this] {
        // The remembered automatic attempt is cleared before the preparation starts. The analyse
        // button in the details starts the same preparation but leaves that memory as it is.
        exports_.setLastAutomaticExportAttempt(std::nullopt);
        exports_.prepareProjectExport();
    });
    connect(singleBank_, &QCheckBox::toggled, &exports_, &ExportWorkflow::setSingleSamplingBank);
    // All four signals lead to the same full refresh, which reads everything anew, so it does not
    // matter which one arrives first or whether several arrive for one change.
    connect(&exports_, &ExportWorkflow::changed, this, &ExportSheet::refresh);
    connect(&tasks_, &TaskRunner::loadingChanged, this, &ExportSheet::refresh);
    connect(&tasks_, &TaskRunner::statusChanged, this, &ExportSheet::refresh);
    connect(&project_, &ProjectSession::projectChanged, this, &ExportSheet::refresh);
    // Has to come last: it writes to widgets from all the build methods and ends in refresh, which
    // touches the rest.
    retranslate();
}

// Builds the card with the state mark, the state texts and the figures of the project;
// refreshOverview fills it.
QWidget* ExportSheet::buildOverview(QWidget* parent) {
    auto* card = new StudioPanel(parent);
    card->column()->setSpacing(16);
    auto* row = new QHBoxLayout();
    row->setSpacing(14);
    markStack_ = new QStackedWidget(card);
    mark_ = new QLabel(markStack_);
    mark_->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    // The order of the pages counts: refreshOverview picks page 0 for the mark and page 1 for the
    // busy indicator.
    markStack_->addWidget(mark_);
    auto* busyHolder = new QWidget(markStack_);
    auto* busyColumn = new QVBoxLayout(busyHolder);
    busyColumn->setContentsMargins(0, 4, 0, 0);
    busy_ = new BusyIndicator(busyHolder);
    busyColumn->addWidget(busy_, 0, Qt::AlignHCenter);
    busyColumn->addStretch(1);
    markStack_->addWidget(busyHolder);
    // A fixed width keeps the texts beside it from shifting when mark and busy indicator change
    // places; the mark is drawn 26 wide and fits.
    markStack_->setFixedWidth(30);
    row->addWidget(markStack_, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(7);
    stateTitle_ = exportTextLabel(card, kTitle3, QFont::Bold);
    texts->addWidget(stateTitle_);
    stateMessage_ = exportTextLabel(card, kCallout, QFont::Normal, true);
    texts->addWidget(stateMessage_);
    usbNote_ = exportTextLabel(card, kCallout);
    texts->addWidget(usbNote_);
    path_ = exportTextLabel(card, kCaption, QFont::Normal, true);
    path_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    texts->addWidget(path_);
    row->addLayout(texts, 1);
    card->column()->addLayout(row);

    auto* figures = new QHBoxLayout();
    figures->setSpacing(24);
    figures->addWidget(symbolLabel(card, QStringLiteral("square.grid.2x2"), setlistFigures_));
    // This row is kept because refreshOverview hides it as a whole while there is no sample
    // summary. The setlist row before it is always shown, so only its label is kept.
    sampleRow_ = symbolLabel(card, QStringLiteral("waveform"), sampleFigures_);
    figures->addWidget(sampleRow_);
    figures->addStretch(1);
    card->column()->addLayout(figures);
    overviewNote_ = exportTextLabel(card, kCaption, QFont::Normal, true);
    card->column()->addWidget(overviewNote_);
    return card;
}

// Builds the card for the target of the export. Its advanced area holds the placement controls and
// the checkbox for the base settings, which are shown and hidden together.
QWidget* ExportSheet::buildDestination(QWidget* parent) {
    auto* card = new StudioPanel(parent);
    card->column()->setSpacing(12);
    auto* row = new QHBoxLayout();
    auto* texts = new QVBoxLayout();
    texts->setSpacing(4);
    destinationTitle_ = exportTextLabel(card, kHeadline, QFont::DemiBold);
    texts->addWidget(destinationTitle_);
    destinationMode_ = exportTextLabel(card, kCaption, QFont::Normal, true);
    texts->addWidget(destinationMode_);
    row->addLayout(texts, 1);
    advanced_ = new QPushButton(card);
    advanced_->setAutoDefault(false);
    row->addWidget(advanced_, 0, Qt::AlignVCenter);
    card->column()->addLayout(row);
    standalone_ = new QPushButton(card);
    standalone_->setAutoDefault(false);
    card->column()->addWidget(standalone_, 0, Qt::AlignLeft);
    destinationHint_ = exportTextLabel(card, kCallout);
    colour(*destinationHint_, kOpenOrange);
    card->column()->addWidget(destinationHint_);

    advancedArea_ = new QWidget(card);
    auto* advancedColumn = new QVBoxLayout(advancedArea_);
    advancedColumn->setContentsMargins(0, 0, 0, 0);
    advancedColumn->setSpacing(12);
    placement_ = new PlacementControls(exports_, project_, tasks_, advancedArea_);
    placementFold_ = addExportFold(*advancedColumn, *advancedArea_, QString(), placement_);
    preserve_ = new QCheckBox(advancedArea_);
    preserve_->setFont(StudioTheme::font(kCallout));
    advancedColumn->addWidget(preserve_);
    card->column()->addWidget(advancedArea_);

    // The open state belongs to the workflow and not to the button. refreshDestination reads it
    // back and sets both the caption and the area from it.
    connect(advanced_, &QPushButton::clicked, &exports_,
            [this] { exports_.setShowExportAdvanced(!exports_.showExportAdvanced()); });
    // refreshDestination shows this button only for a project without an empty target, so from
    // here the switch goes just from an existing base to a new standalone set.
    connect(standalone_, &QPushButton::clicked, &exports_, &ExportWorkflow::switchTargetMode);
    connect(preserve_, &QCheckBox::toggled, &exports_, &ExportWorkflow::setPreserveBaseSetlistSettings);
    return card;
}

// Builds the foldable part with the plan summary, a new analysis, the diagnostic archive and the
// status line.
QWidget* ExportSheet::buildDetails(QWidget* parent) {
    auto* holder = new QWidget(parent);
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* content = new QWidget(holder);
    auto* contentColumn = new QVBoxLayout(content);
    contentColumn->setContentsMargins(0, 0, 0, 0);
    contentColumn->setSpacing(12);
    summary_ = new ExportPlanSummary(exports_, project_, content);
    contentColumn->addWidget(summary_);
    analyse_ = new QPushButton(content);
    analyse_->setAutoDefault(false);
    contentColumn->addWidget(analyse_, 0, Qt::AlignLeft);
    contentColumn->addWidget(StudioTheme::dividerLine(Qt::Horizontal, content));
    archiveNote_ = exportTextLabel(content, kCaption, QFont::Normal, true);
    contentColumn->addWidget(archiveNote_);
    review_ = new QPushButton(content);
    review_->setAutoDefault(false);
    contentColumn->addWidget(review_, 0, Qt::AlignLeft);
    status_ = exportTextLabel(content, kCaption, QFont::Normal, true);
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    contentColumn->addWidget(status_);
    detailsFold_ = addExportFold(*column, *holder, QString(), content);
    detailsFold_->setFont(StudioTheme::font(kCallout, QFont::DemiBold));

    // The fold reports its state to the workflow, and refresh sets it from there, so the
    // workflow's value decides whether the fold is open.
    connect(detailsFold_, &QToolButton::toggled, &exports_, &ExportWorkflow::setShowExportDetails);
    connect(analyse_, &QPushButton::clicked, &exports_, &ExportWorkflow::prepareProjectExport);
    // The same request as the export button makes, with another mode: this one asks for the review
    // package, the export button for the compact set.
    connect(review_, &QPushButton::clicked, &exports_,
            [this] { exports_.choosePackageDestination(ProjectExportMode::reviewPackage); });
    return holder;
}

QWidget* ExportSheet::buildActionBar(QWidget* parent) {
    auto* bar = new QWidget(parent);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(4);
    actionTitle_ = exportTextLabel(bar, kCallout, QFont::Medium);
    texts->addWidget(actionTitle_);
    actionCaption_ = exportTextLabel(bar, kCaption, QFont::Normal, true);
    texts->addWidget(actionCaption_);
    row->addLayout(texts, 1);
    cancel_ = new QPushButton(bar);
    reveal_ = new QPushButton(bar);
    export_ = new QPushButton(bar);
    // Both buttons share a place in the row and are not shown together: refreshActionBar shows
    // cancel while a task is loading and reveal only while none is.
    for (QPushButton* button : {cancel_, reveal_}) {
        button->setAutoDefault(false);
        row->addWidget(button, 0, Qt::AlignVCenter);
    }
    makeProminentExportButton(*export_);
    row->addWidget(export_, 0, Qt::AlignVCenter);

    connect(cancel_, &QPushButton::clicked, &exports_, &ExportWorkflow::cancelExportTasks);
    connect(reveal_, &QPushButton::clicked, this, [this] {
        // The condition tests whether the optional holds a folder. It is asked at the moment of
        // the click, so the folder opened is the latest one written.
        if (const std::optional<std::filesystem::path>& folder = exports_.exportedPackageURL()) {
            revealer_(*folder);
        }
    });
    connect(export_, &QPushButton::clicked, &exports_,
            [this] { exports_.choosePackageDestination(ProjectExportMode::compactSet); });
    return bar;
}

// Puts a new sheet into the dialog, which must not have a layout yet, because Qt refuses a second
// one. The dialog owns the returned sheet, so callers must not delete it or use it after the
// dialog is gone.
ExportSheet* ExportSheet::fill(QDialog& dialog, ExportWorkflow& exports, ProjectSession& project,
                               TaskRunner& tasks, WorkspacePresenter& presenter) {
    auto* layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* content = new ExportSheet(exports, project, tasks, presenter, dialog);
    layout->addWidget(content);
    // The dialog cannot grow with its content, so parts that appear later have to find room in the
    // scrolling body.
    dialog.setFixedSize(ExportSheet::kWidth, ExportSheet::kHeight);
    return content;
}

// Adds a card to the scrolling body below the note on the single sampling bank. With the note at
// position 4, a first card goes to 5 and a second to 6, and the details and the closing note move
// down behind them.
void ExportSheet::addTasksCard(QWidget* card) {
    auto* body = qobject_cast<QVBoxLayout*>(singleBankNote_->parentWidget()->layout());
    // Each part added stands below the one added before it.
    QWidget* above = lastAdded_ != nullptr ? lastAdded_.data() : singleBankNote_;
    card->setParent(singleBankNote_->parentWidget());
    body->insertWidget(body->indexOf(above) + 1, card);
    lastAdded_ = card;
}

// Adds a part outside the scrolling body, so it stays in sight. The banner is looked up anew for
// each part: if it stands at position 2, the first part takes 2 and pushes it to 3, and the next
// part takes 3, so the parts keep the order of the calls.
void ExportSheet::addBelowBody(QWidget* part) {
    auto* column = qobject_cast<QVBoxLayout*>(layout());
    part->setParent(this);
    // Below the scrolling area, above the failure banner and the divider of the action bar.
    column->insertWidget(column->indexOf(writeFailure_), part, 0, Qt::AlignLeft);
}

// Writes the texts that do not depend on the state. Texts that do are written by refresh, which is
// therefore called at the end; without it they would stay in the former language.
void ExportSheet::retranslate() {
    const QString title = localized(std::string_view("Set für Kronos exportieren"));
    dialog_.setWindowTitle(title);
    title_->setText(title);
    subtitle_->setText(localized(std::string_view(
        "Die App bereitet dein Set automatisch vor. Danach wählst du nur noch den Speicherort.")));
    close_->setText(localized(std::string_view("Schließen")));
    // As the read-me and the clean-up after the export say it: the set loads from the instrument's own
    // drive, and its read-me went to the project with the export's other reports.
    usbNote_->setText(QStringLiteral("%1 %2").arg(
        localized(
            std::string_view("Vor dem Laden den gesamten Set-Ordner auf die interne SSD des Kronos "
                             "kopieren. User-Sample-Banken werden nicht direkt vom USB-Stick geladen.")),
        localized(
            std::string_view("Die Ladehinweise stehen in README.txt bei den Berichten dieses Exports im "
                             "Arbeitsprojekt (ExportHistory/Reports)."))));
    overviewNote_->setText(localized(std::string_view(
        "Der neue Set-Ordner enthält deine Setlists, Programs und Combis sowie nur die benötigten lokalen "
        "Samples. KGE-Daten kommen hinzu, wenn sie gebraucht werden.")));
    destinationTitle_->setText(localized(std::string_view("Ziel und Einstellungen")));
    standalone_->setText(localized(std::string_view("Als neues eigenständiges Set exportieren")));
    destinationHint_->setText(
        localized(std::string_view("Wähle eine Zielbasis und freie Plätze oder verwende ein neues leeres "
                                   "Ziel. Quelldateien werden nicht "
                                   "überschrieben.")));
    placementFold_->setText(localized(std::string_view("Zielbelegung planen")));
    preserve_->setText(localized(std::string_view(
        "Bei Setlists ohne eigene Einstellungen die EQ- und Basiswerte des Ziels übernehmen")));
    preparationTitle_->setText(localized(std::string_view("Vorbereitung nicht möglich")));
    retry_->setText(localized(std::string_view("Erneut versuchen")));
    writeHint_->setText(localized(
        std::string_view("Du kannst unten einen anderen Speicherort wählen und den Export erneut starten.")));
    banner_->retranslate();
    singleBank_->setText(
        localized(std::string_view("Lokale Samples als eine gemeinsame Sampling-Bank speichern")));
    singleBankNote_->setText(localized(std::string_view(
        "Alle lokalen Samples werden gemeinsam gespeichert. Ohne Streaming: voller RAM-Bedarf.")));
    // "&" would mark a shortcut letter on a button.
    detailsFold_->setText(localized(std::string_view("Technische Details & Diagnosearchiv"))
                              .replace(QLatin1Char('&'), QStringLiteral("&&")));
    analyse_->setText(localized(std::string_view("Dateien erneut analysieren")));
    archiveNote_->setText(localized(std::string_view(
        "Nur zur Fehlersuche: Ein Diagnosearchiv enthält Arbeitsdaten und offene Hinweise. Es ist kein "
        "vollständiges Ladepaket für den Kronos.")));
    review_->setText(localized(std::string_view("Diagnosearchiv speichern …")));
    afterNote_->setText(localized(
        std::string_view("Nach dem Export: Set am Kronos laden und die Klänge mit der Quelle vergleichen.")));
    cancel_->setText(localized(std::string_view("Abbrechen")));
    reveal_->setText(localized(std::string_view("Im Dateimanager anzeigen")));
    placement_->retranslate();
    summary_->retranslate();
    refresh();
}

// Brings all widgets in line with the current state and may be called at any time once the
// constructor has built them.
void ExportSheet::refresh() {
    const bool loading = tasks_.loading();
    // The close button is locked while a task is loading; showFromTop takes this into account for
    // the focus.
    close_->setEnabled(!loading);
    refreshOverview();
    refreshDestination();

    const std::optional<QString>& preparationError = exports_.exportPreparationError();
    preparationPanel_->setVisible(preparationError.has_value());
    preparationError_->setText(preparationError ? localized(*preparationError) : QString());
    retry_->setEnabled(!loading && exports_.hasExportDestination());

    const std::optional<QString>& writeError = exports_.exportWriteError();
    writeFailure_->setVisible(writeError.has_value());
    banner_->setMessage(writeError.value_or(QString()));

    // setChecked emits toggled only when the value changes, and the slot then hands the workflow
    // the value it already holds. The same goes for the fold below and for the checkbox in
    // refreshDestination.
    singleBank_->setChecked(exports_.singleSamplingBank());
    detailsFold_->setChecked(exports_.showExportDetails());
    analyse_->setEnabled(!loading && exports_.hasExportDestination() && exports_.hasExportSounds());
    // The plan is tested before pcgPlan is read, since there may be none. canExportSet is not
    // asked: an archive for troubleshooting can be saved while points are still open.
    review_->setEnabled(!loading && exports_.exportPlan() != nullptr && exports_.exportPlan()->pcgPlan);
    status_->setText(localized(tasks_.status()));
    refreshActionBar();
    // Comes last because the steps before may show or hide parts above the field being typed in.
    keepTypedFieldInView();
}

// Scrolls the sheet to its start and gives the close button the focus. A disabled widget cannot
// take the focus, so while a task is loading the focus stays where it is.
void ExportSheet::showFromTop() {
    scroll_->verticalScrollBar()->setValue(0);
    if (close_->isEnabled()) {
        // Not a control further down: the keyboard starts where the sheet does.
        close_->setFocus(Qt::OtherFocusReason);
    }
}

void ExportSheet::keepTypedFieldInView() {
    auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    // Leaves the scroll position alone unless the user is in a line edit inside the body of a
    // visible sheet. Without the ancestor test a field elsewhere in the application would count as
    // well.
    if (field == nullptr || !isVisible() || !scroll_->widget()->isAncestorOf(field)) {
        return;
    }
    // What the change shows or hides above the field moves it: the layouts are done first, so that it is
    // found where it stands now.
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // Without this a refresh set off by a background task could push the field out of sight in the
    // middle of typing.
    ReadingOrder::showInView(*field);
}

// A finished export and an open one share the card: the written folder decides which of the two
// sets of texts is visible.
void ExportSheet::refreshOverview() {
    // The automatic allocation counts as busy even when the task runner reports no loading.
    const bool busy = tasks_.loading() || exports_.automaticAllocationBusy();
    const bool good = exports_.canExportSet() || exports_.exportedPackageURL().has_value();
    markStack_->setCurrentIndex(busy ? 1 : 0);
    const QString icon = exports_.exportStateIcon();
    mark_->setPixmap(exportStateSymbol(icon, good ? kReadyGreen : kOpenOrange).pixmap(26, 26));
    // A pixmap does not tell which symbol it was made from, so the name is kept on the label as a
    // property.
    mark_->setProperty("symbol", icon);
    stateTitle_->setText(localized(exports_.exportStateTitle()));
    const std::optional<std::filesystem::path>& written = exports_.exportedPackageURL();
    // Either the readiness message is shown, or the note on copying the set together with the path
    // of the written folder.
    stateMessage_->setVisible(!written);
    stateMessage_->setText(localized(exports_.exportReadinessMessage()));
    usbNote_->setVisible(written.has_value());
    path_->setVisible(written.has_value());
    path_->setText(written ? QString::fromStdString(written->string()) : QString());

    const std::optional<KronosProject>& project = project_.project();
    // A project whose setlists hold 16, 0 and 5 slots reads "Setlists: 2 · belegte Kacheln: 21" in
    // German.
    setlistFigures_->setText(localized(std::string_view("Setlists")) + QStringLiteral(": ") +
                             QString::number(occupiedSetlists(project)) + QStringLiteral(" · ") +
                             localized(std::string_view("belegte Kacheln")) + QStringLiteral(": ") +
                             QString::number(occupiedSlots(project)));
    const std::optional<CompactExportSummary>& summary = exports_.compactExportSummary();
    sampleRow_->setVisible(summary.has_value());
    if (summary) {
        // The numbers are put in before localized is called, so it receives the finished line and
        // not the pattern with its place holders. Without a summary the old text stays in the
        // label, hidden with its row.
        sampleFigures_->setText(localized(QStringLiteral("%1 Multisamples · %2 Samples")
                                              .arg(shownCount(static_cast<qint64>(summary->multisampleCount)),
                                                   shownCount(static_cast<qint64>(summary->sampleCount)))));
    }
}

void ExportSheet::refreshDestination() {
    const bool loading = tasks_.loading();
    const bool allocating = exports_.automaticAllocationBusy();
    const std::optional<KronosProject>& project = project_.project();
    // False without a project as well. The mode line then speaks of an existing set, but the
    // button for a standalone set stays hidden, because that one also asks for a project.
    const bool emptyTarget = project && project->emptyTarget;
    destinationMode_->setText(
        emptyTarget ? localized(std::string_view("Neues eigenständiges Set · freie Plätze werden automatisch "
                                                 "zugeordnet"))
                    : localized(std::string_view(
                          "Vorhandenes Set als Basis · nur freigegebene Zielplätze verwenden")));
    const bool advanced = exports_.showExportAdvanced();
    advanced_->setText(advanced ? localized(std::string_view("Zuklappen"))
                                : localized(std::string_view("Ändern …")));
    advanced_->setEnabled(!loading && !allocating);
    standalone_->setVisible(project && !project->emptyTarget);
    standalone_->setEnabled(!loading && !allocating);
    // While free places are still being allocated a missing destination is not reported, as the
    // allocation may yet supply one.
    destinationHint_->setVisible(!exports_.hasExportDestination() && !allocating);
    advancedArea_->setVisible(advanced);
    preserve_->setChecked(exports_.preserveBaseSetlistSettings());
    preserve_->setEnabled(!loading);
}

// Sets the bar below the scrolling body. While a task is loading the title can already say that
// the set is ready, since it follows canExportSet alone, whereas the caption looks at running work
// first.
void ExportSheet::refreshActionBar() {
    const bool loading = tasks_.loading();
    const bool ready = exports_.canExportSet();
    actionTitle_->setText(ready ? localized(std::string_view("Speicherort wählen → Set-Ordner erstellen"))
                                : localized(exports_.exportStateTitle()));
    QString caption;
    // Neither a plan nor an error means that no preparation has come to a result yet, so this
    // counts as running. With an error, no plan and nothing loading, the last caption applies and
    // points to the open items above.
    if (loading || exports_.automaticAllocationBusy() ||
        (!exports_.exportPlan() && !exports_.exportPreparationError())) {
        caption = QStringLiteral("Prüfung und Sample-Zuordnung laufen automatisch.");
    } else if (ready) {
        caption = QStringLiteral("Dein Set ist fertig vorbereitet.");
    } else {
        caption = QStringLiteral("Analyse abgeschlossen. Noch offene Punkte stehen oben.");
    }
    actionCaption_->setText(localized(caption));
    cancel_->setVisible(loading);
    reveal_->setVisible(!loading && exports_.exportedPackageURL().has_value());
    export_->setText(exports_.writingPackage() ? localized(std::string_view("Wird gespeichert …"))
                                               : localized(std::string_view("Set exportieren …")));
    export_->setEnabled(ready);
    // Qt shows the tooltip of a disabled button too, so the user can read there why the export is
    // not available.
    export_->setToolTip(localized(exports_.exportReadinessMessage()));
}

} // namespace tessaro::app
