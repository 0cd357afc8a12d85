// The sign-up screen, on a phone in tab 0's stack and on a tablet in its pop-up over the login
// screen, driven with taps and keys against a web API on a loopback port: validation, the account
// request and its outcomes in the one-button alert, the ways back to the login screen, the groups of
// fields while the keyboard is up, and the display held in portrait on phones.

#include "EventLoop.h"
#include "FakeWebApi.h"
#include "ScreenHost.h"
#include "UiInput.h"

#include "ApplicationLife.h"
#include "Main.h"
#include "component/alert/CNativeAlert.h"
#include "component/alert/CWarningPopup.h"
#include "component/navigator/ScreenCatalogue.h"
#include "component/navigator/TabbedViewNavigator.h"
#include "component/navigator/ViewNavigator.h"
#include "control/EventBus.h"
#include "control/event/DataLoaderEvent.h"
#include "model/StreamViewerModelLocator.h"
#include "platform/Settings.h"
#include "views/login/CLoginView.h"
#include "views/signup/CSignupView.h"
#include "views/signup/CSignupWrapperAlert.h"

#include <QPointer>
#include <QQmlExtensionPlugin>
#include <QTcpServer>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(ParlivoPlugin)

using platform::Orientation;

namespace {

// The fields and buttons of the sign-up screen shown (on a tablet the login screen below has a
// sign-up button too).
struct Form {
    explicit Form(testsupport::Shell& shell, QQuickItem* screen)
        : shell(shell), w(shell.window()), screen(screen) {}
    QQuickItem* item(const QString& name) const {
        QQuickItem* i = testsupport::find(screen, name);
        return i ? i : testsupport::find(w, name);
    }
    QString text(const QString& name) const { return item(name)->property("text").toString(); }
    // types into a field, then Enter (which, on a phone, closes the keyboard)
    void enter(const QString& field, const QString& text) {
        testsupport::typeInto(w, item(field), text);
        testsupport::pressEnter(w);
    }
    void fillAll(const QString& email = "ann@example.com", const QString& p1 = "pw1",
                 const QString& p2 = "pw1") {
        enter("firstName", "Ann");
        enter("lastName", "Lee");
        enter("email", email);
        enter("password1", p1);
        enter("password2", p2); // Enter in the repeated password signs up
    }
    testsupport::Shell& shell;
    QQuickWindow* w;
    QPointer<QQuickItem> screen; // a screen that went away fails the test instead of crashing it
};

CSignupView* openFromLogin(testsupport::Shell& shell) {
    // on a phone the login screen leaves the stack (and is deleted) with the tap
    QPointer<CLoginView> login = shell.screenAs<CLoginView>(0);
    if (!login) return nullptr;
    testsupport::tap(shell.window(), testsupport::find(shell.window(), "signupButton"));
    if (login && login->signupViewWrapper()) return login->signupViewWrapper()->signupView();
    return shell.screenAs<CSignupView>(0);
}

} // namespace

class TestSignup : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { testsupport::initTestProgram(); }
    void init() { testsupport::resetState(); }
    void cleanup() { testsupport::resetState(); }

    void validation_data();
    void validation();
    void failureText_data();
    void failureText();
    void successText();

    void phoneReplacesTheLoginAndHoldsPortrait();
    void refusedInputShowsTheAlert_data();
    void refusedInputShowsTheAlert();
    void accountCreatedLeadsBackToLogin();
    void refusalShowsTheServiceText_data();
    void refusalShowsTheServiceText();
    void phoneShowsOneGroupWhileTyping();
    void tapAtOnceAfterTheGroupsReturn();
    void tabletPopup();
    void tabletTapOutsideCloses();
    void tabletSuccessClosesThePopup();
    void outcomesOfOtherRequestsAreIgnored();
    void screenshots_data();
    void screenshots();
};

void TestSignup::validation_data() {
    QTest::addColumn<QStringList>("input"); // first, last, email, password1, password2
    QTest::addColumn<QString>("message");
    QTest::newRow("all empty") << QStringList{"", "", "", "", ""} << "First Name is a required field.";
    QTest::newRow("first name shows its placeholder")
        << QStringList{"First Name", "Lee", "a@b.co", "x", "x"} << "First Name is a required field.";
    QTest::newRow("no last name") << QStringList{"Ann", "", "a@b.co", "x", "x"}
                                  << "Last Name is a required field.";
    QTest::newRow("only the names") << QStringList{"Ann", "Lee", "", "", ""} << "Email is a required field.";
    QTest::newRow("email shows its placeholder")
        << QStringList{"Ann", "Lee", "Email", "x", "x"} << "Email is a required field.";
    QTest::newRow("no dot after the at sign")
        << QStringList{"Ann", "Lee", "ann@example", "x", "x"} << "Email is not correctly formated.";
    QTest::newRow("different passwords")
        << QStringList{"Ann", "Lee", "ann@example.com", "one", "two"} << "Password fields do not match.";
    QTest::newRow("two placeholders never match")
        << QStringList{"Ann", "Lee", "ann@example.com", "Password", "Repeat Password"}
        << "Password fields do not match.";
    QTest::newRow("no length rule") << QStringList{"Ann", "Lee", "ann@example.com", "a", "a"} << "";
}

