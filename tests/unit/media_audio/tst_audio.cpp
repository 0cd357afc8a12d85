#include "MediaTestTools.h"
#include "media/AudioDecoder.h"
#include "media/AudioPlayer.h"
#include "media/EchoReference.h"
#include "media/FlvTag.h"
#include "media/MediaClock.h"
#include "media/PcmJitterBuffer.h"
#include "media/WavFile.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace media;

namespace {
struct AudioClip {
    std::vector<FlvFileTag> tags;
    std::vector<qint16> reference; // ffmpeg's decoding at the stream's own format
    int rate = 0;
    int channels = 0;
};

std::vector<qint16> tone(int rate, int ms, double freq, double amplitude = 8000) {
    std::vector<qint16> s(size_t(rate) * ms / 1000);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = qint16(amplitude * std::sin(2 * M_PI * freq * double(i) / rate));
    return s;
}
// 16-bit mono linear PCM tags at 11025 Hz (one of the rates the FLV rate bits can name), 20 ms each.
constexpr int kPcmRate = 11025;
std::vector<QByteArray> pcmTags(const std::vector<qint16>& samples) {
    std::vector<QByteArray> tags;
    for (size_t pos = 0; pos < samples.size(); pos += 220) {
        QByteArray body(1, char(0x36)); // format 3, rate bits 1, 16-bit, mono
        const size_t n = std::min<size_t>(220, samples.size() - pos);
        body.append(reinterpret_cast<const char*>(samples.data() + pos), qsizetype(n * 2));
        tags.push_back(body);
    }
    return tags;
}
void sendAll(AudioPlayer& player, const std::vector<QByteArray>& tags, quint32 startMs = 0) {
    for (size_t i = 0; i < tags.size(); ++i)
        player.audioMessage(startMs + quint32(i * 20), tags[i]);
}
} // namespace

class TestAudio : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void decodeMatchesFfmpeg_data();
    void decodeMatchesFfmpeg();
    void resamplesLikeFfmpeg();
    void unknownAndDamagedInput();
    void jitterBuffer();
    void jitterBufferCap();
    void playerWavMatchesFfmpeg_data();
    void playerWavMatchesFfmpeg();
    void volumeAppliesLive();
    void realTimeSinkRecoversFromUnderrun();
    void nullOutputConsumesInRealTime();
    void capDropsOldestWhenFlooded();
    void unsupportedFormatReportedOnce();
    void playedSoundReachesEchoReference();

private:
    const AudioClip& clip(const QString& name);
    QTemporaryDir dir_;
    QHash<QString, AudioClip> clips_;
};

namespace {
struct ClipSpec {
    QStringList codec;
    int rate;
    int channels;
    int soundFormat;
    QStringList decoder; // ffmpeg's decoder for the reference, when it matters
};
QHash<QString, ClipSpec> audioSpecs() {
    return {
        {"speex", {{"-c:a", "libspeex"}, 16000, 1, 11, {"-c:a", "libspeex"}}},
        {"nellymoser 8k", {{"-c:a", "nellymoser"}, 8000, 1, 5, {}}},
        {"nellymoser 16k", {{"-c:a", "nellymoser"}, 16000, 1, 4, {}}},
        {"nellymoser 22k", {{"-c:a", "nellymoser"}, 22050, 1, 6, {}}},
        {"aac stereo", {{"-c:a", "aac", "-b:a", "128k"}, 44100, 2, 10, {}}},
        {"aac mono 22k", {{"-c:a", "aac"}, 22050, 1, 10, {}}},
        {"mp3 stereo", {{"-c:a", "libmp3lame"}, 44100, 2, 2, {}}},
        {"mp3 mono 22k", {{"-c:a", "libmp3lame"}, 22050, 1, 2, {}}},
        {"pcm", {{"-c:a", "pcm_s16le"}, 22050, 2, 3, {}}},
        {"adpcm", {{"-c:a", "adpcm_swf"}, 22050, 1, 1, {}}},
        {"alaw", {{"-c:a", "pcm_alaw"}, 8000, 1, 7, {}}},
        {"mulaw", {{"-c:a", "pcm_mulaw"}, 8000, 1, 8, {}}},
    };
}
} // namespace

