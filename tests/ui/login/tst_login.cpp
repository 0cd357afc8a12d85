// The login screen, driven with taps and keys in the real shell against a web API and a meeting
// server on loopback ports: validation, the lookup, the wait for the meeting's connection and the
// screen that follows, the warning of a failed lookup, invocation links, the privacy policy, the
// soft keyboard, and the replacement of a meeting from before.

#include "EventLoop.h"
#include "FakeWebApi.h"
#include "LoopbackMediaServer.h"
#include "ScreenHost.h"
#include "UiInput.h"

#include "ApplicationLife.h"
#include "ParlivoMobile.h"
#include "component/alert/CDisconnectedPopup.h"
#include "component/alert/CWarningPopup.h"
#include "component/navigator/ScreenCatalogue.h"
#include "component/navigator/TabbedViewNavigator.h"
#include "component/navigator/ViewNavigator.h"
#include "control/EventBus.h"
#include "control/event/ApplicationInitializeEvent.h"
#include "control/event/ConnectionEvent.h"
#include "control/event/DataLoaderEvent.h"
#include "model/StreamViewerModelLocator.h"
#include "model/domain/Meeting.h"
#include "platform/Browser.h"
#include "platform/Settings.h"
#include "platform/VirtualClock.h"
#include "utilities/ParametersManager.h"
#include "views/login/CLoginView.h"
#include "views/signup/CSignupWrapperAlert.h"

#include <QQmlExtensionPlugin>
#include <QTcpServer>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(ParlivoPlugin)

using platform::Orientation;

namespace {

QString param(ParameterEnum::Key key) {
    return ParametersManager::getString(key);
}

struct Login {
    explicit Login(testsupport::Shell& shell) : shell(shell), w(shell.window()) {}
    CLoginView* view() const { return shell.screenAs<CLoginView>(0); }
    QQuickItem* item(const char* name) const { return testsupport::find(w, QString::fromLatin1(name)); }
    QString text(const char* name) const { return item(name)->property("text").toString(); }
    void type(const char* field, const QString& text) { testsupport::typeInto(w, item(field), text); }
    void tap(const char* name) { testsupport::tap(w, item(name)); }
    void clearAndType(const char* field, const QString& text) {
        QQuickItem* f = item(field);
        testsupport::tap(w, f);
        f->setProperty("text", QString());
        QTest::keyClick(w, Qt::Key_End);
        for (const QChar c : text)
            QTest::keyClick(w, c.toLatin1());
        testsupport::settle();
    }
    testsupport::Shell& shell;
    QQuickWindow* w;
};

} // namespace

class TestLogin : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { testsupport::initTestProgram(); }
    void init() {
        testsupport::resetState();
        opened_.clear();
        platform::Browser::setOpener([this](const QUrl& u) {
            opened_ << u.toString();
            return true;
        });
    }
    void cleanup() { testsupport::resetState(); }

    void validation_data();
    void validation();
    void screenAfterJoin();
    void privacyPolicyAddress_data();
    void privacyPolicyAddress();
    void warningPlacement_data();
    void warningPlacement();

    void emptyFieldsStopTheJoin_data();
    void emptyFieldsStopTheJoin();
    void joinReachesTheNextScreen_data();
    void joinReachesTheNextScreen();
    void failedLookupShowsTheWarning_data();
    void failedLookupShowsTheWarning();
    void enterMovesOnThenJoins();
    void invocation_data();
    void invocation();
    void invokedNameIsKept();
    void privacyLinkOpensThePolicy();
    void keyboardHidesSignupAndLink();
    void joinWhileConnectedReplacesTheMeeting();
    void joinWhileAnOlderMeetingIsStillTryingReplacesIt();
    void lossAndRejoinAfterJoining();
    void signupPopupMakesTheLookupOutcomeIrrelevant();
    void screenshots_data();
    void screenshots();

private:
    QStringList opened_;
};

// ---- decisions ----

void TestLogin::validation_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("message");
    QTest::newRow("both empty: the name first") << ""
                                                << ""
                                                << "Name is a required field.";
    QTest::newRow("name shows its placeholder") << "Your Name"
                                                << "4711"
                                                << "Name is a required field.";
    QTest::newRow("id empty") << "Ann"
                              << ""
                              << "Meeting Id is a required field.";
    QTest::newRow("id shows its placeholder") << "Ann"
                                              << "Meeting ID"
                                              << "Meeting Id is a required field.";
    QTest::newRow("both given") << "Ann"
                                << "4711"
                                << "";
}

