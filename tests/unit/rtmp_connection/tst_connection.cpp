#include "EventLoop.h"
#include "ScriptedServer.h"

#include "platform/VirtualClock.h"
#include "rtmp/StatusCodes.h"
#include "rtmp/client/MediaConnection.h"
#include "rtmp/client/MediaStream.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include <deque>
#include <memory>

using namespace rtmp;
using testpeer::Received;
using testpeer::ScriptedServer;

Q_DECLARE_METATYPE(QList<rtmp::AmfValue>)

namespace {

QString json(const QVariant& v) {
    return QString::fromUtf8(QJsonDocument::fromVariant(QVariantList{v}).toJson(QJsonDocument::Compact))
        .mid(1)
        .chopped(1);
}

QStringList codes(const QSignalSpy& spy) {
    QStringList out;
    for (const QList<QVariant>& args : spy)
        out << args.at(0).toMap().value("code").toString();
    return out;
}

} // namespace

// What the server may call. Only the Q_INVOKABLE methods are reachable.
class TestClient : public QObject {
    Q_OBJECT
public:
    QStringList log;
    Q_INVOKABLE void setClientId(const QString& id) { log << "setClientId:" + id; }
    Q_INVOKABLE int add(int a, int b) {
        log << QStringLiteral("add:%1,%2").arg(a).arg(b);
        return a + b;
    }
    Q_INVOKABLE void any(const QVariantList& args) { log << "any:" + json(args); }
    Q_INVOKABLE QVariant echo(const QVariant& v) {
        log << "echo:" + json(v);
        return v;
    }
    Q_INVOKABLE void onMetaData(const QVariantMap& m) { log << "onMetaData:" + json(m); }
    Q_INVOKABLE void frame(const QVariantMap& m) { log << "frame:" + json(m); }
    void notInvokable() { log << "notInvokable"; }
public slots:
    void aSlot() { log << "aSlot"; }
};

class RecordingSink : public MediaSink {
public:
    QStringList log;
    double volume = -1;
    void audioMessage(quint32 ts, const QByteArray& body) override {
        log << QStringLiteral("a%1:%2").arg(ts).arg(QString::fromLatin1(body.toHex()));
    }
    void videoMessage(quint32 ts, const QByteArray& body) override {
        log << QStringLiteral("v%1:%2").arg(ts).arg(QString::fromLatin1(body.toHex()));
    }
    void setVolume(double v) override { volume = v; }
};

class TestConnection : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<platform::VirtualClock> clock_;
    std::deque<ScriptedServer*> servers_; // the next attempts' peers, in order
    QList<Endpoint> endpoints_;
    std::unique_ptr<ScriptedServer> server_;

    // A connection whose transports come from the queued scripted servers.
    std::unique_ptr<MediaConnection> makeConnection() {
        auto c = std::make_unique<MediaConnection>();
        c->setTransportFactory([this](const Endpoint& e) -> Transport* {
            endpoints_ << e;
            if (servers_.empty()) return nullptr;
            ScriptedServer* s = servers_.front();
            servers_.pop_front();
            return s->clientEnd();
        });
        return c;
    }
    // Connects to server_ and waits for the connect command (not answered yet).
    bool startConnect(MediaConnection& c, const QVariantList& args = {}) {
        servers_.push_back(server_.get());
        if (!c.connect("rtmp://media.parlivo.example/meeting/room1", args)) return false;
        return server_->waitFor("connect");
    }
    bool connectOk(MediaConnection& c, QSignalSpy& spy, int encoding = 3) {
        if (!startConnect(c)) return false;
        server_->acceptConnect(encoding);
        return QTest::qWaitFor([&] { return spy.size() == 1 && c.connected(); }, 5000);
    }

private slots:
    void init() {
        clock_ = std::make_unique<platform::VirtualClock>();
        server_ = std::make_unique<ScriptedServer>();
        servers_.clear();
        endpoints_.clear();
        MediaConnection::setDefaultObjectEncoding(MediaConnection::Encoding::Amf3);
    }
    void cleanup() {
        server_.reset();
        clock_.reset();
        MediaConnection::setDefaultObjectEncoding(MediaConnection::Encoding::Amf3);
    }

    void connectCommand_data();
    void connectCommand();
    void addresses_data();
    void addresses();
    void successRaisesChunkSize();
    void controlTrafficAnswered();
    void failedVersusRejected_data();
    void failedVersusRejected();
    void closedExactlyOnce_data();
    void closedExactlyOnce();
    void closeCommandTakenByClientObject();
    void reconnectReplacesAttempt();
    void reconnectReplacesEstablished();
    void handlersMayReconnectOrDelete_data();
    void handlersMayReconnectOrDelete();
    void callRepliesMatchedByTransaction();
    void unansweredCallsDoNotLeak();
    void callsWhileNotConnectedAreDropped();
    void serverCallsReachClient_data();
    void serverCallsReachClient();
    void onStatusReachesStatusReports();
    void encodingTakenAtConstruction();
    void amf3Framing_data();
    void amf3Framing();
    void incomingFramings_data();
    void incomingFramings();
    void protocolErrors_data();
    void protocolErrors();
    void nestedDecodeErrorsShortened_data();
    void nestedDecodeErrorsShortened();
    void streamPlay();
    void streamMadeBeforeSuccess();
    void mediaOnStreamZero_data();
    void mediaOnStreamZero();
    void manyChunkStreamsOverTime();
    void streamPublish();
    void streamEndsWithConnection();
    void streamRefused();
};

// ---------------------------------------------------------------------------------------------------

void TestConnection::connectCommand_data() {
    QTest::addColumn<int>("encoding");
    QTest::newRow("amf3 default") << 3;
    QTest::newRow("amf0") << 0;
}

