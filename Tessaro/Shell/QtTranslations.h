#pragma once

#include <QTranslator>

namespace tessaro::app {

class AppSettings;

// Qt's own texts (the buttons and columns of its dialogs, standard shortcuts) in the language the window
// shows, from the translations the system has installed for Qt; without them Qt speaks English. Installed
// into the application while it lives and loaded again whenever the interface language changes. The
// settings must outlive it.
class QtTranslations {
public:
    explicit QtTranslations(const AppSettings& settings);
    ~QtTranslations();
    QtTranslations(const QtTranslations&) = delete;
    QtTranslations& operator=(const QtTranslations&) = delete;

private:
    void load();

    QTranslator translator_;
};

} // namespace tessaro::app
