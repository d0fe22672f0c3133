#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace tessaro::app {

// The application's own information list, "Info.json", compiled into its resources.
namespace AppInfo {

// The resource path of the list.
inline constexpr const char* resourcePath = ":/Tessaro/Info.json";

// "CFBundleShortVersionString" when it is text, else "Entwicklung", between the marks that keep it
// left to right in any script (U+2066 … U+2069).
QString displayedVersion();
// "CFBundleVersion" when it is text, else "–".
QString buildNumber();
// "UpdateFeedURL" and "UpdatePublicKey", the update configuration, when they are text; absent otherwise.
std::optional<QString> updateFeedURL();
std::optional<QString> updatePublicKey();
// "UpdateAdditionalPublicKeys", the further keys updates may be signed with while a key is rotated:
// empty when missing, absent when it is not a list of texts (and then updates are not configured).
std::optional<QStringList> updateAdditionalPublicKeys();
// "TessaroUIReviewProject" when it is text: a project path whose folder holds the whole-set workspaces
// of a review build instead of the user's data folder. The shipped list has no such entry.
std::optional<QString> reviewProject();

} // namespace AppInfo

} // namespace tessaro::app