void TestConnection::connectCommand() {
    QFETCH(int, encoding);
    if (encoding == 0) MediaConnection::setDefaultObjectEncoding(MediaConnection::Encoding::Amf0);
    auto c = makeConnection();
    const QVariantList args{"https://x", "Ann Lee", "host-7", "", "participant", "4321"};
    QVERIFY(startConnect(*c, args));
    const Received& r = server_->get("connect");
    // Always an AMF0 command on the connection's own chunk stream, whatever the object encoding.
    QCOMPARE(r.message.type, MsgType::CommandAmf0);
    QCOMPARE(r.message.streamId, 0u);
    QCOMPARE(r.message.chunkStreamId, ChunkStream::Command);
    // 02 "connect", 00 1.0, 03 {"app": ...
    QVERIFY(r.message.payload.startsWith(
        QByteArray::fromHex("020007") + "connect" + QByteArray::fromHex("003ff0000000000000") +
        QByteArray::fromHex("0300036170700200") + char(13) + "meeting/room1"));
    QCOMPARE(r.txn(), 1.0);
    const AmfValue obj = r.values.value(2);
    QStringList keys;
    for (const AmfMember& m : obj.members())
        keys << m.key;
    QCOMPARE(keys, QStringList({"app", "flashVer", "swfUrl", "tcUrl", "fpad", "capabilities", "audioCodecs",
                                "videoCodecs", "videoFunction", "pageUrl", "objectEncoding"}));
    QCOMPARE(obj["app"].toString(), QString("meeting/room1"));
    QCOMPARE(obj["tcUrl"].toString(), QString("rtmp://media.parlivo.example/meeting/room1"));
    QCOMPARE(obj["fpad"], AmfValue(false));
    QCOMPARE(obj["capabilities"].toDouble(), 15.0);
    QCOMPARE(obj["videoFunction"].toDouble(), 1.0);
    QCOMPARE(obj["objectEncoding"].toDouble(), double(encoding));
    const quint32 audio = quint32(obj["audioCodecs"].toDouble());
    const quint32 video = quint32(obj["videoCodecs"].toDouble());
    for (quint32 bit : {0x800u /*Speex*/, 0x40u /*Nellymoser*/, 0x20u /*8 kHz*/, 0x200u /*16 kHz*/,
                        0x400u /*AAC*/, 0x4u /*MP3*/})
        QVERIFY2(audio & bit, qPrintable(QString::number(bit, 16)));
    for (quint32 bit :
         {0x4u /*Sorenson*/, 0x8u /*screen v1*/, 0x40u /*screen v2*/, 0x10u /*VP6*/, 0x80u /*H.264*/})
        QVERIFY2(video & bit, qPrintable(QString::number(bit, 16)));
    // The positional arguments follow as plain AMF values, in order.
    QCOMPARE(r.values.size(), 3 + args.size());
    for (int i = 0; i < args.size(); ++i)
        QCOMPARE(r.values[3 + i], AmfValue(args[i].toString()));
}

void TestConnection::addresses_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("app");
    QTest::newRow("rtmp default port") << "rtmp://h.example/app" << true << "rtmp" << 1935 << "app";
    QTest::newRow("rtmp port and instance")
        << "rtmp://h.example:19350/app/inst" << true << "rtmp" << 19350 << "app/inst";
    QTest::newRow("rtmps default port") << "rtmps://h.example/app" << true << "rtmps" << 443 << "app";
    QTest::newRow("rtmpt") << "rtmpt://h.example:80/d/r" << true << "rtmpt" << 80 << "d/r";
    QTest::newRow("query kept in app")
        << "rtmp://h.example/app?token=1" << true << "rtmp" << 1935 << "app?token=1";
    QTest::newRow("no host") << "rtmp:///app" << false << "" << 0 << "";
    QTest::newRow("not a url") << "::nothing" << false << "" << 0 << "";
}

void TestConnection::addresses() {
    QFETCH(QString, address);
    QFETCH(bool, accepted);
    auto c = makeConnection();
    QSignalSpy spy(c.get(), &MediaConnection::status);
    servers_.push_back(server_.get());
    QCOMPARE(c->connect(address), accepted);
    QCOMPARE(c->uri(), address);
    if (!accepted) {
        QVERIFY(endpoints_.isEmpty());
        QCOMPARE(c->state(), MediaConnection::State::Idle);
        QCOMPARE(spy.size(), 0);
        return;
    }
    QFETCH(QString, scheme);
    QFETCH(int, port);
    QFETCH(QString, app);
    QCOMPARE(endpoints_.size(), 1);
    QCOMPARE(endpoints_[0].scheme, scheme);
    QCOMPARE(endpoints_[0].host, QString("h.example"));
    QCOMPARE(int(endpoints_[0].port), port);
    QVERIFY(server_->waitFor("connect"));
    QCOMPARE(server_->get("connect").values[2]["app"].toString(), app);
    QCOMPARE(server_->get("connect").values[2]["tcUrl"].toString(), address);
}

void TestConnection::successRaisesChunkSize() {
    auto c = makeConnection();
    QSignalSpy spy(c.get(), &MediaConnection::status);
    QVERIFY(connectOk(*c, spy));
    QCOMPARE(codes(spy), QStringList{status::kConnectSuccess});
    QCOMPARE(spy[0][0].toMap().value("level").toString(), QString("status"));
    // A call bigger than the default chunk size arrives in one piece at the new size.
    const QString big(3000, 'x');
    QVERIFY(c->call("big", {big}));
    QVERIFY(server_->waitFor("big"));
    QCOMPARE(server_->session->reader()->chunkSize(), MediaConnection::kOutgoingChunkSize);
    QCOMPARE(server_->get("big").arg(0).toString(), big);
}

void TestConnection::controlTrafficAnswered() {
    auto c = makeConnection();
    QSignalSpy spy(c.get(), &MediaConnection::status);
    QVERIFY(connectOk(*c, spy));
    // Pings are answered and a small window is acknowledged, below the command layer.
    server_->session->control().sendWindowAckSize(2000);
    server_->session->control().sendUserControl(UserControl::pingRequest(4242));
    server_->sendCommand("filler", 0, {AmfValue(QString(3000, 'f'))});
    QTRY_VERIFY(server_->session->control().lastAckFromPeer() >= 1000);
    bool pong = false;
    for (const UserControl& uc : server_->userControls)
        pong = pong || (uc.event == UserControl::PingResponse && uc.value == 4242);
    QVERIFY(pong);
    QVERIFY(c->connected());
    QCOMPARE(spy.size(), 1);
}

// ---------------------------------------------------------------------------------------------------

void TestConnection::failedVersusRejected_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("expected");
    QTest::newRow("refused") << "refused" << status::kConnectFailed;
    QTest::newRow("server closes before answering") << "close" << status::kConnectFailed;
    QTest::newRow("handshake garbage") << "garbage" << status::kConnectFailed;
    QTest::newRow("no answer within the timeout") << "timeout" << status::kConnectFailed;
    QTest::newRow("rejected") << "reject" << status::kConnectRejected;
    QTest::newRow("rejected with own code") << "reject-custom"
                                            << "NetConnection.Connect.InvalidApp";
}

