// The parlivo-service executable as a child process: its ready line, a clean stop on SIGTERM and
// SIGINT, exit code 2 with a clear message for a bad configuration, no PIN or password in its log, and
// ffmpeg playing and decoding the built-in presenter's stream from it.

#include "interop_process.h"
#include "service_harness.h"

#include "rtmp/StatusCodes.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

using namespace harness;

namespace {

// The PINs of this test are unusual texts, so finding them in the log is a real finding.
constexpr char kUserPin[] = "upin-5f3a9c";
constexpr char kModeratorPin[] = "mpin-81be07";
constexpr char kDialInPin[] = "dpin-c0417e";

QByteArray processConfig() {
    return QStringLiteral(R"({
      "media": {"rtmpPort": 0, "rtmptPort": 0, "pingIntervalMs": 200},
      "web": {"port": 0},
      "admin": {"port": 0, "token": "%1"},
      "meetings": [
        {"directory": "/p/room", "lookups": [{"id": "1"}], "userPin": "%2", "moderatorPin": "%3",
         "presenter": {"flv": "%4/screen-h264.flv", "autoStart": true}},
        {"directory": "/p/open", "lookups": [{"id": "2"}], "moderatorPin": "%3",
         "presenter": {"flv": "%4/screen-flashsv2.flv"}}
      ]
    })")
        .arg(QLatin1String(kToken), QLatin1String(kUserPin), QLatin1String(kModeratorPin),
             QStringLiteral(PARLIVO_DEMO_MEDIA_DIR))
        .toUtf8();
}

} // namespace

// The service with its web API over TLS (as deployed), for the headless attendee.
QByteArray joinConfig() {
    return QStringLiteral(R"({
      "media": {"rtmpPort": 0, "rtmptPort": 0, "pingIntervalMs": 200},
      "web": {"port": 0, "tls": {"certificate": "%5/server.pem", "key": "%5/server.key"}},
      "admin": {"port": 0, "token": "%1"},
      "meetings": [
        {"directory": "/p/room", "lookups": [{"id": "1"}, {"id": "1-host", "role": "host"}],
         "userPin": "%2", "moderatorPin": "%3", "settings": {"dialInPin": "%6"},
         "presenter": {"flv": "%4/screen-h264.flv", "autoStart": true}}
      ]
    })")
        .arg(QLatin1String(kToken), QLatin1String(kUserPin), QLatin1String(kModeratorPin),
             QStringLiteral(PARLIVO_DEMO_MEDIA_DIR), QStringLiteral(PARLIVO_DEMO_TLS_DIR),
             QLatin1String(kDialInPin))
        .toUtf8();
}

class TestServiceProcess : public QObject {
    Q_OBJECT
private slots:
    void readyLineAndCleanStop_data();
    void readyLineAndCleanStop();
    void badConfiguration_data();
    void badConfiguration();
    void portInUse();
    void ffmpegDecodesThePresenter_data();
    void ffmpegDecodesThePresenter();
    void joinToolMasksPinsAndExitsCleanly_data();
    void joinToolMasksPinsAndExitsCleanly();

private:
    QString writeConfig(QTemporaryDir& dir, const QByteArray& json) {
        QFile f(dir.filePath("config.json"));
        if (!f.open(QIODevice::WriteOnly)) return {};
        f.write(json);
        return f.fileName();
    }
};

void TestServiceProcess::readyLineAndCleanStop_data() {
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGINT") << SIGINT;
}

void TestServiceProcess::readyLineAndCleanStop() {
    QFETCH(int, signal);
    QTemporaryDir dir;
    interop::ChildProcess child(QStringLiteral("parlivo-service"));
    qint64 startMs = 0;
    const QJsonObject ready = startServiceChild(child, writeConfig(dir, processConfig()), &startMs);
    QVERIFY2(!ready.isEmpty(), child.output().constData());
    qInfo() << "ready line after" << startMs << "ms:" << QJsonDocument(ready).toJson(QJsonDocument::Compact);
    QVERIFY(ready.value("rtmp").toInt() > 0);
    QVERIFY(ready.value("rtmpt").toInt() > 0);
    QVERIFY(ready.value("web").toInt() > 0);
    QVERIFY(ready.value("admin").toInt() > 0);
    QVERIFY(ready.value("rtmps").isNull());
    QCOMPARE(ready.value("pid").toInteger(), child.pid());

    // A host joins with both PINs and says something; a sign-up goes through the web API.
    TestClient host;
    QVERIFY(host.connectTo(QStringLiteral("rtmp://127.0.0.1:%1/p/room").arg(ready.value("rtmp").toInt()),
                           connectArgs("Hal", "host", kUserPin, kModeratorPin)));
    QVERIFY(host.waitFor("setClientId"));
    QVERIFY(host.waitFor("startDesktopStream"));
    QVERIFY(host.waitFor("onClientConnectivityCheck", 2));
    TestClient wrong;
    QVERIFY(!wrong.connectTo(QStringLiteral("rtmp://127.0.0.1:%1/p/room").arg(ready.value("rtmp").toInt()),
                             connectArgs("Eve", "host", kUserPin, "mpin-guess01")));
    QNetworkAccessManager nam;
    QNetworkRequest req(
        QUrl(QStringLiteral("http://127.0.0.1:%1/api/parlivo/externalsystem/index?API=CreateAccount")
                 .arg(ready.value("web").toInt())));
    req.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    QNetworkReply* reply = nam.post(req, "FirstName=A&LastName=B&Email=a%40b.org&Password=pw-7d21e4aa");
    QVERIFY(waitUntil([reply] { return reply->isFinished(); }));
    QVERIFY(reply->readAll().startsWith("OK|"));
    reply->deleteLater();

    ::kill(pid_t(child.pid()), signal);
    QVERIFY(child.waitForFinished(5000));
    QVERIFY(!child.crashed());
    QCOMPARE(child.exitCode(), 0);
    QVERIFY(waitUntil([&] { return host.hasStatus(rtmp::status::kConnectClosed); }));
    const QByteArray log = child.output();
    QVERIFY(log.contains("stopping on a signal"));
    QVERIFY(log.contains("service stopped"));
    for (const char* secret : {kUserPin, kModeratorPin, "mpin-guess01", "pw-7d21e4aa", kToken})
        QVERIFY2(!log.contains(secret), secret);
    // Log lines carry a time, a level and a category.
    QVERIFY(QRegularExpression(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3} info parlivo\.service)")
                .match(QString::fromUtf8(log))
                .hasMatch());
}