void TestLogin::validation() {
    QFETCH(QString, name);
    QFETCH(QString, id);
    QFETCH(QString, message);
    QCOMPARE(CLoginView::validate(name, "Your Name", id, "Meeting ID"), message);
}

void TestLogin::screenAfterJoin() {
    QCOMPARE(CLoginView::screenAfterJoin(false), QString("InfoView"));
    QCOMPARE(CLoginView::screenAfterJoin(true), QString("MeetingView"));
}

void TestLogin::privacyPolicyAddress_data() {
    QTest::addColumn<QString>("site");
    QTest::addColumn<QString>("page");
    QTest::newRow("default site") << "https://www.parlivo.example"
                                  << "https://www.parlivo.example/policies/privacy";
    QTest::newRow("site with a path") << "https://www.parlivo.example/en/"
                                      << "https://www.parlivo.example/policies/privacy";
    QTest::newRow("plain http site still over https") << "http://site.parlivo.example:8080"
                                                      << "https://site.parlivo.example/policies/privacy";
    QTest::newRow("https port kept") << "https://site.parlivo.example:8443"
                                     << "https://site.parlivo.example:8443/policies/privacy";
}

void TestLogin::privacyPolicyAddress() {
    QFETCH(QString, site);
    QFETCH(QString, page);
    QCOMPARE(CLoginView::privacyPolicyUrl(site).toString(), page);
}

void TestLogin::warningPlacement_data() {
    QTest::addColumn<bool>("portrait");
    QTest::addColumn<QRectF>("fields");
    QTest::addColumn<QPointF>("at");
    QTest::addColumn<QString>("side");
    // panel 544 x 204, arrow 40 x 28, screen 750 x 1334 (landscape 1334 x 750)
    QTest::newRow("room above: over the logo, pointing down")
        << true << QRectF(95, 306, 560, 180) << QPointF(103, 70) << "bottom";
    QTest::newRow("landscape, no room above: beside, pointing right")
        << false << QRectF(650, 60, 560, 180) << QPointF(74, 48) << "right";
    QTest::newRow("no room above or beside: below, pointing up")
        << true << QRectF(95, 100, 560, 180) << QPointF(103, 284) << "top";
    QTest::newRow("kept on the screen") << true << QRectF(-300, 100, 100, 180) << QPointF(0, 284) << "top";
}

void TestLogin::warningPlacement() {
    QFETCH(bool, portrait);
    QFETCH(QRectF, fields);
    QFETCH(QPointF, at);
    QFETCH(QString, side);
    const QSizeF stage = portrait ? QSizeF(750, 1334) : QSizeF(1334, 750);
    const auto p = CLoginView::warningPlacement(portrait, fields, QSizeF(544, 204), QSizeF(40, 28), stage);
    QCOMPARE(p.arrowSide, side);
    QCOMPARE(p.at, at);
}

// ---- the screen ----

void TestLogin::emptyFieldsStopTheJoin_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("message");
    QTest::newRow("nothing typed") << ""
                                   << ""
                                   << "Name is a required field.";
    QTest::newRow("no meeting id") << "Ann"
                                   << ""
                                   << "Meeting Id is a required field.";
    QTest::newRow("no name") << ""
                             << "4711"
                             << "Name is a required field.";
}

void TestLogin::emptyFieldsStopTheJoin() {
    QFETCH(QString, name);
    QFETCH(QString, id);
    QFETCH(QString, message);
    testsupport::FakeWebApi api;
    testsupport::Shell shell;
    Login login(shell);
    if (!name.isEmpty()) login.type("nameField", name);
    if (!id.isEmpty()) login.type("meetingId", id);
    login.tap("joinButton");
    QCOMPARE(login.text("inputErrorField"), message);
    QVERIFY(login.item("inputErrorField")->isVisible());
    QVERIFY(!login.view()->showSpinner());
    testsupport::settle();
    QVERIFY(api.settingsQueries.isEmpty());
    QVERIFY(!StreamViewerModelLocator::existingInstance());
}

