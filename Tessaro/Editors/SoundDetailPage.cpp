/*
 * Builds the scrolling page for one program or combi and keeps its widgets in step with the detail
 * that SoundDetails holds. The constructor creates the widgets once, connects the signals and ends
 * in retranslate(), which sets the fixed captions and calls refresh(). refresh() fills in what
 * depends on the sound, the project and the export plan, and ends in refreshEnabled() when a
 * detail is present. The program panels and the timbre panel both exist throughout; the kind of
 * sound decides which is visible. Panels built elsewhere are inserted through the add functions,
 * which find their place from widgets already in the layout. The page keeps no copy of the sound,
 * so button handlers read details_ again at the time of the click.
 */
#include "Tessaro/Editors/SoundDetailPage.h"

#include "Document/ProjectSoundName.h"
#include "Tessaro/Common/LocalizedText.h"
#include "Tessaro/Common/SlotLabels.h"
#include "Tessaro/Common/StudioPanel.h"
#include "Tessaro/Common/StudioTheme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace tessaro::app {

namespace {

constexpr int kDetailPadding = 24;
constexpr int kDetailRowGap = 20;
constexpr int kDetailPanelGap = 16;
constexpr int kDetailOriginWidth = 300;
constexpr int kDetailLocationGap = 24;
constexpr int kDetailSymbolSize = 14;

// Between the parts of the breadcrumb: two blanks, "›" and two blanks.
const QString kDetailCrumbSeparator = QStringLiteral("  \u203A  ");

// The index is padded with zeros to three digits behind the bank's label: index 7 ends in " 007",
// index 112 in " 112".
QString detailSlotText(const PCGObjectAddress& address) {
    return bankLabel(address.bankID, address.kind) +
           QStringLiteral(" %1").arg(address.index, 3, 10, QLatin1Char('0'));
}

// A labelled value: the dimmed label above, the value below.
QVBoxLayout* detailLabelledValue(QLabel* title, QWidget* value) {
    // Created without a parent: the caller must hand the layout to addLayout() or setLayout(),
    // which then owns it.
    auto* pair = new QVBoxLayout();
    pair->setSpacing(2);
    title->setFont(StudioTheme::font(11));
    StudioTheme::useSecondaryText(title);
    pair->addWidget(title);
    pair->addWidget(value);
    return pair;
}

// A list for reading only, without selection, focus or a vertical scroll bar. Its height is fixed,
// so fitToRows() must run after the rows are filled in; otherwise the list keeps its old height
// and the user gets no scroll bar for the rows that do not fit.
QListWidget* detailList(QWidget* parent) {
    // As tall as its rows: the panel ends below the last one instead of in an empty box.
    auto* list = new QListWidget(parent);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setFocusPolicy(Qt::NoFocus);
    list->setFont(StudioTheme::font(13));
    // HexArgb writes the alpha channel into the colour; the plain name() would drop it and the
    // stripes would be opaque.
    list->setStyleSheet(
        QStringLiteral("QListWidget { border: none; background: transparent; }"
                       "QListWidget::item { padding: 6px 8px; border-radius: 6px; }"
                       "QListWidget::item:alternate { background: %1; }")
            .arg(StudioTheme::withOpacity(StudioTheme::raised(), 0.55).name(QColor::HexArgb)));
    list->setAlternatingRowColors(true);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return list;
}

// The page scrolls as a whole: each list is exactly as tall as its rows.
void fitToRows(QListWidget* list) {
    // The frame counts twice, for the top and the bottom edge. Three rows of 30 in a frame of
    // width 1 give 2 + 90 = 92; a list without rows shrinks to its frame. The height does not
    // follow later rows, so each refill needs another call.
    int height = 2 * list->frameWidth();
    for (int row = 0; row < list->count(); ++row) {
        height += list->sizeHintForRow(row);
    }
    list->setFixedHeight(height);
}

} // namespace

