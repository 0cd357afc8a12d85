// What a meeting client relies on the media server for, checked against the service in-process with
// our own RTMP client library on AMF0 and AMF3 connections: admission, identity, pings, the participant
// list, chat, meeting commands, the shared screen and its records, conference audio, capacity, the
// phone application and the tunnel listener.

#include "service_harness.h"

#include "FlvLoop.h"
#include "MeetingRoom.h"
#include "PhoneApp.h"

#include "rtmp/StatusCodes.h"
#include "rtmp/client/RemoteSharedObject.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace harness;
using rtmp::AmfEncoding;

namespace {

QString names(const QVariantList& list) {
    QStringList out;
    for (const QVariant& v : list)
        out << v.toMap().value(QStringLiteral("name")).toString();
    return out.join(QLatin1Char(','));
}

void addEncodings() {
    QTest::addColumn<int>("encoding");
}

// An answer to a call that asked for one.
struct Answer {
    bool done = false;
    bool ok = false;
    QVariant result;
    QVariantMap error;
    rtmp::Responder responder() {
        return {[this](const QVariant& r) {
                    done = ok = true;
                    result = r;
                },
                [this](const QVariantMap& e) {
                    done = true;
                    error = e;
                }};
    }
};

} // namespace

class TestServiceContract : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void admission_data();
    void admission();
    void guessingPeerIsTurnedAway();
    void identityAndPings_data() { encodings(); }
    void identityAndPings();
    void participantListFollowsJoinsAndLeaves();
    void participantListCalls();
    void chat_data() { encodings(); }
    void chat();
    void meetingCommands_data() { encodings(); }
    void meetingCommands();
    void presenter_data() { encodings(); }
    void presenter();
    void clientPublishedScreen();
    void conferenceAudio_data() { encodings(); }
    void conferenceAudio();
    void capacity();
    void sharingAnnouncedOnce_data();
    void sharingAnnouncedOnce();
    void chatBlockFollowsTheAttendee_data();
    void chatBlockFollowsTheAttendee();
    void twoCallersSpeakOnOnePath();
    void voipCall();
    void voipRefusals();
    void overRtmpt();
    void overRtmps();
    void demoLookupRolesAreGranted_data();
    void demoLookupRolesAreGranted();

private:
    void encodings() {
        addEncodings();
        QTest::newRow("amf0") << int(AmfEncoding::Amf0);
        QTest::newRow("amf3") << int(AmfEncoding::Amf3);
    }
    AmfEncoding encoding() const {
        const int* e = static_cast<const int*>(QTest::qData("encoding", qMetaTypeId<int>()));
        return AmfEncoding(*e);
    }
    QString url(const QString& dir, const QString& scheme = QStringLiteral("rtmp")) const {
        const auto p = svc_->ports();
        return QStringLiteral("%1://127.0.0.1:%2%3")
            .arg(scheme)
            .arg(scheme == QLatin1String("rtmpt") ? p.rtmpt : p.rtmp)
            .arg(dir);
    }
    // A client admitted to /test/room (or another meeting) with its id.
    std::unique_ptr<TestClient> join(const QString& name, AmfEncoding enc = AmfEncoding::Amf3,
                                     const QString& role = QStringLiteral("participant"),
                                     const QString& dir = QStringLiteral("/test/room")) {
        auto c = std::make_unique<TestClient>(enc);
        const QString pin = dir == QLatin1String("/test/room") ? QStringLiteral("1111") : QString();
        static const QHash<QString, QString> moderatorPins{
            {"/test/room", "9999"}, {"/test/open", "8888"}, {"/test/small", "7777"}};
        const QString mod = role == QLatin1String("host") ? moderatorPins.value(dir) : QString();
        if (!c->connectTo(url(dir), connectArgs(name, role, pin, mod)) ||
            !c->waitFor(QStringLiteral("setClientId")))
            return nullptr;
        return c;
    }
    service::MeetingRoom* room(const QString& dir = QStringLiteral("/test/room")) { return svc_->room(dir); }
    // Everything the server sent this client before it answers a call has arrived once the answer has.
    static bool roundTrip(TestClient& c) {
        Answer a;
        c.conn.call("getLogo", a.responder(), {});
        return waitUntil([&] { return a.done; });
    }
    QString modeOf(const QString& clientId, const QString& dir = QStringLiteral("/test/room")) {
        for (const auto& c : room(dir)->clients())
            if (c.clientId == clientId) return c.meetingMode;
        return {};
    }

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<service::Service> svc_;
};

void TestServiceContract::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QString error;
    svc_ = startService(*dir_, &error);
    QVERIFY2(svc_, qPrintable(error));
}

void TestServiceContract::cleanup() {
    svc_.reset();
    dir_.reset();
}

void TestServiceContract::admission_data() {
    QTest::addColumn<int>("encoding");
    QTest::addColumn<QString>("dir");
    QTest::addColumn<QVariantList>("args");
    QTest::addColumn<QString>("mode"); // "" for a rejection
    struct Row {
        const char* name;
        const char* dir;
        QVariantList args;
        const char* mode;
    };
    const QList<Row> rows{
        {"participant", "/test/room", connectArgs("Ann", "participant", "1111"), "participant"},
        {"wrong user pin", "/test/room", connectArgs("Ann", "participant", "1112"), ""},
        {"no arguments", "/test/room", {}, ""},
        {"host", "/test/room", connectArgs("Hal", "host", "1111", "9999"), "host"},
        {"host, wrong moderator pin", "/test/room", connectArgs("Hal", "host", "1111", "9998"), ""},
        {"host, wrong user pin", "/test/room", connectArgs("Hal", "host", "0000", "9999"), ""},
        {"moderator pin without the host role", "/test/room",
         connectArgs("Hal", "participant", "1111", "9999"), "participant"},
        {"presenter claim", "/test/room", connectArgs("Pia", "presenter", "1111"), "participant"},
        {"presenter granted", "/test/open", connectArgs("Pia", "presenter", ""), "presenter"},
        {"no pin needed", "/test/open", connectArgs("Ann", "participant", "anything"), "participant"},
        {"unknown role", "/test/room", connectArgs("Rex", "king", "1111"), "participant"},
        {"pin as a number", "/test/room", {"rtmp://x", "Ann", "h", "", "participant", 1111}, ""},
        {"no such meeting", "/test/none", connectArgs("Ann", "participant", "1111"), ""},
    };
    for (int enc : {0, 3})
        for (const Row& r : rows)
            QTest::newRow(qPrintable(QStringLiteral("%1, amf%2").arg(QLatin1String(r.name)).arg(enc)))
                << enc << QString::fromLatin1(r.dir) << r.args << QString::fromLatin1(r.mode);
}

