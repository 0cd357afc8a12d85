// The meeting screen: its decisions as tables, and the real screen rendered offscreen against an
// in-process media server on in-memory pipes, in virtual time: the shared screen's frames in the
// surface, the pointer over it, the playing state, "clientReady" at every connection, the listen button
// and its stored choice, the tablet's callouts and badge, rotation and removal.

#include "EventLoop.h"
#include "Main.h"
#include "MeetingParameters.h"
#include "Pictures.h"
#include "PipeNetwork.h"
#include "ScreenHost.h"

#include "component/alert/CDisconnectedPopup.h"
#include "component/navigator/ViewNavigator.h"
#include "control/EventBus.h"
#include "control/event/ConnectionEvent.h"
#include "control/event/SetMousePositionServerEvent.h"
#include "control/event/ViewEvent.h"
#include "gesture/GestureContainer.h"
#include "media/VideoSurface.h"
#include "model/StreamViewerModelLocator.h"
#include "model/domain/Meeting.h"
#include "model/presentation/MainViewPresentationModel.h"
#include "platform/Settings.h"
#include "rtmp/amf/AmfValue.h"
#include "rtmp/client/MediaConnection.h"
#include "utilities/SharedObjectManager.h"
#include "views/meeting/CMeetingView.h"
#include "views/meeting/CalloutViewHost.h"

#include <QQmlExtensionPlugin>
#include <QUuid>
#include <QtTest>
#include <cmath>
#include <limits>

Q_IMPORT_QML_PLUGIN(ParlivoPlugin)

using platform::Orientation;
using namespace testsupport;

namespace {

constexpr int kShareW = 1280;
constexpr int kShareH = 800;

QVariant listeningEntry() {
    return SharedObjectManager::getMeetingStateSO().value(SharedObjectManager::IS_LISTENING_ON_CONFERENCE);
}

// One test's world: the clock first (every timer binds to it), the server, the joined meeting.
struct Meet {
    explicit Meet(const QString& extraParameters = QString(), bool join = true) {
        server.serveMeetingRoom();
        roomParameters(extraParameters);
        if (join) connect();
    }
    ~Meet() {
        StreamViewerModelLocator::destroy();
        settle();
    }
    void connect() {
        StreamViewerModelLocator::getInstance();
        QVERIFY(pumpUntil(
            clock, [this] { return model() && model()->connected() && !model()->clientId().isEmpty(); }));
    }
    MainViewPresentationModel* model() const {
        return StreamViewerModelLocator::existingInstance()
                   ? StreamViewerModelLocator::getMainViewPresentationModel()
                   : nullptr;
    }
    bool pump(const std::function<bool()>& done, qint64 ms = 20000) { return pumpUntil(clock, done, ms); }

    platform::VirtualClock clock;
    PipeNetwork server;
};

void sendRecord(rtmp::LocalPublisher* p, const QVariantMap& record) {
    p->sendData(QStringLiteral("onMetaData"), {rtmp::AmfValue::fromQVariant(record)});
}

} // namespace

class TestMeetingView : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    // decisions
    void pointerPosition_data();
    void pointerPosition();
    void listenButtonShown_data();
    void listenButtonShown();
    void pressListenAtConnection_data();
    void pressListenAtConnection();
    void countsChatBadge_data();
    void countsChatBadge();

    // the real screen
    void presenterStreamShowsFramesAndPointer_data();
    void presenterStreamShowsFramesAndPointer();
    void pointerIgnoredWhileNothingShared();
    void followPointerWhileZoomedIn();
    void hostGetsNoStreamButSendsClientReady();
    void notConnectedAtSetUpWaitsForConnection();
    void rejoinMakesNewStreamAndSendsClientReadyAgain();
    void newMeetingAfterLeavingIsServed();
    void listenChoiceAtConnection_data();
    void listenChoiceAtConnection();
    void listenButtonToggles();
    void listenButtonHidden_data();
    void listenButtonHidden();
    void tabletCalloutsAndChatBadge();
    void tabletOpensInfoCalloutAfter500ms();
    void tabletCalloutFollowsATurnWhileOpen_data();
    void tabletCalloutFollowsATurnWhileOpen();
    void rotationFitsVideoAndMovesListenButton();
    void removalEndsEverything();

private:
    QTemporaryDir dir_;
};