// Widgets are added to the column in the order they appear on screen. The connections and
// retranslate() come last because refresh() touches widgets from every section and relies on them
// all existing.
SoundDetailPage::SoundDetailPage(SoundDetails& details, LibraryController& library, ProjectSession& project,
                                 TaskRunner& tasks, ExportWorkflow& exports, WorkspacePresenter& presenter,
                                 WorkspaceGuard& guard, QWidget* parent)
    : QScrollArea(parent), details_(details), library_(library), project_(project), tasks_(tasks),
      exports_(exports), presenter_(presenter), guard_(guard) {
    setObjectName(QStringLiteral("soundDetailPage"));
    QVBoxLayout* column = StudioTheme::pageColumn(*this, kDetailPadding, kDetailRowGap);
    column_ = column;
    // Asked for only after pageColumn() has run: this is the scroll area's inner widget and the
    // parent of what is created below.
    QWidget* content = widget();

    // The top bar: the ways back and where the sound sits.
    auto* top = new QHBoxLayout();
    return_ = new QPushButton(content);
    back_ = new QPushButton(content);
    back_->setIcon(StudioTheme::symbol({"go-previous"}, QStyle::SP_ArrowLeft));
    breadcrumb_ = StudioTheme::secondaryLabel(content, 11);
    breadcrumb_->setWordWrap(false); // one line
    top->addWidget(return_);
    top->addWidget(back_);
    top->addWidget(breadcrumb_);
    top->addStretch(1);
    column->addLayout(top);

    // The header: name, kind and whose version this is.
    auto* header = new QHBoxLayout();
    header->setSpacing(10);
    name_ = new QLabel(content);
    name_->setFont(StudioTheme::font(24, QFont::Bold));
    name_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    badge_ = new QLabel(content);
    badge_->setFont(StudioTheme::font(11, QFont::Bold));
    badge_->setContentsMargins(6, 2, 6, 2);
    badge_->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 9px; }")
                              .arg(StudioTheme::withOpacity(QColor(0x0A, 0x84, 0xFF), 0.2).name(QColor::HexArgb)));
    stateIcon_ = new QLabel(content);
    state_ = StudioTheme::secondaryLabel(content, 11);
    state_->setWordWrap(false);
    rename_ = new QPushButton(content);
    // Hidden from the start because refresh() returns early while no detail is shown and would not
    // get as far as deciding about this button.
    rename_->hide();
    header->addWidget(name_);
    header->addWidget(badge_);
    header->addWidget(rename_);
    header->addStretch(1);
    header->addWidget(stateIcon_);
    header->addWidget(state_);
    column->addLayout(header);

    help_ = StudioTheme::secondaryLabel(content, 13);
    column->addWidget(help_);

    // Where it comes from and where it goes.
    auto* location = new QHBoxLayout();
    location->setSpacing(kDetailLocationGap);
    sourceTitle_ = new QLabel(content);
    slot_ = new QLabel(content);
    slot_->setFont(StudioTheme::font(13, QFont::DemiBold));
    location->addLayout(detailLabelledValue(sourceTitle_, slot_));
    reveal_ = new QPushButton(content);
    reveal_->setIcon(StudioTheme::ownSymbol("Checklist"));
    location->addWidget(reveal_, 0, Qt::AlignBottom);
    uses_ = new QPushButton(content);
    uses_->hide();
    location->addWidget(uses_, 0, Qt::AlignBottom);
    // A widget of its own rather than a bare layout, so refresh() can hide the caption and the
    // value together with one call.
    plannedRow_ = new QWidget(content);
    plannedTitle_ = new QLabel(plannedRow_);
    planned_ = new QLabel(plannedRow_);
    planned_->setFont(StudioTheme::font(13, QFont::DemiBold));
    auto* plannedPair = detailLabelledValue(plannedTitle_, planned_);
    // A layout set on a widget brings the style's margins with it; without zeros this pair would
    // sit out of line with the source pair beside it.
    plannedPair->setContentsMargins(0, 0, 0, 0);
    plannedRow_->setLayout(plannedPair);
    location->addWidget(plannedRow_);
    location->addStretch(1);
    column->addLayout(location);

    // A program: its overview beside its origin.
    programPanels_ = new QWidget(content);
    auto* panels = new QHBoxLayout(programPanels_);
    panels->setContentsMargins(0, 0, 0, 0);
    panels->setSpacing(kDetailPanelGap);
    auto* overview = new StudioPanel(programPanels_);
    overviewTitle_ = StudioTheme::headlineLabel(overview);
    overview->column()->addWidget(overviewTitle_);
    overviewNameTitle_ = new QLabel(overview);
    overviewName_ = new QLabel(overview);
    overviewName_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    overview->column()->addLayout(detailLabelledValue(overviewNameTitle_, overviewName_));
    slotTitle_ = new QLabel(overview);
    slotLink_ = new QPushButton(overview);
    slotLink_->setFlat(true);
    slotLink_->setCursor(Qt::PointingHandCursor);
    slotLink_->setIcon(StudioTheme::ownSymbol("Checklist"));
    slotLink_->setStyleSheet(QStringLiteral("QPushButton { color: %1; text-align: left; padding: 0; border: none; }")
                                 .arg(StudioTheme::accent().name()));
    auto* slotPair = detailLabelledValue(slotTitle_, slotLink_);
    // Left alignment keeps the button at the width of its text; otherwise the clickable area would
    // stretch across the whole panel.
    slotPair->setAlignment(slotLink_, Qt::AlignLeft);
    overview->column()->addLayout(slotPair);
    engineTitle_ = new QLabel(overview);
    engine_ = new QLabel(overview);
    overview->column()->addLayout(detailLabelledValue(engineTitle_, engine_));
    overview->column()->addWidget(StudioTheme::dividerLine(Qt::Horizontal, overview));
    oscillatorTitle_ = StudioTheme::headlineLabel(overview);
    overview->column()->addWidget(oscillatorTitle_);
    // addProgramSampleLinks() finds the overview panel through this list's parent, so the list has
    // to remain a direct child of that panel.
    rows_ = detailList(overview);
    overview->column()->addWidget(rows_);
    overview->column()->addStretch(1);
    // The overview takes the spare width while the origin panel keeps its fixed one. Top alignment
    // lets each panel be as tall as its own content instead of matching its neighbour.
    panels->addWidget(overview, 1, Qt::AlignTop);

    auto* origin = new StudioPanel(programPanels_);
    origin->setFixedWidth(kDetailOriginWidth);
    originTitle_ = StudioTheme::headlineLabel(origin);
    origin->column()->addWidget(originTitle_);
    file_ = new QLabel(origin);
    file_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    file_->setWordWrap(true);
    origin->column()->addWidget(file_);
    originText_ = StudioTheme::secondaryLabel(origin, 12);
    origin->column()->addWidget(originText_);
    folder_ = new QPushButton(origin);
    origin->column()->addWidget(folder_, 0, Qt::AlignLeft);
    panels->addWidget(origin, 0, Qt::AlignTop);
    column->addWidget(programPanels_);

    // A combi: its timbres.
    auto* timbrePanel = new StudioPanel(content);
    // addCombiTable() casts this member back to StudioPanel, so it must point to one.
    timbrePanel_ = timbrePanel;
    timbres_ = detailList(timbrePanel);
    timbrePanel->column()->addWidget(timbres_);
    column->addWidget(timbrePanel_);
    // The stretch has to remain the last item of the column: addEditorPanel() inserts just before
    // the last item and takes that to be the stretch.
    column->addStretch(1);

    connect(return_, &QPushButton::clicked, this, &SoundDetailPage::returnToExportIssue);
    connect(back_, &QPushButton::clicked, &details_, &SoundDetails::goBackFromDetail);
    connect(reveal_, &QPushButton::clicked, this, &SoundDetailPage::revealInLibrary);
    connect(rename_, &QPushButton::clicked, this, [this] {
        if (const std::optional<SoundDetail>& detail = details_.detail(); detail && renamer_) {
            // The file's name: the project's own name for the sound, when it has one, is looked up again.
            renamer_(*detail, QString::fromStdString(detail->entry.name.str()));
        }
    });
    connect(uses_, &QPushButton::clicked, this, [this] {
        // The address alone does not say which file the sound is from. It is enough here because
        // refresh() shows the button only for sounds of the project's base source.
        if (const std::optional<SoundDetail>& detail = details_.detail(); detail && usageInspector_) {
            usageInspector_(detail->entry.address);
        }
    });
    connect(slotLink_, &QPushButton::clicked, this, &SoundDetailPage::revealInLibrary);
    connect(folder_, &QPushButton::clicked, this, [this] {
        if (const std::optional<SoundDetail>& detail = details_.detail()) {
            opener_(detail->url.parent_path());
        }
    });
    // Names, owners and planned addresses follow the project, the plan and the detail shown.
    connect(&details_, &SoundDetails::detailChanged, this, &SoundDetailPage::refresh);
    connect(&project_, &ProjectSession::projectChanged, this, &SoundDetailPage::refresh);
    connect(&exports_, &ExportWorkflow::changed, this, &SoundDetailPage::refresh);
    // Only the target side matters here, since the planned place on the page is looked up through
    // library_; rows applied to another side leave the page as it is.
    connect(&library_, &LibraryController::rowsApplied, this, [this](LibrarySide side) {
        if (side == LibrarySide::target) {
            refresh();
        }
    });
    // A change between busy and idle affects only which buttons can be pressed, so the lists are
    // not rebuilt for it.
    connect(&tasks_, &TaskRunner::loadingChanged, this, &SoundDetailPage::refreshEnabled);
    retranslate();
}

