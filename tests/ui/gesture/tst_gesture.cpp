// The zoom-and-pan container driven by synthetic mouse, touch and gesture events through a real (offscreen)
// Quick window, in virtual time. The container's parent (the "screen") is offset inside the window so
// that a mix-up of scene and screen coordinates shows. Fingers that stay put are sent as moves to the
// same place: the test touch sequence gives a stationary point no position.

#include "Main.h"
#include "control/EventBus.h"
#include "control/event/SetVideoDimensionsFromServerEvent.h"
#include "gesture/GestureContainer.h"
#include "media/VideoSurface.h"
#include "platform/DeviceInfo.h"
#include "platform/VirtualClock.h"

#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QQuickWindow>
#include <QtTest>
#include <cmath>
#include <limits>
#include <memory>

using platform::VirtualClock;

namespace {
const QPoint kScreenOffset(30, 20);
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Stands for the main view model: the two size properties, stored from the bus as the real model does.
class FakeModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(double videoWidthFromServer MEMBER w)
    Q_PROPERTY(double videoHeightFromServer MEMBER h)
public:
    FakeModel(double w, double h) : w(w), h(h) {
        EventBus::getInstance().subscribeAs<SetVideoDimensionsFromServerEvent>(
            SetVideoDimensionsFromServerEvent::EVENT, this, [this](SetVideoDimensionsFromServerEvent& e) {
                this->w = e.getWidth();
                this->h = e.getHeight();
            });
    }
    double w, h;
};

struct Fixture {
    Fixture(double videoW, double videoH, double stageW, double stageH) : model(videoW, videoH) {
        platform::DeviceInfo::instance().setStageSize(QSizeF(stageW, stageH));
        window.resize(1800, 1500);
        screen = new QQuickItem(window.contentItem());
        screen->setPosition(kScreenOffset);
        screen->setSize(QSizeF(stageW, stageH));
        gc = new GestureContainer(screen);
        gc->setPm(&model);
        surface = new media::VideoSurface(gc);
        gc->setVideo(surface);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    // Window coordinates of a screen point.
    static QPoint at(double x, double y) { return QPoint(int(x), int(y)) + kScreenOffset; }
    void press(double x, double y) { QTest::mousePress(&window, Qt::LeftButton, {}, at(x, y)); }
    void move(double x, double y) { QTest::mouseMove(&window, at(x, y)); }
    void release(double x, double y) { QTest::mouseRelease(&window, Qt::LeftButton, {}, at(x, y)); }
    void tap(double x, double y) {
        press(x, y);
        release(x, y);
    }
    // Quick holds touch moves back until the next frame; wait for it.
    void frame() {
        QSignalSpy spy(&window, &QQuickWindow::afterAnimating);
        window.update();
        QVERIFY(spy.wait(5000));
    }
    QPointF pos() const { return gc->position(); }
    double scale() const { return gc->matrix().m11(); }

    VirtualClock clock; // first: the container's timer binds to it
    FakeModel model;
    QQuickWindow window;
    QQuickItem* screen = nullptr;
    GestureContainer* gc = nullptr;
    media::VideoSurface* surface = nullptr;
};

void verifyRecorded(const GestureContainer& gc) {
    const Main* m = Main::getInstance();
    QCOMPARE(m->gestureWidth, gc.width());
    QCOMPARE(m->gestureHeight, gc.height());
    QCOMPARE(m->gestureAreaX, gc.x());
    QCOMPARE(m->gestureAreaY, gc.y());
    QVERIFY(m->gestureMatrix.has_value());
    QCOMPARE(*m->gestureMatrix, gc.matrix());
}

void clearRecorded() {
    Main* m = Main::getInstance();
    m->gestureWidth = m->gestureHeight = m->gestureAreaX = m->gestureAreaY = -1;
    m->gestureMatrix.reset();
}
} // namespace

