/*
 * Carries out one https download at a time as a chain of requests. fetch() sends the first, the
 * reply's signals pass arriving bytes to take(), and answered() judges the end, either asking
 * again for a redirect or reporting through finish(). Timers and size checks cut a reply short
 * through refuse(), whose abort ends the reply, so refusals leave through answered() too. Body,
 * byte count and refusal belong to one request; the visited addresses and the deadline span the
 * chain.
 */
#include "Tessaro/Updates/NetworkUpdateTransport.h"

#include <QIODevice>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <utility>

namespace tessaro::app {

namespace {

using Outcome = AppUpdateFetch::Outcome;

// An address carrying a user name or password is turned down too, for the first request and for
// redirects alike.
bool isHttps(const QUrl& url) {
    return url.isValid() && url.scheme() == QStringLiteral("https") && !url.host().isEmpty() &&
           url.userInfo().isEmpty();
}

// The HTTP status of the reply's answer; 0 before or without one.
int statusOf(const QNetworkReply& reply) {
    return reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

bool isSuccess(int status) {
    return status >= 200 && status < 300;
}

bool isRedirect(int status) {
    return status >= 300 && status < 400;
}

} // namespace

NetworkUpdateTransport::NetworkUpdateTransport() {
    network_.setStrictTransportSecurityEnabled(true);
    stall_.setSingleShot(true);
    deadline_.setSingleShot(true);
    QObject::connect(&stall_, &QTimer::timeout, &stall_, [this] { stalledOut(); });
    QObject::connect(&deadline_, &QTimer::timeout, &deadline_, [this] {
        if (reply_ != nullptr) {
            refuse(*reply_, Outcome::deadlineExceeded);
        }
    });
}

NetworkUpdateTransport::~NetworkUpdateTransport() {
    // network_ is declared first and so destroyed last; a reply still connected then could call
    // into members that are already gone.
    cancel();
}

void NetworkUpdateTransport::fetch(AppUpdateRequest request, std::function<void(AppUpdateFetch)> done) {
    // A fetch still running is dropped without a call to its callback.
    cancel();
    request_ = std::move(request);
    done_ = std::move(done);
    asked_.clear();
    // Reported before a timer starts or a request goes out, so `done` runs inside this call.
    if (!isHttps(request_.url)) {
        finish(Outcome::unreachable, request_.url);
        return;
    }
    if (request_.deadline.count() > 0) {
        deadline_.start(request_.deadline);
    }
    ask(request_.url);
}

void NetworkUpdateTransport::cancel() {
    done_ = nullptr;
    stall_.stop();
    deadline_.stop();
    if (reply_ != nullptr) {
        // Disconnected first: the abort ends the reply, and that end is nobody's answer now.
        QObject::disconnect(reply_, nullptr, nullptr, nullptr);
        reply_->abort();
        reply_->deleteLater();
        reply_ = nullptr;
    }
}

void NetworkUpdateTransport::ask(const QUrl& url) {
    asked_.insert(url);
    // Fresh for each hop, while asked_ and the deadline carry on from fetch().
    received_ = 0;
    body_.clear();
    refusal_.reset();
    QNetworkRequest request(url);
    // Each redirect is looked at here: its scheme, whether it was asked before, and how many came.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* reply = network_.get(request);
    reply_ = reply;
    stall_.start(request_.stallLimit);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [this, reply] {
        stall_.start(request_.stallLimit);
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        // An answer that announces no length passes here and is held to the limit by the count in
        // take().
        if (isSuccess(statusOf(*reply)) && length.isValid() && length.toLongLong() > request_.maximumBytes) {
            refuse(*reply, Outcome::bodyTooLarge);
        }
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [this, reply] { take(*reply); });
    QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply] { answered(reply); });
}

void NetworkUpdateTransport::stalledOut() {
    if (reply_ != nullptr) {
        refuse(*reply_, statusOf(*reply_) == 0 ? Outcome::unreachable : Outcome::stalled);
    }
}

