#include "MediaTestTools.h"
#include "media/FlvTag.h"
#include "media/VideoDecoder.h"
#include "media/VideoDecoderCore.h"

#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <algorithm>

using namespace media;
using mediatest::imageBytes;

namespace {
struct Clip {
    std::vector<FlvFileTag> tags;      // video tags only
    std::vector<QByteArray> reference; // ffmpeg's frames, BGRA
    int width = 0;
    int height = 0;
};

// Waits, without running the event loop, until `done` holds (bounded).
template <typename F> bool spinUntil(F done, int timeoutMs = 10000) {
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QThread::yieldCurrentThread();
    }
    return true;
}
} // namespace

class TestVideo : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void decodeMatchesFfmpeg_data();
    void decodeMatchesFfmpeg();
    void heldPictureIsTheNewest_data();
    void heldPictureIsTheNewest();
    void threadedDecoderShowsLastFrame_data();
    void threadedDecoderShowsLastFrame();
    void lastPictureShowsWhenStreamGoesQuiet();
    void screenPictureUpdatedBlockByBlock_data();
    void screenPictureUpdatedBlockByBlock();
    void pictureUpdatedBandByBand_data();
    void pictureUpdatedBandByBand();
    void sliceThreadsOnlyForSeveralSlices_data();
    void sliceThreadsOnlyForSeveralSlices();
    void unreadableSlicesChooseNoThreads_data();
    void unreadableSlicesChooseNoThreads();
    void shownPictureCountsItsMessage();
    void recoversAtNextKeyFrame_data();
    void recoversAtNextKeyFrame();
    void unsupportedCodecReportedOnce();
    void slowConsumerGetsLatestFrameOnly();
    void burstConvertsLessThanItDecodes();
    void backlogCutToNewestKeyFrame();
    void newSequenceHeaderReopensDecoder();
    void resetForgetsStream();

private:
    const Clip& clip(const QString& name);
    QTemporaryDir dir_;
    QHash<QString, Clip> clips_;
};

namespace {
struct ClipSpec {
    QStringList codecArgs;
    QString size;
    int frames;
    int gop;
    int rate = 10;
};
QHash<QString, ClipSpec> clipSpecs() {
    return {
        {"sorenson", {{"-c:v", "flv1"}, "320x240", 12, 5}},
        {"screen", {{"-c:v", "flashsv"}, "320x240", 12, 5}},
        {"screen2", {{"-c:v", "flashsv2"}, "320x240", 12, 5}},
        {"screen2 long", {{"-c:v", "flashsv2"}, "200x150", 30, 50}},
        {"h264", {{"-c:v", "libx264", "-pix_fmt", "yuv420p"}, "320x240", 12, 5}},
        {"h264 small", {{"-c:v", "libx264", "-pix_fmt", "yuv420p", "-tune", "zerolatency"}, "160x120", 6, 3}},
        {"screen long", {{"-c:v", "flashsv"}, "320x240", 30, 5}},
        {"screen odd", {{"-c:v", "flashsv"}, "97x61", 6, 3}},
        // B-frames: the decoder holds pictures back to put them in display order.
        {"h264 bframes", {{"-c:v", "libx264", "-pix_fmt", "yuv420p", "-bf", "3"}, "320x240", 24, 30, 30}},
        {"h264 long", {{"-c:v", "libx264", "-pix_fmt", "yuv420p"}, "320x240", 30, 50}},
        {"h264 one slice",
         {{"-c:v", "libx264", "-pix_fmt", "yuv420p", "-x264-params", "bframes=0:sliced-threads=0:slices=1"},
          "320x240",
          12,
          5}},
        {"h264 four slices",
         {{"-c:v", "libx264", "-pix_fmt", "yuv420p", "-x264-params", "bframes=0:sliced-threads=0:slices=4"},
          "320x240",
          12,
          5}},
        {"h264 full range", {{"-c:v", "libx264", "-pix_fmt", "yuvj420p"}, "320x240", 20, 50}},
    };
}
} // namespace

void TestVideo::initTestCase() {
    if (mediatest::findProgram("ffmpeg").isEmpty()) QSKIP("ffmpeg not installed");
    QVERIFY(dir_.isValid());
}

