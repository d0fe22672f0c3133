/*
 * Starts the application and stays in the event loop until it ends. The locals of start build on
 * one another: the application comes first, then the settings, the environment and translations
 * that use them, the exit registry, the updater that is given it, and the window last. Destruction
 * runs the other way round, so what an object was given at construction is still there when it
 * goes; keep this order when adding one.
 */
#include "Tessaro/Shell/TessaroApp.h"

#include "Support/Bytes.h"
#include "Tessaro/Common/StudioTheme.h"
#include "Tessaro/Session/AppSettings.h"
#include "Tessaro/Session/WorkspaceExitRegistry.h"
#include "Tessaro/Shell/QtTranslations.h"
#include "Tessaro/Shell/WorkspaceWindow.h"
#include "Tessaro/Updates/AppInfo.h"
#include "Tessaro/Updates/AppUpdater.h"
#include "Tessaro/Updates/FeedUpdateLayer.h"
#include "Tessaro/Updates/NetworkUpdateTransport.h"

#include <QApplication>
#include <QSettings>
#include <QStandardPaths>
#include <memory>

namespace tessaro::app {

namespace {

// Puts the core's view of the settings in place for as long as it lives, and the earlier one back.
class InstalledEnvironment {
public:
    explicit InstalledEnvironment(const AppSettings& settings)
        : previous_(installAppEnvironment(std::make_shared<SettingsEnvironment>(settings))) {}
    // Runs before the settings it was built on are destroyed, because start declares the settings
    // first.
    ~InstalledEnvironment() { installAppEnvironment(previous_); }
    InstalledEnvironment(const InstalledEnvironment&) = delete;
    InstalledEnvironment& operator=(const InstalledEnvironment&) = delete;

private:
    std::shared_ptr<const AppEnvironment> previous_;
};

// Passed to the updater as a factory and called with the configuration; the layer receives
// ownership of its transport and its settings store.
std::unique_ptr<AppUpdateLayer> makeUpdateLayer(const AppUpdateConfiguration& configuration) {
    return std::make_unique<FeedUpdateLayer>(
        configuration, std::make_unique<NetworkUpdateTransport>(), FeedUpdateLayer::runningInstallation(),
        std::make_unique<QSettings>(QStringLiteral("Tessaro"), QStringLiteral("Tessaro")));
}

} // namespace

int start(int& argc, char** argv) {
    // The window gives freed memory back when idle; its allocator is told to keep little of it meanwhile.
    limitKeptFreeMemory();
    // Declared outside the condition so that it outlives the window; it stays empty when an
    // application already exists, which is then not destroyed here.
    std::unique_ptr<QApplication> owned;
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
    // Copied after the QApplication was made, which removes the options Qt itself understands from
    // argc and argv.
    WorkspaceWindow window(std::vector<std::string>(argv, argv + argc), settings, exits, dataFolder);
    window.attachUpdater(updater);
    window.show();
    return QApplication::exec();
}

} // namespace tessaro::app
