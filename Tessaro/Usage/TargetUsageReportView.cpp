/*
 * Shows a usage report as a sheet of cards with filters, a clean-up panel and a confirmation page,
 * and provides the button that opens the last report. The view keeps no decisions of its own: its
 * controls call the session, the session emits changed(), and refresh() copies the state back into
 * the widgets. The card list is rebuilt only when its key changes; selection and locking are
 * updated in place. Cards and their reference lines are created in batches, first by rebuildList()
 * and then as the user scrolls. Cards refer to the session's report, so a replaced report needs a
 * new list.
 */
#include "Tessaro/Usage/TargetUsageReportView.h"

#include "Tessaro/Common/BusyIndicator.h"
#include "Tessaro/Common/LocalizedText.h"
#include "Tessaro/Common/StudioTheme.h"
#include "Tessaro/Workspace/WorkspaceSheets.h"

#include <QCheckBox>
#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <any>

namespace tessaro::app {

namespace {

// Cards are built as they come into view: a report over every user slot has thousands, and one program
// of a whole set may be used by thousands of set-list slots. A batch holds this many lines, a card's head
// and each of its uses counting one; a card with more uses than a batch leaves takes the rest of them with
// the next batches.
constexpr std::size_t kUsageLineBatch = 40;

// Changes only the text colour: the label's own palette is copied, altered and set again, so its
// other roles stay as they are.
void paint(QLabel& label, const QColor& colour) {
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, colour);
    label.setPalette(palette);
}

QLabel* wrapped(const QString& text, QWidget* parent, int pixelSize = 13) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setFont(StudioTheme::font(pixelSize));
    return label;
}

QLabel* caption(const QString& text, QWidget* parent) {
    QLabel* label = wrapped(text, parent, 11);
    StudioTheme::useSecondaryText(label);
    return label;
}

// A rounded box in the faint fill of grouped content.
QFrame* box(QWidget* parent, double opacity) {
    // The fill is twice as opaque as the argument says: the callers' 0.4 and 0.3 become 0.8 and
    // 0.6.
    auto* frame = new QFrame(parent);
    const QColor fill = StudioTheme::withOpacity(StudioTheme::raised(), opacity * 2);
    // The selector names the object because QLabel is a QFrame too: a plain QFrame rule would give
    // each label inside the box its own fill and rounded corners.
    frame->setStyleSheet(QStringLiteral("QFrame#usageBox { background: rgba(%1, %2, %3, %4); border-radius: 10px; }")
                             .arg(fill.red())
                             .arg(fill.green())
                             .arg(fill.blue())
                             .arg(fill.alphaF()));
    // Must match the name in the style sheet above. A box given another name loses its fill, so
    // callers mark their boxes by a property instead.
    frame->setObjectName(QStringLiteral("usageBox"));
    return frame;
}

// A stale release is coloured like a blocked place, since both call for attention; only the status
// text tells them apart.
QColor statusColour(UsageCardStatus status) {
    switch (status) {
    case UsageCardStatus::released:
        return StudioTheme::positive();
    case UsageCardStatus::staleRelease:
    case UsageCardStatus::blocked:
        return StudioTheme::warning();
    case UsageCardStatus::notReleased:
        break;
    }
    return StudioTheme::secondaryText();
}

// A padlock in the secondary colour: the mark of a use that blocks the release. Drawn here, as no icon
// theme can be relied on for it.
QPixmap lockSymbol() {
    QPixmap lock(14, 14);
    // A new pixmap has undefined content, so it is cleared before anything is drawn.
    lock.fill(Qt::transparent);
    QPainter painter(&lock);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = StudioTheme::secondaryText();
    painter.setPen(QPen(colour, 1.6));
    // Qt counts angles in sixteenths of a degree, so 180 * 16 is a half turn from the right-hand
    // side over the top. The rectangle's middle lies at y = 1 + 8 / 2 = 5, where the two straight
    // sides below take over and lead down to the body at 6.5.
    painter.drawArc(QRectF(3.5, 1, 7, 8), 0, 180 * 16);
    painter.drawLine(QPointF(3.5, 5), QPointF(3.5, 6.5));
    painter.drawLine(QPointF(10.5, 5), QPointF(10.5, 6.5));
    // Without a pen the body keeps its exact size; the 1.6 wide outline would enlarge it.
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawRoundedRect(QRectF(2, 6.5, 10, 7), 1.5, 1.5);
    return lock;
}

// For labels that are shown as they stand, without passing through localized().
QString verbatimLabel(const TargetUsageAddress& address) {
    return QString::fromStdString(address.label());
}

