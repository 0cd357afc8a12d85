#include "MediaTestTools.h"
#include "media/FlvTag.h"
#include "media/VideoDecoder.h"
#include "media/VideoSurface.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(Parlivo_MediaPlugin)

using namespace media;

namespace {
// A source that shows whatever picture the test sets.
class StillSource : public VideoFrameSource {
public:
    void show(const QImage& image) {
        const bool resized = image.size() != image_.size();
        image_ = image;
        ++serial_;
        emit frameChanged();
        if (resized) emit frameSizeChanged(image.size());
    }
    QImage currentFrame() const override { return image_; }
    QSize frameSize() const override { return image_.size(); }
    quint64 frameSerial() const override { return serial_; }

private:
    QImage image_;
    quint64 serial_ = 0;
};

QRgb colourAt(int x, int y) {
    return qRgb((x * 53) & 0xff, (y * 97) & 0xff, ((x + y) * 31 + 40) & 0xff);
}

QImage pattern(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, colourAt(x, y));
    return img;
}
} // namespace

class TestSurface : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void reportsFrameSize();
    void nearestAndLinearFiltering();
    void newFrameReplacesPicture();
    void sourceGoneClearsPicture();
    void showsDecoderFrames();

private:
    QImage grab() { return view_->grabWindow().convertToFormat(QImage::Format_RGB32); }
    std::unique_ptr<QQuickView> view_;
    VideoSurface* surface_ = nullptr;
};

void TestSurface::initTestCase() {
    // Pixel-exact checks need the software scene graph.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

void TestSurface::init() {
    view_ = std::make_unique<QQuickView>();
    view_->setColor(Qt::black);
    view_->setResizeMode(QQuickView::SizeRootObjectToView);
    view_->resize(64, 48);
    // Declared from QML, as the screens use it.
    view_->setSource(
        QUrl(QStringLiteral("data:text/plain,") +
             QUrl::toPercentEncoding("import QtQuick\nimport Parlivo.Media\nItem {\n"
                                     "  VideoSurface { objectName: \"surface\"; anchors.fill: parent }\n}")));
    QCOMPARE(view_->status(), QQuickView::Ready);
    surface_ = view_->rootObject()->findChild<VideoSurface*>("surface");
    QVERIFY(surface_);
    view_->show();
    QVERIFY(QTest::qWaitForWindowExposed(view_.get()));
}

void TestSurface::cleanup() {
    surface_ = nullptr;
    view_.reset();
}

void TestSurface::reportsFrameSize() {
    StillSource source;
    QSignalSpy widthSpy(surface_, &VideoSurface::frameWidthChanged);
    QSignalSpy heightSpy(surface_, &VideoSurface::frameHeightChanged);
    QSignalSpy sourceSpy(surface_, &VideoSurface::sourceChanged);
    QVERIFY(surface_->setProperty("source", QVariant::fromValue(static_cast<VideoFrameSource*>(&source))));
    QCOMPARE(sourceSpy.count(), 1);
    QCOMPARE(surface_->frameWidth(), 0);
    source.show(pattern(16, 12));
    QCOMPARE(surface_->property("frameWidth").toInt(), 16);
    QCOMPARE(surface_->property("frameHeight").toInt(), 12);
    QCOMPARE(widthSpy.count(), 1);
    QCOMPARE(heightSpy.count(), 1);
    // Only the height changes: only its signal.
    source.show(pattern(16, 20));
    QCOMPARE(widthSpy.count(), 1);
    QCOMPARE(heightSpy.count(), 2);
    QCOMPARE(surface_->grabFrame(), pattern(16, 20));
}

void TestSurface::nearestAndLinearFiltering() {
    StillSource source;
    source.show(pattern(16, 12));
    surface_->attach(&source);
    QVERIFY(!surface_->smoothing()); // off until asked for
    // 4x enlargement: nearest filtering repeats each source pixel over a 4x4 block.
    QTRY_COMPARE(grab().pixel(1, 1), colourAt(0, 0));
    const QImage sharp = grab();
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 16; ++x)
            for (int dy : {0, 3})
                for (int dx : {0, 3})
                    if (sharp.pixel(x * 4 + dx, y * 4 + dy) != colourAt(x, y))
                        QFAIL(qPrintable(
                            QStringLiteral("nearest: pixel %1,%2").arg(x * 4 + dx).arg(y * 4 + dy)));

    QSignalSpy smoothSpy(surface_, &VideoSurface::smoothingChanged);
    surface_->setSmoothing(true);
    QCOMPARE(smoothSpy.count(), 1);
    // Linear filtering blends across block edges: colours appear that no source pixel has.
    auto blended = [&] {
        const QImage img = grab();
        int foreign = 0;
        for (int x = 1; x < 15; ++x) {
            const QRgb edge = img.pixel(x * 4, 6 * 4 + 1);
            if (edge != colourAt(x, 6) && edge != colourAt(x - 1, 6)) ++foreign;
        }
        return foreign;
    };
    QTRY_VERIFY(blended() > 10);
}

