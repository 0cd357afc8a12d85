// The application shell and the screen base: tabs and their icons, the chat badge, exit, keep-awake,
// the screen stacks' life cycle, the placeholders of the screens not built yet, and every shown screen
// covering itself while the meeting's connection is lost.

#include "EventLoop.h"
#include "ScreenHost.h"
#include "UiInput.h"

#include "ApplicationLife.h"
#include "ParlivoMobile.h"
#include "component/alert/CDisconnectedPopup.h"
#include "component/navigator/ScreenCatalogue.h"
#include "component/navigator/TabbedViewNavigator.h"
#include "component/navigator/ViewNavigator.h"
#include "component/splash/SplashScreen.h"
#include "control/EventBus.h"
#include "control/event/ChatEvent.h"
#include "control/event/ConnectionEvent.h"
#include "model/StreamViewerModelLocator.h"
#include "model/domain/Meeting.h"
#include "platform/DeviceInfo.h"
#include "utilities/ParametersManager.h"
#include "utilities/SharedObjectManager.h"
#include "views/BaseView.h"

#include <QQmlExtensionPlugin>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(ParlivoPlugin)

using platform::Orientation;

namespace {
void chatMessage() {
    ChatEvent(ChatEvent::RECEIVE_CHAT_MESSAGE).dispatch();
}
void connection(const QString& type) {
    ConnectionEvent(type).dispatch();
}
} // namespace

class TestShell : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { testsupport::initTestProgram(); }
    void init() { testsupport::resetState(); }
    void cleanup() { testsupport::resetState(); }

    void nextBadgeText_data();
    void nextBadgeText();
    void startsOnLoginTabAwake();
    void chatBadgeCounts();
    void chatBadgeNeverWhenChatDisabled_data();
    void chatBadgeNeverWhenChatDisabled();
    void tabIconsFollowSelection();
    void tabChangeListenersByPriority();
    void exitTearsDown_data();
    void exitTearsDown();
    void everyCatalogueScreenOpens();
    void stackLifeCycle();
    void connectionLossCoversEveryShownScreen();
    void audioRestartDecision_data();
    void audioRestartDecision();
    void actionViewOnTablet_data();
    void actionViewOnTablet();
    void screenshots_data();
    void screenshots();
};

void TestShell::nextBadgeText_data() {
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("next");
    QTest::newRow("null") << QString() << "1";
    QTest::newRow("empty") << ""
                           << "1";
    QTest::newRow("not a number") << "x1"
                                  << "1";
    QTest::newRow("one") << "1"
                         << "2";
    QTest::newRow("carry") << "9"
                           << "10";
    QTest::newRow("no upper bound") << "99999999999999999999"
                                    << "100000000000000000000";
}

void TestShell::nextBadgeText() {
    QFETCH(QString, current);
    QFETCH(QString, next);
    QCOMPARE(ParlivoMobile::nextBadgeText(current), next);
}

void TestShell::startsOnLoginTabAwake() {
    testsupport::Shell shell;
    QVERIFY(shell.app());
    QCOMPARE(shell.tabs()->selectedIndex(), 0);
    QCOMPARE(shell.tabs()->length(), 4);
    QCOMPARE(shell.stack(0)->activeScreenName(), ScreenCatalogue::LOGIN);
    // the login screen hides the tab bar; the other stacks wait until their tab is shown
    QVERIFY(!shell.tabs()->tabBarVisible());
    QVERIFY(!shell.stack(1)->activeView());
    QVERIFY(ApplicationLife::instance().systemIdleMode() == ApplicationLife::IdleMode::KeepAwake);
    // the splash goes as soon as the shell is up
    auto* splash = testsupport::findAs<SplashScreen>(shell.window(), "splash");
    QVERIFY(splash);
    QTRY_VERIFY(!splash->showing());
    QCOMPARE(SplashScreen::kMinimumDisplayTimeMs, 1);
}