void TestAudio::initTestCase() {
    if (mediatest::findProgram("ffmpeg").isEmpty()) QSKIP("ffmpeg not installed");
    QVERIFY(dir_.isValid());
}

const AudioClip& TestAudio::clip(const QString& name) {
    auto it = clips_.find(name);
    if (it != clips_.end()) return *it;
    const ClipSpec recipe = audioSpecs().value(name);
    const QString path = dir_.filePath(QString(name).replace(' ', '_') + ".flv");
    // Two tones and a sweep, so that alignment and codec errors both show.
    const QString src =
        QStringLiteral("aevalsrc=0.3*sin(2*PI*440*t)+0.2*sin(2*PI*1250*t)+0.1*sin(2*PI*(200+300*t)*t)"
                       ":s=%1:d=2")
            .arg(recipe.rate);
    QStringList args{"-f", "lavfi", "-i", src};
    args << recipe.codec << "-ar" << QString::number(recipe.rate) << "-ac" << QString::number(recipe.channels)
         << path;
    AudioClip c;
    const auto made = mediatest::ffmpeg(args);
    if (!made.ok()) {
        qWarning() << "ffmpeg failed:" << made.err;
        return *clips_.insert(name, c);
    }
    c.tags = mediatest::tagsOfType(mediatest::readFlvTags(path), FlvTagType::Audio);
    c.reference = mediatest::ffmpegS16(path, 0, 0, recipe.decoder);
    c.rate = recipe.rate;
    c.channels = recipe.channels;
    return *clips_.insert(name, c);
}

void TestAudio::decodeMatchesFfmpeg_data() {
    QTest::addColumn<QString>("name");
    const auto specs = audioSpecs();
    QStringList names = specs.keys();
    names.sort();
    for (const QString& n : names)
        QTest::newRow(qPrintable(n)) << n;
}

void TestAudio::decodeMatchesFfmpeg() {
    QFETCH(QString, name);
    const AudioClip& c = clip(name);
    QVERIFY(!c.tags.empty());
    QVERIFY(!c.reference.empty());
    QCOMPARE(int(parseAudioTagHeader(c.tags.front().body)->format), audioSpecs().value(name).soundFormat);
    AudioDecoder decoder;
    std::vector<qint16> pcm;
    for (const auto& t : c.tags) {
        const auto r = decoder.decode(t.body, &pcm);
        QVERIFY2(r == AudioDecoder::Result::Decoded || r == AudioDecoder::Result::Config,
                 qPrintable(decoder.lastError()));
    }
    QCOMPARE(decoder.outputRate(), c.rate);
    QCOMPARE(decoder.outputChannels(), c.channels);
    int lag = 0;
    const double snr = mediatest::alignedSnr(c.reference, pcm, c.channels, 1024, &lag);
    qInfo().noquote() << name << "SNR" << snr << "dB, lag" << lag << "frames," << pcm.size() << "vs"
                      << c.reference.size() << "samples";
    QVERIFY2(snr >= 40, qPrintable(QString::number(snr)));
    // The same length, give or take a frame the muxer or decoder trims.
    QVERIFY(std::abs(qint64(pcm.size()) - qint64(c.reference.size())) <= 2048 * c.channels);
}

void TestAudio::resamplesLikeFfmpeg() {
    // Speex at 16 kHz mono, played on a 48 kHz stereo device.
    const AudioClip& c = clip("speex");
    QVERIFY(!c.tags.empty());
    const QString path = dir_.filePath("speex.flv");
    const auto reference = mediatest::ffmpegS16(path, 48000, 2, {"-c:a", "libspeex"});
    QVERIFY(!reference.empty());
    AudioDecoder decoder;
    decoder.setOutputFormat(48000, 2);
    std::vector<qint16> pcm;
    for (const auto& t : c.tags)
        decoder.decode(t.body, &pcm);
    const double snr = mediatest::alignedSnr(reference, pcm, 2, 512);
    QVERIFY2(snr >= 40, qPrintable(QString::number(snr)));
}

