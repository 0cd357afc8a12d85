// The server's shared object registry: what each client is sent for the clients' and the
// application's changes.

#include "rtmp/server/ServerSharedObjects.h"

#include <QTest>

using namespace rtmp;
using Outgoing = ServerSharedObjects::Outgoing;

namespace {

const QString kApp = QStringLiteral("meeting/room1");

SharedObjectMessage msg(const QString& name, const QList<SharedObjectEvent>& events,
                        bool persistent = false) {
    SharedObjectMessage m;
    m.name = name;
    m.persistent = persistent;
    m.events = events;
    return m;
}

// One line per recipient: `1 "so" v2 temporary [Success("x")]`.
QStringList render(const QList<Outgoing>& out) {
    QStringList lines;
    for (const Outgoing& o : out)
        lines << QString::number(o.client) + QLatin1Char(' ') + o.message.toDebugString();
    return lines;
}

AmfValue participantList() {
    return AmfValue::strictArray({AmfValue::object({{"name", "Ann"}, {"id", "1"}, {"meetingMode", "host"}})});
}

} // namespace

class TestServerSharedObjects : public QObject {
    Q_OBJECT
private slots:
    void initialSync_data();
    void initialSync();
    void requestChangeFansOut();
    void requestRemoveFansOut();
    void sendMessageReachesEveryUser();
    void versionRisesOnEveryChange();
    void applicationChangesReachAllUsers();
    void readOnlyObjectRejectsClients();
    void releaseAndDisconnect();
    void temporaryObjectDroppedWithLastUser();
    void heldAndPersistentObjectsStay();
    void ignoresNonUsersAndServerEvents();
    void limits();
    void scopesAreSeparate();
};

void TestServerSharedObjects::initialSync_data() {
    QTest::addColumn<bool>("persistent");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("temporary: clear first")
        << false
        << QStringList{QStringLiteral("7 \"participantList\" v2 temporary [Use Success, Clear, "
                                      "Change(\"participantList\", [{\"name\": \"Ann\", \"id\": \"1\", "
                                      "\"meetingMode\": \"host\"}]), Change(\"topic\", \"Q3\")]")};
    QTest::newRow("persistent: no clear")
        << true
        << QStringList{QStringLiteral("7 \"participantList\" v2 persistent [Use Success, "
                                      "Change(\"participantList\", [{\"name\": \"Ann\", \"id\": \"1\", "
                                      "\"meetingMode\": \"host\"}]), Change(\"topic\", \"Q3\")]")};
}

void TestServerSharedObjects::initialSync() {
    QFETCH(bool, persistent);
    QFETCH(QStringList, expected);

    ServerSharedObjects registry;
    QVERIFY(registry.setSlot(kApp, "participantList", "participantList", participantList(), persistent)
                .isEmpty());
    QVERIFY(registry.setSlot(kApp, "participantList", "topic", "Q3", persistent).isEmpty());

    auto out =
        registry.handleMessage(kApp, 7, msg("participantList", {SharedObjectEvent::use()}, persistent));
    QCOMPARE(render(out), expected);
    QCOMPARE(registry.users(kApp, "participantList", persistent), QList<quint64>{7});

    // A second Use (the client reconnected its object) gets the whole state again.
    QCOMPARE(render(registry.handleMessage(kApp, 7,
                                           msg("participantList", {SharedObjectEvent::use()}, persistent))),
             expected);
    QCOMPARE(registry.users(kApp, "participantList", persistent).size(), 1);
}