void TestConnection::failedVersusRejected() {
    QFETCH(QString, how);
    QFETCH(QString, expected);
    auto c = makeConnection();
    QSignalSpy spy(c.get(), &MediaConnection::status);
    c->setConnectTimeout(10000);
    if (how == "refused") {
        server_->pipe->close(); // nobody listens any more
        servers_.push_back(server_.get());
        QVERIFY(c->connect("rtmp://h.example/app"));
    } else if (how == "garbage") {
        servers_.push_back(server_.get());
        // A peer that is not an RTMP server answers with something else than version 3.
        disconnect(server_->pipe, nullptr, server_.get(), nullptr);
        connect(server_->pipe, &Transport::bytesReceived, server_.get(),
                [this] { server_->pipe->write(QByteArray(3073, '\x07')); });
        QVERIFY(c->connect("rtmp://h.example/app"));
    } else {
        QVERIFY(startConnect(*c));
        if (how == "close")
            server_->session->close();
        else if (how == "timeout")
            clock_->advance(10000);
        else if (how == "reject")
            server_->rejectConnect();
        else
            server_->rejectConnect(expected);
    }
    QTRY_COMPARE(spy.size(), 1);
    QCOMPARE(codes(spy), QStringList{expected});
    QVERIFY(!c->connected());
    // Nothing follows the one report, also not when the server then hangs up.
    server_->session->close();
    clock_->advance(60000);
    testsupport::settle(); // the link is gone: what is still queued on the pipes is all that can come
    QCOMPARE(spy.size(), 1);
}

void TestConnection::closedExactlyOnce_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("server closes the socket") << "server-close";
    QTest::newRow("network loss") << "break";
    QTest::newRow("close() here") << "client-close";
    QTest::newRow("server says Closed") << "onStatus";
    QTest::newRow("server calls close") << "close-command";
}

void TestConnection::closedExactlyOnce() {
    QFETCH(QString, how);
    auto c = makeConnection();
    QSignalSpy spy(c.get(), &MediaConnection::status);
    QVERIFY(connectOk(*c, spy));
    if (how == "server-close")
        server_->session->close();
    else if (how == "break")
        server_->pipe->breakLink("network unreachable");
    else if (how == "client-close")
        c->close();
    else if (how == "onStatus")
        server_->onStatus(status::kConnectClosed);
    else
        server_->sendCommand("close", 0);
    QTRY_COMPARE(spy.size(), 2);
    QCOMPARE(codes(spy), QStringList({status::kConnectSuccess, status::kConnectClosed}));
    QVERIFY(!c->connected());
    // Whatever else happens to the old link, Closed came once.
    c->close();
    server_->session->close();
    testsupport::settle(); // both ends are closed: only what is queued can still arrive
    QCOMPARE(spy.size(), 2);
}

namespace {
class ClosingClient : public QObject {
    Q_OBJECT
public:
    int closes = 0;
    QVariantList statuses;
    Q_INVOKABLE void close(const QVariantList&) { ++closes; }
    Q_INVOKABLE void onStatus(const QVariantList& values) { statuses << QVariant(values); }
};
} // namespace

void TestConnection::closeCommandTakenByClientObject() {
    auto c = makeConnection();
    ClosingClient client;
    c->setClient(&client);
    QSignalSpy spy(c.get(), &MediaConnection::status);
    QVERIFY(connectOk(*c, spy));
    server_->sendCommand("close", 0);
    QTRY_COMPARE(client.closes, 1);
    QVERIFY(c->connected());
    // a client object with onStatus takes the server's status messages as calls
    server_->onStatus("Conference.HeadCount");
    QTRY_COMPARE(client.statuses.size(), 1);
    QCOMPARE(codes(spy), QStringList({status::kConnectSuccess}));
    // but a Closed status still ends the connection
    server_->onStatus(status::kConnectClosed);
    QTRY_COMPARE(codes(spy), QStringList({status::kConnectSuccess, status::kConnectClosed}));
    QCOMPARE(client.statuses.size(), 1);
}

void TestConnection::reconnectReplacesAttempt() {
    auto c = makeConnection();
    QSignalSpy spy(c.get(), &MediaConnection::status);
    ScriptedServer second;
    QVERIFY(startConnect(*c));
    servers_.push_back(&second);
    QVERIFY(c->connect("rtmp://h.example/app2"));
    QVERIFY(second.waitFor("connect"));
    // The first server's late answer reaches nobody: its link is gone.
    server_->acceptConnect();
    QTRY_VERIFY(server_->ended);
    QCOMPARE(spy.size(), 0);
    QVERIFY(!c->connected());
    second.acceptConnect();
    QTRY_COMPARE(spy.size(), 1);
    QCOMPARE(codes(spy), QStringList{status::kConnectSuccess});
    QCOMPARE(c->uri(), QString("rtmp://h.example/app2"));
}

void TestConnection::reconnectReplacesEstablished() {
    auto c = makeConnection();
    QSignalSpy spy(c.get(), &MediaConnection::status);
    QVERIFY(connectOk(*c, spy));
    bool oldAnswered = false;
    QVERIFY(c->call("slow", Responder{[&](const QVariant&) { oldAnswered = true; }, {}}));
    QVERIFY(server_->waitFor("slow"));
    ScriptedServer second;
    servers_.push_back(&second);
    QVERIFY(c->connect("rtmp://h.example/app2"));
    QCOMPARE(c->pendingCallCount(), 0);
    QTRY_VERIFY(server_->ended);
    QVERIFY(second.waitFor("connect"));
    QVERIFY(second.roundTrip()); // the client has dealt with the old link's end by now
    // No Closed for the replaced connection, no answer from it.
    QCOMPARE(codes(spy), QStringList{status::kConnectSuccess});
    QVERIFY(!oldAnswered);
    second.acceptConnect();
    QTRY_COMPARE(spy.size(), 2);
    QCOMPARE(codes(spy), QStringList({status::kConnectSuccess, status::kConnectSuccess}));
}

void TestConnection::handlersMayReconnectOrDelete_data() {
    QTest::addColumn<QString>("what");
    QTest::addColumn<bool>("afterSuccess");
    QTest::newRow("delete on Failed") << "delete" << false;
    QTest::newRow("delete on Closed") << "delete" << true;
    QTest::newRow("reconnect on Failed") << "reconnect" << false;
    QTest::newRow("reconnect on Closed") << "reconnect" << true;
}

