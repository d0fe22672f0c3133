/*
 * Shows in a popover what an export will change, and rebuilds that content as the session's read
 * moves from progress to a report or a problem. A click on the button only sets a flag in the
 * export workflow; the offer's refresh compares the flag with the project and the popover, and
 * opens or closes the popover to match. Opening builds a session, hands it to a panel and places
 * the panel in the popover, so the three go together. The panel follows the session's changed
 * signal and replaces its scrolling content only when the kind of state or the problem's text
 * differs.
 */
#include "Tessaro/ExportReview/ExportOverviewOffer.h"

#include "Tessaro/Common/BusyIndicator.h"
#include "Tessaro/Common/LocalizedText.h"
#include "Tessaro/Common/StudioPopover.h"
#include "Tessaro/Common/StudioTheme.h"
#include "Tessaro/Export/ExportPanelLines.h"
#include "Tessaro/Export/ExportSheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStringList>
#include <QToolButton>
#include <QVBoxLayout>

namespace tessaro::app {

namespace {

// Text sizes in pixels, from the panel's title down to the source file names; kOverviewMargin is
// the inset on all four sides.
constexpr int kOverviewTitle = 20;
constexpr int kOverviewHeadline = 14;
constexpr int kOverviewBody = 13;
constexpr int kOverviewCaption = 11;
constexpr int kOverviewSmall = 10;
constexpr int kOverviewMargin = 22;

// There is no default case, so a compiler that checks enum switches can report a kind added later.
// A value outside the four cases gets an empty title.
QString kindTitle(ExportOverviewBankKind kind) {
    switch (kind) {
    case ExportOverviewBankKind::program:
        return localized(std::string_view("Programs"));
    case ExportOverviewBankKind::combi:
        return localized(std::string_view("Combis"));
    case ExportOverviewBankKind::drumKit:
        return localized(std::string_view("Drumkits"));
    case ExportOverviewBankKind::waveSequence:
        return localized(std::string_view("WaveSequences"));
    }
    return {};
}

// No parts give an empty text, and a single part stands without a separator. The parts are shown
// as they are, not localized.
QString joined(const std::vector<std::string>& parts, const QString& separator) {
    QStringList texts;
    for (const std::string& part : parts) {
        texts << QString::fromStdString(part);
    }
    return texts.join(separator);
}

// A folded group titled `title` with `count` beside it, in `countColor`; closed when built.
QVBoxLayout* addOverviewGroup(QVBoxLayout& layout, QWidget& parent, const QString& title, std::size_t count,
                              const QColor& countColor) {
    // Lines added to the returned column become children of this widget, so they fold and are
    // deleted with it.
    auto* body = new QWidget(&parent);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(18, 0, 0, 0);
    column->setSpacing(6);
    auto* header = new QHBoxLayout();
    QToolButton* fold = addExportFold(layout, parent, title, body);
    // The count belongs beside the fold, so the fold leaves the outer layout for the header row; a
    // widget sits in one layout at a time.
    layout.removeWidget(fold);
    header->addWidget(fold);
    header->addStretch(1);
    auto* figure = new QLabel(QString::number(count), &parent);
    figure->setObjectName(QStringLiteral("groupCount"));
    figure->setStyleSheet(QStringLiteral("color: %1;").arg(countColor.name()));
    header->addWidget(figure);
    // The index is asked for after the fold has left the layout, so the header lands directly
    // above the body. An index taken earlier could be off by the removed fold.
    layout.insertLayout(layout.indexOf(body), header);
    return column;
}

} // namespace

ExportOverviewPanel::ExportOverviewPanel(ExportOverviewSession* session, QWidget* parent)
    : QWidget(parent), session_(session) {
    setObjectName(QStringLiteral("exportOverviewPanel"));
    // From here the panel owns the session: deleting the panel deletes it, and its destructor
    // cancels a read that is still running.
    session_->setParent(this);
    setFixedSize(kWidth, kHeight);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kOverviewMargin, kOverviewMargin, kOverviewMargin, kOverviewMargin);
    column->setSpacing(12);
    auto* titleRow = new QHBoxLayout();
    QLabel* title = exportTextLabel(this, kOverviewTitle, QFont::Bold);
    title->setText(localized(std::string_view("Exportübersicht")));
    titleRow->addWidget(title, 1);
    close_ = new QPushButton(localized(std::string_view("Schließen")), this);
    close_->setAutoDefault(false);
    titleRow->addWidget(close_, 0, Qt::AlignVCenter);
    column->addLayout(titleRow);
    note_ = exportTextLabel(this, kOverviewCaption);
    note_->setText(localized(std::string_view(
        "Die Übersicht beschreibt den aktuellen Projektstand. Vorgemerkte Entscheidungen sind noch nicht "
        "angewendet.")));
    column->addWidget(note_);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    column->addWidget(scroll, 1);
    content_ = new QWidget(scroll);
    new QVBoxLayout(content_);
    scroll->setWidget(content_);
    connect(close_, &QPushButton::clicked, this, &ExportOverviewPanel::closeRequested);
    connect(session_, &ExportOverviewSession::changed, this, &ExportOverviewPanel::refresh);
    // The session started its read and sent its first changed in its own constructor, before this
    // connection existed, so the panel has to fetch the state once itself. This comes last because
    // refresh uses both note_ and content_.
    refresh();
}