void TestServerSharedObjects::requestChangeFansOut() {
    ServerSharedObjects registry;
    registry.handleMessage(kApp, 1, msg("so", {SharedObjectEvent::use()}));
    registry.handleMessage(kApp, 2, msg("so", {SharedObjectEvent::use()}));
    registry.handleMessage(kApp, 3, msg("so", {SharedObjectEvent::use()}));

    auto out = registry.handleMessage(kApp, 2, msg("so", {SharedObjectEvent::requestChange("x", 5)}));
    QCOMPARE(render(out),
             (QStringList{R"(2 "so" v1 temporary [Success("x")])", R"(1 "so" v1 temporary [Change("x", 5)])",
                          R"(3 "so" v1 temporary [Change("x", 5)])"}));
    QCOMPARE(registry.slot(kApp, "so", "x"), AmfValue(5));

    // Several events in one message: one message per recipient, events in order, the final version.
    out = registry.handleMessage(
        kApp, 1,
        msg("so", {SharedObjectEvent::requestChange("a", "A"), SharedObjectEvent::requestChange("b", true)}));
    QCOMPARE(render(out), (QStringList{R"(1 "so" v3 temporary [Success("a"), Success("b")])",
                                       R"(2 "so" v3 temporary [Change("a", "A"), Change("b", true)])",
                                       R"(3 "so" v3 temporary [Change("a", "A"), Change("b", true)])"}));
    QCOMPARE(registry.slotNames(kApp, "so"), (QStringList{"x", "a", "b"}));

    // A newcomer sees the slots in the order they were first set.
    out = registry.handleMessage(kApp, 4, msg("so", {SharedObjectEvent::use()}));
    QCOMPARE(
        render(out),
        (QStringList{
            R"(4 "so" v3 temporary [Use Success, Clear, Change("x", 5), Change("a", "A"), Change("b", true)])"}));
}

void TestServerSharedObjects::requestRemoveFansOut() {
    ServerSharedObjects registry;
    registry.handleMessage(kApp, 1,
                           msg("so", {SharedObjectEvent::use(), SharedObjectEvent::requestChange("x", 1.5)}));
    registry.handleMessage(kApp, 2, msg("so", {SharedObjectEvent::use()}));

    auto out = registry.handleMessage(kApp, 2, msg("so", {SharedObjectEvent::requestRemove("x")}));
    QCOMPARE(render(out),
             (QStringList{R"(2 "so" v2 temporary [Success("x")])", R"(1 "so" v2 temporary [Remove("x")])"}));
    QVERIFY(registry.slotNames(kApp, "so").isEmpty());

    // Removing what is not there changes nothing for the others.
    out = registry.handleMessage(kApp, 1, msg("so", {SharedObjectEvent::requestRemove("nope")}));
    QCOMPARE(render(out), (QStringList{R"(1 "so" v2 temporary [Success("nope")])"}));
}

void TestServerSharedObjects::sendMessageReachesEveryUser() {
    ServerSharedObjects registry;
    registry.handleMessage(kApp, 1, msg("so", {SharedObjectEvent::use()}));
    registry.handleMessage(kApp, 2, msg("so", {SharedObjectEvent::use()}));

    auto out =
        registry.handleMessage(kApp, 2, msg("so", {SharedObjectEvent::sendMessage("hello", {"hi", 3})}));
    QCOMPARE(render(out), (QStringList{R"(1 "so" v0 temporary [Send Message("hello", "hi", 3)])",
                                       R"(2 "so" v0 temporary [Send Message("hello", "hi", 3)])"}));

    out = registry.sendMessage(kApp, "so", "fromServer", {true});
    QCOMPARE(render(out), (QStringList{R"(1 "so" v0 temporary [Send Message("fromServer", true)])",
                                       R"(2 "so" v0 temporary [Send Message("fromServer", true)])"}));
    QVERIFY(registry.sendMessage(kApp, "absent", "x", {}).isEmpty());
    QVERIFY(!registry.contains(kApp, "absent"));
}

void TestServerSharedObjects::versionRisesOnEveryChange() {
    ServerSharedObjects registry;
    registry.handleMessage(kApp, 1, msg("so", {SharedObjectEvent::use()}));
    QCOMPARE(registry.version(kApp, "so"), 0u);
    for (quint32 i = 1; i <= 3; ++i) {
        // The same value again (a slot marked dirty) is a change too.
        auto out = registry.handleMessage(kApp, 1, msg("so", {SharedObjectEvent::requestChange("x", 1)}));
        QCOMPARE(out.size(), 1);
        QCOMPARE(out[0].message.version, i);
    }
    registry.setSlot(kApp, "so", "y", 2);
    QCOMPARE(registry.version(kApp, "so"), 4u);
    registry.deleteSlot(kApp, "so", "y");
    QCOMPARE(registry.version(kApp, "so"), 5u);
    registry.deleteSlot(kApp, "so", "y");
    QCOMPARE(registry.version(kApp, "so"), 5u);
}