void TestMeetingView::initTestCase() {
    QVERIFY(dir_.isValid());
    // pixel checks need the software scene graph
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    platform::Settings::instance().setValue(platform::Settings::DataDir, dir_.path());
}

void TestMeetingView::init() {
    useDevice(QStringLiteral("phone"));
    roomParameters();
    SharedObjectManager::getMeetingStateSO().remove(SharedObjectManager::IS_LISTENING_ON_CONFERENCE);
    Main::getInstance()->gestureMatrix.reset();
}

void TestMeetingView::cleanup() {
    StreamViewerModelLocator::destroy();
    settle();
    useDevice(QStringLiteral("phone"));
}

// ---- decisions ----

void TestMeetingView::pointerPosition_data() {
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::addColumn<QTransform>("toScreen");
    QTest::addColumn<double>("raise");
    QTest::addColumn<QPointF>("expected");
    const QTransform id;
    // video 1000 x 500 throughout
    QTest::newRow("centre") << 500.0 << 500.0 << id << 0.0 << QPointF(498, 246);
    QTest::newRow("x 0 drawn at 1 thousandth") << 0.0 << 500.0 << id << 0.0 << QPointF(-1, 246);
    QTest::newRow("x 1000 drawn at 999") << 1000.0 << 500.0 << id << 0.0 << QPointF(997, 246);
    QTest::newRow("negative and huge clamp") << -40.0 << 5000.0 << id << 0.0 << QPointF(-1, 495.5);
    QTest::newRow("fraction kept") << 250.5 << 1.5 << id << 0.0 << QPointF(248.5, -3.25);
    // zoomed 2x and panned: the point and its −2, −4 offset both scale
    QTest::newRow("zoomed and panned")
        << 500.0 << 500.0 << QTransform(2, 0, 0, 2, -100, -50) << 0.0 << QPointF(896, 442);
    QTest::newRow("tablet raise in screen units")
        << 500.0 << 500.0 << QTransform(2, 0, 0, 2, 0, 0) << 46.0 << QPointF(996, 446);
}

void TestMeetingView::pointerPosition() {
    QFETCH(double, x);
    QFETCH(double, y);
    QFETCH(QTransform, toScreen);
    QFETCH(double, raise);
    QFETCH(QPointF, expected);
    QCOMPARE(CMeetingView::pointerPosition(x, y, QSizeF(1000, 500), toScreen, raise), expected);
}

void TestMeetingView::listenButtonShown_data() {
    QTest::addColumn<bool>("offered");
    QTest::addColumn<bool>("tablet");
    QTest::addColumn<bool>("shown");
    QTest::newRow("phone, offered") << true << false << true;
    QTest::newRow("phone, not offered") << false << false << false;
    QTest::newRow("tablet, offered") << true << true << false;
    QTest::newRow("tablet, not offered") << false << true << false;
}

void TestMeetingView::listenButtonShown() {
    QFETCH(bool, offered);
    QFETCH(bool, tablet);
    QFETCH(bool, shown);
    QCOMPARE(CMeetingView::isListenButtonShown(offered, tablet), shown);
}

void TestMeetingView::pressListenAtConnection_data() {
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<bool>("offered");
    QTest::addColumn<bool>("on");
    QTest::addColumn<bool>("press");
    QTest::newRow("absent (first run)") << QVariant() << true << false << false;
    QTest::newRow("true") << QVariant(true) << true << false << true;
    QTest::newRow("false") << QVariant(false) << true << false << false;
    QTest::newRow("true, already on") << QVariant(true) << true << true << false;
    QTest::newRow("true, not offered") << QVariant(true) << false << false << false;
    QTest::newRow("text true is no choice") << QVariant(QStringLiteral("true")) << true << false << false;
    QTest::newRow("null") << QVariant::fromValue(nullptr) << true << false << false;
}

void TestMeetingView::pressListenAtConnection() {
    QFETCH(QVariant, stored);
    QFETCH(bool, offered);
    QFETCH(bool, on);
    QFETCH(bool, press);
    QCOMPARE(CMeetingView::pressListenAtConnection(stored, offered, on), press);
}

void TestMeetingView::countsChatBadge_data() {
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("open");
    QTest::addColumn<bool>("counts");
    QTest::newRow("enabled, closed") << true << false << true;
    QTest::newRow("enabled, open") << true << true << false;
    QTest::newRow("disabled") << false << false << false;
}

