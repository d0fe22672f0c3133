/*
 * Shows one waiting edit inside a dialog and turns button clicks into calls on
 * SecondaryLibraryEditing. fill() makes the sheet from a copy of the controller's preview, the
 * constructor builds the widgets once, and from then on refresh() shows, hides and enables them
 * when editStateChanged arrives. Choices go to apply() and Abbrechen goes to cancelPreview(); no
 * code here closes the dialog. While the controller is busy, an event filter on the dialog can
 * hold back key presses and close requests.
 */
#include "Tessaro/SecondaryLibrary/SecondaryConflictSheet.h"

#include "Tessaro/Common/BusyIndicator.h"
#include "Tessaro/Common/LocalizedText.h"
#include "Tessaro/Common/StudioTheme.h"
#include "Tessaro/Workspace/WorkspaceSheets.h"

#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tessaro::app {

namespace {

constexpr int kSecondarySheetPadding = 24;
constexpr int kMinimumUsesHeight = 100;

QLabel* captionLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setFont(StudioTheme::font(11));
    StudioTheme::useSecondaryText(label);
    return label;
}

} // namespace

QLabel* secondaryErrorLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // palette() hands out a const reference, so the colour is changed in a copy and set back.
    // WindowText is the role a QLabel draws its text with.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, StudioTheme::warning());
    label->setPalette(palette);
    return label;
}

SecondaryConflictSheet::SecondaryConflictSheet(QDialog& dialog, SecondaryLibraryPreview preview,
                                               SecondaryLibraryEditing& editing)
    : QWidget(&dialog), dialog_(dialog), preview_(std::move(preview)), editing_(editing) {
    // build() has to come first: refresh() uses error_, progress_ and cancel_, which are null
    // until then. The closing refresh() picks up the controller's present state, as no signal may
    // follow for it.
    build();
    connect(&editing_, &SecondaryLibraryEditing::editStateChanged, this, &SecondaryConflictSheet::refresh);
    dialog_.installEventFilter(this);
    refresh();
}

// The dialog must not have a layout yet, as a Qt widget takes only one. Qt parenting makes the
// dialog own the sheet, so the returned pointer is valid only as long as the dialog.
SecondaryConflictSheet* SecondaryConflictSheet::fill(QDialog& dialog, SecondaryLibraryEditing& editing) {
    if (!editing.preview()) {
        return nullptr;
    }
    auto* layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* sheet = new SecondaryConflictSheet(dialog, *editing.preview(), editing);
    layout->addWidget(sheet);
    dialog.setMinimumSize(kMinimumWidth, kMinimumHeight);
    dialog.resize(kWidth, kHeight);
    return sheet;
}

