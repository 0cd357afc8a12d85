// The client's remote shared object against the server's registry, joined by in-memory channels that
// carry the encoded bodies both ways (so the codec sits in the middle, as on a real connection).

#include "rtmp/client/RemoteSharedObject.h"
#include "rtmp/server/ServerSharedObjects.h"
#include "rtmp/sharedobject/SharedObjectChannel.h"
#include "rtmp/wire/RtmpMessage.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

using namespace rtmp;

namespace {

const QString kScope = QStringLiteral("meeting/room1");
const QString kUri = QStringLiteral("rtmp://media.parlivo.example:1935/meeting/room1");

class FakeServer;

class FakeChannel : public SharedObjectChannel {
    Q_OBJECT
public:
    FakeChannel(FakeServer& server, quint64 client, AmfEncoding encoding)
        : server_(server), client_(client), encoding_(encoding) {}

    bool isOpen() const override { return open_; }
    AmfEncoding encoding() const override { return encoding_; }
    QString uri() const override { return kUri; }
    bool send(quint8 messageType, const QByteArray& body) override;

    void deliver(quint8 type, const QByteArray& body) { emit messageReceived(type, body); }
    void end() {
        open_ = false;
        emit closed();
    }
    void reopen() { open_ = true; }

    quint64 client() const { return client_; }
    QList<quint8> sentTypes;
    QList<SharedObjectMessage> sent;

private:
    FakeServer& server_;
    quint64 client_;
    AmfEncoding encoding_;
    bool open_ = true;
};

// The session layer's part: decode what a client sent, run it through the registry, encode each answer
// in the encoding of its recipient's connection.
class FakeServer {
public:
    explicit FakeServer(const ServerSharedObjects::Limits& limits = {}) : registry(limits) {}

    ServerSharedObjects registry;

    void attach(FakeChannel* channel) { channels_.insert(channel->client(), channel); }

    void receive(FakeChannel& from, quint8 type, const QByteArray& body) {
        auto decoded = decodeSharedObjectMessage(body, type);
        QVERIFY2(decoded.ok(), qPrintable(decoded.ok() ? QString() : decoded.error().toString()));
        from.sentTypes.append(type);
        from.sent.append(decoded.value());
        deliver(registry.handleMessage(kScope, from.client(), decoded.value()));
    }

    void deliver(const QList<ServerSharedObjects::Outgoing>& out) {
        for (const auto& o : out) {
            FakeChannel* to = channels_.value(o.client);
            if (!to || !to->isOpen()) continue;
            auto body = encodeSharedObjectMessage(o.message, to->encoding());
            QVERIFY(body.ok());
            to->deliver(sharedObjectMessageType(to->encoding()), body.value());
        }
    }

    void disconnect(FakeChannel& channel) {
        registry.clientDisconnected(channel.client());
        channel.end();
    }

private:
    QHash<quint64, FakeChannel*> channels_;
};

bool FakeChannel::send(quint8 messageType, const QByteArray& body) {
    if (!open_) return false;
    server_.receive(*this, messageType, body);
    return true;
}

AmfValue participants(const QStringList& names) {
    AmfValue list = AmfValue::strictArray();
    int id = 1;
    for (const QString& n : names)
        list.append(
            AmfValue::object({{"name", n}, {"id", QString::number(id++)}, {"meetingMode", "participant"}}));
    return list;
}

QStringList codes(const QVariantList& changeList) {
    QStringList out;
    for (const QVariant& c : changeList) {
        const QVariantMap m = c.toMap();
        QString text = m.value("code").toString();
        if (m.contains("name")) text += QLatin1Char(':') + m.value("name").toString();
        out << text;
    }
    return out;
}

QStringList names(const QVariant& list) {
    QStringList out;
    for (const QVariant& entry : list.toList())
        out << entry.toMap().value("name").toString();
    return out;
}

} // namespace