// The cast relies on rows_ having been created as a child of the overview panel. The links go
// directly below the rows and so stay above the stretch that closes the panel.
void SoundDetailPage::addProgramSampleLinks(QWidget* links) {
    auto* overview = static_cast<StudioPanel*>(rows_->parentWidget());
    links->setParent(overview);
    overview->column()->insertWidget(overview->column()->indexOf(rows_) + 1, links);
}

// The table takes the place of the plain timbre list. The list is only hidden, so its index stays
// valid and refresh() goes on filling it without harm to the table.
void SoundDetailPage::addCombiTable(QWidget* table) {
    auto* panel = static_cast<StudioPanel*>(timbrePanel_);
    table->setParent(panel);
    panel->column()->insertWidget(panel->column()->indexOf(timbres_), table);
    timbres_->hide();
}

// Goes directly below the timbre panel, so a second panel added this way would land above the
// first. refresh() does not switch its visibility; that stays with the panel or its owner.
void SoundDetailPage::addCombiEditorPanel(QWidget* panel) {
    panel->setParent(widget());
    column_->insertWidget(column_->indexOf(timbrePanel_) + 1, panel);
}

// Inserted at the timbre panel's own index, which pushes that panel down and leaves the box above
// it. The index is looked up at each call, so the add functions can be called in any order.
void SoundDetailPage::addCombiVariantBox(QWidget* box) {
    box->setParent(widget());
    column_->insertWidget(column_->indexOf(timbrePanel_), box);
}

