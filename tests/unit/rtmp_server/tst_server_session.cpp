// The server's client sessions over in-memory pipes: connect verdicts, calls both ways, AMF0 and AMF3
// sessions, publish/play relay, slow players, local publishing, shared objects, pings and time-outs, and
// hostile clients that must end alone.

#include "EventLoop.h"
#include "raw_client.h"

#include "platform/VirtualClock.h"
#include "rtmp/StatusCodes.h"
#include "rtmp/client/MediaConnection.h"
#include "rtmp/sharedobject/SharedObjectMessage.h"

#include <QSignalSpy>
#include <QTest>

using namespace rtmp;
using test::Command;
using test::RawClient;
using test::waitFor;

namespace {

class ClientObject : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE QString greet(const QString& name) { return QStringLiteral("hello ") + name; }
    Q_INVOKABLE void setClientId(const QString& id) { clientId = id; }
    QString clientId;
};

// A MediaConnection on one end of a pipe whose other end the server takes.
struct PipedConnection {
    MediaConnection conn;
    QList<QVariantMap> statuses;
    ServerSession* session = nullptr;

    explicit PipedConnection(RtmpServer& server) {
        conn.setTransportFactory([this, &server](const Endpoint&) -> Transport* {
            auto* client = new PipeTransport;
            auto* serverEnd = new PipeTransport;
            PipeTransport::link(client, serverEnd);
            session = server.attach(serverEnd);
            return client;
        });
        QObject::connect(&conn, &MediaConnection::status,
                         [this](const QVariantMap& info) { statuses.append(info); });
    }
    bool hasCode(const QString& code) const {
        return std::any_of(statuses.begin(), statuses.end(),
                           [&](const QVariantMap& m) { return status::code(m) == code; });
    }
    bool connectAndWait(const QString& url, const QVariantList& args = {}) {
        if (!conn.connect(url, args)) return false;
        return waitFor([this] { return !statuses.isEmpty(); }) &&
               status::code(statuses.first()) == status::kConnectSuccess;
    }
};

QByteArray flvVideo(int frameType) {
    return QByteArray(1, char(frameType << 4 | 2)) + "frame";
}
QByteArray speexFrame() {
    return QByteArray("\xB2\x01\x02", 3);
}

} // namespace

class TestServerSession : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void connectVerdicts_data();
    void connectVerdicts();
    void callsBothWays();
    void objectEncodingFollowsConnect_data();
    void objectEncodingFollowsConnect();
    void publishPlayRelayWithNotifies();
    void lateJoinerGetsMetadataHeadersAndKeyFrameFirst();
    void secondPublisherOfANameIsRefused();
    void applicationKeepsPublishersOfOneNameApart();
    void slowPlayerLosesVideoKeepsAudio();
    void localPublisherFeedsPlayers();
    void sharedObjectsReachTheirUsers();
    void applicationKeepsAClientOutOfSharedObjects();
    void unansweredPingDropsTheClient();
    void clientThatNeverConnectsIsDropped_data();
    void clientThatNeverConnectsIsDropped();
    void serverCallsWithoutAnswerDoNotPileUp();
    void hostileClientsEndAlone_data();
    void hostileClientsEndAlone();

private:
    std::unique_ptr<platform::VirtualClock> clock_;
    std::unique_ptr<RtmpServer> server_;
};

void TestServerSession::init() {
    clock_ = std::make_unique<platform::VirtualClock>();
    server_ = std::make_unique<RtmpServer>();
}

void TestServerSession::cleanup() {
    server_.reset();
    clock_.reset();
}

void TestServerSession::connectVerdicts_data() {
    QTest::addColumn<int>("verdict"); // ConnectDecision::Verdict
    QTest::addColumn<bool>("deferredAccept");
    QTest::addColumn<QString>("expectedCode");
    QTest::newRow("accept") << int(ConnectDecision::Verdict::Accept) << false
                            << QString(status::kConnectSuccess);
    QTest::newRow("reject") << int(ConnectDecision::Verdict::Reject) << false
                            << QString(status::kConnectRejected);
    QTest::newRow("defer, accept") << int(ConnectDecision::Verdict::Defer) << true
                                   << QString(status::kConnectSuccess);
    QTest::newRow("defer, reject") << int(ConnectDecision::Verdict::Defer) << false
                                   << QString(status::kConnectRejected);
}