class TestRemoteSharedObject : public QObject {
    Q_OBJECT
private slots:
    void initialSync_data();
    void initialSync();
    void participantListFlow_data();
    void participantListFlow();
    void changesBetweenClients();
    void serverChangesReachClient();
    void reconnectResyncs();
    void encodingFollowsTheSession_data();
    void encodingFollowsTheSession();
    void ignoresOtherObjectsAndBadBodies();
    void closeReleases();
    void siblingKeepsTheSubscription();
    void connectNeedsAnOpenChannel();
    void messagesAndStatus();
    void getRemoteCache();
    void lastHolderLetsGoInsideSync();
};

void TestRemoteSharedObject::initialSync_data() {
    QTest::addColumn<bool>("persistent");
    QTest::newRow("temporary") << false;
    // The server sends no Clear for a persistent object; the first sync starts with one all the same.
    QTest::newRow("persistent") << true;
}

void TestRemoteSharedObject::initialSync() {
    QFETCH(bool, persistent);
    FakeServer server;
    FakeChannel channel(server, 1, AmfEncoding::Amf3);
    server.attach(&channel);
    server.registry.setSlot(kScope, "participantList", "participantList", participants({"Ann", "Bo"}),
                            persistent);

    RemoteSharedObject so("participantList", kUri, persistent);
    QSignalSpy syncs(&so, &RemoteSharedObject::sync);
    QVERIFY(!so.isConnected());
    QVERIFY(so.connect(&channel));

    QCOMPARE(syncs.size(), 1);
    QCOMPARE(codes(syncs[0][0].toList()), (QStringList{"clear", "change:participantList"}));
    QVERIFY(!syncs[0][0].toList()[1].toMap().contains("oldValue"));
    QVERIFY(so.isConnected());
    QCOMPARE(names(so.data().value("participantList")), (QStringList{"Ann", "Bo"}));
    QCOMPARE(so.amfValue("participantList"), participants({"Ann", "Bo"}));
    QCOMPARE(so.version(), 1u);
    QCOMPARE(channel.sent.size(), 1);
    QCOMPARE(channel.sent[0].events, QList<SharedObjectEvent>{SharedObjectEvent::use()});
    QCOMPARE(channel.sent[0].persistent, persistent);
}

// What the meeting does: at the first sync mark the slot dirty, read the list at every later one.
void TestRemoteSharedObject::participantListFlow_data() {
    QTest::addColumn<bool>("clientWritable");
    QTest::addColumn<QString>("confirmation");
    QTest::newRow("server takes the change") << true << "success:participantList";
    QTest::newRow("read-only list sent back") << false << "reject:participantList";
}

void TestRemoteSharedObject::participantListFlow() {
    QFETCH(bool, clientWritable);
    QFETCH(QString, confirmation);

    FakeServer server;
    FakeChannel channel(server, 1, AmfEncoding::Amf0);
    server.attach(&channel);
    server.registry.setClientWritable(kScope, "participantList", clientWritable);
    server.registry.setSlot(kScope, "participantList", "participantList", participants({"Ann"}));

    auto so = RemoteSharedObject::getRemote("participantList", kUri, false);
    bool first = true;
    QList<QStringList> seen; // the participant names at each later sync
    QList<QStringList> syncCodes;
    QObject::connect(so.data(), &RemoteSharedObject::sync, so.data(), [&](const QVariantList& list) {
        if (first) {
            first = false;
            QVERIFY(so->setDirty("participantList"));
        } else {
            seen << names(so->data().value("participantList"));
        }
        // Noted last: a sync delivered inside this handler would show up before this one.
        syncCodes << codes(list);
    });
    QVERIFY(so->connect(&channel));

    // The confirmation arrived while the first handler was still running; it came after it, in order.
    QCOMPARE(syncCodes, (QList<QStringList>{{"clear", "change:participantList"}, {confirmation}}));
    QCOMPARE(seen, QList<QStringList>{{"Ann"}});
    // The request carried the slot's current value.
    QCOMPARE(channel.sent.size(), 2);
    QCOMPARE(channel.sent[1].events, QList<SharedObjectEvent>{SharedObjectEvent::requestChange(
                                         "participantList", participants({"Ann"}))});

    server.deliver(
        server.registry.setSlot(kScope, "participantList", "participantList", participants({"Ann", "Cy"})));
    QCOMPARE(seen.last(), (QStringList{"Ann", "Cy"}));
    QCOMPARE(syncCodes.last(), QStringList{"change:participantList"});
    QCOMPARE(server.registry.slot(kScope, "participantList", "participantList"), participants({"Ann", "Cy"}));
}

