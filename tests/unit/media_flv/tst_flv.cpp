#include "MediaTestTools.h"
#include "media/FlvFile.h"
#include "media/FlvTag.h"
#include "media/WavFile.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

using namespace media;

namespace {
QByteArray hex(const char* h) {
    return QByteArray::fromHex(h);
}

QByteArray flvHeader(quint8 flags = 0x05, quint32 dataOffset = 9) {
    QByteArray h("FLV\x01", 4);
    h.append(char(flags));
    char off[4];
    qToBigEndian(dataOffset, off);
    h.append(off, 4);
    if (dataOffset > 9) h.append(QByteArray(int(dataOffset - 9), '\0'));
    h.append(QByteArray(4, '\0'));
    return h;
}

QByteArray tagBytes(quint8 type, quint32 ts, const QByteArray& body, qint64 prevSize = -1,
                    qint64 claimedSize = -1) {
    QByteArray t;
    const quint32 size = claimedSize >= 0 ? quint32(claimedSize) : quint32(body.size());
    t.append(char(type));
    t.append(char(size >> 16)).append(char(size >> 8)).append(char(size));
    t.append(char(ts >> 16)).append(char(ts >> 8)).append(char(ts)).append(char(ts >> 24));
    t.append(QByteArray(3, '\0'));
    t.append(body);
    if (prevSize != -2) {
        char p[4];
        qToBigEndian(quint32(prevSize >= 0 ? prevSize : 11 + body.size()), p);
        t.append(p, 4);
    }
    return t;
}

struct ReadAll {
    std::vector<FlvFileTag> tags;
    FlvReader::Status last = FlvReader::Status::Ok;
    bool headerOk = false;
    int mismatches = 0;
    QString error;
};

ReadAll readAll(const QByteArray& bytes, quint32 cap = FlvReader::kMaxTagDataSize) {
    ReadAll r;
    QBuffer buf;
    buf.setData(bytes);
    buf.open(QIODevice::ReadOnly);
    FlvReader reader(&buf, cap);
    r.headerOk = reader.readHeader();
    if (!r.headerOk) {
        r.error = reader.errorString();
        r.last = FlvReader::Status::Error;
        return r;
    }
    FlvFileTag tag;
    while ((r.last = reader.readTag(&tag)) == FlvReader::Status::Ok)
        r.tags.push_back(tag);
    r.mismatches = reader.previousTagSizeMismatches();
    r.error = reader.errorString();
    return r;
}
} // namespace

class TestFlv : public QObject {
    Q_OBJECT
private slots:
    void audioHeader_data();
    void audioHeader();
    void videoHeader_data();
    void videoHeader();
    void writerRoundTripAndRewind();
    void hostileFiles_data();
    void hostileFiles();
    void readsFfmpegFile();
    void wavHostile_data();
    void wavHostile();
    void wavRoundTrip();
};

void TestFlv::audioHeader_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("codedRate");
    QTest::addColumn<int>("channels");
    QTest::addColumn<bool>("sixteen");
    QTest::addColumn<int>("aacType");
    QTest::addColumn<int>("headerSize");
    // Speex is 16 kHz whichever rate bits come with it.
    QTest::newRow("speex B2") << hex("b2aa") << true << 11 << 16000 << 1 << true << -1 << 1;
    QTest::newRow("speex B6") << hex("b6aa") << true << 11 << 16000 << 1 << true << -1 << 1;
    QTest::newRow("nelly 8k") << hex("5200") << true << 5 << 8000 << 1 << true << -1 << 1;
    QTest::newRow("nelly 16k") << hex("4200") << true << 4 << 16000 << 1 << true << -1 << 1;
    QTest::newRow("nelly 22k bits") << hex("6a00") << true << 6 << 22050 << 1 << true << -1 << 1;
    QTest::newRow("mp3 44k stereo") << hex("2fff") << true << 2 << 44100 << 2 << true << -1 << 1;
    QTest::newRow("aac config") << hex("af001210") << true << 10 << 44100 << 2 << true << 0 << 2;
    QTest::newRow("aac raw") << hex("af01aa") << true << 10 << 44100 << 2 << true << 1 << 2;
    QTest::newRow("aac header cut") << hex("af") << false << 0 << 0 << 0 << false << 0 << 0;
    QTest::newRow("mp3 8k") << hex("e2ff") << true << 14 << 8000 << 1 << true << -1 << 1;
    QTest::newRow("pcm 8-bit 5.5k") << hex("3000") << true << 3 << 5512 << 1 << false << -1 << 1;
    QTest::newRow("empty") << QByteArray() << false << 0 << 0 << 0 << false << 0 << 0;
}

