#include "EventLoop.h"
#include "PipeNetwork.h"

#include "control/EventBus.h"
#include "control/event/ConnectionEvent.h"
#include "control/event/ParticipantEvent.h"
#include "model/StreamViewerModelLocator.h"
#include "model/domain/Meeting.h"
#include "model/domain/Question.h"
#include "net/NetConnectionClient.h"
#include "platform/Browser.h"
#include "platform/VirtualClock.h"
#include "rtmp/client/MediaConnection.h"
#include "rtmp/server/RtmpServer.h"
#include "rtmp/sharedobject/SharedObjectMessage.h"
#include "rtmp/transport/TransportPipe.h"
#include "rtmp/wire/ChunkReader.h"
#include "utilities/ParametersManager.h"
#include "utilities/exceptions/Exception.h"
#include "utilities/logging/SimpleLogger.h"

#include <QtTest>
#include <memory>

using platform::VirtualClock;

namespace {

// The client's end of one attempt, reading back the shared-object messages the client sends on it.
class TappedPipe : public rtmp::PipeTransport {
public:
    explicit TappedPipe(std::shared_ptr<QStringList> events) : events_(std::move(events)) {}
    void write(const QByteArray& bytes) override {
        // The client's handshake (C0, C1, C2) comes before the first chunk.
        const qsizetype skip = std::min<qsizetype>(bytes.size(), handshakeLeft_);
        handshakeLeft_ -= skip;
        if (skip < bytes.size() && reader_.feed(QByteArrayView(bytes).sliced(skip)))
            for (const rtmp::RtmpMessage& m : reader_.takeMessages()) {
                if (!rtmp::isSharedObjectMessageType(m.type)) continue;
                auto decoded = rtmp::decodeSharedObjectMessage(m.payload, m.type);
                if (!decoded) continue;
                for (const rtmp::SharedObjectEvent& e : decoded->events)
                    *events_ << decoded->name + ":" + rtmp::sharedObjectEventTypeName(e.type);
            }
        rtmp::PipeTransport::write(bytes);
    }

private:
    std::shared_ptr<QStringList> events_; // "participantList:Use", ...; outlives the pipe
    qsizetype handshakeLeft_ = 1 + 1536 + 1536;
    rtmp::ChunkReader reader_;
};

// The media servers the walk may reach, in memory: nothing is reachable until a test says so; the
// client's end of every attempt reads back the shared-object messages the client sends on it.
class WalkNetwork : public testsupport::PipeNetwork {
public:
    WalkNetwork() {
        setReachable(false);
        makeClientEnd = [this] {
            taps << std::make_shared<QStringList>();
            return new TappedPipe(taps.last());
        };
    }
    // The shared-object events the client sent on every attempt, in order.
    QList<std::shared_ptr<QStringList>> taps;
};

using testsupport::advance;
using testsupport::settle;

class EventLog : public QObject {
public:
    EventLog(VirtualClock& clock) : clock_(clock) {
        for (const QString& type :
             {ConnectionEvent::NET_CONNECTION_ESTABLISHED, ConnectionEvent::NET_CONNECTION_LOST,
              ConnectionEvent::NET_CONNECTION_FOUND, ConnectionEvent::NET_CONNECTION_TIMEOUT_INTERVAL,
              ParticipantEvent::LIST_CHANGE})
            EventBus::getInstance().subscribe(type, this, [this](AbstractCorvaniEvent& e) {
                entries << Entry{clock_.monotonicMs(), e.type().section('.', -1), e.data().toString()};
            });
    }
    struct Entry {
        qint64 atMs;
        QString name;
        QString data;
    };
    QStringList named(const QString& name) const {
        QStringList out;
        for (const Entry& e : entries)
            if (e.name == name) out << QStringLiteral("%1:%2").arg(e.atMs).arg(e.data);
        return out;
    }
    int count(const QString& name) const { return int(named(name).size()); }
    QList<Entry> entries;

private:
    VirtualClock& clock_;
};

void setWalkParameters(const QString& protocols = "rtmp,rtmpt,rtmpt", const QString& ports = "1935,80,80",
                       const QString& delays = "5000,15000,15000") {
    ParametersManager::resetForTests();
    ParametersManager::setParamsFromQueryString(
        QStringLiteral("rtmpUrl=H&directory=%2Fd%2Fr&meetingMode=participant&attendeeName=Ann&hostId=h1&"
                       "moderatorPin=4242&userPin=1717&protocols=") +
        protocols + "&ports=" + ports + "&connectionDelays=" + delays);
}

void emitStatus(Meeting& m, const char* code) {
    emit m.netConnection()->status(QVariantMap{{"code", QString::fromLatin1(code)}, {"level", "status"}});
}

} // namespace

