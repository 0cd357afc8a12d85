// The tunnel's server side: sessions driven request by request (polling hints, answer size cap, bad
// requests, the session cap, time-outs in virtual time, closing from either side), then a whole RTMP
// client over the tunnel on loopback, with hostile HTTP connections beside it.

#include "raw_client.h"

#include "platform/VirtualClock.h"
#include "rtmp/StatusCodes.h"
#include "rtmp/client/MediaConnection.h"
#include "rtmp/server/RtmpServer.h"
#include "rtmp/server/RtmptServer.h"

#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>

using namespace rtmp;
using test::waitFor;

namespace {

HttpMessage postTo(const QByteArray& target, const QByteArray& body = QByteArray(1, '\0')) {
    HttpMessage m;
    m.method = "POST";
    m.target = target;
    m.body = body;
    return m;
}

struct Answer {
    int status = 0;
    QByteArray body;
    bool closeAfter = false;
    bool bad = false;
};

// Drives a tunnel without sockets; the "RTMP layer" of each session records what came and may answer.
struct TunnelRig {
    RtmptTunnel tunnel;
    QList<QPointer<RtmptServerTransport>> transports;
    QHash<QByteArray, QByteArray> received;
    QHash<QByteArray, QString> ended;

    explicit TunnelRig(const RtmptServerOptions& o = RtmptServerOptions()) : tunnel(o) {
        QObject::connect(&tunnel, &RtmptTunnel::sessionOpened, [this](RtmptServerTransport* t) {
            transports.append(t);
            const QByteArray id = t->sessionId();
            QObject::connect(t, &Transport::bytesReceived,
                             [this, id](const QByteArray& b) { received[id] += b; });
            QObject::connect(t, &Transport::disconnected, [this, id](const QString& r) { ended[id] = r; });
        });
    }
    Answer request(const QByteArray& target, const QByteArray& body = QByteArray(1, '\0'),
                   const QByteArray& method = "POST") {
        HttpMessage m = postTo(target, body);
        m.method = method;
        Answer a;
        const QByteArray raw =
            tunnel.handle(classifyRtmptRequest(m), QStringLiteral("test"), &a.closeAfter, &a.bad);
        RtmptResponseParser p;
        p.feed(raw);
        if (p.hasResponse()) {
            const RtmptResponse r = p.takeResponse();
            a.status = r.status;
            a.body = r.body;
        }
        return a;
    }
    QByteArray open() {
        const Answer a = request("/open/1");
        return a.status == 200 ? a.body.trimmed() : QByteArray();
    }
    RtmptServerTransport* transport(const QByteArray& id) {
        for (const auto& t : transports) {
            if (t && t->sessionId() == id) return t;
        }
        return nullptr;
    }
};

} // namespace

class TestRtmptServer : public QObject {
    Q_OBJECT
private slots:
    void openSendIdleClose();
    void hintsBackOffWhenIdle();
    void answersAreCappedAndPickedUpLater();
    void badRequests_data();
    void badRequests();
    void sessionCapRefusesMore();
    void abandonedSessionsTimeOut();
    void serverCloseStillDeliversWhatIsQueued();
    void clientThatDoesNotCollectIsDropped();

    void rtmpClientOverTheTunnel();
    void hostileHttpConnectionsEndAlone_data();
    void hostileHttpConnectionsEndAlone();
    void pipelinedRequestsAreAnsweredInOrder();
};

void TestRtmptServer::openSendIdleClose() {
    platform::VirtualClock clock;
    TunnelRig rig;
    const QByteArray id = rig.open();
    QVERIFY(isValidRtmptSessionId(id));
    QCOMPARE(id.size(), 32); // 128 random bits
    QCOMPARE(rig.tunnel.sessionCount(), 1);
    QVERIFY(rig.open() != id);

    RtmptServerTransport* t = rig.transport(id);
    QVERIFY(t);
    QVERIFY(t->isConnected());
    QObject::connect(t, &Transport::bytesReceived, t, [t](const QByteArray& b) { t->write("echo:" + b); });

    Answer a = rig.request("/send/" + id + "/0", "hello");
    QCOMPARE(a.status, 200);
    QCOMPARE(rig.received[id], QByteArray("hello"));
    QCOMPARE(a.body, QByteArray("\x01"
                                "echo:hello"));
    QCOMPARE(t->pendingBytes(), 0);

    t->write("later");
    a = rig.request("/idle/" + id + "/1");
    QCOMPARE(a.body, QByteArray("\x01"
                                "later"));

    a = rig.request("/close/" + id + "/2");
    QCOMPARE(a.status, 200);
    QCOMPARE(rig.ended.value(id), QStringLiteral("closed by the client"));
    QCOMPARE(rig.request("/idle/" + id + "/3").status, 404);
    QCOMPARE(rig.tunnel.sessionCount(), 1);
}