void TestServerSharedObjects::applicationChangesReachAllUsers() {
    ServerSharedObjects registry;
    registry.handleMessage(kApp, 1, msg("participantList", {SharedObjectEvent::use()}));
    registry.handleMessage(kApp, 2, msg("participantList", {SharedObjectEvent::use()}));

    auto out = registry.setSlot(kApp, "participantList", "participantList", participantList());
    QCOMPARE(out.size(), 2);
    for (const Outgoing& o : out)
        QCOMPARE(o.message.events,
                 (QList<SharedObjectEvent>{SharedObjectEvent::change("participantList", participantList())}));
    QCOMPARE(out[0].client, 1u);
    QCOMPARE(out[1].client, 2u);
    QCOMPARE(out[0].message.version, 1u);

    out = registry.deleteSlot(kApp, "participantList", "participantList");
    QCOMPARE(render(out), (QStringList{R"(1 "participantList" v2 temporary [Remove("participantList")])",
                                       R"(2 "participantList" v2 temporary [Remove("participantList")])"}));
    QVERIFY(registry.deleteSlot(kApp, "nothing", "x").isEmpty());
    QVERIFY(!registry.contains(kApp, "nothing"));
}

void TestServerSharedObjects::readOnlyObjectRejectsClients() {
    ServerSharedObjects registry;
    registry.setClientWritable(kApp, "participantList", false);
    registry.setSlot(kApp, "participantList", "participantList", participantList());
    registry.handleMessage(kApp, 1, msg("participantList", {SharedObjectEvent::use()}));
    registry.handleMessage(kApp, 2, msg("participantList", {SharedObjectEvent::use()}));

    // A client cannot overwrite the list; it gets the server's value back and nobody else hears of it.
    auto out = registry.handleMessage(
        kApp, 2, msg("participantList", {SharedObjectEvent::requestChange("participantList", "forged")}));
    QCOMPARE(out.size(), 1);
    QCOMPARE(out[0].client, 2u);
    QCOMPARE(out[0].message.events,
             (QList<SharedObjectEvent>{SharedObjectEvent::change("participantList", participantList())}));
    QCOMPARE(out[0].message.version, 1u);
    QCOMPARE(registry.slot(kApp, "participantList", "participantList"), participantList());

    out =
        registry.handleMessage(kApp, 2,
                               msg("participantList", {SharedObjectEvent::requestChange("new", 1),
                                                       SharedObjectEvent::requestRemove("participantList")}));
    QCOMPARE(render(out),
             (QStringList{QStringLiteral("2 \"participantList\" v1 temporary [Remove(\"new\"), "
                                         "Change(\"participantList\", [{\"name\": \"Ann\", \"id\": "
                                         "\"1\", \"meetingMode\": \"host\"}])]")}));
    QCOMPARE(registry.slotNames(kApp, "participantList"), QStringList{"participantList"});

    // The application itself still writes.
    QCOMPARE(registry.setSlot(kApp, "participantList", "participantList", AmfValue::strictArray()).size(), 2);
}

void TestServerSharedObjects::releaseAndDisconnect() {
    ServerSharedObjects registry;
    registry.handleMessage(kApp, 1, msg("so", {SharedObjectEvent::use()}));
    registry.handleMessage(kApp, 2, msg("so", {SharedObjectEvent::use()}));
    registry.handleMessage(kApp, 3, msg("so", {SharedObjectEvent::use()}));
    registry.handleMessage(kApp, 1, msg("other", {SharedObjectEvent::use()}));

    QVERIFY(registry.handleMessage(kApp, 2, msg("so", {SharedObjectEvent::release()})).isEmpty());
    registry.clientDisconnected(1);
    QCOMPARE(registry.users(kApp, "so"), QList<quint64>{3});
    QVERIFY(!registry.contains(kApp, "other"));

    // Changes no longer reach those who left.
    auto out = registry.handleMessage(kApp, 3, msg("so", {SharedObjectEvent::requestChange("x", 1)}));
    QCOMPARE(render(out), QStringList{R"(3 "so" v1 temporary [Success("x")])"});
    out = registry.setSlot(kApp, "so", "y", 2);
    QCOMPARE(render(out), QStringList{R"(3 "so" v2 temporary [Change("y", 2)])"});
}