// A collapsed group of lines under a title that opens it.
QWidget* disclosure(const QString& title, const QStringList& lines, QWidget* parent) {
    // All lines are created at once, even while the group is closed; opening it only changes
    // visibility. An empty list still gives a title that opens onto nothing.
    auto* group = new QWidget(parent);
    auto* column = new QVBoxLayout(group);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* toggle = new QToolButton(group);
    toggle->setText(title);
    toggle->setCheckable(true);
    toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toggle->setArrowType(Qt::RightArrow);
    toggle->setAutoRaise(true);
    auto* body = new QWidget(group);
    auto* rows = new QVBoxLayout(body);
    rows->setContentsMargins(18, 0, 0, 0);
    for (const QString& line : lines) {
        rows->addWidget(caption(line, body));
    }
    // Hidden explicitly, so it stays hidden when the surrounding sheet is shown.
    body->hide();
    // The body is the connection's context, so the lambda goes with it and cannot run on a deleted
    // body.
    QObject::connect(toggle, &QToolButton::toggled, body, [toggle, body](bool open) {
        toggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        body->setVisible(open);
    });
    column->addWidget(toggle);
    column->addWidget(body);
    return group;
}

} // namespace

// The project serves only as a source of signals here and is not kept. The closing retranslate()
// sets the text and, through refresh(), the first visibility.
TargetUsageReportButton::TargetUsageReportButton(TargetUsageController& usage, ProjectSession& project,
                                                 TaskRunner& tasks, QWidget* parent)
    : QPushButton(parent), usage_(usage), tasks_(tasks) {
    setObjectName(QStringLiteral("targetUsageReportButton"));
    setIcon(StudioTheme::ownSymbol("Checklist"));
    connect(this, &QPushButton::clicked, &usage_, &TargetUsageController::showLastReport);
    connect(&usage_, &TargetUsageController::reportChanged, this, &TargetUsageReportButton::refresh);
    connect(&project, &ProjectSession::projectChanged, this, &TargetUsageReportButton::refresh);
    connect(&tasks_, &TaskRunner::loadingChanged, this, &TargetUsageReportButton::refresh);
    retranslate();
}

// Fetches the text anew in the current language; to be called again when the language changes.
void TargetUsageReportButton::retranslate() {
    setText(localized(std::string_view("Prüfliste")));
    refresh();
}

// Two separate conditions: the button disappears without a report for the project, and is merely
// disabled while tasks are loading.
void TargetUsageReportButton::refresh() {
    setVisible(usage_.hasReportForProject());
    setEnabled(!tasks_.loading());
}

// The dialog is the parent and so owns the view. The order matters: build() creates the widgets
// that refresh() writes to, so changed() is connected only after it, and the last call brings the
// session's state into them.
TargetUsageReportView::TargetUsageReportView(QDialog& dialog, TargetUsageReport report, TargetUsageController& usage,
                                             WorkspacePresenter& presenter, TaskRunner& tasks)
    : QWidget(&dialog), dialog_(dialog), presenter_(presenter), session_(std::move(report), usage, tasks) {
    build();
    connect(&session_, &TargetUsageReportSession::changed, this, &TargetUsageReportView::refresh);
    dialog_.installEventFilter(this);
    refresh();
}

TargetUsageReportView* TargetUsageReportView::fill(QDialog& dialog, TargetUsageController& usage,
                                                   WorkspacePresenter& presenter, TaskRunner& tasks) {
    const TargetUsageReport* report = usage.targetUsageReport();
    // Without a report the dialog is left untouched, and the caller must handle the null result.
    if (report == nullptr) {
        return nullptr;
    }
    auto* layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    // The report is passed by value, so the view's session works on a copy that later changes in
    // the controller do not reach directly.
    auto* view = new TargetUsageReportView(dialog, *report, usage, presenter, tasks);
    layout->addWidget(view);
    dialog.setWindowTitle(localized(view->session_.title()));
    dialog.setMinimumSize(kMinimumWidth, kMinimumHeight);
    dialog.resize(kIdealWidth, kIdealHeight);
    return view;
}