class TestGestureContainer : public QObject {
    Q_OBJECT
private slots:
    void init() { clearRecorded(); }
    void fit_data();
    void fit();
    void actualSizeResetsTransform();
    void containerSizeCarriesToVideo();
    void scaleAroundPoint_data();
    void scaleAroundPoint();
    void pan_data();
    void pan();
    void panAnchorsAtCurrentPosition();
    void doubleTap_data();
    void doubleTap();
    void pinch_data();
    void pinch();
    void movesDuringPinchDoNotPan();
    void fingerLeftAfterPinchPansWithoutJump();
    void touchPadZoomGesture();
    void sizeFromServer_data();
    void sizeFromServer();
    void subscriptionDoesNotKeepContainerAlive();
    void destroyEndsListening();
    void followPointerIsOffByDefault();
    void followPointerPansSmoothly_data();
    void followPointerPansSmoothly();
    void followPointerKeepsPanningAcrossRecords();
    void handPanStopsFollowingUntilSwitchedOn();
    void fittedViewIsNeverPannedByFollowing();

private:
    QPointingDevice* touchDevice() {
        static QPointingDevice* device = QTest::createTouchDevice();
        return device;
    }
};

void TestGestureContainer::fit_data() {
    QTest::addColumn<double>("videoW");
    QTest::addColumn<double>("videoH");
    QTest::addColumn<double>("stageW");
    QTest::addColumn<double>("stageH");
    QTest::addColumn<double>("ratio");
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<bool>("smoothing");
    QTest::newRow("half size") << 1280.0 << 800.0 << 640.0 << 400.0 << 0.5 << QSizeF(640, 400) << true;
    QTest::newRow("smaller than screen is never enlarged")
        << 800.0 << 600.0 << 1024.0 << 768.0 << 1.0 << QSizeF(800, 600) << false;
    QTest::newRow("exact fit") << 640.0 << 400.0 << 640.0 << 400.0 << 1.0 << QSizeF(640, 400) << false;
    QTest::newRow("wide picture on a tall screen, fraction cut")
        << 1280.0 << 800.0 << 750.0 << 1334.0 << 750.0 / 1280 << QSizeF(750, 468) << true;
    QTest::newRow("tall picture on a wide screen")
        << 600.0 << 1600.0 << 1334.0 << 750.0 << 750.0 / 1600 << QSizeF(281, 750) << true;
    QTest::newRow("screen size with fractions is cut first")
        << 1280.0 << 800.0 << 640.9 << 400.9 << 0.5 << QSizeF(640, 400) << true;
    QTest::newRow("no screen: ratio 0 counts as 1")
        << 1280.0 << 800.0 << 0.0 << 0.0 << 1.0 << QSizeF(1280, 800) << false;
}

void TestGestureContainer::fit() {
    QFETCH(double, videoW);
    QFETCH(double, videoH);
    QFETCH(double, stageW);
    QFETCH(double, stageH);
    QFETCH(double, ratio);
    QFETCH(QSizeF, size);
    QFETCH(bool, smoothing);
    Fixture f(videoW, videoH, stageW, stageH);
    // from a zoomed, panned state
    f.gc->scaleAroundExternalPoint(QTransform(), 10, 10, 3, 3);
    f.gc->setPosition(QPointF(-50, -70));
    f.gc->resizeVideoToFitInDevice();
    QCOMPARE(f.gc->size(), size);
    QCOMPARE(f.pos(), QPointF(0, 0));
    QVERIFY(f.gc->matrix().isIdentity());
    QCOMPARE(f.surface->smoothing(), smoothing);
    QCOMPARE(f.surface->size(), size);
    // Once fitted the container's own size gives the ratio; the fitting ratio itself is compared by
    // sizing the container to the screen, as the fit does.
    f.gc->setSize(QSizeF(std::trunc(stageW), std::trunc(stageH)));
    QCOMPARE(f.gc->calculateRatio(), ratio);
}

void TestGestureContainer::actualSizeResetsTransform() {
    Fixture f(1280, 800, 640, 400);
    f.gc->resizeVideoToFitInDevice();
    f.gc->scaleAroundExternalPoint(f.gc->matrix(), 100, 100, 1.7, 1.7);
    f.gc->resizeVideoToOriginalSize();
    QCOMPARE(f.gc->size(), QSizeF(1280, 800));
    QVERIFY(f.gc->matrix().isIdentity());
    QCOMPARE(f.gc->calculateRatio(), 1.0);
    QVERIFY(!f.surface->smoothing());
    // A shared screen with a fraction is cut, so it is slightly reduced: smoothing stays on.
    f.model.w = 1280.5;
    f.gc->resizeVideoToOriginalSize();
    QCOMPARE(f.gc->width(), 1280.0);
    QVERIFY(f.surface->smoothing());
}