void TestShell::chatBadgeCounts() {
    ParametersManager::setParamsFromQueryString("chatEnabled=true");
    testsupport::Shell shell;
    BadgeScreenStack* chat = shell.app()->chatView();
    QVERIFY(chat);
    chatMessage();
    QCOMPARE(chat->badgeText(), QString("1"));
    chatMessage();
    QCOMPARE(chat->badgeText(), QString("2"));
    // the tab bar's chat button shows it
    shell.tabs()->setSelectedIndex(1);
    auto* badge = testsupport::find(shell.window(), "tabButton3")
                      ->property("skin")
                      .value<QQuickItem*>()
                      ->property("badgeDisplay")
                      .value<QQuickItem*>();
    QVERIFY(badge->isVisible());
    QCOMPARE(badge->property("text").toString(), QString("2"));
    // entering the chat tab clears it, and messages there do not count
    shell.tabs()->setSelectedIndex(3);
    QCOMPARE(chat->badgeText(), QString(""));
    QVERIFY(!badge->isVisible());
    chatMessage();
    QCOMPARE(chat->badgeText(), QString(""));
    // leaving it clears it too; later messages count from 1 again
    shell.tabs()->setSelectedIndex(0);
    QCOMPARE(chat->badgeText(), QString(""));
    chatMessage();
    QCOMPARE(chat->badgeText(), QString("1"));
}

void TestShell::chatBadgeNeverWhenChatDisabled_data() {
    QTest::addColumn<QString>("params");
    QTest::newRow("chat disabled") << "chatEnabled=false";
    QTest::newRow("chat absent") << "";
}

void TestShell::chatBadgeNeverWhenChatDisabled() {
    QFETCH(QString, params);
    ParametersManager::setParamsFromQueryString(params);
    testsupport::Shell shell;
    chatMessage();
    chatMessage();
    QCOMPARE(shell.app()->chatView()->badgeText(), QString());
}

void TestShell::tabIconsFollowSelection() {
    testsupport::Shell shell;
    ParlivoMobile* app = shell.app();
    QCOMPARE(shell.stack(0)->icon(), QString("qrc:/assets/mobile/tabs/info-selected@2x.png"));
    QCOMPARE(shell.stack(3)->icon(), QString("qrc:/assets/mobile/tabs/chat-up@2x.png"));
    shell.tabs()->setSelectedIndex(2);
    QCOMPARE(shell.stack(0)->icon(), app->iconFor(0, false));
    QCOMPARE(shell.stack(2)->icon(), app->iconFor(2, true));
    QCOMPARE(app->iconFor(2, true), QString("qrc:/assets/mobile/tabs/participant-selected@2x.png"));
    // an index outside the tabs changes nothing
    shell.tabs()->setSelectedIndex(7);
    QCOMPARE(shell.tabs()->selectedIndex(), 2);
    QCOMPARE(shell.stack(2)->icon(), app->iconFor(2, true));
    QVERIFY(QFile::exists(app->iconFor(2, true).mid(3)));
}

void TestShell::tabChangeListenersByPriority() {
    testsupport::Shell shell;
    QObject early, late;
    QStringList calls;
    shell.tabs()->subscribeIndexChange(
        &early, [&](int o, int n) { calls << QString("default %1>%2").arg(o).arg(n); });
    shell.tabs()->subscribeIndexChange(
        &late,
        [&](int, int) {
            // the shell (priority 1) has swapped the icons already
            calls << QString("high-first:%1").arg(shell.stack(1)->icon() == shell.app()->iconFor(1, true));
        },
        0);
    shell.tabs()->setSelectedIndex(1);
    QCOMPARE(calls, (QStringList{"default 0>1", "high-first:1"}));
    QObject higher;
    calls.clear();
    shell.tabs()->subscribeIndexChange(
        &higher, [&](int, int) { calls << "priority 5"; }, 5);
    shell.tabs()->setSelectedIndex(0);
    QCOMPARE(calls.first(), QString("priority 5"));
}

void TestShell::exitTearsDown_data() {
    QTest::addColumn<bool>("joined");
    QTest::newRow("before any meeting") << false;
    QTest::newRow("with a meeting") << true;
}

