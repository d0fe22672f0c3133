#include "Tessaro/Views/LanguagePicker.h"

#include "Services/AppLanguage.h"
#include "Tessaro/Views/LocalizedText.h"
#include "Tessaro/Views/StudioTheme.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tessaro::app {

namespace {

QString fromView(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

LanguagePicker::LanguagePicker(QWidget* parent) : QWidget(parent), list_(new QComboBox(this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(5);

    auto* label = new QWidget(this);
    auto* labelRow = new QHBoxLayout(label);
    labelRow->setContentsMargins(0, 0, 0, 0);
    labelRow->setSpacing(5);
    auto* globe = new QLabel(label);
    globe->setPixmap(
        StudioTheme::symbol({"preferences-desktop-locale", "applications-internet", "web-browser"},
                            QStyle::SP_DriveNetIcon)
            .pixmap(12, 12, QIcon::Disabled));
    auto* title = new QLabel(QStringLiteral("Language"), label);
    title->setFont(StudioTheme::font(11));
    StudioTheme::useSecondaryText(title);
    labelRow->addWidget(globe);
    labelRow->addWidget(title);
    labelRow->addStretch(1);
    column->addWidget(label);

    for (const AppLanguage language : allAppLanguages) {
        list_->addItem(fromView(nativeName(language)), fromView(toString(language)));
    }
    retranslate();
    list_->setAccessibleName(QStringLiteral("Language"));
    list_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    list_->setMinimumHeight(28);
    // The sidebar is narrow: the longest name ("Automatisch / System") fits only in a smaller face, and
    // the tooltip keeps the whole name at hand should a translation run longer.
    list_->setFont(StudioTheme::font(10));
    column->addWidget(list_);
    setAccessibleName(QStringLiteral("Language"));

    connect(list_, &QComboBox::activated, this,
            [this](int index) { Q_EMIT languageChosen(list_->itemData(index).toString()); });
}

void LanguagePicker::retranslate() {
    // Each language keeps its own name, so that a reader finds theirs; "system" is a word of the interface.
    list_->setItemText(0, localized(nativeName(AppLanguage::system)));
    list_->setToolTip(list_->currentText());
}

void LanguagePicker::setSelection(const QString& code) {
    const int index = list_->findData(code);
    list_->setCurrentIndex(index >= 0 ? index : 0);
    list_->setToolTip(list_->currentText());
}

QString LanguagePicker::selection() const {
    return list_->currentData().toString();
}

} // namespace tessaro::app