void TestMeetingView::countsChatBadge() {
    QFETCH(bool, enabled);
    QFETCH(bool, open);
    QFETCH(bool, counts);
    QCOMPARE(CMeetingView::countsChatBadge(enabled, open), counts);
}

// ---- the real screen ----

void TestMeetingView::presenterStreamShowsFramesAndPointer_data() {
    QTest::addColumn<QString>("device");
    QTest::addColumn<Orientation>("orientation");
    QTest::newRow("phone portrait") << "phone" << Orientation::Default;
    QTest::newRow("phone landscape") << "phone" << Orientation::RotatedLeft;
    QTest::newRow("ipad portrait") << "ipad" << Orientation::Default;
    QTest::newRow("ipad landscape") << "ipad" << Orientation::RotatedRight;
}

void TestMeetingView::presenterStreamShowsFramesAndPointer() {
    QFETCH(QString, device);
    QFETCH(Orientation, orientation);
    useDevice(device, orientation);
    Meet m;
    ScreenHost host(QStringLiteral("MeetingView"));
    auto* view = host.viewAs<CMeetingView>();
    QVERIFY(view);
    GestureContainer* group = view->group();
    QQuickItem* cursor = view->imgCursor();
    QVERIFY(group && cursor && view->busyndicator());

    // connection success: the stream is played and the client says it is ready, with its id
    QVERIFY(m.pump([&] { return m.server.playedStreams().contains("desktop"); }));
    QVERIFY(m.pump([&] { return m.server.count("clientReady") == 1; }));
    QCOMPARE(m.server.callsNamed("clientReady").first().arguments, QVariantList{m.server.lastClientId()});
    QVERIFY(view->videoSurface());
    QVERIFY(!group->isVisible());
    QVERIFY(host.find("idleMessage")->isVisible());
    host.screenshot(QStringLiteral("meeting-%1-%2-idle")
                        .arg(device, orientation == Orientation::Default ? "portrait" : "landscape"));

    // the presenter starts: PublishNotify shows the container, the frame record fits it
    rtmp::LocalPublisher* pub = m.server.publish("desktop");
    QVERIFY(pub);
    QVERIFY(m.pump([&] { return group->isVisible(); }));
    QVERIFY(m.model()->isDesktopNetStreamVideoPlaying());
    QVERIFY(cursor->isVisible()); // follows isVideoContainerBoxVisible
    view->busyndicator()->setVisible(true);
    sendRecord(pub, {{"type", "FRAME"}, {"width", kShareW}, {"height", kShareH}});
    QVERIFY(m.pump([&] { return !view->busyndicator()->isVisible(); }));
    const QSizeF stage = platform::DeviceInfo::instance().stageSize();
    const double r = std::min({1.0, stage.width() / kShareW, stage.height() / kShareH});
    QCOMPARE(group->width(), std::trunc(kShareW * r));
    QCOMPARE(group->height(), std::trunc(kShareH * r));

    // decoded frames reach the surface and the screen
    const QImage picture = slide(QSize(kShareW, kShareH));
    const QByteArray frame = screenVideoKeyFrame(picture);
    media::VideoSurface* surface = view->videoSurface();
    quint32 ts = 0;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            pub->sendVideo(ts += 40, frame);
            settle(3);
            return surface->frameWidth() == kShareW && surface->frameHeight() == kShareH;
        }(),
        20000);
    QCOMPARE(surface->size(), group->size());
    const QImage shot = host.grab();
    const struct {
        QPointF at;
        QColor colour;
    } panels[] = {{{0.25, 0.35}, QColor(220, 30, 30)},
                  {{0.75, 0.35}, QColor(30, 170, 60)},
                  {{0.25, 0.80}, QColor(30, 60, 210)},
                  {{0.75, 0.80}, QColor(240, 200, 20)}};
    for (const auto& p : panels) {
        const QPoint at =
            group->mapToScene(QPointF(group->width() * p.at.x(), group->height() * p.at.y())).toPoint();
        const QColor seen = meanColour(shot, at);
        QVERIFY2(near(seen, p.colour),
                 qPrintable(QStringLiteral("%1 at %2,%3").arg(seen.name()).arg(at.x()).arg(at.y())));
    }

    // the pointer: its tip (2, 4 into the picture) on the pointed place of the shared screen
    sendRecord(pub, {{"type", "mouse"}, {"x", 250}, {"y", 500}});
    const QPointF expectedTip = group->mapToScene(QPointF(group->width() * 0.25, group->height() * 0.5));
    QVERIFY(m.pump([&] {
        const QPointF tip = cursor->mapToScene(QPointF(2, 4));
        return cursor->isVisible() && std::abs(tip.x() - expectedTip.x()) < 0.01 &&
               std::abs(tip.y() - expectedTip.y()) < 0.01;
    }));
    QTRY_VERIFY_WITH_TIMEOUT(!host.grab().isNull(), 1000);
    host.screenshot(QStringLiteral("meeting-%1-%2")
                        .arg(device, orientation == Orientation::Default ? "portrait" : "landscape"));

    // the presenter stops: container and pointer hide; the stream stays open for the next publish
    pub->close();
    QVERIFY(m.pump([&] { return !group->isVisible(); }));
    QVERIFY(!cursor->isVisible());
    QVERIFY(m.model()->desktopNetStream());
    QVERIFY(m.server.publish("desktop"));
    QVERIFY(m.pump([&] { return group->isVisible(); }));
    QCOMPARE(m.server.count("clientReady"), 1);
}

