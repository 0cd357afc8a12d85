// The microphone through a real sound server: the VoIP phone manager calls the service's phone
// application and captures from the platform's default input, here a private PulseAudio's pipe source
// fed in real time with a spoken WAV file. The service's recording of the call must decode to that
// speech. Without any input device the manager says so and the call still goes on, without sound.
//
// One sound server serves the whole executable (the platform's audio layer connects to it once); each
// test adds and removes its own devices.

#include "PhoneApp.h"
#include "Service.h"
#include "ServiceConfig.h"
#include "audio_match.h"
#include "interop_process.h"
#include "media/AudioPlayer.h"
#include "media/Microphone.h"
#include "pulse_server.h"
#include "rtmp/client/MediaConnection.h"
#include "utilities/ParametersManager.h"
#include "utilities/VoipMananger.h"
#include "utilities/logging/SimpleLogger.h"

#include <QAudioDevice>
#include <QFile>
#include <QMediaDevices>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using service::PhoneCallInfo;

class TestE2eMicrophone : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void speechReachesTheRecording();
    void callPlaysTheConference();
    void inputDisappearsMidCall();
    void inputRefusesTheStream();
    void noInputDevice();

private:
    // A call from the manager into /e/room, hung up once `done` holds (bounded by `timeoutMs`); the call's
    // id.
    QString callUntil(service::Service& service, const std::function<bool()>& done, int timeoutMs,
                      quint64 minAudioMessages);
    // The phone path of /e/room; with `conferenceFlv` the meeting has that conference audio, which a
    // call hears.
    std::unique_ptr<service::Service> startService(QString* error, const QString& conferenceFlv = {});
    PhoneCallInfo callInfo(service::Service& service, const QString& id) const {
        for (const PhoneCallInfo& c : service.phone().calls())
            if (c.id == id) return c;
        return {};
    }
    // The service's recording of a call, decoded by ffmpeg to 8 kHz mono.
    std::vector<float> decodedRecording(service::Service& service, const QString& id);

    e2e::PulseServer pulse_;
    QTemporaryDir dir_;
    QString speech_; // 8 kHz mono WAV
    std::vector<float> speechSamples_;
};

void TestE2eMicrophone::initTestCase() {
    QVERIFY2(e2e::PulseServer::available(), "pulseaudio and pactl are needed: run scripts/setup-deps");
    QVERIFY(dir_.isValid());
    QVERIFY2(pulse_.start(), qPrintable(pulse_.error()));
    // before the first use of the platform's audio layer
    pulse_.apply();
    const QString raw = dir_.filePath(QStringLiteral("speech-raw.wav"));
    speech_ = dir_.filePath(QStringLiteral("speech.wav"));
    QCOMPARE(QProcess::execute(
                 QStringLiteral("espeak-ng"),
                 {QStringLiteral("-w"), raw,
                  QStringLiteral("This is the microphone speaking into the meeting. Seven, eight, nine.")}),
             0);
    QCOMPARE(QProcess::execute(QStringLiteral("sox"),
                               {raw, QStringLiteral("-r"), QStringLiteral("8000"), QStringLiteral("-c"),
                                QStringLiteral("1"), QStringLiteral("-b"), QStringLiteral("16"), speech_}),
             0);
    int rate = 0;
    speechSamples_ = e2e::readWavMono(speech_, &rate);
    QCOMPARE(rate, 8000);
    QVERIFY(speechSamples_.size() > 8000 * 2);
}

void TestE2eMicrophone::cleanupTestCase() {
    pulse_.stop();
}

void TestE2eMicrophone::init() {
    ParametersManager::resetForTests();
    VoipMananger::setMicrophoneFactory(
        {}); // the platform's own microphone: the sound server's default source
    VoipMananger::resetForTests();
}

void TestE2eMicrophone::cleanup() {
    VoipMananger::resetForTests();
    rtmp::MediaConnection::setDefaultObjectEncoding(rtmp::AmfEncoding::Amf3);
}

