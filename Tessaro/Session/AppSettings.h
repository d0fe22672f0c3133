#pragma once

#include "Services/AppEnvironment.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro::app {

class SettingsWrites;

// The user defaults of the application, stored by QSettings("Tessaro", "Tessaro") (on Linux the file
// "$XDG_CONFIG_HOME/Tessaro/Tessaro.conf"). A read gives the stored value or, while nothing is stored,
// the registered default; registered defaults are never written. Every window of the process shares
// one instance, so that a language chosen in one window reaches all. Reads may come from any thread;
// writes and signals belong to the interface thread.
//
// A write reaches the file in the background, in the order written: storing a settings file waits for the
// disk to confirm it, which on a busy disk takes longer than the window may stand still. Every read of the
// process (through any instance) sees the value written at once; the last instance to go waits until
// every write is stored.
class AppSettings : public QObject {
    Q_OBJECT

public:
    // The path of the working project the user last activated.
    static constexpr std::string_view activeProjectKey = "activeKronosProject";
    // The remembered sources: a JSON array of source versions, most recently opened first.
    static constexpr std::string_view browserSourceHistoryKey = "browserSourceHistory";
    // The metadata fingerprints of the sources hidden from the remembered list, a sorted JSON array.
    static constexpr std::string_view hiddenBrowserSourcesKey = "hiddenBrowserSources.v1";
    // The EXs libraries installed on the user's instrument, with its name: InstalledKronosLibraries as JSON.
    static constexpr std::string_view installedEXsKey = "kronos.deviceProfile.installedEXs.v1";
    // The folder of the source file last chosen in the file dialog, where the next one starts.
    static constexpr std::string_view sourcePanelFolderKey = "sourcePanelFolder";
    // The instrument's sample memory: installed gigabytes, and megabytes (2^20 bytes) other loaded
    // libraries already take.
    static constexpr std::string_view sampleMemoryInstalledGBKey = "sampleMemory.installedGB";
    static constexpr std::string_view sampleMemoryReservedMBKey = "sampleMemory.reservedMB";
    static constexpr std::int64_t defaultInstalledGB = 3;
    static constexpr double defaultReservedMB = 0;

    // Registers the language default ("system" while no language is stored).
    explicit AppSettings(QObject* parent = nullptr);
    ~AppSettings() override;

    // The stored text under `key`, else the registered default; absent when neither exists or the
    // stored value is not text.
    std::optional<std::string> text(std::string_view key) const;
    // The stored bytes under `key`; empty when nothing is stored.
    QByteArray data(std::string_view key) const;
    void setData(std::string_view key, const QByteArray& value);
    // Stores `value` as text under `key`, read back by text().
    void setText(std::string_view key, const QString& value);
    // Removes what is stored under `key`; a read then gives the registered default again.
    void remove(std::string_view key);

    // The stored sample-memory figures; the defaults while nothing, or nothing numeric, is stored.
    std::int64_t sampleMemoryInstalledGB() const;
    double sampleMemoryReservedMB() const;
    // Store a sample-memory figure; a value equal to the one read now stores nothing and emits nothing.
    void setSampleMemoryInstalledGB(std::int64_t gigabytes);
    void setSampleMemoryReservedMB(double megabytes);

    // The interface language choice: "system" or the code of an AppLanguage.
    QString appLanguage() const;
    void setAppLanguage(const QString& code);

Q_SIGNALS:
    // Emitted after a new interface language was stored; views show their texts again.
    void appLanguageChanged();
    // Emitted after either sample-memory figure was stored; the memory header and every form showing the
    // figures read them again.
    void sampleMemoryChanged();

private:
    // What is stored under `key`, the writes not yet stored included; invalid when nothing is.
    QVariant stored(std::string_view key) const;
    // Stores `value` (invalid: removes the key).
    void store(std::string_view key, QVariant value);

    std::map<std::string, std::string, std::less<>> registered_;
    std::shared_ptr<SettingsWrites> writes_;
};

// Answers the core's questions about the platform from the application's settings and the system
// locale; safe from any thread. The settings object must outlive the environment.
class SettingsEnvironment final : public AppEnvironment {
public:
    explicit SettingsEnvironment(const AppSettings& settings) : settings_(settings) {}

    std::optional<std::string> storedText(std::string_view key) const override;
    std::vector<std::string> preferredLanguages() const override;

private:
    const AppSettings& settings_;
};

} // namespace tessaro::app