void TestServerSession::connectVerdicts() {
    QFETCH(int, verdict);
    QFETCH(bool, deferredAccept);
    QFETCH(QString, expectedCode);

    ConnectRequest seen;
    QPointer<ServerSession> deciding;
    server_->setConnectHandler([&](ServerSession& s, const ConnectRequest& r) {
        seen = r;
        deciding = &s;
        if (verdict == int(ConnectDecision::Verdict::Reject))
            return ConnectDecision::reject(QStringLiteral("room is locked"));
        return ConnectDecision{ConnectDecision::Verdict(verdict), {}, {}};
    });
    QSignalSpy connected(server_.get(), &RtmpServer::clientConnected);
    QSignalSpy ended(server_.get(), &RtmpServer::sessionEnded);

    PipedConnection client(*server_);
    client.conn.setObjectEncoding(AmfEncoding::Amf3);
    const QVariantList args{
        QStringLiteral("rtmp://h/meeting/room1"), QStringLiteral("Ann"), 7, QString(), 2, QString()};
    QVERIFY(client.conn.connect(QStringLiteral("rtmp://h/meeting/room1"), args));
    QVERIFY(waitFor([&] { return deciding || !client.statuses.isEmpty(); }));
    QCOMPARE(seen.app, QStringLiteral("meeting/room1"));
    QCOMPARE(seen.arguments.size(), 6);
    QCOMPARE(seen.arguments[1].toString(), QStringLiteral("Ann"));
    QCOMPARE(seen.objectEncoding, AmfEncoding::Amf3);
    QVERIFY(!seen.commandObject[u"flashVer"].toString().isEmpty());

    if (verdict == int(ConnectDecision::Verdict::Defer)) {
        QVERIFY(client.statuses.isEmpty());
        QVERIFY(deciding);
        if (deferredAccept)
            deciding->acceptConnect();
        else
            deciding->rejectConnect(QStringLiteral("room is locked"));
    }
    QVERIFY(waitFor([&] { return !client.statuses.isEmpty(); }));
    QCOMPARE(status::code(client.statuses.first()), expectedCode);
    if (expectedCode == QLatin1String(status::kConnectRejected)) {
        QCOMPARE(client.statuses.first().value("description").toString(), QStringLiteral("room is locked"));
        QVERIFY(waitFor([&] { return ended.count() == 1; }));
        QCOMPARE(connected.count(), 0);
        QCOMPARE(server_->sessionCount(), 0);
    } else {
        QCOMPARE(connected.count(), 1);
        QVERIFY(client.conn.connected());
        QCOMPARE(server_->clients("meeting/room1").size(), 1);
    }
}

void TestServerSession::callsBothWays() {
    server_->setCallHandler("add", [](ServerSession&, ServerCall& call) {
        call.reply(call.arguments.value(0).toDouble() + call.arguments.value(1).toDouble());
    });
    server_->setCallHandler("refuse",
                            [](ServerSession&, ServerCall& call) { call.fail(QStringLiteral("not today")); });
    CallResponder later;
    server_->setCallHandler("later", [&](ServerSession&, ServerCall& call) { later = call.defer(); });
    QStringList notes;
    server_->setCallHandler(
        "note", [&](ServerSession&, ServerCall& call) { notes << call.arguments.value(0).toString(); });

    PipedConnection client(*server_);
    ClientObject object;
    client.conn.setClient(&object);
    QVERIFY(client.connectAndWait(QStringLiteral("rtmp://h/app")));

    QVariant sum, deferred;
    QVariantMap refused, missing;
    client.conn.call("add", Responder{[&](const QVariant& v) { sum = v; }, {}}, {2, 3.5});
    client.conn.call("refuse", Responder{{}, [&](const QVariantMap& m) { refused = m; }}, {});
    client.conn.call("nothingHandlesThis", Responder{{}, [&](const QVariantMap& m) { missing = m; }}, {});
    client.conn.call("later", Responder{[&](const QVariant& v) { deferred = v; }, {}}, {});
    client.conn.call("note", {QStringLiteral("no answer wanted")});
    QVERIFY(waitFor(
        [&] { return sum.isValid() && !refused.isEmpty() && !missing.isEmpty() && later.isValid(); }));
    QCOMPARE(sum.toDouble(), 5.5);
    QCOMPARE(status::code(refused), QString(status::kCallFailed));
    QCOMPARE(refused.value("description").toString(), QStringLiteral("not today"));
    QCOMPARE(status::code(missing), QString(status::kCallFailed));
    QVERIFY(!deferred.isValid());
    later.result(QStringLiteral("done"));
    later.result(QStringLiteral("twice")); // a second answer is dropped
    QVERIFY(waitFor([&] { return deferred.isValid(); }));
    QCOMPARE(deferred.toString(), QStringLiteral("done"));
    QVERIFY(waitFor([&] { return notes.size() == 1; }));

    // Server to client: a method of the client object, a missing one, and a call without a handler.
    ServerSession* s = client.session;
    QVERIFY(s);
    QList<AmfValue> greeting, failure;
    bool greetOk = false, failOk = true;
    QVERIFY(s->call("greet", {QStringLiteral("Bob")}, [&](bool ok, const QList<AmfValue>& v) {
        greetOk = ok;
        greeting = v;
    }));
    QVERIFY(s->call("noSuchMethod", {}, [&](bool ok, const QList<AmfValue>& v) {
        failOk = ok;
        failure = v;
    }));
    QVERIFY(s->callVariant("setClientId", {QStringLiteral("c-17")}));
    QVERIFY(waitFor([&] { return !greeting.isEmpty() && !failure.isEmpty() && !object.clientId.isEmpty(); }));
    QVERIFY(greetOk);
    QCOMPARE(greeting.first().toString(), QStringLiteral("hello Bob"));
    QVERIFY(!failOk);
    QCOMPARE(failure.first()[u"code"].toString(), QString(status::kCallFailed));
    QCOMPARE(object.clientId, QStringLiteral("c-17"));
    QCOMPARE(s->pendingCallCount(), 0);
}