std::unique_ptr<service::Service> TestE2eMicrophone::startService(QString* error,
                                                                  const QString& conferenceFlv) {
    QByteArray json = R"({
      "media": {"rtmpPort": 0, "rtmptPort": -1},
      "web": {"port": -1},
      "admin": {"port": -1, "token": "e2e-mic-token-0123456789"},
      "meetings": [{"directory": "/e/room", "lookups": [{"id": "1"}], "moderatorPin": "8642", %AUDIO%
                    "settings": {"voipAccount": "1234#", "audioStream": "conference"}}]
    })";
    const QByteArray audio = "\"audio\": {\"flv\": \"" + conferenceFlv.toUtf8() + "\"},";
    json.replace("%AUDIO%", conferenceFlv.isEmpty() ? QByteArray() : audio);
    QStringList errors;
    auto config = service::ServiceConfig::parse(json, dir_.path(), &errors);
    if (!config) {
        *error = errors.join(QLatin1Char('\n'));
        return nullptr;
    }
    auto service = std::make_unique<service::Service>(*config);
    if (!service->start(error)) return nullptr;
    ParametersManager::params().insert(
        QStringLiteral("voipConnectionURL"),
        QStringLiteral("rtmp://127.0.0.1:%1/phone/e/room").arg(service->ports().rtmp));
    ParametersManager::params().insert(QStringLiteral("voipAccount"), QStringLiteral("1234#"));
    return service;
}

QString TestE2eMicrophone::callUntil(service::Service& service, const std::function<bool()>& done,
                                     int timeoutMs, quint64 minAudioMessages) {
    auto* manager = dynamic_cast<VoipMananger*>(VoipMananger::getInstance());
    if (!manager) return {};
    manager->makeCall(QStringLiteral("ignored"), QString(), QVariantList{});
    if (!QTest::qWaitFor([&] { return !manager->attachedUUID().isEmpty(); }, 15000)) return {};
    const QString id = manager->attachedUUID();
    if (!QTest::qWaitFor(done, timeoutMs)) qWarning() << "the call's end condition did not come";
    if (callInfo(service, id).audioMessages < minAudioMessages) {
        qWarning() << "only" << callInfo(service, id).audioMessages << "audio messages in the call";
        return {};
    }
    manager->hangup();
    if (!QTest::qWaitFor([&] { return !callInfo(service, id).active; }, 10000)) return {};
    return id;
}

std::vector<float> TestE2eMicrophone::decodedRecording(service::Service& service, const QString& id) {
    const QByteArray flv = service.phone().recording(id);
    const QString path = dir_.filePath(QStringLiteral("said-%1.flv").arg(id));
    const QString wav = dir_.filePath(QStringLiteral("said-%1.wav").arg(id));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(flv) != flv.size()) return {};
    f.close();
    if (QProcess::execute(QStringLiteral("ffmpeg"),
                          {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                           QStringLiteral("-y"), QStringLiteral("-i"), path, QStringLiteral("-ar"),
                           QStringLiteral("8000"), QStringLiteral("-ac"), QStringLiteral("1"), wav}) != 0)
        return {};
    int rate = 0;
    return e2e::readWavMono(wav, &rate);
}