// Creates every lasting widget once and connects it to the session. Whatever depends on the state
// is set again in refresh(); only the cards and the content of the confirmation page are made
// later.
void TargetUsageReportView::build() {
    setObjectName(QStringLiteral("targetUsageReportView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);

    auto* header = new QHBoxLayout();
    title_ = new QLabel(localized(session_.title()), this);
    title_->setFont(StudioTheme::font(20, QFont::Bold));
    close_ = new QPushButton(localized(std::string_view("Schließen")), this);
    // Closing goes through the presenter, not straight to the dialog. refresh() disables the
    // button while the session is locked.
    connect(close_, &QPushButton::clicked, this, [this] { presenter_.close(WorkspaceSheet::targetUsage); });
    header->addWidget(title_);
    header->addStretch(1);
    header->addWidget(close_);
    column->addLayout(header);

    summary_ = wrapped(localized(session_.summary()), this);
    column->addWidget(summary_);
    date_ = caption(localized(session_.dateLine()), this);
    column->addWidget(date_);
    appliedNote_ = caption(localized(std::string_view("Wird eine bisherige Freigabe durch die Auswahl ungültig, "
                                                      "erscheint dieser Platz ebenfalls in der Liste.")),
                           this);
    appliedNote_->setVisible(session_.report().applied);
    column->addWidget(appliedNote_);

    auto* tools = new QHBoxLayout();
    tools->setSpacing(12);
    search_ = new QLineEdit(this);
    search_->setPlaceholderText(localized(std::string_view("Adresse oder Name suchen …")));
    search_->setClearButtonEnabled(true);
    // Every typed character reaches the session at once, and a changed search gives the list a new
    // key, so the list is rebuilt with its first batch.
    connect(search_, &QLineEdit::textChanged, &session_, &TargetUsageReportSession::setSearch);
    onlyBlocked_ = new QCheckBox(localized(std::string_view("Nur gesperrte Plätze")), this);
    // Set before the connection below, so the starting value does not come back to the session as
    // a user's click.
    onlyBlocked_->setChecked(session_.onlyBlocked());
    connect(onlyBlocked_, &QCheckBox::toggled, &session_, &TargetUsageReportSession::setOnlyBlocked);
    progress_ = new BusyIndicator(this);
    refresh_ = new QPushButton(localized(std::string_view("Erneut prüfen")), this);
    connect(refresh_, &QPushButton::clicked, &session_, &TargetUsageReportSession::refresh);
    tools->addWidget(search_, 1);
    tools->addWidget(onlyBlocked_);
    tools->addWidget(progress_);
    tools->addWidget(refresh_);
    column->addLayout(tools);

    const QStringList explanation{localized(std::string_view(
        "Das angezeigte Program verwendet den oben genannten Klang als Drum-Track-Program. ‚Schalter aus‘ "
        "bedeutet: Der gespeicherte Drum-Track-Schalter ist aus. Die Zuweisung ist trotzdem gespeichert und kann "
        "beim späteren Einschalten wieder verwendet werden. Der Hauptklang des angezeigten Programs kann "
        "weiterhin spielbar sein. Eine ausgeschaltete Drum Track macht dieses Program nicht zu einem Leerplatz."))};
    column->addWidget(
        disclosure(localized(std::string_view("Was bedeutet Drum-Track-Zuordnung?")), explanation, this));

    error_ = wrapped(QString(), this);
    // Lets the user mark and copy the error text.
    error_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    paint(*error_, StudioTheme::warning());
    column->addWidget(error_);

    // The list page must be added first: refresh() returns to it by index 0, while the
    // confirmation page is chosen by its pointer.
    modes_ = new QStackedWidget(this);
    auto* listPage = new QWidget(modes_);
    auto* listColumn = new QVBoxLayout(listPage);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(16);
    auto* timbreRow = new QHBoxLayout();
    timbres_ = new QPushButton(localized(std::string_view("Timbres aufgelisteter Programs auf Off …")), listPage);
    connect(timbres_, &QPushButton::clicked, &session_, &TargetUsageReportSession::prepareTimbres);
    timbreRow->addWidget(timbres_);
    timbreRow->addWidget(
        caption(localized(std::string_view("Alle aufgelisteten USER-Programs; Suchfilter schränken die Aktion nicht "
                                           "ein.")),
                listPage),
        1);
    listColumn->addLayout(timbreRow);

    scroll_ = new QScrollArea(listPage);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    // A bar that is always there keeps the cards' width the same whether one batch or many have
    // been built.
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    list_ = new QWidget(scroll_);
    listRows_ = new QVBoxLayout(list_);
    listRows_->setContentsMargins(0, 0, 8, 0);
    listRows_->setSpacing(14);
    scroll_->setWidget(list_);
    // The next batch is built one viewport height before the end. With a maximum of 3000 and a
    // viewport of 600, scrolling to 2400 or beyond triggers it; the added lines then raise the
    // maximum, and the game starts again.
    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (value >= scroll_->verticalScrollBar()->maximum() - scroll_->viewport()->height()) {
            appendCards();
        }
    });
    listColumn->addWidget(scroll_, 1);
    // The panel goes below the scroll area, not into it, so it stays in reach however long the
    // list is.
    buildCleanupPanel(*listColumn);
    modes_->addWidget(listPage);

    // Stays an empty page until rebuildConfirmation() puts the first plan's widget into it.
    confirmationPage_ = new QWidget(modes_);
    confirmationColumn_ = new QVBoxLayout(confirmationPage_);
    confirmationColumn_->setContentsMargins(0, 0, 0, 0);
    confirmationColumn_->setSpacing(12);
    modes_->addWidget(confirmationPage_);
    column->addWidget(modes_, 1);
}