void TestServiceContract::admission() {
    QFETCH(QString, dir);
    QFETCH(QVariantList, args);
    QFETCH(QString, mode);
    TestClient c(encoding());
    const bool ok = c.connectTo(url(dir), args);
    QCOMPARE(ok, !mode.isEmpty());
    if (!ok) {
        QCOMPARE(c.firstCode(), QString::fromLatin1(rtmp::status::kConnectRejected));
        QVERIFY(!c.waitFor(QStringLiteral("setClientId"), 1, 300));
        if (auto* r = svc_->room(dir)) QCOMPARE(r->clientCount(), 0);
        return;
    }
    QVERIFY(c.waitFor(QStringLiteral("setClientId")));
    QCOMPARE(modeOf(c.clientId(), dir), mode);
    QCOMPARE(c.conn.sessionEncoding(), encoding());
}

void TestServiceContract::guessingPeerIsTurnedAway() {
    for (int i = 0; i < 10; ++i) {
        TestClient c;
        QVERIFY(
            !c.connectTo(url("/test/room"), connectArgs("Eve", "participant", QString::number(2000 + i))));
    }
    TestClient late;
    QVERIFY(!late.connectTo(url("/test/room"), connectArgs("Eve", "participant", "1111")));
    QVERIFY(late.statuses.first().value("description").toString().contains("Too many failed attempts"));
    // Another meeting keeps its own count.
    TestClient other;
    QVERIFY(other.connectTo(url("/test/open"), connectArgs("Eve", "participant", "")));
}

void TestServiceContract::identityAndPings() {
    auto a = join("Ann", encoding());
    QVERIFY(a);
    // The id is the first thing the server says, and it is the server's id for this connection.
    QCOMPARE(a->calls.first().method, QStringLiteral("setClientId"));
    const QString id = a->clientId();
    QVERIFY(!id.isEmpty());
    QCOMPARE(modeOf(id), QStringLiteral("participant"));

    // The bandwidth figure follows the connect, as a first argument the client takes (a number above 0).
    QVERIFY(a->waitFor("onBWDone"));
    QCOMPARE(a->count("onBWDone"), 1);
    QVERIFY2(a->args("onBWDone").value(0).toDouble() > 0,
             qPrintable(a->args("onBWDone").value(0).toString()));

    QVERIFY(a->waitFor("onClientConnectivityCheck", 5));
    const auto pings = a->callsOf("onClientConnectivityCheck");
    // One at once, then one per interval: four intervals take about 800 ms, never much less.
    const qint64 span = pings[4].atMs - pings[0].atMs;
    QVERIFY2(span >= 4 * kPingMs - 60 && span < 4 * kPingMs * 4, qPrintable(QString::number(span)));
    for (int i = 2; i < 5; ++i) {
        const qint64 gap = pings[i].atMs - pings[i - 1].atMs;
        QVERIFY2(gap >= kPingMs / 2, qPrintable(QString::number(gap)));
    }

    // The same person connecting again gets a fresh id.
    auto again = join("Ann", encoding());
    QVERIFY(again);
    QVERIFY(again->clientId() != id);
    QCOMPARE(room()->clientCount(), 2);
}

void TestServiceContract::participantListFollowsJoinsAndLeaves() {
    std::unique_ptr<TestClient> clients[3];
    std::unique_ptr<rtmp::RemoteSharedObject> lists[3];
    const char* who[] = {"Ann", "Bob", "Cy"};
    const AmfEncoding enc[] = {AmfEncoding::Amf3, AmfEncoding::Amf0, AmfEncoding::Amf3};
    for (int i = 0; i < 3; ++i) {
        clients[i] = join(who[i], enc[i], i == 2 ? "host" : "participant");
        QVERIFY(clients[i]);
        lists[i] = std::make_unique<rtmp::RemoteSharedObject>("participantList", url("/test/room"), false);
        QVERIFY(lists[i]->connect(&clients[i]->conn));
    }
    for (int i = 0; i < 3; ++i) {
        QVERIFY2(
            waitUntil([&] { return names(lists[i]->value("participantList").toList()) == "Ann,Bob,Cy"; }),
            qPrintable(names(lists[i]->value("participantList").toList())));
    }
    const QVariantList list = lists[0]->value("participantList").toList();
    for (int i = 0; i < 3; ++i) {
        const QVariantMap e = list[i].toMap();
        QCOMPARE(e.value("id").toString(), clients[i]->clientId());
        QCOMPARE(e.value("meetingMode").toString(), QString(i == 2 ? "host" : "participant"));
    }

    // Marking the slot changed, as the client does at its first synchronisation, is answered with the
    // server's list again.
    QSignalSpy sync(lists[1].get(), &rtmp::RemoteSharedObject::sync);
    QVERIFY(lists[1]->setDirty("participantList"));
    QVERIFY(sync.wait(kWaitMs));
    QCOMPARE(names(lists[1]->value("participantList").toList()), QStringLiteral("Ann,Bob,Cy"));

    // Bob leaves: the others follow.
    lists[1].reset();
    clients[1].reset();
    for (int i : {0, 2})
        QVERIFY(waitUntil([&] { return names(lists[i]->value("participantList").toList()) == "Ann,Cy"; }));

    // Clients cannot write the list: the server's value stands and comes back to the writer.
    QVERIFY(lists[0]->setProperty("participantList", QVariantList{QVariantMap{{"name", "Mallory"}}}));
    QVERIFY(waitUntil([&] { return names(lists[0]->value("participantList").toList()) == "Ann,Cy"; }));
    QVERIFY(!waitUntil([&] { return names(lists[2]->value("participantList").toList()) != "Ann,Cy"; }, 300));
    QCOMPARE(int(room()->participantList().size()), 2);
}

