// The meeting core against the reference service on loopback: lookup over HTTPS, the walk, rejoins,
// the liveness watch, the participant list and both object encodings; what a user says or asks for just
// before leaving (a chat line, ending the meeting) reaches the service over every transport.
#include "Main.h"
#include "MeetingRoom.h"
#include "Service.h"
#include "ServiceConfig.h"
#include "control/EventBus.h"
#include "control/event/ConnectionEvent.h"
#include "control/event/DataLoaderEvent.h"
#include "model/StreamViewerModelLocator.h"
#include "model/domain/Meeting.h"
#include "model/presentation/ChatViewPresentationModel.h"
#include "model/presentation/MainViewPresentationModel.h"
#include "net/NetConnectionClient.h"
#include "platform/Browser.h"
#include "platform/Settings.h"
#include "platform/VirtualClock.h"
#include "rtmp/client/MediaConnection.h"
#include "utilities/ParametersManager.h"

#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

using service::MeetingRoom;
using service::Service;

namespace {

quint16 freePort() {
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

class Counter : public QObject {
public:
    Counter() {
        for (const QString& t :
             {ConnectionEvent::NET_CONNECTION_ESTABLISHED, ConnectionEvent::NET_CONNECTION_LOST,
              ConnectionEvent::NET_CONNECTION_FOUND, DataLoaderEvent::SUCCESS, DataLoaderEvent::FAILURE_ID})
            EventBus::getInstance().subscribe(
                t, this, [this](AbstractCorvaniEvent& e) { ++counts[e.type().section('.', -1)]; });
    }
    int operator[](const QString& name) const { return counts.value(name); }
    QHash<QString, int> counts;
};

} // namespace

class TestMeetingService : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void joinOverRtmpAndFollowParticipants();
    void fallsBackToRtmptWhenOnlyItListens();
    void rejoinsAfterDropAndListenerRestart();
    void lostBySilenceThenFound();
    void firstMeetingAmf3ThenAmf0();
    void fullMeetingShowsItsPageOnce();
    void lastWordsBeforeLeavingArrive_data();
    void lastWordsBeforeLeavingArrive();

private:
    std::unique_ptr<Service> startService(const QString& settingsJson, int rtmpPort = 0, int rtmptPort = 0,
                                          const QString& meetingExtra = {}, int rtmpsPort = -1);
    // Moves virtual time in small steps and lets the sockets work, until `done` or `ms` pass.
    bool pump(const std::function<bool()>& done, qint64 ms = 30000, qint64 step = 100);
    MeetingRoom* room() { return service_->room("/itest/room"); }
    QString firstClientId() { return room()->clients().value(0).clientId; }
    void lookUpAndJoin(const QString& id);

    QTemporaryDir dir_;
    std::unique_ptr<platform::VirtualClock> clock_;
    std::unique_ptr<Service> service_;
};

void TestMeetingService::initTestCase() {
    QVERIFY(dir_.isValid());
    const QString script = qEnvironmentVariable("PARLIVO_SOURCE_DIR") + "/scripts/make-test-ca";
    QCOMPARE(QProcess::execute(script, {dir_.filePath("tls")}), 0);
    platform::Settings::instance().setValue(platform::Settings::CaFile, dir_.filePath("tls/ca.pem"));
    platform::Browser::setOpener([](const QUrl&) { return true; });
    QList<QSslCertificate> cas;
    QVERIFY(rtmp::MediaConnection::loadCaFile(dir_.filePath("tls/ca.pem"), &cas));
    rtmp::MediaConnection::setDefaultCaCertificates(cas);
}

void TestMeetingService::cleanup() {
    StreamViewerModelLocator::destroy();
    rtmp::MediaConnection::setDefaultObjectEncoding(rtmp::AmfEncoding::Amf3);
    service_.reset();
    clock_.reset();
    ParametersManager::resetForTests();
}