// Builds the panel for removing programs. The header, the button for choosing all and the apply
// button get no text here, because theirs contains numbers that refresh() fills in.
void TargetUsageReportView::buildCleanupPanel(QVBoxLayout& column) {
    cleanupPanel_ = new QWidget(this);
    cleanupPanel_->setObjectName(QStringLiteral("usageCleanupPanel"));
    auto* panel = new QVBoxLayout(cleanupPanel_);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->setSpacing(10);
    panel->addWidget(StudioTheme::dividerLine(Qt::Horizontal, cleanupPanel_));
    auto* header = new QHBoxLayout();
    cleanupHeader_ = StudioTheme::headlineLabel(cleanupPanel_);
    selectAll_ = new QPushButton(cleanupPanel_);
    connect(selectAll_, &QPushButton::clicked, &session_, &TargetUsageReportSession::selectAllCandidates);
    clearSelection_ = new QPushButton(localized(std::string_view("Auswahl aufheben")), cleanupPanel_);
    connect(clearSelection_, &QPushButton::clicked, &session_, &TargetUsageReportSession::clearSelection);
    header->addWidget(cleanupHeader_);
    header->addStretch(1);
    header->addWidget(selectAll_);
    header->addWidget(clearSelection_);
    panel->addLayout(header);
    cleanupOff_ = new QCheckBox(localized(std::string_view("Verwendende Combi-Timbres vor dem Entfernen auf Off setzen")),
                                cleanupPanel_);
    connect(cleanupOff_, &QCheckBox::toggled, &session_, &TargetUsageReportSession::setCleanupOff);
    panel->addWidget(cleanupOff_);
    panel->addWidget(caption(localized(std::string_view("Auswählbar sind nicht freigegebene USER-Programs und "
                                                        "verweisende USER-Programs dieser Prüfliste, auch außerhalb "
                                                        "des Suchfilters.")),
                             cleanupPanel_));
    auto* actions = new QHBoxLayout();
    examine_ = new QPushButton(localized(std::string_view("Auswahl prüfen")), cleanupPanel_);
    connect(examine_, &QPushButton::clicked, &session_, &TargetUsageReportSession::prepareCleanup);
    cleanupApply_ = new QPushButton(cleanupPanel_);
    cleanupApply_->setObjectName(QStringLiteral("usageCleanupApply"));
    cleanupApply_->setDefault(true);
    connect(cleanupApply_, &QPushButton::clicked, &session_, &TargetUsageReportSession::applyCleanup);
    actions->addWidget(examine_);
    actions->addStretch(1);
    actions->addWidget(cleanupApply_);
    panel->addLayout(actions);
    column.addWidget(cleanupPanel_);
}

// Holds only the cards built so far; results that pass the filters but have not been scrolled to
// are missing.
std::vector<QWidget*> TargetUsageReportView::cards() const {
    return cards_;
}

// The widget outlives its plan, as it is kept for reuse, so the plan decides whether a
// confirmation counts as shown.
QWidget* TargetUsageReportView::timbreConfirmation() const {
    return session_.timbrePlan() ? confirmation_ : nullptr;
}

// Brings all widgets in line with the session and runs on each changed(). It has to stay cheap,
// since typing, ticking and every start and end of a task lead here; the costly rebuilds are
// therefore tied to a key and to a plan id.
void TargetUsageReportView::refresh() {
    // Setting widgets can emit signals that reach the session and come back as changed(). Such a
    // nested call ends here, and the outer one finishes its work.
    if (refreshing_) {
        return;
    }
    refreshing_ = true;
    const bool locked = session_.locked();
    const TargetUsageReport& report = session_.report();
    title_->setText(localized(session_.title()));
    summary_->setText(localized(session_.summary()));
    date_->setText(localized(session_.dateLine()));
    appliedNote_->setVisible(report.applied);
    // If this changes the box, toggled reaches setOnlyBlocked() with the value the session already
    // has, which does nothing.
    onlyBlocked_->setChecked(session_.onlyBlocked());
    progress_->setVisible(locked);
    close_->setEnabled(!locked);
    refresh_->setEnabled(!locked);
    error_->setVisible(session_.actionError().has_value());
    error_->setText(session_.actionError().value_or(QString()));
    timbres_->setEnabled(!locked && session_.hasReportedPrograms());

    // While a plan waits for confirmation, its page covers the list and the list's key is not
    // compared; that happens at the first refresh after the plan is gone.
    if (session_.timbrePlan()) {
        rebuildConfirmation();
        modes_->setCurrentWidget(confirmationPage_);
    } else {
        modes_->setCurrentIndex(0);
        const std::optional<TargetProgramCleanupPlan>& plan = session_.cleanupPlan();
        // Names everything that decides which widgets the list contains. The revision is part of
        // it because the cards point into the report's results, which a new report replaces. The
        // choice and the lock are left out, as the loops below update them in place; with them in
        // the key, each tick would throw the list back to its first batch.
        ListKey key{session_.search(), session_.onlyBlocked(), plan ? std::optional(plan->id) : std::nullopt,
                    session_.cleanupMessage(), session_.revision()};
        if (key != listKey_) {
            listKey_ = key;
            rebuildList();
        }
    }
    for (const auto& [check, program] : boxes_) {
        // Without the blocker, each box set here would call setSelected(), which drops the
        // examined plan. One program may have several boxes, on its own card and on reference
        // lines, and all of them are brought to the same state.
        const QSignalBlocker quiet(check);
        check->setChecked(session_.selectedPrograms().contains(program));
        check->setEnabled(!locked);
    }
    for (QPushButton* jump : jumps_) {
        jump->setEnabled(!locked);
    }

    // Counted over the whole report, so the number in the button may exceed the cards that the
    // filters leave visible.
    const std::size_t candidates = session_.candidates().size();
    cleanupPanel_->setVisible(!session_.timbrePlan() && session_.showsCleanup());
    cleanupHeader_->setText(
        localized(QStringLiteral("%1 Programs zum Entfernen ausgewählt").arg(session_.selectedPrograms().size())));
    selectAll_->setText(localized(QStringLiteral("Alle %1 auswählen").arg(candidates)));
    selectAll_->setEnabled(!locked && candidates > 0);
    clearSelection_->setEnabled(!locked && !session_.selectedPrograms().empty());
    {
        const QSignalBlocker quiet(cleanupOff_);
        cleanupOff_->setChecked(session_.cleanupOff());
    }
    cleanupOff_->setEnabled(!locked);
    examine_->setEnabled(!locked && !session_.selectedPrograms().empty());
    const std::optional<TargetProgramCleanupPlan>& plan = session_.cleanupPlan();
    // A plan whose programs are all protected still shows its summary in the list, but there is
    // nothing to apply.
    cleanupApply_->setVisible(plan && plan->removableCount() > 0);
    if (plan) {
        // With 12 timbres and 3 programs the button reads "12 Timbres auf Off · 3 Programs
        // entfernen und freigeben"; without timbres the first part is left out.
        cleanupApply_->setText(
            plan->timbres.empty()
                ? localized(QStringLiteral("%1 Programs entfernen und freigeben").arg(plan->removableCount()))
                : localized(QStringLiteral("%1 Timbres auf Off · %2 Programs entfernen und freigeben")
                                .arg(plan->timbres.size())
                                .arg(plan->removableCount())));
    }
    cleanupApply_->setEnabled(!locked);
    // Comes after rebuildConfirmation(), so buttons created in this very call get the right state
    // as well. The widget may exist without a plan; setting its buttons then has no visible
    // effect.
    if (confirmation_ != nullptr) {
        for (QPushButton* button : confirmation_->findChildren<QPushButton*>()) {
            button->setEnabled(!locked);
        }
    }
    refreshing_ = false;
}