void TestConnection::handlersMayReconnectOrDelete() {
    QFETCH(QString, what);
    QFETCH(bool, afterSuccess);
    auto owned = makeConnection();
    MediaConnection* c = owned.get();
    QPointer<MediaConnection> guard(c);
    MediaStream stream(c); // made on the connection, outlived by nothing but this test
    QStringList seen;
    ScriptedServer second;
    connect(c, &MediaConnection::status, this, [&](const QVariantMap& info) {
        const QString code = info.value("code").toString();
        seen << code;
        if (code == status::kConnectSuccess) return;
        if (what == "delete") {
            owned.reset();
        } else {
            servers_.push_back(&second);
            QVERIFY(c->connect("rtmp://h.example/again"));
        }
    });
    QVERIFY(startConnect(*c));
    if (afterSuccess) {
        server_->acceptConnect();
        QTRY_COMPARE(seen.size(), 1);
    }
    server_->session->close();
    QTRY_COMPARE(seen.size(), afterSuccess ? 2 : 1);
    QCOMPARE(seen.last(), QString(afterSuccess ? status::kConnectClosed : status::kConnectFailed));
    if (what == "delete") {
        QVERIFY(!guard);
        QCOMPARE(stream.state(), MediaStream::State::Ended);
        stream.play("x"); // dropped, no crash
        return;
    }
    QVERIFY(second.waitFor("connect"));
    second.acceptConnect();
    QTRY_VERIFY(c->connected());
    QCOMPARE(seen.last(), QString(status::kConnectSuccess));
}

// ---------------------------------------------------------------------------------------------------

void TestConnection::callRepliesMatchedByTransaction() {
    auto c = makeConnection();
    QSignalSpy spy(c.get(), &MediaConnection::status);
    QVERIFY(connectOk(*c, spy, 0));
    QStringList got;
    QVERIFY(
        c->call("first",
                Responder{[&](const QVariant& v) { got << "first:" + json(v); },
                          [&](const QVariantMap& m) { got << "first-error:" + m.value("code").toString(); }},
                {1}));
    QVERIFY(
        c->call("second",
                Responder{[&](const QVariant& v) { got << "second:" + json(v); },
                          [&](const QVariantMap& m) { got << "second-error:" + m.value("code").toString(); }},
                {2}));
    QVERIFY(c->call("noAnswerWanted", {3}));
    QVERIFY(server_->waitFor("noAnswerWanted"));
    const double t1 = server_->get("first").txn();
    const double t2 = server_->get("second").txn();
    QVERIFY(t1 >= 2 && t2 >= 2 && t1 != t2);
    QCOMPARE(server_->get("noAnswerWanted").txn(), 0.0);
    QCOMPARE(c->pendingCallCount(), 2);
    // Answers in the other order, plus one for a transaction nobody made.
    server_->sendCommand("_result", 777, {AmfValue("stray")});
    server_->sendCommand(
        "_error", t2,
        {AmfValue::object({{"level", AmfValue("error")}, {"code", AmfValue("NetConnection.Call.Failed")}})});
    server_->sendCommand("_result", t1, {AmfValue::object({{"ok", AmfValue(true)}})});
    QTRY_COMPARE(got.size(), 2);
    QCOMPARE(got, QStringList({"second-error:NetConnection.Call.Failed", "first:{\"ok\":true}"}));
    QCOMPARE(c->pendingCallCount(), 0);
    // A second answer to the same transaction goes nowhere.
    server_->sendCommand("_result", t1, {AmfValue("again")});
    QVERIFY(server_->roundTrip());
    QCOMPARE(got.size(), 2);
    QVERIFY(c->connected());
}

void TestConnection::unansweredCallsDoNotLeak() {
    auto c = makeConnection();
    c->setCallLimits(3, 10000);
    QSignalSpy spy(c.get(), &MediaConnection::status);
    QVERIFY(connectOk(*c, spy));
    int answered = 0;
    const Responder counting{[&](const QVariant&) { ++answered; }, [&](const QVariantMap&) { ++answered; }};
    for (int i = 0; i < 5; ++i)
        QVERIFY(c->call("ignored", counting, {i}));
    // The count bound drops the oldest.
    QCOMPARE(c->pendingCallCount(), 3);
    QVERIFY(server_->waitFor("ignored", 0));
    QTRY_COMPARE(server_->countOfType(MsgType::CommandAmf3) + server_->countOfType(MsgType::CommandAmf0), 6);
    const double oldest = server_->received[1].txn();
    server_->sendCommand("_result", oldest, {AmfValue(1)});
    QVERIFY(server_->roundTrip());
    QCOMPARE(answered, 0);
    // The age bound drops the rest.
    clock_->advance(5000);
    QCOMPARE(c->pendingCallCount(), 3);
    clock_->advance(6000);
    QCOMPARE(c->pendingCallCount(), 0);
    QCOMPARE(clock_->armedCount(), 0); // nothing left ticking
    // close() drops whatever is still waiting.
    QVERIFY(c->call("ignored", counting));
    QCOMPARE(c->pendingCallCount(), 1);
    c->close();
    QCOMPARE(c->pendingCallCount(), 0);
    QCOMPARE(answered, 0);
}

void TestConnection::callsWhileNotConnectedAreDropped() {
    auto c = makeConnection();
    QVERIFY(!c->call("early"));
    QVERIFY(startConnect(*c));
    QVERIFY(!c->call("stillConnecting", Responder{[](const QVariant&) {}, {}}));
    QCOMPARE(c->pendingCallCount(), 0);
    server_->acceptConnect();
    QTRY_VERIFY(c->connected());
    QVERIFY(c->call("now"));
    QVERIFY(server_->waitFor("now"));
    QVERIFY(!server_->has("early"));
    QVERIFY(!server_->has("stillConnecting"));
}

// ---------------------------------------------------------------------------------------------------