void TestServiceContract::participantListCalls() {
    auto a = join("Ann", AmfEncoding::Amf0, "participant", "/test/open");
    QVERIFY(a);
    QVERIFY(a->waitFor("onParticipantListUpdate"));
    auto b = join("Bob", AmfEncoding::Amf3, "presenter", "/test/open");
    QVERIFY(b);
    QVERIFY(
        waitUntil([&] { return names(a->args("onParticipantListUpdate").value(0).toList()) == "Ann,Bob"; }));
    const QVariantList list = b->args("onParticipantListUpdate").value(0).toList();
    QCOMPARE(list.value(1).toMap().value("meetingMode").toString(), QStringLiteral("presenter"));
    b.reset();
    QVERIFY(waitUntil([&] { return names(a->args("onParticipantListUpdate").value(0).toList()) == "Ann"; }));
}

void TestServiceContract::chat() {
    auto host = join("Hal", encoding(), "host");
    auto ann = join("Ann", encoding());
    auto bob = join("Bob", AmfEncoding::Amf0);
    QVERIFY(host && ann && bob);

    // Relayed to everybody, the sender too; who sent it is the server's record, whatever the call says.
    ann->conn.call("createChatMessage", {"m1", "hello all", "Spoofed", "cSpoof", "host"});
    for (TestClient* c : {host.get(), ann.get(), bob.get()}) {
        QVERIFY(c->waitFor("receiveChat"));
        const QVariantMap m = c->args("receiveChat").value(0).toMap();
        QCOMPARE(m.value("chatId").toString(), QStringLiteral("m1"));
        QCOMPARE(m.value("content").toString(), QStringLiteral("hello all"));
        QCOMPARE(m.value("participantName").toString(), QStringLiteral("Ann"));
        QCOMPARE(m.value("clientId").toString(), ann->clientId());
        QCOMPARE(m.value("clientMeetingMode").toString(), QStringLiteral("participant"));
    }

    // Refused: too long, a reused id, moderation from a non-host. An answer asked for is an `_error`.
    Answer tooLong, reused, notHost;
    ann->conn.call("createChatMessage", tooLong.responder(), {"m2", QString(600, 'x')});
    ann->conn.call("createChatMessage", reused.responder(), {"m1", "again"});
    ann->conn.call("blockClient", notHost.responder(), {bob->clientId()});
    QVERIFY(waitUntil([&] { return tooLong.done && reused.done && notHost.done; }));
    for (const Answer* a : {&tooLong, &reused, &notHost}) {
        QVERIFY(!a->ok);
        QCOMPARE(a->error.value("code").toString(), QString::fromLatin1(rtmp::status::kCallFailed));
    }
    QVERIFY(notHost.error.value("description").toString().contains("host"));
    QVERIFY(!bob->waitFor("setChatBlocked", 1, 200));
    QCOMPARE(host->count("receiveChat"), 1);

    // A late joiner asks for the history.
    auto cy = join("Cy", encoding());
    QVERIFY(cy);
    cy->conn.call("getChatHistory", {cy->clientId()});
    QVERIFY(cy->waitFor("receiveChatHistory"));
    const QVariantList history = cy->args("receiveChatHistory").value(0).toList();
    QCOMPARE(history.size(), 1);
    QCOMPARE(history[0].toMap().value("chatId").toString(), QStringLiteral("m1"));

    // The host blocks Bob: Bob is told, and what he writes reaches nobody until he is unblocked.
    host->conn.call("blockClient", {bob->clientId()});
    QVERIFY(bob->waitFor("setChatBlocked"));
    QCOMPARE(bob->args("setChatBlocked").value(0).toBool(), true);
    bob->conn.call("createChatMessage", {"b1", "can you hear me"});
    ann->conn.call("createChatMessage", {"a2", "after the block"});
    QVERIFY(host->waitFor("receiveChat", 2));
    QCOMPARE(host->args("receiveChat").value(0).toMap().value("chatId").toString(), QStringLiteral("a2"));
    host->conn.call("unblockClient", {bob->clientId()});
    QVERIFY(bob->waitFor("setChatBlocked", 2));
    QCOMPARE(bob->args("setChatBlocked").value(0).toBool(), false);
    bob->conn.call("createChatMessage", {"b2", "now I can"});
    QVERIFY(host->waitFor("receiveChat", 3));
    QCOMPARE(host->args("receiveChat").value(0).toMap().value("chatId").toString(), QStringLiteral("b2"));

    // Only the host removes a message, and then from every client and from the history.
    ann->conn.call("deleteChatMessage", {"m1"});
    host->conn.call("deleteChatMessage", {"m1"});
    for (TestClient* c : {host.get(), ann.get(), bob.get(), cy.get()}) {
        QVERIFY(c->waitFor("removeChat"));
        QCOMPARE(c->args("removeChat").value(0).toMap().value("chatId").toString(), QStringLiteral("m1"));
    }
    QVERIFY(!host->waitFor("removeChat", 2, 200));
    for (const QJsonValue& m : room()->chatHistoryJson())
        QVERIFY(m["chatId"].toString() != "m1");

    // The history keeps the last five only.
    for (int i = 0; i < 6; ++i)
        host->conn.call("createChatMessage", {QStringLiteral("h%1").arg(i), "fill"});
    QVERIFY(ann->waitFor("receiveChat", 9));
    QCOMPARE(room()->chatHistoryJson().size(), 5);
    QCOMPARE(room()->chatHistoryJson().first()["chatId"].toString(), QStringLiteral("h1"));
}

