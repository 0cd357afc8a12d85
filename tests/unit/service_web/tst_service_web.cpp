#include "AccountStore.h"
#include "ServiceConfig.h"
#include "WebApi.h"
#include "utilities/ParametersManager.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QtTest>

using namespace service;

namespace {

QByteArray meetingJson(const QString& extra = {}) {
    return QStringLiteral(R"({
      "admin": {"token": "0123456789abcdef0123"},
      "meetings": [{
        "directory": "/demo/room",
        "lookups": [{"id": "1234"}, {"id": "1234-host", "role": "host"}],
        "userPin": "1111", "moderatorPin": "9999",
        "settings": {"meetingName": "Weekly & review = 100%", "meetingTopic": "Caf\u00e9 \ud83d\ude00", "chatEnabled": true,
                     "conferenceAudioBufferTime": 0.1}
      }]%1
    })")
        .arg(extra)
        .toUtf8();
}

} // namespace

class TestServiceWeb : public QObject {
    Q_OBJECT
private slots:
    void configErrors_data();
    void configErrors();
    void pingIntervalBelowLossLimit_data();
    void pingIntervalBelowLossLimit();
    void settingsRoundTripThroughClientReader();
    void rolesDecidePins();
    void createAccount_data();
    void createAccount();
    void passwordsStoredOnlyAsHashes();
    void overHttpsWithTestCa();
};

void TestServiceWeb::configErrors_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("mentions");
    QTest::newRow("not json") << QByteArray("{") << "not valid JSON";
    QTest::newRow("no meetings") << QByteArray(R"({"admin":{"token":"0123456789abcdef"}})") << "meetings";
    QTest::newRow("bad directory")
        << QByteArray(
               R"({"admin":{"token":"0123456789abcdef"},"meetings":[{"directory":"room","lookups":[{"id":"1"}],"moderatorPin":"9"}]})")
        << "meetings[0].directory";
    QTest::newRow("duplicate lookup")
        << QByteArray(
               R"({"admin":{"token":"0123456789abcdef"},"meetings":[{"directory":"/a","lookups":[{"id":"1"},{"id":"1"}],"moderatorPin":"9"}]})")
        << "lookups[1].id";
    QTest::newRow("bad role")
        << QByteArray(
               R"({"admin":{"token":"0123456789abcdef"},"meetings":[{"directory":"/a","lookups":[{"id":"1","role":"king"}],"moderatorPin":"9"}]})")
        << "role";
    QTest::newRow("short token")
        << QByteArray(
               R"({"admin":{"token":"x"},"meetings":[{"directory":"/a","lookups":[{"id":"1"}],"moderatorPin":"9"}]})")
        << "admin.token";
    QTest::newRow("no moderator pin")
        << QByteArray(
               R"({"admin":{"token":"0123456789abcdef"},"meetings":[{"directory":"/a","lookups":[{"id":"1"}]}]})")
        << "moderatorPin";
    QTest::newRow("rtmps without tls")
        << QByteArray(
               R"({"media":{"rtmpsPort":0},"admin":{"token":"0123456789abcdef"},"meetings":[{"directory":"/a","lookups":[{"id":"1"}],"moderatorPin":"9"}]})")
        << "media.rtmpsPort";
    QTest::newRow("missing media file")
        << QByteArray(
               R"({"admin":{"token":"0123456789abcdef"},"meetings":[{"directory":"/a","lookups":[{"id":"1"}],"moderatorPin":"9","audio":{"flv":"nope.flv"}}]})")
        << "nope.flv";
    QTest::newRow("port out of range")
        << QByteArray(
               R"({"web":{"port":70000},"admin":{"token":"0123456789abcdef"},"meetings":[{"directory":"/a","lookups":[{"id":"1"}],"moderatorPin":"9"}]})")
        << "web.port";
    QTest::newRow("bandwidth figure of 0")
        << QByteArray(
               R"({"media":{"bandwidthKbps":0},"admin":{"token":"0123456789abcdef"},"meetings":[{"directory":"/a","lookups":[{"id":"1"}],"moderatorPin":"9"}]})")
        << "media.bandwidthKbps";
    // A lookup that hands out the presenter role into a meeting that does not grant it gives a client
    // whose share commands are all refused.
    QTest::newRow("presenter lookup, presenters not granted")
        << QByteArray(
               R"({"admin":{"token":"0123456789abcdef"},"meetings":[{"directory":"/a","lookups":[{"id":"1","role":"presenter"}],"moderatorPin":"9"}]})")
        << "meetings[0].lookups[0].role";
}

void TestServiceWeb::pingIntervalBelowLossLimit_data() {
    QTest::addColumn<int>("intervalMs");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("100") << 100 << true;
    QTest::newRow("10000") << 10000 << true;
    QTest::newRow("19999") << 19999 << true;
    // Clients count 20 s without a ping as a lost connection.
    QTest::newRow("20000") << 20000 << false;
    QTest::newRow("20001") << 20001 << false;
    QTest::newRow("600000") << 600000 << false;
}

