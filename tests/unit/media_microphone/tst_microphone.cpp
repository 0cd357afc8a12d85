#include "MediaTestTools.h"
#include "media/AudioDecoder.h"
#include "media/EchoCanceller.h"
#include "media/EchoReference.h"
#include "media/FlvFile.h"
#include "media/Microphone.h"
#include "media/SpeexEncoder.h"
#include "media/WavFile.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace media;

namespace {
constexpr int kRate = 8000;
constexpr int kEchoDelay = 320; // 40 ms

struct Packet {
    quint32 ts;
    QByteArray body;
};

// The far end plays first, then after a pause the near end speaks alone.
struct EchoScene {
    std::vector<qint16> far;  // what the speaker plays, on the time line from 0
    std::vector<qint16> near; // the local talker alone
    std::vector<qint16> mic;  // near + far delayed 40 ms at -6 dB
    qint64 farEnd = 0;        // far-only segment: [0, farEnd)
    qint64 nearStart = 0;     // near-only segment: [nearStart, nearEnd)
    qint64 nearEnd = 0;
};

double erleDb(const std::vector<qint16>& mic, const std::vector<qint16>& out, qint64 from, qint64 to) {
    return mediatest::energyDb(mic, from, to) - mediatest::energyDb(out, from, to);
}

// Best normalised correlation of `b` against `a` over [from, to) within +-maxLag.
double bestCorrelation(const std::vector<qint16>& a, const std::vector<qint16>& b, qint64 from, qint64 to,
                       int maxLag) {
    double best = 0;
    for (int lag = -maxLag; lag <= maxLag; ++lag) {
        const qint64 f = std::max<qint64>(from, -lag);
        const qint64 t = std::min<qint64>(to, qint64(b.size()) - lag);
        if (t - f < (to - from) / 2) continue;
        best = std::max(best, mediatest::correlation(a.data() + f, b.data() + f + lag, t - f));
    }
    return best;
}

std::vector<qint16> tone(int ms, double freq, double amplitude) {
    std::vector<qint16> s(size_t(kRate) * ms / 1000);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = qint16(amplitude * std::sin(2 * M_PI * freq * double(i) / kRate));
    return s;
}

bool writeWav(const QString& path, const std::vector<qint16>& s) {
    WavWriter w;
    return w.open(path, kRate, 1) && w.write(s.data(), qint64(s.size())) && w.close();
}

// Runs a file through a microphone, as fast as it goes; returns the packets it sent.
std::vector<Packet> capture(Microphone& mic, const QString& wav, bool* ok) {
    std::vector<Packet> packets;
    QObject::connect(&mic, &Microphone::audioPacket, &mic, [&](quint32 ts, const QByteArray& body) {
        packets.push_back({ts, body});
    });
    QSignalSpy finished(&mic, &Microphone::finished);
    mic.setFileSource(wav, Microphone::FilePacing::AsFastAsPossible);
    mic.start();
    *ok = finished.wait(30000);
    QObject::disconnect(&mic, &Microphone::audioPacket, &mic, nullptr);
    return packets;
}

// Decodes packets back to 8 kHz, each placed at its timestamp (silence between them).
std::vector<qint16> decodePackets(const std::vector<Packet>& packets, qint64 length) {
    std::vector<qint16> out(size_t(length), 0);
    AudioDecoder decoder;
    decoder.setOutputFormat(kRate, 1);
    std::vector<qint16> pcm;
    for (const Packet& p : packets) {
        pcm.clear();
        decoder.decode(p.body, &pcm);
        const qint64 at = qint64(p.ts) * kRate / 1000;
        for (size_t i = 0; i < pcm.size() && at + qint64(i) < length; ++i)
            out[size_t(at) + i] = pcm[i];
    }
    return out;
}
} // namespace

class TestMicrophone : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void echoCancellerErle_data();
    void echoCancellerErle();
    void microphoneCancelsPlayedEcho_data();
    void microphoneCancelsPlayedEcho();
    void speexPacketsDecodeWithFfmpeg_data();
    void speexPacketsDecodeWithFfmpeg();
    void gainScalesAndMutes_data();
    void gainScalesAndMutes();
    void silenceLevelAndTimeout();
    void realTimeFilePacing();
    void noDeviceReportedAndSilent();
    void unreadableFileReported();