void TestServiceContract::meetingCommands() {
    auto host = join("Hal", encoding(), "host");
    auto ann = join("Ann", encoding());
    QVERIFY(host && ann);

    ann->conn.call("clientReady", {ann->clientId()});
    QVERIFY(waitUntil([&] {
        for (const auto& c : room()->clients())
            if (c.clientId == ann->clientId()) return c.ready;
        return false;
    }));

    Answer question, logo, recordByAnn, recordByHost, unknown, endByAnn;
    ann->conn.call("sendQuestion", question.responder(), {"Is there a break?", "Spoofed"});
    ann->conn.call("getLogo", logo.responder(), {});
    ann->conn.call("startRecord", recordByAnn.responder(), {});
    ann->conn.call("endMeeting", endByAnn.responder(), {});
    ann->conn.call("reformatTheDisk", unknown.responder(), {});
    host->conn.call("startRecord", recordByHost.responder(), {});
    QVERIFY(waitUntil([&] {
        return question.done && logo.done && recordByAnn.done && recordByHost.done && unknown.done &&
               endByAnn.done;
    }));
    QVERIFY(question.ok);
    const QJsonArray questions = room()->questionsJson();
    QCOMPARE(questions.size(), 1);
    QCOMPARE(questions[0]["guid"].toString(), question.result.toString());
    QCOMPARE(questions[0]["participantName"].toString(), QStringLiteral("Ann"));
    QCOMPARE(logo.result.toString(), QStringLiteral("https://example.org/logo.png"));
    QVERIFY(!recordByAnn.ok && !unknown.ok && !endByAnn.ok);
    QVERIFY(recordByHost.ok);
    QVERIFY(ann->waitFor("onServerStateUpdate"));
    QCOMPARE(ann->args("onServerStateUpdate").value(0).toMap().value("currentlyRecording").toBool(), true);
    QCOMPARE(ann->count("endMeeting"), 0);

    // A host promotes Ann; she is told and the list shows it.
    host->conn.call("updatePermission", {ann->clientId(), "presenter"});
    QVERIFY(ann->waitFor("permissionUpdated"));
    QCOMPARE(ann->args("permissionUpdated").value(0).toString(), QStringLiteral("presenter"));
    QVERIFY(waitUntil([&] { return modeOf(ann->clientId()) == "presenter"; }));

    // disconnectMe ends the caller's own connection.
    auto bob = join("Bob", encoding());
    QVERIFY(bob);
    bob->conn.call("disconnectMe", {bob->clientId()});
    QVERIFY(waitUntil([&] { return bob->hasStatus(rtmp::status::kConnectClosed); }));
    QVERIFY(waitUntil([&] { return room()->clientCount() == 2; }));

    host->conn.call("endMeeting", QVariantList());
    QVERIFY(ann->waitFor("endMeeting"));
    QVERIFY(host->waitFor("endMeeting"));
}

void TestServiceContract::presenter() {
    auto ann = join("Ann", encoding());
    auto bob = join("Bob", AmfEncoding::Amf0);
    QVERIFY(ann && bob);
    StreamProbe screen(&ann->conn);
    screen.stream.play(room()->desktopStreamName());
    QVERIFY(waitUntil([&] { return screen.codes.contains("NetStream.Play.Start"); }));

    QString error;
    QVERIFY2(room()->startPresenter(&error), qPrintable(error));
    // Announced by the calls (sharingAnnouncedOnce checks that nothing else announces it again).
    for (TestClient* c : {ann.get(), bob.get()}) {
        QVERIFY(c->waitFor("incomingDimensions"));
        QCOMPARE(c->count("startDesktopStream"), 1);
        QCOMPARE(c->args("incomingDimensions"), (QVariantList{1280, 800}));
    }
    QVERIFY(waitUntil([&] { return screen.codes.contains("NetStream.Play.PublishNotify"); }));
    QVERIFY(waitUntil([&] { return screen.video >= 5 && screen.recordsOf("mouse").size() >= 3; }));
    QCOMPARE(screen.firstVideoCodec, 7); // H.264
    QVERIFY(screen.firstVideoKey || screen.firstVideoCodec == 7);
    const auto frames = screen.recordsOf("frame");
    QVERIFY(!frames.isEmpty());
    QCOMPARE(frames.first().value("width").toInt(), 1280);
    QCOMPARE(frames.first().value("height").toInt(), 800);
    for (const QVariantMap& m : screen.recordsOf("mouse")) {
        QVERIFY(m.value("x").toInt() >= 0 && m.value("x").toInt() <= 1000);
        QVERIFY(m.value("y").toInt() >= 0 && m.value("y").toInt() <= 1000);
    }

    // A client joining while the screen is shared is told at once, and a late player gets the frame
    // record and a picture that starts at a key frame.
    auto cy = join("Cy", encoding());
    QVERIFY(cy);
    QVERIFY(cy->waitFor("incomingDimensions"));
    QCOMPARE(cy->count("startDesktopStream"), 1);
    StreamProbe late(&cy->conn);
    late.stream.play(room()->desktopStreamName());
    QVERIFY(waitUntil([&] { return late.video >= 1; }));
    QVERIFY(late.firstVideoKey);
    QCOMPARE(late.recordsOf("frame").value(0).value("width").toInt(), 1280);

    room()->stopPresenter();
    for (TestClient* c : {ann.get(), bob.get(), cy.get()})
        QVERIFY(c->waitFor("unpublishme"));
    QVERIFY(waitUntil([&] { return screen.codes.contains("NetStream.Play.UnpublishNotify"); }));
    QVERIFY(!room()->isSharing());
}