void TestServerSharedObjects::temporaryObjectDroppedWithLastUser() {
    ServerSharedObjects registry;
    registry.handleMessage(kApp, 1,
                           msg("so", {SharedObjectEvent::use(), SharedObjectEvent::requestChange("x", 1)}));
    registry.handleMessage(kApp, 2, msg("so", {SharedObjectEvent::use()}));
    registry.handleMessage(kApp, 1, msg("so", {SharedObjectEvent::release()}));
    QVERIFY(registry.contains(kApp, "so"));
    registry.clientDisconnected(2);
    QVERIFY(!registry.contains(kApp, "so"));
    QCOMPARE(registry.objectCount(kApp), 0);

    // Used again it starts empty, from version 0.
    auto out = registry.handleMessage(kApp, 1, msg("so", {SharedObjectEvent::use()}));
    QCOMPARE(render(out), QStringList{R"(1 "so" v0 temporary [Use Success, Clear])"});

    // Release and Use in one message: dropped, then made anew.
    out = registry.handleMessage(kApp, 1,
                                 msg("so", {SharedObjectEvent::requestChange("x", 1),
                                            SharedObjectEvent::release(), SharedObjectEvent::use()}));
    QCOMPARE(render(out), QStringList{R"(1 "so" v0 temporary [Success("x"), Use Success, Clear])"});
}

void TestServerSharedObjects::heldAndPersistentObjectsStay() {
    ServerSharedObjects registry;
    registry.setSlot(kApp, "participantList", "participantList", participantList());
    registry.handleMessage(kApp, 1, msg("participantList", {SharedObjectEvent::use()}));
    registry.handleMessage(
        kApp, 1, msg("settings", {SharedObjectEvent::use(), SharedObjectEvent::requestChange("a", 1)}, true));
    registry.clientDisconnected(1);

    QVERIFY(registry.contains(kApp, "participantList"));
    QCOMPARE(registry.slot(kApp, "participantList", "participantList"), participantList());
    QVERIFY(registry.contains(kApp, "settings", true));
    QCOMPARE(registry.slot(kApp, "settings", "a", true), AmfValue(1));
    QVERIFY(registry.users(kApp, "settings", true).isEmpty());

    // Without the application's hold and without users, the temporary object goes.
    registry.releaseObject(kApp, "participantList");
    QVERIFY(!registry.contains(kApp, "participantList"));
    registry.releaseObject(kApp, "settings", true);
    QVERIFY(registry.contains(kApp, "settings", true));
}

void TestServerSharedObjects::ignoresNonUsersAndServerEvents() {
    ServerSharedObjects registry;
    registry.setSlot(kApp, "so", "x", 1);
    registry.handleMessage(kApp, 1, msg("so", {SharedObjectEvent::use()}));

    // Client 2 never sent Use.
    QVERIFY(
        registry
            .handleMessage(
                kApp, 2,
                msg("so", {SharedObjectEvent::requestChange("x", 666), SharedObjectEvent::requestRemove("x"),
                           SharedObjectEvent::sendMessage("spam", {}), SharedObjectEvent::release()}))
            .isEmpty());
    // Kinds only a server sends.
    QVERIFY(registry
                .handleMessage(
                    kApp, 1,
                    msg("so", {SharedObjectEvent::change("x", 666), SharedObjectEvent::clear(),
                               SharedObjectEvent::remove("x"), SharedObjectEvent::useSuccess(),
                               SharedObjectEvent::success("x"), SharedObjectEvent::status("a.b", "error")}))
                .isEmpty());
    QCOMPARE(registry.slot(kApp, "so", "x"), AmfValue(1));
    QCOMPARE(registry.version(kApp, "so"), 1u);
    QCOMPARE(registry.users(kApp, "so"), QList<quint64>{1});
}