void TestFlv::audioHeader() {
    QFETCH(QByteArray, body);
    QFETCH(bool, ok);
    const auto h = parseAudioTagHeader(body);
    QCOMPARE(h.has_value(), ok);
    if (!ok) return;
    QTEST(int(h->format), "format");
    QTEST(h->codedRateHz(), "codedRate");
    QTEST(h->channels(), "channels");
    QTEST(h->sixteenBit, "sixteen");
    QTEST(h->aacPacketType, "aacType");
    QTEST(h->headerSize, "headerSize");
}

void TestFlv::videoHeader_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("frameType");
    QTest::addColumn<int>("codec");
    QTest::addColumn<bool>("key");
    QTest::addColumn<int>("headerSize");
    QTest::addColumn<int>("avcType");
    QTest::addColumn<int>("cts");
    QTest::addColumn<int>("vp6Adjust");
    QTest::addColumn<int>("alphaOffset");
    QTest::newRow("screen key") << hex("13aabb") << true << 1 << 3 << true << 1 << -1 << 0 << 0 << 0;
    QTest::newRow("screen2 inter") << hex("26aa") << true << 2 << 6 << false << 1 << -1 << 0 << 0 << 0;
    QTest::newRow("sorenson disposable") << hex("32aa") << true << 3 << 2 << false << 1 << -1 << 0 << 0 << 0;
    QTest::newRow("generated key") << hex("46aa") << true << 4 << 6 << true << 1 << -1 << 0 << 0 << 0;
    QTest::newRow("vp6 adjust") << hex("1421ff") << true << 1 << 4 << true << 2 << -1 << 0 << 0x21 << 0;
    QTest::newRow("vp6 cut") << hex("14") << false << 0 << 0 << false << 0 << 0 << 0 << 0 << 0;
    QTest::newRow("vp6a offset") << hex("150000012cff") << true << 1 << 5 << true << 5 << -1 << 0 << 0 << 300;
    QTest::newRow("vp6a cut") << hex("15000001") << false << 0 << 0 << false << 0 << 0 << 0 << 0 << 0;
    QTest::newRow("avc config") << hex("1700000000014d") << true << 1 << 7 << true << 5 << 0 << 0 << 0 << 0;
    QTest::newRow("avc cts 67") << hex("2701000043aa") << true << 2 << 7 << false << 5 << 1 << 67 << 0 << 0;
    QTest::newRow("avc cts -2") << hex("2701fffffeaa") << true << 2 << 7 << false << 5 << 1 << -2 << 0 << 0;
    QTest::newRow("avc cut") << hex("27010000") << false << 0 << 0 << false << 0 << 0 << 0 << 0 << 0;
    // An info frame carries a command byte instead of a picture, even for VP6 (no adjust byte).
    QTest::newRow("info vp6") << hex("5401") << true << 5 << 4 << false << 2 << -1 << 0 << 0 << 0;
    QTest::newRow("info bare") << hex("53") << true << 5 << 3 << false << 1 << -1 << 0 << 0 << 0;
    QTest::newRow("info avc full") << hex("570000000001") << true << 5 << 7 << false << 6 << 0 << 0 << 0 << 0;
    QTest::newRow("info avc short") << hex("5701") << true << 5 << 7 << false << 2 << -1 << 0 << 0 << 0;
    QTest::newRow("empty") << QByteArray() << false << 0 << 0 << false << 0 << 0 << 0 << 0 << 0;
}