void TestGestureContainer::containerSizeCarriesToVideo() {
    Fixture f(1280, 800, 640, 400);
    f.gc->setWidth(321);
    f.gc->setHeight(123);
    QCOMPARE(f.surface->size(), QSizeF(321, 123));
    QCOMPARE(f.surface->parentItem(), f.gc);
    // A surface set later takes the container's size at once.
    auto other = std::make_unique<media::VideoSurface>();
    f.gc->setVideo(other.get());
    QCOMPARE(other->size(), QSizeF(321, 123));
    QCOMPARE(other->position(), QPointF(0, 0));
}

void TestGestureContainer::scaleAroundPoint_data() {
    QTest::addColumn<QTransform>("start");
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<double>("sx");
    QTest::addColumn<double>("sy");
    QTest::addColumn<QTransform>("expected");
    QTest::newRow("identity, double around centre")
        << QTransform() << QPointF(320, 200) << 2.0 << 2.0 << QTransform(2, 0, 0, 2, -320, -200);
    QTest::newRow("around the origin keeps the position")
        << QTransform() << QPointF(0, 0) << 3.0 << 3.0 << QTransform(3, 0, 0, 3, 0, 0);
    QTest::newRow("already moved and scaled") << QTransform(2, 0, 0, 2, -100, -50) << QPointF(100, 100) << 0.5
                                              << 0.5 << QTransform(1, 0, 0, 1, 0, 25);
    QTest::newRow("horizontal and vertical factors apart")
        << QTransform(1, 0, 0, 1, 10, 20) << QPointF(50, 60) << 2.0 << 3.0
        << QTransform(2, 0, 0, 3, -30, -60);
}

void TestGestureContainer::scaleAroundPoint() {
    QFETCH(QTransform, start);
    QFETCH(QPointF, point);
    QFETCH(double, sx);
    QFETCH(double, sy);
    QFETCH(QTransform, expected);
    Fixture f(1280, 800, 640, 400);
    f.gc->resizeVideoToOriginalSize();
    // The content point under `point` before the change is still under it after.
    const QPointF content = start.inverted().map(point);
    f.gc->scaleAroundExternalPoint(start, point.x(), point.y(), sx, sy);
    QCOMPARE(f.gc->matrix(), expected);
    QCOMPARE(f.gc->matrix().map(content), point);
    // The item as drawn: the content point maps to the same screen point.
    QCOMPARE(f.gc->mapToItem(f.screen, content), point);
    QCOMPARE(f.gc->displayedWidth(), 1280 * expected.m11());
}

void TestGestureContainer::pan_data() {
    QTest::addColumn<double>("videoW");
    QTest::addColumn<double>("videoH");
    QTest::addColumn<QPointF>("start");
    QTest::addColumn<QPoint>("moveBy");
    QTest::addColumn<QPointF>("expected");
    const QPointF origin(0, 0);
    QTest::newRow("inside the bounds")
        << 1280.0 << 800.0 << origin << QPoint(-100, -50) << QPointF(-100, -50);
    QTest::newRow("right or down at the left or top edge stays")
        << 1280.0 << 800.0 << origin << QPoint(50, 30) << QPointF(0, 0);
    QTest::newRow("past the right and bottom edges stops there")
        << 1280.0 << 800.0 << origin << QPoint(-1000, -1000) << QPointF(640 - 1280, 400 - 800);
    // a pinch leaves positions with fractions
    QTest::newRow("fraction cut toward zero")
        << 1280.0 << 800.0 << QPointF(-50.5, -20.25) << QPoint(-10, -3) << QPointF(-60, -23);
    QTest::newRow("narrower than the screen: only vertical")
        << 500.0 << 800.0 << origin << QPoint(-100, -100) << QPointF(0, -100);
    QTest::newRow("lower than the screen: only horizontal")
        << 1280.0 << 300.0 << origin << QPoint(-100, -100) << QPointF(-100, 0);
    QTest::newRow("not larger than the screen: no pan")
        << 600.0 << 400.0 << origin << QPoint(-100, -100) << QPointF(0, 0);
}

