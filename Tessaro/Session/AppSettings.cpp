#include "Tessaro/Session/AppSettings.h"

#include "Services/AppLocalization.h"

#include <QLocale>
#include <QSettings>
#include <QThreadPool>
#include <QVariant>
#include <cmath>
#include <cstdint>
#include <map>
#include <mutex>
#include <utility>

namespace tessaro::app {

namespace {

// QSettings is reentrant, not thread-safe: every call makes its own object. Objects of one file share
// the process's cache of that file, so a value written through one is read through the next, on any
// thread.
QSettings settingsFile() {
    return QSettings(QStringLiteral("Tessaro"), QStringLiteral("Tessaro"));
}

QString keyText(std::string_view key) {
    return QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
}

} // namespace

// The process's writes of settings not yet stored, and the one thread that stores them in order. A
// write stays readable here until the file's cache holds it.
//
// Storing holds the settings file's lock while the disk confirms the write, and every QSettings object
// made meanwhile waits for that lock, on a busy disk for a second or more. So while a write is being
// stored, a key read before (or written) is answered from the value last seen here instead of the file.
class SettingsWrites {
public:
    // The writes of the process, shared by its instances of AppSettings while any of them lives.
    static std::shared_ptr<SettingsWrites> shared() {
        static std::mutex mutex;
        static std::weak_ptr<SettingsWrites> current;
        const std::lock_guard lock(mutex);
        std::shared_ptr<SettingsWrites> writes = current.lock();
        if (!writes) {
            writes = std::make_shared<SettingsWrites>();
            current = writes;
        }
        return writes;
    }

    SettingsWrites() { thread_.setMaxThreadCount(1); }
    ~SettingsWrites() { thread_.waitForDone(); }
    SettingsWrites(const SettingsWrites&) = delete;
    SettingsWrites& operator=(const SettingsWrites&) = delete;

    // The value last written under `key` while it is not stored yet (invalid for a removal), or, while any
    // write is being stored, the value last seen of a key read before; none when the file must answer.
    std::optional<QVariant> known(const QString& key) const {
        const std::lock_guard lock(mutex_);
        if (const auto found = pending_.find(key); found != pending_.end()) {
            return found->second.value;
        }
        if (storing_ > 0) {
            if (const auto known = seen_.find(key); known != seen_.end()) {
                return known->second;
            }
        }
        return std::nullopt;
    }

    // A count of the writes so far, taken before a read of the file.
    std::uint64_t writes() const {
        const std::lock_guard lock(mutex_);
        return written_;
    }

    // The value of `key` as read from the file, answered while a later write is being stored; kept only
    // when no write came between the count `before` and now, whose value would be newer than the read.
    void seen(const QString& key, const QVariant& value, std::uint64_t before) {
        const std::lock_guard lock(mutex_);
        if (written_ == before) {
            seen_[key] = value;
        }
    }

    void write(const QString& key, QVariant value) {
        std::uint64_t write = 0;
        {
            const std::lock_guard lock(mutex_);
            write = ++written_;
            pending_[key] = {value, write};
            seen_[key] = value;
            ++storing_;
        }
        thread_.start([this, key, value = std::move(value), write] {
            {
                QSettings file = settingsFile();
                if (value.isValid()) {
                    file.setValue(key, value);
                } else {
                    file.remove(key);
                }
                file.sync();
            }
            const std::lock_guard lock(mutex_);
            // A later write of the key waits for its own turn and stays readable until then.
            const auto found = pending_.find(key);
            if (found != pending_.end() && found->second.write == write) {
                pending_.erase(found);
            }
            --storing_;
        });
    }

private:
    struct Pending {
        QVariant value;
        std::uint64_t write = 0;
    };

    mutable std::mutex mutex_;
    std::map<QString, Pending> pending_;
    std::map<QString, QVariant> seen_; // every key read or written, as last seen
    std::uint64_t written_ = 0;
    int storing_ = 0; // writes started and not yet stored
    QThreadPool thread_;
};

AppSettings::AppSettings(QObject* parent) : QObject(parent), writes_(SettingsWrites::shared()) {
    registered_.emplace(std::string(AppLocalization::preferenceKey), "system");
}

AppSettings::~AppSettings() = default;

QVariant AppSettings::stored(std::string_view key) const {
    const QString name = keyText(key);
    if (std::optional<QVariant> written = writes_->known(name)) {
        return *std::move(written);
    }
    const std::uint64_t before = writes_->writes();
    QVariant value = settingsFile().value(name);
    writes_->seen(name, value, before);
    return value;
}

void AppSettings::store(std::string_view key, QVariant value) {
    writes_->write(keyText(key), std::move(value));
}

std::optional<std::string> AppSettings::text(std::string_view key) const {
    const QVariant value = stored(key);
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
    const QVariant value = stored(key);
    return value.typeId() == QMetaType::QByteArray ? value.toByteArray() : QByteArray();
}

void AppSettings::setData(std::string_view key, const QByteArray& value) {
    store(key, value);
}

void AppSettings::setText(std::string_view key, const QString& value) {
    store(key, value);
}

void AppSettings::remove(std::string_view key) {
    store(key, QVariant());
}

std::int64_t AppSettings::sampleMemoryInstalledGB() const {
    bool numeric = false;
    const qlonglong value = stored(sampleMemoryInstalledGBKey).toLongLong(&numeric);
    return numeric ? value : defaultInstalledGB;
}

double AppSettings::sampleMemoryReservedMB() const {
    bool numeric = false;
    const double value = stored(sampleMemoryReservedMBKey).toDouble(&numeric);
    return numeric && std::isfinite(value) ? value : defaultReservedMB;
}

void AppSettings::setSampleMemoryInstalledGB(std::int64_t gigabytes) {
    if (gigabytes == sampleMemoryInstalledGB()) {
        return;
    }
    store(sampleMemoryInstalledGBKey, static_cast<qlonglong>(gigabytes));
    Q_EMIT sampleMemoryChanged();
}

void AppSettings::setSampleMemoryReservedMB(double megabytes) {
    if (megabytes == sampleMemoryReservedMB()) {
        return;
    }
    store(sampleMemoryReservedMBKey, megabytes);
    Q_EMIT sampleMemoryChanged();
}

QString AppSettings::appLanguage() const {
    return QString::fromStdString(text(AppLocalization::preferenceKey).value_or("system"));
}

void AppSettings::setAppLanguage(const QString& code) {
    if (code == appLanguage()) {
        return;
    }
    store(AppLocalization::preferenceKey, code);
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
