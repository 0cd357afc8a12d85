// The headless attendee (parlivo-join) and the RTMP probe (parlivo-rtmp) as a person runs them: child
// processes against the meeting service, itself a child, over loopback. What the closing summary says
// is checked against what the service saw (admin API) and against the files the attendee wrote.

#include "service_child.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Unusual texts, so finding them in the output is a real finding.
constexpr char kUserPin[] = "upin-4c1d7e";
constexpr char kModeratorPin[] = "mpin-93ab2f";

QByteArray serviceConfig() {
    return QStringLiteral(R"({
      "media": {"rtmpPort": 0, "rtmptPort": 0, "pingIntervalMs": 300},
      "web": {"port": 0},
      "admin": {"port": 0, "token": "%ADMIN%"},
      "meetings": [
        {"directory": "/j/room", "lookups": [{"id": "77"}], "userPin": "%1", "moderatorPin": "%2",
         "presenter": {"flv": "%MEDIA%/screen-h264.flv", "autoStart": true, "width": 1280, "height": 800},
         "audio": {"flv": "%MEDIA%/conference-speex.flv"},
         "settings": {"chatEnabled": true, "desktopStream": "desktop", "audioStream": "conference",
                      "meetingName": "Join tool room"}}
      ]
    })")
        .arg(QLatin1String(kUserPin), QLatin1String(kModeratorPin))
        .toUtf8();
}

struct WavInfo {
    bool ok = false;
    int rate = 0;
    int channels = 0;
    double seconds = 0;
    double rms = 0; // 0..1
};

// A 16-bit PCM WAV file as the audio player writes it (44-byte header).
WavInfo readWav(const QString& path) {
    WavInfo info;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return info;
    const QByteArray all = f.readAll();
    if (all.size() < 44 || !all.startsWith("RIFF") || all.mid(8, 4) != "WAVE") return info;
    auto u16 = [&](int at) { return int(quint8(all[at])) | int(quint8(all[at + 1])) << 8; };
    auto u32 = [&](int at) { return quint32(u16(at)) | quint32(u16(at + 2)) << 16; };
    info.channels = u16(22);
    info.rate = int(u32(24));
    const quint32 dataBytes = u32(40);
    if (info.rate <= 0 || info.channels <= 0 || u16(34) != 16 || dataBytes > quint32(all.size() - 44))
        return info;
    const auto* s = reinterpret_cast<const qint16*>(all.constData() + 44);
    const qint64 n = dataBytes / 2;
    double sum = 0;
    for (qint64 i = 0; i < n; ++i)
        sum += double(s[i]) * s[i];
    info.rms = n ? std::sqrt(sum / double(n)) / 32768.0 : 0;
    info.seconds = double(n) / info.channels / info.rate;
    info.ok = true;
    return info;
}

// How much of the picture is not one flat colour: a blank or single-colour frame gives 0.
double varietyOf(const QImage& image) {
    const QImage small = image.scaled(64, 40).convertToFormat(QImage::Format_RGB32);
    const QRgb first = small.pixel(0, 0);
    int differing = 0;
    for (int y = 0; y < small.height(); ++y)
        for (int x = 0; x < small.width(); ++x)
            if (small.pixel(x, y) != first) ++differing;
    return double(differing) / double(small.width() * small.height());
}

} // namespace

class TestJoinTool : public QObject {
    Q_OBJECT
private slots:
    void init();
    void watchListenAndChat();
    void rejoinAfterDrop();
    void refusedOptions_data();
    void refusedOptions();
    void rtmpConnectArgs_data();
    void rtmpConnectArgs();

private:
    bool startService(e2e::ServiceChild& service) {
        if (service.start(QStringLiteral(PARLIVO_SERVICE_EXE), serviceConfig(),
                          QStringLiteral(PARLIVO_DEMO_MEDIA_DIR)))
            return true;
        qWarning().noquote() << service.error();
        return false;
    }
    QStringList joinArgs(const e2e::ServiceChild& service, int seconds) const {
        return {QStringLiteral("--web-api-url"),
                QStringLiteral("http://127.0.0.1:%1").arg(service.port("web")), QStringLiteral("--seconds"),
                QString::number(seconds),
                QStringLiteral("parlivo:attendeeName=Jo%20Tester&meetingLookupID=77")};
    }
    QTemporaryDir home_;
};

void TestJoinTool::init() {
    // the attendee keeps its settings store under the home folder: a private one per test
    QVERIFY(home_.isValid());
    qputenv("HOME", home_.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", home_.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_DATA_HOME", home_.filePath(QStringLiteral("data")).toUtf8());
    // no sound server: --listen without a file falls back to the null output
    qputenv("PULSE_SERVER", "unix:/nonexistent/pulse");
}

