/*
 * Shows the state of a ProgramChangeSession and turns the user's input into calls on it; the
 * choices themselves live in the session. Each changed signal runs refresh, which sets the
 * controls from the session, rebuilds the program list if it differs and replaces the preview area
 * as a whole. fill() puts session and view into a given dialog, connects them to the project and
 * the editor and starts the session last. While the session is saving, the inputs are locked and
 * attempts to dismiss the dialog are filtered out.
 */
#include "Tessaro/Views/ProgramChangeDialog.h"

#include "Tessaro/Controllers/InterfaceLocale.h"
#include "Tessaro/Views/BusyIndicator.h"
#include "Tessaro/Views/LocalizedText.h"
#include "Tessaro/Views/StudioTheme.h"
#include "Tessaro/Views/WorkspaceSheets.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <initializer_list>

namespace tessaro::app {

namespace {

constexpr int kChangePadding = 24;
constexpr int kChangeGap = 16;
constexpr int kChangeMainGap = 18;
constexpr int kChangeColumnGap = 10;
constexpr int kChangeEffectGap = 14;
constexpr int kChangeRowPadding = 9;
constexpr int kChangeSymbolSize = 14;
constexpr int kChangeTargetWidth = 80;

// The blue of the chosen row, at 30 % behind its texts.
QString programRowStyle(bool chosen) {
    // HexArgb writes the alpha value into the colour text; the default form of name() would drop
    // it and make the row opaque. The object name in the selector keeps the background off the
    // labels inside.
    return QStringLiteral("QWidget#programRow { background: %1; border-radius: 6px; }")
        .arg(chosen ? StudioTheme::withOpacity(StudioTheme::accent(), 0.3).name(QColor::HexArgb)
                    : QStringLiteral("transparent"));
}

QString programNoticeStyle(const QColor& color) {
    return QStringLiteral("QLabel { color: %1; }").arg(color.name());
}

// One program of the list: its name (verbatim, "Ohne Namen" when empty) above its slot label.
QWidget* programRowWidget(const ProgramChangeRow& row, bool chosen) {
    // Made without a parent, because refreshList passes it to setItemWidget and the list takes
    // ownership there.
    auto* widget = new QWidget();
    widget->setObjectName(QStringLiteral("programRow"));
    widget->setAttribute(Qt::WA_StyledBackground);
    widget->setStyleSheet(programRowStyle(chosen));
    auto* lines = new QVBoxLayout(widget);
    lines->setContentsMargins(kChangeRowPadding, kChangeRowPadding, kChangeRowPadding, kChangeRowPadding);
    lines->setSpacing(2);
    auto* name =
        new QLabel(row.name.isEmpty() ? localized(std::string_view("Ohne Namen")) : row.name, widget);
    name->setFont(StudioTheme::font(13));
    auto* label = new QLabel(row.label, widget);
    label->setFont(StudioTheme::font(11));
    StudioTheme::useSecondaryText(label);
    lines->addWidget(name);
    lines->addWidget(label);
    return widget;
}

} // namespace

// The session is held by reference and must outlive this widget. The close function may be empty
// and is tested before each call. The constructor does not start the session: it builds the
// widgets, connects them and lets refresh fill in the first state, so the radio buttons and check
// boxes get their values there.
ProgramChangeDialog::ProgramChangeDialog(ProgramChangeSession& session, std::function<void()> close,
                                         QWidget* parent)
    : QWidget(parent), session_(session), close_(std::move(close)) {
    setObjectName(QStringLiteral("programChangeDialog"));
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(kChangePadding, kChangePadding, kChangePadding, kChangePadding);
    page->setSpacing(kChangeGap);

    auto* header = new QHBoxLayout();
    auto* titles = new QVBoxLayout();
    titles->setSpacing(4);
    title_ = new QLabel(localized(std::string_view("Program wechseln …")), this);
    title_->setFont(StudioTheme::font(22, QFont::Bold));
    subtitle_ = StudioTheme::secondaryLabel(this, 13);
    // The timbre index counts from 0 and is shown from 1: index 0 reads "Timbre 1".
    subtitle_->setText(
        localized(QStringLiteral("Timbre %1 · Wähle den Klang und anschließend den Umgang mit seinen "
                                 "Effekten.")
                      .arg(session_.context().timbre + 1)));
    titles->addWidget(title_);
    titles->addWidget(subtitle_);
    header->addLayout(titles, 1);
    cancel_ = new QPushButton(localized(std::string_view("Abbrechen")), this);
    header->addWidget(cancel_, 0, Qt::AlignTop);
    page->addLayout(header);

    auto* main = new QHBoxLayout();
    main->setSpacing(kChangeMainGap);
    auto* programs = new QWidget(this);
    programs->setFixedWidth(kProgramColumnWidth);
    auto* programColumn = new QVBoxLayout(programs);
    programColumn->setContentsMargins(0, 0, 0, 0);
    programColumn->setSpacing(kChangeColumnGap);
    search_ = new QLineEdit(programs);
    search_->setPlaceholderText(localized(std::string_view("Program suchen …")));
    search_->setClearButtonEnabled(true);
    list_ = new QListWidget(programs);
    list_->setObjectName(QStringLiteral("programChangeList"));
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    list_->setSpacing(2);
    // The list keeps no selection of its own. The chosen row comes from the session and is marked
    // by the background of its row widget.
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setStyleSheet(QStringLiteral("QListWidget { background: transparent; border: none; }"));
    programColumn->addWidget(search_);
    programColumn->addWidget(list_, 1);
    main->addWidget(programs);
    main->addWidget(StudioTheme::dividerLine(Qt::Vertical, this));

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* effects = new QWidget(scroll);
    effectColumn_ = new QVBoxLayout(effects);
    effectColumn_->setContentsMargins(0, 0, 12, 0);
    effectColumn_->setSpacing(kChangeEffectGap);
    effectsCaption_ = new QLabel(localized(std::string_view("Effekte")), effects);
    effectsCaption_->setFont(StudioTheme::font(13, QFont::DemiBold));
    keep_ = new QRadioButton(localized(std::string_view("Combi-Effekte behalten")), effects);
    take_ = new QRadioButton(localized(std::string_view("Program-Effekte übernehmen")), effects);
    auto* choice = new QButtonGroup(effects);
    choice->addButton(keep_);
    choice->addButton(take_);
    effectColumn_->addWidget(effectsCaption_);
    effectColumn_->addWidget(keep_);
    effectColumn_->addWidget(take_);
    // Groups what belongs to taking over the program's effects, so that refresh can show or hide
    // it in one step.
    takeOptions_ = new QWidget(effects);
    auto* takeColumn = new QVBoxLayout(takeOptions_);
    takeColumn->setContentsMargins(0, 0, 0, 0);
    mfx_ = new QCheckBox(localized(std::string_view("MFX des Programs übernehmen")), takeOptions_);
    tfx_ = new QCheckBox(localized(std::string_view("TFX des Programs übernehmen")), takeOptions_);
    sharedNote_ = StudioTheme::secondaryLabel(takeOptions_, 11);
    sharedNote_->setText(localized(std::string_view("MFX und TFX werden von der gesamten Combi gemeinsam "
                                                    "verwendet. Eine Übernahme kann auch andere Timbres und "
                                                    "Audioeingänge verändern.")));
    takeColumn->addWidget(mfx_);
    takeColumn->addWidget(tfx_);
    takeColumn->addWidget(sharedNote_);
    effectColumn_->addWidget(takeOptions_);
    keepNote_ = StudioTheme::secondaryLabel(effects, 13);
    keepNote_->setText(
        localized(std::string_view("Nur das Program wird gewechselt. Die Effektbelegung und das "
                                   "Routing deiner Combi bleiben erhalten.")));
    effectColumn_->addWidget(keepNote_);
    progress_ = new QWidget(effects);
    auto* progressRow = new QHBoxLayout(progress_);
    progressRow->setContentsMargins(0, 0, 0, 0);
    progressRow->addWidget(new BusyIndicator(progress_));
    progressText_ = new QLabel(localized(std::string_view("Klänge, Signalwege und freie Effektplätze werden "
                                                          "geprüft …")),
                               progress_);
    progressRow->addWidget(progressText_, 1);
    effectColumn_->addWidget(progress_);
    // This stretch must stay the last item of the column: rebuildPreview inserts the preview area
    // at count() - 1, directly before it.
    effectColumn_->addStretch(1);
    scroll->setWidget(effects);
    main->addWidget(scroll, 1);
    page->addLayout(main, 1);

    page->addWidget(StudioTheme::dividerLine(Qt::Horizontal, this));
    auto* footer = new QHBoxLayout();
    footerNote_ = StudioTheme::secondaryLabel(this, 11);
    footerNote_->setText(
        localized(std::string_view("Aufräumen, Zuweisen und Effektübernahme werden gemeinsam "
                                   "gespeichert. Rückgängig ist verfügbar.")));
    footer->addWidget(footerNote_, 1);
    apply_ = new QPushButton(this);
    apply_->setObjectName(QStringLiteral("programChangeApply"));
    StudioTheme::useProminentStyle(apply_);
    footer->addWidget(apply_);
    page->addLayout(footer);

    // The button is disabled during a save as well; the test here also covers a click that comes
    // through before refresh has run.
    connect(cancel_, &QPushButton::clicked, this, [this] {
        if (!session_.saving() && close_) {
            close_();
        }
    });
    connect(search_, &QLineEdit::textChanged, &session_, &ProgramChangeSession::setQuery);
    connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        // Row numbers of the list are indexes into shownRows_, as refreshList fills both together.
        // If the list does not know the item, row() gives -1, which turns into a huge unsigned
        // value and fails the range test.
        const auto row = static_cast<std::size_t>(list_->row(item));
        if (row < shownRows_.size()) {
            // The item must not be used after this call: a new selection can lead to refreshList,
            // which clears the list and deletes its items.
            session_.select(shownRows_[row].address);
        }
    });
    // One click on a radio button toggles both, one on and one off. Acting on the one that went on
    // gives the session a single call for each click.
    connect(keep_, &QRadioButton::toggled, this, [this](bool on) {
        if (on) {
            session_.setCopyEffects(false);
        }
    });
    connect(take_, &QRadioButton::toggled, this, [this](bool on) {
        if (on) {
            session_.setCopyEffects(true);
        }
    });
    // These go straight to the session. refresh sets the same boxes with their signals blocked, so
    // its writes do not come back as input.
    connect(mfx_, &QCheckBox::toggled, &session_, &ProgramChangeSession::setCopyMFX);
    connect(tfx_, &QCheckBox::toggled, &session_, &ProgramChangeSession::setCopyTFX);
    connect(apply_, &QPushButton::clicked, &session_, &ProgramChangeSession::apply);
    connect(&session_, &ProgramChangeSession::changed, this, &ProgramChangeDialog::refresh);
    connect(&session_, &ProgramChangeSession::finished, this, [this] {
        if (close_) {
            close_();
        }
    });
    refresh();
}