void TestServerSession::objectEncodingFollowsConnect_data() {
    QTest::addColumn<int>("encoding");
    QTest::addColumn<bool>("callAsAmf3");
    QTest::addColumn<quint8>("answerType");
    QTest::addColumn<quint8>("serverCallType");
    QTest::newRow("amf0 session, amf0 call") << 0 << false << MsgType::CommandAmf0 << MsgType::CommandAmf0;
    QTest::newRow("amf0 session, amf3 call") << 0 << true << MsgType::CommandAmf0 << MsgType::CommandAmf0;
    QTest::newRow("amf3 session, amf3 call") << 3 << true << MsgType::CommandAmf3 << MsgType::CommandAmf3;
    QTest::newRow("amf3 session, amf0 call") << 3 << false << MsgType::CommandAmf0 << MsgType::CommandAmf3;
}

void TestServerSession::objectEncodingFollowsConnect() {
    QFETCH(int, encoding);
    QFETCH(bool, callAsAmf3);
    QFETCH(quint8, answerType);
    QFETCH(quint8, serverCallType);
    server_->setCallHandler("echo",
                            [](ServerSession&, ServerCall& call) { call.reply(call.arguments.value(0)); });

    RawClient c(*server_);
    QVERIFY(c.connectAndWait("app", encoding));
    // connect itself is always answered in AMF0
    QCOMPARE(c.commands().first().type, MsgType::CommandAmf0);
    QCOMPARE(c.commands().first().values[3][u"objectEncoding"].toDouble(), double(encoding));

    const AmfValue payload =
        AmfValue::object({{"bytes", AmfValue::byteArray(QByteArray("\x00\x01", 2))}, {"n", 7}});
    c.sendCommand(0, {"echo", 5.0, AmfValue::null(), payload}, callAsAmf3);
    Command answer;
    QVERIFY(c.waitCommand(
        [](const Command& x) { return x.name() == "_result" && x.values[1].toDouble() == 5; }, &answer));
    QCOMPARE(answer.type, answerType);
    QCOMPARE(answer.values.value(3)[u"bytes"].toByteArray(), QByteArray("\x00\x01", 2));

    QVERIFY(c.session->call("ping", {1}));
    Command call;
    QVERIFY(c.waitCommand([](const Command& x) { return x.name() == "ping"; }, &call));
    QCOMPARE(call.type, serverCallType);
    QCOMPARE(call.values[1].toDouble(), 0.0); // no handler: no answer asked for
}