void TestE2eMicrophone::speechReachesTheRecording() {
    // the pipe source is the default input; ffmpeg feeds it the speech in real time
    const QString fifo = dir_.filePath(QStringLiteral("mic.fifo"));
    QFile::remove(fifo); // the module makes the FIFO itself
    const int module = pulse_.loadModule(QStringLiteral("module-pipe-source"),
                                         {QStringLiteral("source_name=mic"),
                                          QStringLiteral("file=%1").arg(fifo), QStringLiteral("format=s16le"),
                                          QStringLiteral("rate=8000"), QStringLiteral("channels=1")});
    QVERIFY2(module >= 0, qPrintable(pulse_.log().right(2000)));
    QVERIFY(pulse_.pactl({QStringLiteral("set-default-source"), QStringLiteral("mic")}));
    QTRY_COMPARE_WITH_TIMEOUT(QMediaDevices::defaultAudioInput().id(), QByteArray("mic"), 10000);

    QString error;
    auto service = startService(&error);
    QVERIFY2(service, qPrintable(error));
    interop::ChildProcess feeder(QStringLiteral("ffmpeg"));
    const double speechSeconds = double(speechSamples_.size()) / 8000.0;

    // silence first (the call is being set up), then the speech, then silence again
    QVERIFY(feeder.start(interop::findProgram(QStringLiteral("ffmpeg")),
                         {QStringLiteral("-nostdin"),
                          QStringLiteral("-v"),
                          QStringLiteral("error"),
                          QStringLiteral("-re"),
                          QStringLiteral("-f"),
                          QStringLiteral("lavfi"),
                          QStringLiteral("-i"),
                          QStringLiteral("anullsrc=r=8000:cl=mono:d=2"),
                          QStringLiteral("-re"),
                          QStringLiteral("-i"),
                          speech_,
                          QStringLiteral("-re"),
                          QStringLiteral("-f"),
                          QStringLiteral("lavfi"),
                          QStringLiteral("-i"),
                          QStringLiteral("anullsrc=r=8000:cl=mono:d=3"),
                          QStringLiteral("-filter_complex"),
                          QStringLiteral("[0:a][1:a][2:a]concat=n=3:v=0:a=1"),
                          QStringLiteral("-f"),
                          QStringLiteral("s16le"),
                          QStringLiteral("-ar"),
                          QStringLiteral("8000"),
                          QStringLiteral("-ac"),
                          QStringLiteral("1"),
                          QStringLiteral("-y"),
                          fifo}));
    // the call ends when the feeder has said everything
    const QString id = callUntil(
        *service, [&] { return !feeder.isRunning(); }, int((2 + speechSeconds + 3) * 1000) + 10000, 100);
    feeder.stop();
    QVERIFY(!id.isEmpty());
    auto* manager = dynamic_cast<VoipMananger*>(VoipMananger::getInstance());
    QVERIFY(manager && manager->mic());
    QCOMPARE(manager->mic()->name(), QMediaDevices::defaultAudioInput().description());

    const std::vector<float> said = decodedRecording(*service, id);
    QVERIFY2(said.size() > 8000 * 3, "the recording is too short");
    // the speech as the codec alone leaves it: ffmpeg's Speex encoder and decoder
    const QString coded = dir_.filePath(QStringLiteral("speech-speex.ogg"));
    const QString codedWav = dir_.filePath(QStringLiteral("speech-speex.wav"));
    QCOMPARE(QProcess::execute(QStringLiteral("ffmpeg"),
                               {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                                QStringLiteral("-y"), QStringLiteral("-i"), speech_, QStringLiteral("-c:a"),
                                QStringLiteral("libspeex"), QStringLiteral("-cbr_quality"),
                                QStringLiteral("6"), coded}),
             0);
    QCOMPARE(QProcess::execute(QStringLiteral("ffmpeg"),
                               {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                                QStringLiteral("-y"), QStringLiteral("-i"), coded, QStringLiteral("-ar"),
                                QStringLiteral("8000"), codedWav}),
             0);
    int rate = 0;
    const std::vector<float> afterCodec = e2e::readWavMono(codedWav, &rate);
    QVERIFY(afterCodec.size() > 8000);
    // the middle of the speech, found in the recording
    const qint64 from = 4000,
                 length = std::min<qint64>(qint64(afterCodec.size()), qint64(speechSamples_.size())) - 8000;
    const e2e::Match m = e2e::bestMatch(afterCodec, from, length, said, 8000);
    const e2e::Match raw = e2e::bestMatch(speechSamples_, from, length, said, 8000);
    const double envelope = e2e::envelopeCorrelation(afterCodec, from, said, m.refStart, length, 8000);
    qInfo("speech %.2f s, recording %.2f s; waveform correlation %.3f against the WAV after the codec (%.3f "
          "against "
          "the WAV itself) at %.2f s; 10 ms envelope correlation %.3f; level %.1f dBFS",
          speechSeconds, double(said.size()) / 8000.0, m.correlation, raw.correlation,
          double(m.refStart) / 8000.0, envelope, e2e::rmsDbfs(said, m.refStart, length));
    // Two Speex encoders (the microphone's, after its echo canceller and noise suppressor, and ffmpeg's)
    // never give the same waveform: the envelope carries the 0.8 bound, the waveform a looser one that
    // still fails for other speech or noise.
    QVERIFY2(envelope >= 0.8, qPrintable(QStringLiteral("envelope correlation %1").arg(envelope)));
    QVERIFY2(m.correlation >= 0.6, qPrintable(QStringLiteral("waveform correlation %1").arg(m.correlation)));
    QVERIFY(pulse_.unloadModule(module));
}

