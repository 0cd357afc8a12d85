// Conference audio through a real sound server: the headless attendee plays the meeting's audio into
// a private PulseAudio's null sink; the sink's monitor, recorded with parec, must match ffmpeg's decode
// of the same live stream from the service (correlation at the best lag, no dropouts), and the lag
// between the two is the output latency. Trouble with the output device ends in the null output with a
// reason in the summary, never in a crash.

#include "audio_match.h"
#include "pulse_server.h"
#include "service_child.h"

#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr int kRate = 16000;
constexpr int kCompareSeconds = 10;

QByteArray serviceConfig() {
    return QByteArray(R"({
      "media": {"rtmpPort": 0, "rtmptPort": 0, "pingIntervalMs": 500},
      "web": {"port": 0},
      "admin": {"port": 0, "token": "%ADMIN%"},
      "meetings": [
        {"directory": "/e/open", "lookups": [{"id": "31"}], "moderatorPin": "m-1d2e3f",
         "audio": {"flv": "%MEDIA%/conference-speex.flv"},
         "settings": {"audioStream": "conference", "desktopStream": "desktop", "conferenceAudioBufferTime": 0.1}}
      ]
    })");
}

} // namespace

class TestE2eSound : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void conferenceAudioReachesTheSoundServer();
    void outputTrouble_data();
    void outputTrouble();

private:
    QProcessEnvironment attendeeEnvironment(const QString& pulseServer) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home_.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home_.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home_.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home_.filePath(QStringLiteral("runtime")));
        env.insert(QStringLiteral("PULSE_SERVER"), pulseServer);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return env;
    }
    // Runs parlivo-join to its end and returns its closing summary.
    QJsonObject runAttendee(const e2e::ServiceChild& service, const QProcessEnvironment& env, int seconds,
                            const std::function<void(QProcess&)>& whileRunning = {});
    QTemporaryDir home_;
};

void TestE2eSound::initTestCase() {
    QVERIFY2(e2e::PulseServer::available(), "pulseaudio and pactl are needed: run scripts/setup-deps");
    QVERIFY2(!interop::findProgram(QStringLiteral("ffmpeg")).isEmpty(),
             "ffmpeg is needed: run scripts/setup-deps");
    QVERIFY(QDir(home_.path()).mkpath(QStringLiteral("runtime")));
}

QJsonObject TestE2eSound::runAttendee(const e2e::ServiceChild& service, const QProcessEnvironment& env,
                                      int seconds, const std::function<void(QProcess&)>& whileRunning) {
    QProcess join;
    join.setProcessEnvironment(env);
    join.setProcessChannelMode(QProcess::MergedChannels);
    join.start(QStringLiteral(PARLIVO_JOIN_EXE),
               {QStringLiteral("--web-api-url"),
                QStringLiteral("http://127.0.0.1:%1").arg(service.port("web")), QStringLiteral("--seconds"),
                QString::number(seconds), QStringLiteral("--listen"),
                QStringLiteral("parlivo:attendeeName=Ear&meetingLookupID=31")});
    if (!join.waitForStarted(5000)) return {};
    QByteArray output;
    connect(&join, &QProcess::readyRead, this, [&] { output += join.readAll(); });
    if (whileRunning) whileRunning(join);
    const bool ended =
        interop::waitUntil([&] { return join.state() == QProcess::NotRunning; }, (seconds + 20) * 1000);
    output += join.readAll();
    if (!ended) {
        join.kill();
        join.waitForFinished(2000);
        qWarning().noquote() << "parlivo-join did not end:" << output.right(2000);
        return {};
    }
    if (join.exitStatus() != QProcess::NormalExit || join.exitCode() != 0) {
        qWarning().noquote() << "parlivo-join failed:" << join.exitCode() << output.right(3000);
        return {};
    }
    return e2e::lastLineWith(output, QStringLiteral("summary"));
}