void TestServerSession::publishPlayRelayWithNotifies() {
    RawClient player(*server_);
    QVERIFY(player.connectAndWait("live"));
    const quint32 pid = player.createStream();
    QVERIFY(pid);
    player.sendCommand(pid, {"play", 0.0, AmfValue::null(), "cam", -1.0});
    QVERIFY(player.waitStatus(status::kPlayStart, pid));

    RawClient publisher(*server_);
    QVERIFY(publisher.connectAndWait("live"));
    const quint32 sid = publisher.createStream();
    publisher.sendCommand(sid, {"publish", 0.0, AmfValue::null(), "cam", "live"});
    QVERIFY(publisher.waitStatus(status::kPublishStart, sid));
    QVERIFY(player.waitStatus(status::kPlayPublishNotify, pid));

    publisher.sendMedia(MsgType::Video, sid, 100, flvVideo(1));
    publisher.sendMedia(MsgType::Audio, sid, 110, speexFrame());
    publisher.sendMedia(MsgType::Video, sid, 120, flvVideo(2));
    QVERIFY(waitFor([&] { return player.media(pid).size() == 3; }));
    const auto got = player.media(pid);
    QCOMPARE(got[0].payload, flvVideo(1));
    QCOMPARE(got[0].timestamp, 100u);
    QCOMPARE(got[1].type, MsgType::Audio);
    QCOMPARE(got[2].timestamp, 120u);
    QCOMPARE(player.session->playedStreams(), QStringList{"cam"});
    QCOMPARE(publisher.session->publishedStreams(), QStringList{"cam"});

    // The publisher goes away: the player hears it and stays for the next publish.
    delete publisher.clientEnd;
    QVERIFY(player.waitStatus(status::kPlayUnpublishNotify, pid));
    QVERIFY(server_->streams().find("live", "cam"));
    QVERIFY(!server_->streams().find("live", "cam")->isPublished());
}

void TestServerSession::lateJoinerGetsMetadataHeadersAndKeyFrameFirst() {
    RawClient publisher(*server_);
    QVERIFY(publisher.connectAndWait("live"));
    const quint32 sid = publisher.createStream();
    publisher.sendCommand(sid, {"publish", 0.0, AmfValue::null(), "desk", "live"});
    QVERIFY(publisher.waitStatus(status::kPublishStart, sid));
    auto meta = encodeCommandValues({"@setDataFrame", "onMetaData", AmfValue::ecmaArray({{"width", 1280.0}})},
                                    AmfEncoding::Amf0, kDataPlainValues);
    QVERIFY(meta.ok());
    publisher.sendMedia(MsgType::DataAmf0, sid, 0, meta.value());
    const QByteArray avcConfig("\x17\x00\x00\x00\x00\x01\x64\x00", 8);
    const QByteArray aacConfig("\xAF\x00\x12\x10", 4);
    const QByteArray avcKey("\x17\x01\x00\x00\x00key", 8);
    const QByteArray avcInter("\x27\x01\x00\x00\x00int", 8);
    publisher.sendMedia(MsgType::Video, sid, 0, avcConfig);
    publisher.sendMedia(MsgType::Audio, sid, 0, aacConfig);
    publisher.sendMedia(MsgType::Video, sid, 33, avcInter); // before any key frame: not for late joiners
    publisher.sendMedia(MsgType::Video, sid, 66, avcKey);
    publisher.sendMedia(MsgType::Video, sid, 99, avcInter);
    QVERIFY(waitFor([&] { return server_->streams().find("live", "desk")->cachedMessageCount() == 2; }));

    RawClient late(*server_);
    QVERIFY(late.connectAndWait("live"));
    const quint32 pid = late.createStream();
    late.sendCommand(pid, {"play", 0.0, AmfValue::null(), "desk"});
    QVERIFY(waitFor([&] { return late.media(pid).size() == 5; }));
    const auto got = late.media(pid);
    QCOMPARE(got[0].type, MsgType::DataAmf0);
    auto values = decodeCommandValues(got[0].payload, false);
    QVERIFY(values.ok());
    QCOMPARE(values->value(0).toString(), QStringLiteral("onMetaData"));
    QCOMPARE(values->value(1)[u"width"].toDouble(), 1280.0);
    QCOMPARE(got[1].payload, avcConfig);
    QCOMPARE(got[2].payload, aacConfig);
    QCOMPARE(got[3].payload, avcKey);
    QCOMPARE(got[4].payload, avcInter);
    // Play.Start comes before the first media message.
    const auto cmds = late.commands();
    QVERIFY(std::any_of(cmds.begin(), cmds.end(),
                        [](const Command& c) { return c.code() == status::kPlayStart; }));
}