void TestServiceWeb::pingIntervalBelowLossLimit() {
    QFETCH(int, intervalMs);
    QFETCH(bool, accepted);
    const QByteArray json =
        QStringLiteral(R"({"media":{"pingIntervalMs":%1},"admin":{"token":"0123456789abcdef"},)"
                       R"("meetings":[{"directory":"/a","lookups":[{"id":"1"}],"moderatorPin":"9"}]})")
            .arg(intervalMs)
            .toUtf8();
    QStringList errors;
    const auto config = ServiceConfig::parse(json, QDir::tempPath(), &errors);
    QCOMPARE(bool(config), accepted);
    if (accepted) {
        QCOMPARE(config->pingIntervalMs, intervalMs);
        return;
    }
    const QString text = errors.join('\n');
    QVERIFY2(text.contains("media.pingIntervalMs") && text.contains("20000"), qPrintable(text));
}

void TestServiceWeb::configErrors() {
    QFETCH(QByteArray, json);
    QFETCH(QString, mentions);
    QStringList errors;
    QVERIFY(!ServiceConfig::parse(json, QDir::tempPath(), &errors));
    QVERIFY2(errors.join('\n').contains(mentions), qPrintable(errors.join('\n')));
}

void TestServiceWeb::settingsRoundTripThroughClientReader() {
    QStringList errors;
    auto config = ServiceConfig::parse(meetingJson(), QDir::tempPath(), &errors);
    QVERIFY2(config, qPrintable(errors.join('\n')));
    QTemporaryDir dir;
    AccountStore accounts(dir.filePath("a.json"));
    WebLog log(10);
    WebApi api(*config, accounts, log, [](const MeetingConfig&) {
        return QMap<QString, QString>{{"rtmpUrl", "127.0.0.1"}, {"ports", "1935,80"}};
    });
    const auto answer = api.settingsFor("1234");
    QVERIFY(answer);
    QVERIFY(!api.settingsFor("12345"));
    QVERIFY(!api.settingsFor(""));

    ParametersManager::resetForTests();
    ParametersManager::setParamsFromQueryString(*answer);
    QCOMPARE(ParametersManager::getString(ParameterEnum::meetingName), QString("Weekly & review = 100%"));
    QCOMPARE(ParametersManager::getString(ParameterEnum::meetingTopic),
             QString::fromUtf8("Caf\u00e9 \xF0\x9F\x98\x80"));
    QCOMPARE(ParametersManager::getString(ParameterEnum::directory), QString("/demo/room"));
    QCOMPARE(ParametersManager::getString(ParameterEnum::rtmpUrl), QString("127.0.0.1"));
    QCOMPARE(*ParametersManager::getArray(ParameterEnum::ports), (QStringList{"1935", "80"}));
    QVERIFY(ParametersManager::getBoolean(ParameterEnum::chatEnabled));
    QCOMPARE(ParametersManager::getNumber(ParameterEnum::conferenceAudioBufferTime), 0.1);
}

void TestServiceWeb::rolesDecidePins() {
    auto config = ServiceConfig::parse(meetingJson(), QDir::tempPath(), nullptr);
    QVERIFY(config);
    QTemporaryDir dir;
    AccountStore accounts(dir.filePath("a.json"));
    WebLog log(10);
    WebApi api(*config, accounts, log, {});
    const QString attendee = *api.settingsFor("1234");
    const QString host = *api.settingsFor("1234-host");
    QVERIFY(attendee.contains("userPin=1111"));
    QVERIFY(attendee.contains("meetingMode=participant"));
    QVERIFY(!attendee.contains("moderatorPin"));
    QVERIFY(host.contains("moderatorPin=9999"));
    QVERIFY(host.contains("meetingMode=host"));
}

void TestServiceWeb::createAccount_data() {
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("answerStart");
    const QString ok = "FirstName=Ann&LastName=Lee&Email=ann%40example.com&Username=ann%40example.com&"
                       "Password=s3cret%2B%26&iid=54";
    QTest::newRow("ok") << ok << "OK|";
    QTest::newRow("bad email") << "FirstName=Ann&LastName=Lee&Email=ann&Password=secret1"
                               << "ERROR|";
    QTest::newRow("short password") << "FirstName=Ann&LastName=Lee&Email=b%40example.com&Password=123"
                                    << "ERROR|";
    QTest::newRow("no name") << "FirstName=&LastName=Lee&Email=c%40example.com&Password=secret1"
                             << "ERROR|";
    QTest::newRow("user name differs")
        << "FirstName=A&LastName=L&Email=d%40example.com&Username=x%40example.com&Password=secret1"
        << "ERROR|";
}

void TestServiceWeb::createAccount() {
    QFETCH(QString, body);
    QFETCH(QString, answerStart);
    auto config = ServiceConfig::parse(meetingJson(), QDir::tempPath(), nullptr);
    QTemporaryDir dir;
    AccountStore accounts(dir.filePath("a.json"));
    WebLog log(10);
    WebApi api(*config, accounts, log, {});
    const QString answer = api.createAccount(parseFormBody(body.toUtf8()));
    QVERIFY2(answer.startsWith(answerStart), qPrintable(answer));
    QVERIFY(answer.section('|', 1).size() > 0);
    if (answerStart == "OK|") {
        // the same e-mail again, in other letter case, is refused
        const QString again = api.createAccount(parseFormBody(body.replace("ann%40", "ANN%40").toUtf8()));
        QVERIFY2(again.startsWith("ERROR|"), qPrintable(again));
        QCOMPARE(accounts.accounts().size(), 1);
    } else {
        QCOMPARE(accounts.accounts().size(), 0);
    }
}