void TestJoinTool::watchListenAndChat() {
    e2e::ServiceChild service;
    QVERIFY(startService(service));
    QTemporaryDir out;
    const QString frames = out.filePath(QStringLiteral("frames"));
    const QString wav = out.filePath(QStringLiteral("audio.wav"));
    interop::ChildProcess join(QStringLiteral("parlivo-join"));
    QStringList args = joinArgs(service, 6);
    args << QStringLiteral("--watch") << QStringLiteral("--frames-out") << frames << QStringLiteral("--every")
         << QStringLiteral("1.5") << QStringLiteral("--listen") << QStringLiteral("--audio-out") << wav
         << QStringLiteral("--chat") << QStringLiteral("first line from the tool") << QStringLiteral("--chat")
         << QStringLiteral("second line, ünïcode");
    QVERIFY(join.start(QStringLiteral(PARLIVO_JOIN_EXE), args));
    QVERIFY2(join.waitForFinished(30000), join.output().constData());
    const QByteArray output = join.output();
    QVERIFY2(!join.crashed() && join.exitCode() == 0, output.constData());

    const QJsonObject summary = e2e::lastLineWith(output, QStringLiteral("summary"));
    QVERIFY2(!summary.isEmpty(), output.constData());
    qInfo().noquote() << "summary:" << QJsonDocument(summary).toJson(QJsonDocument::Compact);

    // the connection: plain RTMP on the service's port, no loss
    QCOMPARE(summary.value("protocol").toString(), QStringLiteral("rtmp"));
    QCOMPARE(summary.value("port").toString(), QString::number(service.port("rtmp")));
    QCOMPARE(summary.value("losses").toInt(), 0);
    QCOMPARE(summary.value("rejoins").toInt(), 0);
    // the same figures as the app's connection panel, measured over the real socket
    const QJsonObject connection = summary.value("connection").toObject();
    QCOMPARE(connection.value("protocol").toString(), QStringLiteral("rtmp"));
    QCOMPARE(connection.value("host").toString(), QStringLiteral("127.0.0.1"));
    QCOMPARE(connection.value("port").toString(), QString::number(service.port("rtmp")));
    QVERIFY(connection.value("objectEncoding").toString().startsWith("AMF"));
    QVERIFY(connection.value("secondsSinceJoined").toInt() >= 3);
    QCOMPARE(connection.value("losses").toInt(), 0);
    QVERIFY2(connection.value("roundTripMs").toInt() >= 0 && connection.value("pingsSent").toInt() == 1,
             "one ping in a run shorter than 10 s, answered");
    const QJsonObject screenFigures = connection.value("sharedScreen").toObject();
    QVERIFY(!screenFigures.value("codec").toString().isEmpty());
    QVERIFY(screenFigures.value("width").toInt() > 0 && screenFigures.value("kbps").toDouble() > 0);
    const QJsonObject audioFigures = connection.value("audio").toObject();
    QVERIFY(!audioFigures.value("codec").toString().isEmpty());
    QVERIFY(audioFigures.value("bufferTimeMs").toInt() > 0);

    // the picture: decoded at the presenter's size, PNGs of it on disk that show something
    const QJsonObject video = summary.value("video").toObject();
    QVERIFY(video.value("framesDecoded").toInt() >= 10);
    QCOMPARE(video.value("width").toInt(), 1280);
    QCOMPARE(video.value("height").toInt(), 800);
    QVERIFY(video.value("fps").toDouble() > 1.0);
    QVERIFY(video.value("pngWritten").toInt() >= 3);
    const QImage latest(QDir(frames).filePath(QStringLiteral("frame.png")));
    QCOMPARE(latest.size(), QSize(1280, 800));
    QVERIFY2(varietyOf(latest) > 0.2, "the frame written is (nearly) one flat colour");
    QVERIFY(QFile::exists(QDir(frames).filePath(QStringLiteral("frame-0001.png"))));

    // the join's first picture: the figures of the app's own log line, which the tool prints too (one
    // mark, read twice), after the lookup answer and the connection
    const QJsonObject first = video.value("firstPicture").toObject();
    QVERIFY2(first.contains("sinceLaunchMs") && first.contains("sinceLookupAnswerMs"),
             qPrintable(QJsonDocument(video).toJson(QJsonDocument::Compact)));
    const qint64 sinceLaunch = first.value("sinceLaunchMs").toInteger(-1);
    const qint64 sinceLookup = first.value("sinceLookupAnswerMs").toInteger(-1);
    QVERIFY(sinceLookup > 0 && sinceLaunch > sinceLookup && sinceLaunch < 6000);
    const QString logged = QStringLiteral("first picture of the join: %1 ms since launch, %2 ms since the "
                                          "lookup answer")
                               .arg(sinceLaunch)
                               .arg(sinceLookup);
    QVERIFY2(output.contains(logged.toUtf8()), qPrintable(logged));
    QCOMPARE(output.count("first picture of the join"), 1);
    // the event lines' times are on the same clock, which starts at the launch mark
    double lookupAt = -1;
    double connectedAt = -1;
    for (const QJsonObject& line : e2e::jsonLines(output)) {
        const QString event = line.value("event").toString();
        if (lookupAt < 0 && event == QLatin1String("com.corvani.control.event.SUCCESS"))
            lookupAt = line.value("t").toDouble();
        if (connectedAt < 0 && event.endsWith(QLatin1String(".NetConnectionEstablished")))
            connectedAt = line.value("t").toDouble();
    }
    QVERIFY2(lookupAt >= 0 && connectedAt >= lookupAt, output.constData());
    QVERIFY2(qAbs(double(sinceLaunch - sinceLookup) - lookupAt) <= 5,
             qPrintable(QStringLiteral("lookup answer at %1 ms by the events, %2 by the first picture")
                            .arg(lookupAt)
                            .arg(sinceLaunch - sinceLookup)));
    QVERIFY(double(sinceLaunch) >= connectedAt);

    // the sound: seconds of it, at a speaking level, in the file the summary names
    const QJsonObject audio = summary.value("audio").toObject();
    QCOMPARE(audio.value("output").toString(), QStringLiteral("wav"));
    QVERIFY(audio.value("seconds").toDouble() > 3.0);
    QVERIFY(audio.value("rmsDbfs").toDouble() > -40.0);
    QVERIFY(!audio.contains("error"));
    QCOMPARE(audio.value("files").toArray().first().toString(), wav);
    const WavInfo w = readWav(wav);
    QVERIFY(w.ok);
    QCOMPARE(w.rate, audio.value("sampleRate").toInt());
    QVERIFY(w.seconds >= audio.value("seconds").toDouble() - 0.5);
    QVERIFY(w.rms > 0.01);

    // the chat: both lines reached the service in order, and the tool counted what came back
    const QJsonArray history =
        service.adminGet(QStringLiteral("/admin/chat?meeting=/j/room")).value("chat").toArray();
    QStringList contents;
    for (const QJsonValue& m : history)
        contents << m.toObject().value("content").toString();
    QCOMPARE(contents, (QStringList{QStringLiteral("first line from the tool"),
                                    QStringLiteral("second line, ünïcode")}));
    const QJsonObject chat = summary.value("chat").toObject();
    QCOMPARE(chat.value("sent").toInt(), 2);
    QVERIFY(chat.value("received").toInt() + chat.value("history").toInt() >= 2);

    // never a PIN, though the settings answer carries one
    QVERIFY2(!output.contains(kUserPin), "the user PIN was printed");
    QVERIFY2(!output.contains(kModeratorPin), "the moderator PIN was printed");
}

