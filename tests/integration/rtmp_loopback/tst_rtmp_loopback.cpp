// Our client against our server on loopback, over every transport: rtmp, rtmpt, and rtmps / rtmpts
// with a certificate made by openssl for the test and verified by the client. Connect with arguments
// and a verdict, calls both ways, a stream published by a client and played by another, a stream
// published from code with PublishNotify, TLS that must fail without the test CA, and the last call
// made before a close reaching the other side whichever side closes.

#include "interop_process.h"
#include "interop_tls.h"

#include "platform/Timer.h"
#include "rtmp/MediaSink.h"
#include "rtmp/StatusCodes.h"
#include "rtmp/client/MediaConnection.h"
#include "rtmp/client/MediaStream.h"
#include "rtmp/server/RtmpServer.h"
#include "rtmp/transport/SocketLinger.h"
#include "rtmp/transport/TransportPipe.h"

#include <QFile>
#include <QSslKey>
#include <QTest>

using namespace rtmp;
using interop::waitUntil;

namespace {

class Recorder : public MediaSink {
public:
    QList<QByteArray> video;
    QList<QByteArray> audio;
    void audioMessage(quint32, const QByteArray& body) override { audio << body; }
    void videoMessage(quint32, const QByteArray& body) override { video << body; }
};

class Attendee : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE void setClientId(const QString& id) { clientId = id; }
    Q_INVOKABLE double twice(double x) { return 2 * x; }
    Q_INVOKABLE void lastWords(const QString& text) { heard = text; }
    QString clientId;
    QString heard;
};

struct Client {
    MediaConnection conn;
    QList<QVariantMap> statuses;
    Client() {
        QObject::connect(&conn, &MediaConnection::status, [this](const QVariantMap& m) { statuses << m; });
    }
    QString firstCode() const { return statuses.isEmpty() ? QString() : status::code(statuses.first()); }
    bool connectTo(const QString& url, const QVariantList& args = {}) {
        return conn.connect(url, args) && waitUntil([this] { return !statuses.isEmpty(); }, 15000);
    }
};

QByteArray flvFrame(int frameType) {
    return QByteArray(1, char(frameType << 4 | 2)) + QByteArray(300, 'v');
}

} // namespace

class TestRtmpLoopback : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void meetingOverEveryTransport_data();
    void meetingOverEveryTransport();
    void rejectedConnectIsReported_data();
    void rejectedConnectIsReported();
    void untrustedCertificateFails();
    void lastCallBeforeCloseArrives_data();
    void lastCallBeforeCloseArrives();

private:
    int listen(RtmpServer& server, ListenerKind kind);
    interop::TestCa ca_;
    QSslConfiguration tls_;
    bool haveTls_ = false;
};

void TestRtmpLoopback::initTestCase() {
    if (!ca_.create()) {
        qWarning("no test certificate: %s", qPrintable(ca_.error()));
        return;
    }
    QFile certFile(ca_.certPath());
    QFile keyFile(ca_.keyPath());
    QVERIFY(certFile.open(QIODevice::ReadOnly));
    QVERIFY(keyFile.open(QIODevice::ReadOnly));
    tls_ = QSslConfiguration::defaultConfiguration();
    tls_.setLocalCertificate(QSslCertificate(certFile.readAll(), QSsl::Pem));
    tls_.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Ec, QSsl::Pem));
    tls_.setPeerVerifyMode(QSslSocket::VerifyNone); // clients bring no certificates
    haveTls_ = !tls_.localCertificate().isNull() && !tls_.privateKey().isNull();
    QList<QSslCertificate> cas;
    QVERIFY(MediaConnection::loadCaFile(ca_.caCertPath(), &cas));
    MediaConnection::setDefaultCaCertificates(cas);
}

int TestRtmpLoopback::listen(RtmpServer& server, ListenerKind kind) {
    ListenerConfig cfg;
    cfg.kind = kind;
    cfg.tls = tls_;
    QString error;
    const int id = server.listen(cfg, &error);
    if (id < 0) qWarning("listen: %s", qPrintable(error));
    return id;
}

void TestRtmpLoopback::meetingOverEveryTransport_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("encoding");
    QTest::newRow("rtmp amf3") << int(ListenerKind::Rtmp) << 3;
    QTest::newRow("rtmp amf0") << int(ListenerKind::Rtmp) << 0;
    QTest::newRow("rtmpt amf3") << int(ListenerKind::Rtmpt) << 3;
    QTest::newRow("rtmps amf3") << int(ListenerKind::Rtmps) << 3;
    QTest::newRow("rtmpts amf0") << int(ListenerKind::Rtmpts) << 0;
}