// Returns null, with the dialog left as it was, when there is no program change to show or no
// project. Otherwise session and view become children of the dialog and go with it. The presenter,
// project and editor are captured by reference and must live at least as long.
ProgramChangeDialog* ProgramChangeDialog::fill(QDialog& dialog, WorkspacePresenter& presenter,
                                               ProjectSession& project, CombiEditorController& editor,
                                               TaskRunner& tasks, RefreshClock& clock,
                                               const AppSettings& settings) {
    const std::optional<ProgramChangeContext> context = presenter.programChangeContext();
    if (!context || !project.project()) {
        return nullptr;
    }
    // The session reaches the editor through this function alone and hears the outcome through
    // done, which carries an optional text.
    auto* session = new ProgramChangeSession(
        *context, *project.project(), tasks, clock,
        [&editor](const ProgramChangePreview& preview, std::function<void(std::optional<QString>)> done) {
            editor.applyProgramChange(preview, std::move(done));
        },
        interfaceLocaleIdentifier(settings).toStdString(), ProgramChange::prepare, &dialog);
    auto* layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new ProgramChangeDialog(
        *session, [&presenter] { presenter.close(WorkspaceSheet::programChange); }, &dialog);
    layout->addWidget(view);
    dialog.setWindowTitle(localized(std::string_view("Program wechseln …")));
    dialog.setFixedSize(kWidth, kHeight);
    // Close requests and key presses can arrive at the dialog rather than at this view inside it,
    // so the view has to watch the dialog to hold them back during a save.
    dialog.installEventFilter(view);
    // The preview follows the window's project while the sheet is open.
    connect(&project, &ProjectSession::projectChanged, session, [session, &project] {
        // When the project goes away, the session keeps the last one it was given. With the
        // session as the context object, the connection ends when the session is destroyed.
        if (project.project()) {
            session->setProject(*project.project());
        }
    });
    // Started after the view is connected, so that changes reported from the start on reach
    // refresh.
    session->start();
    return view;
}

