#include "Tessaro/Views/LibraryConflictView.h"

#include "Tessaro/Views/LocalizedText.h"
#include "Tessaro/Views/StudioTheme.h"

#include <QDialog>
#include <QLabel>
#include <QStringList>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tessaro::app {

LibraryConflictView::LibraryConflictView(QDialog& dialog, LibraryEditPreview preview, LibraryEditing& editing,
                                         WorkspacePresenter& presenter, TaskRunner& tasks)
    : LibrarySheet(dialog, editing, presenter, tasks), preview_(std::move(preview)) {
    build();
    start();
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
    dialog.setMinimumSize(kMinimumWidth, kMinimumHeight);
    dialog.resize(kWidth, kHeight);
    return view;
}

void LibraryConflictView::build() {
    setObjectName(QStringLiteral("libraryConflictView"));
    const bool deleting = preview_.request.mode == LibraryEditMode::remove;
    const QString title = deleting ? localized(std::string_view("Klang löschen und Platz freigeben"))
                                   : localized(std::string_view("Belegten Bibliotheksplatz ersetzen"));
    dialog_.setWindowTitle(title);
    QVBoxLayout* column = beginColumn(title, [this] { presenter_.cancelLibraryEdit(); });

    const std::optional<PCGObjectAddress> shownAddress =
        preview_.target ? preview_.target : preview_.request.physicalSource;
    // An unnamed sound shows its address alone rather than a dangling separator.
    QStringList subject{QString::fromStdString(preview_.sourceName),
                        shownAddress ? libraryAddressLabel(*shownAddress) : QString()};
    subject.removeAll(QString());
    subject_ = new QLabel(subject.join(QStringLiteral(" · ")), this);
    subject_->setFont(StudioTheme::font(14, QFont::DemiBold));
    column->addWidget(subject_);

    // The place and what now sits there, so that nobody overwrites a sound without seeing its name.
    replaced_ = new QLabel(this);
    replaced_->setWordWrap(true);
    replaced_->setFont(StudioTheme::font(13));
    const bool replacing = !deleting && preview_.target && preview_.replacedName;
    if (replacing) {
        const auto shownName = [](const std::string& name) {
            return name.empty() ? localized(std::string_view("Ohne Namen")) : QString::fromStdString(name);
        };
        replaced_->setText(localized(QStringLiteral("%1 ist belegt: „%2“ ersetzt dort „%3“.")
                                         .arg(libraryAddressLabel(*preview_.target), shownName(preview_.sourceName),
                                              shownName(*preview_.replacedName))));
    }
    replaced_->setVisible(replacing);
    column->addWidget(replaced_);

    warning_ = new QLabel(localized(std::string_view("Der Banktyp passt nicht zum Klang (HD-1/EXi). Bitte einen "
                                                     "passenden freien Platz verwenden.")),
                          this);
    warning_->setWordWrap(true);
    paintWarning(*warning_);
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
        QString detail;
        if (reference.slot) {
            detail = QString::fromStdString(reference.slot->listName) + QStringLiteral(" · Slot ") +
                     QString::number(reference.slot->position);
        } else if (reference.timbre) {
            detail = localized(QStringLiteral("Timbre %1").arg(*reference.timbre + 1));
        } else {
            detail = localized(std::string_view("Drum Track"));
        }
        addUse(*rows, *list, reference, detail, [this, reference] {
            presenter_.libraryReferenceJump(reference.owner, reference.timbre, reference.slot);
        });
    }
    rows->addStretch(1);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);
    addErrorAndProgress(*column, localized(std::string_view("Änderung wird gespeichert …")));

    auto* choices = new QVBoxLayout();
    choices->setSpacing(10);
    const auto addChoice = [this, choices](const QString& text, bool needsCompatible, LibraryConflictChoice choice) {
        auto* button = new QPushButton(text, this);
        connect(button, &QPushButton::clicked, this,
                [this, choice] { editing_.commitLibraryEdit(preview_, choice); });
        choices_.push_back(button);
        needsCompatible_.push_back(needsCompatible);
        choices->addWidget(button, 0, Qt::AlignLeft);
    };
    if (deleting) {
        // A used sound is deleted only with its uses switched off.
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

    auto* footer = new QLabel(localized(std::string_view(
                                  "Rückgängig stellt die gesamte Änderung wieder her. Quelldateien bleiben unverändert.")),
                              this);
    footer->setFont(StudioTheme::font(11));
    StudioTheme::useSecondaryText(footer);
    column->addWidget(footer);
}

void LibraryConflictView::refresh() {
    const bool busy = tasks_.loading();
    refreshCommon(busy);
    for (std::size_t choice = 0; choice < choices_.size(); ++choice) {
        choices_[choice]->setEnabled(!busy && (!needsCompatible_[choice] || preview_.compatible));
    }
}

} // namespace tessaro::app
