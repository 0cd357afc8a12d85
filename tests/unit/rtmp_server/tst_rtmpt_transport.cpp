// The tunnel client against a scripted HTTP server on loopback: the requests it makes (paths, sequence
// numbers, coalesced sends), polling that follows the server's hint in virtual time, and how a failed
// exchange is reported before and after the tunnel is up.

#include "EventLoop.h"
#include "raw_client.h"

#include "platform/VirtualClock.h"
#include "rtmp/rtmpt/RtmptTransport.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using namespace rtmp;
using test::waitFor;

namespace {

// Answers each parsed request with what `script` returns; an empty answer means "say nothing".
class FakeHttpServer : public QObject {
public:
    std::function<QByteArray(const RtmptRequest&, int index)> script;
    QList<RtmptRequest> requests;
    QList<QByteArray> paths;
    int connections = 0;
    bool closeAfterAnswer = false; // end the connection after every answer
    bool abortOnRequest = false;   // end the connection instead of answering

    FakeHttpServer() {
        server.listen(QHostAddress::LocalHost, 0);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = server.nextPendingConnection()) {
                ++connections;
                auto parser = std::make_shared<RtmptRequestParser>();
                connect(s, &QTcpSocket::readyRead, s, [this, s, parser] {
                    parser->feed(s->readAll());
                    while (parser->hasRequest()) {
                        RtmptRequest r = parser->takeRequest();
                        requests << r;
                        paths << r.http.target;
                        if (abortOnRequest) {
                            s->abort();
                            return;
                        }
                        const QByteArray answer = script ? script(r, int(requests.size()) - 1) : QByteArray();
                        if (!answer.isEmpty()) s->write(answer);
                        if (closeAfterAnswer) s->disconnectFromHost();
                    }
                });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    quint16 port() const { return server.serverPort(); }
    Endpoint endpoint() const {
        Endpoint e;
        e.scheme = QStringLiteral("rtmpt");
        e.host = QStringLiteral("127.0.0.1");
        e.port = port();
        return e;
    }
    QTcpServer server;
};

QByteArray ok(const QByteArray& body) {
    return rtmpt::formatResponse(200, body, true);
}

} // namespace

class TestRtmptTransport : public QObject {
    Q_OBJECT
private slots:
    void exchangesFollowTheProtocol();
    void pollingFollowsTheHint();
    void failures_data();
    void failures();
    void keepAliveEndingIsNotAnError();
    void closePostsClose();
};

void TestRtmptTransport::exchangesFollowTheProtocol() {
    platform::VirtualClock clock;
    FakeHttpServer http;
    http.script = [](const RtmptRequest& r, int i) -> QByteArray {
        if (r.command == RtmptCommand::Open) return ok("sess42\n");
        if (i == 1)
            return ok("\x01"
                      "xy");
        return ok("\x05");
    };
    RtmptTransport t;
    QSignalSpy connected(&t, &Transport::connected);
    QList<QByteArray> received;
    connect(&t, &Transport::bytesReceived, this, [&](const QByteArray& b) { received << b; });
    t.open(http.endpoint());
    QVERIFY(waitFor([&] { return connected.count() == 1; }));
    QCOMPARE(t.sessionId(), QByteArray("sess42"));
    QVERIFY(t.isConnected());

    // Two writes in one turn of the event loop go out in one send.
    t.write("A");
    t.write("B");
    QVERIFY(waitFor([&] { return http.requests.size() == 3; }));
    QCOMPARE(http.paths, (QList<QByteArray>{"/open/1", "/send/sess42/0", "/idle/sess42/1"}));
    QCOMPARE(http.requests[0].body, QByteArray(1, '\0'));
    QCOMPARE(http.requests[1].body, QByteArray("AB"));
    QCOMPARE(http.requests[1].contentType, QByteArray("application/x-fcs"));
    QCOMPARE(http.requests[1].http.header("host"),
             QByteArray("127.0.0.1:") + QByteArray::number(http.port()));
    QCOMPARE(received, QList<QByteArray>{"xy"}); // the hint byte is not RTMP data
    QCOMPARE(http.connections, 1);               // one keep-alive connection for everything
}

void TestRtmptTransport::pollingFollowsTheHint() {
    platform::VirtualClock clock;
    FakeHttpServer http;
    const QList<char> hints{'\x05', '\x21', '\x01'};
    http.script = [&](const RtmptRequest& r, int i) -> QByteArray {
        if (r.command == RtmptCommand::Open) return ok("s\n");
        return ok(QByteArray(1, hints.value(i - 1, '\x01')));
    };
    RtmptTransport t;
    QSignalSpy connected(&t, &Transport::connected);
    t.open(http.endpoint());
    QVERIFY(waitFor([&] { return connected.count() == 1; }));
    // After open nothing is known: the first poll waits one unit.
    auto pollAfter = [&](int ms) {
        const qsizetype before = http.requests.size();
        const quint64 sequence = t.nextSequence();
        clock.advance(ms - 1);
        // A poll is numbered the moment its timer fires: not yet.
        if (t.nextSequence() != sequence || http.requests.size() != before) return false;
        clock.advance(1);
        return waitFor([&] { return http.requests.size() == before + 1; }) &&
               t.exchanges() == quint64(before) + 1 &&
               waitFor([&] { return t.exchanges() == quint64(before) + 1; });
    };
    QVERIFY(pollAfter(rtmpt::kPollUnitMs));
    QVERIFY(waitFor([&] { return t.lastPollHint() == 5; }));
    QVERIFY(pollAfter(5 * rtmpt::kPollUnitMs));
    QVERIFY(waitFor([&] { return t.lastPollHint() == 0x21; }));
    QVERIFY(pollAfter(0x21 * rtmpt::kPollUnitMs));
    // Data to send does not wait for the poll.
    QVERIFY(waitFor([&] { return t.lastPollHint() == 1; }));
    const qsizetype before = http.requests.size();
    t.write("now");
    QVERIFY(waitFor([&] { return http.requests.size() == before + 1; }));
    QCOMPARE(http.requests.last().command, RtmptCommand::Send);
}

void TestRtmptTransport::failures_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("afterConnected");
    QTest::newRow("open answered 404") << "open-404" << false;
    QTest::newRow("open without an id") << "open-bad-id" << false;
    QTest::newRow("nothing listening") << "refused" << false;
    QTest::newRow("idle answered 500") << "idle-500" << true;
    QTest::newRow("broken answer") << "idle-garbage" << true;
    QTest::newRow("connection cut during a request") << "abort" << true;
    QTest::newRow("no answer in time") << "timeout" << true;
}

