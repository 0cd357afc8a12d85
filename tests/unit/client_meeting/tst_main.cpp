#include "FakeWebApi.h"
#include "Main.h"
#include "control/EventBus.h"
#include "control/event/DataLoaderEvent.h"
#include "platform/DeviceInfo.h"
#include "platform/Settings.h"
#include "platform/VirtualClock.h"
#include "utilities/ParametersManager.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest>

namespace {

using testsupport::FakeWebApi;

// The DataLoaderEvents that arrive, with the value of rtmpUrl at the moment each listener ran.
class Outcomes : public QObject {
public:
    Outcomes() {
        for (const QString& t :
             {DataLoaderEvent::SUCCESS, DataLoaderEvent::FAILURE_ID, DataLoaderEvent::FAILURE_OTHER})
            EventBus::getInstance().subscribe(t, this, [this](AbstractCorvaniEvent& e) {
                auto& d = static_cast<DataLoaderEvent&>(e);
                seen << e.type().section('.', -1) + "|" + d.message;
                rtmpUrlSeen << ParametersManager::getString(ParameterEnum::rtmpUrl);
            });
    }
    bool waitOne() {
        return QTest::qWaitFor([this] { return !seen.isEmpty(); }, 10000);
    }
    QStringList seen;
    QStringList rtmpUrlSeen;
};

} // namespace

class TestMain : public QObject {
    Q_OBJECT
private slots:
    void validateEmail_data();
    void validateEmail();
    void meetingIdIsOneQueryValue_data();
    void meetingIdIsOneQueryValue();
    void settingsLookup_data();
    void settingsLookup();
    void lookupTransportFailure();
    void signup_data();
    void signup();
    void signupIdleTimeout();
    void densityHelpers_data();
    void densityHelpers();
};

void TestMain::validateEmail_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::newRow("one char local, two letter end") << "a@b.co" << true;
    QTest::newRow("dots in local, two domain parts, four letters") << "ann.lee_x@mail.example.info" << true;
    QTest::newRow("hyphen in domain") << "a-b@my-host.org" << true;
    QTest::newRow("begins with dot") << ".ann@example.com" << false;
    QTest::newRow("last part one letter") << "ann@example.c" << false;
    QTest::newRow("last part six letters") << "ann@example.abcdef" << false;
    QTest::newRow("last part five letters") << "ann@example.abcde" << false;
    QTest::newRow("no dot after at") << "ann@example" << false;
    QTest::newRow("contains a space") << "ann lee@example.com" << false;
    QTest::newRow("trailing newline") << "ann@example.com\n" << false;
    QTest::newRow("leading space") << " ann@example.com" << false;
    QTest::newRow("digits in last part") << "ann@example.c0m" << false;
    QTest::newRow("two ats") << "a@b@example.com" << false;
    QTest::newRow("non-ascii letter") << QString::fromUtf8("ä@example.com") << false;
    QTest::newRow("empty") << "" << false;
}

void TestMain::validateEmail() {
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QCOMPARE(Main::validateEmail(text), valid);
}

void TestMain::meetingIdIsOneQueryValue_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("query");
    QTest::newRow("plain") << "1234"
                           << "id=1234";
    QTest::newRow("ampersand cannot add a key") << "1&id=2"
                                                << "id=1%26id%3D2";
    QTest::newRow("hash cannot cut the address") << "#x"
                                                 << "id=%23x";
    QTest::newRow("blank and plus") << "a b+c"
                                    << "id=a%20b%2Bc";
    QTest::newRow("non-ascii") << QString::fromUtf8("é") << "id=%C3%A9";
}

void TestMain::meetingIdIsOneQueryValue() {
    QFETCH(QString, id);
    QFETCH(QString, query);
    FakeWebApi api;
    const QUrl url = Main::settingsUrl(id);
    QCOMPARE(url.path(), QString("/api/parlivo/get_settings"));
    QCOMPARE(url.query(QUrl::FullyEncoded), query);
    Outcomes outcomes;
    api.answerAll("rtmpUrl=x");
    Main::getInstance()->loadMeetingInfo(id);
    QVERIFY(outcomes.waitOne());
    QCOMPARE(api.settingsQueries, QStringList{query}); // what reached the server
}

void TestMain::settingsLookup_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QString>("rtmpUrlInListener");
    QTest::newRow("success merged before listeners")
        << QByteArray("rtmpUrl=media1&directory=%2Fd") << "Success"
        << "media1";
    QTest::newRow("Error fails") << QByteArray("Error: no such meeting") << "FailureId"
                                 << "old";
    QTest::newRow("errors fails") << QByteArray("rtmpUrl=host&errors=1") << "FailureId"
                                  << "old";
    QTest::newRow("capital ERROR succeeds") << QByteArray("rtmpUrl=caps&note=ERROR") << "Success"
                                            << "caps";
}

void TestMain::settingsLookup() {
    QFETCH(QByteArray, answer);
    QFETCH(QString, outcome);
    QFETCH(QString, rtmpUrlInListener);
    FakeWebApi api;
    api.answerAll(answer);
    ParametersManager::resetForTests();
    ParametersManager::params().insert("rtmpUrl", "old");
    Outcomes outcomes;
    Main::getInstance()->loadMeetingInfo("1234");
    QVERIFY(outcomes.waitOne());
    QTRY_COMPARE_WITH_TIMEOUT(outcomes.seen.size(), 1, 200); // exactly one event
    const QString expectedType =
        (outcome == "Success" ? DataLoaderEvent::SUCCESS : DataLoaderEvent::FAILURE_ID).section('.', -1);
    QCOMPARE(outcomes.seen.first(), expectedType + "|" + QString::fromUtf8(answer));
    QCOMPARE(outcomes.rtmpUrlSeen.first(), rtmpUrlInListener);
    QCOMPARE(ParametersManager::getString(ParameterEnum::rtmpUrl), rtmpUrlInListener);
}

