/*
 * Resolves the stored language choice against the system's preferred languages and turns the
 * result into a Qt locale, so identifier and locale derive from the same settings.
 */
#include "Tessaro/Controllers/InterfaceLocale.h"

#include "Services/AppLanguage.h"

namespace tessaro::app {

QString interfaceLocaleIdentifier(const AppSettings& settings) {
    const std::vector<std::string> preferred = SettingsEnvironment(settings).preferredLanguages();
    const AppLanguage language = resolvedAppLanguage(settings.appLanguage().toStdString(), preferred);
    const std::string_view identifier = localeIdentifier(language);
    // The view is passed with its length because a string_view need not end in a null character.
    return QString::fromUtf8(identifier.data(), static_cast<qsizetype>(identifier.size()));
}

QLocale interfaceLocale(const AppSettings& settings) {
    return QLocale(interfaceLocaleIdentifier(settings));
}

} // namespace tessaro::app
