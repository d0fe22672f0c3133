#pragma once

#include "Tests/Support/UpdatePackageFixture.h"

#include <QByteArray>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslServer>
#include <QStringList>
#include <QUrl>
#include <chrono>
#include <map>
#include <optional>

namespace tessaro::app::test {

// A small https server on 127.0.0.1 for the update tests: answers each path with the response set for it
// (404 for others), one request per connection, with a certificate made for it. Nothing in the program
// trusts that certificate; a test does so for its own process only, through TrustedTestCertificate.
class UpdateTestServer {
public:
    struct Response {
        int status = 200;
        QByteArray body;
        QByteArray location;             // a Location header when not empty
        std::optional<qint64> announced; // a Content-Length other than the body's (a connection cut short)
        // When not 0, the body goes out one byte at a time with this pause before each.
        std::chrono::milliseconds trickle{0};
    };

    explicit UpdateTestServer(const tessaro::test::TestCertificate& certificate);

    // "https://127.0.0.1:<port><path>".
    QUrl url(const QString& path) const;
    void respond(const QString& path, Response response);
    // A chain of `count` redirects from `path` ("<path>", "<path>/1" …) to a last answer of `response`.
    void redirectChain(const QString& path, int count, Response response);

    // The paths asked for, in order.
    QStringList asked;

private:
    void serve(class QSslSocket* socket);

    QSslServer server_;
    std::map<QString, Response> routes_;
};

// Adds the certificate to the trust store of this process's default TLS configuration while it lives.
class TrustedTestCertificate {
public:
    explicit TrustedTestCertificate(const tessaro::test::TestCertificate& certificate);
    ~TrustedTestCertificate();
    TrustedTestCertificate(const TrustedTestCertificate&) = delete;
    TrustedTestCertificate& operator=(const TrustedTestCertificate&) = delete;

private:
    QSslConfiguration previous_;
};

} // namespace tessaro::app::test