void TestFlv::videoHeader() {
    QFETCH(QByteArray, body);
    QFETCH(bool, ok);
    const auto h = parseVideoTagHeader(body);
    QCOMPARE(h.has_value(), ok);
    if (!ok) return;
    QTEST(h->frameType, "frameType");
    QTEST(h->codecId, "codec");
    QTEST(h->isKeyFrame(), "key");
    QTEST(h->headerSize, "headerSize");
    QTEST(h->avcPacketType, "avcType");
    QTEST(int(h->compositionTime), "cts");
    QTEST(int(h->vp6Adjust), "vp6Adjust");
    QTEST(int(h->vp6AlphaOffset), "alphaOffset");
    QVERIFY(h->headerSize <= body.size());
}

void TestFlv::writerRoundTripAndRewind() {
    QBuffer buf;
    buf.open(QIODevice::ReadWrite);
    FlvWriter w(&buf);
    QVERIFY(w.writeHeader(true, true));
    QVERIFY(w.writeAudio(0, hex("b2010203")));
    QVERIFY(w.writeVideo(40, hex("13ffee")));
    // Past 24 bits the timestamp goes on in the extension byte.
    QVERIFY(w.writeAudio(0x12345678, hex("b2")));
    QVERIFY(w.writeTag(FlvTagType::Script, 5, QByteArray(70000, 'x')));
    QVERIFY(!w.writeVideo(1, QByteArray(int(FlvReader::kMaxTagDataSize) + 1, 'x')));

    buf.seek(0);
    FlvReader r(&buf);
    QVERIFY(r.readHeader());
    QVERIFY(r.header().hasAudio);
    QVERIFY(r.header().hasVideo);
    std::vector<FlvFileTag> tags;
    FlvFileTag t;
    while (r.readTag(&t) == FlvReader::Status::Ok)
        tags.push_back(t);
    QCOMPARE(r.readTag(&t), FlvReader::Status::End);
    QCOMPARE(tags.size(), size_t(4));
    QCOMPARE(tags[0].type, quint8(8));
    QCOMPARE(tags[0].body, hex("b2010203"));
    QCOMPARE(tags[1].type, quint8(9));
    QCOMPARE(tags[1].timestampMs, 40u);
    QCOMPARE(tags[2].timestampMs, 0x12345678u);
    QCOMPARE(tags[3].type, quint8(18));
    QCOMPARE(tags[3].body.size(), 70000);
    QCOMPARE(r.previousTagSizeMismatches(), 0);

    // Looping a file: back to the first tag.
    QVERIFY(r.rewind());
    QCOMPARE(r.readTag(&t), FlvReader::Status::Ok);
    QCOMPARE(t.body, hex("b2010203"));
}

