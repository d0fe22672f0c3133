/*
 * Lets the user swap a timbre's program: a searchable list at the left, the treatment of the
 * program's effects and a preview at the right. The session holds the state. Controls call its
 * setters, its `changed` signal leads to refresh, and refresh writes the options back into the
 * controls, updates the list model and builds the preview anew. fill wires session, view and
 * window together and starts the session last. While the session saves, the inputs are disabled
 * and closing is refused; `finished` then closes the sheet.
 */
#include "Tessaro/Editors/ProgramChangeDialog.h"

#include "Tessaro/Common/BusyIndicator.h"
#include "Tessaro/Common/LocalizedText.h"
#include "Tessaro/Common/StudioTheme.h"
#include "Tessaro/Session/InterfaceLocale.h"
#include "Tessaro/Workspace/WorkspaceSheets.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QAbstractListModel>
#include <QListView>
#include <QPainter>
#include <QStyledItemDelegate>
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
constexpr int kChangeRowLineGap = 2;
constexpr int kChangeSymbolSize = 14;
constexpr int kChangeTargetWidth = 80;

// QColor::name gives #rrggbb, so an opacity in the color is not carried into the style sheet.
QString programNoticeStyle(const QColor& color) {
    return QStringLiteral("QLabel { color: %1; }").arg(color.name());
}

constexpr int kAddressRole = Qt::UserRole;

// One program of the list: its name (verbatim, "Ohne Namen" when empty) above its slot label, on a blue
// rounded background at 30 % when it is the chosen one. Painted, not built of widgets: a bank file offers
// well over a thousand programs.
class ProgramRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // sizeHint and paint both take their fonts from these two functions. The row height is the sum
    // of the two line heights, so a font changed in one place alone would cut or misplace the
    // text.
    static QFont nameFont() { return StudioTheme::font(13); }
    static QFont labelFont() { return StudioTheme::font(11); }

    // Depends on the fonts and not on the index, as the list's uniform item sizes require: the
    // view may measure one row and use the height for the rest. With line heights of 16 and 14 a
    // row is 2 × 9 + 16 + 2 + 14 = 50 pixels high.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        const int height = 2 * kChangeRowPadding + QFontMetrics(nameFont()).height() + kChangeRowLineGap +
                           QFontMetrics(labelFont()).height();
        return {option.rect.width(), height};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The view hands the same painter to one row after another, so pen, brush, font and render
        // hint have to be put back at the end.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // One pixel less at top and bottom leaves a gap of two between the backgrounds of
        // neighbouring rows.
        const QRect box = option.rect.adjusted(0, 1, 0, -1);
        // The highlight follows the model's own role and not the selection state in `option`,
        // because the list runs without a selection.
        if (index.data(kChosenRole).toBool()) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(StudioTheme::withOpacity(StudioTheme::accent(), 0.3));
            painter->drawRoundedRect(box, 6, 6);
        }
        const QRect text = box.adjusted(kChangeRowPadding, kChangeRowPadding, -kChangeRowPadding, -kChangeRowPadding);
        const QFontMetrics nameMetrics(nameFont());
        painter->setFont(nameFont());
        painter->setPen(option.palette.color(QPalette::Text));
        // The name is shortened with an ellipsis to the width inside the padding, so a long one
        // does not run to the edge of the row.
        painter->drawText(QRect(text.left(), text.top(), text.width(), nameMetrics.height()),
                          Qt::AlignLeft | Qt::AlignVCenter,
                          nameMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, text.width()));
        painter->setFont(labelFont());
        painter->setPen(StudioTheme::secondaryText());
        painter->drawText(QRect(text.left(), text.top() + nameMetrics.height() + kChangeRowLineGap, text.width(),
                                QFontMetrics(labelFont()).height()),
                          Qt::AlignLeft | Qt::AlignVCenter, index.data(Qt::ToolTipRole).toString());
        painter->restore();
    }

    // Answered by the model's data with a bool. It is also the role named in dataChanged when the
    // choice moves, so the two classes have to agree on it.
    static constexpr int kChosenRole = Qt::UserRole + 1;
};

} // namespace

