// The tests' in-memory network itself: who owns a server end before and after its attempt connects,
// refused and reachable endpoints, and the client library reaching the server through it.

#include "EventLoop.h"
#include "PipeNetwork.h"

#include "platform/VirtualClock.h"
#include "rtmp/StatusCodes.h"
#include "rtmp/client/MediaConnection.h"

#include <QSignalSpy>
#include <QTest>
#include <memory>

using testsupport::PipeNetwork;
using testsupport::settle;

class TestPipeNetwork : public QObject {
    Q_OBJECT
private slots:
    void attemptGivenUpBeforeConnecting_data();
    void attemptGivenUpBeforeConnecting();
    void connectedEndBelongsToTheServer();
    void networkGoneBeforeTheAttemptConnects();
    void unreachableEndpointIsRefused();
    void clientLibraryReachesTheServer_data();
    void clientLibraryReachesTheServer();
};

namespace {
rtmp::Endpoint endpoint(const QString& scheme = QStringLiteral("rtmp")) {
    rtmp::Endpoint e;
    e.scheme = scheme;
    e.host = QStringLiteral("media.parlivo.example");
    e.port = 1935;
    return e;
}
} // namespace

void TestPipeNetwork::attemptGivenUpBeforeConnecting_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("never opened") << "unopened";
    QTest::newRow("deleted while connecting") << "connecting";
    QTest::newRow("closed while connecting, deleted later") << "closed";
}

void TestPipeNetwork::attemptGivenUpBeforeConnecting() {
    QFETCH(QString, how);
    PipeNetwork net;
    QSignalSpy started(&net.server, &rtmp::RtmpServer::sessionStarted);
    QPointer<rtmp::Transport> client = net.open(endpoint());
    QCOMPARE(net.serverEnds.size(), 1);
    const QPointer<rtmp::PipeTransport> serverEnd = net.serverEnds.first();
    QVERIFY(serverEnd);
    if (how == "connecting") {
        client->open(endpoint());
    } else if (how == "closed") {
        client->open(endpoint());
        client->close();
        settle();
        QVERIFY(!client->isConnected());
    }
    delete client.data();
    settle();
    // The given-up attempt took its server end along, and nothing reached the server.
    QVERIFY(!serverEnd);
    QCOMPARE(started.count(), 0);
    QCOMPARE(net.server.sessionCount(), 0);
}

void TestPipeNetwork::connectedEndBelongsToTheServer() {
    PipeNetwork net;
    QSignalSpy started(&net.server, &rtmp::RtmpServer::sessionStarted);
    QSignalSpy ended(&net.server, &rtmp::RtmpServer::sessionEnded);
    auto* client = net.open(endpoint());
    QSignalSpy connected(client, &rtmp::Transport::connected);
    client->open(endpoint());
    QVERIFY(connected.wait(5000));
    QCOMPARE(started.count(), 1);
    const QPointer<rtmp::PipeTransport> serverEnd = net.serverEnds.first();
    QVERIFY(serverEnd);
    // The client going away ends the session; the server end is not taken along with the client.
    delete client;
    QVERIFY(serverEnd);
    QVERIFY(ended.wait(5000));
    QTRY_COMPARE_WITH_TIMEOUT(net.server.sessionCount(), 0, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!serverEnd, 5000);
}

void TestPipeNetwork::networkGoneBeforeTheAttemptConnects() {
    auto net = std::make_unique<PipeNetwork>();
    std::unique_ptr<rtmp::Transport> client(net->open(endpoint()));
    const QPointer<rtmp::PipeTransport> serverEnd = net->serverEnds.first();
    net.reset();
    // Nobody serves the end now; it stays the attempt's and goes with it.
    client->open(endpoint());
    settle();
    QVERIFY(serverEnd);
    client.reset();
    QVERIFY(!serverEnd);
}

void TestPipeNetwork::unreachableEndpointIsRefused() {
    PipeNetwork net;
    net.reachable = [](const rtmp::Endpoint& e) { return e.scheme == QLatin1String("rtmpt"); };
    std::unique_ptr<rtmp::Transport> client(net.open(endpoint()));
    QSignalSpy failed(client.get(), &rtmp::Transport::failed);
    client->open(endpoint());
    QVERIFY(failed.wait(5000));
    QCOMPARE(failed.first().at(0).toString(), QStringLiteral("connection refused"));
    QVERIFY(net.serverEnds.isEmpty());
    QCOMPARE(net.attemptTexts(), QStringList{"0@rtmp:1935"});
}

void TestPipeNetwork::clientLibraryReachesTheServer_data() {
    QTest::addColumn<QString>("scheme");
    QTest::newRow("rtmp") << "rtmp";
    QTest::newRow("rtmpt") << "rtmpt";
}

void TestPipeNetwork::clientLibraryReachesTheServer() {
    QFETCH(QString, scheme);
    platform::VirtualClock clock;
    clock.advance(7000);
    PipeNetwork net;
    net.serveMeetingRoom();
    rtmp::MediaConnection c;
    QSignalSpy status(&c, &rtmp::MediaConnection::status);
    QVERIFY(c.connect(scheme + QStringLiteral("://media.parlivo.example/d/r"), {QStringLiteral("Ann")}));
    QVERIFY(status.wait(5000));
    QCOMPARE(status.first().at(0).toMap().value(QStringLiteral("code")).toString(),
             rtmp::status::kConnectSuccess);
    QCOMPARE(net.connects, QStringList{"d/r"});
    QCOMPARE(net.connectArguments.first().first().toString(), QStringLiteral("Ann"));
    QCOMPARE(net.attempts.size(), 1);
    QCOMPARE(net.attempts.first().atMs, 7000); // the process clock's time
    QCOMPARE(net.attempts.first().scheme, scheme);
    QCOMPARE(net.lastClientId(), QStringLiteral("client-1"));
    // A rejected application is told so.
    net.rejectApp = QStringLiteral("d/other");
    rtmp::MediaConnection other;
    QSignalSpy otherStatus(&other, &rtmp::MediaConnection::status);
    QVERIFY(other.connect(scheme + QStringLiteral("://media.parlivo.example/d/other")));
    QVERIFY(otherStatus.wait(5000));
    QCOMPARE(otherStatus.first().at(0).toMap().value(QStringLiteral("code")).toString(),
             rtmp::status::kConnectRejected);
    QCOMPARE(net.clientsOf(QStringLiteral("d/r")).size(), 1);
    QVERIFY(net.clientsOf(QStringLiteral("d/other")).isEmpty());
}

QTEST_GUILESS_MAIN(TestPipeNetwork)
#include "tst_pipe_network.moc"