void TestE2eMicrophone::callPlaysTheConference() {
    // the call's own player, in this process, plays what the phone hears into the null sink; its
    // monitor must match ffmpeg's decode of the meeting's conference stream
    constexpr int kRate = 16000;
    QString error;
    auto service = startService(&error, QStringLiteral(PARLIVO_DEMO_MEDIA_DIR "/conference-speex.flv"));
    QVERIFY2(service, qPrintable(error));
    QElapsedTimer clock;
    clock.start();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PULSE_SERVER"), pulse_.serverAddress());
    e2e::TimedPcmCapture reference(QStringLiteral("ffmpeg"), kRate, clock);
    QVERIFY(reference.startRtmpDecode(
        QStringLiteral("rtmp://127.0.0.1:%1/e/room/conference").arg(service->ports().rtmp), env));
    e2e::TimedPcmCapture monitor(QStringLiteral("parec"), kRate, clock);
    QVERIFY(monitor.startSourceRecording(QStringLiteral("out.monitor"), env));
    QVERIFY(interop::waitUntil([&] { return reference.seconds() > 0.5; }, 10000));
    auto* manager = dynamic_cast<VoipMananger*>(VoipMananger::getInstance());
    QVERIFY(manager);
    manager->makeCall(QStringLiteral("ignored"), QString(), QVariantList{});
    QTRY_VERIFY_WITH_TIMEOUT(!manager->attachedUUID().isEmpty(), 15000);
    // eleven seconds of sound after it began
    qint64 onset = -1;
    QVERIFY2(interop::waitUntil(
                 [&] {
                     if (onset < 0) onset = e2e::soundOnset(monitor.samples(), kRate);
                     return onset >= 0 && qint64(monitor.samples().size()) > onset + 11 * kRate;
                 },
                 30000),
             "the call's sound did not reach the sound server");
    reference.stop();
    monitor.stop();
    QVERIFY(manager->player());
    QCOMPARE(manager->player()->activeOutput(), media::AudioPlayer::Output::Device);
    const e2e::SoundComparison c = e2e::compareWithReference(monitor, reference, onset, 10, kRate);
    // a player that ran dry or skipped says why the sound does not line up
    const media::AudioPlayer::Stats stats = manager->player()->stats();
    const QString player = QStringLiteral("%1 underruns, %2 frames dropped, %3 messages dropped")
                               .arg(stats.underruns)
                               .arg(stats.framesDropped)
                               .arg(stats.messagesDropped);
    qInfo().noquote() << "the call's sound:" << c.text() << "player:" << player;
    if (!c.perSecond.isEmpty()) qInfo().noquote() << c.perSecond;
    QVERIFY2(c.match.correlation >= 0.9,
             qPrintable(QStringLiteral("correlation %1 (player: %2)").arg(c.match.correlation).arg(player)));
    QVERIFY2(c.gapMs <= 100, qPrintable(QStringLiteral("a gap of %1 ms").arg(c.gapMs)));
    QVERIFY2(c.latencyMs > -50 && c.latencyMs < 3000,
             qPrintable(QStringLiteral("latency %1 ms").arg(c.latencyMs)));
    const QString id = manager->attachedUUID();
    manager->hangup();
    QTRY_VERIFY_WITH_TIMEOUT(!callInfo(*service, id).active, 10000);
}