// The programs the session shows and the chosen one. Its revision counts the lists it has held, so that a
// click can tell whether the row it landed on is still the one that was shown.
class ProgramChangeListModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    std::uint64_t revision() const noexcept { return revision_; }
    const std::vector<ProgramChangeRow>& rows() const noexcept { return rows_; }

    // Takes the session's rows; the chosen program alone changes without a new list.
    void show(const std::vector<ProgramChangeRow>& rows, const PCGObjectAddress& chosen) {
        // Compares the content, so a refresh that brings the same programs causes no reset, and
        // the scroll position and a press in progress survive it.
        if (rows != rows_) {
            beginResetModel();
            rows_ = rows;
            // Choice and revision change between begin and end of the reset, so views that read
            // the model afterwards find rows, choice and revision that belong together.
            chosen_ = chosen;
            ++revision_;
            endResetModel();
            return;
        }
        if (chosen == chosen_) {
            return;
        }
        // Two rows change their look: the one that loses the highlight and the one that gains it.
        // Either may be filtered out of the list, in which case rowOf gives nothing and there is
        // no row to repaint.
        const PCGObjectAddress before = std::exchange(chosen_, chosen);
        for (const PCGObjectAddress& changed : {before, chosen}) {
            if (const std::optional<int> row = rowOf(changed)) {
                Q_EMIT dataChanged(index(*row), index(*row), {ProgramRowDelegate::kChosenRole});
            }
        }
    }

    // A linear search that gives the first match, or nothing when the address is not among the
    // rows now held, for instance because the search hides it or the list is still empty.
    std::optional<int> rowOf(const PCGObjectAddress& address) const {
        const auto found = std::ranges::find(rows_, address, &ProgramChangeRow::address);
        return found == rows_.end() ? std::nullopt : std::optional(static_cast<int>(found - rows_.begin()));
    }

    // Checks the row against the present list, so an index that is invalid or lies past the end
    // gives nothing instead of reading outside the vector. data relies on this check before it
    // reads the row itself.
    std::optional<PCGObjectAddress> address(const QModelIndex& index) const {
        if (!index.isValid() || index.row() < 0 || static_cast<std::size_t>(index.row()) >= rows_.size()) {
            return std::nullopt;
        }
        return rows_[static_cast<std::size_t>(index.row())].address;
    }

    // A flat list: an item has no children, so a valid parent must report 0.
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(rows_.size());
    }

    QVariant data(const QModelIndex& index, int role) const override {
        const std::optional<PCGObjectAddress> shown = address(index);
        if (!shown) {
            return {};
        }
        const ProgramChangeRow& row = rows_[static_cast<std::size_t>(index.row())];
        switch (role) {
        case Qt::DisplayRole:
            // The replacement is for display alone; the row keeps its empty name.
            return row.name.isEmpty() ? localized(std::string_view("Ohne Namen")) : row.name;
        // The slot label travels under the tooltip role. The delegate reads it for the second
        // line, and the view can use it as the row's tooltip.
        case Qt::ToolTipRole:
            return row.label;
        case ProgramRowDelegate::kChosenRole:
            return row.address == chosen_;
        default:
            return {};
        }
    }

private:
    std::vector<ProgramChangeRow> rows_;
    // May name a program that is not in rows_: the choice stays while a search hides it, and its
    // row is highlighted again once it returns.
    PCGObjectAddress chosen_;
    // 0 stands for the empty list at the start; the first list with programs gets 1. A mere change
    // of the chosen program leaves the number alone.
    std::uint64_t revision_ = 0;
};

