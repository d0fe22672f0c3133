/*
 * Keeps one translator for Qt's own texts in step with the interface language: the constructor
 * loads it, a language change loads it again, and destruction takes it out of the application.
 */
#include "Tessaro/Shell/QtTranslations.h"

#include "Services/AppLocalization.h"
#include "Tessaro/Session/AppSettings.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>

namespace tessaro::app {

QtTranslations::QtTranslations(const AppSettings& settings) {
    load();
    QObject::connect(&settings, &AppSettings::appLanguageChanged, &translator_, [this] { load(); });
}

QtTranslations::~QtTranslations() {
    QCoreApplication::removeTranslator(&translator_);
}

void QtTranslations::load() {
    // Taken out first, so a language without a qtbase file leaves no translator installed rather
    // than the previous language's texts.
    QCoreApplication::removeTranslator(&translator_);
    const std::string_view identifier = localeIdentifier(AppLocalization::currentLanguage());
    const QLocale locale(QString::fromLatin1(identifier.data(), static_cast<qsizetype>(identifier.size())));
    if (translator_.load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(&translator_);
    }
}

} // namespace tessaro::app