void TestJoinTool::rejoinAfterDrop() {
    e2e::ServiceChild service;
    QVERIFY(startService(service));
    QTemporaryDir out;
    const QString wav = out.filePath(QStringLiteral("a.wav"));
    interop::ChildProcess join(QStringLiteral("parlivo-join"));
    QStringList args = joinArgs(service, 12);
    args << QStringLiteral("--watch") << QStringLiteral("--listen") << QStringLiteral("--audio-out") << wav;
    QVERIFY(join.start(QStringLiteral(PARLIVO_JOIN_EXE), args));
    // once it is in, the service drops it
    QString clientId;
    QVERIFY2(interop::waitUntil(
                 [&] {
                     const QJsonArray clients =
                         service.adminGet(QStringLiteral("/admin/clients?meeting=/j/room"))
                             .value("clients")
                             .toArray();
                     if (!clients.isEmpty())
                         clientId = clients.first().toObject().value("clientId").toString();
                     return !clientId.isEmpty();
                 },
                 10000),
             join.output().constData());
    QVERIFY(interop::waitUntil([&] { return join.output().contains("NetStream.Play.Start"); }, 10000));
    QCOMPARE(
        service.adminPost(QStringLiteral("/admin/drop"), {{"meeting", "/j/room"}, {"clientId", clientId}})
            .value("ok")
            .toBool(),
        true);
    QVERIFY2(join.waitForFinished(30000), join.output().constData());
    const QJsonObject summary = e2e::lastLineWith(join.output(), QStringLiteral("summary"));
    qInfo().noquote() << "summary:" << QJsonDocument(summary).toJson(QJsonDocument::Compact);
    QCOMPARE(summary.value("losses").toInt(), 1);
    QCOMPARE(summary.value("rejoins").toInt(), 1);
    // a new audio stream after the rejoin wrote a second file; the first was kept
    const QJsonArray files = summary.value("audio").toObject().value("files").toArray();
    QCOMPARE(files.size(), 2);
    QCOMPARE(files.at(1).toString(), out.filePath(QStringLiteral("a.2.wav")));
    QVERIFY(readWav(files.at(0).toString()).seconds > 0.5);
    QVERIFY(readWav(files.at(1).toString()).seconds > 0.5);
    // pictures kept coming after the rejoin: more than the first stream alone could have given
    QVERIFY(summary.value("video").toObject().value("framesDecoded").toInt() >= 10);
}

