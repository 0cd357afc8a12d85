// Our RTMP client against independent peers: nginx-rtmp as the server, ffmpeg as publisher and player,
// stunnel with a throw-away CA for rtmps.

#include "interop_ffmpeg.h"
#include "interop_nginx.h"
#include "interop_tls.h"

#include "rtmp/StatusCodes.h"
#include "rtmp/client/MediaConnection.h"
#include "rtmp/client/MediaStream.h"

#include <QSet>
#include <QSignalSpy>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace interop;
using namespace rtmp;

namespace {

QStringList codes(const QSignalSpy& spy) {
    QStringList out;
    for (const QList<QVariant>& args : spy)
        out << args.at(0).toMap().value("code").toString();
    return out;
}

class CodecSink : public MediaSink {
public:
    QSet<int> audioCodecs, videoCodecs;
    int audio = 0, video = 0;
    void audioMessage(quint32, const QByteArray& body) override {
        ++audio;
        if (!body.isEmpty()) audioCodecs.insert(quint8(body[0]) >> 4);
    }
    void videoMessage(quint32, const QByteArray& body) override {
        ++video;
        if (!body.isEmpty()) videoCodecs.insert(quint8(body[0]) & 0x0F);
    }
};

// Connects and waits for the answer; the status reports so far stay in `spy`.
bool connectTo(MediaConnection& c, QSignalSpy& spy, const QString& address) {
    if (!c.connect(address)) return false;
    return spy.wait(10000) && !spy.isEmpty();
}

} // namespace

class TestRtmpNginx : public QObject {
    Q_OBJECT
private slots:
    void peersStartAndStop();
    void playsWhatFfmpegPublishes_data();
    void playsWhatFfmpegPublishes();
    void ffmpegDecodesWhatWePublish();
    void rtmpsThroughStunnel_data();
    void rtmpsThroughStunnel();
};

// The harness itself: nginx listens, stunnel serves the test CA's certificates, and a socket that
// trusts only that CA accepts the loopback certificate and refuses the one issued for another host.
void TestRtmpNginx::peersStartAndStop() {
    NginxRtmp nginx;
    QVERIFY2(nginx.start(), qPrintable(nginx.error()));
    TestCa ca;
    QVERIFY2(ca.create(), qPrintable(ca.error()));
    QVERIFY2(ca.issue("other", "other.invalid"), qPrintable(ca.error()));
    QList<Stunnel::Service> services{{ca.certPath(), ca.keyPath()},
                                     {ca.certPath("other"), ca.keyPath("other")}};
    Stunnel tunnel;
    QVERIFY2(tunnel.start(nginx.port(), services), qPrintable(tunnel.error()));

    const auto caCerts = QSslCertificate::fromPath(ca.caCertPath());
    QCOMPARE(caCerts.size(), 1);
    for (int i = 0; i < 2; ++i) {
        QSslSocket s;
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        conf.setCaCertificates(caCerts);
        s.setSslConfiguration(conf);
        s.connectToHostEncrypted("127.0.0.1", services[i].port);
        const bool ok = s.waitForEncrypted(10000);
        QCOMPARE(ok, i == 0);
        if (!ok) QVERIFY(!s.sslHandshakeErrors().isEmpty());
    }
    nginx.stop();
    QVERIFY(!nginx.isRunning());
}

void TestRtmpNginx::playsWhatFfmpegPublishes_data() {
    QTest::addColumn<QString>("videoEncoder");
    QTest::addColumn<QString>("audioEncoder");
    QTest::addColumn<int>("videoCodecId");
    QTest::addColumn<int>("audioCodecId");
    QTest::addColumn<int>("encoding");
    QTest::newRow("sorenson + speex, AMF3") << "flv1"
                                            << "libspeex" << 2 << 11 << 3;
    QTest::newRow("screen video 2 + nellymoser, AMF0") << "flashsv2"
                                                       << "nellymoser" << 6 << 6 << 0;
    QTest::newRow("h264 + aac, AMF3") << "libx264"
                                      << "aac" << 7 << 10 << 3;
}

