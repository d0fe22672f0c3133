/*
 * Builds the card for one export issue in a single pass: the constructor adds the heading, the
 * source file name, the uses with their offered actions and a fold with technical details, from
 * top to bottom in the order of the calls. What it shows comes from input_, which is filled first
 * because the build steps and the click handlers both read it. A click changes nothing in input_;
 * it goes out through a callback held there, and a click callback that is not set is skipped. The
 * outline drawn in paintEvent follows the same selectedAction as the marked action button.
 */
#include "Tessaro/ExportReview/ExportIssueCard.h"

#include "Tessaro/Common/LocalizedText.h"
#include "Tessaro/Common/StudioTheme.h"
#include "Tessaro/Export/ExportPanelLines.h"
#include "Tessaro/Export/ExportReviewSession.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

namespace tessaro::app {

namespace {

constexpr int kCardHeadline = 14;
constexpr int kCardCallout = 13;
constexpr int kCardCaption = 11;
constexpr qreal kCardRadius = 8;

// Decides whether muting and switching off are offered: both act on timbres, so one use with a
// timbre is enough and an issue without such a use gets neither.
bool hasTimbreUse(const ExportPreparationIssue& issue) {
    return std::any_of(issue.uses.begin(), issue.uses.end(),
                       [](const ExportIssueUse& use) { return use.timbre.has_value(); });
}

// With no default branch, a compiler can warn about an enumerator that has no title; the empty
// string at the end covers values that match no case.
QString actionTitle(ExportIssueAction action) {
    switch (action) {
    case ExportIssueAction::sampleZonesOff:
        return localized(std::string_view("Fehlende Sample-Zonen auf Off setzen"));
    case ExportIssueAction::mute:
        return localized(std::string_view("Betroffene Timbres muten"));
    case ExportIssueAction::off:
        return localized(std::string_view("Betroffene Timbres auf Off setzen"));
    case ExportIssueAction::omit:
        return localized(std::string_view("Ergänzungen auslassen"));
    }
    return {};
}

QLabel* cardLabel(QWidget* parent, int pixels, QFont::Weight weight, bool secondary, const QString& text) {
    QLabel* label = exportTextLabel(parent, pixels, weight, secondary);
    label->setText(text);
    return label;
}

// For names, addresses and details taken from the data: plain text format shows characters such as
// "<" literally instead of reading them as markup, and the text can be selected with the mouse for
// copying.
QLabel* verbatimLine(QWidget* parent, int pixels, QFont::Weight weight, bool secondary, const QString& text) {
    QLabel* label = cardLabel(parent, pixels, weight, secondary, text);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QPushButton* smallButton(QWidget* parent, const QString& title) {
    auto* button = new QPushButton(title, parent);
    // In a dialog, Qt would otherwise make the button a candidate for the Enter key, and Enter
    // could trigger a jump or an action.
    button->setAutoDefault(false);
    button->setFont(StudioTheme::font(kCardCaption, QFont::Normal));
    return button;
}

} // namespace

ExportIssueCard::ExportIssueCard(ExportIssueCardInput input, QWidget* parent)
    : QFrame(parent), input_(std::move(input)) {
    setObjectName(QStringLiteral("exportIssueCard"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);
    addHeader(*column);

    const ExportRequirement& requirement = input_.issue.requirement;
    // The source row is optional: it is left out when the requirement names no source, when the
    // project has no version with that id, or when that version has no location hint. Of the hint
    // just the file name is shown, so "sets/live/A.PCG" gives "A.PCG".
    if (requirement.sourceID) {
        const auto& sources = input_.project.sources;
        const auto source = std::find_if(sources.begin(), sources.end(), [&requirement](const SourceVersion& version) {
            return version.id == *requirement.sourceID;
        });
        if (source != sources.end() && source->pcgLocationHint) {
            auto* row = new QHBoxLayout();
            row->addWidget(cardLabel(this, kCardCaption, QFont::Normal, true, localized(std::string_view("Quelle"))));
            row->addWidget(verbatimLine(
                this, kCardCaption, QFont::Normal, true,
                QString::fromStdString(std::filesystem::path(*source->pcgLocationHint).filename().string())));
            row->addStretch(1);
            column->addLayout(row);
        }
    }
    addUses(*column);

    auto* details = new QWidget(this);
    auto* detailColumn = new QVBoxLayout(details);
    detailColumn->setContentsMargins(16, 0, 0, 0);
    QLabel* address = verbatimLine(details, kCardCaption, QFont::Normal, false,
                                   QString::fromStdString(requirement.address));
    // Replaces the font the label was built with, so the address appears in characters of equal
    // width.
    address->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    detailColumn->addWidget(address);
    detailColumn->addWidget(verbatimLine(details, kCardCaption, QFont::Normal, false,
                                         localized(QString::fromStdString(requirement.detail))));
    for (const std::string& detail : input_.additionalDetails) {
        detailColumn->addWidget(
            verbatimLine(details, kCardCaption, QFont::Normal, false, localized(QString::fromStdString(detail))));
    }
    addExportFold(*column, *this, localized(std::string_view("Technische Details")), details);
    // Qt passes the disabled state on to child widgets, so this one call also blocks the checkbox,
    // the pickers and the buttons.
    setDisabled(input_.disabled);
}

// Picks one of three headings, and the order of the tests matters: an issue with a piano type
// returns first, whatever its family, then sampleBank returns with a fixed text, and the rest show
// the requirement's detail. The sampleBank heading leaves the detail out; it can still be read in
// the technical fold.
void ExportIssueCard::addHeader(QVBoxLayout& column) {
    const ExportRequirement& requirement = input_.issue.requirement;
    const QString detail = localized(QString::fromStdString(requirement.detail));
    if (const std::optional<std::int64_t> piano = input_.issue.pianoType()) {
        const QString title =
            localized(QStringLiteral("Pianotyp %1 am Zielgerät verfügbar").arg(static_cast<qlonglong>(*piano)));
        column.addWidget(cardLabel(this, kCardHeadline, QFont::DemiBold, false, title));
        column.addWidget(cardLabel(
            this, kCardCaption, QFont::Normal, true,
            localized(std::string_view(
                "Pianodaten bleiben auf dem Instrument und werden nicht in den Set-Ordner kopiert."))));
        piano_ = new QCheckBox(title, this);
        // Set before the connection below, so showing the initial state does not call onPiano as
        // if the user had switched it.
        piano_->setChecked(input_.pianoAvailable);
        connect(piano_, &QCheckBox::toggled, this, [this, type = *piano](bool on) {
            if (input_.onPiano) {
                input_.onPiano(type, on);
            }
        });
        column.addWidget(piano_);
        column.addWidget(cardLabel(this, kCardCaption, QFont::Normal, true, detail));
        return;
    }
    if (requirement.family == ExportRequirementFamily::sampleBank) {
        column.addWidget(cardLabel(this, kCardHeadline, QFont::DemiBold, false,
                                   localized(std::string_view("Sample-Zuordnung prüfen"))));
        column.addWidget(cardLabel(
            this, kCardCallout, QFont::Normal, false,
            localized(std::string_view(
                "Quelldateien fehlen oder die Sample-Zuordnung ist nicht eindeutig. Öffne die betroffene Combi, "
                "um einzelne Timbres zu prüfen, oder schalte die aufgeführten Verwendungen stumm."))));
        return;
    }
    column.addWidget(cardLabel(this, kCardCallout, QFont::Normal, false, detail));
    if (requirement.family == ExportRequirementFamily::dynamicReferences) {
        for (const ToneReviewCase& toneCase : input_.toneCases) {
            addToneCase(column, toneCase);
        }
    }
    // Depends on the list being empty and not on the family, so a dynamicReferences issue without
    // tone cases gets this button too.
    if (input_.toneCases.empty()) {
        review_ = new QPushButton(localized(std::string_view("Aufgaben ansehen und lösen …")), this);
        review_->setAutoDefault(false);
        connect(review_, &QPushButton::clicked, this, [this] {
            if (input_.onReview) {
                input_.onReview();
            }
        });
        column.addWidget(review_, 0, Qt::AlignLeft);
    }
}

// Adds an explanation and a picker for one tone case. The current choice is read before the
// entries are collected, because it can decide whether forceDisable is among them.
void ExportIssueCard::addToneCase(QVBoxLayout& column, const ToneReviewCase& toneCase) {
    column.addWidget(cardLabel(
        this, kCardCallout, QFont::Normal, false,
        toneCase.canDisable
            ? localized(std::string_view("Ein Klangregler kann die Klangquelle auswählen. Die App kann diese "
                                         "Zuweisung abschalten und den gespeicherten Klang erhalten."))
            : localized(std::string_view("Ein Klangregler kann die Klangquelle auswählen. Beim Abschalten kann "
                                         "sich der Klang ändern. Entscheide, ob du auf diese Funktion "
                                         "verzichten möchtest."))));
    // Without a toneChoice callback the case counts as undecided.
    const ToneReviewChoice current =
        input_.toneChoice ? input_.toneChoice(toneCase) : ToneReviewChoice::pending;
    std::vector<ToneReviewChoice> offered{ToneReviewChoice::pending, ToneReviewChoice::keep};
    if (toneCase.canDisable) {
        offered.push_back(ToneReviewChoice::disable);
    }
    // forceDisable needs offsets and normally stands in for disable. With canDisable false and
    // offsets present the entries are pending, keep, forceDisable; with canDisable true they are
    // pending, keep, disable, and forceDisable joins them just when it is already the current
    // choice, so that the picker can show it.
    if (!toneCase.offsets.empty() && (!toneCase.canDisable || current == ToneReviewChoice::forceDisable)) {
        offered.push_back(ToneReviewChoice::forceDisable);
    }
    auto* row = new QHBoxLayout();
    row->addWidget(cardLabel(this, kCardCallout, QFont::Normal, false, localized(std::string_view("Entscheidung"))));
    auto* picker = new QComboBox(this);
    for (const ToneReviewChoice choice : offered) {
        // The choice travels as item data and the handler reads it back from there, so it does not
        // depend on the row number, which varies with the entries offered.
        picker->addItem(localized(ExportReviewSession::choiceTitle(choice)), static_cast<int>(choice));
    }
    // findData gives -1 for a choice that is not offered, and max turns that into row 0, which is
    // pending. This relies on pending staying the first entry.
    picker->setCurrentIndex(std::max(0, picker->findData(static_cast<int>(current))));
    // activated fires on a user's selection and not on setCurrentIndex, so building the card
    // reports no decision. The handler keeps its own copy of the tone case.
    connect(picker, &QComboBox::activated, this, [this, picker, toneCase](int index) {
        if (input_.onTone) {
            input_.onTone(toneCase, static_cast<ToneReviewChoice>(picker->itemData(index).toInt()));
        }
    });
    row->addWidget(picker);
    row->addStretch(1);
    column.addLayout(row);
    tonePickers_.push_back(picker);
}

// Calls addressLabel without testing it, so it must be set whenever there are uses to show; the
// same holds for zoneLine.
QString ExportIssueCard::useLine(const ExportIssueUse& use,
                                 const std::function<QString(const PCGObjectAddress&)>& addressLabel) {
    QString line = QString::fromStdString(use.ownerName) + QStringLiteral(" · ") + addressLabel(use.owner);
    if (use.timbre) {
        // Timbres are counted from 0 in the data and from 1 on the card: a stored 0 reads "Timbre
        // 1".
        line += QStringLiteral(" · Timbre %1").arg(*use.timbre + 1);
    }
    return line;
}

QString ExportIssueCard::zoneLine(const ExportIssueSampleZone& zone,
                                  const std::function<QString(const PCGObjectAddress&)>& addressLabel) {
    // Oscillator and zone are also stored from 0: oscillator 0 and zone 2 of a zone that is not
    // exi read "OSC 1 · Zone 3".
    return QStringLiteral("%1 · %2 · %3 %4 · Zone %5")
        .arg(QString::fromStdString(zone.programName), addressLabel(zone.program),
             zone.exi ? QStringLiteral("EXi") : QStringLiteral("OSC"))
        .arg(zone.oscillator + 1)
        .arg(zone.zone + 1);
}

// Returns the actions in the order of the buttons. Sample zones plus a use with a timbre give all
// four; a use without a timbre and no zones leave just omit. The list is empty when the issue has
// no uses or cannot be resolved.
std::vector<ExportIssueAction> ExportIssueCard::offeredActions(const ExportPreparationIssue& issue) {
    if (issue.uses.empty() || !ExportIssueResolution::resolvable(issue.requirement)) {
        return {};
    }
    std::vector<ExportIssueAction> offered;
    if (!issue.sampleZones.empty()) {
        offered.push_back(ExportIssueAction::sampleZonesOff);
    }
    if (hasTimbreUse(issue)) {
        offered.push_back(ExportIssueAction::mute);
        offered.push_back(ExportIssueAction::off);
    }
    offered.push_back(ExportIssueAction::omit);
    return offered;
}

void ExportIssueCard::addUses(QVBoxLayout& column) {
    const ExportPreparationIssue& issue = input_.issue;
    if (issue.uses.empty()) {
        column.addWidget(cardLabel(this, kCardCaption, QFont::Normal, true,
                                   localized(std::string_view(
                                       "Diese Meldung hat noch keine eindeutig zugeordneten Verwendungen. "
                                       "Quelldateien und technische Details prüfen."))));
        return;
    }
    auto* uses = new QWidget(this);
    auto* usesColumn = new QVBoxLayout(uses);
    usesColumn->setContentsMargins(16, 0, 0, 0);
    usesColumn->setSpacing(10);
    for (const ExportIssueUse& use : issue.uses) {
        auto* row = new QVBoxLayout();
        row->setSpacing(4);
        row->addWidget(verbatimLine(uses, kCardCallout, QFont::Bold, false, useLine(use, input_.addressLabel)));
        if (use.timbre) {
            row->addWidget(verbatimLine(uses, kCardCaption, QFont::Normal, false,
                                        QString::fromStdString(use.programName) + QStringLiteral(" · ") +
                                            input_.addressLabel(use.program)));
        }
        row->addWidget(verbatimLine(uses, kCardCaption, QFont::Normal, true,
                                    QString::fromStdString(use.slot.listName) + QStringLiteral(" · ") +
                                        QString::number(use.slot.position)));
        auto* buttons = new QHBoxLayout();
        // The click handler captures `use` by value, so it holds its own copy although this lambda
        // takes it by reference. The flag tells onJump whether to open the program or the combi.
        const auto addOpen = [this, uses, buttons, &use](std::string_view title, bool program) {
            QPushButton* open = smallButton(uses, localized(title));
            connect(open, &QPushButton::clicked, this, [this, use, program] {
                if (input_.onJump) {
                    input_.onJump(use, program);
                }
            });
            buttons->addWidget(open);
            // A combi's use adds two buttons here and another use one, so an index into opens_ is
            // not the index of the use.
            opens_.push_back(open);
        };
        if (use.owner.kind == PCGObjectKind::combi) {
            addOpen("Combi öffnen", false);
        }
        addOpen("Program öffnen", true);
        buttons->addStretch(1);
        row->addLayout(buttons);
        usesColumn->addLayout(row);
    }
    usesFold_ = addExportFold(column, *this,
                              localized(std::string_view("Betroffene Verwendungen")) +
                                  QStringLiteral("  %1").arg(issue.uses.size()),
                              uses);
    usesFold_->setChecked(input_.focused);

    // Ends before the zone lines as well as the buttons. With this test and the one for empty uses
    // passed, offeredActions returns at least omit, so the grid is not empty.
    if (!ExportIssueResolution::resolvable(issue.requirement)) {
        return;
    }
    for (const ExportIssueSampleZone& zone : issue.sampleZones) {
        column.addWidget(verbatimLine(this, kCardCaption, QFont::Bold, false, zoneLine(zone, input_.addressLabel)));
    }
    auto* grid = new QGridLayout();
    grid->setVerticalSpacing(8);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    int cell = 0;
    for (const ExportIssueAction action : offeredActions(issue)) {
        // With no action selected the comparison is false for each button, and all of them show
        // the empty circle.
        const bool chosen = input_.selectedAction == action;
        QPushButton* button = smallButton(this, actionTitle(action));
        button->setCheckable(true);
        button->setChecked(chosen);
        // The mark is part of the text and shows the choice the card was built with; the click
        // handler does not move it.
        button->setText((chosen ? QStringLiteral("◉ ") : QStringLiteral("○ ")) + button->text());
        button->setStyleSheet(QStringLiteral("text-align: left;"));
        connect(button, &QPushButton::clicked, this, [this, action] {
            if (input_.onChoose) {
                input_.onChoose(action);
            }
        });
        // Fills two columns row by row: with mute, off and omit, the first two share row 0 and
        // omit goes to row 1, column 0.
        grid->addWidget(button, cell / 2, cell % 2);
        actions_.push_back(button);
        ++cell;
    }
    column.addLayout(grid);
}

// Searches the whole widget tree regardless of visibility, so labels inside a closed fold count
// too. Texts of buttons, pickers and the checkbox are not collected, as those widgets are not
// labels.
std::vector<QString> ExportIssueCard::shownTexts() const {
    std::vector<QString> texts;
    for (const QLabel* label : findChildren<QLabel*>()) {
        if (!label->text().isEmpty()) {
            texts.push_back(label->text());
        }
    }
    return texts;
}

void ExportIssueCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The half-pixel inset keeps the one-pixel outline inside the widget: at a width of 200 the
    // path runs from 0.5 to 199.5 and the pen covers 0 to 200.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCardRadius, kCardRadius);
    painter.fillPath(shape, StudioTheme::withOpacity(StudioTheme::raised(), 0.3));
    // The painter has no brush set, so drawPath adds just the outline and leaves the fill below it
    // as it is.
    if (input_.selectedAction) {
        painter.setPen(QPen(StudioTheme::accent(), 1));
        painter.drawPath(shape);
    }
}

} // namespace tessaro::app