void TestRtmptServer::hintsBackOffWhenIdle() {
    platform::VirtualClock clock;
    RtmptServerOptions o;
    o.emptyRepliesBeforeBackoff = 2;
    TunnelRig rig(o);
    const QByteArray id = rig.open();
    QList<int> hints;
    for (int i = 0; i < 9; ++i)
        hints << uchar(rig.request("/idle/" + id + "/" + QByteArray::number(i)).body.at(0));
    QCOMPARE(hints, (QList<int>{1, 1, 3, 5, 9, 0x11, 0x21, 0x21, 0x21}));
    rig.transport(id)->write("x");
    QCOMPARE(rig.request("/idle/" + id + "/9").body, QByteArray("\x01x"));
    QCOMPARE(uchar(rig.request("/idle/" + id + "/10").body.at(0)), 1);
}

void TestRtmptServer::answersAreCappedAndPickedUpLater() {
    platform::VirtualClock clock;
    RtmptServerOptions o;
    o.maxResponseBytes = 1000;
    TunnelRig rig(o);
    const QByteArray id = rig.open();
    QByteArray data;
    for (int i = 0; i < 2500; ++i)
        data.append(char(i % 251));
    rig.transport(id)->write(data.left(700));
    rig.transport(id)->write(data.mid(700));
    QByteArray got;
    QList<qsizetype> sizes;
    for (int i = 0; i < 4; ++i) {
        const QByteArray body = rig.request("/idle/" + id + "/" + QByteArray::number(i)).body;
        sizes << body.size() - 1;
        got += body.mid(1);
    }
    QCOMPARE(sizes, (QList<qsizetype>{1000, 1000, 500, 0}));
    QCOMPARE(got, data);
}

void TestRtmptServer::badRequests_data() {
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("bad");
    QTest::addColumn<bool>("closeAfter");
    QTest::newRow("ident") << QByteArray("POST") << QByteArray("/fcs/ident2") << 404 << false << false;
    QTest::newRow("unknown session") << QByteArray("POST") << QByteArray("/idle/ffff/1") << 404 << true
                                     << false;
    QTest::newRow("unknown path") << QByteArray("POST") << QByteArray("/admin") << 404 << true << false;
    QTest::newRow("not a POST") << QByteArray("GET") << QByteArray("/open/1") << 405 << true << true;
}

void TestRtmptServer::badRequests() {
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, target);
    platform::VirtualClock clock;
    TunnelRig rig;
    const Answer a = rig.request(target, QByteArray(1, '\0'), method);
    QTEST(a.status, "status");
    QTEST(a.bad, "bad");
    QTEST(a.closeAfter, "closeAfter");
    QCOMPARE(rig.tunnel.sessionCount(), 0);
}

void TestRtmptServer::sessionCapRefusesMore() {
    platform::VirtualClock clock;
    RtmptServerOptions o;
    o.maxSessions = 3;
    TunnelRig rig(o);
    QList<QByteArray> ids;
    for (int i = 0; i < 3; ++i)
        ids << rig.open();
    const Answer refused = rig.request("/open/1");
    QCOMPARE(refused.status, 503);
    QVERIFY(refused.closeAfter);
    QCOMPARE(rig.tunnel.sessionCount(), 3);
    // The sessions already open are not disturbed, and a freed place can be taken.
    QCOMPARE(rig.request("/idle/" + ids[0] + "/0").status, 200);
    rig.request("/close/" + ids[1] + "/0");
    QVERIFY(!rig.open().isEmpty());
}