void TestAudio::unknownAndDamagedInput() {
    AudioDecoder decoder;
    std::vector<qint16> pcm;
    QCOMPARE(decoder.decode(QByteArray::fromHex("9000"), &pcm), AudioDecoder::Result::Unsupported);
    QCOMPARE(decoder.decode(QByteArray::fromHex("f000"), &pcm), AudioDecoder::Result::Unsupported);
    QCOMPARE(decoder.decode(QByteArray(), &pcm), AudioDecoder::Result::Decoded);
    QVERIFY(pcm.empty());
    QCOMPARE(decoder.decode(QByteArray::fromHex("af"), &pcm), AudioDecoder::Result::Error);
    // A raw AAC frame before any config cannot decode.
    QCOMPARE(decoder.decode(QByteArray::fromHex("af01deadbeef"), &pcm), AudioDecoder::Result::Error);
    // Noise as Speex, Nellymoser and MP3: whatever comes out, nothing breaks and decoding goes on.
    QByteArray noise(200, '\0');
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 7919 + 13) & 0xff);
    for (const char* fmt : {"b2", "52", "2f", "af01"})
        decoder.decode(QByteArray::fromHex(fmt) + noise, &pcm);
    const AudioClip& c = clip("speex");
    pcm.clear();
    for (const auto& t : c.tags)
        decoder.decode(t.body, &pcm);
    QVERIFY(pcm.size() > 16000);
}

void TestAudio::jitterBuffer() {
    // 1 kHz mono: 1 frame per ms.
    PcmJitterBuffer jb(1000, 1, 100, 1000);
    std::vector<qint16> out(200);
    std::vector<qint16> in(60, 7);
    QCOMPARE(jb.push(in.data(), 60, 5000), 0);
    // Below the target: silence, and the audio stays.
    auto r = jb.read(out.data(), 20);
    QCOMPARE(r.audioFrames, 0);
    QCOMPARE(r.silenceFrames, 20);
    QCOMPARE(jb.bufferedFrames(), 60);
    QVERIFY(!jb.isPlaying());
    jb.push(in.data(), 60, 6000);
    r = jb.read(out.data(), 50);
    QVERIFY(jb.isPlaying());
    QCOMPARE(r.audioFrames, 50);
    QCOMPARE(out[0], qint16(7));
    QCOMPARE(r.arrivalUs, qint64(5000));
    // Running dry mid-read: what is left, then silence, and an underrun.
    r = jb.read(out.data(), 100);
    QCOMPARE(r.audioFrames, 70);
    QCOMPARE(r.silenceFrames, 30);
    QVERIFY(r.underrun);
    QCOMPARE(r.arrivalUs, qint64(6000));
    QCOMPARE(out[69], qint16(7));
    QCOMPARE(out[70], qint16(0));
    QCOMPARE(jb.underruns(), 1u);
    // Then it waits for the target again rather than playing scraps.
    jb.push(in.data(), 60);
    r = jb.read(out.data(), 10);
    QCOMPARE(r.audioFrames, 0);
    jb.push(in.data(), 60);
    r = jb.read(out.data(), 10);
    QCOMPARE(r.audioFrames, 10);
    QCOMPARE(jb.underruns(), 1u);
}

