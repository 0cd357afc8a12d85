// Listeners on loopback: ports picked by the system and reported, stop and restart on the same port,
// the connection cap, TLS handshakes that never finish, refused configurations, and a real TCP player
// that stops reading: the socket's queue makes it lose video while a fast player loses nothing.

#include "interop_tls.h"
#include "raw_client.h"

#include "platform/VirtualClock.h"
#include "rtmp/MediaSink.h"
#include "rtmp/StatusCodes.h"
#include "rtmp/client/MediaConnection.h"
#include "rtmp/client/MediaStream.h"
#include "rtmp/server/RtmpServer.h"
#include "rtmp/transport/TransportSocket.h"

#include <QFile>
#include <QSignalSpy>
#include <QSslKey>
#include <QTcpSocket>
#include <QTest>

using namespace rtmp;
using test::waitFor;

namespace {

bool canConnect(quint16 port) {
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, port);
    return s.waitForConnected(3000);
}

class CountingSink : public MediaSink {
public:
    int video = 0;
    void audioMessage(quint32, const QByteArray&) override {}
    void videoMessage(quint32, const QByteArray&) override { ++video; }
};

} // namespace

class TestServerListener : public QObject {
    Q_OBJECT
private slots:
    void listenersReportTheirPortAndRestart_data();
    void listenersReportTheirPortAndRestart();
    void refusedConfigurations();
    void connectionCapClosesTheExcess();
    void unfinishedTlsHandshakeIsDropped();
    void slowTcpPlayerLosesVideoOnly();
};

void TestServerListener::listenersReportTheirPortAndRestart_data() {
    QTest::addColumn<int>("kind");
    QTest::newRow("rtmp") << int(ListenerKind::Rtmp);
    QTest::newRow("rtmpt") << int(ListenerKind::Rtmpt);
}

void TestServerListener::listenersReportTheirPortAndRestart() {
    QFETCH(int, kind);
    RtmpServer server;
    ListenerConfig cfg;
    cfg.kind = ListenerKind(kind);
    const int a = server.listen(cfg);
    const int b = server.listen(cfg);
    QVERIFY(a > 0 && b > 0 && a != b);
    const quint16 port = server.port(a);
    QVERIFY(port > 0);
    QVERIFY(server.port(b) != port);
    QVERIFY(canConnect(port));

    server.stopListener(a);
    QVERIFY(!server.isListening(a));
    QVERIFY(!canConnect(port));
    QVERIFY(canConnect(server.port(b))); // the other listener is not affected
    QString error;
    QVERIFY2(server.restartListener(a, &error), qPrintable(error));
    QCOMPARE(server.port(a), port);
    QVERIFY(canConnect(port));
}

void TestServerListener::refusedConfigurations() {
    RtmpServer server;
    ListenerConfig tls;
    tls.kind = ListenerKind::Rtmps;
    QString error;
    QCOMPARE(server.listen(tls, &error), -1);
    QVERIFY(error.contains("certificate"));

    ListenerConfig first;
    const int a = server.listen(first);
    QVERIFY(a > 0);
    ListenerConfig same;
    same.port = server.port(a);
    error.clear();
    QCOMPARE(server.listen(same, &error), -1);
    QVERIFY(!error.isEmpty());
}

void TestServerListener::connectionCapClosesTheExcess() {
    RtmpServer server;
    ListenerConfig cfg;
    cfg.maxConnections = 3;
    const int l = server.listen(cfg);
    QVERIFY(l > 0);
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    for (int i = 0; i < 5; ++i) {
        auto s = std::make_unique<QTcpSocket>();
        s->connectToHost(QHostAddress::LocalHost, server.port(l));
        QVERIFY(s->waitForConnected(3000));
        sockets.push_back(std::move(s));
        // One at a time, so the server counts them in order.
        QVERIFY(waitFor([&] {
            return server.sessionCount() == std::min<int>(int(sockets.size()), 3) ||
                   sockets.back()->state() != QAbstractSocket::ConnectedState;
        }));
    }
    QVERIFY(waitFor([&] {
        return std::count_if(sockets.begin(), sockets.end(), [](const auto& s) {
                   return s->state() == QAbstractSocket::UnconnectedState;
               }) == 2;
    }));
    QCOMPARE(server.sessionCount(), 3);
    // A place that frees up can be taken again.
    sockets.front()->abort();
    QVERIFY(waitFor([&] { return server.sessionCount() == 2; }));
    QTcpSocket again;
    again.connectToHost(QHostAddress::LocalHost, server.port(l));
    QVERIFY(again.waitForConnected(3000));
    QVERIFY(waitFor([&] { return server.sessionCount() == 3; }));
}