void TestServiceContract::clientPublishedScreen() {
    auto host = join("Hal", AmfEncoding::Amf3, "host");
    auto ann = join("Ann", AmfEncoding::Amf0);
    QVERIFY(host && ann);

    // A participant may not share.
    rtmp::MediaStream refused(&ann->conn);
    QStringList refusedCodes;
    connect(&refused, &rtmp::MediaStream::status, this,
            [&](const QVariantMap& i) { refusedCodes << i.value("code").toString(); });
    refused.publish(room()->desktopStreamName());
    QVERIFY(waitUntil([&] { return refusedCodes.contains("NetStream.Publish.BadName"); }));
    QVERIFY(!room()->isSharing());

    rtmp::MediaStream share(&host->conn);
    share.publish(room()->desktopStreamName());
    QVERIFY(ann->waitFor("startDesktopStream"));
    share.sendMetaData(QVariantMap{{"type", "frame"}, {"width", 800}, {"height", 600}});
    share.sendVideo(0, QByteArray("\x16") + QByteArray(100, 'k'));
    QVERIFY(waitUntil([&] { return room()->screenWidth() == 800 && room()->screenHeight() == 600; }));
    QString error;
    QVERIFY(!room()->startPresenter(&error));
    QVERIFY(error.contains("somebody else"));
    share.close();
    QVERIFY(ann->waitFor("unpublishme"));
}

void TestServiceContract::conferenceAudio() {
    auto ann = join("Ann", encoding());
    QVERIFY(ann);
    StreamProbe voice(&ann->conn);
    voice.stream.play(room()->audioStreamName());
    QVERIFY(waitUntil([&] { return voice.audio >= 25; }));
    QCOMPARE(voice.firstAudioFormat, 11); // Speex
    QCOMPARE(voice.video, 0);
    // Streams the meeting does not have cannot be played.
    StreamProbe other(&ann->conn);
    other.stream.play("someone-elses-stream");
    QVERIFY(waitUntil([&] { return other.codes.contains("NetStream.Play.Failed"); }));
}

void TestServiceContract::capacity() {
    auto a = join("Ann", AmfEncoding::Amf3, "participant", "/test/small");
    auto b = join("Bob", AmfEncoding::Amf0, "participant", "/test/small");
    QVERIFY(a && b);
    TestClient c;
    QVERIFY(c.connectTo(url("/test/small"), connectArgs("Cy", "participant", "")));
    QVERIFY(c.waitFor("meetingFullRedirect"));
    rtmp::RemoteSharedObject list("participantList", url("/test/small"), false);
    QSignalSpy synced(&list, &rtmp::RemoteSharedObject::sync);
    QVERIFY(list.connect(&c.conn));
    // The client past the capacity is told once and then left alone, connected: a dropped connection
    // would make it walk its list and come back to the page again. Several ping intervals pass while
    // it waits (counted on a client that is in).
    const int pingsBefore = a->count("onClientConnectivityCheck");
    QVERIFY(a->waitFor("onClientConnectivityCheck", pingsBefore + 6));
    QVERIFY(roundTrip(*a));
    QVERIFY(!c.hasStatus(rtmp::status::kConnectClosed));
    QCOMPARE(c.count("meetingFullRedirect"), 1);
    for (const char* silent : {"setClientId", "onClientConnectivityCheck", "onParticipantListUpdate",
                               "onBWDone", "startDesktopStream", "onServerStateUpdate"})
        QVERIFY2(c.count(silent) == 0, silent);
    QCOMPARE(c.calls.size(), 1);
    QCOMPARE(synced.count(), 0);
    QVERIFY(list.value("participantList").toList().isEmpty());
    QCOMPARE(room("/test/small")->clientCount(), 2);
    QCOMPARE(svc_->server().clients("test/small").size(), 3);
    QCOMPARE(room("/test/small")->stateJson()["waitingPastCapacity"].toInt(), 1);
    // The host always gets in.
    auto host = join("Hal", AmfEncoding::Amf3, "host", "/test/small");
    QVERIFY(host);
    QCOMPARE(room("/test/small")->clientCount(), 3);
    // The waiting client takes no place: a place freed is a place taken by the next to come.
    a.reset();
    QVERIFY(waitUntil([&] { return room("/test/small")->clientCount() == 2; }));
    auto d = join("Dee", AmfEncoding::Amf3, "participant", "/test/small");
    QVERIFY(d);
    QCOMPARE(c.count("setClientId"), 0);
    // It goes when it leaves.
    c.conn.close();
    QVERIFY(waitUntil([&] { return svc_->server().clients("test/small").size() == 3; }));
    QCOMPARE(room("/test/small")->waitingPastCapacity(), 0);
}

void TestServiceContract::sharingAnnouncedOnce_data() {
    QTest::addColumn<QString>("moment");
    QTest::newRow("sharing starts") << "start";
    QTest::newRow("join while sharing") << "join";
    QTest::newRow("clientReady while sharing") << "ready";
}