private:
    QTemporaryDir dir_;
    EchoScene scene_;
    QString sceneWav_;
    QString nearWav_;
    double noFarEndCorrelation_ = 0;
};

void TestMicrophone::initTestCase() {
    for (const char* tool : {"ffmpeg", "espeak-ng", "sox"})
        if (mediatest::findProgram(tool).isEmpty())
            QSKIP(qPrintable(QStringLiteral("%1 not installed").arg(tool)));
    QVERIFY(dir_.isValid());
    const auto far =
        mediatest::speech8k(dir_.path(), "far",
                            "The quarterly numbers look better than we expected, and the whole team "
                            "will present them on Thursday morning.",
                            "en-us");
    const auto near = mediatest::speech8k(
        dir_.path(), "near", "Please remind me to send the slides after the meeting ends today.", "en-gb");
    QVERIFY(far.size() > 3 * kRate);
    QVERIFY(near.size() > 2 * kRate);
    EchoScene& s = scene_;
    s.farEnd = qint64(far.size());
    s.nearStart = s.farEnd + kRate / 2;
    s.nearEnd = s.nearStart + qint64(near.size());
    const size_t total = size_t(s.nearEnd + kRate / 2);
    s.far.assign(total, 0);
    std::copy(far.begin(), far.end(), s.far.begin());
    s.near.assign(total, 0);
    std::copy(near.begin(), near.end(), s.near.begin() + s.nearStart);
    s.mic = s.near;
    for (size_t i = 0; i + kEchoDelay < total; ++i)
        s.mic[i + kEchoDelay] = qint16(std::clamp(int(s.mic[i + kEchoDelay]) + s.far[i] / 2, -32768, 32767));
    sceneWav_ = dir_.filePath("scene.wav");
    nearWav_ = dir_.filePath("near.wav");
    QVERIFY(writeWav(sceneWav_, s.mic));
    QVERIFY(writeWav(nearWav_, near));
}

void TestMicrophone::echoCancellerErle_data() {
    QTest::addColumn<int>("engine");
    QTest::addColumn<int>("echoPathMs");
    QTest::addColumn<bool>("nlp");
    QTest::addColumn<double>("minErle");
    QTest::addColumn<double>("maxErle");
    const int speex = int(EchoEngine::Speex), webrtc = int(EchoEngine::WebRtc);
    QTest::newRow("speex 128 ms, residual suppression") << speex << 128 << true << 15.0 << 1000.0;
    QTest::newRow("speex 128 ms, linear only") << speex << 128 << false << 10.0 << 1000.0;
    QTest::newRow("speex 256 ms, residual suppression") << speex << 256 << true << 15.0 << 1000.0;
    // A filter shorter than the 40 ms delay cannot model the echo at all.
    QTest::newRow("speex 16 ms, linear only") << speex << 16 << false << -1000.0 << 6.0;
    // WebRTC sizes its own filter; its suppressor has no off switch, only a mildest level.
    QTest::newRow("webrtc, residual suppression") << webrtc << 128 << true << 25.0 << 1000.0;
    QTest::newRow("webrtc, mildest suppression") << webrtc << 128 << false << 25.0 << 1000.0;
}