class TestMeeting : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void workedExampleWithoutServer();
    void successOnFirstAttempt();
    void closedIgnoredInFirstWalkThenLostOnce();
    void rejoinTimeline();
    void livenessWatch();
    void rejoinStartsWithoutWatchOrOldList_data();
    void rejoinStartsWithoutWatchOrOldList();
    void lateSuccessAfterGivingUp();
    void brokenConnectionLists_data();
    void brokenConnectionLists();
    void participantListFromSharedObject();
    void participantEntriesInTextForm();
    void questionLists();
    void destroyStopsEverything();
    void gettersOverParameters();
    void locatorLifecycle();

private:
    QStringList opened_;
};

void TestMeeting::init() {
    opened_.clear();
    platform::Browser::setOpener([this](const QUrl& url) {
        opened_ << url.toString();
        return true;
    });
    SimpleLogger::resetForTests();
}

void TestMeeting::cleanup() {
    StreamViewerModelLocator::destroy();
    platform::Browser::setOpener({});
    settle();
}

void TestMeeting::workedExampleWithoutServer() {
    VirtualClock clock;
    WalkNetwork net;
    EventLog events(clock);
    setWalkParameters();
    ParametersManager::params().insert("connectionFailureRedirectUrl", "https://fail.parlivo.example/x");
    Meeting meeting;
    advance(clock, 100000, 500);
    QCOMPARE(net.attemptTexts(), (QStringList{"0@rtmp:1935", "5@rtmp:1935", "10@rtmpt:80", "25@rtmpt:80"}));
    QCOMPARE(opened_, QStringList{"https://fail.parlivo.example/x"});
    const QStringList countdown = events.named("NetConnectionTimeoutInterval");
    QVERIFY(countdown.size() >= 4 + 14 + 14);
    QCOMPARE(countdown.first(),
             QString("6000:1# connection attempt, port: 1935, protocol: rtmp for 4 seconds"));
    QVERIFY(countdown.contains("9000:1# connection attempt, port: 1935, protocol: rtmp for 1 seconds"));
    QVERIFY(countdown.contains("11000:2# connection attempt, port: 80, protocol: rtmpt for 14 seconds"));
    QVERIFY(countdown.contains("26000:3# connection attempt, port: 80, protocol: rtmpt for 14 seconds"));
    for (const QString& c : countdown)
        QVERIFY2(c.section(':', 0, 0).toLongLong() < 40000, qPrintable(c));
    QCOMPARE(events.count("NetConnectionEstablished"), 0);
    QVERIFY(!meeting.isWalking());
    QCOMPARE(meeting.connectionTicks(), 4);
}

void TestMeeting::successOnFirstAttempt() {
    VirtualClock clock;
    WalkNetwork net;
    net.reachable = [](const rtmp::Endpoint&) { return true; };
    EventLog events(clock);
    setWalkParameters();
    Meeting meeting;
    advance(clock, 60000);
    QCOMPARE(events.count("NetConnectionEstablished"), 1);
    QCOMPARE(events.count("NetConnectionTimeoutInterval"), 0);
    QCOMPARE(net.attemptTexts(), QStringList{"0@rtmp:1935"});
    QVERIFY(meeting.netConnection()->connected());
    QCOMPARE(net.connectArguments.size(), 1);
    QCOMPARE(net.connectArguments.first(),
             (QVariantList{"rtmp://H:1935/d/r", "Ann", "h1", "4242", "participant", "1717"}));
    // the attempt's own record names no PIN (the logger's masking is only a safety net)
    const QStringList records = SimpleLogger::messages.filter("rtmpURL");
    QVERIFY(!records.isEmpty());
    for (const QString& line : records) {
        QVERIFY2(!line.contains("Pin") && !line.contains("4242") && !line.contains("1717") &&
                     !line.contains("****"),
                 qPrintable(line));
        QVERIFY(line.contains("\"attendeeName\":\"Ann\"") && line.contains("\"hostId\":\"h1\"") &&
                line.contains("\"mode\":\"participant\""));
    }
}

