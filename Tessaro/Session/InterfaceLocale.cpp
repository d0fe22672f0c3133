/*
 * Resolves the stored language choice against the system's preferred languages on every call and
 * derives both locale and layout direction from it; nothing is cached, so the next call after
 * setAppLanguage follows the new choice.
 */
#include "Tessaro/Session/InterfaceLocale.h"

#include "Services/AppLanguage.h"

namespace tessaro::app {

namespace {

AppLanguage interfaceLanguage(const AppSettings& settings) {
    // The list is returned by value, so it outlives the temporary environment.
    const std::vector<std::string> preferred = SettingsEnvironment(settings).preferredLanguages();
    return resolvedAppLanguage(settings.appLanguage().toStdString(), preferred);
}

} // namespace

QString interfaceLocaleIdentifier(const AppSettings& settings) {
    const std::string_view identifier = localeIdentifier(interfaceLanguage(settings));
    // A string_view need not end in a null character, so its length is passed too.
    return QString::fromUtf8(identifier.data(), static_cast<qsizetype>(identifier.size()));
}

QLocale interfaceLocale(const AppSettings& settings) {
    return QLocale(interfaceLocaleIdentifier(settings));
}

Qt::LayoutDirection interfaceLayoutDirection(const AppSettings& settings) {
    return isRightToLeft(interfaceLanguage(settings)) ? Qt::RightToLeft : Qt::LeftToRight;
}

} // namespace tessaro::app