void TestLogin::joinReachesTheNextScreen_data() {
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("extra");
    QTest::addColumn<QString>("screen");
    QTest::addColumn<bool>("participants");
    QTest::addColumn<bool>("chat");
    QTest::newRow("phone: info screen") << "phone"
                                        << "participantListVisible=true&chatEnabled=true"
                                        << "InfoView" << true << true;
    QTest::newRow("phone: no participants") << "phone"
                                            << "participantListVisible=false&chatEnabled=true"
                                            << "InfoView" << false << true;
    QTest::newRow("tablet: meeting screen") << "ipad"
                                            << "participantListVisible=true"
                                            << "MeetingView" << true << false;
    QTest::newRow("android phone") << "android"
                                   << "chatEnabled=true"
                                   << "InfoView" << false << true;
}

void TestLogin::joinReachesTheNextScreen() {
    QFETCH(QString, device);
    QFETCH(QString, extra);
    QFETCH(QString, screen);
    QFETCH(bool, participants);
    QFETCH(bool, chat);
    testsupport::useDevice(device);
    testsupport::LoopbackMediaServer server;
    testsupport::FakeWebApi api;
    api.settingsAnswer = server.settings(extra);
    testsupport::Shell shell;
    Login login(shell);
    int initialised = 0;
    QObject listener;
    EventBus::getInstance().subscribe(ApplicationInitializeEvent::EVENT, &listener,
                                      [&](AbstractCorvaniEvent&) { ++initialised; });
    login.type("nameField", "Ann");
    login.type("meetingId", "4711");
    api.hold(); // the spinner shows while the lookup is under way
    login.tap("joinButton");
    QTRY_COMPARE_WITH_TIMEOUT(api.heldCount(), 1, 10000);
    QVERIFY(login.view()->showSpinner());
    QVERIFY(login.item("busyIndicator")->isVisible());
    QVERIFY(login.item("joinButton")->isEnabled());
    api.release();
    QTRY_COMPARE_WITH_TIMEOUT(shell.stack(0)->activeScreenName(), screen, 10000);
    QCOMPARE(api.settingsQueries, QStringList{"id=4711"});
    QCOMPARE(initialised, 1);
    QCOMPARE(server.connectCount(), 1);
    QCOMPARE(server.attendeeNames, QStringList{"Ann"});
    QCOMPARE(param(ParameterEnum::attendeeName), QString("Ann"));
    QCOMPARE(shell.stack(0)->length(), 1); // the login screen is gone from the stack
    QCOMPARE(shell.tabs()->isTabEnabled(2), participants);
    QCOMPARE(shell.tabs()->isTabEnabled(3), chat);
    QCOMPARE(shell.tabs()->selectedIndex(), 0);                                // the user stays on tab 0
    QCOMPARE(shell.tabs()->tabBarVisible(), shell.screen(0)->tabBarVisible()); // as the next screen wants it
}

void TestLogin::failedLookupShowsTheWarning_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("reachable");
    QTest::newRow("the service says no") << QByteArray("errors=Meeting 4711 was not found") << true;
    QTest::newRow("an Error answer") << QByteArray("Error: internal") << true;
    QTest::newRow("no service there") << QByteArray() << false;
}

void TestLogin::failedLookupShowsTheWarning() {
    QFETCH(QByteArray, answer);
    QFETCH(bool, reachable);
    testsupport::FakeWebApi api;
    api.settingsAnswer = answer;
    if (!reachable) {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        platform::Settings::instance().setValue(platform::Settings::WebApiUrl,
                                                QString("http://127.0.0.1:%1").arg(closed.serverPort()));
        closed.close();
    }
    testsupport::Shell shell;
    Login login(shell);
    login.type("nameField", "Ann");
    login.type("meetingId", "4711");
    login.tap("joinButton");
    CWarningPopup* wp = login.view()->warningPopup();
    QVERIFY(wp);
    QTRY_VERIFY_WITH_TIMEOUT(wp->isOpen(), 10000);
    QCOMPARE(wp->bodyText(), QString("Please double-check your meeting ID. If you still can not join, please "
                                     "contact us for support."));
    QCOMPARE(testsupport::find(shell.window(), "labelSubject")->property("text").toString(), wp->bodyText());
    QVERIFY(!login.view()->showSpinner());
    QCOMPARE(login.text("nameField"), QString("Ann"));
    QCOMPARE(login.text("meetingId"), QString("4711"));
    QVERIFY(!StreamViewerModelLocator::existingInstance());
    // focus on a field closes it
    testsupport::tap(shell.window(), login.item("nameField"));
    QVERIFY(!wp->isOpen());
    QCOMPARE(shell.stack(0)->activeScreenName(), ScreenCatalogue::LOGIN);
}

