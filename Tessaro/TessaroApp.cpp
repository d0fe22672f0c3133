/*
 * Brings up the Qt application, the services the window borrows and the window itself, then runs
 * the event loop. They are locals of one function, so the order of declaration decides their
 * lifetimes: the window goes first, then the updater, the exit registry, the translations, the
 * installed environment and the settings, and an application created here goes last. Moving a
 * declaration changes what its users can still reach while they are destroyed.
 */
#include "Tessaro/TessaroApp.h"

#include "Tessaro/Controllers/AppInfo.h"
#include "Tessaro/Controllers/AppSettings.h"
#include "Tessaro/Controllers/AppUpdater.h"
#include "Tessaro/Controllers/FeedUpdateLayer.h"
#include "Tessaro/Controllers/NetworkUpdateTransport.h"
#include "Tessaro/Controllers/QtTranslations.h"
#include "Tessaro/Controllers/WorkspaceExitRegistry.h"
#include "Tessaro/Views/StudioTheme.h"
#include "Tessaro/Views/WorkspaceWindow.h"

#include <QApplication>
#include <QSettings>
#include <QStandardPaths>
#include <memory>

namespace tessaro::app {

namespace {

// Puts the core's view of the settings in place for as long as it lives, and the earlier one back.
class InstalledEnvironment {
public:
    // The install call hands back the environment it replaces, which is kept for the destructor.
    explicit InstalledEnvironment(const AppSettings& settings)
        : previous_(installAppEnvironment(std::make_shared<SettingsEnvironment>(settings))) {}
    ~InstalledEnvironment() { installAppEnvironment(previous_); }
    // A copy would put the same earlier environment back a second time, when its own life ends.
    InstalledEnvironment(const InstalledEnvironment&) = delete;
    InstalledEnvironment& operator=(const InstalledEnvironment&) = delete;

private:
    std::shared_ptr<const AppEnvironment> previous_;
};

// Passed to the updater as a function, not as a finished layer. The QSettings store is named
// explicitly, so it does not depend on the application-wide names.
std::unique_ptr<AppUpdateLayer> makeUpdateLayer(const AppUpdateConfiguration& configuration) {
    return std::make_unique<FeedUpdateLayer>(
        configuration, std::make_unique<NetworkUpdateTransport>(), FeedUpdateLayer::runningInstallation(),
        std::make_unique<QSettings>(QStringLiteral("Tessaro"), QStringLiteral("Tessaro")));
}

} // namespace

// `argc` is a reference because QApplication keeps one and removes the arguments it handles
// itself; the window's list is copied afterwards and holds the rest.
int start(int& argc, char** argv) {
    std::unique_ptr<QApplication> owned;
    // An application that already exists is used as it is and not destroyed here.
    if (QApplication::instance() == nullptr) {
        owned = std::make_unique<QApplication>(argc, argv);
    }
    auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
    QCoreApplication::setOrganizationName(QStringLiteral("Tessaro"));
    QCoreApplication::setApplicationName(QStringLiteral("Tessaro"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Tessaro"));
    QGuiApplication::setDesktopFileName(QStringLiteral("tessaro"));
    QGuiApplication::setQuitOnLastWindowClosed(true);

    AppSettings settings;
    const InstalledEnvironment environment(settings);
    const QtTranslations qtTranslations(settings);
    WorkspaceExitRegistry exits;
    AppUpdater updater(exits, AppInfo::updateFeedURL(), AppInfo::updatePublicKey(),
                       AppInfo::updateAdditionalPublicKeys(), makeUpdateLayer);
    StudioTheme::useInstalledIconTheme();
    StudioTheme::apply(*application);
    QGuiApplication::setWindowIcon(StudioTheme::applicationIcon());

    const std::filesystem::path dataFolder =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString();
    WorkspaceWindow window(std::vector<std::string>(argv, argv + argc), settings, exits, dataFolder);
    // The updater is declared before the window and so outlives it, as attaching requires.
    window.attachUpdater(updater);
    window.show();
    return QApplication::exec();
}

} // namespace tessaro::app