// The label starts as a child of content_; adding it to a group's column moves it to that group's
// body, so it folds with the group.
QLabel* ExportOverviewPanel::addLine(QVBoxLayout& layout, const QString& text, int pixels, QFont::Weight weight,
                                     const QColor& color) {
    QLabel* label = exportTextLabel(content_, pixels, weight);
    // Names come from the project's data. As plain text, a name with angle brackets is shown as
    // written instead of being taken for rich text.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(color.name()));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    layout.addWidget(label);
    return label;
}

void ExportOverviewPanel::refresh() {
    // The colour is set before the state is compared, because staging a decision changes it while
    // the report stays the same.
    note_->setStyleSheet(QStringLiteral("color: %1;").arg(
        (session_->pending() ? StudioTheme::warning() : StudioTheme::secondaryText()).name()));
    // The report stays as it is while only the pending flag changed; a reload passes through progress.
    const QString state = session_->report()    ? QStringLiteral("report")
                          : session_->problem() ? QStringLiteral("problem:") + *session_->problem()
                                                : QStringLiteral("progress");
    // On the first call the property is unset and reads as an empty text, which matches no state,
    // so the content is built. A problem carries its text in the state, so a different problem
    // replaces the one shown.
    if (content_->property("shownState").toString() == state) {
        return;
    }
    content_->setProperty("shownState", state);
    QLayout* old = content_->layout();
    // Direct children are enough, as a group's body takes its lines with it. Deletion waits for
    // the event loop, so hiding makes the old content vanish at once.
    for (QWidget* child : content_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        child->hide();
        child->deleteLater();
    }
    // Qt refuses a second layout on a widget that still has one, so the old one goes first.
    // Deleting a layout does not delete its widgets, which is why they are handled separately
    // above.
    delete old;
    auto* layout = new QVBoxLayout(content_);
    layout->setContentsMargins(0, 0, 8, 0);
    layout->setSpacing(10);
    if (session_->report()) {
        showReport(*session_->report());
    } else if (session_->problem()) {
        addLine(*layout, localized(std::string_view("Die Übersicht ist noch nicht verfügbar.")), kOverviewHeadline,
                QFont::DemiBold, StudioTheme::primaryText());
        addLine(*layout, localized(*session_->problem()), kOverviewCaption, QFont::Normal,
                StudioTheme::secondaryText());
    } else {
        auto* row = new QHBoxLayout();
        row->addWidget(new BusyIndicator(content_));
        QLabel* progress = exportTextLabel(content_, kOverviewBody, QFont::Normal, true);
        progress->setText(localized(std::string_view("Wird berechnet …")));
        row->addWidget(progress, 1);
        layout->addLayout(row);
    }
    layout->addStretch(1);
}