void TestGestureContainer::pan() {
    QFETCH(double, videoW);
    QFETCH(double, videoH);
    QFETCH(QPointF, start);
    QFETCH(QPoint, moveBy);
    QFETCH(QPointF, expected);
    Fixture f(videoW, videoH, 640, 400);
    f.gc->resizeVideoToOriginalSize();
    f.gc->setPosition(start);
    QSignalSpy recorded(f.gc, &GestureContainer::stateRecorded);
    const QPoint from(300, 200);
    f.press(from.x(), from.y());
    f.move(from.x() + moveBy.x(), from.y() + moveBy.y());
    QCOMPARE(f.pos(), expected);
    const bool pans = videoW > 640 || videoH > 400;
    QCOMPARE(recorded.count(), pans ? 1 : 0);
    if (pans) verifyRecorded(*f.gc);
    // After the release, moves do nothing.
    f.release(from.x() + moveBy.x(), from.y() + moveBy.y());
    f.move(0, 0);
    QCOMPARE(f.pos(), expected);
}

void TestGestureContainer::panAnchorsAtCurrentPosition() {
    Fixture f(1280, 800, 640, 400);
    f.gc->resizeVideoToOriginalSize();
    f.press(300, 200);
    f.move(200, 150);
    f.release(200, 150);
    QCOMPARE(f.pos(), QPointF(-100, -50));
    f.clock.advance(GestureContainer::kDoubleTapMs);
    f.press(100, 100);
    f.move(50, 110);
    // anchor = press point - position = (200, 150)
    QCOMPARE(f.pos(), QPointF(-150, -40));
    f.release(50, 110);
}

void TestGestureContainer::doubleTap_data() {
    // Releases on the container at these virtual times (ms), then the expected state.
    QTest::addColumn<QList<int>>("times");
    QTest::addColumn<bool>("tappedState");
    QTest::addColumn<bool>("tappedOnce");
    QTest::addColumn<QSizeF>("size");
    const QSizeF fitted(640, 400), actual(1280, 800);
    QTest::newRow("one tap opens the window") << QList<int>{0} << false << true << fitted;
    QTest::newRow("second release within 300 ms shows the actual size")
        << QList<int>{0, 300 - 1} << true << false << actual;
    QTest::newRow("second release at 300 ms starts a new window")
        << QList<int>{0, 300} << false << true << fitted;
    QTest::newRow("a second double tap goes back to fitted")
        << QList<int>{0, 100, 1000, 1100} << false << false << fitted;
    QTest::newRow("three quick releases: toggle, then a new window")
        << QList<int>{0, 100, 200} << true << true << actual;
}

void TestGestureContainer::doubleTap() {
    QFETCH(QList<int>, times);
    QFETCH(bool, tappedState);
    QFETCH(bool, tappedOnce);
    QFETCH(QSizeF, size);
    Fixture f(1280, 800, 640, 400);
    f.gc->resizeVideoToFitInDevice();
    int now = 0;
    for (int t : times) {
        f.clock.advance(t - now);
        now = t;
        f.tap(100, 100);
    }
    QCOMPARE(f.gc->tappedState(), tappedState);
    QCOMPARE(f.gc->tappedOnce(), tappedOnce);
    QCOMPARE(f.gc->size(), size);
    QCOMPARE(f.pos(), QPointF(0, 0));
    QCOMPARE(f.surface->smoothing(), size != QSizeF(1280, 800));
    // the window that is still open closes by itself
    f.clock.advance(GestureContainer::kDoubleTapMs);
    QVERIFY(!f.gc->tappedOnce());
}

void TestGestureContainer::pinch_data() {
    QTest::addColumn<double>("videoW");
    QTest::addColumn<double>("videoH");
    QTest::addColumn<QPoint>("centre");
    // finger distance at each step (horizontal, around the centre); the first is the touch down
    QTest::addColumn<QList<int>>("distances");
    QTest::addColumn<QTransform>("expected");
    QTest::addColumn<bool>("tappedState");
    QTest::newRow("spread doubles around the centre")
        << 1280.0 << 800.0 << QPoint(320, 200) << QList<int>{100, 200} << QTransform(2, 0, 0, 2, -320, -200)
        << true;
    QTest::newRow("steps multiply") << 1280.0 << 800.0 << QPoint(320, 200) << QList<int>{100, 150, 300}
                                    << QTransform(3, 0, 0, 3, -640, -400) << true;
    QTest::newRow("off-centre") << 1280.0 << 800.0 << QPoint(100, 50) << QList<int>{40, 80}
                                << QTransform(2, 0, 0, 2, -100, -50) << true;
    QTest::newRow("smaller than the screen both ways snaps back to fitted")
        << 1280.0 << 800.0 << QPoint(320, 200) << QList<int>{200, 100} << QTransform() << false;
    // fitted to 640 x 200: a 1.5 pinch makes it 960 x 300
    QTest::newRow("smaller in one direction only stays as pinched")
        << 1280.0 << 400.0 << QPoint(320, 100) << QList<int>{100, 150}
        << QTransform(1.5, 0, 0, 1.5, -160, -50) << true;
}