void TestMicrophone::echoCancellerErle() {
    QFETCH(int, engine);
    QFETCH(int, echoPathMs);
    QFETCH(bool, nlp);
    EchoCanceller::Settings settings;
    settings.engine = EchoEngine(engine);
    settings.echoPathMs = echoPathMs;
    settings.nonLinearProcessing = nlp;
    EchoCanceller aec(settings);
    QVERIFY2(aec.error().isEmpty(), qPrintable(aec.error()));
    if (settings.engine == EchoEngine::Speex) QCOMPARE(aec.filterLength(), echoPathMs * 8);
    const EchoScene& s = scene_;
    std::vector<qint16> out(s.mic.size(), 0);
    for (size_t i = 0; i + 160 <= s.mic.size(); i += 160)
        aec.process(&s.mic[i], &s.far[i], &out[i]);
    // After a second to converge.
    const double erle = erleDb(s.mic, out, kRate, s.farEnd);
    const double erleAll = erleDb(s.mic, out, 0, s.farEnd);
    const double nearLoss =
        mediatest::energyDb(s.mic, s.nearStart, s.nearEnd) - mediatest::energyDb(out, s.nearStart, s.nearEnd);
    // In the speech band (the canceller filters out DC and rumble); the preprocessor's overlap delays
    // the output by a frame.
    const double corr = bestCorrelation(mediatest::highPass(s.near, kRate, 300),
                                        mediatest::highPass(out, kRate, 300), s.nearStart, s.nearEnd, 400);
    qInfo().noquote() << QStringLiteral("ERLE %1 dB (whole far-only segment %2 dB); near end: loss %3 dB, "
                                        "correlation %4")
                             .arg(erle, 0, 'f', 1)
                             .arg(erleAll, 0, 'f', 1)
                             .arg(nearLoss, 0, 'f', 1)
                             .arg(corr, 0, 'f', 3);
    QFETCH(double, minErle);
    QFETCH(double, maxErle);
    QVERIFY2(erle >= minErle && erle <= maxErle, qPrintable(QString::number(erle)));
    // The local talker survives.
    QVERIFY2(nearLoss < 3, qPrintable(QString::number(nearLoss)));
    QVERIFY2(corr > 0.9, qPrintable(QString::number(corr)));
}

void TestMicrophone::microphoneCancelsPlayedEcho_data() {
    QTest::addColumn<int>("engine");
    QTest::addColumn<bool>("withFarEnd");
    QTest::addColumn<int>("mode");
    QTest::addColumn<double>("minErle");
    QTest::addColumn<double>("maxErle");
    const int speex = int(EchoEngine::Speex), webrtc = int(EchoEngine::WebRtc);
    const int full = int(Microphone::EnhancedMode::FullDuplex),
              half = int(Microphone::EnhancedMode::HalfDuplex);
    QTest::newRow("speex, full duplex") << speex << true << full << 15.0 << 1000.0;
    QTest::newRow("speex, half duplex") << speex << true << half << 30.0 << 1000.0;
    QTest::newRow("webrtc, full duplex") << webrtc << true << full << 20.0 << 1000.0;
    // Without the far end there is nothing to cancel with.
    QTest::newRow("speex, no far end") << speex << false << full << -1000.0 << 6.0;
    QTest::newRow("webrtc, no far end") << webrtc << false << full << -1000.0 << 6.0;
}