void TestRtmpNginx::playsWhatFfmpegPublishes() {
    QFETCH(QString, videoEncoder);
    QFETCH(QString, audioEncoder);
    QFETCH(int, videoCodecId);
    QFETCH(int, audioCodecId);
    QFETCH(int, encoding);
    NginxRtmp nginx;
    QVERIFY2(nginx.start(), qPrintable(nginx.error()));

    MediaConnection c;
    c.setObjectEncoding(encoding == 3 ? MediaConnection::Encoding::Amf3 : MediaConnection::Encoding::Amf0);
    QSignalSpy status(&c, &MediaConnection::status);
    QVERIFY(connectTo(c, status, nginx.liveUrl()));
    QCOMPARE(codes(status), QStringList{status::kConnectSuccess});

    // Play first: the stream starts after it, so nginx announces the publish.
    MediaStream stream(&c);
    CodecSink sink;
    stream.setSink(&sink);
    QSignalSpy streamStatus(&stream, &MediaStream::status);
    QSignalSpy data(&stream, &MediaStream::dataReceived);
    stream.setBufferTime(0.5);
    stream.play("cam", MediaStream::kPlayLiveOnly);
    QTRY_VERIFY_WITH_TIMEOUT(codes(streamStatus).contains(status::kPlayStart), 10000);

    FfmpegPublisher publisher;
    TestMedia media;
    media.videoCodec = videoEncoder;
    media.audioCodec = audioEncoder;
    media.seconds = 1.5;
    QVERIFY(publisher.start(nginx.streamUrl("cam"), media));
    QTRY_VERIFY_WITH_TIMEOUT(codes(streamStatus).contains(status::kPlayUnpublishNotify), 20000);
    QVERIFY2(publisher.waitForFinished(10000), "ffmpeg did not end");
    QVERIFY2(publisher.process().exitCode() == 0, publisher.process().output().constData());

    const QStringList seen = codes(streamStatus);
    QVERIFY2(seen.indexOf(status::kPlayPublishNotify) > seen.indexOf(status::kPlayStart),
             qPrintable(seen.join(' ')));
    QVERIFY(seen.indexOf(status::kPlayUnpublishNotify) > seen.indexOf(status::kPlayPublishNotify));
    bool sawMeta = false;
    for (const QList<QVariant>& d : data) {
        if (d[0].toString() != "onMetaData") continue;
        sawMeta = true;
        const QVariantMap meta = d[1].toList().value(0).toMap();
        QCOMPARE(meta.value("videocodecid").toInt(), videoCodecId);
        QCOMPARE(meta.value("audiocodecid").toInt(), audioCodecId);
        QCOMPARE(meta.value("width").toInt(), 320);
    }
    QVERIFY(sawMeta);
    QCOMPARE(sink.videoCodecs, QSet<int>{videoCodecId});
    QCOMPARE(sink.audioCodecs, QSet<int>{audioCodecId});
    qInfo() << "played" << sink.video << "video and" << sink.audio << "audio messages";
    QVERIFY2(sink.video >= 5 && sink.audio >= 5,
             qPrintable(QStringLiteral("%1 video, %2 audio").arg(sink.video).arg(sink.audio)));
    QVERIFY(c.connected());
    QCOMPARE(codes(status), QStringList{status::kConnectSuccess});
}