void TestLogin::enterMovesOnThenJoins() {
    testsupport::FakeWebApi api;
    api.settingsAnswer = "errors=no";
    testsupport::Shell shell;
    Login login(shell);
    login.type("nameField", "Ann");
    testsupport::pressEnter(shell.window());
    QVERIFY(login.item("meetingId")->hasActiveFocus());
    QTest::keyClick(shell.window(), '7');
    api.hold(); // the spinner shows while the lookup is under way
    testsupport::pressEnter(shell.window());
    QVERIFY(!login.item("meetingId")->hasActiveFocus());
    QTRY_COMPARE_WITH_TIMEOUT(api.settingsQueries, QStringList{"id=7"}, 10000);
    QVERIFY(login.view()->showSpinner());
    api.release();
    QTRY_VERIFY_WITH_TIMEOUT(!login.view()->showSpinner(), 10000);
}

void TestLogin::invocation_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("nameText");
    QTest::addColumn<QString>("idText");
    QTest::newRow("a link fills both fields, unescaped")
        << QStringList{"parlivo:attendeeName=Ann%20Lee&meetingLookupID=4711"} << ""
        << "Ann Lee"
        << "4711";
    QTest::newRow("no argument: the stored parameters")
        << QStringList{} << "attendeeName=Bo&meetingLookupID=12"
        << "Bo"
        << "12";
    QTest::newRow("two arguments parse nothing")
        << QStringList{"parlivo:attendeeName=Eve", "parlivo:meetingLookupID=9"} << "attendeeName=Bo"
        << "Bo"
        << "Meeting ID";
    QTest::newRow("nothing stored, nothing given") << QStringList{} << ""
                                                   << "Your Name"
                                                   << "Meeting ID";
}

void TestLogin::invocation() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, stored);
    QFETCH(QString, nameText);
    QFETCH(QString, idText);
    ParametersManager::setParamsFromQueryString(stored);
    // the link that starts the application arrives before any screen exists
    ApplicationLife::instance().invoke(arguments);
    testsupport::Shell shell;
    Login login(shell);
    testsupport::settle();
    QCOMPARE(login.text("nameField"), nameText);
    QCOMPARE(login.text("meetingId"), idText);
    // a link only names the attendee and the meeting: the settings come from the web API
    ApplicationLife::instance().invoke(
        {"parlivo:attendeeName=Max&rtmpUrl=media.elsewhere.example&connectionFailureRedirectUrl=https%3A%2F%"
         "2Fx.example&debugMode=true"});
    testsupport::settle();
    QCOMPARE(login.text("nameField"), QString("Max"));
    QCOMPARE(param(ParameterEnum::rtmpUrl), QString());
    QCOMPARE(param(ParameterEnum::connectionFailureRedirectUrl), QString());
    QVERIFY(!ParametersManager::getBoolean(ParameterEnum::debugMode));
}

void TestLogin::invokedNameIsKept() {
    testsupport::LoopbackMediaServer server;
    testsupport::FakeWebApi api;
    api.settingsAnswer = server.settings();
    ApplicationLife::instance().invoke({"parlivo:attendeeName=Ann&meetingLookupID=4711"});
    testsupport::Shell shell;
    Login login(shell);
    testsupport::settle();
    login.clearAndType("nameField", "Bob");
    login.clearAndType("meetingId", "4712");
    QCOMPARE(login.text("nameField"), QString("Bob"));
    login.tap("joinButton");
    QTRY_COMPARE_WITH_TIMEOUT(shell.stack(0)->activeScreenName(), ScreenCatalogue::INFO, 10000);
    QCOMPARE(param(ParameterEnum::attendeeName), QString("Ann"));
    QCOMPARE(server.attendeeNames, QStringList{"Ann"});
    // the typed meeting ID is looked up and, as one was handed over, stored
    QCOMPARE(api.settingsQueries, QStringList{"id=4712"});
    QCOMPARE(param(ParameterEnum::meetingLookupID), QString("4712"));
}

void TestLogin::privacyLinkOpensThePolicy() {
    testsupport::Shell shell;
    Login login(shell);
    login.tap("policyLink");
    QCOMPARE(opened_, QStringList{"https://www.parlivo.example/policies/privacy"});
}