void TestConnection::serverCallsReachClient_data() {
    QTest::addColumn<QString>("method");
    QTest::addColumn<QList<AmfValue>>("args");
    QTest::addColumn<double>("txn");
    QTest::addColumn<QString>("expectedLog");
    QTest::addColumn<QString>("reply"); // "" none, "_result:<json>", "_error"
    const AmfValue list = AmfValue::strictArray({AmfValue(1), AmfValue(2)});
    const AmfValue obj = AmfValue::object({{"a", AmfValue("b")}});
    QTest::newRow("exact arity") << "setClientId" << QList<AmfValue>{AmfValue("c-17")} << 0.0
                                 << "setClientId:c-17"
                                 << "";
    QTest::newRow("return value becomes the result")
        << "add" << QList<AmfValue>{AmfValue(2), AmfValue(3.0)} << 5.0 << "add:2,3"
        << "_result:5";
    QTest::newRow("no answer without a transaction")
        << "add" << QList<AmfValue>{AmfValue(2), AmfValue(3)} << 0.0 << "add:2,3"
        << "";
    QTest::newRow("void answers null")
        << "setClientId" << QList<AmfValue>{AmfValue("x")} << 6.0 << "setClientId:x"
        << "_result:null";
    QTest::newRow("QVariant takes any value") << "echo" << QList<AmfValue>{obj} << 7.0 << "echo:{\"a\":\"b\"}"
                                              << "_result:{\"a\":\"b\"}";
    QTest::newRow("variadic: several")
        << "any" << QList<AmfValue>{AmfValue(1), AmfValue("a")} << 0.0 << "any:[1,\"a\"]"
        << "";
    QTest::newRow("variadic: none") << "any" << QList<AmfValue>{} << 0.0 << "any:[]"
                                    << "";
    QTest::newRow("variadic: one non-array")
        << "any" << QList<AmfValue>{AmfValue("a")} << 0.0 << "any:[\"a\"]"
        << "";
    QTest::newRow("variadic: one null") << "any" << QList<AmfValue>{AmfValue::null()} << 0.0 << "any:[null]"
                                        << "";
    QTest::newRow("variadic: one array is the list") << "any" << QList<AmfValue>{list} << 0.0 << "any:[1,2]"
                                                     << "";
    QTest::newRow("null for a text parameter")
        << "setClientId" << QList<AmfValue>{AmfValue::null()} << 0.0 << "setClientId:"
        << "";
    QTest::newRow("unknown method answered with _error")
        << "noSuchMethod" << QList<AmfValue>{AmfValue(1)} << 9.0 << ""
        << "_error";
    QTest::newRow("unknown method without transaction") << "noSuchMethod" << QList<AmfValue>{} << 0.0 << ""
                                                        << "";
    QTest::newRow("extra argument ignored")
        << "setClientId" << QList<AmfValue>{AmfValue("a"), AmfValue("b")} << 3.0 << "setClientId:a"
        << "_result:null";
    QTest::newRow("missing argument undefined") << "setClientId" << QList<AmfValue>{} << 3.0 << "setClientId:"
                                                << "_result:null";
    QTest::newRow("missing number is the default")
        << "add" << QList<AmfValue>{AmfValue(2)} << 3.0 << "add:2,0"
        << "_result:2";
    QTest::newRow("extras after numbers ignored")
        << "add" << QList<AmfValue>{AmfValue(2), AmfValue(3), AmfValue("x"), obj} << 3.0 << "add:2,3"
        << "_result:5";
    QTest::newRow("missing value for QVariant") << "echo" << QList<AmfValue>{} << 3.0 << "echo:null"
                                                << "_result:null";
    QTest::newRow("extra beside a map")
        << "onMetaData" << QList<AmfValue>{obj, AmfValue(1)} << 3.0 << "onMetaData:{\"a\":\"b\"}"
        << "_result:null";
    QTest::newRow("argument that does not convert") << "add" << QList<AmfValue>{obj, obj} << 4.0 << ""
                                                    << "_error";
    QTest::newRow("slots are not reachable") << "aSlot" << QList<AmfValue>{} << 10.0 << ""
                                             << "_error";
    QTest::newRow("plain methods are not reachable") << "notInvokable" << QList<AmfValue>{} << 11.0 << ""
                                                     << "_error";
    QTest::newRow("QObject's own are not reachable") << "deleteLater" << QList<AmfValue>{} << 12.0 << ""
                                                     << "_error";
}

void TestConnection::serverCallsReachClient() {
    QFETCH(QString, method);
    QFETCH(QList<AmfValue>, args);
    QFETCH(double, txn);
    QFETCH(QString, expectedLog);
    QFETCH(QString, reply);
    auto c = makeConnection();
    TestClient client;
    c->setClient(&client);
    QSignalSpy spy(c.get(), &MediaConnection::status);
    QSignalSpy calls(c.get(), &MediaConnection::callReceived);
    QVERIFY(connectOk(*c, spy, 0));
    server_->sendCommand(method, txn, args);
    // A marker call with an answer: once it is back, any reply to the first one has arrived too.
    server_->sendCommand("add", 99, {AmfValue(40), AmfValue(2)});
    QTRY_VERIFY(server_->replyIndex(99) >= 0);
    QCOMPARE(server_->received[size_t(server_->replyIndex(99))].arg(0).toDouble(), 42.0);
    QCOMPARE(calls.size(), 2);
    QCOMPARE(calls[0][0].toString(), method);
    QCOMPARE(client.log.size(), expectedLog.isEmpty() ? 1 : 2);
    if (!expectedLog.isEmpty()) QCOMPARE(client.log[0], expectedLog);
    const int at = server_->replyIndex(txn);
    if (reply.isEmpty()) {
        QVERIFY(txn == 0 || at < 0);
        QCOMPARE(server_->countOfType(MsgType::CommandAmf0), 2); // connect + the marker's reply
    } else if (reply == "_error") {
        QVERIFY(at >= 0);
        const Received& r = server_->received[size_t(at)];
        QCOMPARE(r.name(), QString("_error"));
        QCOMPARE(r.arg(0)["code"].toString(), QString(status::kCallFailed));
        QCOMPARE(r.arg(0)["level"].toString(), QString("error"));
    } else {
        QVERIFY(at >= 0);
        const Received& r = server_->received[size_t(at)];
        QCOMPARE(r.name(), QString("_result"));
        QCOMPARE("_result:" + json(r.arg(0).toQVariant()), reply);
    }
    // The connection carries on, reporting nothing.
    QVERIFY(c->connected());
    QCOMPARE(spy.size(), 1);
}

void TestConnection::onStatusReachesStatusReports() {
    auto c = makeConnection();
    QSignalSpy spy(c.get(), &MediaConnection::status);
    QVERIFY(connectOk(*c, spy));
    server_->onStatus("NetConnection.Connect.NetworkChange", 0, "warning");
    QTRY_COMPARE(spy.size(), 2);
    QCOMPARE(spy[1][0].toMap().value("code").toString(), QString("NetConnection.Connect.NetworkChange"));
    QCOMPARE(spy[1][0].toMap().value("level").toString(), QString("warning"));
    QVERIFY(c->connected());
}

// ---------------------------------------------------------------------------------------------------

void TestConnection::encodingTakenAtConstruction() {
    auto before = makeConnection();
    MediaConnection::setDefaultObjectEncoding(MediaConnection::Encoding::Amf0);
    auto after = makeConnection();
    QCOMPARE(before->objectEncoding(), MediaConnection::Encoding::Amf3);
    QCOMPARE(after->objectEncoding(), MediaConnection::Encoding::Amf0);
    QCOMPARE(MediaConnection::defaultObjectEncoding(), MediaConnection::Encoding::Amf0);
}

