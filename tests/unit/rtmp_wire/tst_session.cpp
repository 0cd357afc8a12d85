// Both ends of a connection over the in-memory pipe, TCP on loopback and TLS with a generated CA:
// handshake, messages both ways, control traffic, and every way the connection can end.

#include "ChunkBytes.h"

#include "platform/VirtualClock.h"
#include "rtmp/transport/SocketLinger.h"
#include "rtmp/transport/TransportPipe.h"
#include "rtmp/transport/TransportSocket.h"
#include "rtmp/wire/WireSession.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QSslKey>
#include <QSslServer>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace rtmp;

Q_DECLARE_METATYPE(rtmp::UserControl)

namespace {

RtmpMessage msg(quint8 type, quint32 msid, quint32 ts, const QByteArray& payload) {
    RtmpMessage m;
    m.type = type;
    m.streamId = msid;
    m.timestamp = ts;
    m.payload = payload;
    return m;
}

// Collects what a session hands up.
struct Recorder {
    QList<RtmpMessage> messages;
    QList<UserControl> events;
    QStringList ended; // "ready", "failed: ..", "closed: .."
    explicit Recorder(WireSession* s) {
        QObject::connect(s, &WireSession::messageReceived, [this](const RtmpMessage& m) { messages << m; });
        QObject::connect(s, &WireSession::userControlReceived, [this](const UserControl& u) { events << u; });
        QObject::connect(s, &WireSession::ready, [this] { ended << "ready"; });
        QObject::connect(s, &WireSession::failed, [this](const QString& r) { ended << "failed: " + r; });
        QObject::connect(s, &WireSession::closed, [this](const QString& r) { ended << "closed: " + r; });
    }
};

// A plain blocking socket connected to 127.0.0.1:port, read only when the test says: -1 on failure.
int rawPeer(quint16 port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Reads what the raw peer has without waiting; false at its end of stream or an error.
bool drain(int fd, QByteArray& into) {
    char buf[64 * 1024];
    while (true) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n > 0) {
            into.append(buf, n);
            continue;
        }
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
    }
}

Endpoint local(quint16 port, const QString& host = QStringLiteral("127.0.0.1")) {
    Endpoint e;
    e.host = host;
    e.port = port;
    return e;
}

} // namespace

class TestSession : public QObject {
    Q_OBJECT
private slots:
    void pipeBothEnds_data();
    void pipeBothEnds();
    void protocolErrorEndsTheSession();
    void peerCloseAndNetworkLoss();
    void handshakeFailures_data();
    void handshakeFailures();
    void sendAfterEndIsRefused();
    void tcpLoopback();
    void tcpRefused();
    void closeGivesUpOnAPeerThatNeverReads();
    void tcpWritesKeepTheirOrderThroughAFullConnection_data();
    void tcpWritesKeepTheirOrderThroughAFullConnection();
    void tcpPeerResetEndsTheConnectionOnce();
    void tlsVerified();
};

void TestSession::pipeBothEnds_data() {
    QTest::addColumn<bool>("synchronous");
    QTest::addColumn<int>("piece");
    QTest::newRow("queued") << false << 0;
    QTest::newRow("queued, 7-byte pieces") << false << 7;
    QTest::newRow("synchronous") << true << 0;
    QTest::newRow("synchronous, 1-byte pieces") << true << 1;
}