void TestRtmptTransport::failures() {
    QFETCH(QString, kind);
    QFETCH(bool, afterConnected);
    platform::VirtualClock clock;
    FakeHttpServer http;
    http.script = [&](const RtmptRequest& r, int) -> QByteArray {
        if (r.command == RtmptCommand::Open) {
            if (kind == "open-404") return rtmpt::formatResponse(404, "", true);
            if (kind == "open-bad-id") return ok("../../etc\n");
            if (kind == "abort") http.abortOnRequest = true; // from the next request on
            return ok("s1\n");
        }
        if (kind == "idle-500") return rtmpt::formatResponse(500, "", true);
        if (kind == "idle-garbage") return "HTTP/1.1 2OO OK\r\n\r\n";
        return {}; // timeout: say nothing
    };
    Endpoint e = http.endpoint();
    if (kind == "refused") {
        http.server.close();
    }
    RtmptTransport t;
    QSignalSpy connected(&t, &Transport::connected);
    QSignalSpy failed(&t, &Transport::failed);
    QSignalSpy disconnected(&t, &Transport::disconnected);
    t.open(e);
    if (afterConnected) {
        QVERIFY(waitFor([&] { return connected.count() == 1; }));
        clock.advance(rtmpt::kPollUnitMs); // the first poll
        QVERIFY(waitFor([&] { return http.requests.size() == 2; }));
        if (kind == "timeout") {
            // Silence is no error until the request's time is up.
            clock.advance(RtmptClientOptions().requestTimeoutMs - 1);
            testsupport::settle();
            QCOMPARE(disconnected.count(), 0);
            clock.advance(1);
        }
        QVERIFY(waitFor([&] { return disconnected.count() == 1; }));
        QCOMPARE(failed.count(), 0);
        QVERIFY(!disconnected.first().at(0).toString().isEmpty());
    } else {
        QVERIFY(waitFor([&] { return failed.count() == 1; }));
        QCOMPARE(connected.count(), 0);
        QCOMPARE(disconnected.count(), 0);
    }
    QCOMPARE(t.state(), Transport::State::Closed);
    const quint64 sequence = t.nextSequence();
    const qsizetype requests = http.requests.size();
    t.write("dropped"); // after the end: nothing happens
    testsupport::settle();
    QCOMPARE(t.nextSequence(), sequence);
    QCOMPARE(http.requests.size(), requests);
    QCOMPARE(connected.count() + failed.count() + disconnected.count(), afterConnected ? 2 : 1);
}

void TestRtmptTransport::keepAliveEndingIsNotAnError() {
    platform::VirtualClock clock;
    FakeHttpServer http;
    http.closeAfterAnswer = true;
    http.script = [](const RtmptRequest& r, int) -> QByteArray {
        if (r.command == RtmptCommand::Open) return rtmpt::formatResponse(200, "s2\n", false);
        return rtmpt::formatResponse(200,
                                     "\x01"
                                     "data",
                                     false);
    };
    RtmptTransport t;
    QSignalSpy connected(&t, &Transport::connected);
    QSignalSpy disconnected(&t, &Transport::disconnected);
    QList<QByteArray> received;
    connect(&t, &Transport::bytesReceived, this, [&](const QByteArray& b) { received << b; });
    t.open(http.endpoint());
    QVERIFY(waitFor([&] { return connected.count() == 1; }));
    t.write("hi");
    QVERIFY(waitFor([&] { return received.size() >= 2; }));
    QCOMPARE(disconnected.count(), 0);
    QVERIFY(http.connections >= 3); // a new connection per exchange
    QCOMPARE(http.requests[1].body, QByteArray("hi"));
}

void TestRtmptTransport::closePostsClose() {
    platform::VirtualClock clock;
    FakeHttpServer http;
    http.script = [](const RtmptRequest& r, int) -> QByteArray {
        return r.command == RtmptCommand::Open ? ok("s3\n") : ok("\x01");
    };
    auto* t = new RtmptTransport;
    QSignalSpy connected(t, &Transport::connected);
    QSignalSpy disconnected(t, &Transport::disconnected);
    t->open(http.endpoint());
    QVERIFY(waitFor([&] { return connected.count() == 1; }));
    t->close();
    delete t; // the close request still goes out
    QVERIFY(waitFor(
        [&] { return !http.requests.isEmpty() && http.requests.last().command == RtmptCommand::Close; }));
    QCOMPARE(http.requests.last().sessionId, QByteArray("s3"));
    QCOMPARE(disconnected.count(), 0);
}

QTEST_GUILESS_MAIN(TestRtmptTransport)
#include "tst_rtmpt_transport.moc"