void TestMicrophone::microphoneCancelsPlayedEcho() {
    QFETCH(int, engine);
    QFETCH(bool, withFarEnd);
    QFETCH(int, mode);
    const EchoScene& s = scene_;
    // The far end as the players would have put it on the time line, which starts at 0 for a file.
    EchoReference reference(int(s.far.size()) + kRate);
    reference.addAt(0, s.far.data(), int(s.far.size()));
    Microphone mic;
    mic.setEchoReference(withFarEnd ? &reference : nullptr);
    mic.setEchoEngine(EchoEngine(engine));
    QCOMPARE(mic.echoEngine(), EchoEngine(engine));
    mic.setSilenceLevel(0, 2000);
    mic.setEchoPath(128);
    mic.setNonLinearProcessing(true);
    mic.setAutoGain(false);
    mic.setEnhancedMode(Microphone::EnhancedMode(mode));
    bool ok = false;
    const auto packets = capture(mic, sceneWav_, &ok);
    QVERIFY(ok);
    QCOMPARE(qint64(packets.size()), qint64(s.mic.size()) / 160);
    const auto out = decodePackets(packets, qint64(s.mic.size()));
    const double erle = erleDb(s.mic, out, kRate, s.farEnd);
    const auto nearBand = mediatest::highPass(s.near, kRate, 300);
    const double nearCorr =
        bestCorrelation(nearBand, mediatest::highPass(out, kRate, 300), s.nearStart, s.nearEnd, 400);
    const double nearLoss =
        mediatest::energyDb(s.mic, s.nearStart, s.nearEnd) - mediatest::energyDb(out, s.nearStart, s.nearEnd);
    // What the same processing and codec leave of the talker with no far end at all, for comparison.
    if (noFarEndCorrelation_ == 0) {
        Microphone plain;
        plain.setEchoReference(nullptr);
        plain.setSilenceLevel(0);
        const auto raw = capture(plain, sceneWav_, &ok);
        QVERIFY(ok);
        noFarEndCorrelation_ = bestCorrelation(
            nearBand, mediatest::highPass(decodePackets(raw, qint64(s.mic.size())), kRate, 300), s.nearStart,
            s.nearEnd, 400);
    }
    qInfo().noquote() << QStringLiteral("through the codec: ERLE %1 dB; near end: loss %2 dB, correlation %3 "
                                        "(without a far end %4)")
                             .arg(erle, 0, 'f', 1)
                             .arg(nearLoss, 0, 'f', 1)
                             .arg(nearCorr, 0, 'f', 3)
                             .arg(noFarEndCorrelation_, 0, 'f', 3);
    QFETCH(double, minErle);
    QFETCH(double, maxErle);
    QVERIFY2(erle >= minErle && erle <= maxErle, qPrintable(QString::number(erle)));
    // The talker comes through, as well as when there is no echo to cancel.
    QVERIFY2(nearLoss < 3, qPrintable(QString::number(nearLoss)));
    QVERIFY2(nearCorr > 0.65, qPrintable(QString::number(nearCorr)));
    QVERIFY2(nearCorr > noFarEndCorrelation_ - 0.05, qPrintable(QString::number(nearCorr)));
}

void TestMicrophone::speexPacketsDecodeWithFfmpeg_data() {
    QTest::addColumn<int>("framesPerPacket");
    QTest::addColumn<int>("quality");
    QTest::newRow("1 frame, quality 6") << 1 << 6;
    QTest::newRow("1 frame, quality 10") << 1 << 10;
    QTest::newRow("2 frames, quality 4") << 2 << 4;
}

void TestMicrophone::speexPacketsDecodeWithFfmpeg() {
    QFETCH(int, framesPerPacket);
    QFETCH(int, quality);
    WavData nearWav;
    QVERIFY(WavReader::load(nearWav_, &nearWav));
    Microphone mic;
    mic.setEchoReference(nullptr);
    mic.setSilenceLevel(0);
    mic.setFramesPerPacket(framesPerPacket);
    mic.setEncodeQuality(quality);
    mic.setEnhancedMode(Microphone::EnhancedMode::Off);
    QCOMPARE(mic.codec(), QStringLiteral("Speex"));
    QCOMPARE(mic.rate(), 8);
    bool ok = false;
    const auto packets = capture(mic, nearWav_, &ok);
    QVERIFY(ok);
    const qint64 frames = nearWav.frames() / 160;
    QCOMPARE(qint64(packets.size()), frames / framesPerPacket);
    for (size_t i = 0; i < packets.size(); ++i) {
        QCOMPARE(quint8(packets[i].body[0]), SpeexEncoder::kFlvAudioByte);
        QCOMPARE(packets[i].ts, quint32(i * 20 * framesPerPacket));
    }
    const QString flv = dir_.filePath(QStringLiteral("mic-%1-%2.flv").arg(framesPerPacket).arg(quality));
    {
        QFile f(flv);
        QVERIFY(f.open(QIODevice::WriteOnly));
        FlvWriter w(&f);
        QVERIFY(w.writeHeader(true, false));
        for (const Packet& p : packets)
            QVERIFY(w.writeAudio(p.ts, p.body));
    }
    // ffmpeg reads the stream as FLV Speex (16 kHz) without a complaint, with its default decoder...
    const auto plain = mediatest::ffmpeg({"-i", flv, "-f", "s16le", "-"});
    QVERIFY2(plain.ok(), plain.err.constData());
    QVERIFY2(plain.err.isEmpty(), plain.err.constData());
    // (whose own Speex decoder takes only the first frame of a packet)
    if (framesPerPacket == 1) QVERIFY(std::abs(plain.out.size() / 2 - frames * 320) <= 960);
    // ...and with the reference decoder, every frame and the sound of it.
    const auto decoded =
        mediatest::ffmpeg({"-c:a", "libspeex", "-i", flv, "-ar", "8000", "-f", "s16le", "-"});
    QVERIFY2(decoded.ok(), decoded.err.constData());
    const auto ff = mediatest::toSamples(decoded.out);
    QVERIFY2(std::abs(qint64(ff.size()) - frames * 160) <= 480, qPrintable(QString::number(ff.size())));
    const double corr = bestCorrelation(nearWav.samples, ff, 800, qint64(nearWav.samples.size()) - 800, 400);
    QVERIFY2(corr > 0.8, qPrintable(QString::number(corr)));
    // Our own decoder takes the narrowband packets in its wideband mode alike.
    const auto ours = decodePackets(packets, frames * 160);
    QVERIFY(bestCorrelation(nearWav.samples, ours, 800, qint64(ours.size()) - 800, 400) > 0.8);
}

