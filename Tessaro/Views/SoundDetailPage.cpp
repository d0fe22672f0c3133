/*
 * Shows the sound detail held by SoundDetails: name, bank and number, file, and a list of its
 * lines and timbres. The page keeps no copy of the detail; each detailChanged runs refresh, which
 * empties the list and fills it again from the current one. The back button only calls
 * goBackFromDetail, and the page changes once the signal comes back. The constructor ends in
 * retranslate, which also does the first refresh.
 */
#include "Tessaro/Views/SoundDetailPage.h"

#include "Tessaro/Controllers/SlotLabels.h"
#include "Tessaro/Views/LocalizedText.h"
#include "Tessaro/Views/StudioTheme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

namespace tessaro::app {

SoundDetailPage::SoundDetailPage(SoundDetails& details, QWidget* parent)
    : StudioPanel(parent), details_(details), back_(new QPushButton(this)), name_(new QLabel(this)),
      slot_(new QLabel(this)), file_(new QLabel(this)), rows_(new QListWidget(this)) {
    setObjectName(QStringLiteral("soundDetailPage"));
    back_->setIcon(StudioTheme::symbol({"go-previous"}, QStyle::SP_ArrowLeft));
    auto* header = new QHBoxLayout();
    header->addWidget(back_);
    header->addStretch(1);
    column()->addLayout(header);
    auto* title = new QVBoxLayout();
    title->setSpacing(4);
    name_->setFont(StudioTheme::font(22, QFont::DemiBold));
    // Lets the user mark and copy the name; the file name below gets the same.
    name_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    title->addWidget(name_);
    // Bank and number in the accent colour, as on the tiles, and the file beside them.
    auto* place = new QHBoxLayout();
    place->setSpacing(12);
    slot_->setFont(StudioTheme::font(13, QFont::DemiBold));
    slot_->setStyleSheet(QStringLiteral("color: %1;").arg(StudioTheme::accent().name()));
    StudioTheme::useSecondaryText(file_);
    file_->setFont(StudioTheme::font(13));
    file_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    place->addWidget(slot_);
    place->addWidget(StudioTheme::dividerLine(Qt::Vertical, this));
    place->addWidget(file_);
    place->addStretch(1);
    title->addLayout(place);
    column()->addLayout(title);
    column()->addWidget(StudioTheme::dividerLine(Qt::Horizontal, this));
    // A read-only list as tall as its rows: the page ends below the last one instead of in an empty box.
    rows_->setSelectionMode(QAbstractItemView::NoSelection);
    rows_->setFocusPolicy(Qt::NoFocus);
    rows_->setFont(StudioTheme::font(13));
    // The alternate colour shows only because setAlternatingRowColors is switched on below.
    // HexArgb is needed for the opacity: the default form of name() leaves out the alpha channel
    // and would give a solid colour.
    rows_->setStyleSheet(
        QStringLiteral("QListWidget { border: none; background: transparent; }"
                       "QListWidget::item { padding: 7px 10px; border-radius: 6px; }"
                       "QListWidget::item:alternate { background: %1; }")
            .arg(StudioTheme::withOpacity(StudioTheme::raised(), 0.55).name(QColor::HexArgb)));
    rows_->setAlternatingRowColors(true);
    rows_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // These two work together: AdjustToContents makes the size hint follow the rows, and the
    // Maximum policy keeps the list from growing beyond that hint. The stretch added after it
    // takes the remaining height.
    rows_->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    rows_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    column()->addWidget(rows_);
    column()->addStretch(1);
    connect(back_, &QPushButton::clicked, &details_, &SoundDetails::goBackFromDetail);
    connect(&details_, &SoundDetails::detailChanged, this, &SoundDetailPage::refresh);
    // Must come after all widgets exist, since it fills them through refresh.
    retranslate();
}

void SoundDetailPage::retranslate() {
    back_->setText(localized(std::string_view("Zurück")));
    // The detail lines and timbre names are localized as they are added, so a new language means
    // building the rows again.
    refresh();
}

void SoundDetailPage::refresh() {
    // Cleared before the check, so rows of the previous sound disappear even when there is no
    // detail any more.
    rows_->clear();
    const std::optional<SoundDetail>& detail = details_.detail();
    if (!detail) {
        name_->clear();
        slot_->clear();
        file_->clear();
        return;
    }
    const PCGObjectAddress& address = detail->entry.address;
    name_->setText(QString::fromStdString(detail->entry.name));
    // Bank and number as the instrument writes them.
    slot_->setText(bankLabel(address.bankID, address.kind) +
                   QStringLiteral(" %1").arg(address.index, 3, 10, QLatin1Char('0')));
    // Only the last part of the path is shown, without the folders.
    file_->setText(QString::fromStdString(detail->url.filename().string()));
    for (const QString& line : detail->lines) {
        rows_->addItem(localized(line));
    }
    for (const DetailTimbre& timbre : detail->timbres) {
        // The timbre's id counts from 0 and is shown from 1 with two digits, while the slot number
        // is shown as stored with three: id 0 at index 7 begins with "01" and has "007" after the
        // bank. Without timbres no row is added.
        rows_->addItem(QStringLiteral("%1 · %2 · %3")
                           .arg(timbre.id + 1, 2, 10, QLatin1Char('0'))
                           .arg(bankLabel(timbre.address.bankID, timbre.address.kind) +
                                QStringLiteral(" %1").arg(timbre.address.index, 3, 10, QLatin1Char('0')))
                           .arg(localized(timbre.name)));
    }
}

} // namespace tessaro::app