// Builds the fixed parts once and leaves the states to refresh. The session is held by reference
// and has to outlive the view's use of it; `close` may be empty.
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
    listBusy_ = new QWidget(programs);
    auto* busyRow = new QHBoxLayout(listBusy_);
    busyRow->setContentsMargins(0, 0, 0, 0);
    busyRow->addWidget(new BusyIndicator(listBusy_));
    auto* busyText = StudioTheme::secondaryLabel(listBusy_, 12);
    busyText->setText(localized(std::string_view("Programs werden geladen …")));
    busyRow->addWidget(busyText, 1);
    model_ = new ProgramChangeListModel(this);
    list_ = new QListView(programs);
    list_->setObjectName(QStringLiteral("programChangeList"));
    list_->setModel(model_);
    list_->setItemDelegate(new ProgramRowDelegate(list_));
    // Spares the view from measuring each of a long list's rows. It holds as long as the delegate
    // gives one height for them.
    list_->setUniformItemSizes(true);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The chosen program is kept by the session and painted by the delegate. A selection of the
    // view's own would be a second state that could differ from it.
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setFrameShape(QFrame::NoFrame);
    list_->viewport()->setAutoFillBackground(false);
    programColumn->addWidget(search_);
    programColumn->addWidget(listBusy_);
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
    // The group makes the two choices exclusive: switching one on switches the other off.
    auto* choice = new QButtonGroup(effects);
    choice->addButton(keep_);
    choice->addButton(take_);
    effectColumn_->addWidget(effectsCaption_);
    effectColumn_->addWidget(keep_);
    effectColumn_->addWidget(take_);
    // MFX, TFX and the note about shared use lie in one widget, so that refresh can hide them
    // together when the combi's effects are kept.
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
    // Has to stay the last item of the column: rebuildPreview puts its area at count − 1, directly
    // before this stretch.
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
    // Made without a text, since refresh chooses between the idle and the saving label.
    apply_ = new QPushButton(this);
    apply_->setObjectName(QStringLiteral("programChangeApply"));
    StudioTheme::useProminentStyle(apply_);
    footer->addWidget(apply_);
    page->addLayout(footer);

    connect(cancel_, &QPushButton::clicked, this, [this] {
        // Asks the session directly, so a click during saving does nothing even apart from the
        // button's disabled state.
        if (!session_.saving() && close_) {
            close_();
        }
    });
    // Each edit of the text goes to the session as the new query. The filtered rows come back
    // through programs() at the next refresh.
    connect(search_, &QLineEdit::textChanged, &session_, &ProgramChangeSession::setQuery);
    // A click counts for the row that was under the pointer when the button went down, in the list the
    // user saw then: a list that was filtered again in between takes no click.
    connect(list_, &QListView::pressed, this, [this](const QModelIndex& index) {
        // The address is stored, not the index: after a reset of the model the same row number can
        // belong to another program.
        pressed_ = model_->address(index);
        pressedRevision_ = model_->revision();
    });
    connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) {
        // Taking the press out of pressed_ lets it count for one click at most. Suppose row 3 is
        // pressed at revision 5 and a new filter result makes it 6 before the release: the numbers
        // differ and nothing is selected. With the revision unchanged, the click must still end on
        // the pressed program.
        const std::optional<PCGObjectAddress> pressed = std::exchange(pressed_, std::nullopt);
        if (pressed && pressedRevision_ == model_->revision() && model_->address(index) == pressed) {
            session_.select(*pressed);
        }
    });
    // Both buttons report a switch, one going off and one going on. Reacting to the one going on
    // gives the session a single call per change.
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
    connect(mfx_, &QCheckBox::toggled, &session_, &ProgramChangeSession::setCopyMFX);
    connect(tfx_, &QCheckBox::toggled, &session_, &ProgramChangeSession::setCopyTFX);
    connect(apply_, &QPushButton::clicked, &session_, &ProgramChangeSession::apply);
    connect(&session_, &ProgramChangeSession::changed, this, &ProgramChangeDialog::refresh);
    connect(&session_, &ProgramChangeSession::finished, this, [this] {
        if (close_) {
            close_();
        }
    });
    // Brings the controls to the session's present state without waiting for its first signal.
    refresh();
}