void TestShell::exitTearsDown() {
    QFETCH(bool, joined);
    ParametersManager::setParamsFromQueryString("chatEnabled=true&rtmpUrl=127.0.0.1&ports=9&protocols=rtmp");
    testsupport::Shell shell;
    QList<int> exits;
    ApplicationLife::instance().setExitHook([&](int code) { exits << code; });
    QPointer<Meeting> meeting;
    if (joined) meeting = StreamViewerModelLocator::getInstance()->currentMeeting();
    ApplicationLife::instance().notifyExiting();
    QCOMPARE(exits, QList<int>{0});
    QVERIFY(!StreamViewerModelLocator::existingInstance()); // no meeting made, or the meeting gone
    if (joined) QVERIFY(!meeting || meeting->isDestroyed());
    // the shell listens no more
    chatMessage();
    QCOMPARE(shell.app()->chatView()->badgeText(), QString());
    ApplicationLife::instance().notifyExiting();
    QCOMPARE(exits.size(), 1);
}

void TestShell::everyCatalogueScreenOpens() {
    testsupport::Shell shell;
    ViewNavigator* home = shell.stack(0);
    for (const QString& name : ScreenCatalogue::screenNames()) {
        home->pushView(name);
        testsupport::settle();
        BaseView* screen = home->activeView();
        QVERIFY2(screen, qPrintable(name));
        // the real screen's layout type, e.g. "InfoView" (QML may add a suffix to the class name)
        QVERIFY2(QString(screen->metaObject()->className()).startsWith(name),
                 screen->metaObject()->className());
    }
}

void TestShell::stackLifeCycle() {
    testsupport::Shell shell;
    ViewNavigator* home = shell.stack(0);
    auto& bus = EventBus::getInstance();
    const int before = bus.subscriptionCount(ConnectionEvent::NET_CONNECTION_LOST);
    QPointer<BaseView> login = home->activeView();
    QVERIFY(login && login->isAdded());
    home->pushView(ScreenCatalogue::INFO);
    testsupport::settle();
    QVERIFY(!login); // gone, not kept for later
    QCOMPARE(home->screenNames(), (QStringList{"LoginView", "InfoView"}));
    QCOMPARE(bus.subscriptionCount(ConnectionEvent::NET_CONNECTION_LOST), before);
    home->popView();
    testsupport::settle();
    QCOMPARE(home->activeScreenName(), ScreenCatalogue::LOGIN);
    QVERIFY(home->activeView() && home->activeView() != login);
    QPointer<BaseView> again = home->activeView();
    home->popAll();
    QVERIFY(!again->isAdded());
    testsupport::settle();
    QVERIFY(!again);
    QCOMPARE(home->length(), 0);
    QCOMPARE(bus.subscriptionCount(ConnectionEvent::NET_CONNECTION_LOST), before - 1);
}

void TestShell::connectionLossCoversEveryShownScreen() {
    testsupport::Shell shell;
    shell.tabs()->setSelectedIndex(1);
    shell.tabs()->setSelectedIndex(0);
    BaseView* login = shell.screen(0);
    BaseView* meeting = shell.screen(1);
    QVERIFY(login && meeting);
    shell.tabs()->setSelectedIndex(1);
    QVERIFY(shell.tabs()->tabBarVisible());
    connection(ConnectionEvent::NET_CONNECTION_LOST);
    QVERIFY(!shell.tabs()->tabBarVisible());
    for (BaseView* s : {login, meeting}) {
        QVERIFY(s->alertPopup());
        QVERIFY(s->alertPopup()->isOpen());
        QCOMPARE(s->alertPopup()->width(), 750.0);
        QCOMPARE(s->alertPopup()->height(), 1334.0);
    }
    auto* label = testsupport::find(shell.window(), "disconnectLabel");
    QCOMPARE(label->property("text").toString(),
             QString("Oh, no! You Were Disconnected. Attempting to Rejoin Meeting."));
    // the notice is on top: a tap on the tab bar's place reaches no tab
    testsupport::tapAt(shell.window(), QPointF(700, 1320));
    QCOMPARE(shell.tabs()->selectedIndex(), 1);
    testsupport::screenshot(shell.window(), "shell-disconnected-phone-portrait");
    testsupport::useDevice("phone", Orientation::RotatedLeft);
    shell.fitStage();
    QCOMPARE(meeting->alertPopup()->state(), QString("landscape"));
    testsupport::screenshot(shell.window(), "shell-disconnected-phone-landscape");
    connection(ConnectionEvent::NET_CONNECTION_FOUND);
    for (BaseView* s : {login, meeting})
        QVERIFY(!s->alertPopup()->isOpen());
    QVERIFY(shell.tabs()->tabBarVisible());
    // a removed screen no longer reacts
    shell.stack(1)->popAll();
    connection(ConnectionEvent::NET_CONNECTION_LOST);
    QVERIFY(login->alertPopup()->isOpen());
}