void SecondaryConflictSheet::build() {
    setObjectName(QStringLiteral("secondaryConflictSheet"));
    const bool deleting = preview_.request.mode == LibraryEditMode::remove;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kSecondarySheetPadding, kSecondarySheetPadding, kSecondarySheetPadding,
                               kSecondarySheetPadding);
    column->setSpacing(14);

    auto* header = new QHBoxLayout();
    title_ = new QLabel(deleting ? localized(std::string_view("Ressource löschen und Platz freigeben"))
                                 : localized(std::string_view("Belegten Bibliotheksplatz ersetzen")),
                        this);
    title_->setFont(StudioTheme::font(20, QFont::Bold));
    dialog_.setWindowTitle(title_->text());
    cancel_ = new QPushButton(localized(std::string_view("Abbrechen")), this);
    connect(cancel_, &QPushButton::clicked, this, [this] { editing_.cancelPreview(); });
    header->addWidget(title_);
    header->addStretch(1);
    header->addWidget(cancel_);
    column->addLayout(header);

    auto* name = new QLabel(QString::fromStdString(preview_.sourceName), this);
    name->setFont(StudioTheme::font(11));
    column->addWidget(name);

    const qsizetype count = static_cast<qsizetype>(preview_.references.size());
    uses_ = new QLabel(
        localized(
            editing_.inputs().kind == PCGSecondaryKind::waveSequence
                ? QStringLiteral("%1 Verwendungen gefunden. WaveSequence-Zonen werden deaktiviert.")
                      .arg(count)
                : QStringLiteral("%1 Verwendungen gefunden. Bei Drumkits werden alle OSC-Zonen der "
                                 "verwendenden HD-1-Programs deaktiviert; das Program kann dadurch stumm "
                                 "werden.")
                      .arg(count)),
        this);
    uses_->setWordWrap(true);
    uses_->setFont(StudioTheme::font(12));
    StudioTheme::useSecondaryText(uses_);
    column->addWidget(uses_);

    auto* scroll = new QScrollArea(this);
    // A resizable list follows the width of the viewport, which lets the captions wrap instead of
    // running off to the right.
    scroll->setWidgetResizable(true);
    scroll->setMinimumHeight(kMinimumUsesHeight);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* list = new QWidget(scroll);
    auto* rows = new QVBoxLayout(list);
    rows->setSpacing(10);
    for (const SecondaryLibraryUse& use : preview_.references) {
        auto* pair = new QVBoxLayout();
        pair->setSpacing(2);
        pair->addWidget(new QLabel(QString::fromStdString(use.name), list));
        pair->addWidget(captionLabel(localized(std::string_view(use.detail)), list));
        rows->addLayout(pair);
    }
    rows->addStretch(1);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);

    error_ = secondaryErrorLabel(this);
    error_->setObjectName(QStringLiteral("secondaryConflictError"));
    column->addWidget(error_);
    progress_ = new QWidget(this);
    auto* progressRow = new QHBoxLayout(progress_);
    progressRow->setContentsMargins(0, 0, 0, 0);
    progressRow->addWidget(new BusyIndicator(progress_));
    progressRow->addWidget(new QLabel(localized(std::string_view("Änderung wird gespeichert …")), progress_));
    progressRow->addStretch(1);
    column->addWidget(progress_);

    auto* choices = new QVBoxLayout();
    choices->setSpacing(8);
    // preview_ does not change after construction, so a click applies just what the sheet shows.
    // choices_ keeps the buttons for refresh() to lock, in the order of the calls below.
    const auto addChoice = [this, choices](const QString& title, LibraryConflictChoice choice) {
        auto* button = new QPushButton(title, this);
        connect(button, &QPushButton::clicked, this, [this, choice] { editing_.apply(preview_, choice); });
        choices_.push_back(button);
        choices->addWidget(button, 0, Qt::AlignLeft);
    };
    // Two questions decide the buttons: is this a deletion, and is the slot used? A deletion
    // without uses gets overwrite alone, and one with 2 uses gets clearReferences alone, so a used
    // resource cannot be deleted while its uses stay. A replacement with 2 uses and a proposed
    // free slot gets three: overwrite, clearReferences and freeSlot.
    const bool used = !preview_.references.empty();
    if (!deleting) {
        addChoice(localized(std::string_view("Überschreiben · Verwendungen behalten")),
                  LibraryConflictChoice::overwrite);
    } else if (!used) {
        addChoice(localized(std::string_view("Löschen und freigeben")), LibraryConflictChoice::overwrite);
    }
    if (used) {
        addChoice(deleting ? localized(std::string_view("Verwendungen deaktivieren und löschen"))
                           : localized(std::string_view("Verwendungen deaktivieren und überschreiben")),
                  LibraryConflictChoice::clearReferences);
        choices->addWidget(captionLabel(
            localized(std::string_view(
                "Dynamische Klangquellenwechsel müssen zuerst in Aufgaben und Lösungen geklärt werden.")),
            this));
    }
    if (!deleting && preview_.proposedFree) {
        const QString slot =
            QString::fromStdString(PCGSecondaryCatalogEntry{*preview_.proposedFree, {}}.addressLabel());
        addChoice(localized(QStringLiteral("Stattdessen freien Platz %1 verwenden").arg(slot)),
                  LibraryConflictChoice::freeSlot);
    }
    column->addLayout(choices);
    column->addWidget(
        captionLabel(localized(std::string_view("Rückgängig stellt die Änderung wieder her.")), this));
}

// A failed apply leaves busy false and an error set, so the message appears while the buttons work
// again and another choice can be made. A new run clears the error before it signals, so the
// progress row takes the place of the message.
void SecondaryConflictSheet::refresh() {
    const bool busy = editing_.busy();
    const std::optional<QString>& error = editing_.error();
    error_->setVisible(error.has_value());
    error_->setText(error ? localized(*error) : QString());
    progress_->setVisible(busy);
    cancel_->setEnabled(!busy);
    for (QPushButton* choice : choices_) {
        choice->setEnabled(!busy);
    }
}

bool SecondaryConflictSheet::eventFilter(QObject* watched, QEvent* event) {
    // Escape reaches a QDialog as a key press and closes it, so key presses are checked as well as
    // Close. refuseSheetDismissal() is handed the event itself and therefore comes last: it must
    // run only for this dialog and only during an edit. Returning true stops the event before the
    // dialog sees it.
    const bool dismissal = event->type() == QEvent::KeyPress || event->type() == QEvent::Close;
    if (watched == &dialog_ && dismissal && editing_.busy() && refuseSheetDismissal(*event)) {
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tessaro::app
