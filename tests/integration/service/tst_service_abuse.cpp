// parlivo-service as a child process under floods of hostile peers from 127.0.0.2, each bounded in
// count: while the flood holds its connections, a real attendee from 127.0.0.1 looks meeting 1234 up,
// joins it within a second, chats and plays the shared screen; the service's peak resident memory stays
// under its (small, configured) memory budget plus what it used idle; and the flood's warnings are not
// written once per peer.

#include "interop_process.h"
#include "service_harness.h"

#include "rtmp/StatusCodes.h"
#include "rtmp/rtmpt/RtmptHttp.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QtTest>

using namespace harness;

namespace {

constexpr int kBudgetMB = 16;
constexpr int kJoinMs = 1000;
const QHostAddress kFloodAddress(QStringLiteral("127.0.0.2"));

QByteArray abuseConfig() {
    return QStringLiteral(R"({
      "media": {"rtmpPort": 0, "rtmptPort": 0, "pingIntervalMs": 1000, "memoryBudgetMB": %1},
      "web": {"port": 0},
      "admin": {"port": 0, "token": "%2"},
      "meetings": [
        {"directory": "/abuse/room", "lookups": [{"id": "1234"}], "moderatorPin": "4321",
         "presenter": {"flv": "%3/screen-h264.flv", "autoStart": true},
         "settings": {"desktopStream": "screen"}}
      ]
    })")
        .arg(kBudgetMB)
        .arg(QLatin1String(kToken), QStringLiteral(PARLIVO_DEMO_MEDIA_DIR))
        .toUtf8();
}

// kB from the child's /proc status line ("VmRSS", "VmHWM"); -1 when it cannot be read.
qint64 procStatusKb(qint64 pid, const char* field) {
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(line.indexOf(':') + 1).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

enum class Kind {
    PartialMessage, // rtmp: handshake, then most of an 8 MB message, never finished
    HalfHandshake,  // rtmp: C0 and half of C1, then nothing
    PartialBody,    // rtmpt: a session, then most of a 4 MB send body, never finished
    OpenFlood,      // rtmpt: /open/1 requests, pipelined
    SlowHeaders,    // rtmpt: a request line and a header, the rest never comes
};

// The hostile peers of one flood, all from kFloodAddress, driven by the event loop.
class Flood : public QObject {
public:
    Flood(Kind kind, int peers, quint16 port) : kind_(kind) {
        for (int i = 0; i < peers; ++i) {
            auto* s = new QTcpSocket(this);
            s->bind(kFloodAddress);
            sockets_ << s;
            progress_[s] = 0;
            connect(s, &QTcpSocket::connected, this, [this, s] { onConnected(s); });
            connect(s, &QTcpSocket::readyRead, this, [this, s] { onReadyRead(s); });
            connect(s, &QIODevice::bytesWritten, this, [this, s] { pump(s); });
            connect(s, &QAbstractSocket::errorOccurred, this, [this, s] { ended_.insert(s); });
            connect(s, &QTcpSocket::disconnected, this, [this, s] { ended_.insert(s); });
            s->connectToHost(QHostAddress::LocalHost, port);
        }
    }
    // Every peer has done all it will (or the service ended it).
    bool settled() const {
        for (QTcpSocket* s : sockets_)
            if (!ended_.contains(s) && !done_.contains(s)) return false;
        return true;
    }
    int held() const {
        int n = 0;
        for (QTcpSocket* s : sockets_)
            if (s->state() == QAbstractSocket::ConnectedState) ++n;
        return n;
    }
    int count() const { return int(sockets_.size()); }

private:
    static constexpr qint64 kMessageBytes = 8000000;
    static constexpr qint64 kBodyBytes = 4000000;

    void onConnected(QTcpSocket* s) {
        switch (kind_) {
        case Kind::PartialMessage:
            s->write(QByteArray(1, '\x03') + QByteArray(1536, '\0'));
            break;
        case Kind::HalfHandshake:
            s->write(QByteArray(1, '\x03') + QByteArray(768, '\0'));
            done_.insert(s);
            break;
        case Kind::PartialBody:
            s->write(rtmp::rtmpt::formatRequest("/open/1", "flood", QByteArray(1, '\0')));
            break;
        case Kind::OpenFlood: {
            QByteArray opens;
            for (int i = 0; i < 100; ++i)
                opens += rtmp::rtmpt::formatRequest("/open/1", "flood", QByteArray(1, '\0'));
            s->write(opens);
            done_.insert(s);
            break;
        }
        case Kind::SlowHeaders:
            s->write("POST /idle/slow/1 HTTP/1.1\r\nX-Slow: 1\r\n");
            done_.insert(s);
            break;
        }
    }
    void onReadyRead(QTcpSocket* s) {
        in_[s] += s->readAll();
        if (started_.contains(s)) return;
        if (kind_ == Kind::PartialMessage && in_[s].size() >= 3073) {
            // C2 (S1 echoed), Set Chunk Size to the largest, then the head of an 8 MB command.
            QByteArray out = in_[s].mid(1, 1536);
            out += QByteArray::fromHex("02000000000004010000000000ffffff");
            out += QByteArray::fromHex("03000000") + QByteArray::fromHex("7a1200").left(3) + '\x14' +
                   QByteArray(4, '\0');
            s->write(out);
            startStreaming(s, kMessageBytes - 1);
        } else if (kind_ == Kind::PartialBody && in_[s].contains("\r\n\r\n")) {
            const QByteArray id = in_[s].mid(in_[s].indexOf("\r\n\r\n") + 4).trimmed();
            if (id.isEmpty()) return;
            s->write("POST /send/" + id +
                     "/0 HTTP/1.1\r\nContent-Type: application/x-fcs\r\nContent-Length: " +
                     QByteArray::number(kBodyBytes) + "\r\n\r\n");
            startStreaming(s, kBodyBytes - 1);
        }
    }
    void startStreaming(QTcpSocket* s, qint64 bytes) {
        started_.insert(s);
        progress_[s] = bytes;
        pump(s);
    }
    // Keeps a bounded amount in flight, so the flood costs the test little memory.
    void pump(QTcpSocket* s) {
        qint64& left = progress_[s];
        while (left > 0 && s->state() == QAbstractSocket::ConnectedState && s->bytesToWrite() < 256 * 1024) {
            const qint64 n = std::min<qint64>(left, 64 * 1024);
            s->write(QByteArray(n, 'x'));
            left -= n;
        }
        if (started_.contains(s) && left == 0) done_.insert(s);
    }

    Kind kind_;
    QList<QTcpSocket*> sockets_;
    QHash<QTcpSocket*, QByteArray> in_;
    QHash<QTcpSocket*, qint64> progress_;
    QSet<QTcpSocket*> started_;
    QSet<QTcpSocket*> done_;
    QSet<QTcpSocket*> ended_;
};

} // namespace