void TestJoinTool::refusedOptions_data() {
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<QByteArray>("message");
    QTest::newRow("frames without watch")
        << QStringList{"--frames-out", "frames"} << QByteArray("--frames-out needs --watch");
    QTest::newRow("audio file without listen")
        << QStringList{"--audio-out", "a.wav"} << QByteArray("--audio-out needs --listen");
    QTest::newRow("interval zero") << QStringList{"--watch", "--frames-out", "f", "--every", "0"}
                                   << QByteArray("--every takes");
    QTest::newRow("interval not a number")
        << QStringList{"--watch", "--every", "soon"} << QByteArray("--every takes");
    QTest::newRow("audio folder missing")
        << QStringList{"--listen", "--audio-out", "/nonexistent/dir/a.wav"} << QByteArray("does not exist");
}

void TestJoinTool::refusedOptions() {
    QFETCH(QStringList, extra);
    QFETCH(QByteArray, message);
    QTemporaryDir work;
    interop::ChildProcess join(QStringLiteral("parlivo-join"));
    QStringList args{QStringLiteral("--web-api-url"), QStringLiteral("http://127.0.0.1:9"),
                     QStringLiteral("parlivo:attendeeName=A&meetingLookupID=1")};
    args << extra;
    QVERIFY(join.start(QStringLiteral(PARLIVO_JOIN_EXE), args, work.path()));
    QVERIFY(join.waitForFinished(10000));
    QVERIFY(!join.crashed());
    QCOMPARE(join.exitCode(), 2);
    QVERIFY2(join.output().contains(message), join.output().constData());
    QVERIFY(!QFile::exists(work.filePath(QStringLiteral("frames"))));
}

void TestJoinTool::rtmpConnectArgs_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("withPin");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("play with the PIN") << "play" << true << 0;
    QTest::newRow("play without it") << "play" << false << 1;
    QTest::newRow("call with the PIN") << "call" << true << 0;
    QTest::newRow("call without it") << "call" << false << 1;
}

void TestJoinTool::rtmpConnectArgs() {
    QFETCH(QString, command);
    QFETCH(bool, withPin);
    QFETCH(int, exitCode);
    e2e::ServiceChild service;
    QVERIFY(startService(service));
    // the six connect arguments: url, name, host id, moderator PIN, role, user PIN
    QStringList args{QStringLiteral("--timeout"), QStringLiteral("8")};
    for (const QString& a :
         {QStringLiteral("rtmp://x"), QStringLiteral("Probe"), QStringLiteral("h"), QString(),
          QStringLiteral("participant"), withPin ? QString::fromLatin1(kUserPin) : QStringLiteral("0000")})
        args << QStringLiteral("--connect-arg") << (a.isEmpty() ? QStringLiteral("\"\"") : a);
    const QString url = QStringLiteral("rtmp://127.0.0.1:%1/j/room").arg(service.port("rtmp"));
    if (command == QLatin1String("play"))
        args << QStringLiteral("--seconds") << QStringLiteral("2") << command << url
             << QStringLiteral("conference");
    else
        args << command << url << QStringLiteral("getLogo");
    interop::ChildProcess probe(QStringLiteral("parlivo-rtmp"));
    QVERIFY(probe.start(QStringLiteral(PARLIVO_RTMP_EXE), args));
    QVERIFY(probe.waitForFinished(20000));
    QVERIFY(!probe.crashed());
    QCOMPARE(probe.exitCode(), exitCode);
    if (command == QLatin1String("play") && withPin) {
        const QJsonObject s = e2e::lastLineWith(probe.output(), QStringLiteral("audio"));
        QVERIFY2(s.value("audio").toObject().value("messages").toInt() > 10, probe.output().constData());
    }
    if (!withPin) QVERIFY(probe.output().contains("NetConnection.Connect.Rejected"));
}

QTEST_MAIN(TestJoinTool)
#include "tst_join_tool.moc"
