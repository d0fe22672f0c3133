#pragma once

#include "Tessaro/Session/AppSettings.h"

#include <QLocale>
#include <QString>

namespace tessaro::app {

// The locale identifier of the interface language that the stored choice resolves to against the
// system's preferred languages ("sr-Latn-ME" for Montenegrin).
QString interfaceLocaleIdentifier(const AppSettings& settings);
// The locale the window and its dialogs format with.
QLocale interfaceLocale(const AppSettings& settings);
// How the window and its dialogs lay out: mirrored for a language written right to left.
Qt::LayoutDirection interfaceLayoutDirection(const AppSettings& settings);

} // namespace tessaro::app