void TestMain::lookupTransportFailure() {
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close(); // nothing listens there now
    platform::Settings::instance().setValue(platform::Settings::WebApiUrl,
                                            QStringLiteral("http://127.0.0.1:%1").arg(port));
    Outcomes outcomes;
    Main::getInstance()->loadMeetingInfo("1234");
    QVERIFY(outcomes.waitOne());
    QCOMPARE(outcomes.seen.first().section('|', 1), Main::INTERNET_CONNECTION_MESSAGE);
    QVERIFY(outcomes.seen.first().startsWith(DataLoaderEvent::FAILURE_ID.section('.', -1)));
}

void TestMain::signup_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("success");
    QTest::addColumn<QString>("message");
    QTest::newRow("ok") << QByteArray("OK|Welcome") << true << "Welcome";
    QTest::newRow("ok without bar") << QByteArray("OK") << true << "";
    QTest::newRow("error keeps whole text")
        << QByteArray("ERROR|Email already in use") << false << "ERROR|Email already in use";
}

void TestMain::signup() {
    QFETCH(QByteArray, answer);
    QFETCH(bool, success);
    QFETCH(QString, message);
    FakeWebApi api;
    api.answerAll(answer);
    Outcomes outcomes;
    Main::getInstance()->signupUser("Ann", "Lee & Co", "ann@example.com", "p&ss=w rd");
    QVERIFY(outcomes.waitOne());
    QCOMPARE(outcomes.seen.first().section('|', 1), message);
    QCOMPARE(outcomes.seen.first().section('|', 0, 0) == DataLoaderEvent::SUCCESS.section('.', -1), success);
    QCOMPARE(api.signupQueries, QStringList{"API=CreateAccount"});
    QVERIFY(api.settingsQueries.isEmpty());
    QUrlQuery form(QString::fromUtf8(api.signupBodies.first()));
    QCOMPARE(form.queryItemValue("Password", QUrl::FullyDecoded), QString("p&ss=w rd"));
    QCOMPARE(form.queryItemValue("LastName", QUrl::FullyDecoded), QString("Lee & Co"));
    QCOMPARE(form.queryItemValue("Username"), form.queryItemValue("Email"));
    QCOMPARE(form.queryItemValue("iid"), QString("54"));
    QCOMPARE(form.queryItemValue("gid"), QString("49"));
    QCOMPARE(form.queryItemValue("AdCode"), QString("iOS"));
    QCOMPARE(form.queryItemValue("SendMessage"), QString("1"));
    QCOMPARE(form.queryItemValue("Submit"), QString("Submit"));
}

void TestMain::signupIdleTimeout() {
    // a server that accepts and never answers
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    QList<QTcpSocket*> held;
    connect(&silent, &QTcpServer::newConnection, [&] { held << silent.nextPendingConnection(); });
    platform::Settings::instance().setValue(platform::Settings::WebApiUrl,
                                            QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort()));
    Outcomes outcomes;
    platform::VirtualClock clock;
    Main::getInstance()->signupUser("Ann", "Lee", "ann@example.com", "secret");
    QVERIFY(QTest::qWaitFor([&] { return !held.isEmpty() && held.first()->bytesAvailable() > 0; }, 10000));
    clock.advance(Main::kSignupIdleTimeoutMs - 1);
    QCoreApplication::processEvents();
    QVERIFY(outcomes.seen.isEmpty()); // not given up yet
    clock.advance(1);
    QVERIFY(outcomes.waitOne());
    QCOMPARE(outcomes.seen.first().section('|', 1), Main::INTERNET_CONNECTION_MESSAGE);
    qDeleteAll(held);
}

void TestMain::densityHelpers_data() {
    QTest::addColumn<QString>("profile");
    QTest::addColumn<double>("converted100");
    QTest::addColumn<bool>("ipad");
    QTest::addColumn<bool>("pad3");
    QTest::addColumn<bool>("android");
    QTest::newRow("ipad 132 -> 160") << "ipad" << 50.0 << true << false << false;
    QTest::newRow("android 240") << "android" << 75.0 << false << false << true;
    // 264 dpi at a pixel ratio of 2: laid out in logical units of 132 dpi, the 160 class
    QTest::newRow("ipad-hd 264 at ratio 2 -> 160") << "ipad-hd" << 50.0 << true << true << false;
    QTest::newRow("phone 326 -> 320") << "phone" << 100.0 << false << false << false;
}

void TestMain::densityHelpers() {
    QFETCH(QString, profile);
    QFETCH(double, converted100);
    QFETCH(bool, ipad);
    QFETCH(bool, pad3);
    QFETCH(bool, android);
    QVERIFY(platform::DeviceInfo::instance().configure({"--device=" + profile}));
    Main* m = Main::getInstance();
    QCOMPARE(m->convertToApplicationDPI(100), converted100);
    QCOMPARE(m->isiPad(), ipad);
    QCOMPARE(m->isPad3(), pad3);
    QVERIFY(!m->isPad3() || m->isiPad());
    QCOMPARE(m->isAndroid(), android);
    QVERIFY(m->isPortraitView());
    platform::DeviceInfo::instance().setOrientation(platform::Orientation::RotatedRight);
    QVERIFY(!m->isPortraitView());
    QVERIFY(m->getStageWidth() > m->getStageHeight());
    platform::DeviceInfo::instance().setOrientation(platform::Orientation::Default);
}

QTEST_MAIN(TestMain)
#include "tst_main.moc"