void TestAudio::jitterBufferCap() {
    PcmJitterBuffer jb(1000, 2, 100, 300);
    std::vector<qint16> chunk(2 * 250);
    for (size_t i = 0; i < chunk.size(); ++i)
        chunk[i] = qint16(i / 2);
    QCOMPARE(jb.push(chunk.data(), 250), 0);
    // Over the cap: the oldest goes, back down to the target.
    QCOMPARE(jb.push(chunk.data(), 100), 250);
    QCOMPARE(jb.bufferedFrames(), 100);
    std::vector<qint16> out(2 * 100);
    jb.read(out.data(), 100);
    QCOMPARE(out[0], qint16(0));
    QCOMPARE(out[2 * 99 + 1], qint16(99));
    // One push larger than the whole buffer keeps only its newest part.
    std::vector<qint16> big(2 * 1000);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = qint16(i / 2);
    QCOMPARE(jb.push(big.data(), 1000), 900);
    QCOMPARE(jb.bufferedFrames(), 100);
    jb.read(out.data(), 100);
    QCOMPARE(out[0], qint16(900));
    QCOMPARE(jb.droppedFrames(), 1150u);
    // Dropping down to a level keeps the newest audio and counts what went.
    QCOMPARE(jb.push(chunk.data(), 250), 0);
    QCOMPARE(jb.dropOldestTo(300), 0);
    QCOMPARE(jb.dropOldestTo(100), 150);
    QCOMPARE(jb.bufferedFrames(), 100);
    jb.read(out.data(), 100);
    QCOMPARE(out[0], qint16(150));
    QCOMPARE(out[2 * 99 + 1], qint16(249));
    QCOMPARE(jb.droppedFrames(), 1300u);
}

void TestAudio::playerWavMatchesFfmpeg_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("aac stereo") << "aac stereo";
    QTest::newRow("speex") << "speex";
}

void TestAudio::playerWavMatchesFfmpeg() {
    QFETCH(QString, name);
    const AudioClip& c = clip(name);
    QVERIFY(!c.tags.empty());
    const QString wavPath = dir_.filePath("played-" + QString(name).replace(' ', '_') + ".wav");
    {
        AudioPlayer player;
        player.setOutputFormat(0, 0);
        player.setOutput(AudioPlayer::Output::WavFile, wavPath, AudioPlayer::WavPacing::AsDecoded);
        QSignalSpy active(&player, &AudioPlayer::activeOutputChanged);
        for (const auto& t : c.tags)
            player.audioMessage(t.timestampMs, t.body);
        const quint64 expected = quint64(c.reference.size() / size_t(c.channels)) - 2048;
        QTRY_VERIFY_WITH_TIMEOUT(player.stats().framesPlayed >= expected, 10000);
        QCOMPARE(player.activeOutput(), AudioPlayer::Output::WavFile);
        QVERIFY(player.stats().lastLatencyUs >= 0);
    }
    WavData wav;
    QVERIFY(WavReader::load(wavPath, &wav));
    QCOMPARE(wav.sampleRate, c.rate);
    QCOMPARE(wav.channels, c.channels);
    const double snr = mediatest::alignedSnr(c.reference, wav.samples, c.channels, 2048);
    QVERIFY2(snr >= 40, qPrintable(QString::number(snr)));
}

void TestAudio::volumeAppliesLive() {
    const AudioClip& c = clip("pcm");
    QVERIFY(c.tags.size() > 10);
    const QString wavPath = dir_.filePath("volume.wav");
    const size_t half = c.tags.size() / 2;
    quint64 firstHalfFrames = 0;
    {
        AudioPlayer player;
        player.setOutput(AudioPlayer::Output::WavFile, wavPath, AudioPlayer::WavPacing::AsDecoded);
        player.setVolume(0.5);
        for (size_t i = 0; i < half; ++i)
            player.audioMessage(c.tags[i].timestampMs, c.tags[i].body);
        // Each PCM tag is whole frames: count what the first half holds.
        for (size_t i = 0; i < half; ++i)
            firstHalfFrames += quint64(c.tags[i].body.size() - 1) / 4;
        QTRY_COMPARE_WITH_TIMEOUT(player.stats().framesPlayed, firstHalfFrames, 5000);
        player.setVolume(0);
        for (size_t i = half; i < c.tags.size(); ++i)
            player.audioMessage(c.tags[i].timestampMs, c.tags[i].body);
        QTRY_COMPARE_WITH_TIMEOUT(player.stats().framesPlayed, quint64(c.reference.size() / 2), 5000);
    }
    WavData wav;
    QVERIFY(WavReader::load(wavPath, &wav));
    QCOMPARE(wav.samples.size(), c.reference.size());
    for (size_t i = 0; i < wav.samples.size(); ++i) {
        const int expected = i < firstHalfFrames * 2 ? (int(c.reference[i]) * 16384) >> 15 : 0;
        if (wav.samples[i] != expected)
            QFAIL(
                qPrintable(QStringLiteral("sample %1: %2 not %3").arg(i).arg(wav.samples[i]).arg(expected)));
    }
}