void TestRtmpLoopback::meetingOverEveryTransport() {
    QFETCH(int, kind);
    QFETCH(int, encoding);
    const auto k = ListenerKind(kind);
    if ((k == ListenerKind::Rtmps || k == ListenerKind::Rtmpts) && !haveTls_)
        QSKIP("no TLS certificate could be made");

    RtmpServer server;
    ConnectRequest seen;
    server.setConnectHandler([&](ServerSession&, const ConnectRequest& r) {
        seen = r;
        return ConnectDecision::accept();
    });
    connect(&server, &RtmpServer::clientConnected, this, [](ServerSession* s) {
        s->callVariant("setClientId", {QStringLiteral("client-%1").arg(s->id())});
    });
    server.setCallHandler("getChatHistory", [](ServerSession& s, ServerCall& call) {
        s.call("twice", {21.0}, [responder = call.defer()](bool ok, const QList<AmfValue>& v) {
            responder.result(ok ? v.value(0) : AmfValue(-1.0));
        });
    });
    const int l = listen(server, k);
    QVERIFY(l > 0);
    const QString base =
        QStringLiteral("%1://127.0.0.1:%2/meeting/42").arg(listenerScheme(k)).arg(server.port(l));

    Client presenter;
    Client attendee;
    Attendee object;
    attendee.conn.setClient(&object);
    attendee.conn.setObjectEncoding(AmfEncoding(encoding));
    presenter.conn.setObjectEncoding(AmfEncoding(encoding));
    const QVariantList args{base,      QStringLiteral("Ann"),         QStringLiteral("host-1"),
                            QString(), QStringLiteral("participant"), QString()};
    QVERIFY(attendee.connectTo(base, args));
    QCOMPARE(attendee.firstCode(), QString(status::kConnectSuccess));
    QVERIFY(presenter.connectTo(base));
    QCOMPARE(seen.app, QStringLiteral("meeting/42"));
    QCOMPARE(server.clients("meeting/42").size(), 2);
    QCOMPARE(server.clients("meeting/42").first()->connectRequest().arguments.value(1).toString(),
             QStringLiteral("Ann"));
    QCOMPARE(server.clients().first()->transportKind(), listenerScheme(k));
    QVERIFY(waitUntil([&] { return !object.clientId.isEmpty(); }, 10000));

    // A call whose answer needs a call back to the client first.
    QVariant history;
    attendee.conn.call("getChatHistory", Responder{[&](const QVariant& v) { history = v; }, {}}, {});
    QVERIFY(waitUntil([&] { return history.isValid(); }, 10000));
    QCOMPARE(history.toDouble(), 42.0);

    // The attendee waits for the desktop stream; the presenter publishes it.
    MediaStream watch(&attendee.conn);
    Recorder screen;
    watch.setSink(&screen);
    QStringList watchCodes;
    connect(&watch, &MediaStream::status, this, [&](const QVariantMap& m) { watchCodes << status::code(m); });
    watch.play(QStringLiteral("desktop"), MediaStream::kPlayLiveOnly);
    QVERIFY(waitUntil([&] { return watchCodes.contains(status::kPlayStart); }, 10000));

    MediaStream share(&presenter.conn);
    QStringList shareCodes;
    connect(&share, &MediaStream::status, this, [&](const QVariantMap& m) { shareCodes << status::code(m); });
    share.publish(QStringLiteral("desktop"));
    QVERIFY(waitUntil([&] { return shareCodes.contains(status::kPublishStart); }, 10000));
    QVERIFY(waitUntil([&] { return watchCodes.contains(status::kPlayPublishNotify); }, 10000));
    share.sendMetaData(QVariantMap{{"width", 1280}, {"height", 800}});
    for (int i = 0; i < 10; ++i)
        share.sendVideo(quint32(i * 100), flvFrame(i % 5 == 0 ? 1 : 2));
    QVERIFY(waitUntil([&] { return screen.video.size() == 10; }, 10000));
    QCOMPARE(screen.video.first(), flvFrame(1));

    // A late second viewer starts at the key frame.
    MediaStream late(&attendee.conn);
    Recorder lateScreen;
    late.setSink(&lateScreen);
    late.play(QStringLiteral("desktop"));
    QVERIFY(waitUntil([&] { return lateScreen.video.size() == 5; }, 10000));
    QCOMPARE(lateScreen.video.first(), flvFrame(1));
    // The chunks made of the cached frames for the late viewer go once its connection has sent them:
    // with the next frame the cache holds the frames' bodies alone again.
    share.sendVideo(1000, flvFrame(2));
    QVERIFY(waitUntil([&] { return lateScreen.video.size() == 6 && screen.video.size() == 11; }, 10000));
    const LiveStream* desktop =
        server.streams().find(QStringLiteral("meeting/42"), QStringLiteral("desktop"));
    QVERIFY(desktop);
    QCOMPARE(desktop->cachedMessageCount(), 6);
    QCOMPARE(desktop->cachedBytes(), qint64(6 * flvFrame(2).size()));

    share.close();
    QVERIFY(waitUntil([&] { return watchCodes.contains(status::kPlayUnpublishNotify); }, 10000));

    // The conference audio comes from the server itself.
    MediaStream audio(&attendee.conn);
    Recorder sound;
    audio.setSink(&sound);
    QStringList audioCodes;
    connect(&audio, &MediaStream::status, this, [&](const QVariantMap& m) { audioCodes << status::code(m); });
    audio.play(QStringLiteral("conference"));
    QVERIFY(waitUntil([&] { return audioCodes.contains(status::kPlayStart); }, 10000));
    LocalPublisher* mix = server.publishLocal("meeting/42", "conference");
    QVERIFY(mix);
    QVERIFY(waitUntil([&] { return audioCodes.contains(status::kPlayPublishNotify); }, 10000));
    for (int i = 0; i < 5; ++i)
        mix->sendAudio(quint32(i * 20), QByteArray("\xB2\x01\x02\x03", 4));
    QVERIFY(waitUntil([&] { return sound.audio.size() == 5; }, 10000));

    attendee.conn.close();
    presenter.conn.close();
    QVERIFY(waitUntil([&] { return server.sessionCount() == 0; }, 10000));
}