const Clip& TestVideo::clip(const QString& name) {
    auto it = clips_.find(name);
    if (it != clips_.end()) return *it;
    const ClipSpec recipe = clipSpecs().value(name);
    const QString path = dir_.filePath(QString(name).replace(' ', '_') + ".flv");
    const double seconds = recipe.frames / double(recipe.rate);
    QStringList args{
        "-f", "lavfi", "-i",
        QStringLiteral("testsrc=size=%1:rate=%2:duration=%3").arg(recipe.size).arg(recipe.rate).arg(seconds)};
    args << recipe.codecArgs << "-g" << QString::number(recipe.gop) << path;
    const auto made = mediatest::ffmpeg(args);
    Clip c;
    if (made.ok()) {
        const QStringList wh = recipe.size.split('x');
        c.width = wh[0].toInt();
        c.height = wh[1].toInt();
        c.tags = mediatest::tagsOfType(mediatest::readFlvTags(path), FlvTagType::Video);
        c.reference = mediatest::ffmpegBgraFrames(path, c.width, c.height);
    } else {
        qWarning() << "ffmpeg failed:" << made.err;
    }
    return *clips_.insert(name, c);
}

void TestVideo::decodeMatchesFfmpeg_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("codec");
    for (const char* n : {"sorenson", "screen", "screen2", "h264", "h264 small", "screen odd"}) {
        const int codec = QString(n).startsWith("sorenson")  ? 2
                          : QString(n).startsWith("screen2") ? 6
                          : QString(n).startsWith("screen")  ? 3
                                                             : 7;
        QTest::newRow(n) << QString(n) << codec;
    }
}

void TestVideo::decodeMatchesFfmpeg() {
    QFETCH(QString, name);
    QFETCH(int, codec);
    const Clip& c = clip(name);
    QVERIFY(!c.tags.empty());
    QVERIFY(!c.reference.empty());
    VideoDecoderCore core;
    std::vector<DecodedVideoFrame> frames;
    for (const auto& t : c.tags) {
        const auto r = core.decode(t.timestampMs, t.body, &frames);
        QVERIFY2(r == VideoDecoderCore::Result::Decoded || r == VideoDecoderCore::Result::Config,
                 qPrintable(core.lastError()));
    }
    core.flush(&frames);
    QCOMPARE(core.codecId(), codec);
    QCOMPARE(frames.size(), c.reference.size());
    qint64 lastTs = -1;
    for (size_t i = 0; i < frames.size(); ++i) {
        const QImage& img = frames[i].image;
        QCOMPARE(img.size(), QSize(c.width, c.height));
        QCOMPARE(img.format(), QImage::Format_RGB32);
        // Pictures come out in display order.
        QVERIFY(frames[i].timestampMs > lastTs);
        lastTs = frames[i].timestampMs;
        // Screen video is lossless RGB: the very same bytes as ffmpeg's.
        if (codec == 3 || codec == 6) QCOMPARE(imageBytes(img), c.reference[i]);
        const double p = mediatest::psnr(imageBytes(img), c.reference[i]);
        if (p < 50) QFAIL(qPrintable(QStringLiteral("frame %1: PSNR %2 dB").arg(i).arg(p)));
    }
}

void TestVideo::heldPictureIsTheNewest_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("reorders");
    // The screen video decoders paint each packet over one picture of their own; the others make a
    // new one per packet.
    QTest::newRow("screen") << "screen" << false;
    QTest::newRow("screen2") << "screen2" << false;
    QTest::newRow("sorenson") << "sorenson" << false;
    QTest::newRow("h264") << "h264" << true;
}