void TestRtmpNginx::ffmpegDecodesWhatWePublish() {
    NginxRtmp nginx;
    QVERIFY2(nginx.start(), qPrintable(nginx.error()));
    QTemporaryDir dir;
    const QString file = dir.filePath("clip.flv");
    TestMedia media;
    media.videoCodec = "libx264";
    media.audioCodec = "aac";
    media.seconds = 2;
    QString error;
    QVERIFY2(makeFlvFile(file, media, &error), qPrintable(error));

    // The player waits on the idle stream, so it sees the publish from its first tag.
    FfmpegPlayer player;
    QVERIFY(player.start(nginx.streamUrl("ours"), {"-rtmp_live", "live"}));
    QVERIFY(waitUntil([&] { return nginx.errorLog().contains("play: name='ours'"); }, 10000));

    ChildProcess tool("parlivo-rtmp");
    QVERIFY(tool.start(PARLIVO_RTMP_TOOL, {"publish", nginx.liveUrl(), "ours", file}));
    QVERIFY2(tool.waitForFinished(30000), tool.output().constData());
    const QByteArray toolOut = tool.output();
    QVERIFY2(tool.exitCode() == 0, toolOut.constData());
    QVERIFY(toolOut.contains("\"NetStream.Publish.Start\""));
    QVERIFY(toolOut.contains("\"event\":\"published\""));

    QVERIFY2(player.waitForFinished(20000), "ffmpeg kept playing after the unpublish");
    const QMap<int, int> frames = player.framesPerStream();
    qInfo() << "frames decoded per stream" << frames;
    QVERIFY2(player.process().exitCode() == 0, player.process().output().right(2000).constData());
    QVERIFY2(player.errorLines().isEmpty(), qPrintable(player.errorLines().join('\n')));
    QCOMPARE(frames.size(), 2); // one video and one audio stream
    int video = 0, audio = 0;
    for (auto it = frames.constBegin(); it != frames.constEnd(); ++it) {
        // 2 s at 10 frames/s of video; AAC at 44.1 kHz is ~43 frames/s.
        if (it.value() < 30)
            video = it.value();
        else
            audio = it.value();
    }
    QVERIFY2(video >= 15 && audio >= 60,
             qPrintable(QStringLiteral("%1 video, %2 audio frames").arg(video).arg(audio)));
}

void TestRtmpNginx::rtmpsThroughStunnel_data() {
    QTest::addColumn<QString>("certificate");
    QTest::addColumn<QString>("trust");
    QTest::addColumn<QString>("expected");
    QTest::newRow("verified, CA on the connection") << "server"
                                                    << "connection" << status::kConnectSuccess;
    QTest::newRow("verified, process-wide CA") << "server"
                                               << "process" << status::kConnectSuccess;
    QTest::newRow("certificate for another host") << "other"
                                                  << "connection" << status::kConnectFailed;
    QTest::newRow("CA not trusted") << "server"
                                    << "none" << status::kConnectFailed;
}

void TestRtmpNginx::rtmpsThroughStunnel() {
    QFETCH(QString, certificate);
    QFETCH(QString, trust);
    QFETCH(QString, expected);
    NginxRtmp nginx;
    QVERIFY2(nginx.start(), qPrintable(nginx.error()));
    TestCa ca;
    QVERIFY2(ca.create(), qPrintable(ca.error()));
    if (certificate == "other") QVERIFY2(ca.issue("other", "other.invalid"), qPrintable(ca.error()));
    QList<Stunnel::Service> services{{ca.certPath(certificate), ca.keyPath(certificate)}};
    Stunnel tunnel;
    QVERIFY2(tunnel.start(nginx.port(), services), qPrintable(tunnel.error()));
    QList<QSslCertificate> caCerts;
    QString error;
    QVERIFY2(MediaConnection::loadCaFile(ca.caCertPath(), &caCerts, &error), qPrintable(error));

    MediaConnection::setDefaultCaCertificates(trust == "process" ? caCerts : QList<QSslCertificate>());
    MediaConnection c;
    if (trust == "connection") c.setCaCertificates(caCerts);
    QSignalSpy status(&c, &MediaConnection::status);
    const bool answered =
        connectTo(c, status, QStringLiteral("rtmps://127.0.0.1:%1/live").arg(services[0].port));
    MediaConnection::setDefaultCaCertificates({});
    QVERIFY(answered);
    QCOMPARE(codes(status), QStringList{expected});
    if (expected != status::kConnectSuccess) {
        QVERIFY(!c.connected());
        return;
    }
    // The tunnel carries the session both ways.
    QVariant id;
    QVERIFY(c.call("createStream", Responder{[&](const QVariant& v) { id = v; }, {}}));
    QTRY_VERIFY_WITH_TIMEOUT(id.isValid(), 10000);
    QVERIFY(id.toInt() >= 1);
    c.close();
    QCOMPARE(codes(status), QStringList({status::kConnectSuccess, status::kConnectClosed}));
}

QTEST_GUILESS_MAIN(TestRtmpNginx)
#include "tst_rtmp_nginx.moc"