void TestSignup::validation() {
    QFETCH(QStringList, input);
    QFETCH(QString, message);
    const CSignupView::Input in{input[0], "First Name", input[1], "Last Name",
                                input[2], "Email",      input[3], input[4]};
    QCOMPARE(CSignupView::validate(in), message);
}

void TestSignup::failureText_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("refusal: the second field alone") << "ERROR|That e-mail address is taken.|17"
                                                     << "That e-mail address is taken.";
    QTest::newRow("two fields") << "ERROR|No."
                                << "No.";
    QTest::newRow("no bar: the whole message")
        << Main::INTERNET_CONNECTION_MESSAGE << Main::INTERNET_CONNECTION_MESSAGE;
    QTest::newRow("empty second field") << "ERROR|"
                                        << "";
}

void TestSignup::failureText() {
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(CSignupView::failureText(message), shown);
}

void TestSignup::successText() {
    QCOMPARE(CSignupView::successText("https://www.parlivo.example"),
             QString("Your Parlivo account has been created! Check your email or login to "
                     "www.parlivo.example to host a meeting."));
    QCOMPARE(CSignupView::successText("https://site.parlivo.example:8443/en/"),
             QString("Your Parlivo account has been created! Check your email or login to "
                     "site.parlivo.example to host a meeting."));
}

// ---- phones ----

void TestSignup::phoneReplacesTheLoginAndHoldsPortrait() {
    testsupport::Shell shell;
    ApplicationLife::instance().deviceTurned(Orientation::RotatedLeft);
    QCOMPARE(shell.screen(0)->state(), QString("landscape"));
    CSignupView* signup = openFromLogin(shell);
    QVERIFY(signup);
    QCOMPARE(shell.stack(0)->screenNames(), QStringList{"SignupView"});
    QCOMPARE(signup->title(), QString("Sign up"));
    QVERIFY(!shell.tabs()->tabBarVisible());
    QCOMPARE(testsupport::find(shell.window(), "actionBarTitle")->property("text").toString(),
             QString("Sign up"));
    // turned to portrait, and it stays there while the screen is shown
    QVERIFY(platform::DeviceInfo::isPortrait(platform::DeviceInfo::instance().orientation()));
    QVERIFY(!ApplicationLife::instance().autoOrients());
    ApplicationLife::instance().deviceTurned(Orientation::RotatedRight);
    QVERIFY(platform::DeviceInfo::isPortrait(platform::DeviceInfo::instance().orientation()));
    QCOMPARE(signup->state(), QString("portrait"));
    // back: a new login screen, and the display turns with the device again
    testsupport::tap(shell.window(), testsupport::find(shell.window(), "signupBackButton"));
    QCOMPARE(shell.stack(0)->screenNames(), QStringList{"LoginView"});
    QVERIFY(ApplicationLife::instance().autoOrients());
    QCOMPARE(platform::DeviceInfo::instance().orientation(), Orientation::RotatedRight);
    QCOMPARE(shell.screen(0)->state(), QString("landscape"));
}

void TestSignup::refusedInputShowsTheAlert_data() {
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("p2");
    QTest::addColumn<QString>("message");
    QTest::newRow("malformed address") << "ann@example"
                                       << "pw1"
                                       << "Email is not correctly formated.";
    QTest::newRow("passwords differ") << "ann@example.com"
                                      << "pw2"
                                      << "Password fields do not match.";
}