void TestGestureContainer::pinch() {
    QFETCH(double, videoW);
    QFETCH(double, videoH);
    QFETCH(QPoint, centre);
    QFETCH(QList<int>, distances);
    QFETCH(QTransform, expected);
    QFETCH(bool, tappedState);
    Fixture f(videoW, videoH, 640, 400);
    f.gc->resizeVideoToFitInDevice();
    const QSizeF fitted = f.gc->size();
    auto finger = [centre](int i, int distance) {
        return Fixture::at(centre.x() + (i ? 1 : -1) * distance / 2, centre.y());
    };
    QTest::touchEvent(&f.window, touchDevice()).press(0, finger(0, distances[0]));
    f.frame();
    QTest::touchEvent(&f.window, touchDevice())
        .move(0, finger(0, distances[0]))
        .press(1, finger(1, distances[0]));
    f.frame();
    for (int i = 1; i < distances.size(); ++i) {
        QTest::touchEvent(&f.window, touchDevice())
            .move(0, finger(0, distances[i]))
            .move(1, finger(1, distances[i]));
        f.frame();
        QVERIFY(f.gc->gestureZoomActive());
        QVERIFY(f.surface->smoothing());
    }
    QSignalSpy recorded(f.gc, &GestureContainer::stateRecorded);
    QTest::touchEvent(&f.window, touchDevice())
        .move(0, finger(0, distances.last()))
        .release(1, finger(1, distances.last()));
    f.frame();
    QVERIFY(!f.gc->gestureZoomActive());
    QCOMPARE(f.gc->matrix(), expected);
    QCOMPARE(f.gc->size(), fitted);
    QCOMPARE(f.gc->tappedState(), tappedState);
    QCOMPARE(recorded.count(), 1);
    verifyRecorded(*f.gc);
    QTest::touchEvent(&f.window, touchDevice()).release(0, finger(0, distances.last()));
    f.frame();
}

void TestGestureContainer::movesDuringPinchDoNotPan() {
    Fixture f(1280, 800, 640, 400);
    f.gc->resizeVideoToFitInDevice();
    QTest::touchEvent(&f.window, touchDevice()).press(0, Fixture::at(270, 200));
    f.frame();
    QTest::touchEvent(&f.window, touchDevice())
        .move(0, Fixture::at(270, 200))
        .press(1, Fixture::at(370, 200));
    f.frame();
    QTest::touchEvent(&f.window, touchDevice()).move(0, Fixture::at(220, 200)).move(1, Fixture::at(420, 200));
    f.frame();
    QCOMPARE(f.gc->matrix(), QTransform(2, 0, 0, 2, -320, -200));
    // Both fingers slide together: the first finger is the pointer, but a pinch is under way.
    QTest::touchEvent(&f.window, touchDevice()).move(0, Fixture::at(120, 150)).move(1, Fixture::at(320, 150));
    f.frame();
    QCOMPARE(f.gc->matrix(), QTransform(2, 0, 0, 2, -320, -200));
    QTest::touchEvent(&f.window, touchDevice())
        .release(0, Fixture::at(120, 150))
        .release(1, Fixture::at(320, 150));
    f.frame();
    QVERIFY(!f.gc->gestureZoomActive());
    // With the pinch over, a one-finger drag pans again.
    f.clock.advance(GestureContainer::kDoubleTapMs);
    QTest::touchEvent(&f.window, touchDevice()).press(0, Fixture::at(300, 200));
    f.frame();
    QTest::touchEvent(&f.window, touchDevice()).move(0, Fixture::at(290, 190));
    f.frame();
    QCOMPARE(f.pos(), QPointF(-330, -210));
    QTest::touchEvent(&f.window, touchDevice()).release(0, Fixture::at(290, 190));
    f.frame();
}

