#include "Tessaro/Views/LibraryConflictView.h"

#include "Target/TargetUsageAddress.h"
#include "Tessaro/Views/BusyIndicator.h"
#include "Tessaro/Views/LocalizedText.h"
#include "Tessaro/Views/StudioTheme.h"
#include "Tessaro/Views/WorkspaceSheets.h"

#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tessaro::app {

namespace {

constexpr int kSheetMargin = 24;

void paintOrange(QLabel& label) {
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, StudioTheme::warning());
    label.setPalette(palette);
}

} // namespace

QString libraryAddressLabel(const PCGObjectAddress& address) {
    return QString::fromStdString(TargetUsageAddress::primary(address).label());
}

QString libraryUseLine(const LibraryReference& reference) {
    return libraryAddressLabel(reference.physicalOwner.value_or(reference.owner.address)) +
           QStringLiteral(" · ") + QString::fromStdString(reference.name);
}

LibraryConflictView::LibraryConflictView(QDialog& dialog, LibraryEditPreview preview, LibraryEditing& editing,
                                         WorkspacePresenter& presenter, TaskRunner& tasks)
    : QWidget(&dialog), dialog_(dialog), preview_(std::move(preview)), editing_(editing), presenter_(presenter),
      tasks_(tasks) {
    build();
    connect(&tasks_, &TaskRunner::loadingChanged, this, &LibraryConflictView::refresh);
    connect(&presenter_, &WorkspacePresenter::presentationChanged, this, &LibraryConflictView::refresh);
    dialog_.installEventFilter(this);
    refresh();
}

LibraryConflictView* LibraryConflictView::fill(QDialog& dialog, LibraryEditing& editing,
                                               WorkspacePresenter& presenter, TaskRunner& tasks) {
    const LibraryEditPreview* preview = editing.libraryEditPreview();
    if (preview == nullptr) {
        return nullptr;
    }
    auto* layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new LibraryConflictView(dialog, *preview, editing, presenter, tasks);
    layout->addWidget(view);
    dialog.setWindowTitle(view->title_->text());
    dialog.setMinimumSize(kMinimumWidth, kMinimumHeight);
    dialog.resize(kWidth, kHeight);
    return view;
}