void TestMeeting::closedIgnoredInFirstWalkThenLostOnce() {
    VirtualClock clock;
    WalkNetwork net;
    EventLog events(clock);
    setWalkParameters();
    Meeting meeting;
    emitStatus(meeting, "NetConnection.Connect.Closed");
    QCOMPARE(events.count("NetConnectionLost"), 0);
    advance(clock, 3000);
    emitStatus(meeting, "NetConnection.Connect.Failed");
    emitStatus(meeting, "NetConnection.Connect.Rejected");
    emitStatus(meeting, "NetConnection.Connect.Success");
    QCOMPARE(events.count("NetConnectionEstablished"), 1);
    emitStatus(meeting, "NetConnection.Connect.Closed");
    emitStatus(meeting, "NetConnection.Connect.Closed");
    QCOMPARE(events.count("NetConnectionLost"), 1);
    QVERIFY(meeting.isLost());
}

void TestMeeting::rejoinTimeline() {
    VirtualClock clock;
    WalkNetwork net;
    EventLog events(clock);
    setWalkParameters();
    Meeting meeting;
    advance(clock, 12000);
    emitStatus(meeting, "NetConnection.Connect.Success");
    QCOMPARE(meeting.connectionTicks(), 2);
    QVERIFY(!meeting.isWalking());
    advance(clock, 88000); // L = 100 s
    net.attempts.clear();
    emitStatus(meeting, "NetConnection.Connect.Closed");
    QCOMPARE(events.named("NetConnectionLost"), QStringList{"100000:"});
    advance(clock, 69000);
    QCOMPARE(net.attemptTexts(),
             (QStringList{"115@rtmp:1935", "120@rtmpt:80", "135@rtmpt:80", "165@rtmp:1935"}));
    emitStatus(meeting, "NetConnection.Connect.Closed"); // during the rejoin: nothing
    QCOMPARE(events.count("NetConnectionLost"), 1);
    emitStatus(meeting, "NetConnection.Connect.Success");
    QCOMPARE(events.count("NetConnectionFound"), 1);
    QCOMPARE(events.count("NetConnectionEstablished"), 1);
    QVERIFY(!meeting.isLost());
    QVERIFY(opened_.isEmpty()); // a rejoin never gives up
}

void TestMeeting::livenessWatch() {
    VirtualClock clock;
    WalkNetwork net;
    net.reachable = [](const rtmp::Endpoint&) { return true; };
    EventLog events(clock);
    setWalkParameters();
    Meeting meeting;
    advance(clock, 1000);
    QCOMPARE(events.count("NetConnectionEstablished"), 1);
    // until the first ping only a closed connection reveals a loss
    advance(clock, 30000);
    QCOMPARE(events.count("NetConnectionLost"), 0);
    QList<rtmp::ServerSession*> clients = net.server.clients();
    QCOMPARE(clients.size(), 1);
    for (int i = 0; i < 6; ++i) {
        clients.first()->call("onClientConnectivityCheck");
        settle(); // delivered at this virtual instant
        advance(clock, 10000);
    }
    QCOMPARE(events.count("NetConnectionLost"), 0);
    const qint64 lastPing = clock.monotonicMs() - 10000;
    advance(clock, 11000);
    QCOMPARE(events.named("NetConnectionLost"), QStringList{QString::number(lastPing + 20000) + ":"});
    QVERIFY(SimpleLogger::messages.filter("timeout failure").size() == 1);
    QVERIFY(SimpleLogger::messages.filter("pingFromServer").size() == 6);
    // the rejoin replaces the silent connection and is found again
    advance(clock, 20000);
    QCOMPARE(events.count("NetConnectionFound"), 1);
}