void TestLogin::keyboardHidesSignupAndLink() {
    testsupport::Shell shell;
    Login login(shell);
    QVERIFY(login.item("signupButton")->isVisible() && login.item("policyLink")->isVisible());
    testsupport::tap(shell.window(), login.item("nameField"));
    QVERIFY(!login.item("signupButton")->isVisible());
    QVERIFY(!login.item("policyLink")->isVisible());
    testsupport::pressEnter(shell.window()); // on to the meeting ID: the keyboard stays up
    QVERIFY(!login.item("signupButton")->isVisible());
    testsupport::screenshot(shell.window(), "login-keyboard-phone-portrait");
    login.item("meetingId")->setFocus(false);
    testsupport::settle();
    QVERIFY(login.item("signupButton")->isVisible());
    QVERIFY(login.item("policyLink")->isVisible());
}

void TestLogin::joinWhileConnectedReplacesTheMeeting() {
    testsupport::LoopbackMediaServer server;
    testsupport::FakeWebApi api;
    api.settingsAnswer = server.settings();
    testsupport::Shell shell;
    Login login(shell);
    login.type("nameField", "Ann");
    login.type("meetingId", "4711");
    login.tap("joinButton");
    QTRY_COMPARE_WITH_TIMEOUT(shell.stack(0)->activeScreenName(), ScreenCatalogue::INFO, 10000);
    // leaving, as the info screen does: a new meeting connects in the background, a new login screen
    StreamViewerModelLocator::reset();
    shell.stack(0)->popAll();
    shell.stack(0)->pushView(ScreenCatalogue::LOGIN);
    testsupport::settle();
    QTRY_COMPARE_WITH_TIMEOUT(server.connectCount(), 2, 10000);
    QPointer<Meeting> background = StreamViewerModelLocator::existingInstance()->currentMeeting();
    QTRY_VERIFY(background->netConnection()->connected());
    Login again(shell);
    QCOMPARE(again.text("meetingId"), QString("Meeting ID"));
    again.type("nameField", "Ann");
    again.type("meetingId", "4711");
    again.tap("joinButton");
    QTRY_COMPARE_WITH_TIMEOUT(shell.stack(0)->activeScreenName(), ScreenCatalogue::INFO, 10000);
    QCOMPARE(server.connectCount(), 3);
    QVERIFY(StreamViewerModelLocator::existingInstance()->currentMeeting() != background.data());
}

void TestLogin::joinWhileAnOlderMeetingIsStillTryingReplacesIt() {
    // a meeting made for other settings keeps trying a server that does not answer
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 deadPort = closed.serverPort();
    closed.close();
    ParametersManager::setParamsFromQueryString(
        QString("rtmpUrl=127.0.0.1&directory=%2Fold&protocols=rtmp&ports=%1&connectionDelays=60000")
            .arg(deadPort));
    Meeting* older = StreamViewerModelLocator::getInstance()->currentMeeting();
    QVERIFY(!older->netConnection()->connected());
    testsupport::LoopbackMediaServer server;
    testsupport::FakeWebApi api;
    api.settingsAnswer = server.settings();
    testsupport::Shell shell;
    Login login(shell);
    login.type("nameField", "Ann");
    login.type("meetingId", "4711");
    login.tap("joinButton");
    QTRY_COMPARE_WITH_TIMEOUT(shell.stack(0)->activeScreenName(), ScreenCatalogue::INFO, 10000);
    QCOMPARE(server.connectCount(), 1);
    QVERIFY(CLoginView::meetingNeedsReset(nullptr) == false);
}

void TestLogin::lossAndRejoinAfterJoining() {
    platform::VirtualClock clock;
    testsupport::LoopbackMediaServer server;
    testsupport::FakeWebApi api;
    api.settingsAnswer = server.settings("showAudioListenButton=false");
    testsupport::Shell shell;
    clock.advance(1); // the splash's minimum time
    Login login(shell);
    login.type("nameField", "Ann");
    login.type("meetingId", "4711");
    login.tap("joinButton");
    QTRY_COMPARE_WITH_TIMEOUT(shell.stack(0)->activeScreenName(), ScreenCatalogue::INFO, 10000);
    BaseView* info = shell.screen(0);
    server.server.disconnectAll(QStringLiteral("test"));
    QTRY_VERIFY_WITH_TIMEOUT(info->alertPopup()->isOpen(), 10000);
    QVERIFY(!shell.tabs()->tabBarVisible());
    testsupport::screenshot(shell.window(), "login-joined-then-disconnected-phone-portrait");
    // the meeting walks its list again; the rejoin closes the notice
    for (int i = 0; i < 120 && info->alertPopup()->isOpen(); ++i) {
        clock.advance(500);
        testsupport::settle();
    }
    QVERIFY(!info->alertPopup()->isOpen());
    QVERIFY(shell.tabs()->tabBarVisible());
    QCOMPARE(server.connectCount(), 2);
}

