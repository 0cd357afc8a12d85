// Our server with independent RTMP peers: ffmpeg publishes over rtmp and rtmpt, another ffmpeg joins
// late and decodes from its first frame without an error, and rtmpdump records the stream over rtmp
// and rtmpt into a file ffmpeg decodes cleanly. The server runs in this process on a free loopback port.

#include "interop_ffmpeg.h"
#include "interop_process.h"

#include "rtmp/server/RtmpServer.h"
#include "rtmp/server/StreamRegistry.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace rtmp;
using interop::waitUntil;

namespace {

struct Codecs {
    QString video;
    QString audio;
    QStringList extra;
};

// A player inside the server that only counts the key frames relayed to it.
class KeyFrameCounter : public StreamPlayer {
public:
    void relay(const RtmpMessage& message) override {
        if (message.type == MsgType::Video && flv::isVideoKeyFrame(message.payload)) ++keyFrames;
    }
    void publishStarted(const LiveStream&) override {}
    void publishStopped(const LiveStream&) override {}
    qint64 backlogBytes() const override { return 0; }
    void relayOverflow(const LiveStream&, const QString&) override {}
    int keyFrames = 0;
};

} // namespace

class TestRtmpServerInterop : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void ffmpegPublishesAndALateFfmpegDecodes_data();
    void ffmpegPublishesAndALateFfmpegDecodes();
    void rtmpdumpRecordsTheStream_data();
    void rtmpdumpRecordsTheStream();

private:
    bool startServer(RtmpServer& server, quint16* rtmpPort, quint16* rtmptPort);
    QString ffmpeg_;
    QString rtmpdump_;
};

void TestRtmpServerInterop::initTestCase() {
    ffmpeg_ = interop::findProgram(QStringLiteral("ffmpeg"));
    rtmpdump_ = interop::findProgram(QStringLiteral("rtmpdump"));
    if (ffmpeg_.isEmpty()) QSKIP("ffmpeg is not installed (scripts/setup-deps)");
}

bool TestRtmpServerInterop::startServer(RtmpServer& server, quint16* rtmpPort, quint16* rtmptPort) {
    ListenerConfig plain;
    plain.kind = ListenerKind::Rtmp;
    ListenerConfig tunnel;
    tunnel.kind = ListenerKind::Rtmpt;
    const int a = server.listen(plain);
    const int b = server.listen(tunnel);
    if (a < 0 || b < 0) return false;
    *rtmpPort = server.port(a);
    *rtmptPort = server.port(b);
    return true;
}

void TestRtmpServerInterop::ffmpegPublishesAndALateFfmpegDecodes_data() {
    QTest::addColumn<QString>("publishScheme");
    QTest::addColumn<QString>("playScheme");
    QTest::addColumn<QString>("video");
    QTest::addColumn<QString>("audio");
    QTest::addColumn<QStringList>("extra");
    QTest::newRow("rtmp, sorenson + nellymoser") << "rtmp"
                                                 << "rtmp"
                                                 << "flv1"
                                                 << "nellymoser" << QStringList{"-g", "10"};
    QTest::newRow("rtmp, h264 + aac")
        << "rtmp"
        << "rtmp"
        << "libx264"
        << "aac" << QStringList{"-g", "10", "-preset", "ultrafast", "-tune", "zerolatency"};
    QTest::newRow("rtmpt publish, rtmp play") << "rtmpt"
                                              << "rtmp"
                                              << "flv1"
                                              << "nellymoser" << QStringList{"-g", "10"};
    QTest::newRow("rtmp publish, rtmpt play, screen video") << "rtmp"
                                                            << "rtmpt"
                                                            << "flashsv2"
                                                            << "libspeex" << QStringList{"-g", "10"};
}

