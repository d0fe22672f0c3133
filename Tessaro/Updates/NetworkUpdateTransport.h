#pragma once

#include "Tessaro/Updates/AppUpdateLayer.h"

#include <QNetworkAccessManager>
#include <QPointer>
#include <QSet>
#include <QTimer>

class QNetworkReply;

namespace tessaro::app {

// Fetches over https with Qt's network access: the server's certificate is verified against the
// process's trust store (no error is ever ignored), at most maximumRedirects redirects are followed and
// only to https addresses, the final answer must carry a 2xx status, and a reply is cut off as soon as it
// announces or brings more than the bytes allowed, brings nothing for the request's stall limit, or the
// fetch outlasts its deadline.
class NetworkUpdateTransport final : public AppUpdateTransport {
public:
    // A feed or package behind a content network needs one or two; more is a misconfiguration.
    static constexpr int maximumRedirects = 5;

    NetworkUpdateTransport();
    ~NetworkUpdateTransport() override;

    void fetch(AppUpdateRequest request, std::function<void(AppUpdateFetch)> done) override;
    void cancel() override;

private:
    void ask(const QUrl& url);
    // Cuts the reply off; its end then reports `outcome`.
    void refuse(QNetworkReply& reply, AppUpdateFetch::Outcome outcome);
    // Takes what arrived of a 2xx answer into the file or the body, within the bytes allowed.
    void take(QNetworkReply& reply);
    void answered(QNetworkReply* reply);
    void finish(AppUpdateFetch::Outcome outcome, const QUrl& url, int status = 0);
    // The stall limit ran out: before an answer the server is unreachable, after one it stalled.
    void stalledOut();

    // Owns every reply, so that no answer outlives the transport.
    QNetworkAccessManager network_;
    AppUpdateRequest request_;
    std::function<void(AppUpdateFetch)> done_;
    QPointer<QNetworkReply> reply_;
    QSet<QUrl> asked_;
    qint64 received_ = 0;
    QByteArray body_;
    // Set when the reply was cut off here, so that its end reports that and not the abort.
    std::optional<AppUpdateFetch::Outcome> refusal_;
    // Restarted by every sign of life of the reply.
    QTimer stall_;
    // Runs from fetch() to its end, across redirects.
    QTimer deadline_;
};

} // namespace tessaro::app