void TestServerSession::secondPublisherOfANameIsRefused() {
    RawClient a(*server_);
    RawClient b(*server_);
    QVERIFY(a.connectAndWait("live"));
    QVERIFY(b.connectAndWait("live"));
    const quint32 sa = a.createStream();
    const quint32 sb = b.createStream();
    a.sendCommand(sa, {"publish", 0.0, AmfValue::null(), "cam", "live"});
    QVERIFY(a.waitStatus(status::kPublishStart, sa));
    b.sendCommand(sb, {"publish", 0.0, AmfValue::null(), "cam", "live"});
    QVERIFY(b.waitStatus(status::kPublishBadName, sb));
    QVERIFY(b.session->isConnected());
    // Once the first stops, the name is free.
    a.sendCommand(0, {"deleteStream", 0.0, AmfValue::null(), double(sa)});
    QVERIFY(a.waitStatus(status::kUnpublishSuccess, sa));
    b.sendCommand(sb, {"publish", 0.0, AmfValue::null(), "cam", "live"});
    QVERIFY(b.waitStatus(status::kPublishStart, sb));
}

void TestServerSession::applicationKeepsPublishersOfOneNameApart() {
    server_->setPublishNameHandler([](const ServerSession& s, const QString& name) {
        return name + QLatin1Char('#') + QString::number(s.id());
    });
    RawClient a(*server_);
    RawClient b(*server_);
    QVERIFY(a.connectAndWait("live"));
    QVERIFY(b.connectAndWait("live"));
    const quint32 sa = a.createStream();
    const quint32 sb = b.createStream();
    a.sendCommand(sa, {"publish", 0.0, AmfValue::null(), "cam", "live"});
    b.sendCommand(sb, {"publish", 0.0, AmfValue::null(), "cam", "live"});
    QVERIFY(a.waitStatus(status::kPublishStart, sa));
    QVERIFY(b.waitStatus(status::kPublishStart, sb));
    for (RawClient* c : {&a, &b}) {
        LiveStream* live = server_->streams().find("live", "cam#" + QString::number(c->session->id()));
        QVERIFY(live && live->isPublished());
    }
    QVERIFY(!server_->streams().find("live", "cam"));
    // The client speaks of the name it asked for, and so does the server to it.
    a.sendCommand(sa, {"FCUnpublish", 0.0, AmfValue::null(), "cam"});
    Command unpublished;
    QVERIFY(a.waitCommand(
        [](const Command& c) { return c.name() == "onStatus" && c.code() == status::kUnpublishSuccess; },
        &unpublished));
    QCOMPARE(unpublished.values.value(3)[u"description"].toString(),
             QStringLiteral("cam is now unpublished."));
    LiveStream* gone = server_->streams().find("live", "cam#" + QString::number(a.session->id()));
    QVERIFY(!gone || !gone->isPublished());
    QVERIFY(server_->streams().find("live", "cam#" + QString::number(b.session->id()))->isPublished());
}

void TestServerSession::slowPlayerLosesVideoKeepsAudio() {
    RawClient publisher(*server_);
    RawClient fast(*server_);
    RawClient slow(*server_);
    for (RawClient* c : {&publisher, &fast, &slow})
        QVERIFY(c->connectAndWait("live"));
    qint64 slowBacklog = 0;
    slow.session->setBacklogProbe([&] { return slowBacklog; });
    const quint32 sid = publisher.createStream();
    publisher.sendCommand(sid, {"publish", 0.0, AmfValue::null(), "v", "live"});
    QVERIFY(publisher.waitStatus(status::kPublishStart, sid));
    const quint32 fid = fast.createStream();
    const quint32 lid = slow.createStream();
    fast.sendCommand(fid, {"play", 0.0, AmfValue::null(), "v"});
    slow.sendCommand(lid, {"play", 0.0, AmfValue::null(), "v"});
    QVERIFY(fast.waitStatus(status::kPlayStart, fid));
    QVERIFY(slow.waitStatus(status::kPlayStart, lid));

    // key, then inter frames and audio while the slow player is backed up, then a key once it drained.
    const qint64 over = server_->options().relay.videoDropBacklog + 1;
    struct Step {
        quint8 type;
        int frame;
        qint64 backlog;
    };
    const QList<Step> steps{{MsgType::Video, 1, 0}, {MsgType::Video, 2, over}, {MsgType::Audio, 0, over},
                            {MsgType::Video, 2, 0}, {MsgType::Audio, 0, 0},    {MsgType::Video, 1, 0},
                            {MsgType::Video, 2, 0}};
    quint32 ts = 0;
    for (const Step& st : steps) {
        ts += 10;
        // The backlog the relay sees is read when the server handles the message.
        QVERIFY(waitFor([&] { return fast.media(fid).size() == int(ts / 10) - 1; }));
        slowBacklog = st.backlog;
        publisher.sendMedia(st.type, sid, ts, st.type == MsgType::Audio ? speexFrame() : flvVideo(st.frame));
    }
    QVERIFY(waitFor([&] { return fast.media(fid).size() == steps.size(); }));
    QVERIFY(waitFor([&] { return slow.media(lid).size() == 5; }));
    QList<quint32> slowTimes;
    for (const auto& m : slow.media(lid))
        slowTimes << m.timestamp;
    QCOMPARE(slowTimes, (QList<quint32>{10, 30, 50, 60, 70})); // both audio messages, video from the next key
    QCOMPARE(slow.session->droppedVideoFrames(), quint64(2));
    QCOMPARE(fast.session->droppedVideoFrames(), quint64(0));
}

