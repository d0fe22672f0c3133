#include "Tessaro/Views/LanguagePicker.h"

#include "Services/AppLanguage.h"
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
    list_->setAccessibleName(QStringLiteral("Language"));
    list_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    list_->setMinimumHeight(28);
    column->addWidget(list_);
    setAccessibleName(QStringLiteral("Language"));

    connect(list_, &QComboBox::activated, this,
            [this](int index) { Q_EMIT languageChosen(list_->itemData(index).toString()); });
}

void LanguagePicker::setSelection(const QString& code) {
    const int index = list_->findData(code);
    list_->setCurrentIndex(index >= 0 ? index : 0);
}

QString LanguagePicker::selection() const {
    return list_->currentData().toString();
}

} // namespace tessaro::app