void TestLogin::signupPopupMakesTheLookupOutcomeIrrelevant() {
    testsupport::useDevice("ipad");
    testsupport::Shell shell;
    Login login(shell);
    login.type("nameField", "Ann");
    login.item("nameField")->setFocus(false); // the keyboard goes, the sign-up button is back
    testsupport::settle();
    login.tap("signupButton");
    CSignupWrapperAlert* wrapper = login.view()->signupViewWrapper();
    QVERIFY(wrapper && wrapper->isOpen());
    QCOMPARE(shell.stack(0)->activeScreenName(), ScreenCatalogue::LOGIN); // the login screen stays below
    DataLoaderEvent failure(DataLoaderEvent::FAILURE_ID);
    failure.message = "ERROR|no";
    failure.dispatch();
    QVERIFY(!login.view()->warningPopup()->isOpen());
    DataLoaderEvent(DataLoaderEvent::SUCCESS).dispatch();
    QVERIFY(!StreamViewerModelLocator::existingInstance());
    QCOMPARE(EventBus::getInstance().subscriptionCount(ConnectionEvent::NET_CONNECTION_ESTABLISHED), 0);
}

void TestLogin::screenshots_data() {
    QTest::addColumn<QString>("device");
    QTest::addColumn<int>("orientation");
    QTest::newRow("phone-portrait") << "phone" << int(Orientation::Default);
    QTest::newRow("phone-landscape") << "phone" << int(Orientation::RotatedLeft);
    QTest::newRow("ipad-portrait") << "ipad" << int(Orientation::Default);
    QTest::newRow("ipad-landscape") << "ipad" << int(Orientation::RotatedRight);
    QTest::newRow("ipad-hd-portrait") << "ipad-hd" << int(Orientation::Default);
}

void TestLogin::screenshots() {
    QFETCH(QString, device);
    QFETCH(int, orientation);
    const QString tag = QTest::currentDataTag();
    testsupport::useDevice(device, Orientation(orientation));
    testsupport::FakeWebApi api;
    api.settingsAnswer = "errors=no";
    testsupport::Shell shell;
    Login login(shell);
    QCOMPARE(login.view()->state(), platform::DeviceInfo::isPortrait(Orientation(orientation))
                                        ? QString("portrait")
                                        : QString("landscape"));
    QCOMPARE(login.view()->joinButtonSkin(),
             device == "phone" ? QString("JoinButton") : QString("JoinButtonIPad"));
    testsupport::screenshot(shell.window(), "login-" + tag);
    login.tap("joinButton");
    testsupport::screenshot(shell.window(), "login-required-" + tag);
    login.type("nameField", "Ann Lee");
    login.type("meetingId", "4711");
    login.item("meetingId")->setFocus(false);
    login.tap("joinButton");
    CWarningPopup* wp = login.view()->warningPopup();
    QTRY_VERIFY_WITH_TIMEOUT(wp->isOpen(), 10000);
    QCOMPARE(wp->currentState(), login.view()->state());
    auto* container = testsupport::find(shell.window(), "container");
    if (device.startsWith("ipad")) {
        QCOMPARE(container->size(), QSizeF(415, 139));
    } else if (login.view()->state() == "portrait") {
        QCOMPARE(container->size(), QSizeF(544, 204));
    } else {
        QCOMPARE(container->size(), QSizeF(355, 268));
    }
    testsupport::screenshot(shell.window(), "login-warning-" + tag);
    ConnectionEvent(ConnectionEvent::NET_CONNECTION_LOST).dispatch();
    testsupport::screenshot(shell.window(), "login-disconnected-" + tag);
}

QTEST_MAIN(TestLogin)
#include "tst_login.moc"