std::unique_ptr<Service> TestMeetingService::startService(const QString& settingsJson, int rtmpPort,
                                                          int rtmptPort, const QString& meetingExtra,
                                                          int rtmpsPort) {
    clock_ = std::make_unique<platform::VirtualClock>();
    const QString json = QStringLiteral(R"({
      "media": {"rtmpPort": %1, "rtmptPort": %2, "rtmpsPort": %5, "pingIntervalMs": 10000,
                "tls": {"certificate": "tls/server.pem", "key": "tls/server.key"}},
      "web": {"tls": {"certificate": "tls/server.pem", "key": "tls/server.key"}, "accountsFile": "accounts.json"},
      "admin": {"port": -1, "token": "integration-token-0123456789"},
      "meetings": [{"directory": "/itest/room", "lookups": [{"id": "777"}], "userPin": "2468",
                    "moderatorPin": "8642", "settings": {%3} %4}]
    })")
                             .arg(rtmpPort)
                             .arg(rtmptPort)
                             .arg(settingsJson, meetingExtra)
                             .arg(rtmpsPort);
    QStringList errors;
    auto config = service::ServiceConfig::parse(json.toUtf8(), dir_.path(), &errors);
    if (!config) {
        qWarning() << errors;
        return nullptr;
    }
    auto s = std::make_unique<Service>(*config);
    QString error;
    if (!s->start(&error)) {
        qWarning() << error;
        return nullptr;
    }
    platform::Settings::instance().setValue(platform::Settings::WebApiUrl,
                                            QStringLiteral("https://localhost:%1").arg(s->ports().web));
    return s;
}

bool TestMeetingService::pump(const std::function<bool()>& done, qint64 ms, qint64 step) {
    for (qint64 t = 0; t <= ms; t += step) {
        // let the sockets catch up with virtual time before it moves on
        QEventLoop loop;
        QTimer::singleShot(3, &loop, &QEventLoop::quit);
        loop.exec();
        if (done()) return true;
        clock_->advance(step);
    }
    return done();
}

void TestMeetingService::lookUpAndJoin(const QString& id) {
    ParametersManager::params().insert("attendeeName", "Ann");
    QObject listener;
    EventBus::getInstance().subscribe(DataLoaderEvent::SUCCESS, &listener,
                                      [](AbstractCorvaniEvent&) { StreamViewerModelLocator::getInstance(); });
    Main::getInstance()->loadMeetingInfo(id);
    QVERIFY(QTest::qWaitFor([] { return StreamViewerModelLocator::existingInstance() != nullptr; }, 10000));
}

void TestMeetingService::joinOverRtmpAndFollowParticipants() {
    service_ = startService(R"("connectionDelays": "5000,15000")");
    QVERIFY(service_);
    Counter events;
    lookUpAndJoin("777");
    Meeting* meeting = StreamViewerModelLocator::getCurrentMeeting();
    QVERIFY(pump([&] { return events["NetConnectionEstablished"] == 1; }));
    QCOMPARE(meeting->currentProtocol(), QString("rtmp"));
    QVERIFY(pump([&] { return meeting->participants() && meeting->participants()->size() == 1; }));
    QCOMPARE(meeting->participants()->first().firstName, QString("Ann"));
    QCOMPARE(meeting->participants()->first().meetingMode, QString("participant"));
    QVERIFY(!meeting->netConnectionClient()->clientId().isEmpty());

    // a second attendee (another client program) joins and leaves; the first one's list follows
    rtmp::MediaConnection second;
    const QString url = meeting->rtmpURL();
    QVERIFY(second.connect(url, {url, "Bob", "", "", "participant", "2468"}));
    QVERIFY(pump([&] { return meeting->participants()->size() == 2; }));
    QCOMPARE(meeting->participants()->at(1).firstName, QString("Bob"));
    second.close();
    QVERIFY(pump([&] { return meeting->participants()->size() == 1; }));
    QCOMPARE(events["NetConnectionLost"], 0);
}

void TestMeetingService::fallsBackToRtmptWhenOnlyItListens() {
    const quint16 dead = freePort();
    const quint16 tunnel = freePort();
    service_ = startService(
        QStringLiteral(R"("protocols": "rtmp,rtmpt", "ports": "%1,%2", "connectionDelays": "2000,5000")")
            .arg(dead)
            .arg(tunnel),
        -1, tunnel);
    QVERIFY(service_);
    Counter events;
    lookUpAndJoin("777");
    Meeting* meeting = StreamViewerModelLocator::getCurrentMeeting();
    QVERIFY(pump([&] { return events["NetConnectionEstablished"] == 1; }, 60000));
    QCOMPARE(meeting->currentProtocol(), QString("rtmpt"));
    QCOMPARE(meeting->currentPort(), QString::number(tunnel));
    QCOMPARE(room()->clients().value(0).transport, QString("rtmpt"));
    QVERIFY(pump([&] { return meeting->participants() && meeting->participants()->size() == 1; }));
}