void TestRtmpLoopback::rejectedConnectIsReported_data() {
    QTest::addColumn<int>("kind");
    QTest::newRow("rtmp") << int(ListenerKind::Rtmp);
    QTest::newRow("rtmpt") << int(ListenerKind::Rtmpt);
}

void TestRtmpLoopback::rejectedConnectIsReported() {
    QFETCH(int, kind);
    RtmpServer server;
    server.setConnectHandler([](ServerSession&, const ConnectRequest& r) {
        return r.arguments.value(1).toString().isEmpty()
                   ? ConnectDecision::reject(QStringLiteral("a name is needed"))
                   : ConnectDecision::accept();
    });
    const int l = listen(server, ListenerKind(kind));
    QVERIFY(l > 0);
    Client c;
    QVERIFY(c.connectTo(QStringLiteral("%1://127.0.0.1:%2/meeting/1")
                            .arg(listenerScheme(ListenerKind(kind)))
                            .arg(server.port(l)),
                        {QString(), QString()}));
    QCOMPARE(c.firstCode(), QString(status::kConnectRejected));
    QCOMPARE(c.statuses.first().value("description").toString(), QStringLiteral("a name is needed"));
    QVERIFY(waitUntil([&] { return server.sessionCount() == 0; }, 10000));
}

void TestRtmpLoopback::untrustedCertificateFails() {
    if (!haveTls_) QSKIP("no TLS certificate could be made");
    RtmpServer server;
    const int l = listen(server, ListenerKind::Rtmps);
    QVERIFY(l > 0);
    Client c;
    c.conn.setCaCertificates({}); // only the system's CAs: the test CA is not among them
    QVERIFY(c.connectTo(QStringLiteral("rtmps://127.0.0.1:%1/app").arg(server.port(l))));
    QCOMPARE(c.firstCode(), QString(status::kConnectFailed));
    QVERIFY(waitUntil([&] { return server.sessionCount() == 0; }, 10000));
}

void TestRtmpLoopback::lastCallBeforeCloseArrives_data() {
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<bool>("serverCloses");
    QTest::addColumn<int>("payloadChars");
    // The side that does not close keeps sending media meanwhile, as a call's sound does.
    QTest::addColumn<bool>("busyPeer");
    for (const char* scheme : {"rtmp", "rtmps", "rtmpt", "rtmpts", "pipe"}) {
        for (const bool serverCloses : {false, true}) {
            const char* side = serverCloses ? "server" : "client";
            QTest::addRow("%s %s closes, short call", scheme, side)
                << QString::fromLatin1(scheme) << serverCloses << 40 << false;
            QTest::addRow("%s %s closes, 1 MB call", scheme, side)
                << QString::fromLatin1(scheme) << serverCloses << 1024 * 1024 << false;
            QTest::addRow("%s %s closes, peer streaming", scheme, side)
                << QString::fromLatin1(scheme) << serverCloses << 40 << true;
        }
    }
}