void TestMeeting::rejoinStartsWithoutWatchOrOldList_data() {
    QTest::addColumn<bool>("serverCloses"); // else the server falls silent and the watch finds the loss
    QTest::addColumn<qint64>("lostAtMs");
    QTest::addColumn<QStringList>("firstSessionObjects");
    QTest::newRow("closed 3 s after a ping") << true << qint64(3500) << QStringList{"participantList:Use"};
    // still open at the loss: the old session hears the Release of its own object
    QTest::newRow("silent after a ping")
        << false << qint64(20500) << QStringList{"participantList:Use", "participantList:Release"};
}

void TestMeeting::rejoinStartsWithoutWatchOrOldList() {
    QFETCH(bool, serverCloses);
    QFETCH(qint64, lostAtMs);
    QFETCH(QStringList, firstSessionObjects);
    VirtualClock clock;
    WalkNetwork net;
    net.reachable = [](const rtmp::Endpoint&) { return true; };
    EventLog events(clock);
    setWalkParameters();
    Meeting meeting;
    advance(clock, 500);
    QCOMPARE(events.count("NetConnectionEstablished"), 1);
    QList<rtmp::ServerSession*> clients = net.server.clients();
    QCOMPARE(clients.size(), 1);
    clients.first()->call("onClientConnectivityCheck");
    settle();
    if (serverCloses) {
        advance(clock, 3000);
        clients.first()->disconnect(QStringLiteral("gone"));
        settle();
    }
    advance(clock, lostAtMs - clock.monotonicMs() + 250);
    QCOMPARE(events.named("NetConnectionLost").size(), 1);
    QVERIFY(std::abs(events.named("NetConnectionLost").first().section(':', 0, 0).toLongLong() - lostAtMs) <=
            250);
    // the rejoin walk: the first tick, one period (5 s) after the loss, finds the server again
    advance(clock, 6000);
    QCOMPARE(events.count("NetConnectionFound"), 1);
    const qint64 foundAt = events.named("NetConnectionFound").first().section(':', 0, 0).toLongLong();
    // The new connection has no watch until its own first ping, however long that takes.
    advance(clock, 40000);
    QCOMPARE(events.count("NetConnectionLost"), 1);
    QVERIFY(meeting.netConnection()->connected());
    // The new session only subscribes; the old object is never released there.
    QCOMPARE(net.taps.size(), 2);
    QCOMPARE(*net.taps.at(1), QStringList{"participantList:Use"});
    QCOMPARE(*net.taps.at(0), firstSessionObjects);
    // Its first ping starts the watch of the new connection.
    clients = net.server.clients();
    QCOMPARE(clients.size(), 1);
    clients.first()->call("onClientConnectivityCheck");
    settle();
    const qint64 pingAt = clock.monotonicMs();
    QVERIFY(pingAt > foundAt);
    advance(clock, 21000);
    QCOMPARE(events.named("NetConnectionLost").size(), 2);
    QCOMPARE(events.named("NetConnectionLost").last(), QString::number(pingAt + 20000) + ":");
}

void TestMeeting::lateSuccessAfterGivingUp() {
    VirtualClock clock;
    WalkNetwork net;
    EventLog events(clock);
    setWalkParameters();
    Meeting meeting;
    advance(clock, 45000);
    QCOMPARE(opened_.size(), 1);
    QVERIFY(opened_.first().startsWith("https://")); // the service's home page by default
    emitStatus(meeting, "NetConnection.Connect.Success");
    QCOMPARE(events.count("NetConnectionEstablished"), 1);
    emitStatus(meeting, "NetConnection.Connect.Closed");
    QCOMPARE(events.count("NetConnectionLost"), 1);
    QVERIFY(meeting.isWalking());
}

void TestMeeting::brokenConnectionLists_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("expectedFirstAttempts");
    QTest::newRow("all missing") << "" << QStringList{"0@rtmp:1935", "5@rtmp:1935"};
    QTest::newRow("zero delay") << "protocols=rtmp&ports=1935&connectionDelays=0"
                                << QStringList{"0@rtmp:1935", "5@rtmp:1935"};
    QTest::newRow("text delay") << "protocols=rtmpt&ports=8080&connectionDelays=soon"
                                << QStringList{"0@rtmpt:8080", "5@rtmpt:8080"};
    QTest::newRow("negative delay") << "protocols=rtmp,rtmp&ports=1,2&connectionDelays=-5,1000"
                                    << QStringList{"0@rtmp:1", "5@rtmp:1", "10@rtmp:2"};
    QTest::newRow("fewer ports") << "protocols=rtmp,rtmpt&ports=1935&connectionDelays=2000,3000"
                                 << QStringList{"0@rtmp:1935", "2@rtmp:1935", "4@rtmpt:80"};
}