void TestMeetingService::rejoinsAfterDropAndListenerRestart() {
    service_ = startService(R"("connectionDelays": "1000,1000")");
    QVERIFY(service_);
    Counter events;
    lookUpAndJoin("777");
    QVERIFY(pump([&] { return events["NetConnectionEstablished"] == 1 && room()->clientCount() == 1; }));
    QString error;
    QVERIFY2(room()->dropClient(firstClientId(), &error), qPrintable(error));
    QVERIFY(pump([&] { return events["NetConnectionFound"] == 1; }));
    QCOMPARE(events["NetConnectionLost"], 1);

    service_->stopMediaListeners(true);
    QVERIFY(pump([&] { return events["NetConnectionLost"] == 2; }));
    pump([] { return false; }, 5000); // a few failed rejoin attempts
    QCOMPARE(events["NetConnectionFound"], 1);
    QVERIFY(service_->restartMediaListeners(&error));
    QVERIFY(pump([&] { return events["NetConnectionFound"] == 2; }));
    QCOMPARE(events["NetConnectionEstablished"], 1);
    QVERIFY(pump([&] {
        Meeting* m = StreamViewerModelLocator::getCurrentMeeting();
        return m->participants() && m->participants()->size() == 1;
    }));
}

void TestMeetingService::lostBySilenceThenFound() {
    service_ = startService(R"("connectionDelays": "1000,1000")");
    QVERIFY(service_);
    Counter events;
    lookUpAndJoin("777");
    QVERIFY(pump([&] { return events["NetConnectionEstablished"] == 1 && room()->clientCount() == 1; }));
    // pings every 10 s keep the watch quiet
    pump([] { return false; }, 45000, 500);
    QCOMPARE(events["NetConnectionLost"], 0);
    QString error;
    QVERIFY2(room()->setPingsPaused(firstClientId(), true, &error), qPrintable(error));
    QVERIFY(pump([&] { return events["NetConnectionLost"] == 1; }, 30000, 500));
    // the next attempt replaces the silent connection; the new one is pinged again
    QVERIFY(pump([&] { return events["NetConnectionFound"] == 1; }));
}

void TestMeetingService::firstMeetingAmf3ThenAmf0() {
    service_ = startService(R"("connectionDelays": "1000,1000")");
    QVERIFY(service_);
    Counter events;
    lookUpAndJoin("777");
    QVERIFY(pump([&] { return events["NetConnectionEstablished"] == 1 && room()->clientCount() == 1; }));
    QVERIFY(room()->clients().first().amf3);
    QVERIFY(pump([&] {
        Meeting* m = StreamViewerModelLocator::getCurrentMeeting();
        return m->participants() && m->participants()->size() == 1;
    }));

    rtmp::MediaConnection::setDefaultObjectEncoding(rtmp::AmfEncoding::Amf0);
    StreamViewerModelLocator::reset();
    QVERIFY(pump([&] { return events["NetConnectionEstablished"] == 2 && room()->clientCount() == 1; }));
    QVERIFY(!room()->clients().first().amf3);
    QVERIFY(pump([&] {
        Meeting* m = StreamViewerModelLocator::getCurrentMeeting();
        return m->participants() && m->participants()->size() == 1 &&
               !m->netConnectionClient()->clientId().isEmpty();
    }));
}

// A meeting that is full tells the client once: the page opens one time, and the client is not made to
// walk its list and come back to be told again.
void TestMeetingService::fullMeetingShowsItsPageOnce() {
    service_ = startService(R"("connectionDelays": "1000,1000", "roomFullURL": "https://example.org/full")",
                            0, 0, R"(, "capacity": 1)");
    QVERIFY(service_);
    QStringList opened;
    platform::Browser::setOpener([&opened](const QUrl& url) {
        opened << url.toString();
        return true;
    });
    // Somebody else holds the one place.
    rtmp::MediaConnection first;
    const QString url = QStringLiteral("rtmp://127.0.0.1:%1/itest/room").arg(service_->ports().rtmp);
    QVERIFY(first.connect(url, {url, "Bob", "", "", "participant", "2468"}));
    QVERIFY(pump([&] { return room()->clientCount() == 1; }));

    Counter events;
    lookUpAndJoin("777");
    QVERIFY(pump([&] { return !opened.isEmpty(); }));
    QCOMPARE(opened.first(), QStringLiteral("https://example.org/full"));
    // Long enough for many rounds of being dropped and coming back, short of the client's own 20 s
    // silence limit.
    pump([] { return false; }, 15000, 100);
    QCOMPARE(opened.size(), 1);
    QCOMPARE(events["NetConnectionEstablished"], 1);
    QCOMPARE(events["NetConnectionLost"], 0);
    QCOMPARE(room()->clientCount(), 1);
    Meeting* meeting = StreamViewerModelLocator::getCurrentMeeting();
    QVERIFY(meeting->netConnectionClient()->clientId().isEmpty());
    // Nor is it shown who is in the meeting it could not enter.
    QVERIFY2(!meeting->participants() || meeting->participants()->isEmpty(),
             qPrintable(QString::number(meeting->participants() ? meeting->participants()->size() : -1)));
    platform::Browser::setOpener([](const QUrl&) { return true; });
}

