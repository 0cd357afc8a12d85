// The VoIP phone manager against the reference service's phone application: a call connects, what the
// microphone (a WAV file here) says reaches the service as Speex that ffmpeg decodes, "*8" answers the
// head count, and hang-up ends the call; the "hangup" itself reaches the service over every transport,
// from the manager and from the main model's microphone release, though the connection goes right after.
#include "PhoneApp.h"
#include "Service.h"
#include "ServiceConfig.h"
#include "media/Microphone.h"
#include "model/StreamViewerModelLocator.h"
#include "model/presentation/MainViewPresentationModel.h"
#include "platform/Browser.h"
#include "rtmp/client/MediaConnection.h"
#include "rtmp/transport/SocketLinger.h"
#include "utilities/ParametersManager.h"
#include "utilities/VoipMananger.h"
#include "utilities/logging/SimpleLogger.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using service::PhoneCallInfo;

class TestVoipService : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void callSpeakCountHangUp();
    void hangupReachesThePhone_data();
    void hangupReachesThePhone();

private:
    QTemporaryDir dir_;
    QString wav_;
};

void TestVoipService::initTestCase() {
    QVERIFY(dir_.isValid());
    wav_ = dir_.filePath("near.wav");
    // a spoken sentence, resampled to the microphone's 8 kHz mono
    const QString raw = dir_.filePath("speech.wav");
    QCOMPARE(QProcess::execute("espeak-ng", {"-w", raw, "Hello from the phone. One two three four five."}),
             0);
    QCOMPARE(QProcess::execute("sox", {raw, "-r", "8000", "-c", "1", "-b", "16", wav_}), 0);
    const QString script = qEnvironmentVariable("PARLIVO_SOURCE_DIR") + "/scripts/make-test-ca";
    QCOMPARE(QProcess::execute(script, {dir_.filePath("tls")}), 0);
    QList<QSslCertificate> cas;
    QVERIFY(rtmp::MediaConnection::loadCaFile(dir_.filePath("tls/ca.pem"), &cas));
    rtmp::MediaConnection::setDefaultCaCertificates(cas);
    platform::Browser::setOpener([](const QUrl&) { return true; });
}

void TestVoipService::cleanup() {
    // also after a failed row, so the next starts afresh
    StreamViewerModelLocator::destroy();
    VoipMananger::setMicrophoneFactory({});
    VoipMananger::resetForTests();
    rtmp::MediaConnection::setDefaultObjectEncoding(rtmp::AmfEncoding::Amf3);
    ParametersManager::resetForTests();
}

void TestVoipService::callSpeakCountHangUp() {
    const QString json = R"({
      "media": {"rtmpPort": 0, "rtmptPort": -1},
      "web": {"port": -1},
      "admin": {"port": -1, "token": "voip-test-token-0123456789"},
      "meetings": [{"directory": "/itest/room", "lookups": [{"id": "1"}], "userPin": "2468", "moderatorPin": "8642",
                    "settings": {"voipAccount": "1234#"}}]
    })";
    QStringList errors;
    auto config = service::ServiceConfig::parse(json.toUtf8(), dir_.path(), &errors);
    QVERIFY2(config, qPrintable(errors.join('\n')));
    service::Service service(*config);
    QString error;
    QVERIFY2(service.start(&error), qPrintable(error));

    ParametersManager::resetForTests();
    ParametersManager::params().insert(
        "voipConnectionURL",
        QStringLiteral("rtmp://127.0.0.1:%1/phone/itest/room").arg(service.ports().rtmp));
    ParametersManager::params().insert("voipAccount", "1234#");
    VoipMananger::setMicrophoneFactory([this]() {
        auto* mic = new media::Microphone();
        mic->setFileSource(wav_, media::Microphone::FilePacing::RealTime);
        return mic;
    });
    VoipMananger::resetForTests();
    auto* manager = dynamic_cast<VoipMananger*>(VoipMananger::getInstance());
    QVERIFY(manager);
    // the first manager switches the default object encoding to AMF0
    QCOMPARE(rtmp::MediaConnection::defaultObjectEncoding(), rtmp::AmfEncoding::Amf0);

    manager->makeCall("ignored", "", QVariantList{}); // connects first, then calls with voipAccount
    QTRY_VERIFY_WITH_TIMEOUT(!manager->attachedUUID().isEmpty(), 15000);
    auto call = [&]() -> PhoneCallInfo {
        for (const PhoneCallInfo& c : service.phone().calls())
            if (c.id == manager->attachedUUID()) return c;
        return {};
    };
    QVERIFY(call().active);
    QCOMPARE(call().meeting, QString("/itest/room"));

    // the microphone's audio arrives as Speex
    QTRY_VERIFY_WITH_TIMEOUT(call().audioMessages >= 50, 20000); // 50 frames = 1 s of speech
    QCOMPARE(call().audioFormat, 11);

    QVariantMap headCount;
    connect(manager->netConnection(), &rtmp::MediaConnection::callReceived, this,
            [&](const QString& method, const QVariantList& args) {
                if (method == "onStatus") headCount = args.value(0).toMap();
            });
    const qsizetype logged = SimpleLogger::messages.filter("onStatus = ").size();
    manager->countConferenceParticipants();
    QTRY_VERIFY_WITH_TIMEOUT(!headCount.isEmpty(), 10000);
    QCOMPARE(headCount.value("code").toString(), QString("Conference.HeadCount"));
    QCOMPARE(headCount.value("count").toInt(), 1);                             // the caller itself
    QCOMPARE(SimpleLogger::messages.filter("onStatus = ").size(), logged + 1); // reached the manager
    QVERIFY(call().dtmf.contains("*8"));

    const QString id = manager->attachedUUID();
    manager->hangup();
    QTRY_VERIFY_WITH_TIMEOUT(!call().active || call().id.isEmpty(), 10000);
    PhoneCallInfo ended;
    for (const PhoneCallInfo& c : service.phone().calls())
        if (c.id == id) ended = c;
    QVERIFY(!ended.active);

    // what was said decodes
    const QByteArray flv = service.phone().recording(id);
    QVERIFY(flv.size() > 1000);
    const QString path = dir_.filePath("said.flv");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(flv);
    f.close();
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-v", "error", "-i", path, "-f", "null", "-"});
    QVERIFY(ffmpeg.waitForFinished(30000));
    QCOMPARE(ffmpeg.exitCode(), 0);
    QVERIFY2(ffmpeg.readAllStandardError().trimmed().isEmpty(), "ffmpeg reported decode errors");

    VoipMananger::setMicrophoneFactory({});
    VoipMananger::resetForTests();
    rtmp::MediaConnection::setDefaultObjectEncoding(rtmp::AmfEncoding::Amf3);
}

