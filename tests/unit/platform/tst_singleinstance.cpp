// The hand-over between two starts: the bounded reader of what arrives on the instance socket, and the
// listener's handling of peers that send something else, too much, or too slowly.
#include "platform/SingleInstance.h"
#include "platform/VirtualClock.h"

#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

using platform::SingleInstance;
using Decode = SingleInstance::Decode;

namespace {
QByteArray u32(quint32 v) {
    char b[4];
    qToBigEndian(v, b);
    return QByteArray(b, 4);
}
} // namespace

class TestSingleInstance : public QObject {
    Q_OBJECT
private slots:
    void roundTrip_data();
    void roundTrip();
    void everyShorterPrefixNeedsMore();
    void hostile_data();
    void hostile();
    void listenerTakesAHandOver();
    void listenerDropsBadPeers_data();
    void listenerDropsBadPeers();
    void listenerDropsASilentPeerAfterItsTime();
};

void TestSingleInstance::roundTrip_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("none") << QStringList{};
    QTest::newRow("link") << QStringList{
        QStringLiteral("parlivo:attendeeName=Ann%20Lee&meetingLookupID=4711")};
    QTest::newRow("empty and non-ASCII") << QStringList{QString(), QStringLiteral("Zoë 会議 \U0001F600")};
    QTest::newRow("the most") << QStringList(SingleInstance::MAX_ARGUMENTS, QStringLiteral("x"));
}

void TestSingleInstance::roundTrip() {
    QFETCH(QStringList, arguments);
    QStringList out{QStringLiteral("stale")};
    QString error;
    QCOMPARE(SingleInstance::decode(SingleInstance::encode(arguments), &out, &error), Decode::Done);
    QCOMPARE(out, arguments);
}

void TestSingleInstance::everyShorterPrefixNeedsMore() {
    const QByteArray whole = SingleInstance::encode({QStringLiteral("ab"), QString(), QStringLiteral("cde")});
    for (int n = 0; n < whole.size(); ++n) {
        QStringList out;
        QString error;
        QCOMPARE(SingleInstance::decode(whole.left(n), &out, &error), Decode::NeedMore);
        QVERIFY(out.isEmpty());
    }
}

void TestSingleInstance::hostile_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("wrong start") << QByteArray("GET / HTTP/1.1\r\n\r\n");
    QTest::newRow("wrong first byte") << QByteArray("X");
    QTest::newRow("too many arguments") << QByteArray("PLVI") + u32(SingleInstance::MAX_ARGUMENTS + 1);
    QTest::newRow("count near 2^32") << QByteArray("PLVI") + u32(0xffffffffu);
    QTest::newRow("length near 2^32") << QByteArray("PLVI") + u32(1) + u32(0xfffffff0u);
    QTest::newRow("length just over the cap")
        << QByteArray("PLVI") + u32(1) + u32(SingleInstance::MAX_MESSAGE_BYTES);
    // each argument fits, the sum does not
    QByteArray sum = QByteArray("PLVI") + u32(2) + u32(40000) + QByteArray(40000, 'a') + u32(40000);
    QTest::newRow("arguments over the cap together") << sum;
}

void TestSingleInstance::hostile() {
    QFETCH(QByteArray, bytes);
    QStringList out;
    QString error;
    QCOMPARE(SingleInstance::decode(bytes, &out, &error), Decode::Invalid);
    QVERIFY(!error.isEmpty());
    QVERIFY(out.isEmpty());
}

void TestSingleInstance::listenerTakesAHandOver() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("i.sock"));
    SingleInstance instance;
    QString error;
    QVERIFY2(instance.listen(path, &error), qPrintable(error));
    // a second listener on the same path is refused while the first answers
    SingleInstance other;
    QVERIFY(!other.listen(path, &error));

    QSignalSpy invoked(&instance, &SingleInstance::invoked);
    // the blocking hand-over runs in a socket of its own; the listener answers from this event loop,
    // so the hand-over is sent from a queued call while the loop waits on the signal
    QString where;
    bool sent = false;
    QMetaObject::invokeMethod(
        this,
        [&] {
            sent = SingleInstance::handOver(path, {QStringLiteral("parlivo:?a=1")}, 5000, &where, &error);
        },
        Qt::QueuedConnection);
    QVERIFY(invoked.wait(10000) || invoked.size() == 1);
    QCOMPARE(invoked.first().first().toStringList(), QStringList{QStringLiteral("parlivo:?a=1")});
}

void TestSingleInstance::listenerDropsBadPeers_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("not a hand-over") << QByteArray("hello\n");
    QTest::newRow("endless argument")
        << QByteArray("PLVI") + u32(1) + u32(SingleInstance::MAX_MESSAGE_BYTES) + QByteArray(1000, 'z');
    QTest::newRow("more than the cap in small pieces") << QByteArray("PLVI") + u32(2) + u32(60000) +
                                                              QByteArray(60000, 'a') + u32(60000) +
                                                              QByteArray(6000, 'b');
}

void TestSingleInstance::listenerDropsBadPeers() {
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("i.sock"));
    SingleInstance instance;
    QString error;
    QVERIFY(instance.listen(path, &error));
    QSignalSpy invoked(&instance, &SingleInstance::invoked);
    QSignalSpy rejected(&instance, &SingleInstance::rejected);

    QLocalSocket peer;
    QSignalSpy gone(&peer, &QLocalSocket::disconnected);
    peer.connectToServer(path);
    QVERIFY(peer.waitForConnected(5000));
    peer.write(bytes);
    QTRY_COMPARE_WITH_TIMEOUT(rejected.size(), 1, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(gone.size(), 1, 10000);
    QCOMPARE(invoked.size(), 0);
}

void TestSingleInstance::listenerDropsASilentPeerAfterItsTime() {
    platform::VirtualClock clock;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("i.sock"));
    SingleInstance instance;
    QString error;
    QVERIFY(instance.listen(path, &error));
    QSignalSpy rejected(&instance, &SingleInstance::rejected);

    QLocalSocket peer;
    QSignalSpy gone(&peer, &QLocalSocket::disconnected);
    peer.connectToServer(path);
    QVERIFY(peer.waitForConnected(5000));
    peer.write(QByteArray("PLVI") + u32(1)); // begins, then says no more
    peer.flush();
    // the listener has the peer (its timer is armed) once the connection is accepted
    QTRY_VERIFY_WITH_TIMEOUT(clock.armedCount() == 1, 5000);
    clock.advance(SingleInstance::CLIENT_TIMEOUT_MS - 1);
    QCOMPARE(rejected.size(), 0);
    clock.advance(1);
    QCOMPARE(rejected.size(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(gone.size(), 1, 5000);
}

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
