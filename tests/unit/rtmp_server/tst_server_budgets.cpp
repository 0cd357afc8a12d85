// The server's bounds against floods, over real loopback sockets with time in a virtual clock: the
// memory budget (shed the largest peer not yet admitted, refuse new ones when short, never touch an
// admitted client), the rtmpt request deadline, tunnel sessions per address and their handshake
// deadline, pending peers per address on the rtmp listener, and warnings written once per interval.

#include "raw_client.h"

#include "platform/VirtualClock.h"
#include "rtmp/amf/AmfCommand.h"
#include "rtmp/rtmpt/RtmptHttp.h"
#include "rtmp/server/MemoryBudget.h"
#include "rtmp/server/RtmpServer.h"
#include "rtmp/server/RtmptServer.h"
#include "rtmp/wire/ChunkWriter.h"

#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <memory>

using namespace rtmp;
using test::waitFor;

namespace {

const QHostAddress kOther(QStringLiteral("127.0.0.2"));

// A raw TCP peer, from `from` (127.0.0.1 when null).
std::unique_ptr<QTcpSocket> dial(quint16 port, const QHostAddress& from = QHostAddress()) {
    auto s = std::make_unique<QTcpSocket>();
    if (!from.isNull()) s->bind(from);
    s->connectToHost(QHostAddress::LocalHost, port);
    return s;
}

bool closedByServer(QTcpSocket& s, int timeoutMs = 5000) {
    return waitFor(
        [&] {
            s.readAll();
            return s.state() == QAbstractSocket::UnconnectedState;
        },
        timeoutMs);
}

// Runs a simple handshake by hand; true once C2 is written.
bool shakeHands(QTcpSocket& s) {
    if (!s.waitForConnected(5000)) return false;
    s.write(QByteArray(1, '\x03') + QByteArray(1536, '\0'));
    QByteArray in;
    if (!waitFor([&] {
            in += s.readAll();
            return in.size() >= 3073 || s.state() != QAbstractSocket::ConnectedState;
        }))
        return false;
    if (in.size() < 3073) return false;
    s.write(in.mid(1, 1536));
    return true;
}

// The first `bytes` of a command message of `length` bytes on chunk stream `csid`, in 128-byte chunks.
QByteArray partialMessage(quint8 csid, quint32 length, int bytes) {
    QByteArray out;
    out += char(csid);
    out += QByteArray(3, '\0');
    out += char(length >> 16);
    out += char(length >> 8);
    out += char(length);
    out += char(MsgType::CommandAmf0);
    out += QByteArray(4, '\0');
    for (int sent = 0; sent < bytes; sent += 128) {
        if (sent > 0) out += char(0xC0 | csid);
        out += QByteArray(std::min(128, bytes - sent), 'x');
    }
    return out;
}

struct Captured {
    QStringList warnings;
};
Captured* gCaptured = nullptr;
QtMessageHandler gPrevious = nullptr;

void capture(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (gCaptured && type == QtWarningMsg) gCaptured->warnings << message;
    if (gPrevious) gPrevious(type, context, message);
}

} // namespace

class TestServerBudgets : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void budgetShedsTheLargestPeerNotAdmitted();
    void budgetRefusesNewPeersWhenShort();
    void preConnectPeerGetsOnlyItsAllowance();
    void rtmptRequestHasADeadline_data();
    void rtmptRequestHasADeadline();
    void tunnelSessionsPerAddressAndHandshakeDeadline();
    void closedTunnelSessionStaysChargedUntilCollected();
    void admittedTunnelClientMayUseANewConnection();
    void pendingPeersPerAddress();
    void floodWarningsAreRateLimited();

private:
    std::unique_ptr<platform::VirtualClock> clock_;
    Captured captured_;
};

void TestServerBudgets::init() {
    clock_ = std::make_unique<platform::VirtualClock>();
    captured_ = {};
    gCaptured = &captured_;
    gPrevious = qInstallMessageHandler(capture);
}

void TestServerBudgets::cleanup() {
    qInstallMessageHandler(gPrevious);
    gCaptured = nullptr;
    clock_.reset();
}