void TestSurface::newFrameReplacesPicture() {
    StillSource source;
    QImage red(8, 6, QImage::Format_RGB32);
    red.fill(qRgb(255, 0, 0));
    source.show(red);
    surface_->attach(&source);
    QTRY_COMPARE(grab().pixel(32, 24), qRgb(255, 0, 0));
    QImage blue(8, 6, QImage::Format_RGB32);
    blue.fill(qRgb(0, 0, 255));
    source.show(blue);
    QTRY_COMPARE(grab().pixel(32, 24), qRgb(0, 0, 255));
    // The picture fills the item whatever the frame's own size.
    QCOMPARE(grab().pixel(0, 0), qRgb(0, 0, 255));
    QCOMPARE(grab().pixel(63, 47), qRgb(0, 0, 255));
}

void TestSurface::sourceGoneClearsPicture() {
    auto source = std::make_unique<StillSource>();
    QImage white(4, 4, QImage::Format_RGB32);
    white.fill(Qt::white);
    source->show(white);
    surface_->attach(source.get());
    QTRY_COMPARE(grab().pixel(10, 10), qRgb(255, 255, 255));
    QSignalSpy sourceSpy(surface_, &VideoSurface::sourceChanged);
    source.reset();
    QCOMPARE(sourceSpy.count(), 1);
    QVERIFY(!surface_->source());
    QVERIFY(surface_->grabFrame().isNull());
    QTRY_COMPARE(grab().pixel(10, 10), qRgb(0, 0, 0));
}

void TestSurface::showsDecoderFrames() {
    if (mediatest::findProgram("ffmpeg").isEmpty()) QSKIP("ffmpeg not installed");
    QTemporaryDir dir;
    const QString path = dir.filePath("s.flv");
    QVERIFY(mediatest::ffmpeg({"-f", "lavfi", "-i", "color=c=0x00ff00:size=64x48:rate=10:duration=0.2",
                               "-c:v", "flashsv", path})
                .ok());
    const auto tags = mediatest::tagsOfType(mediatest::readFlvTags(path), FlvTagType::Video);
    QVERIFY(!tags.empty());
    VideoDecoder decoder;
    surface_->setSource(&decoder);
    QSignalSpy widthSpy(surface_, &VideoSurface::frameWidthChanged);
    decoder.videoMessage(tags[0].timestampMs, tags[0].body);
    QVERIFY(widthSpy.wait(5000));
    QCOMPARE(surface_->frameWidth(), 64);
    QCOMPARE(surface_->frameHeight(), 48);
    // Green, give or take the colour conversions of the encoder.
    auto green = [&] {
        const QRgb p = grab().pixel(32, 24);
        return qGreen(p) > 245 && qRed(p) < 10 && qBlue(p) < 10;
    };
    QTRY_VERIFY(green());
    QCOMPARE(surface_->grabFrame().size(), QSize(64, 48));
}

QTEST_MAIN(TestSurface)
#include "tst_surface.moc"