// Fills the given dialog and returns the view, or null when there is no context or no open
// project; the dialog is then left untouched. Session and view become children of the dialog and
// go with it, while presenter, project and editor are used by reference and have to live longer.
ProgramChangeDialog* ProgramChangeDialog::fill(QDialog& dialog, WorkspacePresenter& presenter,
                                               ProjectSession& project, CombiEditorController& editor,
                                               TaskRunner& tasks, RefreshClock& clock,
                                               const AppSettings& settings) {
    const std::optional<ProgramChangeContext> context = presenter.programChangeContext();
    if (!context || !project.project()) {
        return nullptr;
    }
    auto* session = new ProgramChangeSession(
        *context, project.sharedProject(), tasks, clock,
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
    // The view watches the dialog's events so that it can refuse to close it while a save is
    // running.
    dialog.installEventFilter(view);
    // The preview follows the window's project while the sheet is open.
    connect(&project, &ProjectSession::projectChanged, session, [session, &project] {
        // When the window has no project, the session keeps the one it has.
        if (project.project()) {
            session->setProject(project.sharedProject());
        }
    });
    // Comes after the view has connected itself to the session, so that signals sent during the
    // start already reach it.
    session->start();
    return view;
}

// Holds back an event only if a save is running, it is meant for this view's own window, and
// refuseSheetDismissal reports it as refused. Everything else goes on to the base class.
bool ProgramChangeDialog::eventFilter(QObject* watched, QEvent* event) {
    if (session_.saving() && watched == window() && refuseSheetDismissal(*event)) {
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// The list may have been filled before the sheet appeared. centreChosen gives up while the view is
// hidden, so it has to be tried again here.
void ProgramChangeDialog::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    centreChosen();
}

void ProgramChangeDialog::centreChosen() {
    // At first the chosen program stands in the middle of the list, once the list is there.
    if (centred_ || !isVisible()) {
        return;
    }
    // If the chosen program is not in the list yet, centred_ stays false and the next refresh
    // tries again.
    if (model_->rowOf(session_.selected())) {
        // Set before the scrolling is queued, so further refreshes in the meantime do not queue it
        // a second time.
        centred_ = true;
        // Once the sheet has its final size: centred in a list not yet laid out, the row would end up
        // elsewhere.
        QMetaObject::invokeMethod(
            list_,
            [this] {
                // The row is looked up again because the list can have been replaced between
                // queuing and running; if the program is gone by then, nothing scrolls.
                if (const std::optional<int> row = model_->rowOf(session_.selected())) {
                    list_->scrollTo(model_->index(*row), QAbstractItemView::PositionAtCenter);
                }
            },
            Qt::QueuedConnection);
    }
}

// The texts in the order in which addEffectSection made the labels, those in the folded usage
// section included. The IFX switches are checkboxes, kept in effectSwitches_, and their texts are
// not part of this.
QStringList ProgramChangeDialog::effectTexts() const {
    QStringList texts;
    for (const QLabel* label : effectLabels_) {
        texts.push_back(label->text());
    }
    return texts;
}

// Warnings first, then problems, then the session's error, as rebuildPreview adds them. The advice
// shown above the keep button is not among them.
QStringList ProgramChangeDialog::noticeTexts() const {
    QStringList texts;
    for (const QLabel* label : notices_) {
        texts.push_back(label->text());
    }
    return texts;
}

// Brings the whole view to the session's state. It may run at any signal from the session, also
// one set off by a control of this view, so it must not itself cause new input.
void ProgramChangeDialog::refresh() {
    const bool saving = session_.saving();
    const ProgramChangeOptions& options = session_.options();
    // The IFX switches and the keep button are missing here because rebuildPreview makes them anew
    // and sets their state then.
    for (QWidget* part : std::initializer_list<QWidget*>{cancel_, search_, list_, keep_, take_, mfx_, tfx_}) {
        part->setEnabled(!saving);
    }
    {
        // setChecked would send `toggled`, which is connected to the session's setters; without
        // the blockers, showing a state would count as input and could lead back into this method.
        const QSignalBlocker keepBlock(keep_);
        const QSignalBlocker takeBlock(take_);
        const QSignalBlocker mfxBlock(mfx_);
        const QSignalBlocker tfxBlock(tfx_);
        // The checked button of an exclusive group ignores setChecked(false). On a change to
        // taking the effects, this line therefore has no effect yet, and the next one switches
        // take_ on and keep_ off with it.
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
    // Whether applying is possible is the session's decision; the view adds no condition of its
    // own.
    apply_->setEnabled(session_.canApply());
    refreshList();
    rebuildPreview();
}

void ProgramChangeDialog::refreshList() {
    // The model has to hold the new rows before centreChosen looks for the chosen program in them.
    model_->show(session_.programs(), session_.selected());
    listBusy_->setVisible(session_.programsLoading());
    centreChosen();
}

// Adds a wrapped label to the column and returns it, so that callers can restyle or record it;
// `parent` owns it. An empty `color` sets no style sheet and leaves the label its normal text
// color.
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

// Makes the variable part of the right column from scratch at each refresh, so no old widget has
// to be matched to a new preview. State that should survive, such as the open usage section,
// therefore has to live in the dialog or the session and not in these widgets.
void ProgramChangeDialog::rebuildPreview() {
    // Deletion waits for the event loop, so the old area is hidden at once; otherwise both would
    // show for a moment.
    if (previewArea_ != nullptr) {
        // Later: a switch of the old area may be the one whose signal brought us here.
        previewArea_->hide();
        previewArea_->deleteLater();
    }
    // These lists point into the old area. They are emptied before the new one is filled, so that
    // no accessor hands out widgets about to be deleted.
    effectSwitches_.clear();
    effectLabels_.clear();
    notices_.clear();
    // Exists only for a preview that cannot be applied; null in the other cases.
    keepButton_ = nullptr;
    auto* area = new QWidget(effectColumn_->parentWidget());
    previewArea_ = area;
    auto* column = new QVBoxLayout(area);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kChangeEffectGap);
    const QString warning = StudioTheme::warning().name();
    if (const std::optional<ProgramChangePreview>& preview = session_.preview()) {
        auto* name = new QLabel(QString::fromStdString(preview->programName), area);
        name->setFont(StudioTheme::font(17, QFont::Bold));
        column->addWidget(name);
        // Chain and warnings concern effects taken from the program, so they are left out when the
        // combi's effects are kept. Problems below are shown for either choice.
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
        // A way out when the preview cannot be applied: the button asks the session to keep the
        // combi's effects, and the preview follows from the session's next change.
        if (!preview->canApply()) {
            addText(*column, *area,
                    localized(
                        std::string_view("Wähle weniger Program-Effekte aus oder behalte die Combi-Effekte. "
                                         "Abbrechen verändert nichts.")),
                    13);
            keepButton_ = new QPushButton(localized(std::string_view("Combi-Effekte behalten und nur Program "
                                                                     "wechseln")),
                                          area);
            keepButton_->setEnabled(!session_.saving());
            connect(keepButton_, &QPushButton::clicked, &session_, &ProgramChangeSession::keepCombiEffects);
            column->addWidget(keepButton_, 0, Qt::AlignLeft);
        }
    }
    // Independent of the preview, so an error is shown even when there is none. Its text can be
    // selected with the mouse for copying.
    if (const std::optional<QString>& error = session_.error()) {
        QLabel* text = addText(*column, *area, localized(*error), 13, warning);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        notices_.push_back(text);
    }
    // Before the closing stretch.
    effectColumn_->insertWidget(effectColumn_->count() - 1, area);
}

// Adds the effect part of the preview: summary, effect chain, clean-up, shared effects and the
// fold-out usage check. `view` is read during the call alone; what a handler needs later is copied
// into it.
void ProgramChangeDialog::addEffectSection(QVBoxLayout& column, QWidget& parent,
                                           const ProgramEffectView& view) {
    // Records a label for effectTexts and passes it on, so that a call can be wrapped around
    // addText and still set a font.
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
            // A link of the chain carries no effect and offers nothing to switch, so it gets a
            // symbol and a text instead of a checkbox. Slots count from 0: slot 4 reads "IFX 5".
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
                // State first, connection after: setting the box to the session's value must not
                // be reported back as a switch by the user.
                toggle->setChecked(link.on);
                toggle->setEnabled(!session_.saving());
                connect(toggle, &QCheckBox::toggled, &session_,
                        [this, slot = link.slot](bool on) { session_.switchIFX(slot, on); });
                effectSwitches_.push_back(toggle);
                row->addWidget(toggle);
            }
            row->addStretch(1);
            if (!link.targetText.isEmpty()) {
                auto* target = new QLabel(link.targetText, &parent);
                // A request for a fixed-width face, which together with the minimum width and
                // right alignment lets the targets of several rows stand under one another.
                QFont digits = StudioTheme::font(11);
                digits.setStyleHint(QFont::Monospace);
                target->setFont(digits);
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
    auto* group = new QToolButton(&parent);
    group->setText(localized(std::string_view("Verwendungsprüfung der Combi")));
    group->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Taken from usageOpen_, since a refresh replaces this button; without the member the section
    // would fold up at each change in the session.
    group->setArrowType(usageOpen_ ? Qt::DownArrow : Qt::RightArrow);
    group->setCheckable(true);
    group->setChecked(usageOpen_);
    group->setAutoRaise(true);
    column.addWidget(group, 0, Qt::AlignLeft);
    auto* entries = new QWidget(&parent);
    auto* entryColumn = new QVBoxLayout(entries);
    entryColumn->setContentsMargins(16, 0, 0, 0);
    entryColumn->setSpacing(6);
    for (const ProgramEffectUsageEntry& entry : view.usage) {
        shown(addText(*entryColumn, *entries, localized(entry.title), 13));
        QStringList reasons;
        for (const QString& reason : entry.reasons) {
            reasons.push_back(localized(reason));
        }
        // `used` decides, not the number of reasons: a used entry lists its reasons joined by
        // commas, an unused one says that its place can be freed, in the positive color.
        shown(entry.used ? addText(*entryColumn, *entries, reasons.join(QStringLiteral(", ")), 11,
                                   StudioTheme::secondaryText().name())
                         : addText(*entryColumn, *entries,
                                   localized(std::string_view("Keine Verwendung gefunden · freigebbar")), 11,
                                   StudioTheme::positive().name()));
    }
    entries->setVisible(usageOpen_);
    column.addWidget(entries);
    // Opening and closing does not go through the session and rebuilds nothing. Button and entries
    // belong to the same area and are deleted together, so the captured pointers are valid
    // whenever the button can send this signal.
    connect(group, &QToolButton::toggled, this, [this, group, entries](bool open) {
        usageOpen_ = open;
        group->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        entries->setVisible(open);
    });
}

} // namespace tessaro::app