// Each announcement of a shared screen raises the client's start and size events exactly once: by
// `startDesktopStream` with `incomingDimensions`, or by a state update with `desktopOn`, never both.
void TestServiceContract::sharingAnnouncedOnce() {
    QFETCH(QString, moment);
    QString error;
    std::unique_ptr<TestClient> ann;
    if (moment == "start") {
        ann = join("Ann");
        QVERIFY(ann);
        ann->conn.call("clientReady", {ann->clientId()});
        QVERIFY(roundTrip(*ann));
        ann->forget();
        QVERIFY2(room()->startPresenter(&error), qPrintable(error));
        QVERIFY(waitUntil(
            [&] { return ann->count("startDesktopStream") + ann->count("onServerStateUpdate") > 0; }));
    } else {
        QVERIFY2(room()->startPresenter(&error), qPrintable(error));
        QVERIFY(waitUntil([&] { return room()->isSharing(); }));
        ann = join("Ann");
        QVERIFY(ann);
        if (moment == "ready") {
            QVERIFY(roundTrip(*ann));
            ann->forget();
            ann->conn.call("clientReady", {ann->clientId()});
        }
    }
    QVERIFY(roundTrip(*ann));
    int starts = ann->count("startDesktopStream");
    int sizes = ann->count("incomingDimensions");
    for (const auto& call : ann->callsOf("onServerStateUpdate")) {
        const QVariantMap state = call.args.value(0).toMap();
        if (state.value("desktopOn").toBool()) {
            ++starts;
            ++sizes;
        }
    }
    QCOMPARE(starts, 1);
    QCOMPARE(sizes, 1);
    if (ann->count("incomingDimensions"))
        QCOMPARE(ann->args("incomingDimensions"), (QVariantList{1280, 800}));
}

void TestServiceContract::chatBlockFollowsTheAttendee_data() {
    QTest::addColumn<bool>("leavesFirst");
    QTest::newRow("rejoin after leaving") << true;
    QTest::newRow("second connection") << false;
}

// A block is the host's word on an attendee of this meeting, not on one connection: it holds when the
// attendee comes back, whatever the new connection's id, until a host lifts it.
void TestServiceContract::chatBlockFollowsTheAttendee() {
    QFETCH(bool, leavesFirst);
    auto host = join("Hal", AmfEncoding::Amf3, "host");
    auto ann = join("Ann");
    auto bob = join("Bob", AmfEncoding::Amf0);
    QVERIFY(host && ann && bob);
    host->conn.call("blockClient", {bob->clientId()});
    QVERIFY(bob->waitFor("setChatBlocked"));
    const QString firstId = bob->clientId();
    if (leavesFirst) {
        bob.reset();
        QVERIFY(waitUntil([&] { return room()->clientCount() == 2; }));
    }
    auto again = join("Bob", AmfEncoding::Amf3);
    QVERIFY(again);
    QVERIFY(again->clientId() != firstId);
    QVERIFY(again->waitFor("setChatBlocked"));
    QCOMPARE(again->args("setChatBlocked").value(0).toBool(), true);
    Answer refused;
    again->conn.call("createChatMessage", refused.responder(), {"b1", "blocked still?"});
    QVERIFY(waitUntil([&] { return refused.done; }));
    QVERIFY(!refused.ok);
    QVERIFY(refused.error.value("description").toString().contains("blocked"));
    for (const auto& c : room()->clients())
        if (c.clientId == again->clientId()) QVERIFY(c.chatBlocked);
    // Another attendee on the same address chats freely.
    ann->conn.call("createChatMessage", {"a1", "I can"});
    QVERIFY(host->waitFor("receiveChat"));
    QCOMPARE(host->args("receiveChat").value(0).toMap().value("chatId").toString(), QStringLiteral("a1"));

    // Lifted through the new connection's id: every connection of the attendee is told, and so is the
    // next one.
    host->conn.call("unblockClient", {again->clientId()});
    QVERIFY(again->waitFor("setChatBlocked", 2));
    QCOMPARE(again->args("setChatBlocked").value(0).toBool(), false);
    if (bob) {
        QVERIFY(bob->waitFor("setChatBlocked", 2));
        QCOMPARE(bob->args("setChatBlocked").value(0).toBool(), false);
    }
    again->conn.call("createChatMessage", {"b2", "now I can"});
    QVERIFY(host->waitFor("receiveChat", 2));
    QCOMPARE(host->args("receiveChat").value(0).toMap().value("chatId").toString(), QStringLiteral("b2"));
    auto third = join("Bob");
    QVERIFY(third);
    QVERIFY(roundTrip(*third));
    QCOMPARE(third->count("setChatBlocked"), 0);
}