void TestVideo::heldPictureIsTheNewest() {
    // Decoded without conversion, pictures wait in the core, some passed over; whenever one is taken
    // it is the newest that came out, and exact.
    QFETCH(QString, name);
    QFETCH(bool, reorders);
    const Clip& c = clip(name);
    QVERIFY(!c.tags.empty());
    std::vector<qint64> displayTimes;
    {
        VideoDecoderCore all;
        std::vector<DecodedVideoFrame> frames;
        for (const auto& t : c.tags)
            all.decode(t.timestampMs, t.body, &frames);
        all.flush(&frames);
        for (const auto& f : frames)
            displayTimes.push_back(f.timestampMs);
        QCOMPARE(displayTimes.size(), c.reference.size());
    }
    VideoDecoderCore core;
    qint64 lastTaken = -1;
    int taken = 0;
    for (size_t i = 0; i < c.tags.size(); ++i) {
        const auto r = core.decode(c.tags[i].timestampMs, c.tags[i].body, nullptr, false);
        QVERIFY2(r == VideoDecoderCore::Result::Decoded || r == VideoDecoderCore::Result::Config,
                 qPrintable(core.lastError()));
        if (i % 3 != 2 && i + 1 != c.tags.size()) continue;
        if (!core.hasHeldFrame()) {
            QVERIFY(reorders);
            continue;
        }
        DecodedVideoFrame f;
        QVERIFY(core.convertHeld(&f));
        QVERIFY(!core.hasHeldFrame());
        if (!reorders) QCOMPARE(f.timestampMs, qint64(c.tags[i].timestampMs));
        QVERIFY(f.timestampMs > lastTaken);
        lastTaken = f.timestampMs;
        const auto at = std::find(displayTimes.begin(), displayTimes.end(), f.timestampMs);
        QVERIFY(at != displayTimes.end());
        const double p = mediatest::psnr(imageBytes(f.image), c.reference[size_t(at - displayTimes.begin())]);
        if (p < 50)
            QFAIL(qPrintable(QStringLiteral("picture at %1 ms: PSNR %2 dB").arg(f.timestampMs).arg(p)));
        ++taken;
    }
    QVERIFY(taken >= int(c.tags.size()) / 3 - 1);
}

void TestVideo::threadedDecoderShowsLastFrame_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("screen2") << "screen2";
    QTest::newRow("h264") << "h264";
}

void TestVideo::threadedDecoderShowsLastFrame() {
    QFETCH(QString, name);
    const Clip& c = clip(name);
    QVERIFY(!c.tags.empty());
    VideoDecoder decoder;
    QSignalSpy sizeSpy(&decoder, &VideoDecoder::frameSizeChanged);
    QSignalSpy frameSpy(&decoder, &VideoDecoder::frameChanged);
    quint64 n = 0;
    for (const auto& t : c.tags) {
        decoder.videoMessage(t.timestampMs, t.body);
        // One at a time, as a stream delivers them.
        ++n;
        QTRY_COMPARE_WITH_TIMEOUT(decoder.stats().processed, n, 5000);
    }
    // H.264 holds back frames for reordering; what shows is the newest picture that came out. A
    // picture replaced in the slot before the application thread took it is never delivered.
    QTRY_COMPARE_WITH_TIMEOUT(decoder.stats().delivered + decoder.stats().replaced, decoder.stats().published,
                              5000);
    QTRY_VERIFY_WITH_TIMEOUT(decoder.frameSerial() > 0, 5000);
    const size_t shown = size_t(decoder.stats().decoded);
    QVERIFY(shown >= c.reference.size() - 3);
    QVERIFY(mediatest::psnr(imageBytes(decoder.currentFrame()), c.reference[shown - 1]) >= 50);
    QCOMPARE(sizeSpy.count(), 1);
    QCOMPARE(sizeSpy.first().first().toSize(), QSize(c.width, c.height));
    QCOMPARE(decoder.frameSize(), QSize(c.width, c.height));
    QCOMPARE(decoder.stats().errors, 0u);
}

