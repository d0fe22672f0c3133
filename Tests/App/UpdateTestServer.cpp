/*
 * Answers https requests on the loopback address from a table of prepared responses. The
 * constructor sets up TLS and starts listening; respond and redirectChain fill the table, and
 * serve reads each connection's request, notes its path in asked and looks up the answer at that
 * moment. A response goes out whole or byte by byte on a timer, and then the connection closes.
 * TrustedTestCertificate is the client's side: it swaps the process's default TLS configuration
 * for one that accepts the server's certificate.
 */
#include "Tests/App/UpdateTestServer.h"

#include <QSslKey>
#include <QSslSocket>
#include <QTimer>
#include <memory>
#include <stdexcept>

namespace tessaro::app::test {

namespace {

QByteArray reasonOf(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 302:
        return "Found";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

} // namespace

UpdateTestServer::UpdateTestServer(const tessaro::test::TestCertificate& certificate) {
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(QSslCertificate(QByteArray::fromStdString(certificate.certificatePEM)));
    // The key is read as an elliptic-curve key, so the certificate handed in must have been made
    // with one.
    configuration.setPrivateKey(QSslKey(QByteArray::fromStdString(certificate.privateKeyPEM), QSsl::Ec));
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    server_.setSslConfiguration(configuration);
    // Port 0 lets the system pick a free port; url() reads the number back from the server.
    if (!server_.listen(QHostAddress::LocalHost, 0)) {
        throw std::runtime_error("the update test server does not listen");
    }
    QObject::connect(&server_, &QTcpServer::pendingConnectionAvailable, &server_, [this] {
        // One signal may stand for several waiting connections, so the queue is emptied each time.
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            serve(static_cast<QSslSocket*>(socket));
        }
    });
}

QUrl UpdateTestServer::url(const QString& path) const {
    // The path is filled in last, so a percent sign in it is not taken for a place marker.
    return QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path));
}

void UpdateTestServer::respond(const QString& path, Response response) {
    routes_[path] = std::move(response);
}

// With path "/a" and count 2, "/a" leads to "/a/1", that to "/a/2", and "/a/2" gives the response.
// With count 0 the path itself answers.
void UpdateTestServer::redirectChain(const QString& path, int count, Response response) {
    QString from = path;
    for (int step = 1; step <= count; ++step) {
        const QString to = path + QStringLiteral("/%1").arg(step);
        respond(from, {302, {}, to.toUtf8(), std::nullopt});
        from = to;
    }
    respond(from, std::move(response));
}

void UpdateTestServer::serve(QSslSocket* socket) {
    // A request can arrive in several pieces; the buffer is shared with the handler and collects
    // them until the blank line that ends the headers.
    auto request = std::make_shared<QByteArray>();
    QObject::connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    QObject::connect(socket, &QSslSocket::readyRead, socket, [this, socket, request] {
        request->append(socket->readAll());
        if (!request->contains("\r\n\r\n")) {
            return;
        }
        // "GET /feed.json HTTP/1.1" splits into three parts, of which the second is the path; a
        // line with fewer than two parts counts as an empty path.
        const QList<QByteArray> line = request->left(request->indexOf("\r\n")).split(' ');
        const QString path = line.size() >= 2 ? QString::fromUtf8(line[1]) : QString();
        asked << path;
        const auto found = routes_.find(path);
        const Response response = found != routes_.end() ? found->second : Response{404, "missing", {}, {}};
        QByteArray head =
            "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonOf(response.status) +
            "\r\nContent-Length: " + QByteArray::number(response.announced.value_or(response.body.size())) +
            "\r\nConnection: close\r\n";
        if (!response.location.isEmpty()) {
            head += "Location: " + response.location + "\r\n";
        }
        if (response.trickle.count() == 0) {
            socket->write(head + "\r\n" + response.body);
            socket->disconnectFromHost();
            return;
        }
        socket->write(head + "\r\n");
        // Owned by the socket: it stops when the client hangs up.
        auto* timer = new QTimer(socket);
        auto sent = std::make_shared<qsizetype>(0);
        // The handler keeps its own copy of the body, since the response is local to the call that
        // starts the timer. A body of 3 bytes goes out on ticks 1 to 3, and tick 4 closes the
        // connection.
        QObject::connect(timer, &QTimer::timeout, socket, [socket, timer, sent, body = response.body] {
            if (*sent >= body.size()) {
                timer->stop();
                socket->disconnectFromHost();
                return;
            }
            socket->write(body.mid((*sent)++, 1));
        });
        timer->start(response.trickle);
    });
}

TrustedTestCertificate::TrustedTestCertificate(const tessaro::test::TestCertificate& certificate)
    : previous_(QSslConfiguration::defaultConfiguration()) {
    QSslConfiguration trusting = previous_;
    trusting.addCaCertificate(QSslCertificate(QByteArray::fromStdString(certificate.certificatePEM)));
    QSslConfiguration::setDefaultConfiguration(trusting);
}

TrustedTestCertificate::~TrustedTestCertificate() {
    // Puts back the whole configuration saved at construction, so objects whose lifetimes overlap
    // must end in reverse order.
    QSslConfiguration::setDefaultConfiguration(previous_);
}

} // namespace tessaro::app::test
