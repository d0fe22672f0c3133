/*
 * Both other functions end in the std::string_view overload, the one place that looks up the
 * current language.
 */
#include "Tessaro/Common/LocalizedText.h"

#include "Services/AppLocalization.h"

namespace tessaro::app {

QString localized(std::string_view german) {
    return QString::fromStdString(AppLocalization::text(german, AppLocalization::currentLanguage()));
}

QString localizedInContext(std::string_view german, std::string_view context) {
    return localized(std::string_view(AppLocalization::contextualText(german, context)));
}

QString localized(const QString& german) {
    // The temporary std::string lives until the full expression ends, so the view stays valid
    // during the call.
    return localized(std::string_view(german.toStdString()));
}

} // namespace tessaro::app