void TestE2eMicrophone::inputDisappearsMidCall() {
    const QString fifo = dir_.filePath(QStringLiteral("gone.fifo"));
    QFile::remove(fifo);
    const int module = pulse_.loadModule(QStringLiteral("module-pipe-source"),
                                         {QStringLiteral("source_name=gone"),
                                          QStringLiteral("file=%1").arg(fifo), QStringLiteral("format=s16le"),
                                          QStringLiteral("rate=8000"), QStringLiteral("channels=1")});
    QVERIFY(module >= 0);
    QVERIFY(pulse_.pactl({QStringLiteral("set-default-source"), QStringLiteral("gone")}));
    QTRY_COMPARE_WITH_TIMEOUT(QMediaDevices::defaultAudioInput().id(), QByteArray("gone"), 10000);
    QString error;
    auto service = startService(&error);
    QVERIFY2(service, qPrintable(error));
    interop::ChildProcess feeder(QStringLiteral("ffmpeg"));
    QVERIFY(feeder.start(interop::findProgram(QStringLiteral("ffmpeg")),
                         {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                          QStringLiteral("-re"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                          QStringLiteral("-i"), QStringLiteral("sine=f=440:r=8000:d=30"),
                          QStringLiteral("-f"), QStringLiteral("s16le"), QStringLiteral("-ac"),
                          QStringLiteral("1"), QStringLiteral("-y"), fifo}));
    auto* manager = dynamic_cast<VoipMananger*>(VoipMananger::getInstance());
    QVERIFY(manager);
    manager->makeCall(QStringLiteral("ignored"), QString(), QVariantList{});
    QTRY_VERIFY_WITH_TIMEOUT(!manager->attachedUUID().isEmpty(), 15000);
    const QString id = manager->attachedUUID();
    QTRY_VERIFY_WITH_TIMEOUT(callInfo(*service, id).audioMessages >= 25, 15000);
    QVERIFY(manager->mic());
    QCOMPARE(manager->mic()->state(), media::Microphone::State::Capturing);
    QSignalSpy unavailable(manager->mic(), &media::Microphone::unavailable);

    // the device goes away while the call is on, and no other input is left for the sound server to
    // move the capture to (it would move it to the null sink's monitor)
    QString modules;
    QVERIFY(
        pulse_.pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("modules")}, &modules));
    for (const QString& line : modules.split(QLatin1Char('\n')))
        if (line.contains(QLatin1String("module-null-sink")))
            QVERIFY(pulse_.unloadModule(line.section(QLatin1Char('\t'), 0, 0).toInt()));
    QVERIFY(pulse_.unloadModule(module));
    feeder.stop();
    QTRY_COMPARE_WITH_TIMEOUT(manager->mic()->state(), media::Microphone::State::Unavailable, 5000);
    QCOMPARE(unavailable.size(), 1);
    qInfo().noquote() << "reason:" << unavailable.first().value(0).toString();
    // the call itself goes on, without the microphone's sound
    QVERIFY(callInfo(*service, id).active);
    QCOMPARE(manager->attachedUUID(), id);
    manager->hangup();
    QTRY_VERIFY_WITH_TIMEOUT(!callInfo(*service, id).active, 10000);
}