bool ProgramChangeDialog::eventFilter(QObject* watched, QEvent* event) {
    // refuseSheetDismissal is asked last, so it sees an event only during a save and only when the
    // event is for the dialog itself. Returning true swallows the event; anything else takes the
    // normal way.
    if (session_.saving() && watched == window() && refuseSheetDismissal(*event)) {
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Centring waits for the show event, since the list may not have its final height before. Later
// shows leave the scroll position alone.
void ProgramChangeDialog::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (centred_) {
        return;
    }
    // At first the chosen program stands in the middle of the list.
    const auto chosen = std::ranges::find(shownRows_, session_.selected(), &ProgramChangeRow::address);
    // The flag is set only once the chosen program has been found. If it is not in the list yet,
    // or hidden by the search, the next show tries again.
    if (chosen != shownRows_.end()) {
        centred_ = true;
        list_->scrollToItem(list_->item(static_cast<int>(chosen - shownRows_.begin())),
                            QAbstractItemView::PositionAtCenter);
    }
}

// Reads the labels recorded by addEffectSection, in the order they were added and including the
// headings. The captions of the effect check boxes are not among them.
QStringList ProgramChangeDialog::effectTexts() const {
    QStringList texts;
    for (const QLabel* label : effectLabels_) {
        texts.push_back(label->text());
    }
    return texts;
}

// Gives the warnings first, then the problems, then the session's error. Warnings appear only
// while the program's effects are being taken over.
QStringList ProgramChangeDialog::noticeTexts() const {
    QStringList texts;
    for (const QLabel* label : notices_) {
        texts.push_back(label->text());
    }
    return texts;
}

// Brings the controls in line with the session and can be run at any time. The search text is the
// exception: it is sent to the session but not written back.
void ProgramChangeDialog::refresh() {
    const bool saving = session_.saving();
    const ProgramChangeOptions& options = session_.options();
    for (QWidget* part : std::initializer_list<QWidget*>{cancel_, search_, list_, keep_, take_, mfx_, tfx_}) {
        part->setEnabled(!saving);
    }
    {
        // Without the blockers, setChecked would emit toggled, the handlers would call the
        // session's setters, and a changed signal from there would run refresh again from within
        // itself. The braces end the blocking right after the four boxes are set.
        const QSignalBlocker keepBlock(keep_);
        const QSignalBlocker takeBlock(take_);
        const QSignalBlocker mfxBlock(mfx_);
        const QSignalBlocker tfxBlock(tfx_);
        // An exclusive button group refuses to uncheck its checked button, so this line can have
        // no effect when switching to the program's effects. Checking take_ next then turns keep_
        // off, which is why both lines are needed.
        keep_->setChecked(!options.copyEffects);
        take_->setChecked(options.copyEffects);
        mfx_->setChecked(options.copyMFX);
        tfx_->setChecked(options.copyTFX);
    }
    takeOptions_->setVisible(options.copyEffects);
    keepNote_->setVisible(!options.copyEffects);
    progress_->setVisible(session_.preparing());
    apply_->setText(saving ? localized(std::string_view("Wird übernommen …"))
                           : localized(std::string_view("Übernehmen")));
    apply_->setEnabled(session_.canApply());
    refreshList();
    rebuildPreview();
}

void ProgramChangeDialog::refreshList() {
    std::vector<ProgramChangeRow> rows = session_.programs();
    // Rebuilding throws away the row widgets and disturbs the scroll position, so it is skipped
    // when nothing shown has changed. The selection is compared too, because each row gets its
    // background when it is made.
    if (rows == shownRows_ && session_.selected() == shownSelection_ &&
        list_->count() == static_cast<int>(rows.size())) {
        return;
    }
    shownRows_ = std::move(rows);
    shownSelection_ = session_.selected();
    list_->clear();
    for (const ProgramChangeRow& row : shownRows_) {
        auto* item = new QListWidgetItem(list_);
        QWidget* widget = programRowWidget(row, row.address == shownSelection_);
        // The list does not take the height of a row from its item widget. Without this hint the
        // two text lines would be cut off.
        item->setSizeHint(widget->sizeHint());
        list_->setItemWidget(item, widget);
    }
}

// An empty colour leaves the label with its normal text colour. The label belongs to the given
// parent; it is returned so that callers can record it or change its font.
QLabel* ProgramChangeDialog::addText(QVBoxLayout& column, QWidget& parent, const QString& text, int size,
                                     const QString& color) {
    auto* label = new QLabel(text, &parent);
    label->setWordWrap(true);
    label->setFont(StudioTheme::font(size));
    if (!color.isEmpty()) {
        label->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(color));
    }
    column.addWidget(label);
    return label;
}