void TestVideo::lastPictureShowsWhenStreamGoesQuiet() {
    // A presenter stops on a slide: a burst of frames, then nothing. The decoder holds the last
    // pictures back for reordering; the quiet stream must still bring the newest one to the screen,
    // and when the presenter goes on, decoding carries on from there.
    const Clip& c = clip("h264 bframes");
    QVERIFY(!c.tags.empty());
    QVERIFY(!c.reference.empty());
    std::vector<qint64> displayTimes;
    {
        VideoDecoderCore all;
        std::vector<DecodedVideoFrame> frames;
        for (const auto& t : c.tags)
            all.decode(t.timestampMs, t.body, &frames);
        all.flush(&frames);
        QCOMPARE(frames.size(), c.reference.size());
        for (const auto& f : frames)
            displayTimes.push_back(f.timestampMs);
    }
    // A live stream: no end-of-sequence message tells the decoder to let its pictures go.
    std::vector<FlvFileTag> tags;
    std::vector<qint64> pts; // display time of each NAL unit message, -1 for the sequence header
    for (const auto& t : c.tags) {
        const auto h = parseVideoTagHeader(t.body);
        QVERIFY(h);
        if (h->avcPacketType == 2) continue;
        tags.push_back(t);
        pts.push_back(h->avcPacketType == 1 ? qint64(t.timestampMs) + h->compositionTime : -1);
    }
    // Pause in the middle, after a message that no later one displays before (so nothing after the
    // pause is older than what was shown), then at the end of the stream.
    auto newestUpTo = [&](size_t n) { return *std::max_element(pts.begin(), pts.begin() + qsizetype(n)); };
    size_t middle = tags.size() / 2;
    while (middle < tags.size() &&
           *std::min_element(pts.begin() + qsizetype(middle), pts.end()) < newestUpTo(middle))
        ++middle;
    QVERIFY(middle < tags.size());
    VideoDecoder decoder;
    size_t fed = 0;
    for (const size_t pause : {middle, tags.size()}) {
        // A burst, as a stream delivers it, then the last message of the burst and silence: its
        // newest picture shows within 100 ms although no further message comes (frames are 33 ms).
        for (; fed + 1 < pause; ++fed)
            decoder.videoMessage(tags[fed].timestampMs, tags[fed].body);
        // Straight on, as the stream's next frame would come: a pause here would be a quiet stream.
        QVERIFY(spinUntil([&] { return decoder.stats().processed == quint64(fed); }));
        decoder.videoMessage(tags[fed].timestampMs, tags[fed].body);
        ++fed;
        const qint64 newest = newestUpTo(pause);
        QTRY_COMPARE_WITH_TIMEOUT(decoder.currentTimestampMs(), newest, 100);
        const auto at = std::find(displayTimes.begin(), displayTimes.end(), newest);
        QVERIFY(at != displayTimes.end());
        const double p = mediatest::psnr(imageBytes(decoder.currentFrame()),
                                         c.reference[size_t(at - displayTimes.begin())]);
        if (p < 50) QFAIL(qPrintable(QStringLiteral("picture at %1 ms: PSNR %2 dB").arg(newest).arg(p)));
    }
    QCOMPARE(decoder.stats().decoded, quint64(c.reference.size()));
    QCOMPARE(decoder.stats().errors, 0u);
    QCOMPARE(decoder.stats().skipped, 0u);
}

void TestVideo::screenPictureUpdatedBlockByBlock_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("every");      // convert every n-th picture, the others stay in the decoder
    QTest::addColumn<bool>("keepShown"); // the last converted image stays held, as a surface holds it
    for (const char* n : {"screen long", "screen2 long"}) {
        QTest::addRow("%s, each picture", n) << QString(n) << 1 << false;
        QTest::addRow("%s, each picture, shown one held", n) << QString(n) << 1 << true;
        QTest::addRow("%s, every third, shown one held", n) << QString(n) << 3 << true;
        QTest::addRow("%s, every twentieth", n) << QString(n) << 20 << false;
    }
    // Blocks cut short at the right and bottom edges.
    QTest::addRow("screen odd, each picture") << QString("screen odd") << 1 << false;
}

void TestVideo::screenPictureUpdatedBlockByBlock() {
    // Images go back to the decoder and come out again showing a later picture: whichever blocks
    // changed in between, the picture is exact.
    QFETCH(QString, name);
    QFETCH(int, every);
    QFETCH(bool, keepShown);
    const Clip& c = clip(name);
    QVERIFY(!c.tags.empty());
    QCOMPARE(c.reference.size(), c.tags.size());
    VideoDecoderCore core;
    QImage shown;
    for (size_t i = 0; i < c.tags.size(); ++i) {
        const auto r = core.decode(c.tags[i].timestampMs, c.tags[i].body, nullptr, false);
        QVERIFY2(r == VideoDecoderCore::Result::Decoded, qPrintable(core.lastError()));
        if (i % size_t(every) != size_t(every - 1) && i + 1 != c.tags.size()) continue;
        DecodedVideoFrame f;
        QVERIFY(core.convertHeld(&f));
        if (imageBytes(f.image) != c.reference[i])
            QFAIL(qPrintable(QStringLiteral("picture %1 differs").arg(i)));
        if (keepShown) shown = f.image;
    }
}

void TestVideo::pictureUpdatedBandByBand_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("every"); // convert every n-th message's picture, the others stay in the decoder
    QTest::addColumn<bool>("keepShown"); // the last converted image stays held, as a surface holds it
    QTest::addColumn<bool>("partly");    // the clip has pictures that repeat some rows of earlier ones
    for (const char* n : {"h264 long", "h264 bframes"}) {
        QTest::addRow("%s, each picture", n) << QString(n) << 1 << false << true;
        QTest::addRow("%s, each picture, shown one held", n) << QString(n) << 1 << true << true;
        QTest::addRow("%s, every third, shown one held", n) << QString(n) << 3 << true << true;
    }
    QTest::addRow("h264 full range, each picture, shown one held") << "h264 full range" << 1 << true << true;
    // 120 rows: the bottom band is shorter.
    QTest::addRow("h264 small, each picture, shown one held") << "h264 small" << 1 << true << false;
    QTest::addRow("sorenson, each picture, shown one held") << "sorenson" << 1 << true << false;
}