void TestServiceProcess::badConfiguration_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("mentions");
    QTest::newRow("no --config") << QStringList{} << QByteArray() << "--config FILE is required";
    QTest::newRow("missing file") << QStringList{"--config", "/nonexistent/parlivo.json"} << QByteArray()
                                  << "cannot read";
    QTest::newRow("not json") << QStringList{"--config", "@"} << QByteArray("{\"meetings\": [")
                              << "not valid JSON";
    QTest::newRow("errors with their path")
        << QStringList{"--config", "@"}
        << QByteArray(R"({"admin":{"token":"short"},"meetings":[{"directory":"x","lookups":[]}]})")
        << "meetings[0].directory";
    QTest::newRow("unknown option") << QStringList{"--frobnicate"} << QByteArray() << "frobnicate";
    QTest::newRow("pings as slow as the clients' loss limit")
        << QStringList{"--config", "@"}
        << QByteArray(R"({"media":{"pingIntervalMs":20000},"admin":{"token":"0123456789abcdef"},)"
                      R"("meetings":[{"directory":"/a","lookups":[{"id":"1"}],"moderatorPin":"9"}]})")
        << "media.pingIntervalMs: must be below 20000";
}

void TestServiceProcess::badConfiguration() {
    QFETCH(QStringList, args);
    QFETCH(QByteArray, json);
    QFETCH(QString, mentions);
    QTemporaryDir dir;
    if (!json.isEmpty()) args.replaceInStrings("@", writeConfig(dir, json));
    interop::ChildProcess child(QStringLiteral("parlivo-service"));
    QVERIFY(child.start(QStringLiteral(PARLIVO_SERVICE_EXE), args));
    QVERIFY(child.waitForFinished(5000));
    QCOMPARE(child.exitCode(), 2);
    QVERIFY2(child.output().contains(mentions.toUtf8()), child.output().constData());
    QVERIFY(!child.output().contains("\"event\":\"ready\""));
}

void TestServiceProcess::portInUse() {
    QTcpServer taken;
    QVERIFY(taken.listen(QHostAddress::LocalHost));
    QTemporaryDir dir;
    QByteArray json = processConfig();
    json.replace(R"("rtmpPort": 0)", QStringLiteral(R"("rtmpPort": %1)").arg(taken.serverPort()).toUtf8());
    interop::ChildProcess child(QStringLiteral("parlivo-service"));
    QVERIFY(child.start(QStringLiteral(PARLIVO_SERVICE_EXE), {"--config", writeConfig(dir, json)}));
    QVERIFY(child.waitForFinished(5000));
    QCOMPARE(child.exitCode(), 1);
    QVERIFY2(child.output().contains("cannot listen for rtmp"), child.output().constData());
}

void TestServiceProcess::ffmpegDecodesThePresenter_data() {
    QTest::addColumn<QString>("dir");
    QTest::addColumn<QStringList>("inputArgs");
    QTest::addColumn<QString>("codec");
    QTest::newRow("screen video v2, open meeting") << "/p/open" << QStringList{} << "flashsv2";
    QTest::newRow("h264, with the connect arguments")
        << "/p/room"
        << QStringList{"-rtmp_conn",
                       QStringLiteral("S:rtmp://x S:ffmpeg S:h S: S:participant S:%1").arg(kUserPin)}
        << "h264";
}