void TestMeeting::brokenConnectionLists() {
    QFETCH(QString, query);
    QFETCH(QStringList, expectedFirstAttempts);
    VirtualClock clock;
    WalkNetwork net;
    ParametersManager::resetForTests();
    ParametersManager::setParamsFromQueryString("rtmpUrl=H&directory=/d&" + query);
    Meeting meeting;
    advance(clock, 60000, 1000);
    QCOMPARE(net.attemptTexts().mid(0, expectedFirstAttempts.size()), expectedFirstAttempts);
    QVERIFY(net.attempts.size() <= 13); // never a zero-period loop
    QCOMPARE(opened_.size(), 1);
    QVERIFY(!SimpleLogger::messages.filter("connection settings error").isEmpty());
}

void TestMeeting::participantListFromSharedObject() {
    VirtualClock clock;
    WalkNetwork net;
    net.reachable = [](const rtmp::Endpoint&) { return true; };
    EventLog events(clock);
    setWalkParameters();
    Meeting meeting;
    advance(clock, 1000);
    QCOMPARE(events.count("NetConnectionEstablished"), 1);
    const int before = events.count("ListChange");
    auto entry = [](const char* name, const char* id, const char* mode) {
        return rtmp::AmfValue::fromQVariant(QVariantMap{{"name", name}, {"id", id}, {"meetingMode", mode}});
    };
    net.server.setSharedSlot("d/r", "participantList", "participantList",
                             rtmp::AmfValue::fromQVariant(QVariantList{
                                 QVariantMap{{"name", "Ann"}, {"id", "c1"}, {"meetingMode", "participant"}},
                                 QVariantMap{{"name", "Host"}, {"id", "c0"}, {"meetingMode", "host"}}}));
    Q_UNUSED(entry);
    advance(clock, 1000);
    QVERIFY(meeting.participants().has_value());
    QCOMPARE(meeting.participants()->size(), 2);
    QCOMPARE(meeting.participants()->at(0), Participant("Ann", "", "c1", "participant"));
    QCOMPARE(meeting.participants()->at(1).lastName, QString(""));
    QCOMPARE(events.count("ListChange") - before, 1);
    // a direct call of the server ends in the same list update
    StreamViewerModelLocator::destroy();
}

void TestMeeting::participantEntriesInTextForm() {
    VirtualClock clock;
    WalkNetwork net;
    setWalkParameters();
    Meeting meeting;
    // Identifiers and names that come as numbers keep their plain decimal text.
    meeting.updateParticipants(
        {QVariantMap{{"name", "Ann"}, {"id", 100000.0}, {"meetingMode", "participant"}},
         QVariantMap{{"name", 7}, {"id", "c2"}, {"meetingMode", "host"}}});
    QVERIFY(meeting.participants().has_value());
    QCOMPARE(meeting.participants()->at(0), Participant("Ann", "", "100000", "participant"));
    QCOMPARE(meeting.participants()->at(1), Participant("7", "", "c2", "host"));
}