void TestShell::audioRestartDecision_data() {
    QTest::addColumn<QVariant>("entry");
    QTest::addColumn<bool>("listenButton");
    QTest::addColumn<bool>("restart");
    QTest::newRow("no entry counts as listening") << QVariant() << true << true;
    QTest::newRow("listening") << QVariant(true) << true << true;
    QTest::newRow("switched off") << QVariant(false) << true << false;
    QTest::newRow("no listen button") << QVariant() << false << false;
}

void TestShell::audioRestartDecision() {
    QFETCH(QVariant, entry);
    QFETCH(bool, listenButton);
    QFETCH(bool, restart);
    QCOMPARE(BaseView::shouldRestartAudio(entry, listenButton), restart);
}

void TestShell::actionViewOnTablet_data() {
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSizeF>("size");
    QTest::newRow("tablet action view") << "ipad"
                                        << "actionView" << QSizeF(320, 400);
    QTest::newRow("hd tablet action view") << "ipad-hd"
                                           << "actionView" << QSizeF(320, 400);
    QTest::newRow("phone keeps its layout") << "phone"
                                            << "actionView" << QSizeF(100, 50);
    QTest::newRow("other screen on a tablet") << "ipad"
                                              << "meetingView" << QSizeF(100, 50);
}

void TestShell::actionViewOnTablet() {
    QFETCH(QString, device);
    QFETCH(QString, name);
    QFETCH(QSizeF, size);
    testsupport::useDevice(device);
    testsupport::QmlWindow w(QString("BaseView { id: v; objectName: '%1'; rootContainer: rc\n"
                                     "  Item { id: rc; width: v.inCallout ? v.calloutSize.width : 100\n"
                                     "         height: v.inCallout ? v.calloutSize.height : 50 } }")
                                 .arg(name),
                             QSize(400, 400));
    auto* view = qobject_cast<BaseView*>(w.root());
    QVERIFY(view);
    view->addedToContainer();
    QCOMPARE(view->rootContainer()->size(), size);
    view->removedFromContainer();
}

void TestShell::screenshots_data() {
    QTest::addColumn<QString>("device");
    QTest::addColumn<int>("orientation");
    QTest::newRow("phone-portrait") << "phone" << int(Orientation::Default);
    QTest::newRow("phone-landscape") << "phone" << int(Orientation::RotatedLeft);
    QTest::newRow("ipad-portrait") << "ipad" << int(Orientation::Default);
    QTest::newRow("ipad-landscape") << "ipad" << int(Orientation::RotatedRight);
}

void TestShell::screenshots() {
    QFETCH(QString, device);
    QFETCH(int, orientation);
    testsupport::useDevice(device, Orientation(orientation));
    ParametersManager::setParamsFromQueryString("chatEnabled=true");
    testsupport::Shell shell;
    chatMessage();
    chatMessage();
    chatMessage();
    shell.tabs()->setSelectedIndex(1);
    const QString tag = QTest::currentDataTag();
    QVERIFY(shell.screen(1));
    QCOMPARE(shell.tabs()->tabBarVisible(), shell.screen(1)->tabBarVisible());
    QVERIFY(!testsupport::screenshot(shell.window(), "shell-tab1-" + tag).isEmpty());
}

QTEST_MAIN(TestShell)
#include "tst_shell.moc"
