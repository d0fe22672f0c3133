#include "Tessaro/Session/AppSettings.h"

#include "Services/AppLocalization.h"

#include <QLocale>
#include <QSettings>
#include <QVariant>
#include <cmath>

namespace tessaro::app {

namespace {

// QSettings is reentrant, not thread-safe: every call makes its own object. Objects of one file share
// the process's cache of that file, so a value written through one is read through the next.
QSettings store() {
    return QSettings(QStringLiteral("Tessaro"), QStringLiteral("Tessaro"));
}

QString keyText(std::string_view key) {
    return QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
}

} // namespace

AppSettings::AppSettings(QObject* parent) : QObject(parent) {
    registered_.emplace(std::string(AppLocalization::preferenceKey), "system");
}

std::optional<std::string> AppSettings::text(std::string_view key) const {
    const QVariant value = store().value(keyText(key));
    if (value.isValid()) {
        if (value.typeId() != QMetaType::QString) {
            return std::nullopt;
        }
        return value.toString().toStdString();
    }
    if (const auto found = registered_.find(key); found != registered_.end()) {
        return found->second;
    }
    return std::nullopt;
}

QByteArray AppSettings::data(std::string_view key) const {
    const QVariant value = store().value(keyText(key));
    return value.typeId() == QMetaType::QByteArray ? value.toByteArray() : QByteArray();
}

void AppSettings::setData(std::string_view key, const QByteArray& value) {
    store().setValue(keyText(key), value);
}

void AppSettings::setText(std::string_view key, const QString& value) {
    store().setValue(keyText(key), value);
}

void AppSettings::remove(std::string_view key) {
    store().remove(keyText(key));
}

std::int64_t AppSettings::sampleMemoryInstalledGB() const {
    bool numeric = false;
    const qlonglong stored = store().value(keyText(sampleMemoryInstalledGBKey)).toLongLong(&numeric);
    return numeric ? stored : defaultInstalledGB;
}

double AppSettings::sampleMemoryReservedMB() const {
    bool numeric = false;
    const double stored = store().value(keyText(sampleMemoryReservedMBKey)).toDouble(&numeric);
    return numeric && std::isfinite(stored) ? stored : defaultReservedMB;
}

void AppSettings::setSampleMemoryInstalledGB(std::int64_t gigabytes) {
    if (gigabytes == sampleMemoryInstalledGB()) {
        return;
    }
    store().setValue(keyText(sampleMemoryInstalledGBKey), static_cast<qlonglong>(gigabytes));
    Q_EMIT sampleMemoryChanged();
}

void AppSettings::setSampleMemoryReservedMB(double megabytes) {
    if (megabytes == sampleMemoryReservedMB()) {
        return;
    }
    store().setValue(keyText(sampleMemoryReservedMBKey), megabytes);
    Q_EMIT sampleMemoryChanged();
}

QString AppSettings::appLanguage() const {
    return QString::fromStdString(text(AppLocalization::preferenceKey).value_or("system"));
}

void AppSettings::setAppLanguage(const QString& code) {
    if (code == appLanguage()) {
        return;
    }
    store().setValue(keyText(AppLocalization::preferenceKey), code);
    Q_EMIT appLanguageChanged();
}

std::optional<std::string> SettingsEnvironment::storedText(std::string_view key) const {
    return settings_.text(key);
}

std::vector<std::string> SettingsEnvironment::preferredLanguages() const {
    std::vector<std::string> languages;
    for (const QString& language : QLocale::system().uiLanguages()) {
        languages.push_back(language.toStdString());
    }
    return languages;
}

} // namespace tessaro::app