void TestRtmpLoopback::lastCallBeforeCloseArrives() {
    QFETCH(QString, scheme);
    QFETCH(bool, serverCloses);
    QFETCH(int, payloadChars);
    QFETCH(bool, busyPeer);
    const bool pipe = scheme == QLatin1String("pipe");
    if ((scheme == QLatin1String("rtmps") || scheme == QLatin1String("rtmpts")) && !haveTls_)
        QSKIP("no TLS certificate could be made");

    RtmpServer server;
    QString serverHeard;
    server.setCallHandler("lastWords", [&](ServerSession&, ServerCall& call) {
        serverHeard = call.arguments.value(0).toString();
    });
    QPointer<ServerSession> session;
    connect(&server, &RtmpServer::clientConnected, this, [&](ServerSession* s) { session = s; });
    quint16 port = 0;
    if (!pipe) {
        const ListenerKind kind = scheme == QLatin1String("rtmp")    ? ListenerKind::Rtmp
                                  : scheme == QLatin1String("rtmps") ? ListenerKind::Rtmps
                                  : scheme == QLatin1String("rtmpt") ? ListenerKind::Rtmpt
                                                                     : ListenerKind::Rtmpts;
        const int l = listen(server, kind);
        QVERIFY(l > 0);
        port = server.port(l);
    }

    // Made on the heap: the closing client deletes it right after close(), as a hang-up does.
    QPointer<MediaConnection> conn = new MediaConnection;
    if (pipe) {
        conn->setTransportFactory([&server](const Endpoint&) -> Transport* {
            auto* client = new PipeTransport;
            auto* serverEnd = new PipeTransport;
            PipeTransport::link(client, serverEnd);
            server.attach(serverEnd);
            return client;
        });
    }
    Attendee object;
    conn->setClient(&object);
    QStringList codes;
    connect(conn, &MediaConnection::status, this, [&](const QVariantMap& m) { codes << status::code(m); });
    const QString url = QStringLiteral("%1://127.0.0.1:%2/call/1")
                            .arg(pipe ? QStringLiteral("rtmp") : scheme)
                            .arg(pipe ? 1935 : port);
    QVERIFY(conn->connect(url));
    QVERIFY(waitUntil([&] { return codes.contains(status::kConnectSuccess) && session; }, 15000));

    // The streaming peer: the server sends sound to a closing client, a client sends sound to a closing
    // server, every few milliseconds until the end.
    platform::Timer feed;
    int fed = 0;
    std::unique_ptr<MediaStream> stream;
    Recorder heardSound;
    const QByteArray sound = QByteArray(1, char(0xB2)) + QByteArray(4000, 's');
    if (busyPeer && !serverCloses) {
        stream = std::make_unique<MediaStream>(conn);
        stream->setSink(&heardSound);
        stream->play(QStringLiteral("sound"));
        LocalPublisher* pub = server.publishLocal(QStringLiteral("call/1"), QStringLiteral("sound"));
        QVERIFY(pub);
        connect(&feed, &platform::Timer::timeout, this,
                [&, pub] { pub->sendAudio(quint32(++fed * 20), sound); });
        feed.start(2);
        QVERIFY(waitUntil([&] { return heardSound.audio.size() >= 20; }, 15000));
    } else if (busyPeer) {
        stream = std::make_unique<MediaStream>(conn);
        QStringList streamCodes;
        connect(stream.get(), &MediaStream::status, this,
                [&](const QVariantMap& m) { streamCodes << status::code(m); });
        stream->publish(QStringLiteral("mic"));
        QVERIFY(waitUntil([&] { return streamCodes.contains(status::kPublishStart); }, 15000));
        connect(&feed, &platform::Timer::timeout, this, [&] {
            if (stream) stream->sendAudio(quint32(++fed * 20), sound);
        });
        feed.start(2);
        QVERIFY(waitUntil([&] { return fed >= 20; }, 15000));
    }

    const QString words = QStringLiteral("goodbye ") + QString(payloadChars, QLatin1Char('w'));
    // From inside the event loop, as a user's action comes.
    QMetaObject::invokeMethod(
        this,
        [&] {
            if (serverCloses) {
                session->call(QStringLiteral("lastWords"), {AmfValue(words)});
                session->disconnect(QStringLiteral("the call is over"));
            } else {
                stream.reset();
                conn->call(QStringLiteral("lastWords"), {words});
                conn->close();
                delete conn.data();
            }
        },
        Qt::QueuedConnection);
    if (serverCloses) {
        QVERIFY2(waitUntil([&] { return object.heard == words; }, 15000),
                 "the client did not get the last call");
        QVERIFY(waitUntil([&] { return !session; }, 15000));
    } else {
        QVERIFY2(waitUntil([&] { return serverHeard == words; }, 15000),
                 "the server did not get the last call");
        QVERIFY(waitUntil([&] { return server.sessionCount() == 0; }, 15000));
    }
    feed.stop();
    stream.reset();
    delete conn.data();
    // Both ends let go once the other has seen the end: no socket stays behind.
    QVERIFY(waitUntil([] { return SocketLinger::count() == 0; }, 15000));
}

QTEST_GUILESS_MAIN(TestRtmpLoopback)
#include "tst_rtmp_loopback.moc"