void TestServerBudgets::budgetShedsTheLargestPeerNotAdmitted() {
    MemoryBudget budget(1000);
    QStringList shed;
    auto admitted = budget.open([&](const QString&) { shed << "admitted"; });
    auto a = budget.open([&](const QString&) { shed << "a"; });
    auto b = budget.open([&](const QString&) { shed << "b"; });
    admitted->setAdmitted(true);
    admitted->set(700);
    a->set(100);
    b->set(150);
    QVERIFY(shed.isEmpty());
    QCOMPARE(budget.used(), 950);
    QVERIFY(!budget.admits(100));
    // Over by 50: the largest peer not admitted (a, now 200) goes, and only it.
    a->set(200);
    QCOMPARE(shed, QStringList{"a"});
    QCOMPARE(budget.used(), 850);
    a->set(5000); // a shed account counts no more
    QCOMPARE(budget.used(), 850);
    // The admitted one grows: b goes, then only the admitted one is left and it stays, over budget.
    admitted->set(2000);
    QCOMPARE(shed, (QStringList{"a", "b"}));
    QCOMPARE(budget.used(), 2000);
    admitted.reset();
    QCOMPARE(budget.used(), 0);
}

void TestServerBudgets::budgetRefusesNewPeersWhenShort() {
    RtmpServerOptions o;
    o.memoryBudgetBytes = 64 * 1024;
    o.preConnectBytes = 16 * 1024;
    RtmpServer server(o);
    ListenerConfig cfg;
    const int l = server.listen(cfg);
    QVERIFY(l > 0);

    // An admitted client holds most of the budget in a message it has not finished.
    test::RawClient attendee(server);
    QVERIFY(attendee.connectAndWait("app"));
    attendee.clientEnd->write(partialMessage(9, 200000, 40 * 1024));
    QVERIFY(waitFor([&] { return server.memoryBudget().used() >= 40 * 1024; }));

    // Peers that have only done the handshake, each within its allowance: past the budget the
    // largest of them is dropped.
    std::vector<std::unique_ptr<QTcpSocket>> peers;
    for (int i = 0; i < 3; ++i) {
        peers.push_back(dial(server.port(l)));
        QVERIFY(shakeHands(*peers.back()));
    }
    // Their handshake answers have drained; the periodic measure sees that.
    QVERIFY(waitFor([&] { return server.sessionCount() == 4; }));
    clock_->advance(1000);
    QVERIFY(server.memoryBudget().used() < 41 * 1024);
    const int sizes[] = {6 * 1024, 12 * 1024, 8 * 1024};
    qint64 expected = server.memoryBudget().used();
    for (int i = 0; i < 3; ++i) {
        peers[i]->write(partialMessage(3, 16000, sizes[i]));
        expected += sizes[i];
        QVERIFY(waitFor([&] {
            return server.memoryBudget().shedCount() > 0 || server.memoryBudget().used() >= expected;
        }));
    }
    QVERIFY(closedByServer(*peers[1]));
    QCOMPARE(server.memoryBudget().shedCount(), 1u);
    QCOMPARE(peers[0]->state(), QAbstractSocket::ConnectedState);
    QVERIFY(attendee.session->isConnected());

    // No room for a new peer's allowance: refused at once.
    QVERIFY(!server.memoryBudget().admits(o.preConnectBytes));
    auto late = dial(server.port(l));
    QVERIFY(closedByServer(*late));
    QVERIFY(attendee.session->isConnected());
    QVERIFY(!attendee.ended);
}

void TestServerBudgets::preConnectPeerGetsOnlyItsAllowance() {
    RtmpServerOptions o;
    o.preConnectBytes = 16 * 1024;
    RtmpServer server(o);
    const int l = server.listen(ListenerConfig());
    QVERIFY(l > 0);
    QSignalSpy ended(&server, &RtmpServer::sessionEnded);
    // The message is far below the reader's own limit (8 MB) but over the allowance before connect.
    auto peer = dial(server.port(l));
    QVERIFY(shakeHands(*peer));
    peer->write(partialMessage(3, 1000000, 20 * 1024));
    QVERIFY(closedByServer(*peer));
    QCOMPARE(ended.count(), 1);
    QVERIFY(server.memoryBudget().peak() <= o.preConnectBytes + 8 * 1024);

    // After the connect the full limits apply.
    test::RawClient attendee(server);
    QVERIFY(attendee.connectAndWait("app"));
    attendee.clientEnd->write(partialMessage(9, 1000000, 100 * 1024));
    QVERIFY(waitFor([&] { return server.memoryBudget().used() >= 100 * 1024; }));
    QVERIFY(attendee.session->isConnected());
}