void TestRemoteSharedObject::changesBetweenClients() {
    FakeServer server;
    FakeChannel ca(server, 1, AmfEncoding::Amf3);
    FakeChannel cb(server, 2, AmfEncoding::Amf0);
    server.attach(&ca);
    server.attach(&cb);
    RemoteSharedObject a("board", kUri, false);
    RemoteSharedObject b("board", kUri, false);
    QVERIFY(a.connect(&ca));
    QVERIFY(b.connect(&cb));
    QSignalSpy syncA(&a, &RemoteSharedObject::sync);
    QSignalSpy syncB(&b, &RemoteSharedObject::sync);

    QVERIFY(a.setProperty("x", 5));
    QCOMPARE(a.value("x"), QVariant(5));
    QCOMPARE(syncA.size(), 1);
    QCOMPARE(codes(syncA[0][0].toList()), QStringList{"success:x"});
    QCOMPARE(syncB.size(), 1);
    QCOMPARE(codes(syncB[0][0].toList()), QStringList{"change:x"});
    QCOMPARE(b.value("x").toInt(), 5);

    QVERIFY(b.setProperty("x", QStringLiteral("five")));
    QCOMPARE(syncA.size(), 2);
    const QVariantMap change = syncA[1][0].toList().value(0).toMap();
    QCOMPARE(change.value("code").toString(), QStringLiteral("change"));
    QCOMPARE(change.value("oldValue"), QVariant(5));
    QCOMPARE(a.value("x"), QVariant(QStringLiteral("five")));

    // An invalid value deletes the slot everywhere.
    QVERIFY(b.setProperty("x", QVariant()));
    QVERIFY(!b.data().contains("x"));
    QCOMPARE(codes(syncB.last()[0].toList()), QStringList{"success:x"});
    const QVariantMap removal = syncA.last()[0].toList().value(0).toMap();
    QCOMPARE(removal.value("code").toString(), QStringLiteral("delete"));
    QCOMPARE(removal.value("oldValue"), QVariant(QStringLiteral("five")));
    QVERIFY(a.data().isEmpty());
    QVERIFY(server.registry.slotNames(kScope, "board").isEmpty());
}

void TestRemoteSharedObject::serverChangesReachClient() {
    FakeServer server;
    FakeChannel channel(server, 1, AmfEncoding::Amf3);
    server.attach(&channel);
    RemoteSharedObject so("participantList", kUri, false);
    QVERIFY(so.connect(&channel));
    QSignalSpy syncs(&so, &RemoteSharedObject::sync);

    server.deliver(
        server.registry.setSlot(kScope, "participantList", "participantList", participants({"Ann"})));
    server.deliver(
        server.registry.setSlot(kScope, "participantList", "participantList", participants({"Bo"})));
    QCOMPARE(syncs.size(), 2);
    QVERIFY(!syncs[0][0].toList()[0].toMap().contains("oldValue"));
    QCOMPARE(names(syncs[1][0].toList()[0].toMap().value("oldValue")), QStringList{"Ann"});
    QCOMPARE(names(so.value("participantList")), QStringList{"Bo"});
    QCOMPARE(so.version(), 2u);

    server.deliver(server.registry.deleteSlot(kScope, "participantList", "participantList"));
    QCOMPARE(codes(syncs.last()[0].toList()), QStringList{"delete:participantList"});
    QVERIFY(so.data().isEmpty());
}