void TestSession::pipeBothEnds() {
    QFETCH(bool, synchronous);
    QFETCH(int, piece);

    auto* a = new PipeTransport;
    auto* b = new PipeTransport;
    PipeTransport::link(a, b);
    for (PipeTransport* end : {a, b}) {
        end->setSynchronous(synchronous);
        end->setMaxPieceSize(piece);
    }
    WireSession client(WireSession::Role::Client, a);
    WireSession server(WireSession::Role::Server, b);
    Recorder rc(&client), rs(&server);
    server.start();

    // Queued before the handshake; goes out right after it, in order.
    const RtmpMessage connectCmd = msg(MsgType::CommandAmf0, 0, 0, chunkbytes::pattern(300, 'c'));
    QVERIFY(client.send(connectCmd));
    client.setOutgoingChunkSize(60);
    const RtmpMessage second = msg(MsgType::CommandAmf0, 0, 5, chunkbytes::pattern(100, 'd'));
    QVERIFY(client.send(second));
    client.open(local(1935));
    QTRY_COMPARE(rs.messages.size(), 2);
    QCOMPARE(rc.ended, QStringList{"ready"});
    QCOMPARE(rs.ended, QStringList{"ready"});
    QCOMPARE(rs.messages[0], connectCmd);
    QCOMPARE(rs.messages[1], second);
    QCOMPARE(server.reader()->chunkSize(), 60u);
    QCOMPARE(client.peerDigestScheme(), handshake::Scheme::A);
    QCOMPARE(server.peerDigestScheme(), handshake::Scheme::A);

    // Window and bandwidth from the server: the client answers with Window Ack Size and acknowledges.
    server.control().sendWindowAckSize(5000);
    server.control().sendSetPeerBandwidth(2500000, control::LimitType::Dynamic);
    server.send(UserControl::streamBegin(1).toMessage());
    server.setOutgoingChunkSize(4096);
    const RtmpMessage video = msg(MsgType::Video, 1, 40, chunkbytes::pattern(12000, 'v'));
    server.send(video);
    QTRY_COMPARE(rc.messages.size(), 1);
    QCOMPARE(rc.messages[0], video);
    QCOMPARE(rc.messages[0].chunkStreamId, ChunkStream::Video);
    QCOMPARE(rc.events, QList<UserControl>{UserControl::streamBegin(1)});
    QCOMPARE(client.control().ackWindow(), 5000u);
    QTRY_COMPARE(server.control().ackWindow(), 2500000u);
    QTRY_VERIFY(server.control().lastAckFromPeer() >= 2500);
    QTRY_COMPARE(server.control().lastAckFromPeer(), client.control().lastAckSent());

    // Ping from the server comes back as a PingResponse with the same timestamp.
    server.control().sendUserControl(UserControl::pingRequest(777));
    QTRY_COMPARE(rs.events.size(), 1);
    QCOMPARE(rs.events[0], UserControl::pingResponse(777));
    QCOMPARE(rc.events.last(), UserControl::pingRequest(777));

    // Closing one end: the other hears it once; the closer hears nothing.
    client.close();
    QTRY_COMPARE(rs.ended.size(), 2);
    QCOMPARE(rs.ended[1], QStringLiteral("closed: closed by peer"));
    QCOMPARE(rc.ended, QStringList{"ready"});
    QVERIFY(!client.send(second));
}

void TestSession::protocolErrorEndsTheSession() {
    auto* a = new PipeTransport;
    auto* b = new PipeTransport;
    PipeTransport::link(a, b);
    WireSession client(WireSession::Role::Client, a);
    WireSession server(WireSession::Role::Server, b);
    Recorder rc(&client), rs(&server);
    server.start();
    client.open(local(1935));
    QTRY_COMPARE(rc.ended, QStringList{"ready"});
    QTRY_COMPARE(rs.ended, QStringList{"ready"});

    // A good message, then a fmt 1 header on a chunk stream never started, in one delivery.
    server.transport()->write(chunkbytes::fmt0(3, 0, 2, 20, 0) + "ok" + chunkbytes::fmt1(9, 0, 10, 20));
    QTRY_COMPARE(rc.ended.size(), 2);
    QCOMPARE(rc.messages.size(), 1);
    QVERIFY2(rc.ended[1].startsWith("closed: protocol error: chunk stream 9 starts with a type 1 header"),
             qPrintable(rc.ended[1]));
    QTRY_COMPARE(rs.ended.size(), 2);
    QCOMPARE(rs.ended[1], QStringLiteral("closed: closed by peer"));
}

void TestSession::peerCloseAndNetworkLoss() {
    auto* a = new PipeTransport;
    auto* b = new PipeTransport;
    PipeTransport::link(a, b);
    WireSession client(WireSession::Role::Client, a);
    WireSession server(WireSession::Role::Server, b);
    Recorder rc(&client), rs(&server);
    server.start();
    client.open(local(1935));
    QTRY_COMPARE(rs.ended, QStringList{"ready"});
    QTRY_COMPARE(rc.ended, QStringList{"ready"});
    a->breakLink("network is unreachable");
    QTRY_COMPARE(rc.ended.size(), 2);
    QTRY_COMPARE(rs.ended.size(), 2);
    QCOMPARE(rc.ended[1], QStringLiteral("closed: network is unreachable"));
    QCOMPARE(rs.ended[1], QStringLiteral("closed: network is unreachable"));
    QCOMPARE(client.state(), WireSession::State::Closed);
}

void TestSession::handshakeFailures_data() {
    // What the raw far end does after it has C0+C1.
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("thenClose");
    QTest::addColumn<QString>("reason");
    QTest::newRow("wrong version")
        << QByteArray("\x06") << false
        << "failed: handshake failed: server answered with RTMP version 6, expected 3";
    QTest::newRow("short reply, then close")
        << QByteArray("\x03\x00\x00", 3) << true
        << "failed: connection ended during the handshake: closed by peer";
    QTest::newRow("refused") << QByteArray() << false << "failed: connection refused";
}