void TestGestureContainer::fingerLeftAfterPinchPansWithoutJump() {
    Fixture f(1280, 800, 640, 400);
    f.gc->resizeVideoToFitInDevice();
    QTest::touchEvent(&f.window, touchDevice()).press(0, Fixture::at(270, 200));
    f.frame();
    QTest::touchEvent(&f.window, touchDevice())
        .move(0, Fixture::at(270, 200))
        .press(1, Fixture::at(370, 200));
    f.frame();
    QTest::touchEvent(&f.window, touchDevice()).move(0, Fixture::at(220, 200)).move(1, Fixture::at(420, 200));
    f.frame();
    QTest::touchEvent(&f.window, touchDevice())
        .move(0, Fixture::at(220, 200))
        .release(1, Fixture::at(420, 200));
    f.frame();
    QCOMPARE(f.pos(), QPointF(-320, -200));
    QTest::touchEvent(&f.window, touchDevice()).move(0, Fixture::at(210, 195));
    f.frame();
    QCOMPARE(f.pos(), QPointF(-330, -205));
    QTest::touchEvent(&f.window, touchDevice()).release(0, Fixture::at(210, 195));
    f.frame();
}

void TestGestureContainer::touchPadZoomGesture() {
    Fixture f(1280, 800, 640, 400);
    f.gc->resizeVideoToFitInDevice();
    const QPointF scene = QPointF(320, 200) + QPointF(kScreenOffset);
    auto send = [&](Qt::NativeGestureType type, double value) {
        QNativeGestureEvent e(type, QPointingDevice::primaryPointingDevice(), 2, scene, scene, scene, value,
                              {});
        QCoreApplication::sendEvent(&f.window, &e);
    };
    send(Qt::BeginNativeGesture, 0);
    send(Qt::ZoomNativeGesture, 1.0); // twice as large
    QVERIFY(f.gc->gestureZoomActive());
    QCOMPARE(f.gc->matrix(), QTransform(2, 0, 0, 2, -320, -200));
    send(Qt::ZoomNativeGesture, -1.0); // a factor of 0 is refused, not applied
    QCOMPARE(f.gc->matrix(), QTransform(2, 0, 0, 2, -320, -200));
    send(Qt::EndNativeGesture, 0);
    QVERIFY(!f.gc->gestureZoomActive());
    QVERIFY(f.gc->tappedState());
}

void TestGestureContainer::sizeFromServer_data() {
    QTest::addColumn<bool>("withModel");
    QTest::addColumn<double>("eventW");
    QTest::addColumn<double>("eventH");
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<bool>("refits");
    QTest::newRow("model stores, container fits") << true << 1024.0 << 768.0 << QSizeF(533, 400) << true;
    QTest::newRow("no model: the event's size") << false << 1024.0 << 768.0 << QSizeF(533, 400) << true;
    QTest::newRow("smaller than the screen") << true << 320.0 << 240.0 << QSizeF(320, 240) << true;
    QTest::newRow("no size at all is ignored") << true << NaN << NaN << QSizeF(1280, 800) << false;
    QTest::newRow("zero width is ignored") << false << 0.0 << 768.0 << QSizeF(1280, 800) << false;
}

void TestGestureContainer::sizeFromServer() {
    QFETCH(bool, withModel);
    QFETCH(double, eventW);
    QFETCH(double, eventH);
    QFETCH(QSizeF, size);
    QFETCH(bool, refits);
    Fixture f(1280, 800, 640, 400);
    if (!withModel) f.gc->setPm(nullptr);
    // zoomed by a double tap first
    f.gc->resizeVideoToFitInDevice();
    f.tap(10, 10);
    f.clock.advance(10);
    f.tap(10, 10);
    QVERIFY(f.gc->tappedState());
    clearRecorded();
    QVariantMap dims;
    dims[QStringLiteral("width")] = eventW;
    dims[QStringLiteral("height")] = eventH;
    SetVideoDimensionsFromServerEvent(dims).dispatch();
    QCOMPARE(f.gc->size(), size);
    QCOMPARE(f.gc->tappedState(), !refits);
    QCOMPARE(Main::getInstance()->gestureMatrix.has_value(), refits);
    if (refits) verifyRecorded(*f.gc);
}