void TestRemoteSharedObject::reconnectResyncs() {
    FakeServer server;
    auto first = std::make_unique<FakeChannel>(server, 1, AmfEncoding::Amf3);
    server.attach(first.get());
    server.registry.setSlot(kScope, "participantList", "participantList", participants({"Ann"}));
    server.registry.setSlot(kScope, "participantList", "old", true);

    auto so = RemoteSharedObject::getRemote("participantList", kUri, false);
    QSignalSpy syncs(so.data(), &RemoteSharedObject::sync);
    QVERIFY(so->connect(first.get()));
    QVERIFY(so->isConnected());

    // The connection goes; the data stays readable but nothing goes out any more.
    server.disconnect(*first);
    QVERIFY(!so->isConnected());
    QCOMPARE(names(so->value("participantList")), QStringList{"Ann"});
    QVERIFY(!so->setDirty("participantList"));
    QVERIFY(server.registry.users(kScope, "participantList").isEmpty());

    // Meanwhile the list changes and a slot goes.
    server.registry.setSlot(kScope, "participantList", "participantList", participants({"Ann", "Bo"}));
    server.registry.deleteSlot(kScope, "participantList", "old");

    // The same object on the new connection: a fresh initial sync, nothing left of the old state.
    FakeChannel second(server, 2, AmfEncoding::Amf0);
    server.attach(&second);
    QCOMPARE(RemoteSharedObject::getRemote("participantList", kUri, false), so);
    syncs.clear();
    QVERIFY(so->connect(&second));
    QCOMPARE(syncs.size(), 1);
    QCOMPARE(codes(syncs[0][0].toList()), (QStringList{"clear", "change:participantList"}));
    QCOMPARE(so->data().keys(), QStringList{"participantList"});
    QCOMPARE(names(so->value("participantList")), (QStringList{"Ann", "Bo"}));
    QCOMPARE(server.registry.users(kScope, "participantList"), QList<quint64>{2});
    QCOMPARE(second.sentTypes, QList<quint8>{MsgType::SharedObjectAmf0});

    // The old channel reaches an object that left it no more.
    first->reopen();
    SharedObjectMessage stale;
    stale.name = "participantList";
    stale.events = {SharedObjectEvent::change("participantList", participants({"Zed"}))};
    first->deliver(MsgType::SharedObjectAmf0, encodeSharedObjectMessage(stale, AmfEncoding::Amf0).value());
    QCOMPARE(names(so->value("participantList")), (QStringList{"Ann", "Bo"}));

    // Reconnecting on the same channel (same connection, new session) works the same way.
    second.end();
    second.reopen();
    syncs.clear();
    QVERIFY(so->connect(&second));
    QCOMPARE(syncs.size(), 1);
    QCOMPARE(codes(syncs[0][0].toList()), (QStringList{"clear", "change:participantList"}));
    first.reset();
}

void TestRemoteSharedObject::encodingFollowsTheSession_data() {
    QTest::addColumn<int>("encoding");
    QTest::addColumn<int>("type");
    QTest::newRow("amf0 session: type 19") << int(AmfEncoding::Amf0) << int(MsgType::SharedObjectAmf0);
    QTest::newRow("amf3 session: type 16") << int(AmfEncoding::Amf3) << int(MsgType::SharedObjectAmf3);
}

void TestRemoteSharedObject::encodingFollowsTheSession() {
    QFETCH(int, encoding);
    QFETCH(int, type);
    FakeServer server;
    FakeChannel channel(server, 1, AmfEncoding(encoding));
    server.attach(&channel);
    RemoteSharedObject so("so", kUri, false);
    QVERIFY(so.connect(&channel));
    QVERIFY(so.setProperty("bytes", QByteArray("\x01\x02", 2)));
    QVERIFY(so.send("ping"));
    QCOMPARE(channel.sentTypes, (QList<quint8>{quint8(type), quint8(type), quint8(type)}));

    // Whatever we send in, both types are read.
    SharedObjectMessage m;
    m.name = "so";
    m.events = {SharedObjectEvent::change("a", 1)};
    QSignalSpy syncs(&so, &RemoteSharedObject::sync);
    channel.deliver(MsgType::SharedObjectAmf3, encodeSharedObjectMessage(m, AmfEncoding::Amf3).value());
    m.events = {SharedObjectEvent::change("b", 2)};
    channel.deliver(MsgType::SharedObjectAmf0, encodeSharedObjectMessage(m, AmfEncoding::Amf0).value());
    QCOMPARE(syncs.size(), 2);
    QCOMPARE(so.value("a").toInt(), 1);
    QCOMPARE(so.value("b").toInt(), 2);
}