void TestServerSession::localPublisherFeedsPlayers() {
    LocalPublisher* pub = server_->publishLocal("meeting/r1", "desktop");
    QVERIFY(pub);
    QVERIFY(!server_->publishLocal("meeting/r1", "desktop")); // one publisher per name
    pub->sendMetaData(AmfValue::ecmaArray({{"duration", 0.0}}));
    pub->sendVideo(0, flvVideo(1));

    RawClient player(*server_);
    QVERIFY(player.connectAndWait("meeting/r1"));
    const quint32 pid = player.createStream();
    player.sendCommand(pid, {"play", 0.0, AmfValue::null(), "desktop"});
    QVERIFY(waitFor([&] { return player.media(pid).size() == 2; }));
    QCOMPARE(pub->playerCount(), 1);
    pub->sendAudio(5, speexFrame());
    pub->sendData("onMetaData", {AmfValue::object({{"type", "mouse"}, {"x", 3}})}, 6);
    QVERIFY(waitFor([&] { return player.media(pid).size() == 4; }));
    auto mouse = decodeCommandValues(player.media(pid)[3].payload, false);
    QVERIFY(mouse.ok());
    QCOMPARE(mouse->value(1)[u"type"].toString(), QStringLiteral("mouse"));
    pub->close();
    QVERIFY(player.waitStatus(status::kPlayUnpublishNotify, pid));
    QVERIFY(server_->publishLocal("meeting/r1", "desktop"));
}

void TestServerSession::sharedObjectsReachTheirUsers() {
    RawClient c(*server_);
    QVERIFY(c.connectAndWait("meeting/r1"));
    server_->setSharedSlot("meeting/r1", "participantList", "participantList",
                           AmfValue::strictArray({AmfValue::object({{"name", "Ann"}})}));
    SharedObjectMessage use;
    use.name = QStringLiteral("participantList");
    use.events = {SharedObjectEvent::use()};
    auto body = encodeSharedObjectMessage(use, AmfEncoding::Amf0);
    QVERIFY(body.ok());
    c.sendMedia(MsgType::SharedObjectAmf0, 0, 0, body.value());

    auto changes = [&] {
        QList<SharedObjectEvent> out;
        for (const auto& m : c.messages) {
            if (m.type != MsgType::SharedObjectAmf0) continue;
            auto so = decodeSharedObjectMessage(m.payload, m.type);
            if (so.ok()) out.append(so->events);
        }
        return out;
    };
    QVERIFY(waitFor([&] {
        const auto ev = changes();
        return std::any_of(ev.begin(), ev.end(), [](const SharedObjectEvent& e) {
            return e.type == SharedObjectEventType::Change;
        });
    }));
    server_->setSharedSlot("meeting/r1", "participantList", "participantList", AmfValue::strictArray({}));
    QVERIFY(waitFor([&] {
        int n = 0;
        for (const auto& e : changes())
            n += e.type == SharedObjectEventType::Change;
        return n == 2;
    }));
}