void TestServerSharedObjects::limits() {
    ServerSharedObjects::Limits limits;
    limits.maxObjectsPerScope = 2;
    limits.maxSlotsPerObject = 2;
    limits.maxBytesPerObject = 100;
    limits.maxBytesPerScope = 150;
    ServerSharedObjects registry(limits);

    registry.handleMessage(kApp, 1, msg("a", {SharedObjectEvent::use()}));
    registry.handleMessage(kApp, 1, msg("b", {SharedObjectEvent::use()}));
    auto out = registry.handleMessage(kApp, 1, msg("c", {SharedObjectEvent::use()}));
    QCOMPARE(render(out),
             QStringList{R"(1 "c" v0 temporary [Status("SharedObject.ObjectCreationFailed", "error")])"});
    QCOMPARE(registry.objectCount(kApp), 2);

    // Slots per object: the third new slot is refused; replacing one is fine.
    registry.handleMessage(
        kApp, 1,
        msg("a", {SharedObjectEvent::requestChange("s1", 1), SharedObjectEvent::requestChange("s2", 2)}));
    out = registry.handleMessage(
        kApp, 1,
        msg("a", {SharedObjectEvent::requestChange("s3", 3), SharedObjectEvent::requestChange("s1", 10)}));
    QCOMPARE(render(out), QStringList{R"(1 "a" v3 temporary [Remove("s3"), Success("s1")])"});

    // Bytes per object (a slot's name and its AMF3 value): 120 bytes of text do not fit in 100.
    const QString big(120, QLatin1Char('x'));
    out = registry.handleMessage(kApp, 1, msg("b", {SharedObjectEvent::requestChange("t", big)}));
    QCOMPARE(render(out), QStringList{R"(1 "b" v0 temporary [Remove("t")])"});
    // Bytes per scope: 90 + 90 > 150.
    const QString ninety(85, QLatin1Char('y'));
    out = registry.handleMessage(kApp, 1, msg("b", {SharedObjectEvent::requestChange("t", ninety)}));
    QCOMPARE(out[0].message.events, QList<SharedObjectEvent>{SharedObjectEvent::success("t")});
    out = registry.handleMessage(kApp, 1, msg("a", {SharedObjectEvent::requestChange("s2", ninety)}));
    QCOMPARE(render(out), QStringList{R"(1 "a" v3 temporary [Change("s2", 2)])"});

    // Space comes back when an object goes.
    registry.clientDisconnected(1);
    QCOMPARE(registry.objectCount(kApp), 0);
    registry.handleMessage(kApp, 2, msg("a", {SharedObjectEvent::use()}));
    out = registry.handleMessage(kApp, 2, msg("a", {SharedObjectEvent::requestChange("s", ninety)}));
    QCOMPARE(out[0].message.events, QList<SharedObjectEvent>{SharedObjectEvent::success("s")});

    // The application is not limited.
    for (int i = 0; i < 5; ++i)
        registry.setSlot(kApp, QStringLiteral("app%1").arg(i), "big", big);
    QCOMPARE(registry.objectCount(kApp), 6);
}

void TestServerSharedObjects::scopesAreSeparate() {
    ServerSharedObjects registry;
    registry.setSlot("one", "so", "x", 1);
    auto out = registry.handleMessage("two", 5, msg("so", {SharedObjectEvent::use()}));
    QCOMPARE(render(out), QStringList{R"(5 "so" v0 temporary [Use Success, Clear])"});
    QCOMPARE(registry.slot("one", "so", "x"), AmfValue(1));
    QVERIFY(registry.users("one", "so").isEmpty());
    QVERIFY(registry.setSlot("one", "so", "x", 2).isEmpty());
}

QTEST_GUILESS_MAIN(TestServerSharedObjects)
#include "tst_server_sharedobjects.moc"