void TestSession::handshakeFailures() {
    QFETCH(QByteArray, reply);
    QFETCH(bool, thenClose);
    QFETCH(QString, reason);

    auto* a = new PipeTransport;
    PipeTransport raw;
    PipeTransport::link(a, &raw);
    WireSession client(WireSession::Role::Client, a);
    Recorder rc(&client);
    QByteArray got;
    connect(&raw, &Transport::bytesReceived, this, [&](const QByteArray& bytes) {
        const bool first = got.isEmpty();
        got += bytes;
        if (!first) return;
        raw.write(reply);
        if (thenClose) raw.close();
    });
    if (reply.isEmpty()) a->refuseNextOpen("connection refused");
    client.open(local(1935));
    QTRY_COMPARE(rc.ended.size(), 1);
    QCOMPARE(rc.ended[0], reason);
    if (!reply.isEmpty()) QCOMPARE(got.size(), 1537);
    QCOMPARE(client.state(), WireSession::State::Closed);
}

void TestSession::sendAfterEndIsRefused() {
    auto* a = new PipeTransport;
    WireSession client(WireSession::Role::Client, a);
    Recorder rc(&client);
    client.open(local(1935)); // no peer linked
    QTRY_COMPARE(rc.ended.size(), 1);
    QVERIFY(rc.ended[0].startsWith("failed: no peer"));
    QVERIFY(!client.send(msg(MsgType::CommandAmf0, 0, 0, "x")));

    WireSession other(WireSession::Role::Client, new PipeTransport);
    QVERIFY(!other.send(msg(MsgType::Video, 1, 0, "x"), 1)); // csid out of range
    QVERIFY(!other.send(msg(MsgType::Video, 1, 0, "x"), 65600));
    QVERIFY(other.send(msg(MsgType::Video, 1, 0, "x"), 65599));
}

void TestSession::tcpLoopback() {
    QTcpServer listener;
    QVERIFY(listener.listen(QHostAddress::LocalHost, 0));
    std::unique_ptr<WireSession> server;
    std::unique_ptr<Recorder> rs;
    connect(&listener, &QTcpServer::newConnection, this, [&] {
        QTcpSocket* s = listener.nextPendingConnection();
        server = std::make_unique<WireSession>(WireSession::Role::Server, new TcpTransport(s));
        rs = std::make_unique<Recorder>(server.get());
        server->start();
    });

    WireSession client(WireSession::Role::Client, new TcpTransport);
    Recorder rc(&client);
    const RtmpMessage big = msg(MsgType::Video, 1, 0, chunkbytes::pattern(200000, 'b'));
    client.setOutgoingChunkSize(4096);
    client.send(big);
    client.open(local(listener.serverPort()));
    QTRY_COMPARE(rc.ended, QStringList{"ready"});
    QTRY_VERIFY(rs && rs->messages.size() == 1);
    QCOMPARE(rs->messages[0], big);
    server->send(big);
    QTRY_COMPARE(rc.messages.size(), 1);
    QCOMPARE(rc.messages[0], big);
    QCOMPARE(client.transport()->peerName(), QStringLiteral("127.0.0.1:%1").arg(listener.serverPort()));

    client.close();
    QTRY_COMPARE(rs->ended.size(), 2);
    QCOMPARE(rs->ended[1], QStringLiteral("closed: closed by peer"));
}

void TestSession::closeGivesUpOnAPeerThatNeverReads() {
    platform::VirtualClock clock;
    QTcpServer listener;
    QVERIFY(listener.listen(QHostAddress::LocalHost, 0));
    QPointer<QTcpSocket> peer;
    connect(&listener, &QTcpServer::newConnection, this, [&] {
        peer = listener.nextPendingConnection();
        // Takes a byte at a time and never asks for more: the connection fills up and stays full.
        peer->setReadBufferSize(1);
    });
    auto* t = new TcpTransport;
    QSignalSpy connected(t, &Transport::connected);
    t->open(local(listener.serverPort()));
    QTRY_COMPARE(connected.size(), 1);
    QTRY_VERIFY(peer);
    t->setCloseTimeout(2000);
    t->write(QByteArray(64 * 1024 * 1024, 'x'));
    QVERIFY(t->pendingBytes() > 0);
    const int before = SocketLinger::count();
    t->close();
    QCOMPARE(t->pendingBytes(), 0);
    delete t;
    // The socket goes on trying without its transport, for as long as the close may take and no longer.
    QCOMPARE(SocketLinger::count(), before + 1);
    for (int i = 0; i < 20; ++i) // the event loop turns; the peer still does not read
        QCoreApplication::processEvents();
    QCOMPARE(SocketLinger::count(), before + 1);
    clock.advance(1999);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(SocketLinger::count(), before + 1);
    clock.advance(1);
    QTRY_COMPARE(SocketLinger::count(), before);
}