void TestVideo::pictureUpdatedBandByBand() {
    // A YUV picture converted into an image made from an earlier one, whatever changed in between
    // and in whatever order the pictures come out, is the very same as converted whole.
    QFETCH(QString, name);
    QFETCH(int, every);
    QFETCH(bool, keepShown);
    QFETCH(bool, partly);
    const Clip& c = clip(name);
    QVERIFY(!c.tags.empty());
    QHash<qint64, QByteArray> whole;
    {
        // Every image kept: none comes back to be brought up to date.
        VideoDecoderCore all;
        std::vector<DecodedVideoFrame> frames;
        for (const auto& t : c.tags)
            all.decode(t.timestampMs, t.body, &frames);
        all.flush(&frames);
        QCOMPARE(frames.size(), c.reference.size());
        for (const auto& f : frames)
            whole.insert(f.timestampMs, imageBytes(f.image));
    }
    VideoDecoderCore core;
    QImage shown;
    int compared = 0;
    const auto check = [&](std::vector<DecodedVideoFrame>& out) {
        for (const auto& f : out) {
            QVERIFY(whole.contains(f.timestampMs));
            if (imageBytes(f.image) != whole.value(f.timestampMs))
                QFAIL(qPrintable(QStringLiteral("picture at %1 ms differs").arg(f.timestampMs)));
            ++compared;
            if (keepShown) shown = f.image;
        }
        out.clear();
    };
    std::vector<DecodedVideoFrame> out;
    for (size_t i = 0; i < c.tags.size(); ++i) {
        const bool convert = i % size_t(every) == size_t(every - 1);
        const auto r = core.decode(c.tags[i].timestampMs, c.tags[i].body, convert ? &out : nullptr, convert);
        QVERIFY2(r == VideoDecoderCore::Result::Decoded || r == VideoDecoderCore::Result::Config,
                 qPrintable(core.lastError()));
        check(out);
        if (QTest::currentTestFailed()) return;
    }
    core.flush(&out);
    check(out);
    if (QTest::currentTestFailed()) return;
    // Pictures that come out while not converting stay in the decoder and the next replaces them.
    QVERIFY(compared >= int(c.reference.size()) / (2 * every));
    const quint64 wholePixels = quint64(compared) * quint64(c.width) * quint64(c.height);
    QVERIFY(core.stats().convertedPixels <= wholePixels);
    // Rows that did not change were not converted again.
    if (partly)
        QVERIFY2(core.stats().convertedPixels < wholePixels * 9 / 10,
                 qPrintable(QString::number(double(core.stats().convertedPixels) / double(wholePixels))));
}

namespace {
int threadsOfThisProcess() {
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}
} // namespace

void TestVideo::sliceThreadsOnlyForSeveralSlices_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("threaded");
    QTest::newRow("one slice a picture") << "h264 one slice" << false;
    QTest::newRow("four slices a picture") << "h264 four slices" << true;
}

void TestVideo::sliceThreadsOnlyForSeveralSlices() {
    // Pictures cut into slices decode on threads of their own, and still each one comes out of the
    // very packet that carries it (frame threads would hold pictures back).
    if (QThread::idealThreadCount() < 2) QSKIP("one processor: no threads to decode on");
    if (!QDir(QStringLiteral("/proc/self/task")).exists()) QSKIP("no /proc to count threads in");
    QFETCH(QString, name);
    QFETCH(bool, threaded);
    const Clip& c = clip(name);
    QVERIFY(!c.tags.empty());
    const int before = threadsOfThisProcess();
    VideoDecoderCore core;
    std::vector<DecodedVideoFrame> frames;
    size_t pictures = 0;
    for (const auto& t : c.tags) {
        const auto r = core.decode(t.timestampMs, t.body, &frames);
        QVERIFY2(r == VideoDecoderCore::Result::Decoded || r == VideoDecoderCore::Result::Config,
                 qPrintable(core.lastError()));
        if (r == VideoDecoderCore::Result::Decoded) QCOMPARE(frames.size(), ++pictures);
    }
    QCOMPARE(threadsOfThisProcess() > before, threaded);
    QCOMPARE(frames.size(), c.reference.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        const double p = mediatest::psnr(imageBytes(frames[i].image), c.reference[i]);
        if (p < 50) QFAIL(qPrintable(QStringLiteral("picture %1: PSNR %2 dB").arg(i).arg(p)));
    }
}

