/*
 * Shows whether the combi on display is a variant of its own or shared, which set-list slot it
 * stands in and how many slots use it, with a button that creates a further variant. The box keeps
 * no copy of this: each refresh reads the current detail and asks the editor controller again.
 * When the controller has nothing to offer, the box hides itself.
 */
#include "Tessaro/Editors/CombiVariantBox.h"

#include "Tessaro/Common/LocalizedText.h"
#include "Tessaro/Common/StudioTheme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tessaro::app {

namespace {

constexpr int kVariantRowGap = 18;
constexpr int kVariantLineGap = 5;
constexpr int kVariantSymbolSize = 16;
constexpr int kVariantPlaceSize = 13;
constexpr int kVariantCaptionSize = 12;

} // namespace

CombiVariantBox::CombiVariantBox(CombiEditorController& editor, SoundDetails& details, TaskRunner& tasks,
                                 QWidget* parent)
    : StudioPanel(parent), editor_(editor), details_(details), tasks_(tasks), icon_(new QLabel(this)),
      title_(StudioTheme::headlineLabel(this)), place_(new QLabel(this)),
      usage_(StudioTheme::secondaryLabel(this, kVariantCaptionSize)), create_(new QPushButton(this)) {
    auto* row = new QHBoxLayout();
    row->setSpacing(kVariantRowGap);
    auto* lines = new QVBoxLayout();
    lines->setSpacing(kVariantLineGap);
    auto* heading = new QHBoxLayout();
    heading->setSpacing(6);
    heading->addWidget(icon_);
    heading->addWidget(title_);
    heading->addStretch(1);
    lines->addLayout(heading);
    place_->setFont(StudioTheme::font(kVariantPlaceSize, QFont::Medium));
    // Set-list and slot names are the user's own: shown as they are, never as markup.
    place_->setTextFormat(Qt::PlainText);
    lines->addWidget(place_);
    lines->addWidget(usage_);
    // The texts take the spare width, so the button keeps its natural size at the right edge.
    row->addLayout(lines, 1);
    row->addWidget(create_, 0, Qt::AlignVCenter);
    column()->addLayout(row);

    connect(create_, &QPushButton::clicked, this, [this] {
        // The detail is read at the moment of the click, so the variant is made for the sound then
        // on display; without one the click does nothing.
        if (const std::optional<SoundDetail>& detail = details_.detail()) {
            editor_.createCombiVariant(*detail);
        }
    });
    // The controller announces every change of the detail, the project and the busy flag.
    connect(&editor_, &CombiEditorController::changed, this, &CombiVariantBox::refresh);
    // The button depends on the loading state, so a change of it must refresh the box too.
    connect(&tasks_, &TaskRunner::loadingChanged, this, &CombiVariantBox::refresh);
    // Fills texts and visibility for the first time, and so comes after the widgets and layouts
    // exist.
    retranslate();
}

void CombiVariantBox::retranslate() {
    // Every text is built in refresh(), so a change of language needs nothing more.
    refresh();
}

void CombiVariantBox::refresh() {
    const std::optional<SoundDetail>& detail = details_.detail();
    const std::optional<CombiVariantControls> controls =
        detail ? editor_.combiVariantControls(*detail) : std::nullopt;
    // Set before the early return, so that losing the controls hides the box instead of leaving
    // old texts on display.
    setVisible(controls.has_value());
    if (!controls) {
        return;
    }
    icon_->setPixmap(StudioTheme::ownSymbol(controls->ownVariant ? "Variant" : "Link")
                         .pixmap(kVariantSymbolSize, kVariantSymbolSize));
    title_->setText(controls->ownVariant ? localized(std::string_view("Eigene Combi-Variante"))
                                         : localized(std::string_view("Gemeinsame Combi")));
    // Both names go into one arg() call, which fills the markers in a single step. With chained
    // calls, a set list named "Live %2" would have its own "%2" replaced by the slot name.
    place_->setText(QStringLiteral("%1 \u00B7 %2")
                        .arg(QString::fromStdString(controls->place.setlistName),
                             QString::fromStdString(controls->place.slot.name)));
    usage_->setText(localized(QStringLiteral("%1 Slots verwenden diese Fassung. Eine neue Variante übernimmt die "
                                             "gespeicherten Timbre-Werte und wird nur diesem Slot zugeordnet.")
                                  .arg(controls->usage)));
    create_->setText(controls->ownVariant ? localized(std::string_view("Weitere Variante für diesen Slot"))
                                          : localized(std::string_view("Eigene Variante für diesen Slot")));
    create_->setEnabled(!tasks_.loading());
}

} // namespace tessaro::app