void TestGestureContainer::subscriptionDoesNotKeepContainerAlive() {
    const QString type = SetVideoDimensionsFromServerEvent::EVENT;
    const int before = EventBus::getInstance().subscriptionCount(type);
    {
        Fixture f(1280, 800, 640, 400);
        QCOMPARE(EventBus::getInstance().subscriptionCount(type), before + 2); // model and container
        QPointer<GestureContainer> gone = f.gc;
        delete f.gc;
        QVERIFY(gone.isNull());
        QCOMPARE(EventBus::getInstance().subscriptionCount(type), before + 1);
        QVariantMap dims{{QStringLiteral("width"), 800}, {QStringLiteral("height"), 600}};
        SetVideoDimensionsFromServerEvent(dims).dispatch();
        QCOMPARE(f.model.w, 800.0);
    }
    QCOMPARE(EventBus::getInstance().subscriptionCount(type), before);
}

void TestGestureContainer::destroyEndsListening() {
    Fixture f(1280, 800, 640, 400);
    f.gc->resizeVideoToFitInDevice();
    f.tap(100, 100); // double-tap window open
    f.gc->destroy();
    QVERIFY(f.gc->childItems().isEmpty());
    QVERIFY(!f.surface->parentItem());
    QVERIFY(!f.gc->video());
    QCOMPARE(f.clock.armedCount(), 0);
    clearRecorded();
    QVariantMap dims{{QStringLiteral("width"), 800}, {QStringLiteral("height"), 600}};
    SetVideoDimensionsFromServerEvent(dims).dispatch();
    f.tap(100, 100);
    f.press(300, 200);
    f.move(100, 100);
    QCOMPARE(f.gc->size(), QSizeF(640, 400));
    QCOMPARE(f.pos(), QPointF(0, 0));
    QVERIFY(!f.gc->tappedState());
    QVERIFY(!Main::getInstance()->gestureMatrix.has_value());
    delete f.surface;
}

void TestGestureContainer::followPointerIsOffByDefault() {
    Fixture f(1280, 800, 640, 400);
    QVERIFY(!f.gc->followPointer());
    f.gc->resizeVideoToOriginalSize();
    QSignalSpy recorded(f.gc, &GestureContainer::stateRecorded);
    f.gc->pointerMovedTo(1270, 790);
    f.clock.advance(2000);
    QCOMPARE(f.pos(), QPointF(0, 0));
    QCOMPARE(recorded.count(), 0);
    // and the drag rules are the same as without the feature
    f.press(300, 200);
    f.move(200, 150);
    QCOMPARE(f.pos(), QPointF(-100, -50));
    f.release(200, 150);
}

void TestGestureContainer::followPointerPansSmoothly_data() {
    QTest::addColumn<QPointF>("start");
    QTest::addColumn<QPointF>("pointer"); // in the container's own coordinates
    QTest::addColumn<QPointF>("expected");
    // screen 640 x 400, picture 1280 x 800 at scale 1; the 10 % bands are x < 64, x > 576, y < 40, y > 360
    QTest::newRow("right band: to the middle") << QPointF(0, 0) << QPointF(620, 200) << QPointF(-300, 0);
    QTest::newRow("bottom band") << QPointF(0, 0) << QPointF(300, 380) << QPointF(0, -180);
    QTest::newRow("corner: as far as the picture reaches")
        << QPointF(0, 0) << QPointF(1270, 790) << QPointF(-640, -400);
    QTest::newRow("left band after a pan") << QPointF(-500, -100) << QPointF(540, 300) << QPointF(-220, -100);
    QTest::newRow("middle: stays") << QPointF(-200, -100) << QPointF(520, 300) << QPointF(-200, -100);
    QTest::newRow("left edge of the picture: nothing to pan")
        << QPointF(0, 0) << QPointF(10, 200) << QPointF(0, 0);
}

