#pragma once

#include "Tessaro/Controllers/AppUpdateLayer.h"

#include <QNetworkAccessManager>

namespace tessaro::app {

// Fetches over https with Qt's network access: the server's certificate is verified by the system's
// trust store (no error is ever ignored), redirects are followed only to https addresses, and a reply
// is cut off as soon as it announces or brings more than the bytes allowed.
class NetworkUpdateTransport final : public AppUpdateTransport {
public:
    NetworkUpdateTransport();

    void fetch(const QUrl& url, qint64 maximumBytes, QIODevice* file,
               std::function<void(bool complete, QByteArray body)> done) override;

private:
    // Owns every reply, so that no answer outlives the transport.
    QNetworkAccessManager network_;
};

} // namespace tessaro::app