void TestRtmptServer::abandonedSessionsTimeOut() {
    platform::VirtualClock clock;
    RtmptServerOptions o;
    o.sessionTimeoutMs = 8000;
    TunnelRig rig(o);
    const QByteArray quiet = rig.open();
    const QByteArray busy = rig.open();
    for (int t = 0; t < 12; ++t) {
        clock.advance(1000);
        QCOMPARE(rig.request("/idle/" + busy + "/" + QByteArray::number(t)).status, 200);
    }
    QVERIFY(rig.ended.value(quiet).contains("no request"));
    QVERIFY(!rig.ended.contains(busy));
    QCOMPARE(rig.request("/idle/" + quiet + "/1").status, 404);
    QCOMPARE(rig.tunnel.sessionCount(), 1);
}

void TestRtmptServer::serverCloseStillDeliversWhatIsQueued() {
    platform::VirtualClock clock;
    TunnelRig rig;
    const QByteArray id = rig.open();
    RtmptServerTransport* t = rig.transport(id);
    t->write("goodbye");
    t->close();                       // e.g. after a rejected connect's _error
    QVERIFY(!rig.ended.contains(id)); // closing from above reports nothing
    QCOMPARE(rig.request("/idle/" + id + "/0").body, QByteArray("\x01goodbye"));
    QCOMPARE(rig.request("/idle/" + id + "/1").status, 404);
    QCOMPARE(rig.tunnel.sessionCount(), 0);
}

void TestRtmptServer::clientThatDoesNotCollectIsDropped() {
    platform::VirtualClock clock;
    RtmptServerOptions o;
    o.maxPendingBytes = 10000;
    TunnelRig rig(o);
    const QByteArray id = rig.open();
    RtmptServerTransport* t = rig.transport(id);
    for (int i = 0; i < 20; ++i)
        t->write(QByteArray(1000, 'z'));
    QVERIFY(t->pendingBytes() <= o.maxPendingBytes);
    QVERIFY(waitFor([&] { return rig.ended.contains(id); }));
    QCOMPARE(rig.tunnel.sessionCount(), 0);
}

void TestRtmptServer::rtmpClientOverTheTunnel() {
    RtmpServer server;
    server.setCallHandler("add", [](ServerSession& s, ServerCall& call) {
        QCOMPARE(s.transportKind(), QStringLiteral("rtmpt"));
        call.reply(call.arguments.value(0).toDouble() + call.arguments.value(1).toDouble());
    });
    ListenerConfig cfg;
    cfg.kind = ListenerKind::Rtmpt;
    QString error;
    const int l = server.listen(cfg, &error);
    QVERIFY2(l > 0, qPrintable(error));
    QVERIFY(server.port(l) > 0);

    MediaConnection conn;
    QList<QVariantMap> statuses;
    connect(&conn, &MediaConnection::status, this, [&](const QVariantMap& m) { statuses << m; });
    QVERIFY(conn.connect(QStringLiteral("rtmpt://127.0.0.1:%1/app").arg(server.port(l))));
    QVERIFY(waitFor([&] { return !statuses.isEmpty(); }, 10000));
    QCOMPARE(status::code(statuses.first()), QString(status::kConnectSuccess));
    QVariant sum;
    conn.call("add", Responder{[&](const QVariant& v) { sum = v; }, {}}, {20, 22});
    QVERIFY(waitFor([&] { return sum.isValid(); }, 10000));
    QCOMPARE(sum.toInt(), 42);
    QCOMPARE(server.tunnel(l)->sessionCount(), 1);

    // The server's own call reaches the client through the polls.
    ServerSession* s = server.clients("app").value(0);
    QVERIFY(s);
    QList<AmfValue> back;
    bool ok = true;
    s->call("nothingThere", {}, [&](bool k, const QList<AmfValue>& v) {
        ok = k;
        back = v;
    });
    QVERIFY(waitFor([&] { return !back.isEmpty(); }, 10000));
    QVERIFY(!ok);

    conn.close();
    QVERIFY(waitFor([&] { return server.sessionCount() == 0; }, 10000));
    QVERIFY(waitFor([&] { return server.tunnel(l)->sessionCount() == 0; }, 10000));
}