void TestSignup::refusedInputShowsTheAlert() {
    QFETCH(QString, email);
    QFETCH(QString, p2);
    QFETCH(QString, message);
    testsupport::FakeWebApi api;
    testsupport::Shell shell;
    CSignupView* signup = openFromLogin(shell);
    QVERIFY(signup);
    Form form(shell, signup);
    // nothing typed at all
    testsupport::tap(shell.window(), form.item("signupButton"));
    QVERIFY(signup->nativeAlert() && signup->nativeAlert()->isOpen());
    QCOMPARE(signup->nativeAlert()->message(), QString("First Name is a required field."));
    QCOMPARE(form.text("inputErrorField"), QString("First Name is a required field."));
    testsupport::tap(shell.window(), form.item("okButton"));
    QVERIFY(!signup->nativeAlert() || !signup->nativeAlert()->isOpen());
    form.fillAll(email, "pw1", p2);
    QVERIFY(signup->nativeAlert()->isOpen());
    QCOMPARE(testsupport::find(shell.window(), "alertLabel")->property("text").toString(), message);
    QCOMPARE(form.text("inputErrorField"), message);
    QVERIFY(!signup->showSpinner());
    testsupport::settle();
    QVERIFY(api.signupBodies.isEmpty()); // nothing sent
}