void NetworkUpdateTransport::refuse(QNetworkReply& reply, Outcome outcome) {
    // The first refusal stands. It is stored before the abort because abort() emits finished() at
    // once, and answered() reads it there.
    if (!refusal_) {
        refusal_ = outcome;
        reply.abort();
    }
}

void NetworkUpdateTransport::take(QNetworkReply& reply) {
    // An aborted reply is closed: reading it would only complain on standard error.
    if (refusal_ || !reply.isOpen()) {
        return;
    }
    stall_.start(request_.stallLimit);
    // The bodies of redirects and error pages are read and dropped.
    const QByteArray piece = reply.readAll();
    if (piece.isEmpty() || !isSuccess(statusOf(reply))) {
        return;
    }
    // Compared with what is left, so that no sum can overflow: with 100 allowed and 80 received,
    // 20 bytes fit and 21 are refused before any of them is stored.
    if (piece.size() > request_.maximumBytes - received_) {
        refuse(reply, Outcome::bodyTooLarge);
        return;
    }
    if (request_.file == nullptr) {
        body_.append(piece);
    } else if (request_.file->write(piece) != piece.size()) {
        refuse(reply, Outcome::notWritten);
        return;
    }
    received_ += piece.size();
    if (request_.progress) {
        request_.progress(received_);
    }
}

void NetworkUpdateTransport::answered(QNetworkReply* reply) {
    reply->deleteLater();
    if (reply_ == reply) {
        reply_ = nullptr;
    }
    const QUrl url = reply->url();
    const int status = statusOf(*reply);
    if (refusal_) {
        finish(*refusal_, url, status);
        return;
    }
    if (status == 0) {
        finish(Outcome::unreachable, url);
        return;
    }
    if (isRedirect(status)) {
        const QUrl location = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
        if (location.isEmpty()) {
            finish(Outcome::httpStatus, url, status);
            return;
        }
        const QUrl target = url.resolved(location);
        if (!isHttps(target)) {
            finish(Outcome::insecureRedirect, url, status);
        } else if (asked_.contains(target)) {
            finish(Outcome::redirectLoop, url, status);
        } else if (asked_.size() > maximumRedirects) {
            // asked_ also holds the first address: after five followed redirects it has six
            // entries, and 6 > 5 ends the chain at the sixth.
            finish(Outcome::tooManyRedirects, url, status);
        } else {
            ask(target);
        }
        return;
    }
    if (!isSuccess(status)) {
        finish(Outcome::httpStatus, url, status);
        return;
    }
    // Picks up bytes that had no readyRead of their own. Aborting a finished reply emits nothing,
    // so a refusal made in here has to be checked right after.
    take(*reply);
    if (refusal_) {
        finish(*refusal_, url, status);
        return;
    }
    // An answer cut off after its status (the connection closed, the time ran out) is a short body.
    const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
    // One sign is enough: 900 bytes of an expected 1000 are a short body even without a network
    // error. An expectedBytes of zero switches that comparison off.
    const bool short_ = reply->error() != QNetworkReply::NoError ||
                        (announced.isValid() && received_ < announced.toLongLong()) ||
                        (request_.expectedBytes > 0 && received_ < request_.expectedBytes);
    finish(short_ ? Outcome::shortBody : Outcome::complete, url, status);
}

void NetworkUpdateTransport::finish(Outcome outcome, const QUrl& url, int status) {
    stall_.stop();
    deadline_.stop();
    AppUpdateFetch result;
    result.outcome = outcome;
    // Read before request_ is cleared below, because fetch() may pass request_.url itself as
    // `url`.
    result.host = url.host();
    result.status = status;
    if (outcome == Outcome::complete) {
        result.body = std::exchange(body_, QByteArray());
    }
    body_.clear();
    request_ = AppUpdateRequest();
    // Taken out of done_ and called last, with the state already reset, so that the callback may
    // start the next fetch.
    if (const std::function<void(AppUpdateFetch)> done = std::exchange(done_, nullptr)) {
        done(std::move(result));
    }
}

} // namespace tessaro::app