void TestRemoteSharedObject::ignoresOtherObjectsAndBadBodies() {
    FakeServer server;
    FakeChannel channel(server, 1, AmfEncoding::Amf0);
    server.attach(&channel);
    RemoteSharedObject so("mine", kUri, false);
    QVERIFY(so.connect(&channel));
    QSignalSpy syncs(&so, &RemoteSharedObject::sync);

    SharedObjectMessage other;
    other.name = "theirs";
    other.events = {SharedObjectEvent::change("x", 1)};
    channel.deliver(MsgType::SharedObjectAmf0, encodeSharedObjectMessage(other, AmfEncoding::Amf0).value());
    other.name = "mine";
    other.persistent = true;
    channel.deliver(MsgType::SharedObjectAmf0, encodeSharedObjectMessage(other, AmfEncoding::Amf0).value());
    channel.deliver(MsgType::SharedObjectAmf0,
                    QByteArray::fromHex("0004 6d696e65 00000000 00000000 00000000 04 00000020"));
    channel.deliver(MsgType::SharedObjectAmf3, QByteArray());
    QCOMPARE(syncs.size(), 0);
    QVERIFY(so.data().isEmpty());
    QVERIFY(so.isConnected());
}

void TestRemoteSharedObject::closeReleases() {
    FakeServer server;
    FakeChannel channel(server, 1, AmfEncoding::Amf3);
    server.attach(&channel);
    server.registry.setSlot(kScope, "so", "x", 1);
    {
        RemoteSharedObject so("so", kUri, false);
        QVERIFY(so.connect(&channel));
        QCOMPARE(server.registry.users(kScope, "so"), QList<quint64>{1});
        so.close();
        QCOMPARE(channel.sent.last().events, QList<SharedObjectEvent>{SharedObjectEvent::release()});
        QVERIFY(server.registry.users(kScope, "so").isEmpty());
        QVERIFY(!so.isConnected());
        QCOMPARE(so.value("x").toInt(), 1);
        QVERIFY(!so.setDirty("x"));
        QVERIFY(!so.setProperty("y", 2));
        QCOMPARE(so.value("y").toInt(), 2);

        // Used again, it syncs afresh; destroyed, it lets go.
        QVERIFY(so.connect(&channel));
        QVERIFY(!so.data().contains("y"));
    }
    QCOMPARE(channel.sent.last().events, QList<SharedObjectEvent>{SharedObjectEvent::release()});
    QVERIFY(server.registry.users(kScope, "so").isEmpty());
}

// After a rejoin on another address the meeting gets a second object of the same name on the same
// connection; dropping the first must not unsubscribe the second (the server has one user for both).
void TestRemoteSharedObject::siblingKeepsTheSubscription() {
    FakeServer server;
    FakeChannel channel(server, 1, AmfEncoding::Amf0);
    server.attach(&channel);
    auto older = RemoteSharedObject::getRemote("participantList", kUri + "?old", false);
    QVERIFY(older->connect(&channel));
    auto newer = RemoteSharedObject::getRemote("participantList", kUri, false);
    QVERIFY(newer->connect(&channel));
    QVERIFY(older != newer);

    older.reset();
    QCOMPARE(channel.sent.last().events, QList<SharedObjectEvent>{SharedObjectEvent::use()});
    QCOMPARE(server.registry.users(kScope, "participantList"), QList<quint64>{1});
    server.deliver(
        server.registry.setSlot(kScope, "participantList", "participantList", participants({"Ann"})));
    QCOMPARE(names(newer->value("participantList")), QStringList{"Ann"});

    // The last one does let go.
    newer->close();
    QCOMPARE(channel.sent.last().events, QList<SharedObjectEvent>{SharedObjectEvent::release()});
    QVERIFY(server.registry.users(kScope, "participantList").isEmpty());
}