void TestMeetingView::followPointerWhileZoomedIn() {
    useDevice("phone", Orientation::Default);
    Meet m;
    ScreenHost host(QStringLiteral("MeetingView"));
    auto* view = host.viewAs<CMeetingView>();
    QVERIFY(view);
    GestureContainer* group = view->group();
    QQuickItem* cursor = view->imgCursor();
    QQuickItem* toggle = host.find("followPointerToggle");
    QVERIFY(group && cursor && toggle);
    QVERIFY(m.pump([&] { return m.server.playedStreams().contains("desktop"); }));
    rtmp::LocalPublisher* pub = m.server.publish("desktop");
    QVERIFY(pub);
    sendRecord(pub, {{"type", "FRAME"}, {"width", kShareW}, {"height", kShareH}});
    QVERIFY(m.pump([&] { return group->isVisible() && group->width() < kShareW; }));
    // fitted: nothing to follow, no toggle
    QVERIFY(!toggle->isVisible());
    QVERIFY(!group->followPointer());

    // a double tap shows the actual size; the toggle is offered and switches following on
    host.click(group);
    host.click(group);
    QVERIFY(group->tappedState());
    QVERIFY(toggle->isVisible());
    host.click(toggle);
    QVERIFY(group->followPointer());
    QVERIFY(toggle->property("checked").toBool());

    // the pointer near the right edge of the screen: the view pans and the pointer goes along
    sendRecord(pub, {{"type", "mouse"}, {"x", 560}, {"y", 100}});
    QVERIFY(m.pump([&] { return group->x() < 0 && !group->isFollowPanning(); }));
    const QPointF expectedTip = group->mapToScene(QPointF(kShareW * 0.56, kShareH * 0.1));
    const QPointF tip = cursor->mapToScene(QPointF(2, 4));
    QVERIFY2(std::abs(tip.x() - expectedTip.x()) < 0.5 && std::abs(tip.y() - expectedTip.y()) < 0.5,
             qPrintable(QStringLiteral("%1,%2 vs %3,%4")
                            .arg(tip.x())
                            .arg(tip.y())
                            .arg(expectedTip.x())
                            .arg(expectedTip.y())));
    const double stageW = platform::DeviceInfo::instance().stageSize().width();
    QVERIFY(tip.x() > stageW * 0.1 && tip.x() < stageW * 0.9);
    host.screenshot(QStringLiteral("meeting-phone-follow-pointer"));

    // the toggle again: off, the pointer near the edge leaves the view where it is
    host.click(toggle);
    QVERIFY(!group->followPointer());
    const QPointF at = group->position();
    sendRecord(pub, {{"type", "mouse"}, {"x", 990}, {"y", 100}});
    advance(m.clock, 2000);
    QCOMPARE(group->position(), at);
}