void TestServerBudgets::rtmptRequestHasADeadline_data() {
    QTest::addColumn<bool>("trickle");
    // A header line every 5 s: held until the request's deadline, not as long as bytes keep coming.
    QTest::newRow("header lines trickling in") << true;
    // Whole requests with pauses longer than the deadline between them are fine.
    QTest::newRow("whole requests with pauses") << false;
}

void TestServerBudgets::rtmptRequestHasADeadline() {
    QFETCH(bool, trickle);
    RtmpServer server;
    ListenerConfig cfg;
    cfg.kind = ListenerKind::Rtmpt;
    const int l = server.listen(cfg);
    QVERIFY(l > 0);
    const int deadline = server.tunnel(l)->options().requestDeadlineMs;
    QVERIFY(deadline < server.tunnel(l)->options().idleConnectionTimeoutMs);

    auto s = dial(server.port(l));
    QVERIFY(s->waitForConnected(5000));
    int answers = 0;
    QByteArray in;
    auto countAnswers = [&] {
        in += s->readAll();
        return int(in.count("HTTP/1.1 404"));
    };
    if (trickle) s->write("POST /idle/slow/1 HTTP/1.1\r\n");
    qint64 elapsed = 0;
    for (int step = 0; step < 4; ++step) {
        // What was written has reached the server before time moves on.
        const qint64 before = server.memoryBudget().used();
        if (trickle) {
            s->write("X-Slow: " + QByteArray::number(step) + "\r\n");
            QVERIFY(waitFor([&] { return server.memoryBudget().used() > before; }));
        } else {
            s->write(rtmpt::formatRequest("/fcs/ident2", "h", QByteArray(1, '\0')));
            QVERIFY(waitFor([&] { return countAnswers() == answers + 1; }));
            ++answers;
        }
        clock_->advance(5000);
        elapsed += 5000;
        QCoreApplication::processEvents();
        if (trickle && elapsed >= deadline) break;
        QCOMPARE(s->state(), QAbstractSocket::ConnectedState);
    }
    if (trickle) {
        QVERIFY(closedByServer(*s));
        QCOMPARE(elapsed, qint64(deadline));
        QVERIFY(QTest::qWaitFor([&] { return server.tunnel(l)->connectionCount() == 0; }, 5000));
    } else {
        QCOMPARE(answers, 4);
        QCOMPARE(s->state(), QAbstractSocket::ConnectedState);
    }
}

void TestServerBudgets::tunnelSessionsPerAddressAndHandshakeDeadline() {
    RtmpServerOptions o;
    o.tunnel.maxSessionsPerAddress = 4;
    RtmpServer server(o);
    ListenerConfig cfg;
    cfg.kind = ListenerKind::Rtmpt;
    const int l = server.listen(cfg);
    QVERIFY(l > 0);
    RtmptTunnel* tunnel = server.tunnel(l);

    // One address asks for many sessions on one keep-alive connection.
    auto flood = dial(server.port(l), kOther);
    QVERIFY(flood->waitForConnected(5000));
    QByteArray opens;
    for (int i = 0; i < 10; ++i)
        opens += rtmpt::formatRequest("/open/1", "h", QByteArray(1, '\0'));
    flood->write(opens);
    RtmptResponseParser p;
    QList<int> statuses;
    QVERIFY(waitFor([&] {
        p.feed(flood->readAll());
        while (p.hasResponse())
            statuses << p.takeResponse().status;
        return statuses.size() == 5 || flood->state() != QAbstractSocket::ConnectedState;
    }));
    p.feed(flood->readAll());
    while (p.hasResponse())
        statuses << p.takeResponse().status;
    QCOMPARE(statuses, (QList<int>{200, 200, 200, 200, 503}));
    QCOMPARE(tunnel->openSessionCount(kOther.toString()), 4);

    // Another address still gets one.
    auto other = dial(server.port(l));
    QVERIFY(other->waitForConnected(5000));
    other->write(rtmpt::formatRequest("/open/1", "h", QByteArray(1, '\0')));
    RtmptResponseParser q;
    QVERIFY(waitFor([&] {
        q.feed(other->readAll());
        return q.hasResponse();
    }));
    QCOMPARE(q.takeResponse().status, 200);
    QCOMPARE(tunnel->openSessionCount(), 5);

    // None of them does a handshake: they are gone after the handshake deadline, not the 30 s of an
    // abandoned session.
    const int handshakeMs = server.options().session.handshakeTimeoutMs;
    QVERIFY(handshakeMs < tunnel->options().sessionTimeoutMs);
    clock_->advance(handshakeMs - 1);
    QCOMPARE(tunnel->openSessionCount(), 5);
    clock_->advance(1);
    QVERIFY(waitFor([&] { return tunnel->openSessionCount() == 0 && server.sessionCount() == 0; }));
}