void TestServiceContract::voipCall() {
    auto ann = join("Ann"); // one attendee in the meeting besides the caller
    QVERIFY(ann);
    TestClient phone(AmfEncoding::Amf0);
    QVERIFY(phone.connectTo(url("/phone/test/room"), {}));
    QVERIFY(phone.waitFor("connected"));

    // The client's order: both streams, then the call at once (the streams wait for their ids).
    StreamProbe play(&phone.conn);
    rtmp::MediaStream publish(&phone.conn);
    QStringList publishCodes;
    connect(&publish, &rtmp::MediaStream::status, this,
            [&](const QVariantMap& i) { publishCodes << i.value("code").toString(); });
    play.stream.play("play");
    publish.publish("publish");
    phone.conn.call("makeCall", {"4321", "", QVariantList()});
    QVERIFY(phone.waitFor("onAttach"));
    const QString callId = phone.args("onAttach").value(0).toString();
    QVERIFY(!callId.isEmpty());
    QCOMPARE(phone.args("callState"), (QVariantList{callId, "connected"}));

    // The caller hears the conference.
    QVERIFY(waitUntil([&] { return play.audio >= 10; }));
    QCOMPARE(play.firstAudioFormat, 11);

    // What the caller says is kept.
    QVERIFY(waitUntil([&] { return publishCodes.contains("NetStream.Publish.Start"); }));
    const auto speech = service::FlvMedia::load(mediaFile("conference-speex.flv"), nullptr);
    QVERIFY(speech);
    const int sent = std::min<int>(60, speech->tags.size());
    for (int i = 0; i < sent; ++i)
        publish.sendAudio(speech->tags[i].timestampMs, speech->tags[i].body);
    QVERIFY(waitUntil([&] {
        const auto calls = svc_->phone().calls();
        return !calls.isEmpty() && calls.last().audioMessages == quint64(sent);
    }));
    const service::PhoneCallInfo info = svc_->phone().calls().last();
    QCOMPARE(info.id, callId);
    QCOMPARE(info.audioFormat, 11);
    QVERIFY(info.publishing);
    QCOMPARE(info.meeting, QStringLiteral("/test/room"));

    // "*8" asks for the head count: the attendee and the caller.
    phone.conn.call("sendDTMF", {"*8", 1000});
    QVERIFY(waitUntil([&] { return phone.hasStatus("Conference.HeadCount"); }));
    for (const QVariantMap& s : phone.statuses)
        if (s.value("code") == "Conference.HeadCount") QCOMPARE(s.value("count").toInt(), 2);

    phone.conn.call("hangup", {callId});
    QVERIFY(phone.waitFor("onHangup"));
    QCOMPARE(phone.args("onHangup").value(0).toString(), callId);
    QVERIFY(waitUntil([&] { return play.codes.contains("NetStream.Play.UnpublishNotify"); }));
    QVERIFY(!svc_->phone().calls().last().active);
    QCOMPARE(svc_->phone().calls().last().endReason, QStringLiteral("hangup"));

    // The recording is an FLV file of what was said.
    QTemporaryDir dir;
    QFile f(dir.filePath("said.flv"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(svc_->phone().recording(callId));
    f.close();
    const auto said = service::FlvMedia::load(f.fileName(), nullptr);
    QVERIFY(said);
    QCOMPARE(said->tags.size(), sent);
    QCOMPARE(said->tags.first().body, speech->tags.first().body);
}

void TestServiceContract::voipRefusals() {
    // The room has a PIN: a call needs the room's number.
    TestClient wrong(AmfEncoding::Amf0);
    QVERIFY(wrong.connectTo(url("/phone/test/room"), {}));
    StreamProbe play(&wrong.conn);
    play.stream.play("play");
    wrong.conn.call("makeCall", {"0000", "", QVariantList()});
    QVERIFY(wrong.waitFor("onAttach"));
    QCOMPARE(wrong.args("onAttach").value(0).toString(), QString());
    QVERIFY(wrong.waitFor("onHangup"));
    QVERIFY(waitUntil([&] { return play.codes.contains("NetStream.Play.Failed"); }));
    QCOMPARE(play.audio, 0);
    QCOMPARE(svc_->phone().activeCallCount(), 0);

    // Tones and hang-ups without a call are refused; unknown paths are rejected.
    Answer tones;
    wrong.conn.call("sendDTMF", tones.responder(), {"*8", 1000});
    QVERIFY(waitUntil([&] { return tones.done; }));
    QVERIFY(!tones.ok);
    TestClient nowhere(AmfEncoding::Amf0);
    QVERIFY(!nowhere.connectTo(url("/phone/no/such/room"), {}));

    // A meeting without a PIN takes any number; the bare phone path is the first meeting's.
    TestClient open(AmfEncoding::Amf0);
    QVERIFY(open.connectTo(url("/phone/test/open"), {}));
    open.conn.call("makeCall", {"", "", QVariantList()});
    QVERIFY(open.waitFor("onAttach"));
    QVERIFY(!open.args("onAttach").value(0).toString().isEmpty());
    TestClient bare(AmfEncoding::Amf0);
    QVERIFY(bare.connectTo(url("/phone"), {}));
    bare.conn.call("makeCall", {"4321", "", QVariantList()});
    QVERIFY(bare.waitFor("onAttach"));
    QVERIFY(waitUntil([&] { return svc_->phone().activeCallCount() == 2; }));
    QCOMPARE(svc_->phone().calls().last().meeting, QStringLiteral("/test/room"));
    // The caller going away ends the call.
    open.conn.close();
    QVERIFY(waitUntil([&] { return svc_->phone().activeCallCount() == 1; }));
}

// Every caller on a phone path speaks on its own stream, though each publishes the name "publish".
void TestServiceContract::twoCallersSpeakOnOnePath() {
    struct Caller {
        std::unique_ptr<TestClient> client = std::make_unique<TestClient>(AmfEncoding::Amf0);
        std::unique_ptr<StreamProbe> play;
        std::unique_ptr<rtmp::MediaStream> publish;
        QStringList codes;
        QString callId;
    };
    Caller callers[2];
    for (Caller& c : callers) {
        QVERIFY(c.client->connectTo(url("/phone/test/open"), {}));
        c.play = std::make_unique<StreamProbe>(&c.client->conn);
        c.publish = std::make_unique<rtmp::MediaStream>(&c.client->conn);
        connect(c.publish.get(), &rtmp::MediaStream::status, this,
                [&c](const QVariantMap& i) { c.codes << i.value("code").toString(); });
        c.play->stream.play("play");
        c.publish->publish("publish");
        c.client->conn.call("makeCall", {"", "", QVariantList()});
        QVERIFY(c.client->waitFor("onAttach"));
        c.callId = c.client->args("onAttach").value(0).toString();
        QVERIFY(!c.callId.isEmpty());
    }
    for (Caller& c : callers) {
        QVERIFY2(waitUntil([&] { return c.codes.contains("NetStream.Publish.Start"); }),
                 qPrintable(c.codes.join(',')));
        QVERIFY(!c.codes.contains("NetStream.Publish.BadName"));
    }
    // Both speak at once, each with its own bytes (Speex frames of a marker byte).
    constexpr int kFrames = 20;
    for (int i = 0; i < kFrames; ++i)
        for (int k = 0; k < 2; ++k)
            callers[k].publish->sendAudio(quint32(i * 20),
                                          QByteArray("\xB6") + QByteArray(40, char('A' + k)));
    auto callInfo = [&](const QString& id) {
        for (const auto& i : svc_->phone().calls())
            if (i.id == id) return i;
        return service::PhoneCallInfo{};
    };
    QVERIFY(waitUntil([&] {
        return callInfo(callers[0].callId).audioMessages == kFrames &&
               callInfo(callers[1].callId).audioMessages == kFrames;
    }));
    for (int k = 0; k < 2; ++k) {
        QVERIFY(callInfo(callers[k].callId).publishing);
        QTemporaryDir dir;
        QFile f(dir.filePath("said.flv"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(svc_->phone().recording(callers[k].callId));
        f.close();
        const auto said = service::FlvMedia::load(f.fileName(), nullptr);
        QVERIFY(said);
        QCOMPARE(said->tags.size(), kFrames);
        for (const auto& tag : said->tags)
            QCOMPARE(tag.body.at(1), char('A' + k));
    }
    // Both hear the conference.
    for (Caller& c : callers)
        QVERIFY(waitUntil([&] { return c.play->audio >= 5; }));
    // One caller hanging up leaves the other speaking.
    callers[0].client->conn.call("hangup", {callers[0].callId});
    QVERIFY(callers[0].client->waitFor("onHangup"));
    callers[1].publish->sendAudio(quint32(kFrames * 20), QByteArray("\xB6") + QByteArray(40, 'B'));
    QVERIFY(waitUntil([&] { return callInfo(callers[1].callId).audioMessages == kFrames + 1; }));
    QCOMPARE(callInfo(callers[0].callId).audioMessages, quint64(kFrames));
}

void TestServiceContract::overRtmpt() {
    TestClient c(AmfEncoding::Amf3);
    QVERIFY(c.connectTo(url("/test/room", "rtmpt"), connectArgs("Tia", "participant", "1111")));
    QVERIFY(c.waitFor("setClientId"));
    QVERIFY(c.waitFor("onClientConnectivityCheck", 2));
    const auto clients = room()->clients();
    QCOMPARE(clients.size(), 1);
    QCOMPARE(clients.first().transport, QStringLiteral("rtmpt"));
    // The settings the web API hands out name both listeners.
    const auto live = svc_->liveSettings(svc_->config().meetings.first());
    QCOMPARE(live.value("protocols"), QStringLiteral("rtmp,rtmpt"));
    QCOMPARE(live.value("ports"), QStringLiteral("%1,%2").arg(svc_->ports().rtmp).arg(svc_->ports().rtmpt));
    QCOMPARE(live.value("connectionDelays"), QStringLiteral("5000,15000"));
    QCOMPARE(live.value("desktopStream"), QStringLiteral("screen"));
    QCOMPARE(live.value("voipConnectionURL"),
             QStringLiteral("rtmp://127.0.0.1:%1/phone/test/room").arg(svc_->ports().rtmp));
}

void TestServiceContract::overRtmps() {
    const QString tls = QStringLiteral(PARLIVO_DEMO_TLS_DIR);
    svc_.reset();
    QString error;
    svc_ = startService(
        *dir_, &error,
        QStringLiteral(R"("rtmpsPort": 0, "tls": {"certificate": "%1/server.pem", "key": "%1/server.key"})")
            .arg(tls));
    QVERIFY2(svc_, qPrintable(error));
    QList<QSslCertificate> ca;
    QVERIFY(rtmp::MediaConnection::loadCaFile(tls + "/ca.pem", &ca, &error));
    TestClient c(AmfEncoding::Amf0);
    c.conn.setCaCertificates(ca);
    QVERIFY(c.connectTo(QStringLiteral("rtmps://127.0.0.1:%1/test/room").arg(svc_->ports().rtmps),
                        connectArgs("Tess", "participant", "1111")));
    QVERIFY(c.waitFor("setClientId"));
    QCOMPARE(room()->clients().first().transport, QStringLiteral("rtmps"));
    // Without the test CA the certificate is not trusted.
    TestClient untrusting(AmfEncoding::Amf0);
    QVERIFY(!untrusting.connectTo(QStringLiteral("rtmps://127.0.0.1:%1/test/room").arg(svc_->ports().rtmps),
                                  connectArgs("Tess", "participant", "1111")));
    const auto live = svc_->liveSettings(svc_->config().meetings.first());
    QCOMPARE(live.value("protocols"), QStringLiteral("rtmp,rtmps,rtmpt"));
    QCOMPARE(live.value("connectionDelays"), QStringLiteral("5000,15000,15000"));
}

void TestServiceContract::demoLookupRolesAreGranted_data() {
    QTest::addColumn<QString>("lookup");
    QTest::newRow("participant") << "1234";
    QTest::newRow("host") << "1234-host";
    QTest::newRow("presenter") << "1234-presenter";
}

// Every role the demo's lookups hand out is the role the demo meeting grants, and a presenter's share
// command is taken.
void TestServiceContract::demoLookupRolesAreGranted() {
    QFETCH(QString, lookup);
    svc_.reset();
    QStringList errors;
    auto config = service::ServiceConfig::load(QStringLiteral(PARLIVO_DEMO_CONFIG), &errors);
    QVERIFY2(config, qPrintable(errors.join('\n')));
    config->accountsFile = dir_->filePath("accounts.json");
    config->webPort = -1;
    config->adminPort = -1;
    QString role;
    const service::MeetingConfig* meeting = config->meetingByLookup(lookup, &role);
    QVERIFY(meeting);
    const QString directory = meeting->directory, userPin = meeting->userPin,
                  moderatorPin = meeting->moderatorPin;
    svc_ = std::make_unique<service::Service>(std::move(*config));
    QString error;
    QVERIFY2(svc_->start(&error), qPrintable(error));

    TestClient c(AmfEncoding::Amf3);
    QVERIFY(c.connectTo(url(directory),
                        connectArgs("Demo", role, userPin, role == "host" ? moderatorPin : QString())));
    QVERIFY(c.waitFor("setClientId"));
    QCOMPARE(modeOf(c.clientId(), directory), role);
    Answer share;
    c.conn.call("updateCurrentShareStream", share.responder(), {"screen"});
    QVERIFY(waitUntil([&] { return share.done; }));
    QCOMPARE(share.ok, role != "participant");
}

QTEST_GUILESS_MAIN(TestServiceContract)
#include "tst_service_contract.moc"