void TestAudio::realTimeSinkRecoversFromUnderrun() {
    const QString wavPath = dir_.filePath("realtime.wav");
    const auto burst = tone(kPcmRate, 300, 500);
    const auto tags = pcmTags(burst);
    quint64 played1 = 0;
    {
        AudioPlayer player;
        player.setBufferTime(60, 1000);
        player.setOutputFormat(kPcmRate, 1);
        player.setOutput(AudioPlayer::Output::WavFile, wavPath, AudioPlayer::WavPacing::RealTime);
        sendAll(player, tags);
        QTRY_COMPARE_WITH_TIMEOUT(player.stats().framesPlayed, quint64(burst.size()), 5000);
        played1 = player.stats().framesPlayed;
        // The stream pauses: the sink keeps going on silence.
        const quint64 silenceBefore = player.stats().silenceFrames;
        QTRY_VERIFY_WITH_TIMEOUT(player.stats().silenceFrames > silenceBefore + 2000, 5000);
        QVERIFY(player.stats().underruns >= 1);
        // And plays again as soon as sound comes back.
        sendAll(player, tags, 2000);
        QTRY_COMPARE_WITH_TIMEOUT(player.stats().framesPlayed, played1 + burst.size(), 5000);
        QCOMPARE(player.stats().framesDropped, 0u);
    }
    WavData wav;
    QVERIFY(WavReader::load(wavPath, &wav));
    QCOMPARE(wav.sampleRate, kPcmRate);
    // Tone, a stretch of pure silence, tone again.
    const auto& s = wav.samples;
    qint64 firstAudio = -1, lastAudio = -1;
    for (qint64 i = 0; i < qint64(s.size()); ++i)
        if (s[size_t(i)] != 0) {
            if (firstAudio < 0) firstAudio = i;
            lastAudio = i;
        }
    QVERIFY(firstAudio >= 0);
    qint64 longestGap = 0, gap = 0;
    for (qint64 i = firstAudio; i <= lastAudio; ++i) {
        gap = s[size_t(i)] == 0 ? gap + 1 : 0;
        longestGap = std::max(longestGap, gap);
    }
    QVERIFY2(longestGap >= 2000, qPrintable(QString::number(longestGap)));
    // Each burst came out whole and in order: the tone's samples, exactly.
    std::vector<qint16> audioOnly;
    for (qint64 i = firstAudio; i <= lastAudio; ++i)
        if (s[size_t(i)] != 0) audioOnly.push_back(s[size_t(i)]);
    std::vector<qint16> nonZeroBurst;
    for (qint16 v : burst)
        if (v != 0) nonZeroBurst.push_back(v);
    QCOMPARE(audioOnly.size(), 2 * nonZeroBurst.size());
    QVERIFY(std::equal(nonZeroBurst.begin(), nonZeroBurst.end(), audioOnly.begin()));
}

void TestAudio::nullOutputConsumesInRealTime() {
    AudioPlayer player;
    player.setBufferTime(100, 5000);
    player.setOutputFormat(kPcmRate, 1);
    player.setOutput(AudioPlayer::Output::Null);
    const auto sound = tone(kPcmRate, 1500, 300);
    QElapsedTimer clock;
    clock.start();
    sendAll(player, pcmTags(sound));
    QTRY_VERIFY_WITH_TIMEOUT(player.stats().framesPlayed >= quint64(kPcmRate / 2), 5000);
    // Consumed at the speed of time, not of the CPU...
    const qint64 halfway = clock.elapsed();
    QVERIFY2(halfway >= 450, qPrintable(QString::number(halfway)));
    // ...and to the end, so nothing backs up.
    QTRY_COMPARE_WITH_TIMEOUT(player.stats().framesPlayed, quint64(sound.size()), 5000);
    const qint64 total = clock.elapsed();
    QVERIFY2(total >= 1400 && total < 4000, qPrintable(QString::number(total)));
    QCOMPARE(player.stats().bufferedMs, 0);
    QCOMPARE(player.activeOutput(), AudioPlayer::Output::Null);
}