void TestGestureContainer::followPointerPansSmoothly() {
    QFETCH(QPointF, start);
    QFETCH(QPointF, pointer);
    QFETCH(QPointF, expected);
    Fixture f(1280, 800, 640, 400);
    f.gc->resizeVideoToOriginalSize();
    f.gc->setPosition(start);
    QSignalSpy toggled(f.gc, &GestureContainer::followPointerChanged);
    f.gc->setFollowPointer(true);
    QCOMPARE(toggled.count(), 1);
    QSignalSpy panned(f.gc, &GestureContainer::followPanned);
    f.gc->pointerMovedTo(pointer.x(), pointer.y());
    // nothing moves at the record itself: the pan runs on its own steps
    QCOMPARE(f.pos(), start);
    if (expected == start) {
        f.clock.advance(2000);
        QCOMPARE(f.pos(), start);
        QCOMPARE(panned.count(), 0);
        return;
    }
    f.clock.advance(GestureContainer::kFollowStepMs);
    const QPointF first = f.pos();
    QVERIFY2(first != start && first != expected, "the first step is part of the way");
    // each step goes the same way and never overshoots
    QPointF previous = first;
    const int steps = GestureContainer::kFollowPanMs / GestureContainer::kFollowStepMs + 1;
    for (int i = 1; i < steps; ++i) {
        f.clock.advance(GestureContainer::kFollowStepMs);
        const QPointF p = f.pos();
        QVERIFY(std::abs(p.x() - expected.x()) <= std::abs(previous.x() - expected.x()));
        QVERIFY(std::abs(p.y() - expected.y()) <= std::abs(previous.y() - expected.y()));
        previous = p;
    }
    QCOMPARE(f.pos(), expected);
    verifyRecorded(*f.gc);
    const int stepsTaken = int(panned.count());
    QVERIFY(stepsTaken >= 2 && stepsTaken <= steps);
    f.clock.advance(2000);
    QCOMPARE(panned.count(), stepsTaken);
    QVERIFY(f.gc->followPointer());
}

void TestGestureContainer::followPointerKeepsPanningAcrossRecords() {
    Fixture f(1280, 800, 640, 400);
    f.gc->resizeVideoToOriginalSize();
    f.gc->setFollowPointer(true);
    // records every 40 ms while the pointer travels right along the band
    for (int i = 0; i < 10; ++i) {
        f.gc->pointerMovedTo(600 + i * 4, 200);
        f.clock.advance(40);
        // the view never jumps by more than a step's share of the screen
        QVERIFY(f.pos().x() <= 0 && f.pos().x() >= -640);
    }
    f.clock.advance(1000);
    // the pointer (last at 636 of the picture) ends up in view, off the band
    const double onScreen = 636 + f.pos().x();
    QVERIFY2(onScreen > 64 && onScreen < 576, qPrintable(QString::number(onScreen)));
}

void TestGestureContainer::handPanStopsFollowingUntilSwitchedOn() {
    Fixture f(1280, 800, 640, 400);
    f.gc->resizeVideoToOriginalSize();
    f.gc->setFollowPointer(true);
    QSignalSpy toggled(f.gc, &GestureContainer::followPointerChanged);
    f.gc->pointerMovedTo(620, 200);
    f.clock.advance(100); // mid-pan
    QVERIFY(f.gc->isFollowPanning());
    const QPointF before = f.pos();
    f.press(300, 200);
    f.move(280, 150);
    QCOMPARE(toggled.count(), 1);
    QVERIFY(!f.gc->followPointer());
    const QPointF byHand = f.pos();
    QCOMPARE(byHand, QPointF(std::trunc(before.x() - 20), -50)); // a drag cuts fractions
    f.release(280, 150);
    f.clock.advance(2000);
    QCOMPARE(f.pos(), byHand);
    f.gc->pointerMovedTo(1270, 790);
    f.clock.advance(2000);
    QCOMPARE(f.pos(), byHand);
    // pressed again: follows again
    f.gc->setFollowPointer(true);
    f.gc->pointerMovedTo(1270, 790);
    f.clock.advance(2000);
    QCOMPARE(f.pos(), QPointF(-640, -400));
}

void TestGestureContainer::fittedViewIsNeverPannedByFollowing() {
    Fixture f(1280, 800, 640, 400);
    f.gc->resizeVideoToFitInDevice();
    f.gc->setFollowPointer(true);
    f.gc->pointerMovedTo(1270, 790);
    f.clock.advance(2000);
    QCOMPARE(f.pos(), QPointF(0, 0));
    // zoomed, mid-pan, then back to the fitted view: the pan ends there
    f.gc->resizeVideoToOriginalSize();
    f.gc->pointerMovedTo(1270, 790);
    f.clock.advance(100);
    f.gc->resizeVideoToFitInDevice();
    f.clock.advance(2000);
    QCOMPARE(f.pos(), QPointF(0, 0));
}

QTEST_MAIN(TestGestureContainer)
#include "tst_gesture.moc"