void TestRtmptServer::hostileHttpConnectionsEndAlone_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("expectStatus");
    QTest::newRow("not http") << QByteArray("\x03\x00\x00\x00\x00garbage\n", 13)
                              << QByteArray("HTTP/1.1 400");
    QTest::newRow("huge header") << QByteArray("POST /idle/x/1 HTTP/1.1\r\nX: " + QByteArray(20000, 'a'))
                                 << QByteArray("HTTP/1.1 431");
    QTest::newRow("huge body") << QByteArray("POST /send/x/1 HTTP/1.1\r\nContent-Length: 999999999\r\n\r\n")
                               << QByteArray("HTTP/1.1 413");
    QByteArray probes;
    for (int i = 0; i < 20; ++i)
        probes += "POST /idle/guess" + QByteArray::number(i) + "/1 HTTP/1.1\r\nContent-Length: 1\r\n\r\n" +
                  QByteArray(1, '\0');
    QTest::newRow("guessing session ids") << probes << QByteArray("HTTP/1.1 404");
}

void TestRtmptServer::hostileHttpConnectionsEndAlone() {
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, expectStatus);
    RtmpServer server;
    server.setCallHandler("still", [](ServerSession&, ServerCall& call) { call.reply(true); });
    ListenerConfig cfg;
    cfg.kind = ListenerKind::Rtmpt;
    const int l = server.listen(cfg);
    QVERIFY(l > 0);
    MediaConnection good;
    bool up = false;
    connect(&good, &MediaConnection::status, this,
            [&](const QVariantMap& m) { up = status::code(m) == status::kConnectSuccess; });
    QVERIFY(good.connect(QStringLiteral("rtmpt://127.0.0.1:%1/app").arg(server.port(l))));
    QVERIFY(waitFor([&] { return up; }, 10000));

    QTcpSocket bad;
    bad.connectToHost(QHostAddress::LocalHost, server.port(l));
    QVERIFY(bad.waitForConnected(5000));
    bad.write(bytes);
    QByteArray answer;
    QVERIFY(waitFor(
        [&] {
            answer += bad.readAll();
            return bad.state() == QAbstractSocket::UnconnectedState;
        },
        10000));
    QVERIFY2(answer.contains(expectStatus), answer.left(200).constData());

    QVariant still;
    good.call("still", Responder{[&](const QVariant& v) { still = v; }, {}}, {});
    QVERIFY(waitFor([&] { return still.isValid(); }, 10000));
    QVERIFY(good.connected());
    QCOMPARE(server.tunnel(l)->sessionCount(), 1);
}

void TestRtmptServer::pipelinedRequestsAreAnsweredInOrder() {
    RtmpServer server;
    ListenerConfig cfg;
    cfg.kind = ListenerKind::Rtmpt;
    const int l = server.listen(cfg);
    QVERIFY(l > 0);
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, server.port(l));
    QVERIFY(s.waitForConnected(5000));
    const QByteArray z(1, '\0');
    s.write(rtmpt::formatRequest("/fcs/ident2", "h", z) + rtmpt::formatRequest("/open/1", "h", z));
    RtmptResponseParser p;
    QList<RtmptResponse> answers;
    QVERIFY(waitFor([&] {
        p.feed(s.readAll());
        while (p.hasResponse())
            answers << p.takeResponse();
        return answers.size() == 2;
    }));
    QCOMPARE(answers[0].status, 404);
    QCOMPARE(answers[1].status, 200);
    const QByteArray id = answers[1].body.trimmed();
    // C0 + C1 in one send, then an idle in the same write: the idle's answer follows the send's.
    QByteArray c0c1(1537, '\0');
    c0c1[0] = 3;
    s.write(rtmpt::formatRequest("/send/" + id + "/0", "h", c0c1) +
            rtmpt::formatRequest("/idle/" + id + "/1", "h", z));
    QVERIFY(waitFor([&] {
        p.feed(s.readAll());
        while (p.hasResponse())
            answers << p.takeResponse();
        return answers.size() == 4;
    }));
    QCOMPARE(answers[2].status, 200);
    QCOMPARE(answers[2].body.size(), 1 + 1 + 1536 * 2); // hint, S0, S1, S2
    QCOMPARE(answers[2].body.at(1), char(3));
    QCOMPARE(answers[3].body, QByteArray(1, '\x01'));
}

QTEST_GUILESS_MAIN(TestRtmptServer)
#include "tst_rtmpt_server.moc"