// Throws away all rows and starts again in the order message, clean-up summary, cards, closing
// stretch.
void TargetUsageReportView::rebuildList() {
    while (QLayoutItem* item = listRows_->takeAt(0)) {
        // Later: the box or button that asked for the new list may still be sending its signal.
        if (QWidget* widget = item->widget()) {
            // Hidden and taken out of the list at once, so the old row neither shows nor counts as
            // a child of list_ until the event loop deletes it.
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        // takeAt() hands the layout item over to the caller. Deleting it frees only the item, not
        // the widget it held.
        delete item;
    }
    // These hold pointers to the widgets just discarded, and refresh() walks through boxes_ and
    // jumps_ right after this. They must be emptied before cleanupSummary(), which adds new jump
    // buttons.
    cards_.clear();
    openCard_.reset();
    boxes_.clear();
    jumps_.clear();
    if (const std::optional<QString>& message = session_.cleanupMessage()) {
        QLabel* done = wrapped(localized(*message), list_);
        done->setObjectName(QStringLiteral("usageCleanupMessage"));
        paint(*done, StudioTheme::positive());
        listRows_->addWidget(done);
    }
    if (const std::optional<TargetProgramCleanupPlan>& plan = session_.cleanupPlan()) {
        listRows_->addWidget(cleanupSummary(*plan));
    }
    // The filtered cards are fetched once per rebuild; built_ counts how many of them already have
    // a widget.
    pending_ = session_.cards();
    built_ = 0;
    // Must be in place before the first batch, because appendCards() inserts each card in front of
    // the last layout item.
    listRows_->addStretch(1);
    appendCards();
}

// Builds up to one batch of lines, continuing where the last call stopped. A first card with 100
// uses takes its head and 39 uses in the first batch, 40 more in the second and the last 21 in the
// third, which leaves 19 lines for the cards after it. Once everything is built, a call does
// nothing.
void TargetUsageReportView::appendCards() {
    std::size_t lines = 0;
    while (lines < kUsageLineBatch) {
        // An unfinished card comes before any new one; cardFor() would otherwise overwrite
        // openCard_, and the rest of its uses would never be shown.
        if (openCard_) {
            const std::vector<TargetUsageReference>& references = openCard_->result->references;
            const std::size_t end = std::min(references.size(), openCard_->built + (kUsageLineBatch - lines));
            for (; openCard_->built < end; ++openCard_->built, ++lines) {
                openCard_->column->addWidget(
                    referenceLine(*openCard_->result, references[openCard_->built], *openCard_->frame));
            }
            if (openCard_->built == references.size()) {
                openCard_.reset();
            }
            // Goes back to the loop condition: either the batch is full, or the card is finished
            // and the room left goes to the next one.
            continue;
        }
        if (built_ == pending_.size()) {
            return;
        }
        // Before the closing stretch.
        listRows_->insertWidget(listRows_->count() - 1, cardFor(pending_[built_]));
        ++built_;
        ++lines;
    }
}

// Builds a card's head and notes. Its reference lines are not added here but announced through
// openCard_, so the caller has to have finished the previous card first.
QWidget* TargetUsageReportView::cardFor(const UsageCardTexts& card) {
    const TargetUsageResult& result = *card.result;
    QFrame* frame = box(list_, 0.4);
    // Marks the frame as a card without touching the object name, which the box's style sheet
    // depends on.
    frame->setProperty("usageCard", true);
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);
    auto* head = new QHBoxLayout();
    auto* title = new QLabel(card.title, frame);
    title->setObjectName(QStringLiteral("usageCardTitle"));
    title->setFont(StudioTheme::font(15, QFont::DemiBold));
    head->addWidget(title);
    head->addStretch(1);
    // Only a user program that is not released gets a box in its head.
    if (const std::optional<PCGObjectAddress> program = TargetUsageReportSession::selectable(result)) {
        head->addWidget(selectionBox(*program, *frame));
    }
    auto* status = new QLabel(usageCardStatusText(card.status), frame);
    status->setObjectName(QStringLiteral("usageCardStatus"));
    status->setFont(StudioTheme::font(11, QFont::Bold));
    paint(*status, statusColour(card.status));
    head->addWidget(status);
    column->addLayout(head);
    // A problem is shown in addition to the references, not in their place.
    if (result.problem) {
        QLabel* problem = wrapped(localized(std::string_view(*result.problem)), frame);
        paint(*problem, StudioTheme::warning());
        column->addWidget(problem);
    }
    if (result.automaticException) {
        column->addWidget(caption(localized(std::string_view(
                                      "Init-/Leerplatz-Regel: Bestehende Verweise verhindern die Freigabe nicht. "
                                      "Eigene Bearbeitungen bleiben geschützt. Ein Ersatz kann die verwendenden "
                                      "Klänge ändern.")),
                                  frame));
    }
    // No openCard_ is set for a card without uses, so it counts as a single line of the batch.
    if (result.references.empty()) {
        column->addWidget(
            caption(localized(std::string_view("Keine schützenden Verweise im Zielbestand gefunden.")), frame));
    } else {
        // Its uses follow in appendCards, as many as the batch leaves room for.
        openCard_ = OpenCard{frame, column, &result, 0};
    }
    cards_.push_back(frame);
    return frame;
}

