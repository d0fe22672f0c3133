/*
 * Fetches from a local HTTPS server and compares the outcome, status, host and body that come
 * back. The fixture trusts that server's certificate, and its blocking fetch() turns the callback
 * into a return value, so a test scripts responses by path first and asks afterwards. Tests that
 * need a deadline, a cancellation or an untrusted certificate call the transport directly. A Qt
 * message collector shows that fetches given up on stay quiet.
 */
#include "Tessaro/Updates/NetworkUpdateTransport.h"
#include "Tests/App/AppTestSupport.h"
#include "Tests/App/UpdateTestServer.h"

#include <QBuffer>
#include <gtest/gtest.h>

namespace tessaro::app {
namespace {

using test::UpdateTestServer;
using Outcome = AppUpdateFetch::Outcome;

// One certificate for every server of the suite: making a key takes a moment.
const tessaro::test::TestCertificate& certificate() {
    static const tessaro::test::TestCertificate made = tessaro::test::makeLocalhostCertificate();
    return made;
}

class NetworkUpdateTransportTest : public ::testing::Test {
protected:
    // Members are built in this order and destroyed in reverse, so the trust is in place before
    // the server and transport exist and lasts until both are gone.
    test::TrustedTestCertificate trusted{certificate()};
    UpdateTestServer server{certificate()};
    NetworkUpdateTransport transport;

    // Fetches `path` of the server and waits for the answer.
    AppUpdateFetch fetch(const QString& path, qint64 maximumBytes = 1024, qint64 expectedBytes = 0,
                         QIODevice* file = nullptr, std::function<void(qint64)> progress = {}) {
        // The callback writes into this local, so the function waits before returning. Without an
        // answer the check fails by path, and a default AppUpdateFetch lets the caller's remaining
        // checks run.
        std::optional<AppUpdateFetch> answer;
        transport.fetch({server.url(path), maximumBytes, expectedBytes, file, std::move(progress)},
                        [&answer](AppUpdateFetch fetched) { answer = std::move(fetched); });
        EXPECT_TRUE(test::waitFor([&answer] { return answer.has_value(); })) << path.toStdString();
        return answer.value_or(AppUpdateFetch{});
    }
};

TEST_F(NetworkUpdateTransportTest, FollowsAFewHttpsRedirectsAndNamesTheHostOfEveryRefusal) {
    const UpdateTestServer::Response feed{200, "{\"feed\":1}", {}, std::nullopt};
    // The number is the count of redirects before the feed: /chain5 reaches it at /chain5/5, while
    // /chain6 would need a sixth hop to /chain6/6.
    for (int count = 2; count <= 7; ++count) {
        server.redirectChain(QStringLiteral("/chain%1").arg(count), count, feed);
    }
    // Two addresses pointing at each other and one pointing at itself must be reported as a loop,
    // not run on until they count as tooManyRedirects.
    server.respond(QStringLiteral("/loop"), {302, {}, "/loop/again", std::nullopt});
    server.respond(QStringLiteral("/loop/again"), {302, {}, "/loop", std::nullopt});
    server.respond(QStringLiteral("/self"), {302, {}, "/self", std::nullopt});
    server.respond(QStringLiteral("/plain"), {302, {}, "http://127.0.0.1/feed.json", std::nullopt});
    server.respond(QStringLiteral("/broken"), {500, "oops", {}, std::nullopt});
    // Ten bytes arrive where 100 are announced. The default expectedBytes of 0 makes no demand of
    // its own, so only the server's announcement can expose the gap.
    server.respond(QStringLiteral("/short"), {200, "0123456789", {}, 100});
    server.respond(QStringLiteral("/large"), {200, QByteArray(2048, 'x'), {}, std::nullopt});

    struct Case {
        QString path;
        Outcome outcome;
        int status;
    };
    // The status is the last one received, whatever the outcome: a refused redirect still carries
    // 302, a short or oversized body still 200. Success shows in the outcome only.
    const std::vector<Case> cases = {
        {QStringLiteral("/chain2"), Outcome::complete, 200},
        {QStringLiteral("/chain3"), Outcome::complete, 200},
        {QStringLiteral("/chain4"), Outcome::complete, 200},
        {QStringLiteral("/chain5"), Outcome::complete, 200},
        {QStringLiteral("/chain6"), Outcome::tooManyRedirects, 302},
        {QStringLiteral("/chain7"), Outcome::tooManyRedirects, 302},
        {QStringLiteral("/loop"), Outcome::redirectLoop, 302},
        {QStringLiteral("/self"), Outcome::redirectLoop, 302},
        {QStringLiteral("/plain"), Outcome::insecureRedirect, 302},
        {QStringLiteral("/missing"), Outcome::httpStatus, 404},
        {QStringLiteral("/broken"), Outcome::httpStatus, 500},
        {QStringLiteral("/short"), Outcome::shortBody, 200},
        {QStringLiteral("/large"), Outcome::bodyTooLarge, 200},
    };
    for (const Case& expected : cases) {
        SCOPED_TRACE(expected.path.toStdString());
        const AppUpdateFetch fetched = fetch(expected.path);
        EXPECT_EQ(fetched.outcome, expected.outcome);
        EXPECT_EQ(fetched.status, expected.status);
        EXPECT_EQ(fetched.host, QStringLiteral("127.0.0.1"));
        // Never an empty "complete": a body arrives whole, or the fetch fails.
        EXPECT_EQ(fetched.body,
                  expected.outcome == Outcome::complete ? QByteArray("{\"feed\":1}") : QByteArray());
    }
    // Five redirects are the most followed: the sixth is never asked for.
    EXPECT_FALSE(server.asked.contains(QStringLiteral("/chain6/6")));
    EXPECT_TRUE(server.asked.contains(QStringLiteral("/chain5/5")));
}

TEST_F(NetworkUpdateTransportTest, WritesAPackageIntoItsFileWithProgressAndStopsWhenCancelled) {
    // At 307200 bytes the package is far beyond the default maximum, so its size is passed
    // explicitly; a body of exactly the maximum is still accepted.
    const QByteArray package(300 * 1024, 'p');
    server.redirectChain(QStringLiteral("/package"), 2, {200, package, {}, std::nullopt});
    QBuffer file;
    file.open(QIODevice::WriteOnly);
    qint64 lastProgress = 0;
    const AppUpdateFetch fetched = fetch(QStringLiteral("/package"), package.size(), package.size(), &file,
                                         [&lastProgress](qint64 received) { lastProgress = received; });
    EXPECT_EQ(fetched.outcome, Outcome::complete);
    EXPECT_EQ(file.data(), package);
    EXPECT_EQ(lastProgress, package.size());
    // Fewer bytes than the feed announced is a short package, even when the server says nothing more.
    server.respond(QStringLiteral("/small"), {200, "abc", {}, std::nullopt});
    EXPECT_EQ(fetch(QStringLiteral("/small"), 10, 10).outcome, Outcome::shortBody);

    bool answered = false;
    transport.fetch({server.url(QStringLiteral("/package")), package.size(), package.size(), nullptr, {}},
                    [&answered](AppUpdateFetch) { answered = true; });
    // No event loop turn lies between fetch() and cancel(), so the request is dropped while still
    // under way; the 200 ms afterwards give a late callback the chance to show up.
    transport.cancel();
    QTest::qWait(200);
    EXPECT_FALSE(answered);
}

// Collects what Qt would print on standard error while it lives.
class QtMessages {
public:
    QtMessages() {
        collected().clear();
        // Qt takes a plain function pointer here, so the lambda cannot capture and writes to a
        // static list instead. The handler returned is kept for the destructor to put back.
        previous_ = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& message) { collected() << message; });
    }
    ~QtMessages() { qInstallMessageHandler(previous_); }
    QtMessages(const QtMessages&) = delete;
    QtMessages& operator=(const QtMessages&) = delete;

