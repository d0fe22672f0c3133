#pragma once

#include "Tessaro/Controllers/AppSettings.h"

#include <QLocale>
#include <QString>

namespace tessaro::app {

// The locale identifier of the interface language that the stored choice resolves to against the
// system's preferred languages ("sr-Latn-ME" for Montenegrin).
QString interfaceLocaleIdentifier(const AppSettings& settings);
// The locale the window and its dialogs format with.
QLocale interfaceLocale(const AppSettings& settings);

} // namespace tessaro::app