void TestMeetingView::pointerIgnoredWhileNothingShared() {
    Meet m;
    ScreenHost host(QStringLiteral("MeetingView"));
    auto* view = host.viewAs<CMeetingView>();
    QVERIFY(m.pump([&] { return m.server.playedStreams().contains("desktop"); }));
    const QPointF before = view->imgCursor()->position();
    // shared once, then stopped: a pointer record now is ignored
    rtmp::LocalPublisher* pub = m.server.publish("desktop");
    QVERIFY(m.pump([&] { return view->group()->isVisible(); }));
    pub->close();
    QVERIFY(m.pump([&] { return !view->group()->isVisible(); }));
    SetMousePositionServerEvent(QVariantMap{{"x", 100}, {"y", 100}}).dispatch();
    QVERIFY(!view->imgCursor()->isVisible());
    QCOMPARE(view->imgCursor()->position(), before);
}

void TestMeetingView::hostGetsNoStreamButSendsClientReady() {
    Meet m(QStringLiteral("meetingMode=host"));
    ScreenHost host(QStringLiteral("MeetingView"));
    auto* view = host.viewAs<CMeetingView>();
    QVERIFY(m.pump([&] { return m.server.count("clientReady") == 1; }));
    advance(m.clock, 1000);
    QVERIFY(m.server.playedStreams().isEmpty());
    QVERIFY(!m.model()->desktopNetStream());
    QVERIFY(!view->videoSurface());
}

void TestMeetingView::notConnectedAtSetUpWaitsForConnection() {
    Meet m(QString(), false);
    StreamViewerModelLocator::getInstance(); // connecting, not connected yet
    ScreenHost host(QStringLiteral("MeetingView"));
    auto* view = host.viewAs<CMeetingView>();
    QVERIFY(view && view->isSetUp());
    QVERIFY(!m.model()->connected());
    QVERIFY(!view->videoSurface());
    QVERIFY(!m.model()->desktopNetStream());
    QVERIFY(m.pump([&] { return m.server.count("clientReady") == 1; }));
    QVERIFY(m.pump([&] { return m.server.playedStreams().contains("desktop"); }));
    QVERIFY(view->videoSurface());
    advance(m.clock, 2000);
    QCOMPARE(m.server.count("clientReady"), 1);
}

void TestMeetingView::rejoinMakesNewStreamAndSendsClientReadyAgain() {
    Meet m;
    ScreenHost host(QStringLiteral("MeetingView"));
    auto* view = host.viewAs<CMeetingView>();
    QVERIFY(m.pump(
        [&] { return m.server.count("clientReady") == 1 && m.server.playedStreams().contains("desktop"); }));
    QPointer<media::VideoSurface> first = view->videoSurface();
    QPointer<rtmp::MediaStream> firstStream = m.model()->desktopNetStream();

    m.server.dropClients();
    QVERIFY(m.pump([&] { return view->alertPopup() && view->alertPopup()->isOpen(); }));
    QVERIFY(m.pump([&] { return m.server.count("clientReady") == 2; }, 60000));
    QVERIFY(!view->alertPopup()->isOpen());
    QVERIFY(m.pump([&] { return m.server.playedStreams().contains("desktop"); }));
    // sent on the new connection (with the identifier the client holds at that moment)
    QVERIFY(m.server.callsNamed("clientReady").last().session !=
            m.server.callsNamed("clientReady").first().session);
    settle();
    QVERIFY(view->videoSurface() && view->videoSurface() != first.data());
    QVERIFY(!first);       // the old surface went
    QVERIFY(!firstStream); // and the old stream was closed
}

void TestMeetingView::newMeetingAfterLeavingIsServed() {
    Meet m;
    ScreenHost host(QStringLiteral("MeetingView"));
    auto* view = host.viewAs<CMeetingView>();
    QVERIFY(m.pump([&] { return m.server.count("clientReady") == 1; }));
    // leaving and joining again: the locator makes a new meeting and models; the screen (kept by its
    // tab) serves the new one when it connects
    StreamViewerModelLocator::reset();
    settle();
    QVERIFY(m.pump([&] { return m.server.count("clientReady") == 2; }, 60000));
    QCOMPARE(view->model(), m.model());
    QVERIFY(m.model()->desktopNetStream());
    QVERIFY(m.pump([&] { return m.server.playedStreams().contains("desktop"); }));
}

