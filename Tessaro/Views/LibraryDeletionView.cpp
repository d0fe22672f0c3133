#include "Tessaro/Views/LibraryDeletionView.h"

#include "Tessaro/Views/LocalizedText.h"
#include "Tessaro/Views/StudioTheme.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tessaro::app {

namespace {

const QColor kDeletionRed(0xFF, 0x45, 0x3A);

} // namespace

LibraryDeletionView::LibraryDeletionView(QDialog& dialog, LibraryDeletionPreview preview, LibraryEditing& editing,
                                         WorkspacePresenter& presenter, TaskRunner& tasks)
    : LibrarySheet(dialog, editing, presenter, tasks), preview_(std::move(preview)) {
    build();
    start();
}

LibraryDeletionView* LibraryDeletionView::fill(QDialog& dialog, LibraryEditing& editing,
                                               WorkspacePresenter& presenter, TaskRunner& tasks) {
    const LibraryDeletionPreview* preview = editing.libraryDeletionPreview();
    if (preview == nullptr) {
        return nullptr;
    }
    auto* layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new LibraryDeletionView(dialog, *preview, editing, presenter, tasks);
    layout->addWidget(view);
    dialog.setWindowTitle(localized(std::string_view("Ausgewählte Klänge löschen")));
    dialog.setFixedSize(kWidth, kHeight);
    return view;
}

void LibraryDeletionView::build() {
    setObjectName(QStringLiteral("libraryDeletionView"));
    QVBoxLayout* column = beginColumn(localized(std::string_view("Ausgewählte Klänge löschen")),
                                      [this] { presenter_.close(WorkspaceSheet::libraryDeletion); });

    const auto count = static_cast<qsizetype>(preview_.items.size());
    summary_ = new QLabel(localized(QStringLiteral("%1 Klänge werden durch freie Init-Plätze ersetzt. Andere "
                                                   "Programs bleiben erhalten. Rückgängig stellt die gesamte "
                                                   "Aktion wieder her.")
                                        .arg(count)),
                          this);
    summary_->setWordWrap(true);
    column->addWidget(summary_);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* list = new QWidget(scroll);
    auto* lines = new QVBoxLayout(list);
    lines->setSpacing(14);
    for (const LibraryDeletionItem& item : preview_.items) {
        auto* line = new QLabel(libraryAddressLabel(item.address) + QStringLiteral(" · ") +
                                    QString::fromStdString(item.name),
                                list);
        items_.push_back(line);
        lines->addWidget(line);
    }
    for (const std::string& issue : preview_.issues) {
        auto* line = new QLabel(localized(std::string_view(issue)), list);
        line->setWordWrap(true);
        paintWarning(*line);
        issues_.push_back(line);
        lines->addWidget(line);
    }
    if (!preview_.references.empty()) {
        lines->addWidget(StudioTheme::dividerLine(Qt::Horizontal, list));
        auto* heading = new QLabel(localized(std::string_view("Diese Verwendungen werden angepasst")), list);
        heading->setFont(StudioTheme::font(13, QFont::Bold));
        lines->addWidget(heading);
        auto* note = new QLabel(localized(std::string_view(
                                    "Betroffene Combi-Timbres werden auf Off gesetzt. Drum Tracks werden "
                                    "abgeschaltet; die verweisenden Programs bleiben erhalten. Direkte "
                                    "Setlist-Kacheln werden geleert.")),
                                list);
        note->setWordWrap(true);
        StudioTheme::useSecondaryText(note);
        lines->addWidget(note);
    }
    for (const LibraryReference& reference : preview_.references) {
        QString detail;
        if (reference.slot) {
            detail = localized(QStringLiteral("%1 · Platz %2")
                                   .arg(QString::fromStdString(reference.slot->listName))
                                   .arg(reference.slot->position));
        } else if (reference.timbre) {
            detail = localized(QStringLiteral("Timbre %1 → Off").arg(*reference.timbre + 1));
        } else {
            detail = localized(std::string_view("Drum Track → Aus"));
        }
        addUse(*lines, *list, reference, detail, [this, reference] {
            presenter_.jumpToLibraryReference(reference.owner, reference.timbre, reference.slot);
        });
    }
    lines->addStretch(1);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);

    addErrorAndProgress(*column, localized(std::string_view("Löschen und Verwendungen anpassen …")));

    auto* footer = new QHBoxLayout();
    auto* sources = new QLabel(localized(std::string_view("Quelldateien bleiben unverändert.")), this);
    sources->setFont(StudioTheme::font(11));
    StudioTheme::useSecondaryText(sources);
    footer->addWidget(sources);
    footer->addStretch(1);
    apply_ = new QPushButton(
        preview_.references.empty()
            ? localized(QStringLiteral("%1 Klänge löschen").arg(count))
            : localized(QStringLiteral("Verwendungen anpassen und %1 Klänge löschen").arg(count)),
        this);
    apply_->setObjectName(QStringLiteral("libraryDeletionApply"));
    // Withheld, it must not look like the red button that deletes.
    apply_->setStyleSheet(QStringLiteral("QPushButton:enabled { background: %1; color: white; border-color: %1; }"
                                         "QPushButton:disabled { color: %2; }")
                              .arg(kDeletionRed.name(), StudioTheme::secondaryText().name()));
    connect(apply_, &QPushButton::clicked, this, [this] { editing_.commitLibraryDeletion(preview_); });
    footer->addWidget(apply_);
    column->addLayout(footer);
}

void LibraryDeletionView::refresh() {
    const bool busy = tasks_.loading();
    refreshCommon(busy);
    // Listed issues would make the commit refuse the whole deletion: the user deselects those rows first.
    apply_->setEnabled(!busy && !preview_.items.empty() && preview_.issues.empty());
}

} // namespace tessaro::app