void TestVideo::unreadableSlicesChooseNoThreads_data() {
    QTest::addColumn<QByteArray>("firstLength"); // the first NAL unit length of the first key frame
    QTest::addColumn<int>("keep");               // bytes of that frame kept (-1: all)
    QTest::newRow("length past the end") << QByteArray("\xff\xff\xff\xf0", 4) << -1;
    QTest::newRow("zero length") << QByteArray(4, '\0') << -1;
    QTest::newRow("length cut short") << QByteArray() << 5 + 2;
    QTest::newRow("no NAL unit") << QByteArray() << 5;
}

void TestVideo::unreadableSlicesChooseNoThreads() {
    // A first key frame whose NAL units do not read decides nothing: it fails or decodes as the
    // decoder finds it, and the next key frame chooses the threads.
    if (QThread::idealThreadCount() < 2) QSKIP("one processor: no threads to decode on");
    if (!QDir(QStringLiteral("/proc/self/task")).exists()) QSKIP("no /proc to count threads in");
    QFETCH(QByteArray, firstLength);
    QFETCH(int, keep);
    const Clip& c = clip("h264 four slices");
    QVERIFY(!c.tags.empty());
    std::vector<FlvFileTag> tags = c.tags;
    auto key = std::find_if(tags.begin(), tags.end(), [](const FlvFileTag& t) {
        const auto h = parseVideoTagHeader(t.body);
        return h && h->isKeyFrame() && h->avcPacketType == 1;
    });
    QVERIFY(key != tags.end());
    QVERIFY(key->body.size() > 5 + 4);
    if (!firstLength.isEmpty()) key->body.replace(5, 4, firstLength);
    if (keep >= 0) key->body.truncate(keep);
    const int before = threadsOfThisProcess();
    VideoDecoderCore core;
    std::vector<DecodedVideoFrame> frames;
    bool threadsAtDamagedKey = true;
    for (auto it = tags.begin(); it != tags.end(); ++it) {
        core.decode(it->timestampMs, it->body, &frames);
        if (it == key) threadsAtDamagedKey = threadsOfThisProcess() > before;
    }
    QVERIFY(!threadsAtDamagedKey);
    QVERIFY(threadsOfThisProcess() > before);
    // Pictures from the next key frame on.
    QVERIFY(frames.size() >= c.reference.size() - 5);
}

void TestVideo::shownPictureCountsItsMessage() {
    // A consumer that feeds the next message once the last one's picture is shown finds that
    // message counted as done when the picture arrives.
    const Clip& c = clip("screen2");
    QVERIFY(!c.tags.empty());
    VideoDecoder decoder;
    std::vector<quint64> processedWhenShown;
    connect(&decoder, &VideoDecoder::frameChanged, this,
            [&] { processedWhenShown.push_back(decoder.stats().processed); });
    QSignalSpy frames(&decoder, &VideoDecoder::frameChanged);
    for (quint64 i = 0; i < c.tags.size(); ++i) {
        decoder.videoMessage(c.tags[i].timestampMs, c.tags[i].body);
        QVERIFY(frames.wait(5000));
        QCOMPARE(processedWhenShown.size(), size_t(i + 1));
        QCOMPARE(processedWhenShown.back(), i + 1);
    }
}

void TestVideo::recoversAtNextKeyFrame_data() {
    QTest::addColumn<QString>("damage");
    QTest::newRow("garbled") << "garbled";
    QTest::newRow("truncated") << "truncated";
}