// Everything is appended, so the order of the calls is the order on screen. The cast holds because
// refresh has just given content_ a QVBoxLayout.
void ExportOverviewPanel::showReport(const ExportOverview& report) {
    auto& layout = *static_cast<QVBoxLayout*>(content_->layout());
    const QColor secondary = StudioTheme::secondaryText();
    const QColor warning = StudioTheme::warning();
    QVBoxLayout* changes = addOverviewGroup(layout, *content_, localized(std::string_view("Klangänderungen")),
                                            report.changes.size(), secondary);
    if (report.changes.empty()) {
        addLine(*changes, localized(std::string_view("Keine gespeicherten Klangänderungen.")), kOverviewBody,
                QFont::Normal, secondary);
    }
    for (const ExportOverviewChange& change : report.changes) {
        QString first = QString::fromStdString(change.name);
        // Timbres count from zero in the report. A change named "Pad" at index 5 for timbre 0
        // gives "Pad", two spaces, the bank label with "005", two spaces and, before localization,
        // "Timbre 1". Without a name the address starts the line with no leading spaces.
        if (change.address) {
            first += (first.isEmpty() ? QString() : QStringLiteral("  ")) +
                     ExportOverviewSession::addressText(*change.address);
        }
        if (change.timbre) {
            first += QStringLiteral("  ") + localized(QStringLiteral("Timbre %1").arg(*change.timbre + 1));
        }
        addLine(*changes, first, kOverviewBody, QFont::Bold, StudioTheme::primaryText());
        QStringList labels;
        for (const std::string& label : change.labels) {
            labels << localized(QString::fromStdString(label));
        }
        addLine(*changes, labels.join(QStringLiteral(" · ")), kOverviewCaption, QFont::Normal, secondary);
        // The name is empty when the change has no source or the source cannot be resolved; the
        // line is then left out instead of standing blank.
        const QString file = session_->sourceFileName(change.sourceID);
        if (!file.isEmpty()) {
            addLine(*changes, file, kOverviewSmall, QFont::Normal, secondary);
        }
    }
    if (!report.changes.empty()) {
        addLine(*changes,
                localized(std::string_view("Automatische Lösungen können den Klang verändern. Einzelheiten stehen "
                                           "in der Klangprüfliste.")),
                kOverviewCaption, QFont::Normal, warning);
    }
    // This goes to the outer layout, not to the group's column, so it stays in view while the
    // sound changes are folded, unlike the warning above.
    if (report.assumesEXs) {
        addLine(layout,
                localized(std::string_view(
                    "EXs: Verfügbarkeit vorausgesetzt, kein Installations- oder Autorisierungsnachweis.")),
                kOverviewCaption, QFont::Normal, warning);
    }
    layout.addWidget(StudioTheme::dividerLine(Qt::Horizontal, content_));
    // The count takes the warning colour as soon as one entry is omitted, so the closed group
    // already points to it.
    QVBoxLayout* omitted =
        addOverviewGroup(layout, *content_, localized(std::string_view("Ausgelassene Einträge")),
                         report.omitted.size(), report.omitted.empty() ? secondary : warning);
    if (report.omitted.empty()) {
        addLine(*omitted, localized(std::string_view("Keine ausgelassenen Einträge.")), kOverviewBody, QFont::Normal,
                secondary);
    }
    for (const ReviewSlotLink& slot : report.omitted) {
        addLine(*omitted, QString::fromStdString(slot.name), kOverviewBody, QFont::Bold, StudioTheme::primaryText());
        // The position is padded to three digits, so 7 reads "007".
        addLine(*omitted,
                QString::fromStdString(slot.listName) +
                    QStringLiteral(" · %1").arg(slot.position, 3, 10, QLatin1Char('0')),
                kOverviewCaption, QFont::Normal, secondary);
    }
    layout.addWidget(StudioTheme::dividerLine(Qt::Horizontal, content_));
    addBankSection(localized(std::string_view("Beim Laden ersetzte Bänke")), report, true);
    // Set lists and the global data arrive as flags, not as bank groups, so their lines are added
    // here, after the replaced banks and before the heading of the retained ones.
    if (report.replacesSetlists) {
        addLine(layout, QStringLiteral("Setlists · 0–127"), kOverviewCaption, QFont::Normal,
                StudioTheme::primaryText());
    }
    if (report.replacesGlobal) {
        addLine(layout, QStringLiteral("Global"), kOverviewCaption, QFont::Normal, StudioTheme::primaryText());
    }
    addLine(layout,
            localized(std::string_view("Bei „PCG Contents: All“ werden die enthaltenen Bänke ersetzt – "
                                       "einschließlich Init-Plätzen.")),
            kOverviewCaption, QFont::Normal, warning);
    addBankSection(localized(std::string_view("Beim Laden erhaltene Bänke")), report, false);
}

