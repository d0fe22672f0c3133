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
    name_->setFont(StudioTheme::font(22, QFont::DemiBold));
    column()->addWidget(name_);
    StudioTheme::useSecondaryText(slot_);
    StudioTheme::useSecondaryText(file_);
    column()->addWidget(slot_);
    column()->addWidget(file_);
    column()->addWidget(rows_, 1);
    connect(back_, &QPushButton::clicked, &details_, &SoundDetails::goBackFromDetail);
    connect(&details_, &SoundDetails::detailChanged, this, &SoundDetailPage::refresh);
    retranslate();
}

void SoundDetailPage::retranslate() {
    back_->setText(localized(std::string_view("Zurück")));
    refresh();
}

void SoundDetailPage::refresh() {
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
    file_->setText(QString::fromStdString(detail->url.filename().string()));
    for (const QString& line : detail->lines) {
        rows_->addItem(localized(line));
    }
    for (const DetailTimbre& timbre : detail->timbres) {
        rows_->addItem(QStringLiteral("%1 · %2 · %3")
                           .arg(timbre.id + 1, 2, 10, QLatin1Char('0'))
                           .arg(bankLabel(timbre.address.bankID, timbre.address.kind) +
                                QStringLiteral(" %1").arg(timbre.address.index, 3, 10, QLatin1Char('0')))
                           .arg(localized(timbre.name)));
    }
}

} // namespace tessaro::app
