/*
 * Downloads one https address into memory or into a given device, under a byte limit, and reports
 * through one callback. The handlers connected to the reply share a Progress record; a handler
 * that objects marks it refused and aborts the reply, and the finished handler then decides
 * whether the fetch counts as complete.
 */
#include "Tessaro/Controllers/NetworkUpdateTransport.h"

#include <QIODevice>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <memory>

namespace tessaro::app {

namespace {

constexpr int kMaximumRedirects = 5;
// Qt applies this to a stretch without any transferred bytes, not to the whole download, so a slow
// but steady transfer may take longer.
constexpr int kTransferTimeoutMilliseconds = 60 * 1000;

bool isHttps(const QUrl& url) {
    return url.isValid() && url.scheme() == QStringLiteral("https") && !url.host().isEmpty();
}

} // namespace

NetworkUpdateTransport::NetworkUpdateTransport() {
    network_.setStrictTransportSecurityEnabled(true);
}

void NetworkUpdateTransport::fetch(const QUrl& url, qint64 maximumBytes, QIODevice* file,
                                   std::function<void(bool complete, QByteArray body)> done) {
    // In this case `done` runs before fetch() returns; callers must be ready for that.
    if (!isHttps(url)) {
        done(false, {});
        return;
    }
    QNetworkRequest request(url);
    // Under this policy Qt follows a redirect only after redirectAllowed() is emitted, which the
    // redirected handler below does for https targets.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(kMaximumRedirects);
    request.setTransferTimeout(kTransferTimeoutMilliseconds);
    QNetworkReply* reply = network_.get(request);
    struct Progress {
        qint64 received = 0;
        bool refused = false;
        QByteArray body;
    };
    auto progress = std::make_shared<Progress>();
    const auto refuse = [reply, progress] {
        // The flag is set before abort(), because abort() can emit finished at once and that
        // handler reads it.
        progress->refused = true;
        reply->abort();
    };
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply, refuse](const QUrl& target) {
        if (isHttps(target)) {
            Q_EMIT reply->redirectAllowed();
        } else {
            refuse();
        }
    });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, refuse, maximumBytes] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        // This only ends an oversized reply early. The header may be absent, so take() counts the
        // bytes that really arrive.
        if (length.isValid() && length.toLongLong() > maximumBytes) {
            refuse();
        }
    });
    const auto take = [reply, refuse, progress, maximumBytes, file] {
        if (progress->refused) {
            return;
        }
        const QByteArray piece = reply->readAll();
        // Compares with what is left of the limit: with 100 allowed and 90 received, a piece of 10
        // passes and one of 11 is refused before any of it is stored.
        if (piece.size() > maximumBytes - progress->received) {
            refuse();
            return;
        }
        progress->received += piece.size();
        if (file == nullptr) {
            progress->body.append(piece);
        } else if (file->write(piece) != piece.size()) {
            refuse();
        }
    };
    QObject::connect(reply, &QNetworkReply::readyRead, reply, take);
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, progress, take, done = std::move(done)] {
        reply->deleteLater();
        if (reply->error() == QNetworkReply::NoError) {
            // Picks up bytes still buffered in the reply. It has to run before `complete` is
            // worked out, since it can still refuse.
            take();
        }
        const bool complete =
            !progress->refused && reply->error() == QNetworkReply::NoError && isHttps(reply->url());
        // With a file the body is empty on success too. After a failure, pieces already written
        // stay in the file.
        done(complete, complete ? std::move(progress->body) : QByteArray());
    });
}

} // namespace tessaro::app