void TestFlv::hostileFiles_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("headerOk");
    QTest::addColumn<int>("tags");
    QTest::addColumn<int>("lastStatus"); // 1 End, 2 Error
    QTest::addColumn<int>("mismatches");
    const QByteArray body = hex("13aabbcc");
    QTest::newRow("empty") << QByteArray() << false << 0 << 2 << 0;
    QTest::newRow("not flv") << QByteArray("GIF89a\0\0\0\0\0\0\0", 13) << false << 0 << 2 << 0;
    QTest::newRow("header cut") << QByteArray("FLV\x01\x05\0\0", 7) << false << 0 << 2 << 0;
    QTest::newRow("data offset below 9") << flvHeader(5, 3) << false << 0 << 2 << 0;
    QTest::newRow("data offset huge") << flvHeader(5, 0xfffffff0u).left(9) << false << 0 << 2 << 0;
    QTest::newRow("data offset past end")
        << flvHeader(5, 9).left(9).replace(8, 1, "\x40") << false << 0 << 2 << 0;
    QTest::newRow("no tags") << flvHeader() << true << 0 << 1 << 0;
    QTest::newRow("longer header") << flvHeader(5, 20) + tagBytes(9, 0, body) << true << 1 << 1 << 0;
    QTest::newRow("two tags") << flvHeader() + tagBytes(9, 0, body) + tagBytes(8, 5, hex("b2")) << true << 2
                              << 1 << 0;
    QTest::newRow("final size missing") << flvHeader() + tagBytes(9, 0, body, -2) << true << 1 << 1 << 0;
    QTest::newRow("final size cut") << flvHeader() + tagBytes(9, 0, body).chopped(2) << true << 0 << 2 << 0;
    QTest::newRow("wrong previous size")
        << flvHeader() + tagBytes(9, 0, body, 99) + tagBytes(9, 1, body) << true << 2 << 1 << 1;
    QTest::newRow("tag header cut") << flvHeader() + tagBytes(9, 0, body).left(6) << true << 0 << 2 << 0;
    // A size that claims far more than the file holds: read what is there, fail, allocate nothing big.
    QTest::newRow("body claims 16 MiB")
        << flvHeader() + tagBytes(9, 0, body, -2, 0xffffff) << true << 0 << 2 << 0;
    QTest::newRow("body over cap") << flvHeader() + tagBytes(9, 0, QByteArray(2000, 'x')) << true << 0 << 2
                                   << 0;
    QTest::newRow("zero-size tag") << flvHeader() + tagBytes(9, 0, {}) << true << 1 << 1 << 0;
    QTest::newRow("unknown tag type kept") << flvHeader() + tagBytes(0x3f, 0, body) << true << 1 << 1 << 0;
}

void TestFlv::hostileFiles() {
    QFETCH(QByteArray, bytes);
    const ReadAll r = readAll(bytes, 1024);
    QTEST(r.headerOk, "headerOk");
    QTEST(int(r.tags.size()), "tags");
    QTEST(r.last == FlvReader::Status::End ? 1 : r.last == FlvReader::Status::Error ? 2 : 0, "lastStatus");
    QTEST(r.mismatches, "mismatches");
    if (r.last == FlvReader::Status::Error) QVERIFY(!r.error.isEmpty());
}

void TestFlv::readsFfmpegFile() {
    if (mediatest::findProgram("ffmpeg").isEmpty()) QSKIP("ffmpeg not installed");
    QTemporaryDir dir;
    const QString path = dir.filePath("av.flv");
    const auto made = mediatest::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=10:duration=1", "-f",
                                         "lavfi", "-i", "sine=frequency=440:sample_rate=16000:duration=1",
                                         "-c:v", "flashsv", "-c:a", "libspeex", "-ar", "16000", path});
    QVERIFY2(made.ok(), made.err.constData());
    QString error;
    const auto tags = mediatest::readFlvTags(path, &error);
    QVERIFY2(!tags.empty(), qPrintable(error));
    const auto video = mediatest::tagsOfType(tags, FlvTagType::Video);
    const auto audio = mediatest::tagsOfType(tags, FlvTagType::Audio);
    QCOMPARE(int(video.size()), 10);
    QVERIFY(audio.size() >= 40);
    QCOMPARE(tags.front().type, quint8(FlvTagType::Script)); // onMetaData first
    for (const auto& v : video) {
        const auto h = parseVideoTagHeader(v.body);
        QVERIFY(h);
        QCOMPARE(h->codecId, int(VideoCodec::ScreenVideo));
    }
    for (const auto& a : audio) {
        const auto h = parseAudioTagHeader(a.body);
        QVERIFY(h);
        QCOMPARE(h->format, SoundFormat::Speex);
    }
    // Timestamps as ffprobe reads them, packet by packet.
    const auto probe = mediatest::run(
        "ffprobe", {"-v", "error", "-show_entries", "packet=codec_type,dts", "-of", "csv=p=0", path});
    QVERIFY(probe.ok());
    QStringList expected;
    for (const auto& t : tags)
        if (t.type != quint8(FlvTagType::Script))
            expected << QStringLiteral("%1,%2").arg(t.type == 8 ? "audio" : "video").arg(t.timestampMs);
    QCOMPARE(QString::fromLatin1(probe.out).split('\n', Qt::SkipEmptyParts), expected);
}