void TestMicrophone::gainScalesAndMutes_data() {
    QTest::addColumn<int>("gain");
    QTest::addColumn<double>("expectedDb"); // relative to gain 50
    QTest::newRow("100 doubles") << 100 << 6.0;
    QTest::newRow("25 halves") << 25 << -6.0;
    QTest::newRow("0 mutes") << 0 << -1000.0;
}

void TestMicrophone::gainScalesAndMutes() {
    QFETCH(int, gain);
    QFETCH(double, expectedDb);
    const QString wav = dir_.filePath("tone.wav");
    QVERIFY(writeWav(wav, tone(1000, 400, 6000)));
    auto levelWith = [&](int g, int* activity) {
        Microphone mic;
        mic.setEchoReference(nullptr);
        mic.setSilenceLevel(0);
        mic.setEnhancedMode(Microphone::EnhancedMode::Off);
        mic.setGain(g);
        QSignalSpy levels(&mic, &Microphone::activityLevelChanged);
        bool ok = false;
        const auto packets = capture(mic, wav, &ok);
        if (!ok) return -2000.0;
        *activity = -1;
        for (const auto& args : levels)
            if (args.first().toInt() >= 0) *activity = args.first().toInt();
        const auto out = decodePackets(packets, 8000);
        return mediatest::energyDb(out, 800, 7200);
    };
    int unityActivity = 0, activity = 0;
    const double unity = levelWith(50, &unityActivity);
    const double level = levelWith(gain, &activity);
    QVERIFY(unity > 0);
    if (gain == 0) {
        QVERIFY2(level < unity - 60, qPrintable(QString::number(level - unity)));
        QCOMPARE(activity, 0);
    } else {
        QVERIFY2(std::abs(level - unity - expectedDb) < 1.5, qPrintable(QString::number(level - unity)));
        QVERIFY(gain > 50 ? activity > unityActivity : activity < unityActivity);
    }
}