void TestMeetingView::listenChoiceAtConnection_data() {
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("label");
    QTest::newRow("absent") << QVariant() << CMeetingView::AUDIO_OFF;
    QTest::newRow("true") << QVariant(true) << CMeetingView::AUDIO_ON;
    QTest::newRow("false") << QVariant(false) << CMeetingView::AUDIO_OFF;
}

void TestMeetingView::listenChoiceAtConnection() {
    QFETCH(QVariant, stored);
    QFETCH(QString, label);
    if (stored.isValid())
        SharedObjectManager::getMeetingStateSO().insert(SharedObjectManager::IS_LISTENING_ON_CONFERENCE,
                                                        stored);
    Meet m;
    ScreenHost host(QStringLiteral("MeetingView"));
    auto* view = host.viewAs<CMeetingView>();
    QVERIFY(m.pump([&] { return m.server.count("clientReady") == 1; }));
    QCOMPARE(view->listenLabel(), label);
    QCOMPARE(host.find("listenButton")->property("text").toString(), label);
    const bool on = label == CMeetingView::AUDIO_ON;
    QCOMPARE(bool(m.model()->audioNetStream()), on);
    QCOMPARE(listeningEntry(), stored); // pressed once with true: true again; otherwise untouched
    if (on) QVERIFY(m.pump([&] { return m.server.playedStreams().contains("conference"); }));
    // a rejoin does not press it a second time (it is on)
    m.server.dropClients();
    QVERIFY(m.pump([&] { return m.server.count("clientReady") == 2; }, 60000));
    QCOMPARE(view->listenLabel(), label);
}

void TestMeetingView::listenButtonToggles() {
    Meet m;
    ScreenHost host(QStringLiteral("MeetingView"));
    auto* view = host.viewAs<CMeetingView>();
    QVERIFY(m.pump([&] { return m.server.count("clientReady") == 1; }));
    QQuickItem* button = host.find("listenButton");
    QVERIFY(button && button->isVisible());
    QCOMPARE(view->listenLabel(), CMeetingView::AUDIO_OFF);
    host.click(button);
    QCOMPARE(view->listenLabel(), CMeetingView::AUDIO_ON);
    QCOMPARE(listeningEntry(), QVariant(true));
    QVERIFY(m.model()->audioNetStream());
    QVERIFY(m.pump([&] { return m.server.playedStreams().contains("conference"); }));
    // written to disk: a fresh read of the store sees it
    SharedObjectManager::resetForTests();
    QCOMPARE(listeningEntry(), QVariant(true));
    host.click(button);
    QCOMPARE(view->listenLabel(), CMeetingView::AUDIO_OFF);
    QCOMPARE(listeningEntry(), QVariant(false));
    QVERIFY(!m.model()->audioNetStream());
}

void TestMeetingView::listenButtonHidden_data() {
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("offered");
    QTest::newRow("phone, not offered") << "phone"
                                        << "false";
    QTest::newRow("tablet, offered") << "ipad"
                                     << "true";
}

void TestMeetingView::listenButtonHidden() {
    QFETCH(QString, device);
    QFETCH(QString, offered);
    useDevice(device);
    SharedObjectManager::getMeetingStateSO().insert(SharedObjectManager::IS_LISTENING_ON_CONFERENCE, true);
    Meet m(QStringLiteral("showAudioListenButton=") + offered);
    ScreenHost host(QStringLiteral("MeetingView"));
    auto* view = host.viewAs<CMeetingView>();
    QVERIFY(m.pump([&] { return m.server.count("clientReady") == 1; }));
    QVERIFY(!host.find("listenButton")->isVisible());
    // a tablet that offers it still switches the audio on from the stored choice (nothing shows it)
    QCOMPARE(view->isListening(), offered == "true");
    ViewEvent(ViewEvent::STATE_CHANGE).dispatch();
    QVERIFY(!host.find("listenButton")->isVisible());
}