// The heading appears even when no group has banks for it. A kind with both replaced and retained
// banks is listed in both sections, and a kind with none on the asked side is skipped.
void ExportOverviewPanel::addBankSection(const QString& heading, const ExportOverview& report, bool replaced) {
    auto& layout = *static_cast<QVBoxLayout*>(content_->layout());
    addLine(layout, heading, kOverviewHeadline, QFont::DemiBold, StudioTheme::primaryText());
    for (const ExportOverviewBankGroup& group : report.banks) {
        const std::vector<std::string>& banks = replaced ? group.replaced : group.retained;
        if (banks.empty()) {
            continue;
        }
        addLine(layout, kindTitle(group.kind), kOverviewBody, QFont::Bold, StudioTheme::primaryText());
        addLine(layout, joined(banks, QStringLiteral(", ")), kOverviewCaption, QFont::Normal,
                StudioTheme::secondaryText());
    }
}

std::vector<QString> ExportOverviewPanel::shownTexts() const {
    std::vector<QString> texts;
    for (const QObject* child : content_->findChildren<QObject*>()) {
        // isHidden asks for the label's own hidden flag, not whether a parent is closed, so lines
        // in a folded group count while old lines hidden by refresh do not.
        if (const auto* label = qobject_cast<const QLabel*>(child); label && !label->isHidden()) {
            texts.push_back(label->text());
        } else if (const auto* fold = qobject_cast<const QToolButton*>(child); fold && !fold->isHidden()) {
            texts.push_back(fold->text());
        }
    }
    return texts;
}

ExportOverviewOffer::ExportOverviewOffer(ExportWorkflow& exports, ProjectSession& project, TaskRunner& tasks,
                                         std::function<QString()> browserKey, QWidget* parent)
    : QPushButton(parent), exports_(exports), project_(project), tasks_(tasks), browserKey_(std::move(browserKey)) {
    setObjectName(QStringLiteral("exportOverviewOffer"));
    setAutoDefault(false);
    setIcon(exportStateSymbol(QStringLiteral("list.bullet.rectangle"), StudioTheme::secondaryText()));
    setText(localized(std::string_view("Exportübersicht anzeigen …")));
    // The click does not open the popover itself. The flag is the one source of truth, and refresh
    // acts on it.
    connect(this, &QPushButton::clicked, this, [this] { exports_.setShowExportOverview(true); });
    connect(&exports_, &ExportWorkflow::changed, this, &ExportOverviewOffer::refresh);
    connect(&tasks_, &TaskRunner::loadingChanged, this, &ExportOverviewOffer::refresh);
    connect(&project_, &ProjectSession::projectChanged, this, &ExportOverviewOffer::refresh);
    refresh();
}

// The closed handler captures this offer but has the workflow as its context, so the offer's end
// alone would not disconnect it. Deleting the popover, its sender, while the offer's members still
// exist ends that connection. The QPointer is null if the popover has already gone.
ExportOverviewOffer::~ExportOverviewOffer() {
    if (popover_) {
        delete popover_.data();
    }
}

ExportOverviewPanel* ExportOverviewOffer::panel() const {
    return popover_ ? popover_->findChild<ExportOverviewPanel*>() : nullptr;
}

void ExportOverviewOffer::refresh() {
    setEnabled(!tasks_.loading() && project_.project().has_value());
    // Losing the project closes an open popover even while the flag is still set. With a popover
    // already there, further signals leave it as it is.
    const bool wanted = exports_.showExportOverview() && project_.project().has_value();
    // Each export sheet has its offer; only the one on screen opens the popover.
    if (wanted && !popover_ && isVisible()) {
        open();
    } else if (!wanted && popover_) {
        popover_->close();
    }
}

void ExportOverviewOffer::open() {
    // popover_ is set before the session and panel are built, so a refresh running in between
    // finds it and does not open a second one.
    popover_ = new StudioPopover(this, QStringLiteral("exportOverviewPopover"), ExportOverviewPanel::kWidth);
    // The panel is as wide as the popover's column and brings its own margins, so the column adds
    // none.
    popover_->column()->setContentsMargins(0, 0, 0, 0);
    auto* panel = new ExportOverviewPanel(
        new ExportOverviewSession(tasks_, project_, exports_, browserKey_), popover_);
    popover_->column()->addWidget(panel);
    connect(panel, &ExportOverviewPanel::closeRequested, popover_.data(), &QWidget::close);
    // However the popover closes, the flag follows; the panel and its read go with it.
    connect(popover_.data(), &StudioPopover::closed, &exports_, [this] { exports_.setShowExportOverview(false); });
    popover_->showBelow(this);
}

} // namespace tessaro::app