void LibraryConflictView::build() {
    setObjectName(QStringLiteral("libraryConflictView"));
    const bool deleting = preview_.request.mode == LibraryEditMode::remove;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kSheetMargin, kSheetMargin, kSheetMargin, kSheetMargin);
    column->setSpacing(16);

    auto* header = new QHBoxLayout();
    title_ = new QLabel(deleting ? localized(std::string_view("Klang löschen und Platz freigeben"))
                                 : localized(std::string_view("Belegten Bibliotheksplatz ersetzen")),
                        this);
    title_->setFont(StudioTheme::font(20, QFont::Bold));
    cancel_ = new QPushButton(localized(std::string_view("Abbrechen")), this);
    header->addWidget(title_);
    header->addStretch(1);
    header->addWidget(cancel_);
    column->addLayout(header);
    connect(cancel_, &QPushButton::clicked, this, [this] { presenter_.cancelLibraryEdit(); });

    const std::optional<PCGObjectAddress> shownAddress =
        preview_.target ? preview_.target : preview_.request.physicalSource;
    subject_ = new QLabel(QString::fromStdString(preview_.sourceName) + QStringLiteral(" · ") +
                              (shownAddress ? libraryAddressLabel(*shownAddress) : QString()),
                          this);
    subject_->setFont(StudioTheme::font(14, QFont::DemiBold));
    column->addWidget(subject_);

    warning_ = new QLabel(localized(std::string_view(
                              "Der Banktyp passt nicht zum Klang (HD-1/EXi). Bitte einen passenden freien Platz verwenden.")),
                          this);
    warning_->setWordWrap(true);
    paintOrange(*warning_);
    warning_->setVisible(!preview_.compatible);
    column->addWidget(warning_);

    uses_ = new QLabel(localized(QStringLiteral("%1 Verwendungen gefunden. Überschreiben lässt die bisherigen "
                                                "Verwendungen den neuen Klang spielen. Die zweite Option schaltet "
                                                "Combi-Timbres und Drum Tracks aus und leert direkte "
                                                "Setlist-Verwendungen.")
                                     .arg(static_cast<qsizetype>(preview_.references.size()))),
                       this);
    uses_->setWordWrap(true);
    uses_->setFont(StudioTheme::font(12));
    StudioTheme::useSecondaryText(uses_);
    column->addWidget(uses_);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* list = new QWidget(scroll);
    auto* rows = new QVBoxLayout(list);
    rows->setSpacing(12);
    for (const LibraryReference& reference : preview_.references) {
        auto* row = new QHBoxLayout();
        auto* lines = new QVBoxLayout();
        lines->setSpacing(3);
        lines->addWidget(new QLabel(libraryUseLine(reference), list));
        QString detail;
        if (reference.slot) {
            detail = QString::fromStdString(reference.slot->listName) + QStringLiteral(" · Slot ") +
                     QString::number(reference.slot->position);
        } else if (reference.timbre) {
            detail = localized(QStringLiteral("Timbre %1").arg(*reference.timbre + 1));
        } else {
            detail = localized(std::string_view("Drum Track"));
        }
        auto* second = new QLabel(detail, list);
        second->setFont(StudioTheme::font(11));
        StudioTheme::useSecondaryText(second);
        details_.push_back(second);
        lines->addWidget(second);
        row->addLayout(lines);
        row->addStretch(1);
        auto* open = new QPushButton(localized(std::string_view("Öffnen")), list);
        connect(open, &QPushButton::clicked, this, [this, reference] {
            presenter_.libraryReferenceJump(reference.owner, reference.timbre, reference.slot);
        });
        opens_.push_back(open);
        row->addWidget(open);
        rows->addLayout(row);
    }
    rows->addStretch(1);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);

    error_ = new QLabel(this);
    error_->setWordWrap(true);
    error_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    paintOrange(*error_);
    column->addWidget(error_);

    progress_ = new QWidget(this);
    auto* progressRow = new QHBoxLayout(progress_);
    progressRow->setContentsMargins(0, 0, 0, 0);
    progressRow->addWidget(new BusyIndicator(progress_));
    progressRow->addWidget(new QLabel(localized(std::string_view("Änderung wird gespeichert …")), progress_));
    progressRow->addStretch(1);
    column->addWidget(progress_);

    auto* choices = new QVBoxLayout();
    choices->setSpacing(10);
    const auto addChoice = [this, choices](const QString& title, bool needsCompatible, LibraryConflictChoice choice) {
        auto* button = new QPushButton(title, this);
        connect(button, &QPushButton::clicked, this,
                [this, choice] { editing_.commitLibraryEdit(preview_, choice); });
        choices_.push_back(button);
        needsCompatible_.push_back(needsCompatible);
        choices->addWidget(button, 0, Qt::AlignLeft);
    };
    if (deleting) {
        if (preview_.references.empty()) {
            addChoice(localized(std::string_view("Löschen und freigeben")), true, LibraryConflictChoice::overwrite);
        }
        addChoice(localized(std::string_view("Verwendungen deaktivieren und löschen")), true,
                  LibraryConflictChoice::clearReferences);
    } else {
        addChoice(localized(std::string_view("Überschreiben · Verwendungen behalten")), true,
                  LibraryConflictChoice::overwrite);
        addChoice(localized(std::string_view("Verwendungen deaktivieren und überschreiben")), true,
                  LibraryConflictChoice::clearReferences);
        if (preview_.proposedFree) {
            addChoice(localized(QStringLiteral("Stattdessen freien Platz %1 verwenden")
                                    .arg(libraryAddressLabel(*preview_.proposedFree))),
                      false, LibraryConflictChoice::freeSlot);
        }
    }
    column->addLayout(choices);

    auto* footer = new QLabel(
        localized(std::string_view("Rückgängig stellt die gesamte Änderung wieder her. Quelldateien bleiben unverändert.")),
        this);
    footer->setFont(StudioTheme::font(11));
    StudioTheme::useSecondaryText(footer);
    column->addWidget(footer);
}

void LibraryConflictView::refresh() {
    const bool busy = tasks_.loading();
    const std::optional<QString>& error = presenter_.libraryEditError();
    error_->setVisible(error.has_value());
    error_->setText(error.value_or(QString()));
    progress_->setVisible(busy);
    cancel_->setEnabled(!busy);
    for (std::size_t choice = 0; choice < choices_.size(); ++choice) {
        choices_[choice]->setEnabled(!busy && (!needsCompatible_[choice] || preview_.compatible));
    }
    for (QPushButton* open : opens_) {
        open->setEnabled(!busy);
    }
}

bool LibraryConflictView::eventFilter(QObject* watched, QEvent* event) {
    const bool dismissal = event->type() == QEvent::KeyPress || event->type() == QEvent::Close;
    if (watched == &dialog_ && dismissal && tasks_.loading() && refuseSheetDismissal(*event)) {
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tessaro::app