void TestFlv::wavHostile_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("frames");
    auto wav = [](quint16 tag, quint16 ch, quint32 rate, quint16 bits, quint32 dataSize, int actual,
                  quint32 fmtSize = 16) {
        QByteArray b("RIFF\0\0\0\0WAVEfmt ", 16);
        char tmp[4];
        qToLittleEndian(fmtSize, tmp);
        b.append(tmp, 4);
        QByteArray fmt(16, '\0');
        qToLittleEndian(tag, fmt.data());
        qToLittleEndian(ch, fmt.data() + 2);
        qToLittleEndian(rate, fmt.data() + 4);
        qToLittleEndian(bits, fmt.data() + 14);
        b.append(fmt.left(int(std::min<quint32>(fmtSize, 16))));
        b.append("data");
        qToLittleEndian(dataSize, tmp);
        b.append(tmp, 4);
        b.append(QByteArray(actual, '\x01'));
        return b;
    };
    QTest::newRow("ok mono") << wav(1, 1, 8000, 16, 8, 8) << true << 4;
    QTest::newRow("ok stereo") << wav(1, 2, 8000, 16, 8, 8) << true << 2;
    QTest::newRow("data size unset") << wav(1, 1, 8000, 16, 0xffffffff, 6) << true << 3;
    QTest::newRow("odd tail") << wav(1, 1, 8000, 16, 5, 5) << true << 2;
    QTest::newRow("8-bit") << wav(1, 1, 8000, 8, 8, 8) << false << 0;
    QTest::newRow("float") << wav(3, 1, 8000, 32, 8, 8) << false << 0;
    QTest::newRow("zero channels") << wav(1, 0, 8000, 16, 8, 8) << false << 0;
    QTest::newRow("fmt too long") << wav(1, 1, 8000, 16, 8, 8).left(30) << false << 0;
    QTest::newRow("fmt size huge") << wav(1, 1, 8000, 16, 8, 8, 0x7fffffff).left(60) << false << 0;
    QTest::newRow("not riff") << QByteArray("RIFX0000WAVE") << false << 0;
    QTest::newRow("short") << QByteArray("RIFF") << false << 0;
}

void TestFlv::wavHostile() {
    QFETCH(QByteArray, bytes);
    WavData data;
    QString error;
    QTEST(WavReader::parse(bytes, &data, &error), "ok");
    QTEST(int(data.frames()), "frames");
}

void TestFlv::wavRoundTrip() {
    QTemporaryDir dir;
    const QString path = dir.filePath("t.wav");
    std::vector<qint16> s;
    for (int i = 0; i < 1000; ++i)
        s.push_back(qint16(i * 37 - 16000));
    {
        WavWriter w;
        QVERIFY(w.open(path, 22050, 2));
        QVERIFY(w.write(s.data(), 500));
        QVERIFY(w.close());
    }
    WavData data;
    QVERIFY(WavReader::load(path, &data));
    QCOMPARE(data.sampleRate, 22050);
    QCOMPARE(data.channels, 2);
    QVERIFY(data.samples == s);
    // ffmpeg reads it the same way.
    if (!mediatest::findProgram("ffmpeg").isEmpty()) QVERIFY(mediatest::ffmpegS16(path) == s);
}

QTEST_GUILESS_MAIN(TestFlv)
#include "tst_flv.moc"