// One use of a result: the mark, the owner with the reason below it, a selection box where the
// owner can be chosen, and the jump button.
QWidget* TargetUsageReportView::referenceLine(const TargetUsageResult& result, const TargetUsageReference& reference,
                                              QWidget& parent) {
    auto* line = new QWidget(&parent);
    line->setObjectName(QStringLiteral("usageReference"));
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    auto* mark = new QLabel(line);
    const bool blocking = TargetUsageReportSession::blocking(result, reference);
    // The object name tells blocking uses from the others, in step with the symbol chosen below.
    mark->setObjectName(blocking ? QStringLiteral("usageBlocking") : QStringLiteral("usageFollowing"));
    if (blocking) {
        mark->setPixmap(lockSymbol());
    } else {
        mark->setText(QStringLiteral("↳"));
    }
    StudioTheme::useSecondaryText(mark);
    row->addWidget(mark, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(3);
    auto* owner = new QLabel(TargetUsageReportSession::ownerLabel(reference), line);
    owner->setFont(StudioTheme::font(12));
    texts->addWidget(owner);
    // Translated only for display; whether a box is offered below is decided by the session from
    // the untranslated reason.
    texts->addWidget(caption(localized(std::string_view(reference.reason)), line));
    row->addLayout(texts, 1);
    if (const std::optional<PCGObjectAddress> program = TargetUsageReportSession::selectable(reference)) {
        row->addWidget(selectionBox(*program, *line), 0, Qt::AlignTop);
    }
    row->addWidget(jumpButton(TargetUsageReportSession::jumpTitle(reference), reference, *line), 0, Qt::AlignTop);
    return line;
}

QCheckBox* TargetUsageReportView::selectionBox(const PCGObjectAddress& program, QWidget& parent) {
    auto* check = new QCheckBox(localized(std::string_view("Auswählen")), &parent);
    check->setObjectName(QStringLiteral("usageSelect"));
    // Taken from the session because boxes are also created later, while scrolling, when the
    // choice may have been made long before. It is set before the connection: a box that starts
    // ticked would otherwise call setSelected() and drop the plan.
    check->setChecked(session_.selectedPrograms().contains(program));
    check->setEnabled(!session_.locked());
    // The program is captured by value, so the box does not depend on the card or reference it was
    // made from.
    connect(check, &QCheckBox::toggled, &session_,
            [this, program](bool selected) { session_.setSelected(program, selected); });
    // Registered so that refresh() can update the box without a rebuild; rebuildList() empties
    // this register together with the widgets.
    boxes_.emplace_back(check, program);
    return check;
}

QPushButton* TargetUsageReportView::jumpButton(const QString& german, const TargetUsageReference& reference,
                                               QWidget& parent) {
    auto* button = new QPushButton(localized(german), &parent);
    button->setObjectName(QStringLiteral("usageJump"));
    button->setEnabled(!session_.locked());
    // Captures a copy of the reference, since the report or plan it comes from may be replaced
    // while the button still exists.
    connect(button, &QPushButton::clicked, &session_, [this, reference] { session_.jump(reference); });
    jumps_.push_back(button);
    return button;
}

// Describes an examined plan: first the counts and the timbres to be switched off, then the
// removable programs in a closed group, and last each protected program with what protects it.
// Unlike the cards, all of it is built at once.
QWidget* TargetUsageReportView::cleanupSummary(const TargetProgramCleanupPlan& plan) {
    QFrame* frame = box(list_, 0.3);
    frame->setProperty("usageCleanupSummary", true);
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);
    // Results that are not removable count as blocked: five results with three removable read "3
    // entfernbar · 2 gesperrt".
    const std::size_t removable = plan.removableCount();
    QLabel* heading = StudioTheme::headlineLabel(frame);
    heading->setObjectName(QStringLiteral("usageCleanupHeading"));
    heading->setText(localized(QStringLiteral("Auswahl geprüft: %1 entfernbar · %2 gesperrt")
                                   .arg(removable)
                                   .arg(plan.results.size() - removable)));
    column->addWidget(heading);
    if (!plan.timbres.empty()) {
        QLabel* timbres = wrapped(localized(QStringLiteral("%1 Timbres in %2 Combis werden auf Off gesetzt. Das gilt für "
                                                           "alle Setlist-Einträge dieser Combis; diese Timbres klingen "
                                                           "anschließend nicht mehr.")
                                                .arg(plan.timbres.size())
                                                .arg(plan.combiCount())),
                                  frame);
        paint(*timbres, StudioTheme::warning());
        column->addWidget(timbres);
        QStringList lines;
        for (const TargetTimbreOffEntry& entry : plan.timbres) {
            lines << QStringLiteral("%1 · %2 · Timbre %3 → Off")
                         .arg(verbatimLabel(TargetUsageAddress::primary(entry.combi)),
                              QString::fromStdString(entry.combiName))
                         .arg(entry.timbre + 1);
        }
        column->addWidget(disclosure(localized(std::string_view("Betroffene Timbres anzeigen")), lines, frame));
    }
    column->addWidget(caption(localized(std::string_view("Entfernte Programs werden beim Export zu stummen Init-Plätzen "
                                                         "oder durch neue Klänge ersetzt. Die gesamte Aktion ist ein "
                                                         "Rückgängig-Schritt.")),
                              frame));
    if (!plan.revokedReleases.empty()) {
        QLabel* revoked = caption(localized(QStringLiteral("%1 bisherige Freigaben werden zum Schutz bearbeiteter Combis "
                                                           "und ihrer Abhängigkeiten zurückgenommen.")
                                                .arg(plan.revokedReleases.size())),
                                  frame);
        paint(*revoked, StudioTheme::warning());
        column->addWidget(revoked);
    }
    QStringList removableLines;
    for (const TargetProgramCleanupResult& result : plan.results) {
        if (result.removable) {
            removableLines << verbatimLabel(result.usage.address) + QStringLiteral(" · ") +
                                  QString::fromStdString(result.usage.name);
        }
    }
    column->addWidget(disclosure(localized(QStringLiteral("%1 entfernbare Programs anzeigen").arg(removable)),
                                 removableLines, frame));
    // A second pass, so the protected programs stand openly below the group of removable ones
    // instead of being mixed with them.
    for (const TargetProgramCleanupResult& result : plan.results) {
        if (result.removable) {
            continue;
        }
        auto* row = new QHBoxLayout();
        row->addWidget(caption(verbatimLabel(result.usage.address) + QStringLiteral(" · ") +
                                   QString::fromStdString(result.usage.name),
                               frame),
                       1);
        auto* kept = new QLabel(localized(std::string_view("Bleibt geschützt")), frame);
        kept->setObjectName(QStringLiteral("usageProtected"));
        kept->setFont(StudioTheme::font(11));
        paint(*kept, StudioTheme::warning());
        row->addWidget(kept);
        column->addLayout(row);
        if (result.usage.problem) {
            QLabel* problem = caption(localized(std::string_view(*result.usage.problem)), frame);
            paint(*problem, StudioTheme::warning());
            column->addWidget(problem);
        }
        // Lists only the references that block, not all uses of the program. The positions refer
        // to the references of the same result.
        for (const std::size_t position : result.usage.blocking) {
            const TargetUsageReference& blocker = result.usage.references[position];
            auto* line = new QHBoxLayout();
            line->addWidget(caption(TargetUsageReportSession::ownerLabel(blocker) + QStringLiteral(" · ") +
                                        localized(std::string_view(blocker.reason)),
                                    frame),
                            1);
            // Unlike a card, the summary names no timbre on its button.
            line->addWidget(jumpButton(blocker.slot ? QStringLiteral("Setlist öffnen") : QStringLiteral("Klang öffnen"),
                                       blocker, *frame));
            column->addLayout(line);
        }
    }
    return frame;
}