void TestSignup::accountCreatedLeadsBackToLogin() {
    testsupport::FakeWebApi api;
    api.signupAnswer = "OK|Welcome aboard|";
    testsupport::Shell shell;
    CSignupView* signup = openFromLogin(shell);
    QVERIFY(signup);
    Form form(shell, signup);
    api.hold(); // the spinner shows while the request is under way
    form.fillAll();
    // the passwords are masked as typed
    QCOMPARE(form.item("password1")->property("echoMode").toInt(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(api.heldCount(), 1, 10000);
    QVERIFY(signup->showSpinner());
    QVERIFY(form.item("busyIndicator")->isVisible());
    api.release();
    QTRY_VERIFY_WITH_TIMEOUT(signup->nativeAlert() && signup->nativeAlert()->isOpen(), 10000);
    QVERIFY(!signup->showSpinner());
    QCOMPARE(signup->nativeAlert()->message(),
             QString("Your Parlivo account has been created! Check your email or login to "
                     "www.parlivo.example to host a meeting."));
    QCOMPARE(api.signupBodies.size(), 1);
    const QByteArray body = api.signupBodies.first();
    QVERIFY2(body.contains("FirstName=Ann") && body.contains("LastName=Lee") &&
                 body.contains("Password=pw1") && body.contains("Email=ann%40example.com"),
             body.constData());
    testsupport::tap(shell.window(), form.item("okButton"));
    QCOMPARE(shell.stack(0)->screenNames(), QStringList{"LoginView"});
    QVERIFY(!StreamViewerModelLocator::existingInstance()); // not logged in, nothing joined
}

void TestSignup::refusalShowsTheServiceText_data() {
    QTest::addColumn<bool>("reachable");
    QTest::addColumn<QString>("shown");
    QTest::newRow("the service refuses") << true << "That e-mail address is already registered.";
    QTest::newRow("no service there") << false << Main::INTERNET_CONNECTION_MESSAGE;
}

void TestSignup::refusalShowsTheServiceText() {
    QFETCH(bool, reachable);
    QFETCH(QString, shown);
    testsupport::FakeWebApi api;
    api.signupAnswer = "ERROR|That e-mail address is already registered.|";
    if (!reachable) {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        platform::Settings::instance().setValue(platform::Settings::WebApiUrl,
                                                QString("http://127.0.0.1:%1").arg(closed.serverPort()));
        closed.close();
    }
    testsupport::Shell shell;
    CSignupView* signup = openFromLogin(shell);
    Form form(shell, signup);
    QObject later;
    int reachedLater = 0;
    for (const QString& t : {DataLoaderEvent::FAILURE_ID, DataLoaderEvent::FAILURE_OTHER})
        EventBus::getInstance().subscribe(
            t, &later, [&](AbstractCorvaniEvent&) { ++reachedLater; }, -1);
    form.fillAll();
    QTRY_VERIFY_WITH_TIMEOUT(signup->nativeAlert() && signup->nativeAlert()->isOpen(), 10000);
    QCOMPARE(signup->nativeAlert()->message(), shown);
    QVERIFY(!signup->showSpinner());
    QCOMPARE(reachedLater, 0); // the sign-up screen stops it
    testsupport::tap(shell.window(), form.item("okButton"));
    // the form keeps its input
    QCOMPARE(shell.stack(0)->activeScreenName(), ScreenCatalogue::SIGNUP);
    QCOMPARE(form.text("firstName"), QString("Ann"));
    QCOMPARE(form.text("email"), QString("ann@example.com"));
}

void TestSignup::phoneShowsOneGroupWhileTyping() {
    testsupport::Shell shell;
    CSignupView* signup = openFromLogin(shell);
    Form form(shell, signup);
    testsupport::tap(shell.window(), form.item("email"));
    QVERIFY(form.item("group2")->isVisible());
    QVERIFY(!form.item("group1")->isVisible());
    QVERIFY(!form.item("group3")->isVisible());
    QVERIFY(!form.item("signupButton")->isVisible());
    testsupport::screenshot(shell.window(), "signup-email-focused-phone-portrait");
    testsupport::pressEnter(shell.window()); // the focus is dropped, not moved: the keyboard closes
    QVERIFY(!form.item("password1")->hasActiveFocus());
    for (const char* g : {"group1", "group2", "group3", "signupButton"})
        QVERIFY2(form.item(g)->isVisible(), g);
    testsupport::tap(shell.window(), form.item("password2"));
    QCOMPARE(QList<bool>({signup->group1Visible(), signup->group2Visible(), signup->group3Visible()}),
             QList<bool>({false, false, true}));
}

// Enter in the last name shows every group again, which moves the cancel button down from the place
// of the e-mail field; a tap that comes at once, before the window has laid the groups out again,
// must reach the field shown there, not the button that is leaving.
void TestSignup::tapAtOnceAfterTheGroupsReturn() {
    testsupport::Shell shell;
    CSignupView* signup = openFromLogin(shell);
    QVERIFY(signup);
    Form form(shell, signup);
    testsupport::typeInto(shell.window(), form.item("lastName"), "Lee");
    QVERIFY(!signup->group2Visible());
    // as shown with only the names: the cancel button stands where the e-mail field comes back
    QVERIFY(testsupport::waitForLayout(shell.window()));
    const QRectF cancel =
        form.item("cancelButton")->mapRectToScene(form.item("cancelButton")->boundingRect());
    QQuickItem* email = form.item("email");
    QVERIFY(cancel.contains(email->mapToScene(QPointF(email->width() / 2, email->height() / 2))));
    QTest::keyClick(shell.window(), Qt::Key_Return); // no turn of the event loop before the tap
    QVERIFY(signup->group2Visible());
    testsupport::tap(shell.window(), form.item("email"));
    QVERIFY2(form.screen, "the tap reached the cancel button");
    QCOMPARE(shell.stack(0)->screenNames(), QStringList{"SignupView"});
    QVERIFY(form.item("email")->hasActiveFocus());
    QCOMPARE(QList<bool>({signup->group1Visible(), signup->group2Visible(), signup->group3Visible()}),
             QList<bool>({false, true, false}));
}

// ---- tablets ----

void TestSignup::tabletPopup() {
    testsupport::useDevice("ipad");
    testsupport::FakeWebApi api;
    testsupport::Shell shell;
    auto* login = shell.screenAs<CLoginView>(0);
    testsupport::typeInto(shell.window(), testsupport::find(shell.window(), "nameField"), "Ann");
    testsupport::find(shell.window(), "nameField")->setFocus(false);
    testsupport::settle();
    CSignupView* signup = openFromLogin(shell);
    QVERIFY(signup && signup->isAdded());
    QVERIFY(!signup->navigator());
    QVERIFY(!ApplicationLife::instance().autoOrients());
    Form form(shell, signup);
    // Enter moves through the fields on a tablet, and every group stays shown
    testsupport::typeInto(shell.window(), form.item("firstName"), "Ann");
    testsupport::pressEnter(shell.window());
    QVERIFY(form.item("lastName")->hasActiveFocus());
    QVERIFY(form.item("group3")->isVisible());
    testsupport::pressEnter(shell.window());
    QVERIFY(form.item("email")->hasActiveFocus());
    // the panel: 160 wider and 155 higher than the screen, its centre 20 below the pop-up's
    const QRectF panel = CSignupWrapperAlert::panelRect(QSizeF(768, 1024), QSizeF(320, 520));
    QCOMPARE(panel, QRectF(144, 194.5, 480, 675));
    auto* panelItem = testsupport::find(shell.window(), "signupPanel");
    QCOMPARE(panelItem->width(), signup->width() + 160);
    QCOMPARE(panelItem->y() + panelItem->height() / 2, login->signupViewWrapper()->height() / 2 + 20);
    // cancel: the pop-up closes over the login screen, which keeps what was typed
    QPointer<CSignupView> gone = signup;
    testsupport::tap(shell.window(), form.item("cancelButton"));
    QVERIFY(!login->signupViewWrapper()->isOpen());
    testsupport::settle();
    QVERIFY(!gone);
    QVERIFY(ApplicationLife::instance().autoOrients());
    QCOMPARE(shell.stack(0)->activeView(), login);
    QCOMPARE(testsupport::find(shell.window(), "nameField")->property("text").toString(), QString("Ann"));
    QVERIFY(api.signupBodies.isEmpty());
}

void TestSignup::tabletTapOutsideCloses() {
    testsupport::useDevice("ipad");
    testsupport::Shell shell;
    auto* login = shell.screenAs<CLoginView>(0);
    QVERIFY(openFromLogin(shell));
    CSignupWrapperAlert* first = login->signupViewWrapper();
    testsupport::tapAt(shell.window(),
                       QPointF(first->signupView()->mapToScene(QPointF(-40, 100)))); // on the panel's margin
    QVERIFY(!first->isOpen());
    // a new pop-up for each press
    QVERIFY(openFromLogin(shell));
    QVERIFY(login->signupViewWrapper() != first);
    testsupport::tapAt(shell.window(), QPointF(5, 5));
    QVERIFY(!login->signupViewWrapper()->isOpen());
}

void TestSignup::tabletSuccessClosesThePopup() {
    testsupport::useDevice("ipad");
    testsupport::FakeWebApi api;
    api.signupAnswer = "OK|made|";
    testsupport::Shell shell;
    auto* login = shell.screenAs<CLoginView>(0);
    CSignupView* signup = openFromLogin(shell);
    Form form(shell, signup);
    for (const auto& [field, text] :
         std::initializer_list<std::pair<const char*, const char*>>{{"firstName", "Ann"},
                                                                    {"lastName", "Lee"},
                                                                    {"email", "ann@example.com"},
                                                                    {"password1", "pw"},
                                                                    {"password2", "pw"}}) {
        testsupport::typeInto(shell.window(), form.item(field), text);
    }
    testsupport::pressEnter(shell.window());
    QTRY_VERIFY_WITH_TIMEOUT(signup->nativeAlert() && signup->nativeAlert()->isOpen(), 10000);
    testsupport::screenshot(shell.window(), "signup-created-ipad-portrait");
    testsupport::tap(shell.window(), testsupport::find(shell.window(), "okButton"));
    QVERIFY(!login->signupViewWrapper()->isOpen());
    QCOMPARE(shell.stack(0)->activeView(), login);
    QVERIFY(!login->warningPopup()->isOpen()); // the login screen ignored the outcome
    QVERIFY(!StreamViewerModelLocator::existingInstance());
}

void TestSignup::outcomesOfOtherRequestsAreIgnored() {
    testsupport::useDevice("ipad");
    testsupport::Shell shell;
    CSignupView* signup = openFromLogin(shell);
    QVERIFY(signup);
    // a lookup the login screen started before the pop-up opened answers now
    DataLoaderEvent(DataLoaderEvent::SUCCESS).dispatch();
    DataLoaderEvent failure(DataLoaderEvent::FAILURE_ID);
    failure.message = "errors=x";
    QVERIFY(failure.dispatch());
    QVERIFY(!failure.isImmediatePropagationStopped());
    QVERIFY(!signup->nativeAlert());
}

void TestSignup::screenshots_data() {
    QTest::addColumn<QString>("device");
    QTest::addColumn<int>("orientation");
    QTest::newRow("phone-portrait") << "phone" << int(Orientation::Default);
    QTest::newRow("phone-landscape-held-portrait") << "phone" << int(Orientation::RotatedLeft);
    QTest::newRow("ipad-portrait") << "ipad" << int(Orientation::Default);
    QTest::newRow("ipad-landscape") << "ipad" << int(Orientation::RotatedLeft);
}

void TestSignup::screenshots() {
    QFETCH(QString, device);
    QFETCH(int, orientation);
    const QString tag = QTest::currentDataTag();
    testsupport::useDevice(device);
    testsupport::Shell shell;
    ApplicationLife::instance().deviceTurned(Orientation(orientation));
    CSignupView* signup = openFromLogin(shell);
    QVERIFY(signup);
    QCOMPARE(signup->state(), device == "phone" || orientation == int(Orientation::Default)
                                  ? QString("portrait")
                                  : QString("landscape"));
    testsupport::screenshot(shell.window(), "signup-" + tag);
    testsupport::tap(shell.window(), testsupport::find(signup, "signupButton"));
    QVERIFY(signup->nativeAlert() && signup->nativeAlert()->isOpen());
    testsupport::screenshot(shell.window(), "signup-alert-" + tag);
}

QTEST_MAIN(TestSignup)
#include "tst_signup.moc"