    static QStringList& collected() {
        static QStringList messages;
        return messages;
    }

private:
    QtMessageHandler previous_ = nullptr;
};

// A server that sends a byte now and then: a feed's deadline ends the fetch however steadily the bytes
// come, a pause past the stall limit ends any fetch, and neither leaves a word on standard error.
TEST_F(NetworkUpdateTransportTest, GivesUpATricklingOrStalledServerByNameAndQuietly) {
    using namespace std::chrono_literals;
    // 200 bytes at 40 ms apiece would take about 8 s. No pause comes near the 400 ms stall limit,
    // so only the 600 ms deadline can end this fetch.
    server.respond(QStringLiteral("/trickle"), {200, QByteArray(200, 'x'), {}, std::nullopt, 40ms});
    server.respond(QStringLiteral("/stall"), {200, QByteArray(2, 'x'), {}, std::nullopt, 5s});
    const QtMessages messages;
    struct Case {
        QString path;
        std::chrono::milliseconds deadline;
        std::chrono::milliseconds stallLimit;
        Outcome outcome;
    };
    // A deadline of 0 ms means none: /stall, with 5 s between its bytes, has to end by the stall
    // limit alone.
    const std::vector<Case> cases = {
        {QStringLiteral("/trickle"), 600ms, 400ms, Outcome::deadlineExceeded},
        {QStringLiteral("/stall"), 0ms, 400ms, Outcome::stalled},
    };
    for (const Case& expected : cases) {
        SCOPED_TRACE(expected.path.toStdString());
        std::optional<AppUpdateFetch> answer;
        AppUpdateRequest request{server.url(expected.path), 1024, 0, nullptr, {}};
        request.deadline = expected.deadline;
        request.stallLimit = expected.stallLimit;
        transport.fetch(std::move(request),
                        [&answer](AppUpdateFetch fetched) { answer = std::move(fetched); });
        ASSERT_TRUE(test::waitFor([&answer] { return answer.has_value(); }));
        EXPECT_EQ(answer->outcome, expected.outcome);
        EXPECT_EQ(answer->host, QStringLiteral("127.0.0.1"));
        EXPECT_TRUE(answer->body.isEmpty());
    }
    // Warnings from the ended connections could arrive after the answers, so the event loop runs a
    // little longer before the list is compared.
    QTest::qWait(100);
    EXPECT_EQ(QtMessages::collected(), QStringList());
}

// The test's own certificate is trusted in this process only through its default configuration; a
// server with a certificate nobody trusts is not reached, whatever it serves.
TEST(NetworkUpdateTransport, ReachesNoServerWhoseCertificateIsNotTrusted) {
    // A freshly made certificate, without the fixture's trust entry. The path has a valid
    // response, so the failure comes from the refused connection and not from a missing page.
    UpdateTestServer stranger(tessaro::test::makeLocalhostCertificate());
    stranger.respond(QStringLiteral("/feed.json"), {200, "{}", {}, std::nullopt});
    NetworkUpdateTransport transport;
    std::optional<AppUpdateFetch> answer;
    transport.fetch({stranger.url(QStringLiteral("/feed.json")), 1024, 0, nullptr, {}},
                    [&answer](AppUpdateFetch fetched) { answer = std::move(fetched); });
    ASSERT_TRUE(test::waitFor([&answer] { return answer.has_value(); }));
    EXPECT_EQ(answer->outcome, Outcome::unreachable);
    EXPECT_EQ(answer->host, QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(answer->body.isEmpty());
}

} // namespace
} // namespace tessaro::app