void TestServerBudgets::closedTunnelSessionStaysChargedUntilCollected() {
    RtmpServer server;
    // The verdict comes after the request that carried the connect was answered.
    QPointer<ServerSession> deciding;
    server.setConnectHandler([&](ServerSession& session, const ConnectRequest&) {
        deciding = &session;
        return ConnectDecision::defer();
    });
    ListenerConfig cfg;
    cfg.kind = ListenerKind::Rtmpt;
    const int l = server.listen(cfg);
    QVERIFY(l > 0);
    auto s = dial(server.port(l));
    QVERIFY(s->waitForConnected(5000));
    RtmptResponseParser p;
    auto ask = [&](const QByteArray& path, const QByteArray& body) {
        s->write(rtmpt::formatRequest(path, "h", body));
        RtmptResponse r;
        if (waitFor([&] {
                p.feed(s->readAll());
                return p.hasResponse();
            }))
            r = p.takeResponse();
        return r;
    };
    const QByteArray id = ask("/open/1", QByteArray(1, '\0')).body.trimmed();
    QVERIFY(!id.isEmpty());
    const QByteArray s0s1s2 =
        ask("/send/" + id + "/1", QByteArray(1, '\x03') + QByteArray(1536, '\0')).body.mid(1);
    QCOMPARE(s0s1s2.size(), 3073);
    RtmpMessage connect;
    connect.type = MsgType::CommandAmf0;
    auto body = encodeCommandValues(
        {QStringLiteral("connect"), 1.0, AmfValue::object({{"app", QStringLiteral("app")}})},
        AmfEncoding::Amf0);
    QVERIFY(body.ok());
    connect.payload = body.value();
    ChunkWriter writer;
    ask("/send/" + id + "/2", s0s1s2.mid(1, 1536) + writer.write(connect, 3));
    QVERIFY(deciding);
    deciding->rejectConnect(QStringLiteral("not today"));
    // The session above is gone; the rejection it queued waits for the client and is still charged.
    QVERIFY(QTest::qWaitFor([&] { return server.sessionCount() == 0; }, 5000));
    QCOMPARE(server.tunnel(l)->openSessionCount(), 0);
    QVERIFY(server.memoryBudget().used() > 0);
    const RtmptResponse last = ask("/idle/" + id + "/3", QByteArray(1, '\0'));
    QVERIFY(last.body.size() > 1);
    QCOMPARE(server.tunnel(l)->sessionCount(), 0);
    QVERIFY(QTest::qWaitFor([&] { return server.memoryBudget().used() == 0; }, 5000));
}