// The button's visibility depends on whether a callback is set, hence the refresh; handing over an
// empty one hides the button again.
void SoundDetailPage::setRenamer(Renamer rename) {
    renamer_ = std::move(rename);
    refresh();
}

void SoundDetailPage::setUsageInspector(UsageInspector inspect) {
    usageInspector_ = std::move(inspect);
    refresh();
}

// Panels keep the order in which they are added. With seven items the stretch is at index 6; the
// new panel takes index 6 and moves the stretch to 7, where the next call finds it again.
void SoundDetailPage::addEditorPanel(QWidget* panel) {
    panel->setParent(widget());
    // Above the closing stretch, so the panel follows the sound's own panels.
    column_->insertWidget(column_->count() - 1, panel);
}

// Sets only captions that are the same for each sound. Texts that mix translated words with data
// are left to the refresh() at the end, so a language change reaches them as well.
void SoundDetailPage::retranslate() {
    return_->setText(localized(std::string_view("Zurück zur Aufgabe")));
    back_->setText(localized(std::string_view("Zurück")));
    sourceTitle_->setText(localized(std::string_view("Quelle")));
    reveal_->setText(localized(std::string_view("In Liste anzeigen")));
    uses_->setText(localized(std::string_view("Verwendungen anzeigen")));
    plannedTitle_->setText(localized(std::string_view("Ziel geplant")));
    overviewTitle_->setText(localized(std::string_view("Program-Übersicht")));
    overviewNameTitle_->setText(localized(std::string_view("Name")));
    slotTitle_->setText(localized(std::string_view("Bank / Platz")));
    engineTitle_->setText(localized(std::string_view("Engine")));
    oscillatorTitle_->setText(localized(std::string_view("Oszillatoren & Sample-Verweise")));
    originTitle_->setText(localized(std::string_view("Herkunft")));
    originText_->setText(localized(std::string_view("Unterstützte gemeinsame Klangeinstellungen findest du "
                                                    "unten. Engine- und Effektalgorithmen bleiben unverändert.")));
    folder_->setText(localized(std::string_view("Quellordner im Dateimanager")));
    rename_->setText(localized(std::string_view("Umbenennen …")));
    refresh();
}