void TestServerListener::unfinishedTlsHandshakeIsDropped() {
    platform::VirtualClock clock;
    RtmpServerOptions options;
    options.tlsHandshakeTimeoutMs = 4000;
    RtmpServer server(options);
    // A certificate made by openssl for the test; nobody completes a handshake with it here.
    interop::TestCa ca;
    if (!ca.create()) QSKIP("openssl could not make a certificate");
    QFile certFile(ca.certPath());
    QFile keyFile(ca.keyPath());
    QVERIFY(certFile.open(QIODevice::ReadOnly) && keyFile.open(QIODevice::ReadOnly));
    ListenerConfig cfg;
    cfg.kind = ListenerKind::Rtmps;
    cfg.maxConnections = 1;
    cfg.tls = QSslConfiguration::defaultConfiguration();
    cfg.tls.setLocalCertificate(QSslCertificate(certFile.readAll()));
    cfg.tls.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Ec));
    const int l = server.listen(cfg);
    QVERIFY(l > 0);

    QTcpSocket silent; // connects and never says hello
    silent.connectToHost(QHostAddress::LocalHost, server.port(l));
    QVERIFY(silent.waitForConnected(3000));
    // It holds the only place: a second connection is refused at once (the listener takes connections
    // in the order they came, so the refusal also shows that the silent one was taken).
    QTcpSocket second;
    second.connectToHost(QHostAddress::LocalHost, server.port(l));
    QVERIFY(second.waitForConnected(3000));
    QVERIFY(waitFor([&] { return second.state() == QAbstractSocket::UnconnectedState; }));

    clock.advance(options.tlsHandshakeTimeoutMs);
    QVERIFY(waitFor([&] { return silent.state() == QAbstractSocket::UnconnectedState; }));
    QCOMPARE(server.sessionCount(), 0);
    QTcpSocket third; // the place is free again
    third.connectToHost(QHostAddress::LocalHost, server.port(l));
    QVERIFY(third.waitForConnected(3000));
    // A fourth is refused only once the listener has taken the third: then the third holds the place.
    QTcpSocket fourth;
    fourth.connectToHost(QHostAddress::LocalHost, server.port(l));
    QVERIFY(fourth.waitForConnected(3000));
    QVERIFY(waitFor([&] { return fourth.state() == QAbstractSocket::UnconnectedState; }));
    QCOMPARE(third.state(), QAbstractSocket::ConnectedState);
}

void TestServerListener::slowTcpPlayerLosesVideoOnly() {
    RtmpServer server;
    const int l = server.listen(ListenerConfig());
    QVERIFY(l > 0);
    const QString url = QStringLiteral("rtmp://127.0.0.1:%1/live").arg(server.port(l));

    // The fast player: our client library.
    MediaConnection fastConn;
    MediaStream fastStream(&fastConn);
    CountingSink fastSink;
    fastStream.setSink(&fastSink);
    bool fastPlaying = false;
    connect(&fastStream, &MediaStream::status, this,
            [&](const QVariantMap& m) { fastPlaying |= status::code(m) == status::kPlayStart; });
    QVERIFY(fastConn.connect(url));
    fastStream.play("v");

    // The slow player: the wire layer over TCP, which stops reading once it plays.
    auto* transport = new TcpTransport;
    WireSession slowWire(WireSession::Role::Client, transport);
    bool slowReady = false;
    connect(&slowWire, &WireSession::ready, this, [&] { slowReady = true; });
    Endpoint e;
    e.host = QStringLiteral("127.0.0.1");
    e.port = server.port(l);
    slowWire.open(e);
    QVERIFY(waitFor([&] { return slowReady; }));
    auto send = [&](quint32 msid, const QList<AmfValue>& v) {
        RtmpMessage m;
        m.type = MsgType::CommandAmf0;
        m.streamId = msid;
        m.payload = encodeCommandValues(v, AmfEncoding::Amf0).value();
        slowWire.send(m);
    };
    send(0, {"connect", 1.0, AmfValue::object({{"app", "live"}, {"objectEncoding", 0.0}})});
    send(0, {"createStream", 2.0, AmfValue::null()});
    send(1, {"play", 0.0, AmfValue::null(), "v"});
    QVERIFY(waitFor([&] {
        const auto c = server.clients("live");
        return c.size() == 2 && std::all_of(c.begin(), c.end(),
                                            [](ServerSession* s) { return !s->playedStreams().isEmpty(); });
    }));
    QVERIFY(waitFor([&] { return fastPlaying; }));
    ServerSession* slowSession = nullptr;
    for (ServerSession* s : server.clients("live")) {
        if (s->connectRequest().commandObject[u"flashVer"].isUndefined()) slowSession = s;
    }
    QVERIFY(slowSession);
    transport->socket()->setReadBufferSize(1);
    QObject::disconnect(transport->socket(), &QTcpSocket::readyRead, transport, nullptr);

    LocalPublisher* pub = server.publishLocal("live", "v");
    QVERIFY(pub);
    const QByteArray chunk(100 * 1024, 'v');
    const int frames = 150;
    for (int i = 0; i < frames; ++i) {
        pub->sendVideo(quint32(i * 40), char(i % 10 == 0 ? 0x12 : 0x22) + chunk);
        // The fast player takes each frame before the next: its queue stays short.
        QVERIFY(waitFor([&] { return fastSink.video == i + 1; }, 10000));
    }
    QVERIFY2(slowSession->droppedVideoFrames() > 0, "the slow player lost nothing");
    QCOMPARE(server.clients("live").size(), 2); // dropping frames kept it under the hard bound
    QVERIFY(slowSession->backlogBytes() < server.options().relay.maxBacklog);
}

QTEST_GUILESS_MAIN(TestServerListener)
#include "tst_server_listener.moc"