void TestServerBudgets::admittedTunnelClientMayUseANewConnection() {
    RtmpServerOptions o;
    o.preConnectBytes = 16 * 1024;
    RtmpServer server(o);
    ListenerConfig cfg;
    cfg.kind = ListenerKind::Rtmpt;
    const int l = server.listen(cfg);
    QVERIFY(l > 0);
    auto ask = [&](QTcpSocket& s, const QByteArray& path, const QByteArray& body) {
        s.write(rtmpt::formatRequest(path, "h", body));
        RtmptResponseParser p;
        RtmptResponse r;
        if (waitFor([&] {
                p.feed(s.readAll());
                return p.hasResponse() || s.state() != QAbstractSocket::ConnectedState;
            }) &&
            p.hasResponse())
            r = p.takeResponse();
        return r;
    };
    auto first = dial(server.port(l));
    QVERIFY(first->waitForConnected(5000));
    const QByteArray id = ask(*first, "/open/1", QByteArray(1, '\0')).body.trimmed();
    QVERIFY(!id.isEmpty());
    const QByteArray s0s1s2 =
        ask(*first, "/send/" + id + "/1", QByteArray(1, '\x03') + QByteArray(1536, '\0')).body.mid(1);
    QCOMPARE(s0s1s2.size(), 3073);
    RtmpMessage connect;
    connect.type = MsgType::CommandAmf0;
    auto body = encodeCommandValues(
        {QStringLiteral("connect"), 1.0, AmfValue::object({{"app", QStringLiteral("app")}})},
        AmfEncoding::Amf0);
    QVERIFY(body.ok());
    connect.payload = body.value();
    ChunkWriter writer;
    QCOMPARE(ask(*first, "/send/" + id + "/2", s0s1s2.mid(1, 1536) + writer.write(connect, 3)).status, 200);
    QVERIFY(waitFor([&] { return server.clients("app").size() == 1; }));
    first->abort();

    // Its next connection carries more than a stranger's allowance in one request.
    auto second = dial(server.port(l));
    QVERIFY(second->waitForConnected(5000));
    const RtmptResponse big = ask(*second, "/send/" + id + "/3", partialMessage(9, 200000, 40 * 1024));
    QCOMPARE(big.status, 200);
    QCOMPARE(second->state(), QAbstractSocket::ConnectedState);
    QCOMPARE(server.clients("app").size(), 1);

    // A stranger's connection with the same request for a session that is not admitted is dropped.
    auto stranger = dial(server.port(l));
    QVERIFY(stranger->waitForConnected(5000));
    const QByteArray other = ask(*stranger, "/open/1", QByteArray(1, '\0')).body.trimmed();
    QVERIFY(!other.isEmpty());
    stranger->write(rtmpt::formatRequest("/send/" + other + "/1", "h", QByteArray(40 * 1024, '\0')));
    QVERIFY(closedByServer(*stranger));
}

void TestServerBudgets::pendingPeersPerAddress() {
    RtmpServerOptions o;
    o.maxPendingPerAddress = 4;
    RtmpServer server(o);
    const int l = server.listen(ListenerConfig());
    QVERIFY(l > 0);
    std::vector<std::unique_ptr<QTcpSocket>> flood;
    for (int i = 0; i < 10; ++i)
        flood.push_back(dial(server.port(l), kOther));
    QVERIFY(waitFor([&] {
        int gone = 0;
        for (auto& s : flood) {
            s->readAll();
            if (s->state() == QAbstractSocket::UnconnectedState) ++gone;
        }
        return gone == 6 && server.pendingFrom(kOther.toString()) == 4;
    }));
    // Another address is not affected.
    auto good = dial(server.port(l));
    QVERIFY(shakeHands(*good));
    QVERIFY(waitFor([&] { return server.pendingFrom(QStringLiteral("127.0.0.1")) == 1; }));
    // The half-open ones go at the handshake deadline and their address may come again.
    clock_->advance(server.options().session.handshakeTimeoutMs);
    QVERIFY(waitFor([&] { return server.pendingFrom(kOther.toString()) == 0; }));
    auto again = dial(server.port(l), kOther);
    QVERIFY(shakeHands(*again));
    QCOMPARE(again->state(), QAbstractSocket::ConnectedState);
}

void TestServerBudgets::floodWarningsAreRateLimited() {
    RtmpServerOptions o;
    o.warningIntervalMs = 10000;
    RtmpServer server(o);
    ListenerConfig cfg;
    cfg.maxConnections = 2;
    const int l = server.listen(cfg);
    QVERIFY(l > 0);
    std::vector<std::unique_ptr<QTcpSocket>> held;
    for (int i = 0; i < 2; ++i) {
        held.push_back(dial(server.port(l)));
        QVERIFY(shakeHands(*held.back()));
    }
    QVERIFY(waitFor([&] { return server.sessionCount() == 2; }));
    auto refusedLines = [&] {
        return int(std::count_if(captured_.warnings.begin(), captured_.warnings.end(),
                                 [](const QString& w) { return w.contains("refusing a connection"); }));
    };
    std::vector<std::unique_ptr<QTcpSocket>> refused;
    for (int i = 0; i < 20; ++i)
        refused.push_back(dial(server.port(l)));
    for (auto& s : refused)
        QVERIFY(closedByServer(*s));
    QCOMPARE(refusedLines(), 1);

    clock_->advance(10000);
    auto next = dial(server.port(l));
    QVERIFY(closedByServer(*next));
    QCOMPARE(refusedLines(), 2);
    QVERIFY2(captured_.warnings.last().contains("(19 more like it held back)"),
             qPrintable(captured_.warnings.last()));
}

QTEST_GUILESS_MAIN(TestServerBudgets)
#include "tst_server_budgets.moc"