// Must be called only while the session has a timbre plan, as the plan is read without a check.
void TargetUsageReportView::rebuildConfirmation() {
    const TargetTimbreOffPlan& plan = *session_.timbrePlan();
    // The same plan keeps its widget. Refreshes caused by locking or an error thus leave the
    // scroll position and the buttons as they are.
    if (confirmation_ != nullptr && confirmationPlan_ == plan.id) {
        return;
    }
    if (confirmation_ != nullptr) {
        // The old widget goes once control is back in the event loop, while confirmation_ takes
        // the new one at once.
        confirmation_->deleteLater();
    }
    confirmationPlan_ = plan.id;
    confirmation_ = new QWidget(confirmationPage_);
    confirmation_->setObjectName(QStringLiteral("usageTimbreConfirmation"));
    auto* column = new QVBoxLayout(confirmation_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    QLabel* heading = StudioTheme::headlineLabel(confirmation_);
    heading->setObjectName(QStringLiteral("usageTimbreHeading"));
    heading->setText(localized(
        QStringLiteral("%1 Timbres in %2 Combis auf Off setzen?").arg(plan.entries.size()).arg(plan.combiCount())));
    column->addWidget(heading);
    column->addWidget(wrapped(localized(std::string_view(
                                  "Diese Änderung wird im Zielset gespeichert und gilt für alle Setlist-Einträge dieser "
                                  "Combis. Die aufgeführten Timbres klingen anschließend nicht mehr. Program-Zuordnung "
                                  "und übrige Timbre-Einstellungen bleiben erhalten. Rückgängig stellt die Aktion als "
                                  "einen Schritt wieder her.")),
                              confirmation_, 12));
    // Switching off timbres can take back releases; the user is told how many before confirming.
    if (!plan.revokedReleases.empty()) {
        QLabel* revoked = caption(localized(QStringLiteral("%1 bisherige Platzfreigaben werden zurückgenommen, damit die "
                                                           "bearbeiteten Combis und ihre Abhängigkeiten geschützt "
                                                           "bleiben.")
                                                .arg(plan.revokedReleases.size())),
                                  confirmation_);
        revoked->setObjectName(QStringLiteral("usageRevoked"));
        paint(*revoked, StudioTheme::warning());
        column->addWidget(revoked);
    }
    // Only the entries scroll, so the heading, the explanation and the two buttons stay visible
    // with a long plan.
    auto* scroll = new QScrollArea(confirmation_);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* entries = new QWidget(scroll);
    auto* rows = new QVBoxLayout(entries);
    rows->setSpacing(10);
    for (const TargetTimbreOffEntry& entry : plan.entries) {
        auto* block = new QVBoxLayout();
        block->setSpacing(3);
        auto* combi = new QLabel(QStringLiteral("%1 · %2 · Timbre %3")
                                     .arg(verbatimLabel(TargetUsageAddress::primary(entry.combi)),
                                          QString::fromStdString(entry.combiName))
                                     .arg(entry.timbre + 1),
                                 entries);
        combi->setObjectName(QStringLiteral("usageTimbreEntry"));
        combi->setFont(StudioTheme::font(13, QFont::DemiBold));
        block->addWidget(combi);
        block->addWidget(caption(QStringLiteral("%1 · %2 → Off")
                                     .arg(verbatimLabel(TargetUsageAddress::primary(entry.program)),
                                          QString::fromStdString(entry.programName)),
                                 entries));
        rows->addLayout(block);
    }
    // Takes up the spare height, so a few entries stay together at the top.
    rows->addStretch(1);
    scroll->setWidget(entries);
    column->addWidget(scroll, 1);
    auto* buttons = new QHBoxLayout();
    auto* back = new QPushButton(localized(std::string_view("Zurück")), confirmation_);
    back->setObjectName(QStringLiteral("usageTimbreBack"));
    connect(back, &QPushButton::clicked, &session_, &TargetUsageReportSession::cancelTimbres);
    auto* confirm = new QPushButton(localized(QStringLiteral("%1 Timbres auf Off setzen").arg(plan.entries.size())),
                                    confirmation_);
    confirm->setObjectName(QStringLiteral("usageTimbreConfirm"));
    confirm->setDefault(true);
    // Both buttons call the session only. The page changes when the session drops its plan: at
    // once for going back, and after a successful run for confirming.
    connect(confirm, &QPushButton::clicked, &session_, &TargetUsageReportSession::confirmTimbres);
    buttons->addWidget(back);
    buttons->addStretch(1);
    buttons->addWidget(confirm);
    column->addLayout(buttons);
    confirmationColumn_->addWidget(confirmation_);
}

// Watches the dialog for key presses and close events, the ways to dismiss it past the disabled
// close button. Only while the session is locked is refuseSheetDismissal() asked; if it refuses,
// returning true stops the event before the dialog gets it. Other events take the normal path.
bool TargetUsageReportView::eventFilter(QObject* watched, QEvent* event) {
    const bool dismissal = event->type() == QEvent::KeyPress || event->type() == QEvent::Close;
    if (watched == &dialog_ && dismissal && session_.locked() && refuseSheetDismissal(*event)) {
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tessaro::app