void TestRtmpServerInterop::ffmpegPublishesAndALateFfmpegDecodes() {
    QFETCH(QString, publishScheme);
    QFETCH(QString, playScheme);
    QFETCH(QString, video);
    QFETCH(QString, audio);
    QFETCH(QStringList, extra);

    RtmpServer server;
    quint16 rtmpPort = 0, rtmptPort = 0;
    QVERIFY(startServer(server, &rtmpPort, &rtmptPort));
    auto url = [&](const QString& scheme) {
        return QStringLiteral("%1://127.0.0.1:%2/live/cam")
            .arg(scheme)
            .arg(scheme == "rtmpt" ? rtmptPort : rtmpPort);
    };

    interop::TestMedia media;
    media.videoCodec = video;
    media.audioCodec = audio;
    media.extraVideoArgs = extra;
    media.seconds = 4.0;
    interop::FfmpegPublisher publisher;
    QVERIFY(publisher.start(url(publishScheme), media));
    QVERIFY2(waitUntil(
                 [&] {
                     LiveStream* s = server.streams().find("live", "cam");
                     return (s && s->isPublished() && s->cachedMessageCount() > 5) ||
                            !publisher.process().isRunning();
                 },
                 20000),
             publisher.process().output().constData());
    QVERIFY2(publisher.process().isRunning(), publisher.process().output().constData());
    // Let the stream run past a key frame or two before the viewer comes: the first one a watcher gets
    // is the cached one, the second is new.
    KeyFrameCounter watcher;
    server.streams().play("live", "cam", &watcher);
    QVERIFY2(waitUntil([&] { return watcher.keyFrames >= 2 || !publisher.process().isRunning(); }, 20000),
             publisher.process().output().constData());
    server.streams().stop("live", "cam", &watcher);
    QVERIFY2(publisher.process().isRunning(), publisher.process().output().constData());

    interop::FfmpegPlayer player;
    QVERIFY(player.start(url(playScheme), {"-t", "2"}));
    QVERIFY2(player.waitForFinished(30000), player.process().output().right(2000).constData());
    publisher.stop();
    const QMap<int, int> frames = player.framesPerStream();
    QVERIFY2(player.errorLines().isEmpty(), qPrintable(player.errorLines().join('\n')));
    QCOMPARE(player.process().exitCode(), 0);
    QCOMPARE(frames.size(), 2);
    QVERIFY2(
        frames.value(0) >= 10 && frames.value(1) >= 10,
        qPrintable(QStringLiteral("frames per stream: %1 / %2").arg(frames.value(0)).arg(frames.value(1))));
}

void TestRtmpServerInterop::rtmpdumpRecordsTheStream_data() {
    QTest::addColumn<QString>("scheme");
    QTest::newRow("rtmp") << "rtmp";
    QTest::newRow("rtmpt") << "rtmpt";
}

void TestRtmpServerInterop::rtmpdumpRecordsTheStream() {
    QFETCH(QString, scheme);
    if (rtmpdump_.isEmpty()) QSKIP("rtmpdump is not installed (scripts/setup-deps)");
    RtmpServer server;
    quint16 rtmpPort = 0, rtmptPort = 0;
    QVERIFY(startServer(server, &rtmpPort, &rtmptPort));

    interop::TestMedia media;
    media.extraVideoArgs = {"-g", "10"};
    media.seconds = 5.0;
    interop::FfmpegPublisher publisher;
    QVERIFY(publisher.start(QStringLiteral("rtmp://127.0.0.1:%1/live/cam").arg(rtmpPort), media));
    QVERIFY(waitUntil(
        [&] {
            LiveStream* s = server.streams().find("live", "cam");
            return s && s->isPublished() && s->cachedMessageCount() > 0;
        },
        20000));

    QTemporaryDir dir;
    const QString out = dir.filePath("dump.flv");
    interop::ChildProcess dump(QStringLiteral("rtmpdump"));
    const QString source = QStringLiteral("%1://127.0.0.1:%2/live/cam")
                               .arg(scheme)
                               .arg(scheme == "rtmpt" ? rtmptPort : rtmpPort);
    QVERIFY(dump.start(rtmpdump_, {"-q", "-r", source, "-o", out, "--live", "-B", "2"}));
    QVERIFY2(dump.waitForFinished(30000), dump.output().constData());
    publisher.stop();
    QVERIFY2(QFileInfo(out).size() > 10000, dump.output().constData());

    interop::ChildProcess check(QStringLiteral("ffmpeg check"));
    QVERIFY(check.start(ffmpeg_, {"-hide_banner", "-v", "error", "-i", out, "-f", "null", "-"}));
    QVERIFY(check.waitForFinished(30000));
    QCOMPARE(check.exitCode(), 0);
    QVERIFY2(check.output().trimmed().isEmpty(), check.output().constData());
}

QTEST_GUILESS_MAIN(TestRtmpServerInterop)
#include "tst_rtmp_server_interop.moc"