void TestE2eMicrophone::inputRefusesTheStream() {
    // a source that already carries as many recording streams as the sound server takes on one source
    // (256): it is listed, it is the default, and it refuses one more
    const int module = pulse_.loadModule(
        QStringLiteral("module-null-source"),
        {QStringLiteral("source_name=crowded"), QStringLiteral("rate=8000"), QStringLiteral("channels=1")});
    QVERIFY(module >= 0);
    for (int i = 0; i < 256; ++i)
        QVERIFY(pulse_.loadModule(
                    QStringLiteral("module-remap-source"),
                    {QStringLiteral("master=crowded"), QStringLiteral("source_name=crowd%1").arg(i)}) >= 0);
    QVERIFY(pulse_.pactl({QStringLiteral("set-default-source"), QStringLiteral("crowded")}));
    QTRY_COMPARE_WITH_TIMEOUT(QMediaDevices::defaultAudioInput().id(), QByteArray("crowded"), 10000);
    QString error;
    auto service = startService(&error);
    QVERIFY2(service, qPrintable(error));
    auto* manager = dynamic_cast<VoipMananger*>(VoipMananger::getInstance());
    QVERIFY(manager);
    QVERIFY(manager->mic());
    QSignalSpy status(manager->mic(), &media::Microphone::status);
    const qsizetype logged = SimpleLogger::messages.filter(QStringLiteral("Microphone.Muted")).size();
    manager->makeCall(QStringLiteral("ignored"), QString(), QVariantList{});
    QTRY_VERIFY_WITH_TIMEOUT(!manager->attachedUUID().isEmpty(), 15000);
    const QString id = manager->attachedUUID();
    // the refusal is the microphone's muted status, logged like every status, and no crash or hang
    QTRY_COMPARE_WITH_TIMEOUT(manager->mic()->state(), media::Microphone::State::Denied, 10000);
    QVERIFY(manager->mic()->isMuted());
    QVERIFY(status.contains(QVariantList{QString::fromLatin1(media::Microphone::kStatusMuted)}));
    QVERIFY(SimpleLogger::messages.filter(QStringLiteral("Microphone.Muted")).size() > logged);
    // the call itself goes on, without the microphone's sound
    QVERIFY(callInfo(*service, id).active);
    QCOMPARE(callInfo(*service, id).audioMessages, quint64(0));
    manager->hangup();
    QTRY_VERIFY_WITH_TIMEOUT(!callInfo(*service, id).active, 10000);
    // the remapped sources go with their master
    QVERIFY(pulse_.unloadModule(module));
    QTRY_VERIFY_WITH_TIMEOUT(!pulse_.sources().contains(QStringLiteral("crowd0")), 10000);
}

void TestE2eMicrophone::noInputDevice() {
    // every source goes: the pipe source of the other test and the null sink's monitor
    QString modules;
    QVERIFY(
        pulse_.pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("modules")}, &modules));
    QList<int> sinks;
    for (const QString& line : modules.split(QLatin1Char('\n')))
        if (line.contains(QLatin1String("module-null-sink")) ||
            line.contains(QLatin1String("module-pipe-source")))
            QVERIFY(pulse_.unloadModule(line.section(QLatin1Char('\t'), 0, 0).toInt()));
    QTRY_VERIFY_WITH_TIMEOUT(QMediaDevices::audioInputs().isEmpty(), 10000);
    QVERIFY(QMediaDevices::defaultAudioInput().isNull());

    QString error;
    auto service = startService(&error);
    QVERIFY2(service, qPrintable(error));
    const qsizetype logged = SimpleLogger::messages.filter(QStringLiteral("no microphone available.")).size();
    // the call ends once the publish stream is up (the service has seen the publish)
    const QString id = callUntil(
        *service,
        [&] {
            auto* m = dynamic_cast<VoipMananger*>(VoipMananger::getInstance());
            return m && !m->attachedUUID().isEmpty() &&
                   SimpleLogger::messages.filter(QStringLiteral("NetStream.Publish.Start")).size() > 0;
        },
        10000, 0);
    QVERIFY(!id.isEmpty());
    auto* manager = dynamic_cast<VoipMananger*>(VoipMananger::getInstance());
    QVERIFY(manager);
    QVERIFY(!manager->mic());
    QVERIFY(SimpleLogger::messages.filter(QStringLiteral("no microphone available.")).size() > logged);
    // the call itself was made and ended cleanly, with no sound in it
    const PhoneCallInfo call = callInfo(*service, id);
    QVERIFY(!call.id.isEmpty());
    QVERIFY(!call.active);
    QCOMPARE(call.audioMessages, 0);
}

QTEST_GUILESS_MAIN(TestE2eMicrophone)
#include "tst_e2e_microphone.moc"