void TestRemoteSharedObject::connectNeedsAnOpenChannel() {
    FakeServer server;
    FakeChannel channel(server, 1, AmfEncoding::Amf3);
    server.attach(&channel);
    channel.end();
    RemoteSharedObject so("so", kUri, false);
    QVERIFY(!so.connect(&channel));
    QVERIFY(!so.connect(static_cast<SharedObjectChannel*>(nullptr)));
    QVERIFY(!so.connect(static_cast<MediaConnection*>(nullptr)));
    QVERIFY(channel.sent.isEmpty());
}

void TestRemoteSharedObject::messagesAndStatus() {
    ServerSharedObjects::Limits limits;
    limits.maxObjectsPerScope = 1;
    FakeServer server(limits);
    FakeChannel ca(server, 1, AmfEncoding::Amf3);
    FakeChannel cb(server, 2, AmfEncoding::Amf0);
    server.attach(&ca);
    server.attach(&cb);
    RemoteSharedObject a("chat", kUri, false);
    RemoteSharedObject b("chat", kUri, false);
    QVERIFY(a.connect(&ca));
    QVERIFY(b.connect(&cb));
    QSignalSpy messagesA(&a, &RemoteSharedObject::messageReceived);
    QSignalSpy messagesB(&b, &RemoteSharedObject::messageReceived);

    QVERIFY(a.send("hello", {QStringLiteral("hi"), 3}));
    QCOMPARE(messagesA.size(), 1);
    QCOMPARE(messagesB.size(), 1);
    QCOMPARE(messagesB[0][0].toString(), QStringLiteral("hello"));
    QCOMPARE(messagesB[0][1].toList(), (QVariantList{QStringLiteral("hi"), 3}));

    // One object per scope: a second one is refused with a status.
    RemoteSharedObject c("other", kUri, false);
    QSignalSpy statuses(&c, &RemoteSharedObject::statusReceived);
    QVERIFY(c.connect(&ca));
    QCOMPARE(statuses.size(), 1);
    QCOMPARE(statuses[0][0].toString(), QStringLiteral("SharedObject.ObjectCreationFailed"));
    QCOMPARE(statuses[0][1].toString(), QStringLiteral("error"));
    QVERIFY(!c.isConnected());
}

void TestRemoteSharedObject::getRemoteCache() {
    auto a = RemoteSharedObject::getRemote("so", kUri, false);
    QCOMPARE(RemoteSharedObject::getRemote("so", kUri, false), a);
    QVERIFY(RemoteSharedObject::getRemote("so", kUri, true) != a);
    QVERIFY(RemoteSharedObject::getRemote("so", kUri + "x", false) != a);
    QVERIFY(RemoteSharedObject::getRemote("so2", kUri, false) != a);
    QCOMPARE(a->name(), QStringLiteral("so"));
    QCOMPARE(a->uri(), kUri);
    QVERIFY(!a->isPersistent());

    QPointer<RemoteSharedObject> watch(a.data());
    a.reset();
    QVERIFY(watch.isNull());
    auto again = RemoteSharedObject::getRemote("so", kUri, false);
    QVERIFY(again);
    QVERIFY(!again->isConnected());
}

void TestRemoteSharedObject::lastHolderLetsGoInsideSync() {
    FakeServer server;
    FakeChannel channel(server, 1, AmfEncoding::Amf3);
    server.attach(&channel);
    server.registry.setSlot(kScope, "so", "x", 1);

    auto so = RemoteSharedObject::getRemote("so", kUri, false);
    QPointer<RemoteSharedObject> watch(so.data());
    QObject::connect(so.data(), &RemoteSharedObject::sync, &channel,
                     [&](const QVariantList&) { so.reset(); });
    RemoteSharedObject* raw = so.data();
    QVERIFY(raw->connect(&channel));
    QVERIFY(!so);
    QVERIFY(!watch.isNull());
    // Gone once the event loop runs, after releasing the object on the server.
    QTRY_VERIFY(watch.isNull());
    QVERIFY(server.registry.users(kScope, "so").isEmpty());
}

QTEST_GUILESS_MAIN(TestRemoteSharedObject)
#include "tst_remote_sharedobject.moc"