class TestServiceAbuse : public QObject {
    Q_OBJECT
private slots:
    void attendeeJoinsDuringAFlood_data();
    void attendeeJoinsDuringAFlood();
};

void TestServiceAbuse::attendeeJoinsDuringAFlood_data() {
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<int>("peers");
    QTest::addColumn<QString>("scheme"); // how the attendee comes in
    QTest::newRow("rtmp: 30 peers hold most of an 8 MB message after the handshake")
        << Kind::PartialMessage << 30 << "rtmp";
    QTest::newRow("rtmp: 2100 half handshakes") << Kind::HalfHandshake << 2100 << "rtmp";
    QTest::newRow("rtmpt: 30 partial 4 MB request bodies") << Kind::PartialBody << 30 << "rtmpt";
    QTest::newRow("rtmpt: 1000 opens from one address") << Kind::OpenFlood << 10 << "rtmpt";
    QTest::newRow("rtmpt: 2000 connections with slow headers") << Kind::SlowHeaders << 2000 << "rtmpt";
}

void TestServiceAbuse::attendeeJoinsDuringAFlood() {
    QFETCH(Kind, kind);
    QFETCH(int, peers);
    QFETCH(QString, scheme);
    {
        // The flood needs a second loopback address to come from.
        QTcpSocket probe;
        if (!probe.bind(kFloodAddress)) QSKIP("127.0.0.2 cannot be bound here");
    }
    QTemporaryDir dir;
    QFile cfg(dir.filePath("config.json"));
    QVERIFY(cfg.open(QIODevice::WriteOnly));
    cfg.write(abuseConfig());
    cfg.close();
    interop::ChildProcess child(QStringLiteral("parlivo-service"));
    const QJsonObject ready = startServiceChild(child, cfg.fileName());
    QVERIFY2(!ready.isEmpty(), child.output().constData());
    const qint64 pid = child.pid();
    const quint16 rtmpPort = quint16(ready.value("rtmp").toInt());
    const quint16 rtmptPort = quint16(ready.value("rtmpt").toInt());
    const quint16 webPort = quint16(ready.value("web").toInt());

    // Idle: a first attendee has come and gone, so what a join costs is in the idle figure.
    {
        TestClient warm;
        QVERIFY(warm.connectTo(QStringLiteral("rtmp://127.0.0.1:%1/abuse/room").arg(rtmpPort),
                               connectArgs("Warm", "participant", {})));
        StreamProbe probe(&warm.conn);
        probe.stream.play(QStringLiteral("screen"));
        QVERIFY(waitUntil([&] { return probe.video > 0; }));
    }
    const qint64 idleKb = procStatusKb(pid, "VmHWM");
    QVERIFY(idleKb > 0);
    const qint64 logBefore = child.output().size();

    Flood flood(kind, peers,
                kind == Kind::PartialMessage || kind == Kind::HalfHandshake ? rtmpPort : rtmptPort);
    QVERIFY(waitUntil([&] { return flood.settled(); }, 30000));

    // The attendee: looks meeting 1234 up, joins, chats, plays the shared screen.
    QElapsedTimer joinTime;
    joinTime.start();
    QNetworkAccessManager nam;
    QNetworkReply* reply = nam.get(QNetworkRequest(
        QUrl(QStringLiteral("http://127.0.0.1:%1/api/parlivo/get_settings?id=1234").arg(webPort))));
    QVERIFY(waitUntil([reply] { return reply->isFinished(); }, kJoinMs));
    const QUrlQuery settings(QString::fromUtf8(reply->readAll()));
    reply->deleteLater();
    const QString directory = settings.queryItemValue(QStringLiteral("directory"), QUrl::FullyDecoded);
    QCOMPARE(directory, QStringLiteral("/abuse/room"));
    TestClient attendee;
    QList<QVariantMap> statuses;
    connect(&attendee.conn, &rtmp::MediaConnection::status, this,
            [&](const QVariantMap& m) { statuses << m; });
    QVERIFY(attendee.conn.connect(QStringLiteral("%1://127.0.0.1:%2%3")
                                      .arg(scheme)
                                      .arg(scheme == QLatin1String("rtmp") ? rtmpPort : rtmptPort)
                                      .arg(directory),
                                  connectArgs("Ann", "participant", {})));
    const bool answered = waitUntil([&] { return !statuses.isEmpty(); }, kJoinMs);
    const qint64 joinMs = joinTime.elapsed();
    qInfo() << "flood of" << flood.count() << "peers; attendee"
            << (answered ? statuses.first().value("code").toString() : QStringLiteral("no answer")) << "after"
            << joinMs << "ms";
    QVERIFY2(answered, "no answer to the attendee's connect within a second");
    QCOMPARE(statuses.first().value("code").toString(), QString::fromLatin1(rtmp::status::kConnectSuccess));

    QVERIFY(attendee.waitFor("setClientId"));
    attendee.conn.call("createChatMessage", {"ann-1", "still here"});
    QVERIFY(attendee.waitFor("receiveChat"));
    QCOMPARE(attendee.args("receiveChat").value(0).toMap().value("content").toString(),
             QStringLiteral("still here"));
    StreamProbe screen(&attendee.conn);
    screen.stream.play(QStringLiteral("screen"));
    QVERIFY(waitUntil([&] { return screen.video >= 3; }));

    qInfo() << flood.held() << "of the flood's connections are still open";
    const qint64 peakKb = procStatusKb(pid, "VmHWM");
    const qint64 budgetKb = qint64(kBudgetMB) * 1024;
    qInfo() << "service resident memory: idle peak" << idleKb << "kB, peak with the flood" << peakKb
            << "kB, budget" << budgetKb << "kB";
#if defined(__SANITIZE_ADDRESS__)
    // The address sanitizer's redzones and its quarantine of freed blocks make the resident size say
    // nothing about the budget; the join and chat checks above still hold in such a build.
    Q_UNUSED(budgetKb);
#else
    QVERIFY2(peakKb <= idleKb + budgetKb,
             qPrintable(QStringLiteral("peak %1 kB over idle %2 kB + budget %3 kB")
                            .arg(peakKb)
                            .arg(idleKb)
                            .arg(budgetKb)));
#endif

    // Warnings of one cause are not written once per peer.
    const QByteArray log = child.output().mid(logBefore);
    int warnings = 0;
    for (const QByteArray& line : log.split('\n'))
        if (line.contains(" warning ")) ++warnings;
    qInfo() << warnings << "warning lines during the flood";
    QVERIFY2(warnings <= 10, log.right(2000).constData());
}

QTEST_GUILESS_MAIN(TestServiceAbuse)
#include "tst_service_abuse.moc"