void TestMeetingView::tabletCalloutsAndChatBadge() {
    useDevice(QStringLiteral("ipad"));
    Meet m(QStringLiteral("participantListVisible=false"));
    ScreenHost host(QStringLiteral("MeetingView"));
    auto* view = host.viewAs<CMeetingView>();
    QVERIFY(view->actionBarVisible());
    QVERIFY(!view->tabBarVisible());
    QQuickItem* chat = view->chatActionButton();
    QVERIFY(chat->isEnabled());
    QVERIFY(!view->contactsActionButton()->isEnabled());
    QCOMPARE(host.find("actionBar")->height(), CMeetingView::kIpadPointerRaise);
    advance(m.clock, 600); // the info callout opens by itself; close it
    QObject* info = view->infoActionButton()->property("callout").value<QObject*>();
    QMetaObject::invokeMethod(info, "close");
    settle();

    const auto message = [&](const QString& text) {
        m.server.callClient("receiveChat", {QVariantMap{{"chatId", QUuid::createUuid().toString()},
                                                        {"content", text},
                                                        {"participantName", "Bob"},
                                                        {"clientId", "x"},
                                                        {"clientMeetingMode", "participant"}}});
        settle();
    };
    message("one");
    QVERIFY(m.pump([&] { return chat->property("badgeText").toString() == "1"; }));
    message("two");
    QVERIFY(m.pump([&] { return chat->property("badgeText").toString() == "2"; }));
    QVERIFY(chat->findChild<QQuickItem*>("badgeDisplay")->isVisible());
    host.screenshot("meeting-ipad-badge");

    // a press clears it and opens the chat callout with the chat screen in it
    host.click(chat);
    QCOMPARE(chat->property("badgeText").toString(), QString(""));
    auto* callout = chat->findChild<CalloutViewHost*>("chatCallout");
    QVERIFY(callout && callout->view());
    QCOMPARE(callout->view()->objectName(), QString("actionView"));
    QCOMPARE(callout->width(), 320.0);
    QCOMPARE(callout->height(), 600.0);
    message("three");
    advance(m.clock, 200);
    QCOMPARE(chat->property("badgeText").toString(), QString(""));
    host.screenshot("meeting-ipad-chat-callout");
    QMetaObject::invokeMethod(chat->property("callout").value<QObject*>(), "close");
    settle();
    QVERIFY(!callout->view());
    message("four");
    QVERIFY(m.pump([&] { return chat->property("badgeText").toString() == "1"; }));
}

void TestMeetingView::tabletOpensInfoCalloutAfter500ms() {
    useDevice(QStringLiteral("ipad"));
    Meet m;
    ScreenHost host(QStringLiteral("MeetingView"));
    auto* view = host.viewAs<CMeetingView>();
    QObject* callout = view->infoActionButton()->property("callout").value<QObject*>();
    QVERIFY(view->infoTimerRunning());
    m.clock.advance(499);
    settle();
    QVERIFY(!callout->property("visible").toBool());
    m.clock.advance(1);
    settle();
    QVERIFY(callout->property("visible").toBool());
    QVERIFY(!view->infoTimerRunning());
    auto* hostItem = view->infoActionButton()->findChild<CalloutViewHost*>("infoCallout");
    QVERIFY(hostItem && hostItem->view() && hostItem->view()->isAdded());
    host.screenshot("meeting-ipad-info-callout");
    // once only
    QMetaObject::invokeMethod(callout, "close");
    advance(m.clock, 2000);
    QVERIFY(!callout->property("visible").toBool());
}

void TestMeetingView::tabletCalloutFollowsATurnWhileOpen_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("calloutName");
    QTest::addColumn<QSizeF>("portrait");
    QTest::addColumn<QSizeF>("landscape");
    QTest::newRow("chat: lower in landscape") << "chatActionButton"
                                              << "chatCallout" << QSizeF(320, 600) << QSizeF(320, 300);
    QTest::newRow("participants") << "contactsActionButton"
                                  << "participantsCallout" << QSizeF(320, 400) << QSizeF(320, 400);
    QTest::newRow("info") << "infoActionButton"
                          << "infoCallout" << QSizeF(320, 400) << QSizeF(320, 400);
}