void TestServerSession::applicationKeepsAClientOutOfSharedObjects() {
    RawClient kept(*server_);
    RawClient allowed(*server_);
    QVERIFY(kept.connectAndWait("meeting/r1"));
    QVERIFY(allowed.connectAndWait("meeting/r1"));
    const quint64 keptId = kept.session->id();
    QStringList asked;
    server_->setSharedObjectHandler([&](const ServerSession& s, const QString& name) {
        asked << name;
        return s.id() != keptId;
    });
    server_->setSharedSlot("meeting/r1", "participantList", "participantList",
                           AmfValue::strictArray({AmfValue::object({{"name", "Ann"}})}));
    SharedObjectMessage use;
    use.name = QStringLiteral("participantList");
    use.events = {SharedObjectEvent::use()};
    auto body = encodeSharedObjectMessage(use, AmfEncoding::Amf0);
    QVERIFY(body.ok());
    auto sharedObjectMessages = [](const RawClient& c) {
        return std::count_if(c.messages.begin(), c.messages.end(),
                             [](const RtmpMessage& m) { return m.type == MsgType::SharedObjectAmf0; });
    };
    kept.sendMedia(MsgType::SharedObjectAmf0, 0, 0, body.value());
    allowed.sendMedia(MsgType::SharedObjectAmf0, 0, 0, body.value());
    QVERIFY(waitFor([&] { return sharedObjectMessages(allowed) > 0; }));
    // Whatever the server would have answered has arrived by the answer to a later command.
    QVERIFY(kept.createStream() != 0);
    QCOMPARE(sharedObjectMessages(kept), 0);
    QVERIFY(kept.session->isConnected());
    QCOMPARE(asked, (QStringList{"participantList", "participantList"}));
}

void TestServerSession::unansweredPingDropsTheClient() {
    RawClient alive(*server_);
    RawClient silent(*server_);
    QVERIFY(alive.connectAndWait("app"));
    QVERIFY(silent.connectAndWait("app"));
    // The silent client stops reading: its pings go unanswered.
    QObject::disconnect(silent.clientEnd, &Transport::bytesReceived, silent.wire, nullptr);
    QSignalSpy ended(server_.get(), &RtmpServer::sessionEnded);
    const ServerSessionOptions o = server_->options().session;

    for (int t = 0; t < o.pingIntervalMs + o.pingTimeoutMs; t += 1000) {
        clock_->advance(1000);
        // Let the answers of the live client travel before more time passes.
        testsupport::settle();
    }
    QVERIFY(waitFor([&] { return ended.count() == 1; }));
    QCOMPARE(ended.first().at(0).value<ServerSession*>(), silent.session);
    QVERIFY(ended.first().at(1).toString().contains("ping"));
    QVERIFY(alive.session->isConnected());
}

void TestServerSession::clientThatNeverConnectsIsDropped_data() {
    QTest::addColumn<bool>("handshake");
    QTest::addColumn<QString>("reason");
    // No handshake at all ends sooner than a handshake without a connect.
    QTest::newRow("no handshake") << false << "no RTMP handshake";
    QTest::newRow("handshake, no connect") << true << "no connect";
}

void TestServerSession::clientThatNeverConnectsIsDropped() {
    QFETCH(bool, handshake);
    QFETCH(QString, reason);
    RawClient idle(*server_, false);
    QSignalSpy ended(server_.get(), &RtmpServer::sessionEnded);
    qint64 limitMs = server_->options().session.handshakeTimeoutMs;
    if (handshake) {
        idle.wire->open(Endpoint{});
        QVERIFY(idle.waitReady());
        limitMs = server_->options().session.connectTimeoutMs;
    } else {
        idle.clientEnd->open(Endpoint{}); // the pipe connects, but no handshake follows
        QVERIFY(waitFor([&] { return idle.clientEnd->isConnected(); }));
    }
    clock_->advance(limitMs - 1);
    QCOMPARE(ended.count(), 0);
    clock_->advance(1);
    QCOMPARE(ended.count(), 1);
    QVERIFY2(ended.first().at(1).toString().contains(reason), qPrintable(ended.first().at(1).toString()));
}

void TestServerSession::serverCallsWithoutAnswerDoNotPileUp() {
    RawClient c(*server_);
    QVERIFY(c.connectAndWait("app")); // a raw client answers nothing
    ServerSession* s = c.session;
    int failures = 0;
    const int limit = server_->options().session.maxPendingCalls;
    for (int i = 0; i < limit + 10; ++i)
        s->call("whoAreYou", {}, [&](bool ok, const QList<AmfValue>&) { failures += ok ? 0 : 1; });
    QCOMPARE(s->pendingCallCount(), limit);
    QCOMPARE(failures, 10); // the oldest gave way
    clock_->advance(server_->options().session.callTimeoutMs + server_->options().session.callTimeoutMs / 4);
    QCOMPARE(s->pendingCallCount(), 0);
    QCOMPARE(failures, limit + 10);
}