void TestServiceWeb::passwordsStoredOnlyAsHashes() {
    QTemporaryDir dir;
    const QString path = dir.filePath("accounts.json");
    {
        AccountStore store(path);
        QString reason;
        QVERIFY(store.create("Ann", "Lee", "ann@example.com", "Pa55word!", &reason));
    }
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    QVERIFY(!bytes.contains("Pa55word"));
    QVERIFY(bytes.contains("ann@example.com"));
    AccountStore reloaded(path);
    QVERIFY(reloaded.load());
    QVERIFY(reloaded.verify("ann@example.com", "Pa55word!"));
    QVERIFY(!reloaded.verify("ann@example.com", "Pa55word"));
    QVERIFY(!reloaded.verify("bob@example.com", "Pa55word!"));
}

void TestServiceWeb::overHttpsWithTestCa() {
    QTemporaryDir dir;
    const QString script = qEnvironmentVariable("PARLIVO_SOURCE_DIR") + "/scripts/make-test-ca";
    QCOMPARE(QProcess::execute(script, {dir.path()}), 0);
    const QString extra = QStringLiteral(R"(, "web": {"tls": {"certificate": "%1", "key": "%2"}})")
                              .arg(dir.filePath("server.pem"), dir.filePath("server.key"));
    QStringList errors;
    auto config = ServiceConfig::parse(meetingJson(extra), dir.path(), &errors);
    QVERIFY2(config, qPrintable(errors.join('\n')));
    AccountStore accounts(dir.filePath("a.json"));
    WebLog log(2);
    WebApi api(*config, accounts, log, {});
    QString error;
    const quint16 port = api.listen(&error);
    QVERIFY2(port, qPrintable(error));

    QNetworkAccessManager nam;
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.addCaCertificates(dir.filePath("ca.pem"));
    auto get = [&](const QString& pathAndQuery, bool trust = true) {
        QNetworkRequest req(QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(port).arg(pathAndQuery)));
        if (trust) req.setSslConfiguration(ssl);
        QNetworkReply* reply = nam.get(req);
        QSignalSpy done(reply, &QNetworkReply::finished);
        if (!reply->isFinished()) done.wait(10000);
        reply->deleteLater();
        return std::make_pair(reply->error(), reply->readAll());
    };
    auto [err, body] = get("/api/parlivo/get_settings?id=1234");
    QCOMPARE(err, QNetworkReply::NoError);
    QVERIFY(body.contains("directory=%2Fdemo%2Froom"));
    std::tie(err, body) = get("/api/parlivo/get_settings?id=nope");
    QVERIFY(body.contains("Error"));

    for (int i = 0; i < 3; ++i) {
        std::tie(err, body) = get(
            QStringLiteral("/meeting/log_state?email=a%40b.c&directory=%2Fd&event=e%1&caller=-NA-").arg(i));
        QCOMPARE(err, QNetworkReply::NoError);
    }
    QCOMPARE(log.total(), 3);
    QCOMPARE(int(log.lines().size()), 2); // bounded ring keeps the newest
    QCOMPARE(log.lines().back().event, QString("e2"));
    QCOMPARE(log.lines().back().email, QString("a@b.c"));

    QNetworkRequest post(QUrl(
        QStringLiteral("https://127.0.0.1:%1/api/parlivo/externalsystem/index?API=CreateAccount").arg(port)));
    post.setSslConfiguration(ssl);
    post.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    QNetworkReply* reply = nam.post(
        post,
        "FirstName=Ann&LastName=Lee&Email=ann%40example.com&Username=ann%40example.com&Password=secret%2B1");
    QSignalSpy done(reply, &QNetworkReply::finished);
    QVERIFY(done.wait(10000));
    QVERIFY(reply->readAll().startsWith("OK|"));
    QVERIFY(accounts.verify("ann@example.com", "secret+1"));
    reply->deleteLater();

    // an untrusted chain is refused: verification is never switched off
    QNetworkAccessManager fresh;
    QNetworkReply* untrusted = fresh.get(QNetworkRequest(
        QUrl(QStringLiteral("https://127.0.0.1:%1/api/parlivo/get_settings?id=1234").arg(port))));
    QSignalSpy untrustedDone(untrusted, &QNetworkReply::finished);
    QVERIFY(untrustedDone.wait(10000));
    QCOMPARE(untrusted->error(), QNetworkReply::SslHandshakeFailedError);
    QVERIFY(untrusted->readAll().isEmpty());
    untrusted->deleteLater();
}

QTEST_GUILESS_MAIN(TestServiceWeb)
#include "tst_service_web.moc"