// Replaces the preview area instead of updating it, as the number and kind of its rows depend on
// the program and the options. It runs at the end of each refresh, so the widgets inside need no
// updating of their own.
void ProgramChangeDialog::rebuildPreview() {
    if (previewArea_ != nullptr) {
        // Later: a switch of the old area may be the one whose signal brought us here.
        previewArea_->hide();
        // Until the event loop deletes it, the old area is still an item of the column; being
        // hidden, it takes up no room there.
        previewArea_->deleteLater();
    }
    // These lists and keepButton_ point into the old area. They are emptied before the new one is
    // filled, so that they do not keep pointers to widgets about to be deleted.
    effectSwitches_.clear();
    effectLabels_.clear();
    notices_.clear();
    keepButton_ = nullptr;
    auto* area = new QWidget(effectColumn_->parentWidget());
    previewArea_ = area;
    auto* column = new QVBoxLayout(area);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kChangeEffectGap);
    const QString warning = StudioTheme::warning().name();
    // Without a preview the new area holds at most the error text added at the end.
    if (const std::optional<ProgramChangePreview>& preview = session_.preview()) {
        auto* name = new QLabel(QString::fromStdString(preview->programName), area);
        name->setFont(StudioTheme::font(17, QFont::Bold));
        column->addWidget(name);
        // The effect section and the warnings depend on this option; the problems below are shown
        // with either choice.
        if (session_.options().copyEffects) {
            if (const std::optional<ProgramEffectView> view = session_.effectView()) {
                addEffectSection(*column, *area, *view);
            }
            for (const std::string& text : preview->warnings) {
                notices_.push_back(addText(*column, *area, localized(std::string_view(text)), 11, warning));
            }
        }
        for (const std::string& problem : preview->problems) {
            auto* row = new QHBoxLayout();
            auto* symbol = new QLabel(area);
            symbol->setPixmap(StudioTheme::symbol({"dialog-warning"}, QStyle::SP_MessageBoxWarning)
                                  .pixmap(kChangeSymbolSize, kChangeSymbolSize));
            row->addWidget(symbol, 0, Qt::AlignTop);
            auto* text = new QLabel(localized(std::string_view(problem)), area);
            text->setWordWrap(true);
            text->setStyleSheet(programNoticeStyle(StudioTheme::warning()));
            row->addWidget(text, 1);
            column->addLayout(row);
            notices_.push_back(text);
        }
        // A preview that cannot be applied gets an explanation and a direct way back to the
        // combi's effects. The explanation is not recorded in notices_.
        if (!preview->canApply()) {
            addText(*column, *area,
                    localized(
                        std::string_view("Wähle weniger Program-Effekte aus oder behalte die Combi-Effekte. "
                                         "Abbrechen verändert nichts.")),
                    13);
            keepButton_ = new QPushButton(localized(std::string_view("Combi-Effekte behalten und nur Program "
                                                                     "wechseln")),
                                          area);
            // refresh does not include this button in its lock during a save, so the state is set
            // here, each time the button is made.
            keepButton_->setEnabled(!session_.saving());
            connect(keepButton_, &QPushButton::clicked, &session_, &ProgramChangeSession::keepCombiEffects);
            column->addWidget(keepButton_, 0, Qt::AlignLeft);
        }
    }
    // Shown whether or not there is a preview, and selectable so that the user can copy the text.
    if (const std::optional<QString>& error = session_.error()) {
        QLabel* text = addText(*column, *area, localized(*error), 13, warning);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        notices_.push_back(text);
    }
    // Before the closing stretch.
    effectColumn_->insertWidget(effectColumn_->count() - 1, area);
}