void TestServerSession::hostileClientsEndAlone_data() {
    QTest::addColumn<QString>("attack");
    QTest::newRow("garbage before the handshake") << "http";
    QTest::newRow("wrong RTMP version") << "version";
    QTest::newRow("garbage after the handshake") << "chunks";
    QTest::newRow("oversized message") << "oversized";
    QTest::newRow("continuation on an unknown chunk stream") << "unknown-csid";
    QTest::newRow("command before connect") << "early-command";
    QTest::newRow("media before connect") << "early-media";
    QTest::newRow("second connect") << "second-connect";
    QTest::newRow("command that does not decode") << "bad-amf";
    QTest::newRow("broken shared object message") << "bad-so";
    QTest::newRow("media flood on a stream it does not publish") << "stray-media";
}

void TestServerSession::hostileClientsEndAlone() {
    QFETCH(QString, attack);
    server_->setCallHandler("still", [](ServerSession&, ServerCall& call) { call.reply(true); });
    PipedConnection good(*server_);
    QVERIFY(good.connectAndWait(QStringLiteral("rtmp://h/app")));
    QSignalSpy ended(server_.get(), &RtmpServer::sessionEnded);

    const bool raw = attack == "http" || attack == "version";
    RawClient bad(*server_, !raw);
    if (raw) {
        bad.clientEnd->open(Endpoint{});
        QVERIFY(waitFor([&] { return bad.clientEnd->isConnected(); }));
        bad.clientEnd->write(attack == "http" ? QByteArray("GET / HTTP/1.1\r\nHost: x\r\n\r\n")
                                              : QByteArray(1537, '\x06'));
    } else {
        QVERIFY(bad.waitReady());
        if (attack == "chunks") {
            bad.clientEnd->write(QByteArray::fromHex("c5ffffffffffffff0000ffffffff0102"));
        } else if (attack == "oversized") {
            // fmt 0 on csid 3: a 16 MB command body, over the server's message cap.
            bad.clientEnd->write(QByteArray::fromHex("030000"
                                                     "00ffffff"
                                                     "14"
                                                     "00000000") +
                                 QByteArray(128, 'x'));
        } else if (attack == "unknown-csid") {
            bad.clientEnd->write(QByteArray::fromHex("c7") + QByteArray(64, 'x'));
        } else if (attack == "early-command") {
            bad.sendCommand(0, {"createStream", 2.0, AmfValue::null()});
        } else if (attack == "early-media") {
            bad.sendMedia(MsgType::Video, 1, 0, flvVideo(1));
        } else {
            bad.connectApp("app");
            QVERIFY(bad.waitCommand([](const Command& c) { return c.name() == "_result"; }));
            if (attack == "second-connect") {
                bad.connectApp("app");
            } else if (attack == "bad-amf") {
                RtmpMessage m;
                m.type = MsgType::CommandAmf0;
                m.payload = QByteArray::fromHex("02ffff41");
                bad.send(m);
            } else if (attack == "bad-so") {
                RtmpMessage m;
                m.type = MsgType::SharedObjectAmf0;
                // name "xs", version, persistence, reserved, then a Change event longer than the body
                m.payload = QByteArray::fromHex("00027873") + QByteArray(12, '\0') +
                            QByteArray::fromHex("0400ffffff");
                bad.send(m);
            } else if (attack == "stray-media") {
                for (int i = 0; i <= server_->options().session.maxStrayMediaMessages; ++i)
                    bad.sendMedia(MsgType::Audio, 1, quint32(i), speexFrame());
            }
        }
    }
    QVERIFY(waitFor([&] { return ended.count() == 1; }));
    QVERIFY(!ended.first().at(1).toString().isEmpty());
    QVERIFY(ended.first().at(0).value<ServerSession*>() != good.session);

    // The well-behaved client carries on.
    QVariant answer;
    good.conn.call("still", Responder{[&](const QVariant& v) { answer = v; }, {}}, {});
    QVERIFY(waitFor([&] { return answer.isValid(); }));
    QVERIFY(good.conn.connected());
    QCOMPARE(server_->sessionCount(), 1);
}

QTEST_GUILESS_MAIN(TestServerSession)
#include "tst_server_session.moc"
