/*
 * Answers questions about the application from the JSON list in its resources. Each query opens
 * and parses the list again, so nothing is cached and the order of calls does not matter. A list
 * that cannot be opened or is not a JSON object reads as empty, and every query then gives its
 * answer for a missing key.
 */
#include "Tessaro/Updates/AppInfo.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace tessaro::app::AppInfo {

namespace {

QJsonObject information() {
    QFile file(QString::fromLatin1(resourcePath));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QJsonDocument::fromJson(file.readAll()).object();
}

// A number such as 12 is not text and gives `otherwise`, while an empty text is returned as it is.
QString textValue(const char* key, const QString& otherwise) {
    const QJsonValue value = information().value(QLatin1String(key));
    return value.isString() ? value.toString() : otherwise;
}

std::optional<QString> optionalText(const char* key) {
    const QJsonValue value = information().value(QLatin1String(key));
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

} // namespace

QString displayedVersion() {
    return QChar(0x2066) + textValue("CFBundleShortVersionString", QStringLiteral("Entwicklung")) +
           QChar(0x2069);
}

QString buildNumber() {
    return textValue("CFBundleVersion", QString(QChar(0x2013)));
}

std::optional<QString> updateFeedURL() {
    return optionalText("UpdateFeedURL");
}

std::optional<QString> updatePublicKey() {
    return optionalText("UpdatePublicKey");
}

std::optional<QStringList> updateAdditionalPublicKeys() {
    const QJsonValue value = information().value(QLatin1String("UpdateAdditionalPublicKeys"));
    // Only a missing key is undefined; an explicit null goes on to the array check and gives no
    // value.
    if (value.isUndefined()) {
        return QStringList();
    }
    if (!value.isArray()) {
        return std::nullopt;
    }
    QStringList keys;
    for (const QJsonValue& key : value.toArray()) {
        // One wrong entry rejects the whole list: ["a", 5] gives no value, not ["a"].
        if (!key.isString()) {
            return std::nullopt;
        }
        keys << key.toString();
    }
    return keys;
}

std::optional<QString> reviewProject() {
    return optionalText("TessaroUIReviewProject");
}

} // namespace tessaro::app::AppInfo