void TestConnection::amf3Framing_data() {
    QTest::addColumn<int>("ours");
    QTest::addColumn<int>("servers");
    QTest::addColumn<int>("expectedType");
    QTest::newRow("both AMF3") << 3 << 3 << int(MsgType::CommandAmf3);
    QTest::newRow("server stays AMF0") << 3 << 0 << int(MsgType::CommandAmf0);
    QTest::newRow("we asked AMF0") << 0 << 3 << int(MsgType::CommandAmf0);
}

void TestConnection::amf3Framing() {
    QFETCH(int, ours);
    QFETCH(int, servers);
    QFETCH(int, expectedType);
    auto c = makeConnection();
    c->setObjectEncoding(ours == 3 ? MediaConnection::Encoding::Amf3 : MediaConnection::Encoding::Amf0);
    QSignalSpy spy(c.get(), &MediaConnection::status);
    QVERIFY(connectOk(*c, spy, servers));
    const QVariantMap arg{{"k", "v"}};
    QVERIFY(c->call("createChatMessage", Responder{[](const QVariant&) {}, {}}, {"hello", arg}));
    QVERIFY(server_->waitFor("createChatMessage"));
    const Received& r = server_->get("createChatMessage");
    QCOMPARE(int(r.message.type), expectedType);
    QVERIFY(r.decoded);
    QCOMPARE(r.arg(0), AmfValue("hello"));
    QCOMPARE(r.arg(1)["k"], AmfValue("v"));
    const QByteArray& p = r.message.payload;
    if (expectedType == MsgType::CommandAmf3) {
        // 00 format byte; name and transaction id plain AMF0; the arguments as 0x11 + AMF3.
        QCOMPARE(p.left(4), QByteArray::fromHex("00020011"));
        QCOMPARE(p.mid(4, 17), QByteArray("createChatMessage"));
        QCOMPARE(quint8(p[21]), quint8(0x00)); // AMF0 number: the transaction id
        QVERIFY(p.mid(30).contains(QByteArray::fromHex("11060b") + "hello"));
    } else {
        QCOMPARE(quint8(p[0]), quint8(0x02));
        QVERIFY(!p.contains(QByteArray::fromHex("1106")));
    }
    // Stream commands keep their plain values readable by AMF0-only servers in either framing.
    MediaStream stream(c.get());
    stream.play("desktop");
    QVERIFY(server_->waitFor("play"));
    const QByteArray& play = server_->get("play").message.payload;
    QVERIFY(play.contains(QByteArray::fromHex("020007") + "desktop"));
}

void TestConnection::incomingFramings_data() {
    QTest::addColumn<int>("type");
    QTest::newRow("20") << int(MsgType::CommandAmf0);
    QTest::newRow("17") << int(MsgType::CommandAmf3);
}

void TestConnection::incomingFramings() {
    QFETCH(int, type);
    // Either framing comes in, whatever was agreed (here AMF0).
    auto c = makeConnection();
    TestClient client;
    c->setClient(&client);
    QSignalSpy spy(c.get(), &MediaConnection::status);
    QVERIFY(connectOk(*c, spy, 0));
    server_->sendCommand("any", 0, {AmfValue::object({{"a", AmfValue("b")}}), AmfValue(7)}, quint8(type));
    QTRY_COMPARE(client.log.size(), 1);
    QCOMPARE(client.log[0], QString("any:[{\"a\":\"b\"},7]"));

    // Data on a stream: 18 and 15, both to the stream's client object.
    MediaStream stream(c.get());
    TestClient streamClient;
    stream.setClient(&streamClient);
    stream.play("s");
    QVERIFY(server_->waitFor("play"));
    const quint32 id = stream.streamId();
    QVERIFY(id != 0);
    server_->sendValues({AmfValue("onMetaData"), AmfValue::ecmaArray({{"width", AmfValue(640)}})},
                        MsgType::DataAmf0, id);
    server_->sendValues({AmfValue("frame"), AmfValue::object({{"type", AmfValue("frame")}})},
                        MsgType::DataAmf3, id);
    QTRY_COMPARE(streamClient.log.size(), 2);
    QCOMPARE(streamClient.log, QStringList({"onMetaData:{\"width\":640}", "frame:{\"type\":\"frame\"}"}));
}

void TestConnection::protocolErrors_data() {
    QTest::addColumn<bool>("afterSuccess");
    QTest::addColumn<QByteArray>("bytes");   // raw chunk bytes, or empty
    QTest::addColumn<QByteArray>("command"); // a type 20 body, or empty
    // fmt 0 on csid 10 announcing a 16 MiB - 1 body: over any sane cap.
    const QByteArray huge = QByteArray::fromHex("0a000000ffffff1400000000");
    const QByteArray badString = QByteArray::fromHex("020010") + "ab";   // says 16 bytes, has 2
    const QByteArray noName = QByteArray::fromHex("003ff0000000000000"); // a number first
    QTest::newRow("chunk error before success") << false << huge << QByteArray();
    QTest::newRow("chunk error after success") << true << huge << QByteArray();
    QTest::newRow("undecodable command before success") << false << QByteArray() << badString;
    QTest::newRow("undecodable command after success") << true << QByteArray() << badString;
    QTest::newRow("command without a name") << true << QByteArray() << noName;
}

void TestConnection::protocolErrors() {
    QFETCH(bool, afterSuccess);
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, command);
    auto c = makeConnection();
    QSignalSpy spy(c.get(), &MediaConnection::status);
    if (afterSuccess)
        QVERIFY(connectOk(*c, spy));
    else
        QVERIFY(startConnect(*c));
    if (!bytes.isEmpty())
        server_->pipe->write(bytes);
    else
        server_->sendRaw(MsgType::CommandAmf0, 0, command);
    const QStringList expected = afterSuccess ? QStringList({status::kConnectSuccess, status::kConnectClosed})
                                              : QStringList({status::kConnectFailed});
    QTRY_COMPARE(spy.size(), expected.size());
    QCOMPARE(codes(spy), expected);
    QVERIFY(spy.last()[0].toMap().value("description").toString().contains("protocol error"));
    QTRY_VERIFY(server_->ended);
    QVERIFY(!c->connected());
}

void TestConnection::nestedDecodeErrorsShortened_data() {
    QTest::addColumn<int>("depth");
    QTest::addColumn<QString>("path"); // what the description tells of the way to the bad value
    QTest::newRow("shallow: the whole path") << 2 << "value 3 > member \"k1\" > member \"k2\": string length";
    QTest::newRow("deep: first and last steps")
        << 30
        << "value 3 > member \"k1\" > member \"k2\" > ... 25 more ... > member \"k28\" > member \"k29\" > "
           "member \"k30\": string length";
}