void TestSession::tcpWritesKeepTheirOrderThroughAFullConnection_data() {
    QTest::addColumn<bool>("closeFirst");
    QTest::newRow("the peer reads later") << false;
    QTest::newRow("closed before the peer reads") << true;
}

void TestSession::tcpWritesKeepTheirOrderThroughAFullConnection() {
    // The server's side of a connection (an accepted socket) writing more than the system takes while
    // the peer does not read: small and large pieces, some of them the same buffer written again.
    QFETCH(bool, closeFirst);
    QTcpServer listener;
    QVERIFY(listener.listen(QHostAddress::LocalHost, 0));
    const int peer = rawPeer(listener.serverPort());
    QVERIFY(peer >= 0);
    QVERIFY(listener.waitForNewConnection(5000));
    auto* t = new TcpTransport(listener.nextPendingConnection());
    QSignalSpy ended(t, &Transport::disconnected);

    const QByteArray shared = chunkbytes::pattern(150 * 1024, 's');
    const int sizes[] = {16, 3000, 1, 8192, 0, 70000};
    QByteArray expected;
    int i = 0;
    auto writeOne = [&] {
        const int size = sizes[i % 6];
        const QByteArray piece = size == 0 ? shared : chunkbytes::pattern(size, char('a' + i % 26));
        t->write(piece);
        expected += piece;
        ++i;
    };
    while (t->pendingBytes() == 0 && expected.size() < 256 * 1024 * 1024)
        writeOne();
    QVERIFY2(t->pendingBytes() > 0, "the connection never filled up");
    for (int k = 0; k < 60; ++k)
        writeOne();
    QVERIFY(t->pendingBytes() > 0);

    QByteArray received;
    QElapsedTimer bound;
    bound.start();
    if (closeFirst) {
        t->close();
        delete t;
        t = nullptr;
        // The lingering socket delivers everything, then ends the stream.
        while (drain(peer, received) && bound.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        ::close(peer);
        QCOMPARE(received.size(), expected.size());
        QVERIFY(received == expected);
        return;
    }
    while (received.size() < expected.size() && bound.elapsed() < 20000) {
        QVERIFY(drain(peer, received));
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    QCOMPARE(received.size(), expected.size());
    QVERIFY(received == expected);
    QTRY_COMPARE(t->pendingBytes(), 0);
    // With the queue empty again a write goes straight out.
    t->write("tail");
    expected += "tail";
    QTRY_VERIFY((drain(peer, received), received.size() == expected.size()));
    QVERIFY(received == expected);
    QCOMPARE(ended.size(), 0);
    delete t;
    ::close(peer);
}

void TestSession::tcpPeerResetEndsTheConnectionOnce() {
    QTcpServer listener;
    QVERIFY(listener.listen(QHostAddress::LocalHost, 0));
    const int peer = rawPeer(listener.serverPort());
    QVERIFY(peer >= 0);
    QVERIFY(listener.waitForNewConnection(5000));
    TcpTransport t(listener.nextPendingConnection());
    QSignalSpy ended(&t, &Transport::disconnected);
    t.write(chunkbytes::pattern(1000, 'x'));
    // A reset, not a clean end: the next sends fail at once.
    linger hard{1, 0};
    QVERIFY(::setsockopt(peer, SOL_SOCKET, SO_LINGER, &hard, sizeof hard) == 0);
    ::close(peer);
    for (int k = 0; k < 50 && ended.isEmpty(); ++k) {
        t.write(chunkbytes::pattern(100000, 'y')); // never SIGPIPE
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    QTRY_COMPARE(ended.size(), 1);
    t.write("after the end");
    QCoreApplication::processEvents();
    QCOMPARE(ended.size(), 1);
    QCOMPARE(t.state(), Transport::State::Closed);
}

void TestSession::tcpRefused() {
    quint16 port = 0;
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    auto* t = new TcpTransport;
    WireSession client(WireSession::Role::Client, t);
    Recorder rc(&client);
    client.open(local(port));
    QTRY_COMPARE(rc.ended.size(), 1);
    QVERIFY2(rc.ended[0].startsWith("failed: "), qPrintable(rc.ended[0]));

    TcpTransport empty;
    QSignalSpy failed(&empty, &Transport::failed);
    empty.open(Endpoint{});
    QVERIFY(failed.wait(2000));
    QCOMPARE(failed.at(0).at(0).toString(), QStringLiteral("no host or port to connect to"));
}

void TestSession::tlsVerified() {
    const QString openssl = QStandardPaths::findExecutable("openssl");
    if (openssl.isEmpty()) QSKIP("openssl is not installed");
    if (!QSslSocket::supportsSsl()) QSKIP("no TLS backend");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    auto run = [&](const QStringList& args) {
        QProcess p;
        p.setWorkingDirectory(dir.path());
        p.start(openssl, args);
        return p.waitForFinished(30000) && p.exitCode() == 0;
    };
    // A CA, and a server certificate for "localhost" only (no IP address in it) signed by it.
    QVERIFY(run({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem",
                 "-days", "2", "-subj", "/CN=Parlivo Test CA", "-addext", "basicConstraints=critical,CA:TRUE",
                 "-addext", "keyUsage=critical,keyCertSign,cRLSign"}));
    QVERIFY(run({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", "srv.key", "-out", "srv.csr", "-subj",
                 "/CN=localhost"}));
    QFile ext(dir.filePath("ext.cnf"));
    QVERIFY(ext.open(QIODevice::WriteOnly));
    ext.write("subjectAltName=DNS:localhost\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
    ext.close();
    QVERIFY(run({"x509", "-req", "-in", "srv.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
                 "-out", "srv.pem", "-days", "2", "-extfile", "ext.cnf"}));

    const auto ca = QSslCertificate::fromPath(dir.filePath("ca.pem"));
    const auto cert = QSslCertificate::fromPath(dir.filePath("srv.pem"));
    QFile keyFile(dir.filePath("srv.key"));
    QVERIFY(keyFile.open(QIODevice::ReadOnly));
    const QSslKey key(&keyFile, QSsl::Rsa);
    QCOMPARE(ca.size(), 1);
    QCOMPARE(cert.size(), 1);
    QVERIFY(!key.isNull());

    QSslServer listener;
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setLocalCertificate(cert[0]);
    conf.setPrivateKey(key);
    conf.setPeerVerifyMode(QSslSocket::VerifyNone); // the server does not ask for a client certificate
    listener.setSslConfiguration(conf);
    QVERIFY(listener.listen(QHostAddress::LocalHost, 0));
    std::vector<std::unique_ptr<WireSession>> servers;
    std::vector<std::unique_ptr<Recorder>> recorders;
    connect(&listener, &QTcpServer::pendingConnectionAvailable, this, [&] {
        while (QTcpSocket* s = listener.nextPendingConnection()) {
            servers.push_back(std::make_unique<WireSession>(WireSession::Role::Server, new TcpTransport(s)));
            recorders.push_back(std::make_unique<Recorder>(servers.back().get()));
            servers.back()->start();
        }
    });

    struct Case {
        const char* name;
        QString host;
        bool withCa;
        QString expect; // empty: must work
    };
    const Case cases[] = {
        {"trusted CA, right name", "localhost", true, {}},
        {"CA not supplied", "localhost", false, "failed: "},
        {"trusted CA, name does not match", "127.0.0.1", true, "failed: "},
    };
    for (const Case& c : cases) {
        Endpoint e = local(listener.serverPort(), c.host);
        e.scheme = "rtmps";
        if (c.withCa) e.caCertificates = ca;
        WireSession client(WireSession::Role::Client, new TlsTransport);
        Recorder rc(&client);
        client.send(msg(MsgType::CommandAmf0, 0, 0, "hello over tls"));
        client.open(e);
        QTRY_COMPARE_WITH_TIMEOUT(rc.ended.size(), 1, 15000);
        if (c.expect.isEmpty()) {
            QVERIFY2(rc.ended[0] == "ready", qPrintable(QString(c.name) + ": " + rc.ended[0]));
            QTRY_VERIFY(!recorders.empty() && recorders.back()->messages.size() == 1);
            QCOMPARE(recorders.back()->messages[0].payload, QByteArray("hello over tls"));
        } else {
            QVERIFY2(rc.ended[0].startsWith(c.expect), qPrintable(QString(c.name) + ": " + rc.ended[0]));
            QVERIFY2(rc.ended[0].contains("certificate", Qt::CaseInsensitive) ||
                         rc.ended[0].contains("host name", Qt::CaseInsensitive),
                     qPrintable(rc.ended[0]));
        }
    }
}

QTEST_GUILESS_MAIN(TestSession)
#include "tst_session.moc"