// Rebuilds the content from the current state, so it may run any number of times. The lists are
// cleared before the early exit: rows neither double on a second run nor stay behind once the
// detail is closed.
void SoundDetailPage::refresh() {
    rows_->clear();
    timbres_->clear();
    const std::optional<SoundDetail>& detail = details_.detail();
    if (!detail) {
        return;
    }
    const std::optional<KronosProject>& project = project_.project();
    // Null while no project is open, and passed on as null to the lookups below. It points into
    // project_ and is meant for this call only.
    const KronosProject* shown = project ? &*project : nullptr;
    const PCGObjectAddress& address = detail->entry.address;
    const bool combi = address.kind == PCGObjectKind::combi;
    const QString name =
        QString::fromStdString(ProjectSoundName::name(detail->sourceID, address, shown, detail->entry.name));
    const QString fileName = QString::fromStdString(detail->url.filename().string());
    const QString slot = detailSlotText(address);

    return_->setVisible(exports_.returnIssueID() || exports_.returnReviewCaseID());
    breadcrumb_->setText(localized(fileName + kDetailCrumbSeparator +
                                   (combi ? QStringLiteral("Combi") : QStringLiteral("Program")) +
                                   kDetailCrumbSeparator + name));
    name_->setText(name.isEmpty() ? localized(std::string_view("Ohne Namen")) : name);
    badge_->setText(combi ? QStringLiteral("COMBI") : QStringLiteral("PROG"));
    const bool owned = ownsSoundControls(*detail, shown);
    // Settings that cannot be read are neither shown nor editable: the page says so and why, instead of
    // promising settings below.
    const std::optional<std::string> problem = soundSettingsProblem(*detail);
    // Ownership is tested before the reading problem here, while the help text below tests the
    // problem first. An owned sound that cannot be read therefore keeps its project label and
    // still gets the reason in the help text.
    state_->setText(owned     ? localized(std::string_view("Klang im Arbeitsprojekt"))
                    : problem ? localized(std::string_view("Klangeinstellungen nicht lesbar"))
                              : localized(std::string_view("Quellansicht · schreibgeschützt")));
    stateIcon_->setPixmap(
        (owned ? StudioTheme::ownSymbol("Sliders")
               : StudioTheme::symbol({"object-locked", "changes-prevent"}, QStyle::SP_MessageBoxInformation))
            .pixmap(kDetailSymbolSize, kDetailSymbolSize));
    help_->setText(
        problem ? localized(QStringLiteral("Die Einstellungen dieses Klangs lassen sich nicht lesen: %1")
                                .arg(QString::fromStdString(*problem)))
        : combi ? localized(std::string_view(
                      "Übernommene Combis: Timbre auswählen und Program, Status, Pegel, MIDI-Kanal "
                      "oder Zonen bearbeiten. Ein Doppelklick öffnet das Program."))
                : localized(std::string_view("Program-Lautstärke, Tempo, Effektschalter und KARMA "
                                             "lassen sich für diese Klangfassung im Arbeitsprojekt "
                                             "speichern.")));
    slot_->setText(slot);
    // The order of the tests matters: canRename() receives the dereferenced project and source ID,
    // so both must be known to exist before it is called.
    rename_->setVisible(renamer_ && shown != nullptr && detail->sourceID &&
                        ProjectSoundName::canRename(*detail->sourceID, address, *shown));

    // The uses of a sound are those of its place in the existing set: only the base's sounds have one.
    uses_->setVisible(usageInspector_ && shown != nullptr && detail->sourceID &&
                      shown->fullSetBaseSourceID == detail->sourceID);

    // The planned address is looked up by source ID and address, so without a source ID there is
    // nothing to ask and the row disappears. A source without a planned place keeps the row and
    // says so.
    plannedRow_->setVisible(detail->sourceID.has_value());
    if (detail->sourceID) {
        const std::optional<PCGObjectAddress> target =
            library_.plannedBrowserAddresses().object(*detail->sourceID, address);
        planned_->setText(target ? detailSlotText(*target) : localized(std::string_view("Noch nicht zugeordnet")));
    }

    programPanels_->setVisible(!combi);
    timbrePanel_->setVisible(combi);
    if (combi) {
        for (const DetailTimbre& timbre : detail->timbres) {
            // Timbre ids count from 0 and are shown from 1, so id 0 becomes "01". The last two
            // values go in through one arg() call, which replaces them in a single pass; a "%1"
            // inside a timbre's name is therefore left as text.
            timbres_->addItem(QStringLiteral("%1 · %2 · %3")
                                  .arg(timbre.id + 1, 2, 10, QLatin1Char('0'))
                                  .arg(detailSlotText(timbre.address), localized(timbre.name)));
        }
        fitToRows(timbres_);
    } else {
        overviewName_->setText(name.isEmpty() ? localized(std::string_view("Ohne Namen")) : name);
        slotLink_->setText(slot);
        // Only two labels exist: an engine other than hd1 is shown as EXi.
        engine_->setText(detail->entry.engine == PCGProgramEngine::hd1 ? QStringLiteral("HD-1")
                                                                       : QStringLiteral("EXi"));
        file_->setText(fileName);
        for (const QString& line : detail->lines) {
            rows_->addItem(localized(line));
        }
        fitToRows(rows_);
    }
    refreshEnabled();
}

// Only these four buttons rest while a task runs; the two ways back and the folder button are not
// touched.
void SoundDetailPage::refreshEnabled() {
    const bool idle = !tasks_.loading();
    reveal_->setEnabled(idle);
    uses_->setEnabled(idle);
    slotLink_->setEnabled(idle);
    rename_->setEnabled(idle);
}

void SoundDetailPage::revealInLibrary() {
    if (const std::optional<SoundDetail>& detail = details_.detail()) {
        library_.showSoundInLibrary(*detail);
    }
}

// Closing the page and going back are handed to the guard as one action, so neither happens unless
// the guard runs it. The action captures only this and does not depend on the detail still being
// the same. The details are closed before the export workflow takes over the presenter.
void SoundDetailPage::returnToExportIssue() {
    guard_.requestDetailNavigation([this] {
        details_.closeDetails();
        exports_.returnToExportIssue(presenter_);
    });
}

} // namespace tessaro::app