void TestConnection::nestedDecodeErrorsShortened() {
    QFETCH(int, depth);
    QFETCH(QString, path);
    auto c = makeConnection();
    QSignalSpy spy(c.get(), &MediaConnection::status);
    QVERIFY(connectOk(*c, spy));
    // A command whose third value nests objects `depth` deep around a string cut short.
    QByteArray body = QByteArray::fromHex("0200046465657000") + QByteArray(8, '\0');
    for (int i = 1; i <= depth; ++i) {
        const QByteArray key = "k" + QByteArray::number(i);
        body += '\x03';
        body += char(0);
        body += char(key.size());
        body += key;
    }
    body += QByteArray::fromHex("020010") + "ab"; // says 16 bytes, has 2
    server_->sendRaw(MsgType::CommandAmf0, 0, body);
    QTRY_COMPARE(spy.size(), 2);
    const QString description = spy.last()[0].toMap().value("description").toString();
    QVERIFY2(description.contains(path), qPrintable(description));
    QVERIFY2(description.size() < 300, qPrintable(description));
}

// ---------------------------------------------------------------------------------------------------

void TestConnection::streamPlay() {
    auto c = makeConnection();
    QSignalSpy spy(c.get(), &MediaConnection::status);
    QVERIFY(connectOk(*c, spy, 0));
    MediaStream stream(c.get());
    RecordingSink sink;
    stream.setSink(&sink);
    QCOMPARE(sink.volume, 1.0);
    TestClient client;
    stream.setClient(&client);
    QSignalSpy streamStatus(&stream, &MediaStream::status);
    stream.setBufferTime(2.5);
    stream.play("desktop", MediaStream::kPlayLiveOnly);
    QVERIFY(server_->waitFor("play"));
    const Received& create = server_->get("createStream");
    QVERIFY(create.txn() >= 2);
    QCOMPARE(create.message.streamId, 0u);
    const Received& play = server_->get("play");
    QCOMPARE(play.message.streamId, 1u);
    QCOMPARE(play.txn(), 0.0);
    QCOMPARE(play.arg(0), AmfValue("desktop"));
    QCOMPARE(play.arg(1).toDouble(), -1.0);
    QCOMPARE(stream.state(), MediaStream::State::Playing);
    QTRY_COMPARE(int(server_->userControls.size()), 1);
    QCOMPARE(server_->userControls[0].event, quint16(UserControl::SetBufferLength));
    QCOMPARE(server_->userControls[0].value, 1u);
    QCOMPARE(server_->userControls[0].bufferMs, 2500u);

    server_->onStatus(status::kPlayStart, 1);
    server_->onStatus(status::kPlayPublishNotify, 1);
    server_->onStatus(status::kPlayStart, 2); // another stream's
    server_->sendValues({AmfValue("onMetaData"), AmfValue::ecmaArray({{"type", AmfValue("frame")}})},
                        MsgType::DataAmf0, 1);
    server_->sendRaw(MsgType::Audio, 1, QByteArray::fromHex("b2aa"), 40);
    server_->sendRaw(MsgType::Video, 1, QByteArray::fromHex("1200ff"), 100);
    server_->sendRaw(MsgType::Video, 2, QByteArray::fromHex("1201"), 100); // not ours
    QTRY_COMPARE(sink.log.size(), 2);
    QCOMPARE(sink.log, QStringList({"a40:b2aa", "v100:1200ff"}));
    QCOMPARE(codes(streamStatus), QStringList({status::kPlayStart, status::kPlayPublishNotify}));
    QCOMPARE(client.log, QStringList{"onMetaData:{\"type\":\"frame\"}"});

    stream.setVolume(0.25);
    QCOMPARE(stream.volume(), 0.25);
    QCOMPARE(sink.volume, 0.25);
    stream.setVolume(7);
    QCOMPARE(sink.volume, 1.0);
    stream.receiveVideo(false);
    stream.setBufferTime(0.1);
    QVERIFY(server_->waitFor("receiveVideo"));
    QCOMPARE(server_->get("receiveVideo").arg(0), AmfValue(false));
    QTRY_COMPARE(int(server_->userControls.size()), 2);
    QCOMPARE(server_->userControls[1].bufferMs, 100u);

    stream.close();
    QVERIFY(server_->waitFor("deleteStream"));
    QVERIFY(server_->has("closeStream"));
    QCOMPARE(server_->get("closeStream").message.streamId, 1u);
    QCOMPARE(server_->get("deleteStream").message.streamId, 0u);
    QCOMPARE(server_->get("deleteStream").arg(0).toDouble(), 1.0);
    QCOMPARE(stream.state(), MediaStream::State::Closed);
    // Media for the closed stream id goes nowhere.
    server_->sendRaw(MsgType::Audio, 1, QByteArray::fromHex("b2bb"), 80);
    // Played again, it asks for a new id.
    stream.play("desktop");
    QVERIFY(server_->waitFor("play", server_->indexOf("deleteStream")));
    QCOMPARE(stream.streamId(), 2u);
    QCOMPARE(sink.log.size(), 2);
}

void TestConnection::mediaOnStreamZero_data() {
    QTest::addColumn<int>("playing");
    QTest::addColumn<bool>("publishing"); // one more stream that publishes
    QTest::addColumn<bool>("delivered");
    QTest::newRow("one stream playing") << 1 << false << true;
    QTest::newRow("one playing beside one publishing") << 1 << true << true;
    QTest::newRow("two streams playing") << 2 << false << false;
    QTest::newRow("none playing") << 0 << true << false;
}

void TestConnection::mediaOnStreamZero() {
    QFETCH(int, playing);
    QFETCH(bool, publishing);
    QFETCH(bool, delivered);
    auto c = makeConnection();
    QSignalSpy spy(c.get(), &MediaConnection::status);
    QVERIFY(connectOk(*c, spy, 0));
    std::vector<std::unique_ptr<MediaStream>> streams;
    std::vector<std::unique_ptr<RecordingSink>> sinks;
    for (int i = 0; i < playing; ++i) {
        streams.push_back(std::make_unique<MediaStream>(c.get()));
        sinks.push_back(std::make_unique<RecordingSink>());
        streams.back()->setSink(sinks.back().get());
        streams.back()->play(QStringLiteral("s%1").arg(i), MediaStream::kPlayLiveOnly);
        QVERIFY(server_->waitFor("play", 0));
        QTRY_COMPARE(streams.back()->state(), MediaStream::State::Playing);
    }
    if (publishing) {
        streams.push_back(std::make_unique<MediaStream>(c.get()));
        streams.back()->publish(QStringLiteral("mine"));
        QVERIFY(server_->waitFor("publish"));
    }
    if (!delivered)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("media on message stream 0 dropped"));
    // As a plain publisher that listens sends it: audio and video on message stream 0.
    server_->sendRaw(MsgType::Audio, 0, QByteArray::fromHex("b2aa"), 40);
    server_->sendRaw(MsgType::Video, 0, QByteArray::fromHex("1700"), 40);
    // A marker: once its answer is back, the media before it has been handled.
    server_->sendCommand("add", 99, {AmfValue(1), AmfValue(2)});
    QTRY_VERIFY(server_->replyIndex(99) >= 0);
    QStringList got;
    for (const auto& sink : sinks)
        got += sink->log;
    QCOMPARE(got, delivered ? QStringList({"a40:b2aa", "v40:1700"}) : QStringList());
    QVERIFY(c->connected());
}