void TestMicrophone::silenceLevelAndTimeout() {
    // 1 s of tone, 2 s of silence, 1 s of tone.
    std::vector<qint16> s = tone(1000, 400, 8000);
    s.resize(size_t(3 * kRate), 0);
    const auto again = tone(1000, 400, 8000);
    s.insert(s.end(), again.begin(), again.end());
    const QString wav = dir_.filePath("gaps.wav");
    QVERIFY(writeWav(wav, s));
    Microphone mic;
    mic.setEchoReference(nullptr);
    mic.setEnhancedMode(Microphone::EnhancedMode::Off);
    mic.setSilenceLevel(20, 500);
    QCOMPARE(mic.silenceLevel(), 20);
    QCOMPARE(mic.silenceTimeout(), 500);
    QSignalSpy activity(&mic, &Microphone::activity);
    QSignalSpy levels(&mic, &Microphone::activityLevelChanged);
    bool ok = false;
    const auto packets = capture(mic, wav, &ok);
    QVERIFY(ok);
    QList<bool> changes;
    for (const auto& a : activity)
        changes << a.first().toBool();
    QCOMPARE(changes, (QList<bool>{true, false, true, false}));
    QVERIFY(!mic.isActive());
    // Sound, then the silence timeout's worth of silence, then nothing until the sound is back.
    QVERIFY(!packets.empty());
    QCOMPARE(packets.front().ts, 0u);
    std::vector<quint32> gap;
    for (const Packet& p : packets)
        if (p.ts > 1000 && p.ts < 3000) gap.push_back(p.ts);
    QVERIFY(!gap.empty());
    QVERIFY2(gap.back() >= 1400 && gap.back() < 1600, qPrintable(QString::number(gap.back())));
    QVERIFY(std::find_if(packets.begin(), packets.end(),
                         [](const Packet& p) { return p.ts >= 1600 && p.ts < 3000; }) == packets.end());
    QCOMPARE(packets.back().ts, 3980u);
    // The level was high in the tone and 0 in the silence; -1 once stopped.
    bool high = false, zero = false;
    for (const auto& l : levels) {
        high = high || l.first().toInt() > 60;
        zero = zero || l.first().toInt() == 0;
    }
    QVERIFY(high && zero);
    QCOMPARE(mic.activityLevel(), -1);
}

void TestMicrophone::realTimeFilePacing() {
    const QString wav = dir_.filePath("second.wav");
    QVERIFY(writeWav(wav, tone(600, 300, 5000)));
    Microphone mic;
    mic.setEchoReference(nullptr);
    mic.setSilenceLevel(0);
    QSignalSpy status(&mic, &Microphone::status);
    QSignalSpy finished(&mic, &Microphone::finished);
    int packets = 0;
    connect(&mic, &Microphone::audioPacket, this, [&] { ++packets; });
    mic.setFileSource(wav, Microphone::FilePacing::RealTime);
    QElapsedTimer clock;
    clock.start();
    mic.start();
    QVERIFY(status.wait(5000));
    QCOMPARE(status.first().first().toString(), QStringLiteral("Microphone.Unmuted"));
    QCOMPARE(mic.state(), Microphone::State::Capturing);
    QVERIFY(!mic.isMuted());
    QVERIFY(finished.wait(5000));
    QVERIFY2(clock.elapsed() >= 550, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(packets, 30);
    QCOMPARE(mic.state(), Microphone::State::Stopped);
}

void TestMicrophone::noDeviceReportedAndSilent() {
    if (Microphone::hasDevice()) QSKIP("this machine has a microphone");
    Microphone mic;
    QSignalSpy unavailable(&mic, &Microphone::unavailable);
    QSignalSpy status(&mic, &Microphone::status);
    QSignalSpy packets(&mic, &Microphone::audioPacket);
    mic.start();
    QCOMPARE(mic.state(), Microphone::State::Unavailable);
    QCOMPARE(unavailable.count(), 1);
    QCOMPARE(unavailable.first().first().toString(), QStringLiteral("no microphone available"));
    // Nothing was handed to the audio thread, so nothing can come back from it.
    QCoreApplication::processEvents();
    QCOMPARE(packets.count(), 0);
    QCOMPARE(status.count(), 0);
    QCOMPARE(mic.activityLevel(), -1);
}

void TestMicrophone::unreadableFileReported() {
    Microphone mic;
    QSignalSpy unavailable(&mic, &Microphone::unavailable);
    QSignalSpy packets(&mic, &Microphone::audioPacket);
    const QString bogus = dir_.filePath("not-a.wav");
    QFile f(bogus);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("RIFF0000WAVEjunk");
    f.close();
    mic.setFileSource(bogus);
    mic.start();
    QVERIFY(unavailable.wait(5000));
    QCOMPARE(mic.state(), Microphone::State::Unavailable);
    QCOMPARE(packets.count(), 0);
}

QTEST_GUILESS_MAIN(TestMicrophone)
#include "tst_microphone.moc"