void TestMeeting::questionLists() {
    VirtualClock clock;
    WalkNetwork net;
    setWalkParameters();
    Meeting meeting;
    const QVariantMap q1{{"participantName", "Ann"}, {"question", "Why?"}, {"guid", "g1"}};
    const QVariantMap q2{{"participantName", "Bob"}, {"question", "How?"}, {"guid", "g2"}};
    meeting.updateQuestionsList({q1});
    QCOMPARE(meeting.questions().size(), 1);
    QCOMPARE(meeting.localQuestions().size(), 1);
    const QDateTime firstSeen = meeting.localQuestions().first()->date();
    advance(clock, 90000, 30000);
    meeting.updateQuestionsList({q1, q2});
    QCOMPARE(meeting.questions().size(), 2);
    QCOMPARE(meeting.localQuestions().size(), 2);
    QCOMPARE(meeting.questions().at(0)->date(), firstSeen); // by position, the first-seen time
    QCOMPARE(meeting.questions().at(1)->date(), firstSeen.addMSecs(90000));
    meeting.deleteLocalQuestion("g1");
    QCOMPARE(meeting.localQuestions().size(), 1);
    QCOMPARE(meeting.localQuestions().first()->guid(), QString("g2"));
    meeting.initQuestionsList({q2, q1});
    QCOMPARE(meeting.questions(), meeting.localQuestions());
    QCOMPARE(meeting.questions().at(0)->date(), meeting.questions().at(1)->date());
}

void TestMeeting::destroyStopsEverything() {
    VirtualClock clock;
    WalkNetwork net;
    EventLog events(clock);
    setWalkParameters();
    Meeting meeting;
    advance(clock, 6000);
    const int countdowns = events.count("NetConnectionTimeoutInterval");
    QPointer<rtmp::MediaConnection> connection = meeting.netConnection();
    meeting.destroy();
    QCOMPARE(events.count("ListChange"), 1);
    QVERIFY(!meeting.participants().has_value());
    net.attempts.clear();
    ConnectionEvent(ConnectionEvent::CLIENT_CONNECTIVITY_NOTIFY).dispatch();
    advance(clock, 120000, 1000);
    QVERIFY(net.attempts.isEmpty());
    QCOMPARE(events.count("NetConnectionTimeoutInterval"), countdowns);
    QCOMPARE(events.count("NetConnectionLost"), 0);
    QVERIFY(opened_.isEmpty());
    QVERIFY(!connection); // closed and dropped
}

void TestMeeting::gettersOverParameters() {
    VirtualClock clock;
    WalkNetwork net;
    setWalkParameters();
    ParametersManager::setParamsFromQueryString(
        "linkText=%20&meetingName=Weekly&participantListVisible=true");
    Meeting meeting;
    QCOMPARE(meeting.getLinkText(), QString(""));
    QCOMPARE(meeting.getMeetingName(), QString("Weekly"));
    QVERIFY(meeting.getParticipantListVisible());
    QVERIFY(!meeting.getWebcamAudioVisible());
    QCOMPARE(meeting.getDialInPin(), QString(""));
    QVERIFY(meeting.getLinkUrl().startsWith("https://"));
    QCOMPARE(meeting.rtmpURL(), QString("rtmp://H:1935/d/r"));
    QCOMPARE(meeting.getMode(), QString("participant"));
    ParametersManager::params().insert("linkText", "Docs");
    QCOMPARE(meeting.getLinkText(), QString("Docs")); // read at the moment of the call
}

void TestMeeting::locatorLifecycle() {
    VirtualClock clock;
    WalkNetwork net;
    setWalkParameters();
    QVERIFY_THROWS_EXCEPTION(Exception, StreamViewerModelLocator());
    StreamViewerModelLocator* first = StreamViewerModelLocator::getInstance();
    QCOMPARE(StreamViewerModelLocator::getInstance(), first);
    QCOMPARE(net.attempts.size(), 1); // one walk
    try {
        StreamViewerModelLocator second;
        QFAIL("a second locator was made");
    } catch (const Exception& e) {
        QCOMPARE(e.message(), QString("StreamViewerModelLocator"));
    }
    QPointer<Meeting> old = StreamViewerModelLocator::getCurrentMeeting();
    QPointer<rtmp::MediaConnection> oldConnection = old->netConnection();
    StreamViewerModelLocator::reset();
    Meeting* fresh = StreamViewerModelLocator::getCurrentMeeting();
    QVERIFY(fresh != old.data());
    QVERIFY(old->isDestroyed());
    settle();
    QVERIFY(!oldConnection);
    QCOMPARE(StreamViewerModelLocator::getNetConnection(), fresh->netConnection());
    StreamViewerModelLocator::destroy();
    QVERIFY(!StreamViewerModelLocator::existingInstance());
}

QTEST_GUILESS_MAIN(TestMeeting)
#include "tst_meeting.moc"