void TestConnection::manyChunkStreamsOverTime() {
    // A server that numbers its chunk streams freely: 100 messages, each on a chunk stream of its own.
    auto c = makeConnection();
    TestClient client;
    c->setClient(&client);
    QSignalSpy spy(c.get(), &MediaConnection::status);
    QVERIFY(connectOk(*c, spy, 0));
    for (int i = 0; i < 100; ++i) {
        auto body = rtmp::encodeCommandValues({AmfValue("setClientId"), AmfValue(0.0), AmfValue::null(),
                                               AmfValue(QStringLiteral("c%1").arg(i))},
                                              rtmp::AmfEncoding::Amf0, rtmp::kCommandPlainValues);
        QVERIFY(body.ok());
        RtmpMessage m;
        m.type = MsgType::CommandAmf0;
        m.payload = body.value();
        QVERIFY(server_->session->send(m, quint32(3 + i)));
    }
    QTRY_COMPARE(client.log.size(), 100);
    QCOMPARE(client.log.last(), QString("setClientId:c99"));
    QVERIFY(c->connected());
    QCOMPARE(spy.size(), 1);
}

void TestConnection::streamMadeBeforeSuccess() {
    auto c = makeConnection();
    QSignalSpy spy(c.get(), &MediaConnection::status);
    MediaStream early(c.get());
    early.play("audio");
    QVERIFY(startConnect(*c));
    QVERIFY(server_->roundTrip()); // anything the stream would send before the answer is here by now
    QVERIFY(!server_->has("createStream"));
    QCOMPARE(early.state(), MediaStream::State::Waiting);
    server_->acceptConnect();
    QVERIFY(server_->waitFor("play"));
    QCOMPARE(server_->get("play").arg(0), AmfValue("audio"));
    QCOMPARE(early.state(), MediaStream::State::Playing);
}

void TestConnection::streamPublish() {
    auto c = makeConnection();
    QSignalSpy spy(c.get(), &MediaConnection::status);
    QVERIFY(connectOk(*c, spy));
    MediaStream stream(c.get());
    // Nothing goes before publish().
    QVERIFY(!stream.sendAudio(0, "x"));
    stream.publish("publish");
    QTRY_COMPARE(stream.state(), MediaStream::State::Publishing);
    QVERIFY(
        stream.sendMetaData(AmfValue::object({{"width", AmfValue(320)}, {"audiocodecid", AmfValue(11)}})));
    QVERIFY(stream.sendAudio(20, QByteArray::fromHex("b201")));
    QVERIFY(stream.sendVideo(25, QByteArray::fromHex("1700")));
    QVERIFY(server_->waitFor("publish"));
    QTRY_COMPARE(server_->countOfType(MsgType::Video), 1);
    const Received& pub = server_->get("publish");
    QCOMPARE(pub.arg(0), AmfValue("publish"));
    QCOMPARE(pub.arg(1), AmfValue("live"));
    const Received& meta = server_->get("@setDataFrame");
    QCOMPARE(meta.message.type, MsgType::DataAmf0);
    QCOMPARE(meta.message.streamId, 1u);
    QCOMPARE(meta.values.value(1), AmfValue("onMetaData"));
    QVERIFY(meta.values.value(2).isEcmaArray());
    QCOMPARE(meta.values.value(2)["width"].toDouble(), 320.0);
    bool sawAudio = false;
    for (const Received& r : server_->received) {
        if (r.message.type == MsgType::Audio) {
            sawAudio = true;
            QCOMPARE(r.message.streamId, 1u);
            QCOMPARE(r.message.timestamp, 20u);
            QCOMPARE(r.message.payload, QByteArray::fromHex("b201"));
        }
    }
    QVERIFY(sawAudio);
}

void TestConnection::streamEndsWithConnection() {
    auto c = makeConnection();
    QSignalSpy spy(c.get(), &MediaConnection::status);
    QVERIFY(connectOk(*c, spy));
    MediaStream stream(c.get());
    stream.play("desktop");
    QVERIFY(server_->waitFor("play"));
    c->close();
    QCOMPARE(stream.state(), MediaStream::State::Ended);
    // A new connection does not bring the old stream back.
    ScriptedServer second;
    servers_.push_back(&second);
    QVERIFY(c->connect("rtmp://h.example/app"));
    QVERIFY(second.waitFor("connect"));
    second.acceptConnect();
    QTRY_VERIFY(c->connected());
    stream.play("desktop");
    stream.close();
    MediaStream fresh(c.get());
    fresh.play("desktop");
    QVERIFY(second.waitFor("play"));
    QCOMPARE(second.get("play").message.streamId, fresh.streamId());
    QCOMPARE(second.countOfType(MsgType::CommandAmf3), 2); // createStream + play, both for `fresh`
    QCOMPARE(stream.state(), MediaStream::State::Ended);
}

void TestConnection::streamRefused() {
    auto c = makeConnection();
    QSignalSpy spy(c.get(), &MediaConnection::status);
    QVERIFY(connectOk(*c, spy, 0));
    server_->autoCreateStream = false;
    MediaStream stream(c.get());
    QSignalSpy streamStatus(&stream, &MediaStream::status);
    stream.play("x");
    QVERIFY(server_->waitFor("createStream"));
    server_->sendCommand(
        "_error", server_->get("createStream").txn(),
        {AmfValue::object({{"level", AmfValue("error")}, {"code", AmfValue("NetConnection.Call.Failed")}})});
    QTRY_COMPARE(streamStatus.size(), 1);
    QCOMPARE(codes(streamStatus), QStringList{status::kStreamFailed});
    QCOMPARE(stream.state(), MediaStream::State::Closed);
    QVERIFY(c->connected());
}

QTEST_GUILESS_MAIN(TestConnection)
#include "tst_connection.moc"