void TestMeetingService::lastWordsBeforeLeavingArrive_data() {
    QTest::addColumn<QString>("scheme");
    // "chat": a chat line sent just before leaving; "end": the host ends the meeting and leaves.
    QTest::addColumn<QString>("words");
    for (const char* scheme : {"rtmp", "rtmps", "rtmpt"})
        for (const char* words : {"chat", "end"})
            QTest::addRow("%s %s", scheme, words)
                << QString::fromLatin1(scheme) << QString::fromLatin1(words);
}

void TestMeetingService::lastWordsBeforeLeavingArrive() {
    QFETCH(QString, scheme);
    QFETCH(QString, words);
    service_ = startService(QString(), 0, 0, QString(), 0);
    QVERIFY(service_);
    const Service::Ports ports = service_->ports();
    const int port = scheme == "rtmp" ? ports.rtmp : scheme == "rtmps" ? ports.rtmps : ports.rtmpt;
    ParametersManager::params().insert("rtmpUrl", "127.0.0.1");
    ParametersManager::params().insert("directory", "/itest/room");
    ParametersManager::params().insert("protocols", scheme);
    ParametersManager::params().insert("ports", QString::number(port));
    ParametersManager::params().insert("connectionDelays", "5000");
    ParametersManager::params().insert("attendeeName", "Ann");
    ParametersManager::params().insert("userPin", "2468");
    ParametersManager::params().insert("moderatorPin", "8642");
    ParametersManager::params().insert("meetingMode", words == "end" ? "host" : "participant");
    Counter events;
    StreamViewerModelLocator::getInstance();
    QVERIFY(pump([&] {
        Meeting* m = StreamViewerModelLocator::getCurrentMeeting();
        return events["NetConnectionEstablished"] == 1 && !m->netConnectionClient()->clientId().isEmpty();
    }));
    QCOMPARE(room()->clients().value(0).transport, scheme);

    // Another attendee hears the meeting end.
    rtmp::MediaConnection witness;
    QStringList witnessHeard;
    connect(&witness, &rtmp::MediaConnection::callReceived, this,
            [&](const QString& method, const QVariantList&) { witnessHeard << method; });
    const QString url = QStringLiteral("rtmp://127.0.0.1:%1/itest/room").arg(ports.rtmp);
    QVERIFY(witness.connect(url, {url, "Bob", "", "", "participant", "2468"}));
    QVERIFY(pump([&] { return room()->clientCount() == 2; }));

    const QString line = QStringLiteral("bye for now, see you next week");
    // From the event loop, as the taps come: say it, then leave at once (what the info screen's leave does).
    QMetaObject::invokeMethod(
        this,
        [&] {
            if (words == "chat")
                QVERIFY(StreamViewerModelLocator::getChatViewPresentationModel()->sendChatMessage(line));
            else
                StreamViewerModelLocator::getMainViewPresentationModel()->endMeeting();
            StreamViewerModelLocator::reset();
        },
        Qt::QueuedConnection);
    if (words == "chat") {
        QVERIFY2(pump([&] {
                     const QJsonArray history = room()->chatHistoryJson();
                     return !history.isEmpty() &&
                            history.last().toObject().value("content").toString() == line;
                 }),
                 "the chat line sent before leaving did not reach the service");
    } else {
        QVERIFY2(pump([&] { return witnessHeard.contains("endMeeting"); }),
                 "ending the meeting before leaving did not reach the service");
    }
    witness.close();
}

QTEST_GUILESS_MAIN(TestMeetingService)
#include "tst_meeting_service.moc"