void TestAudio::capDropsOldestWhenFlooded() {
    AudioPlayer player;
    player.setBufferTime(100, 300);
    player.setOutputFormat(kPcmRate, 1);
    player.setOutput(AudioPlayer::Output::Null);
    const auto sound = tone(kPcmRate, 2000, 300);
    sendAll(player, pcmTags(sound));
    // Two seconds at once into a 300 ms buffer: the oldest goes, and the backlog is gone quickly.
    QTRY_VERIFY_WITH_TIMEOUT(player.stats().framesDropped > quint64(kPcmRate), 5000);
    const auto counts = [&] {
        const auto st = player.stats();
        return QStringLiteral("played %1, dropped %2, buffered %3 ms, underruns %4, of %5 frames sent")
            .arg(st.framesPlayed)
            .arg(st.framesDropped)
            .arg(st.bufferedMs)
            .arg(st.underruns)
            .arg(sound.size());
    };
    // Every frame sent is played or dropped, once the audio thread has taken the last messages: an
    // empty buffer alone does not say so (a thread that stalls plays it dry before it takes them).
    const auto allAccountedFor = [&] {
        const auto st = player.stats();
        return st.framesPlayed + st.framesDropped == quint64(sound.size()) && st.bufferedMs == 0;
    };
    QTRY_VERIFY2_WITH_TIMEOUT(allAccountedFor(), qPrintable(counts()), 2000);
    QVERIFY2(player.stats().framesPlayed < quint64(sound.size()) / 2, qPrintable(counts()));
}

void TestAudio::unsupportedFormatReportedOnce() {
    AudioPlayer player;
    player.setOutput(AudioPlayer::Output::Null);
    QSignalSpy spy(&player, &AudioPlayer::unsupportedFormat);
    for (int i = 0; i < 20; ++i)
        player.audioMessage(quint32(i * 20), QByteArray::fromHex("9011"));
    QVERIFY(spy.wait(5000));
    const AudioClip& c = clip("speex");
    for (const auto& t : c.tags)
        player.audioMessage(t.timestampMs, t.body);
    for (int i = 0; i < 20; ++i)
        player.audioMessage(quint32(5000 + i * 20), QByteArray::fromHex("9011"));
    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 2, 5000);
    QCOMPARE(spy.first().at(0).toInt(), 9);
    QTRY_COMPARE(player.stats().messages, quint64(40 + c.tags.size()));
    QCoreApplication::processEvents();
    QCOMPARE(spy.count(), 2);
}

void TestAudio::playedSoundReachesEchoReference() {
    EchoReference reference;
    AudioPlayer player;
    player.setEchoReference(&reference);
    player.setBufferTime(40, 1000);
    player.setOutputFormat(16000, 2);
    player.setOutput(AudioPlayer::Output::Null);
    const auto sound = tone(kPcmRate, 400, 700, 10000);
    const qint64 startIndex = EchoReference::sampleIndexAt(monotonicUs());
    sendAll(player, pcmTags(sound));
    QTRY_VERIFY_WITH_TIMEOUT(player.stats().framesPlayed >= quint64(sound.size()) * 16000 / kPcmRate - 100,
                             5000);
    // The far end, at 8 kHz mono, where the time line says it was heard.
    const qint64 endIndex = EchoReference::sampleIndexAt(monotonicUs());
    std::vector<qint16> far(size_t(endIndex - startIndex));
    reference.readAt(startIndex, far.data(), int(far.size()));
    qint64 loud = 0;
    for (qint16 v : far)
        loud += std::abs(v) > 3000 ? 1 : 0;
    // 200 ms of 8 kHz tone is 1600 samples; most of them well above 3000 in magnitude.
    QVERIFY2(loud > 800, qPrintable(QString::number(loud)));
}

QTEST_GUILESS_MAIN(TestAudio)
#include "tst_audio.moc"