void TestVoipService::hangupReachesThePhone_data() {
    QTest::addColumn<QString>("scheme");
    // "manager": VoipMananger::hangup(); "model": the main model's microphone release, which hangs up.
    QTest::addColumn<QString>("path");
    for (const char* scheme : {"rtmp", "rtmps", "rtmpt"})
        for (const char* path : {"manager", "model"})
            QTest::addRow("%s %s", scheme, path) << QString::fromLatin1(scheme) << QString::fromLatin1(path);
}

void TestVoipService::hangupReachesThePhone() {
    QFETCH(QString, scheme);
    QFETCH(QString, path);
    const QString json = R"({
      "media": {"rtmpPort": 0, "rtmpsPort": 0, "rtmptPort": 0,
                "tls": {"certificate": "tls/server.pem", "key": "tls/server.key"}},
      "web": {"port": -1},
      "admin": {"port": -1, "token": "voip-test-token-0123456789"},
      "meetings": [{"directory": "/itest/room", "lookups": [{"id": "1"}], "userPin": "2468", "moderatorPin": "8642",
                    "settings": {"voipAccount": "1234#"}}]
    })";
    QStringList errors;
    auto config = service::ServiceConfig::parse(json.toUtf8(), dir_.path(), &errors);
    QVERIFY2(config, qPrintable(errors.join('\n')));
    service::Service service(*config);
    QString error;
    QVERIFY2(service.start(&error), qPrintable(error));
    const int port = scheme == "rtmp"    ? service.ports().rtmp
                     : scheme == "rtmps" ? service.ports().rtmps
                                         : service.ports().rtmpt;

    ParametersManager::resetForTests();
    ParametersManager::params().insert(
        "voipConnectionURL", QStringLiteral("%1://127.0.0.1:%2/phone/itest/room").arg(scheme).arg(port));
    ParametersManager::params().insert("voipAccount", "1234#");
    VoipMananger::setMicrophoneFactory([this]() {
        auto* mic = new media::Microphone();
        mic->setFileSource(wav_, media::Microphone::FilePacing::RealTime);
        return mic;
    });
    VoipMananger::resetForTests();
    MainViewPresentationModel* model = nullptr;
    if (path == "model") {
        // The meeting itself only has to exist: its connection goes to the same service.
        ParametersManager::params().insert("rtmpUrl", "127.0.0.1");
        ParametersManager::params().insert("directory", "/itest/room");
        ParametersManager::params().insert("protocols", "rtmp");
        ParametersManager::params().insert("ports", QString::number(service.ports().rtmp));
        ParametersManager::params().insert("connectionDelays", "5000");
        ParametersManager::params().insert("attendeeName", "Ann");
        ParametersManager::params().insert("userPin", "2468");
        model = StreamViewerModelLocator::getMainViewPresentationModel();
        QVERIFY(model);
    }
    auto* manager = dynamic_cast<VoipMananger*>(VoipMananger::getInstance());
    QVERIFY(manager);

    if (model)
        model->attachSharedMicrophone();
    else
        manager->makeCall("ignored", "", QVariantList{});
    QTRY_VERIFY_WITH_TIMEOUT(!manager->attachedUUID().isEmpty(), 15000);
    const QString id = manager->attachedUUID();
    auto call = [&]() -> PhoneCallInfo {
        for (const PhoneCallInfo& c : service.phone().calls())
            if (c.id == id) return c;
        return {};
    };
    // speaking: the connection is busy with sound when the call ends
    QTRY_VERIFY_WITH_TIMEOUT(call().audioMessages >= 10, 20000);

    // From the event loop, as a tap would; the connection is closed and dropped at once.
    QMetaObject::invokeMethod(
        this,
        [&] {
            if (model)
                model->detachSharedMicrophone();
            else
                manager->hangup();
        },
        Qt::QueuedConnection);
    QTRY_VERIFY_WITH_TIMEOUT(!call().active, 15000);
    QCOMPARE(call().endReason, QString("hangup"));
    QVERIFY(SimpleLogger::messages.filter("Hangup called. Trying to disconnect").size() >= 1);
    // nothing is left behind once the service has seen the end
    QTRY_COMPARE_WITH_TIMEOUT(rtmp::SocketLinger::count(), 0, 10000);
}

QTEST_GUILESS_MAIN(TestVoipService)
#include "tst_voip_service.moc"