void TestServiceProcess::ffmpegDecodesThePresenter() {
    QFETCH(QString, dir);
    QFETCH(QStringList, inputArgs);
    QFETCH(QString, codec);
    const QString ffmpeg = interop::findProgram("ffmpeg");
    if (ffmpeg.isEmpty()) QSKIP("ffmpeg is not installed");
    QTemporaryDir tmp;
    interop::ChildProcess child(QStringLiteral("parlivo-service"));
    const QJsonObject ready = startServiceChild(child, writeConfig(tmp, processConfig()));
    QVERIFY2(!ready.isEmpty(), child.output().constData());
    const int rtmp = ready.value("rtmp").toInt();

    // The open meeting's presenter is started through the admin API.
    QNetworkAccessManager nam;
    QNetworkRequest req(
        QUrl(QStringLiteral("http://127.0.0.1:%1/admin/presenter/start").arg(ready.value("admin").toInt())));
    req.setRawHeader("Authorization", QByteArray("Bearer ") + kToken);
    req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    QNetworkReply* reply = nam.post(req, QByteArray(R"({"meeting": "/p/open"})"));
    QVERIFY(waitUntil([reply] { return reply->isFinished(); }));
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    reply->deleteLater();

    interop::ChildProcess player(QStringLiteral("ffmpeg"));
    QStringList args{"-nostdin", "-hide_banner"};
    args << inputArgs << "-i" << QStringLiteral("rtmp://127.0.0.1:%1%2/desktop").arg(rtmp).arg(dir) << "-t"
         << "2"
         << "-f"
         << "null"
         << "-";
    QVERIFY(player.start(ffmpeg, args));
    QVERIFY2(player.waitForFinished(30000), player.output().constData());
    const QByteArray out = player.output();
    QVERIFY2(player.exitCode() == 0, out.constData());
    QVERIFY2(out.contains(QStringLiteral("Video: %1").arg(codec).toUtf8()), out.constData());
    QVERIFY(out.contains("1280x800"));
    int frames = 0;
    auto it = QRegularExpression(R"(frame=\s*(\d+))").globalMatch(QString::fromUtf8(out));
    while (it.hasNext())
        frames = it.next().captured(1).toInt();
    // Two seconds at 5 frames a second.
    QVERIFY2(frames >= 8, out.right(400).constData());
    child.stop();
}

void TestServiceProcess::joinToolMasksPinsAndExitsCleanly_data() {
    QTest::addColumn<QString>("lookup");
    QTest::addColumn<bool>("interrupt"); // else it ends by itself after --seconds
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("masked"); // fields of the settings answer printed as ****
    QTest::newRow("participant, ends after its time")
        << "1" << false << 0 << QStringList{"userPin", "dialInPin"};
    QTest::newRow("host, ends after its time")
        << "1-host" << false << 0 << QStringList{"userPin", "moderatorPin", "dialInPin"};
    QTest::newRow("participant, interrupted") << "1" << true << 0 << QStringList{"userPin", "dialInPin"};
    QTest::newRow("unknown meeting") << "404" << false << 1 << QStringList{};
}

void TestServiceProcess::joinToolMasksPinsAndExitsCleanly() {
    QFETCH(QString, lookup);
    QFETCH(bool, interrupt);
    QFETCH(int, exitCode);
    QFETCH(QStringList, masked);
    QTemporaryDir dir;
    interop::ChildProcess service(QStringLiteral("parlivo-service"));
    const QJsonObject ready = startServiceChild(service, writeConfig(dir, joinConfig()));
    QVERIFY2(!ready.isEmpty(), service.output().constData());
    interop::ChildProcess join(QStringLiteral("parlivo-join"));
    QStringList args{"--web-api-url", QStringLiteral("https://localhost:%1").arg(ready.value("web").toInt()),
                     "--ca-file",     QStringLiteral(PARLIVO_DEMO_TLS_DIR "/ca.pem"),
                     "--name",        "Ann",
                     "--meeting",     lookup};
    if (!interrupt)
        args << "--seconds"
             << "2";
    QVERIFY2(join.start(QStringLiteral(PARLIVO_JOIN_EXE), args), qPrintable(join.error()));
    if (interrupt) {
        QVERIFY(waitUntil(
            [&] { return join.output().contains("NetConnectionEstablished") || !join.isRunning(); }, 20000));
        ::kill(pid_t(join.pid()), SIGINT);
    }
    QVERIFY2(join.waitForFinished(20000), join.output().constData());
    const QByteArray out = join.output();
    QVERIFY2(!join.crashed(), out.constData());
    QCOMPARE(join.exitCode(), exitCode);
    // Nothing Qt warns about on the way out, and no PIN in anything printed.
    QVERIFY2(!out.contains("invalid nullptr parameter"), out.constData());
    for (const char* pin : {kUserPin, kModeratorPin, kDialInPin})
        QVERIFY2(!out.contains(pin), out.constData());
    // The settings answer itself is printed, its PIN fields masked.
    for (const QString& field : masked)
        QVERIFY2(out.contains((field + "=****").toUtf8()),
                 qPrintable(field + " in " + QString::fromUtf8(out)));
    service.stop();
}

QTEST_GUILESS_MAIN(TestServiceProcess)
#include "tst_service_process.moc"