void TestMeetingView::tabletCalloutFollowsATurnWhileOpen() {
    QFETCH(QString, button);
    QFETCH(QString, calloutName);
    QFETCH(QSizeF, portrait);
    QFETCH(QSizeF, landscape);
    useDevice(QStringLiteral("ipad"));
    Meet m;
    ScreenHost host(QStringLiteral("MeetingView"));
    auto* view = host.viewAs<CMeetingView>();
    advance(m.clock, 600); // the info callout opens by itself; close it
    QMetaObject::invokeMethod(view->infoActionButton()->property("callout").value<QObject*>(), "close");
    settle();

    QQuickItem* pressed = host.find(button);
    host.click(pressed);
    auto* popover = pressed->property("callout").value<QObject*>();
    auto* callout = pressed->findChild<CalloutViewHost*>(calloutName);
    QVERIFY(callout && callout->view());
    // the screen's area, the host and the pop-over around it are one size
    const auto sizes = [&] {
        return QList<QSizeF>{
            callout->view()->rootContainer()->size(), callout->size(),
            QSizeF(popover->property("width").toDouble(), popover->property("height").toDouble())};
    };
    QCOMPARE(sizes(), QList<QSizeF>(3, portrait));
    platform::DeviceInfo::instance().setOrientation(Orientation::RotatedLeft);
    settle();
    QVERIFY(popover->property("visible").toBool());
    QCOMPARE(sizes(), QList<QSizeF>(3, landscape));
    platform::DeviceInfo::instance().setOrientation(Orientation::Default);
    settle();
    QCOMPARE(sizes(), QList<QSizeF>(3, portrait));
}

void TestMeetingView::rotationFitsVideoAndMovesListenButton() {
    Meet m;
    ScreenHost host(QStringLiteral("MeetingView"));
    auto* view = host.viewAs<CMeetingView>();
    QVERIFY(m.pump([&] { return m.server.playedStreams().contains("desktop"); }));
    rtmp::LocalPublisher* pub = m.server.publish("desktop");
    QVERIFY(m.pump([&] { return view->group()->isVisible(); }));
    sendRecord(pub, {{"type", "frame"}, {"width", kShareW}, {"height", kShareH}});
    QVERIFY(m.pump([&] { return m.model()->videoWidthFromServer() == kShareW; }));
    QQuickItem* button = host.find("listenButton");
    const double margin = Main::getInstance()->convertToApplicationDPI(CMeetingView::kListenButtonMargin);
    QCOMPARE(button->x() + button->width() + margin, 750.0);
    Main::getInstance()->gestureMatrix = QTransform(3, 0, 0, 3, 5, 5);
    view->group()->setSize(QSizeF(10, 10));

    platform::DeviceInfo::instance().setOrientation(Orientation::RotatedLeft);
    settle();
    QVERIFY(!Main::getInstance()->gestureMatrix.has_value());
    // fitted to 1334 x 750: ratio 750 / 800
    QCOMPARE(view->group()->height(), 750.0);
    QCOMPARE(view->group()->width(), std::trunc(kShareW * 750.0 / 800.0));
    QCOMPARE(button->x() + button->width() + margin, 1334.0);
    QCOMPARE(button->y(), margin);
}

void TestMeetingView::removalEndsEverything() {
    Meet m;
    ScreenHost host(QStringLiteral("MeetingView"));
    auto* view = host.viewAs<CMeetingView>();
    QVERIFY(m.pump([&] { return m.server.count("clientReady") == 1; }));
    EventBus& bus = EventBus::getInstance();
    const int stateListeners = bus.subscriptionCount(ViewEvent::STATE_CHANGE);
    const int establishedListeners = bus.subscriptionCount(ConnectionEvent::NET_CONNECTION_ESTABLISHED);
    QPointer<GestureContainer> group = view->group();
    QPointer<QQuickItem> stage = host.find("stage");
    host.stack()->popView();
    QVERIFY(group && group->isDestroyed());
    QVERIFY(stage && !stage->parentItem());
    QCOMPARE(bus.subscriptionCount(ViewEvent::STATE_CHANGE), stateListeners - 1);
    QCOMPARE(bus.subscriptionCount(ConnectionEvent::NET_CONNECTION_ESTABLISHED), establishedListeners - 1);
    // the model's stream stays open until the next set-up replaces it
    QVERIFY(m.model()->desktopNetStream());
    settle();
    QVERIFY(!host.view());
    ViewEvent(ViewEvent::STATE_CHANGE).dispatch();
    ConnectionEvent(ConnectionEvent::NET_CONNECTION_ESTABLISHED).dispatch();
    advance(m.clock, 500);
    QCOMPARE(m.server.count("clientReady"), 1);
}

QTEST_MAIN(TestMeetingView)
#include "tst_meeting.moc"