// Adds, from top to bottom, the summary, the effect chain, the cleanup text, the shared effects
// and the foldable usage check. It appends to effectLabels_ and effectSwitches_ and relies on
// rebuildPreview having emptied them.
void ProgramChangeDialog::addEffectSection(QVBoxLayout& column, QWidget& parent,
                                           const ProgramEffectView& view) {
    // Records a label and hands it back, so that the calls below can go on to change its font.
    const auto shown = [this](QLabel* label) {
        effectLabels_.push_back(label);
        return label;
    };
    if (view.summary) {
        shown(addText(column, parent, localized(*view.summary), 15))
            ->setFont(StudioTheme::font(15, QFont::DemiBold));
    }
    if (view.chain.empty()) {
        shown(addText(
            column, parent,
            localized(std::string_view("Das Program verwendet auf seinem Hauptsignalweg keine IFX.")), 13));
    } else {
        shown(addText(column, parent, localized(std::string_view("Effektkette des Programs")), 15))
            ->setFont(StudioTheme::font(15, QFont::DemiBold));
        shown(addText(column, parent, view.chainText, 11, StudioTheme::secondaryText().name()));
        for (const ProgramEffectChainRow& link : view.chain) {
            auto* row = new QHBoxLayout();
            // A pure link of the chain has nothing to switch and gets a symbol and a label instead
            // of a check box. Slots count from 0: slot 4 reads "IFX 5".
            if (link.link) {
                auto* symbol = new QLabel(&parent);
                symbol->setPixmap(StudioTheme::symbol({"insert-link"}, QStyle::SP_ArrowRight)
                                      .pixmap(kChangeSymbolSize, kChangeSymbolSize));
                row->addWidget(symbol);
                const QString name = localized(QStringLiteral("IFX %1 · No Effect · Kettenglied").arg(link.slot + 1));
                auto* text = new QLabel(name, &parent);
                row->addWidget(text);
                shown(text);
            } else {
                auto* toggle = new QCheckBox(localized(link.text), &parent);
                // Set before toggled is connected, so that building the row does not call
                // switchIFX.
                toggle->setChecked(link.on);
                toggle->setEnabled(!session_.saving());
                // The slot is captured by value, because the handler runs long after the view
                // passed to this method may be gone. Its call can lead to a rebuild that replaces
                // this very check box, the case for which rebuildPreview deletes the old area
                // later.
                connect(toggle, &QCheckBox::toggled, &session_,
                        [this, slot = link.slot](bool on) { session_.switchIFX(slot, on); });
                // Holds the switches only, so an index here is not a slot number: with an effect
                // in slot 0, a link in slot 1 and an effect in slot 2, the switch of slot 2 has
                // index 1.
                effectSwitches_.push_back(toggle);
                row->addWidget(toggle);
            }
            row->addStretch(1);
            if (!link.targetText.isEmpty()) {
                auto* target = new QLabel(link.targetText, &parent);
                QFont digits = StudioTheme::font(11);
                digits.setStyleHint(QFont::Monospace);
                target->setFont(digits);
                // The common minimum width and the right alignment, together with the stretch
                // before it, line the targets up at the right edge.
                target->setMinimumWidth(kChangeTargetWidth);
                target->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
                row->addWidget(target);
                shown(target);
            }
            column.addLayout(row);
        }
    }
    if (view.cleanup) {
        shown(addText(column, parent, localized(*view.cleanup), 11));
    }
    if (!view.shared.empty()) {
        shown(addText(column, parent, localized(std::string_view("MFX / TFX des Programs")), 15))
            ->setFont(StudioTheme::font(15, QFont::DemiBold));
        for (const QString& text : view.shared) {
            shown(addText(column, parent, localized(text), 11));
        }
    }
    // Whether the usage check is unfolded is kept in usageOpen_, outside the preview area, so it
    // stays as the user left it when a switch or an option causes a rebuild.
    auto* group = new QToolButton(&parent);
    group->setText(localized(std::string_view("Verwendungsprüfung der Combi")));
    group->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    group->setArrowType(usageOpen_ ? Qt::DownArrow : Qt::RightArrow);
    group->setCheckable(true);
    group->setChecked(usageOpen_);
    group->setAutoRaise(true);
    column.addWidget(group, 0, Qt::AlignLeft);
    auto* entries = new QWidget(&parent);
    auto* entryColumn = new QVBoxLayout(entries);
    entryColumn->setContentsMargins(16, 0, 0, 0);
    entryColumn->setSpacing(6);
    // The entries are built even while folded away, so effectTexts contains them in both states.
    for (const ProgramEffectUsageEntry& entry : view.usage) {
        shown(addText(*entryColumn, *entries, localized(entry.title), 13));
        QStringList reasons;
        for (const QString& reason : entry.reasons) {
            reasons.push_back(localized(reason));
        }
        // An entry in use lists its reasons in one line, joined by commas; two of them read "A,
        // B". An unused one gets a fixed text in the positive colour.
        shown(entry.used ? addText(*entryColumn, *entries, reasons.join(QStringLiteral(", ")), 11,
                                   StudioTheme::secondaryText().name())
                         : addText(*entryColumn, *entries,
                                   localized(std::string_view("Keine Verwendung gefunden · freigebbar")), 11,
                                   StudioTheme::positive().name()));
    }
    entries->setVisible(usageOpen_);
    column.addWidget(entries);
    // Folding changes just the arrow and the visibility and needs no rebuild. The captured button
    // and entries belong to the same preview area and are deleted with it.
    connect(group, &QToolButton::toggled, this, [this, group, entries](bool open) {
        usageOpen_ = open;
        group->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        entries->setVisible(open);
    });
}

} // namespace tessaro::app