void TestVideo::recoversAtNextKeyFrame() {
    QFETCH(QString, damage);
    const Clip& c = clip("screen");
    QCOMPARE(int(c.tags.size()), 12); // key frames at 0, 5 and 10
    std::vector<FlvFileTag> tags = c.tags;
    QByteArray& body = tags[2].body;
    QVERIFY(!parseVideoTagHeader(body)->isKeyFrame());
    if (damage == "garbled") {
        for (qsizetype i = body.size() / 3; i < body.size(); i += 7)
            body[i] = char(body[i] ^ 0x5a);
    } else {
        body.truncate(body.size() / 2);
    }

    VideoDecoderCore core;
    std::vector<VideoDecoderCore::Result> results;
    std::vector<DecodedVideoFrame> frames;
    std::vector<int> frameIndex;
    for (size_t i = 0; i < tags.size(); ++i) {
        const size_t before = frames.size();
        results.push_back(core.decode(tags[i].timestampMs, tags[i].body, &frames));
        if (frames.size() > before) frameIndex.push_back(int(i));
    }
    using R = VideoDecoderCore::Result;
    const std::vector<R> expected{R::Decoded,      R::Decoded, R::Error,   R::SkippedInter,
                                  R::SkippedInter, R::Decoded, R::Decoded, R::Decoded,
                                  R::Decoded,      R::Decoded, R::Decoded, R::Decoded};
    QVERIFY(results == expected);
    QCOMPARE(core.stats().errors, 1u);
    QCOMPARE(core.stats().skipped, 2u);
    // From the key frame on, the pictures are exactly ffmpeg's.
    QCOMPARE(frameIndex, (std::vector<int>{0, 1, 5, 6, 7, 8, 9, 10, 11}));
    for (size_t k = 2; k < frames.size(); ++k)
        QCOMPARE(imageBytes(frames[k].image), c.reference[size_t(frameIndex[k])]);

    // The same through the threaded decoder.
    VideoDecoder decoder;
    for (const auto& t : tags)
        decoder.videoMessage(t.timestampMs, t.body);
    QTRY_COMPARE_WITH_TIMEOUT(decoder.stats().decoded, 9u, 5000);
    QTRY_COMPARE(decoder.currentTimestampMs(), qint64(tags.back().timestampMs));
    QCOMPARE(decoder.stats().errors, 1u);
    QCOMPARE(decoder.stats().skipped, 2u);
    QCOMPARE(imageBytes(decoder.currentFrame()), c.reference.back());
}

void TestVideo::unsupportedCodecReportedOnce() {
    const Clip& c = clip("screen");
    VideoDecoder decoder;
    QSignalSpy unsupported(&decoder, &VideoDecoder::unsupportedCodec);
    QSignalSpy frames(&decoder, &VideoDecoder::frameChanged);
    for (int i = 0; i < 20; ++i)
        decoder.videoMessage(quint32(i * 40), QByteArray::fromHex(i % 5 ? "21ffff" : "11ffff"));
    // A picture that decodes after them proves the worker has seen them all.
    decoder.videoMessage(1000, c.tags[0].body);
    QVERIFY(frames.wait(5000));
    QCOMPARE(unsupported.count(), 1);
    QCOMPARE(unsupported.first().at(0).toInt(), 1);
    QCOMPARE(unsupported.first().at(1).toString(), QStringLiteral("JPEG"));
    // Another codec the stream switches to is reported once again.
    for (int i = 0; i < 10; ++i)
        decoder.videoMessage(quint32(2000 + i), QByteArray::fromHex("1fff"));
    decoder.videoMessage(3000, c.tags[0].body);
    QVERIFY(frames.wait(5000));
    QCOMPARE(unsupported.count(), 2);
    QCOMPARE(unsupported.last().at(0).toInt(), 15);
    QVERIFY(VideoDecoderCore::canDecode(int(VideoCodec::Vp6)));
    QVERIFY(VideoDecoderCore::canDecode(int(VideoCodec::Vp6Alpha)));
    QVERIFY(!VideoDecoderCore::canDecode(int(VideoCodec::Jpeg)));
}

void TestVideo::slowConsumerGetsLatestFrameOnly() {
    const Clip& c = clip("screen");
    VideoDecoder decoder;
    QSignalSpy frames(&decoder, &VideoDecoder::frameChanged);
    // The application thread stays busy (no event loop) while ten pictures are made.
    for (quint64 i = 0; i < 10; ++i) {
        decoder.videoMessage(c.tags[i].timestampMs, c.tags[i].body);
        QVERIFY(spinUntil([&] { return decoder.stats().published == i + 1; }));
    }
    QCOMPARE(decoder.stats().replaced, 9u);
    QCOMPARE(frames.count(), 0);
    // One notification, and it brings the newest picture.
    QVERIFY(frames.wait(5000));
    QCoreApplication::processEvents();
    QCOMPARE(frames.count(), 1);
    QCOMPARE(decoder.stats().delivered, 1u);
    QCOMPARE(decoder.currentTimestampMs(), qint64(c.tags[9].timestampMs));
    QCOMPARE(imageBytes(decoder.currentFrame()), c.reference[9]);
}