void TestE2eSound::conferenceAudioReachesTheSoundServer() {
    e2e::PulseServer pulse;
    QVERIFY2(pulse.start(), qPrintable(pulse.error()));
    e2e::ServiceChild service;
    QVERIFY2(service.start(QStringLiteral(PARLIVO_SERVICE_EXE), serviceConfig(),
                           QStringLiteral(PARLIVO_DEMO_MEDIA_DIR)),
             qPrintable(service.error()));

    QElapsedTimer clock;
    clock.start();
    QProcessEnvironment captureEnv = QProcessEnvironment::systemEnvironment();
    captureEnv.insert(QStringLiteral("PULSE_SERVER"), pulse.serverAddress());
    // what the service sends, as ffmpeg decodes it, timed as it arrives
    e2e::TimedPcmCapture reference(QStringLiteral("ffmpeg"), kRate, clock);
    QVERIFY(reference.startRtmpDecode(
        QStringLiteral("rtmp://127.0.0.1:%1/e/open/conference").arg(service.port("rtmp")), captureEnv));
    // what reached the sound server's sink
    e2e::TimedPcmCapture monitor(QStringLiteral("parec"), kRate, clock);
    QVERIFY(monitor.startSourceRecording(QStringLiteral("out.monitor"), captureEnv));
    QVERIFY(interop::waitUntil([&] { return reference.seconds() > 0.5; }, 10000));

    const QJsonObject summary = runAttendee(service, attendeeEnvironment(pulse.serverAddress()), 15);
    reference.stop();
    monitor.stop();
    QVERIFY(!summary.isEmpty());
    qInfo().noquote() << "summary:" << QJsonDocument(summary).toJson(QJsonDocument::Compact);
    const QJsonObject audio = summary.value("audio").toObject();
    QCOMPARE(audio.value("output").toString(), QStringLiteral("device"));

    // ten seconds of the recording from half a second after the sound began
    const qint64 onset = e2e::soundOnset(monitor.samples(), kRate);
    QVERIFY2(onset >= 0, "nothing but silence reached the sound server");
    QVERIFY2(qint64(monitor.samples().size()) >= onset + kRate / 2 + qint64(kCompareSeconds) * kRate,
             qPrintable(QStringLiteral("only %1 s recorded after the onset")
                            .arg(monitor.seconds() - double(onset) / kRate - 0.5)));
    const e2e::SoundComparison c =
        e2e::compareWithReference(monitor, reference, onset, kCompareSeconds, kRate);
    qInfo().noquote() << c.text()
                      << QStringLiteral("(%1 s recorded, %2 s reference)")
                             .arg(monitor.seconds(), 0, 'f', 1)
                             .arg(reference.seconds(), 0, 'f', 1);
    if (!c.perSecond.isEmpty()) qInfo().noquote() << c.perSecond;
    QVERIFY2(c.match.correlation >= 0.9,
             qPrintable(QStringLiteral("correlation %1").arg(c.match.correlation)));
    QVERIFY2(c.gapMs <= 100, qPrintable(QStringLiteral("a gap of %1 ms").arg(c.gapMs)));
    // the lag is a latency: the sound cannot reach the sink before it reached ffmpeg, nor seconds later
    QVERIFY2(c.latencyMs > -50 && c.latencyMs < 3000,
             qPrintable(QStringLiteral("latency %1 ms").arg(c.latencyMs)));
    QVERIFY(pulse.pid() > 0);
}

void TestE2eSound::outputTrouble_data() {
    QTest::addColumn<QString>("trouble");
    QTest::addColumn<QString>("reason"); // what the summary's error says
    QTest::newRow("no sound server") << "none"
                                     << "no audio output device";
    QTest::newRow("sink removed while playing") << "removed"
                                                << "stopped taking sound";
    // a sink that takes only compressed passthrough: the sound server refuses every PCM stream on it
    QTest::newRow("sink refuses the stream") << "refused"
                                             << "refused the sound";
}

void TestE2eSound::outputTrouble() {
    QFETCH(QString, trouble);
    QFETCH(QString, reason);
    e2e::ServiceChild service;
    QVERIFY2(service.start(QStringLiteral(PARLIVO_SERVICE_EXE), serviceConfig(),
                           QStringLiteral(PARLIVO_DEMO_MEDIA_DIR)),
             qPrintable(service.error()));
    e2e::PulseServer pulse;
    QString address = QStringLiteral("unix:") + home_.filePath(QStringLiteral("no-such-socket"));
    std::function<void(QProcess&)> during;
    if (trouble != QLatin1String("none")) {
        QVERIFY2(pulse.start(), qPrintable(pulse.error()));
        address = pulse.serverAddress();
    }
    int sinkModule = -1;
    if (trouble == QLatin1String("refused")) {
        QVERIFY(pulse.loadModule(
                    QStringLiteral("module-null-sink"),
                    {QStringLiteral("sink_name=passthrough"), QStringLiteral("formats=ac3-iec61937")}) >= 0);
        QVERIFY(pulse.pactl({QStringLiteral("set-default-sink"), QStringLiteral("passthrough")}));
    }
    if (trouble == QLatin1String("removed")) {
        QString modules;
        QVERIFY(pulse.pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("modules")},
                            &modules));
        for (const QString& line : modules.split(QLatin1Char('\n')))
            if (line.contains(QLatin1String("module-null-sink")))
                sinkModule = line.section(QLatin1Char('\t'), 0, 0).toInt();
        QVERIFY(sinkModule >= 0);
        during = [&](QProcess& join) {
            // once the attendee plays into the sink, the sink goes away
            QString inputs;
            const bool playing = interop::waitUntil(
                [&] {
                    pulse.pactl(
                        {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs")},
                        &inputs);
                    return !inputs.trimmed().isEmpty() || join.state() == QProcess::NotRunning;
                },
                15000);
            QVERIFY(playing && !inputs.trimmed().isEmpty());
            QVERIFY(pulse.unloadModule(sinkModule));
        };
    }
    // long enough for the player to notice a device that stopped taking sound (5 s) and go on
    const QJsonObject summary = runAttendee(service, attendeeEnvironment(address), 10, during);
    QVERIFY2(!summary.isEmpty(), "the attendee failed or crashed");
    qInfo().noquote() << trouble << "summary:" << QJsonDocument(summary).toJson(QJsonDocument::Compact);
    const QJsonObject audio = summary.value("audio").toObject();
    QCOMPARE(audio.value("output").toString(), QStringLiteral("null"));
    QVERIFY2(audio.value("error").toString().contains(reason),
             qPrintable(QStringLiteral("the reason given: \"%1\"").arg(audio.value("error").toString())));
    // the stream went on: the null output consumed it in real time
    QVERIFY(audio.value("seconds").toDouble() > 2.0);
    if (trouble != QLatin1String("none")) QVERIFY2(pulse.pid() > 0, "the sound server itself went down");
}

QTEST_GUILESS_MAIN(TestE2eSound)
#include "tst_e2e_sound.moc"