void TestVideo::burstConvertsLessThanItDecodes() {
    const Clip& c = clip("screen long");
    QCOMPARE(int(c.tags.size()), 30);
    VideoDecoder decoder;
    std::vector<qint64> shown;
    connect(&decoder, &VideoDecoder::frameChanged, this,
            [&] { shown.push_back(decoder.currentTimestampMs()); });
    for (const auto& t : c.tags)
        decoder.videoMessage(t.timestampMs, t.body);
    QTRY_COMPARE_WITH_TIMEOUT(decoder.currentTimestampMs(), qint64(c.tags.back().timestampMs), 5000);
    const auto st = decoder.stats();
    QCOMPARE(st.decoded, 30u);
    QVERIFY2(st.published < st.decoded, qPrintable(QString::number(st.published)));
    // Never an older picture after a newer one.
    QVERIFY(std::is_sorted(shown.begin(), shown.end()));
    QCOMPARE(imageBytes(decoder.currentFrame()), c.reference.back());
}

void TestVideo::backlogCutToNewestKeyFrame() {
    const Clip& c = clip("screen long");
    VideoDecoder decoder;
    decoder.setMaxQueuedMessages(4);
    for (const auto& t : c.tags)
        decoder.videoMessage(t.timestampMs, t.body);
    QTRY_COMPARE_WITH_TIMEOUT(decoder.currentTimestampMs(), qint64(c.tags.back().timestampMs), 5000);
    const auto st = decoder.stats();
    QVERIFY(st.droppedBacklog > 0);
    QCOMPARE(st.errors, 0u);
    QCOMPARE(st.messages, 30u);
    // Whatever was dropped, decoding resumed at a key frame: the last picture is exact.
    QCOMPARE(imageBytes(decoder.currentFrame()), c.reference.back());
}

void TestVideo::newSequenceHeaderReopensDecoder() {
    const Clip& big = clip("h264");
    const Clip& small = clip("h264 small");
    VideoDecoder decoder;
    QSignalSpy sizes(&decoder, &VideoDecoder::frameSizeChanged);
    for (const auto& t : big.tags)
        decoder.videoMessage(t.timestampMs, t.body);
    QTRY_VERIFY_WITH_TIMEOUT(decoder.frameSize() == QSize(320, 240), 5000);
    // End of sequence, then a new stream with its own avcC.
    decoder.videoMessage(2000, QByteArray::fromHex("1702000000"));
    for (const auto& t : small.tags)
        decoder.videoMessage(3000 + t.timestampMs, t.body);
    QTRY_COMPARE_WITH_TIMEOUT(decoder.currentTimestampMs(), qint64(3000 + small.tags.back().timestampMs),
                              5000);
    QCOMPARE(decoder.frameSize(), QSize(160, 120));
    QCOMPARE(sizes.count(), 2);
    QCOMPARE(decoder.stats().errors, 0u);
    // zerolatency: no reordering, so the last picture is the last tag's.
    QVERIFY(mediatest::psnr(imageBytes(decoder.currentFrame()), small.reference.back()) >= 50);
}

void TestVideo::resetForgetsStream() {
    const Clip& c = clip("screen");
    VideoDecoder decoder;
    decoder.videoMessage(0, c.tags[0].body);
    QTRY_VERIFY_WITH_TIMEOUT(!decoder.currentFrame().isNull(), 5000);
    QSignalSpy sizes(&decoder, &VideoDecoder::frameSizeChanged);
    decoder.reset();
    QVERIFY(decoder.currentFrame().isNull());
    QCOMPARE(sizes.count(), 1);
    QCOMPARE(sizes.first().first().toSize(), QSize(0, 0));
    // A fresh stream starts at a key frame: inter frames before it are skipped.
    decoder.videoMessage(100, c.tags[1].body);
    decoder.videoMessage(500, c.tags[5].body);
    QTRY_COMPARE_WITH_TIMEOUT(decoder.currentTimestampMs(), qint64(500), 5000);
    QCOMPARE(decoder.stats().skipped, 1u);
    QCOMPARE(imageBytes(decoder.currentFrame()), c.reference[5]);
}

QTEST_GUILESS_MAIN(TestVideo)
#include "tst_video.moc"
