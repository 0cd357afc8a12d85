// The admin API over HTTP against the service in-process: the token on every request, clear 4xx
// answers to bad requests, and each action seen from a connected client.

#include "service_harness.h"

#include "AdminApi.h"
#include "MeetingRoom.h"
#include "PhoneApp.h"

#include "rtmp/StatusCodes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QtTest>

using namespace harness;
using rtmp::AmfEncoding;

namespace {

struct Reply {
    int status = 0;
    QByteArray body;
    QJsonObject json;
    QByteArray header(const QByteArray& name) const { return headers.value(name.toLower()); }
    QHash<QByteArray, QByteArray> headers;
};

} // namespace

class TestServiceAdmin : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void tokenRequired_data();
    void tokenRequired();
    void badRequests_data();
    void badRequests();
    void status();
    void chatAsHost();
    void blockAndUnblock();
    void presenterPointerAndSize();
    void dropClient();
    void pingsStopAndResume();
    void listenersStopAndStart();
    void endMeeting_data();
    void endMeeting();
    void webLog();
    void accountsWithoutPasswords();
    void calls();

private:
    Reply request(const QByteArray& method, const QString& path, const QByteArray& body = {},
                  const QByteArray& authorization = QByteArray("Bearer ") + kToken, int port = 0) {
        QNetworkRequest req(
            QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port ? port : svc_->ports().admin).arg(path)));
        if (!authorization.isEmpty()) req.setRawHeader("Authorization", authorization);
        if (!body.isEmpty()) req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        QNetworkReply* r = nam_.sendCustomRequest(req, method, body);
        Reply out;
        if (!waitUntil([r] { return r->isFinished(); })) return out;
        out.status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        out.body = r->readAll();
        for (const auto& [k, v] : r->rawHeaderPairs())
            out.headers.insert(k.toLower(), v);
        out.json = QJsonDocument::fromJson(out.body).object();
        r->deleteLater();
        return out;
    }
    Reply post(const QString& path, const QJsonObject& body) {
        return request("POST", path, QJsonDocument(body).toJson(QJsonDocument::Compact));
    }
    QString url(const QString& dir) const {
        return QStringLiteral("rtmp://127.0.0.1:%1%2").arg(svc_->ports().rtmp).arg(dir);
    }
    std::unique_ptr<TestClient> join(const QString& name, const QString& dir = QStringLiteral("/test/room")) {
        auto c = std::make_unique<TestClient>(AmfEncoding::Amf3);
        const QString pin = dir == QLatin1String("/test/room") ? QStringLiteral("1111") : QString();
        if (!c->connectTo(url(dir), connectArgs(name, "participant", pin)) || !c->waitFor("setClientId"))
            return nullptr;
        return c;
    }
    QJsonObject meetingField(const QString& dir = QStringLiteral("/test/room")) { return {{"meeting", dir}}; }

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<service::Service> svc_;
    QNetworkAccessManager nam_;
};

void TestServiceAdmin::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QString error;
    svc_ = startService(*dir_, &error);
    QVERIFY2(svc_, qPrintable(error));
    nam_.clearConnectionCache();
}

void TestServiceAdmin::cleanup() {
    svc_.reset();
    dir_.reset();
}

void TestServiceAdmin::tokenRequired_data() {
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("authorization");
    QTest::addColumn<int>("status");
    const QByteArray good = QByteArray("Bearer ") + kToken;
    QTest::newRow("none") << QByteArray("GET") << "/admin/meetings" << QByteArray() << 401;
    QTest::newRow("wrong") << QByteArray("GET") << "/admin/meetings"
                           << QByteArray("Bearer test-admin-token-0123456788") << 401;
    QTest::newRow("prefix of the token")
        << QByteArray("GET") << "/admin/meetings" << QByteArray("Bearer test-admin-token") << 401;
    QTest::newRow("basic") << QByteArray("GET") << "/admin/meetings" << QByteArray("Basic dGVzdDp0ZXN0")
                           << 401;
    QTest::newRow("unknown route, no token") << QByteArray("GET") << "/etc/passwd" << QByteArray() << 401;
    QTest::newRow("action, no token") << QByteArray("POST") << "/admin/end" << QByteArray() << 401;
    QTest::newRow("good") << QByteArray("GET") << "/admin/meetings" << good << 200;
}

void TestServiceAdmin::tokenRequired() {
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QByteArray, authorization);
    QFETCH(int, status);
    auto ann = join("Ann");
    QVERIFY(ann);
    const Reply r = request(method, path, {}, authorization);
    QCOMPARE(r.status, status);
    QCOMPARE(r.json.value("ok").toBool(), status == 200);
    if (status == 401) {
        QCOMPARE(r.header("WWW-Authenticate"), QByteArray("Bearer"));
        QVERIFY(!r.json.value("error").toString().isEmpty());
        QVERIFY(!ann->waitFor("endMeeting", 1, 200));
    } else {
        QCOMPARE(r.json.value("meetings").toArray().size(), 3);
    }
}

void TestServiceAdmin::badRequests_data() {
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("mentions");
    QTest::newRow("unknown route") << QByteArray("GET") << "/admin/nothing" << QByteArray() << 404
                                   << "no such route";
    QTest::newRow("wrong method") << QByteArray("GET") << "/admin/end" << QByteArray() << 405 << "POST";
    QTest::newRow("open, wrong method")
        << QByteArray("GET") << "/admin/open" << QByteArray() << 405 << "POST";
    QTest::newRow("open, unknown meeting")
        << QByteArray("POST") << "/admin/open" << QByteArray(R"({"meeting":"/x"})") << 404 << "no meeting";
    QTest::newRow("delete") << QByteArray("DELETE") << "/admin/meetings" << QByteArray() << 405 << "GET";
    QTest::newRow("not json") << QByteArray("POST") << "/admin/end" << QByteArray("{meeting:") << 400
                              << "JSON object";
    QTest::newRow("json array") << QByteArray("POST") << "/admin/end" << QByteArray("[1]") << 400
                                << "JSON object";
    QTest::newRow("which meeting") << QByteArray("POST") << "/admin/end" << QByteArray("{}") << 400
                                   << "which meeting";
    QTest::newRow("unknown meeting") << QByteArray("POST") << "/admin/end"
                                     << QByteArray(R"({"meeting":"/x"})") << 404 << "no meeting";
    QTest::newRow("no client id") << QByteArray("POST") << "/admin/block"
                                  << QByteArray(R"({"meeting":"/test/room"})") << 400 << "clientId";
    QTest::newRow("unknown client") << QByteArray("POST") << "/admin/drop"
                                    << QByteArray(R"({"meeting":"/test/room","clientId":"c0"})") << 404
                                    << "no such client";
    QTest::newRow("pointer out of range")
        << QByteArray("POST") << "/admin/pointer" << QByteArray(R"({"meeting":"/test/room","x":1001,"y":5})")
        << 400 << "x";
    QTest::newRow("size not a number")
        << QByteArray("POST") << "/admin/screen-size"
        << QByteArray(R"({"meeting":"/test/room","width":"big","height":5})") << 400 << "width";
    QTest::newRow("chat without content")
        << QByteArray("POST") << "/admin/chat" << QByteArray(R"({"meeting":"/test/room","content":7})") << 400
        << "content";
    QTest::newRow("chat too long") << QByteArray("POST") << "/admin/chat"
                                   << (R"({"meeting":"/test/room","content":")" + QByteArray(600, 'x') +
                                       "\"}")
                                   << 400 << "characters";
    QTest::newRow("presenter without a file")
        << QByteArray("POST") << "/admin/presenter/start" << QByteArray(R"({"meeting":"/test/small"})") << 409
        << "no presenter";
    QTest::newRow("no recording") << QByteArray("GET") << "/admin/calls/recording?id=nope" << QByteArray()
                                  << 404 << "no such call";
    QTest::newRow("too large") << QByteArray("POST") << "/admin/end" << QByteArray(70 * 1024, ' ') << 413
                               << "larger";
}

void TestServiceAdmin::badRequests() {
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QString, mentions);
    const Reply r = request(method, path, body);
    QCOMPARE(r.status, status);
    QCOMPARE(r.json.value("ok").toBool(true), false);
    QVERIFY2(r.json.value("error").toString().contains(mentions), qPrintable(r.body));
}

void TestServiceAdmin::status() {
    const Reply r = request("GET", "/admin/status");
    QCOMPARE(r.status, 200);
    QCOMPARE(r.json.value("rtmp").toInt(), svc_->ports().rtmp);
    QCOMPARE(r.json.value("rtmpt").toInt(), svc_->ports().rtmpt);
    QCOMPARE(r.json.value("rtmps").toInt(), -1);
    QCOMPARE(r.json.value("mediaListening").toBool(), true);
    const Reply meetings = request("GET", "/admin/meetings");
    const QJsonObject room = meetings.json.value("meetings").toArray().first().toObject();
    QCOMPARE(room.value("directory").toString(), QStringLiteral("/test/room"));
    QCOMPARE(room.value("desktopStream").toString(), QStringLiteral("screen"));
    QCOMPARE(room.value("conferenceAudioRunning").toBool(), true);
    QCOMPARE(room.value("presenterAvailable").toBool(), true);
}

void TestServiceAdmin::chatAsHost() {
    auto ann = join("Ann");
    QVERIFY(ann);
    QCOMPARE(post("/admin/chat", {{"meeting", "/test/room"}, {"content", "Welcome, all"}}).status, 200);
    QVERIFY(ann->waitFor("receiveChat"));
    const QVariantMap m = ann->args("receiveChat").value(0).toMap();
    QCOMPARE(m.value("content").toString(), QStringLiteral("Welcome, all"));
    QCOMPARE(m.value("clientMeetingMode").toString(), QStringLiteral("host"));
    QVERIFY(!m.value("chatId").toString().isEmpty());
    const Reply history = request("GET", "/admin/chat?meeting=/test/room");
    QCOMPARE(history.json.value("chat").toArray().first().toObject().value("content").toString(),
             QStringLiteral("Welcome, all"));
}

void TestServiceAdmin::blockAndUnblock() {
    auto ann = join("Ann");
    QVERIFY(ann);
    QJsonObject body = meetingField();
    body.insert("clientId", ann->clientId());
    QCOMPARE(post("/admin/block", body).status, 200);
    QVERIFY(ann->waitFor("setChatBlocked"));
    QCOMPARE(ann->args("setChatBlocked").value(0).toBool(), true);
    const Reply clients = request("GET", "/admin/clients?meeting=%2Ftest%2Froom");
    QCOMPARE(clients.json.value("clients").toArray().first().toObject().value("chatBlocked").toBool(), true);
    QCOMPARE(post("/admin/unblock", body).status, 200);
    QVERIFY(ann->waitFor("setChatBlocked", 2));
    QCOMPARE(ann->args("setChatBlocked").value(0).toBool(), false);
}

void TestServiceAdmin::presenterPointerAndSize() {
    auto ann = join("Ann");
    QVERIFY(ann);
    StreamProbe screen(&ann->conn);
    screen.stream.play("screen");
    QCOMPARE(post("/admin/pointer", {{"meeting", "/test/room"}, {"x", 1}, {"y", 1}}).status,
             409); // nothing shared yet
    const Reply start = post("/admin/presenter/start", meetingField());
    QCOMPARE(start.status, 200);
    QCOMPARE(start.json.value("sharing").toBool(), true);
    QVERIFY(ann->waitFor("startDesktopStream"));
    QVERIFY(waitUntil([&] { return screen.video >= 1; }));

    QCOMPARE(post("/admin/pointer", {{"meeting", "/test/room"}, {"x", 123}, {"y", 456}}).status, 200);
    QVERIFY(waitUntil([&] {
        const auto mice = screen.recordsOf("mouse");
        return !mice.isEmpty() && mice.last().value("x").toInt() == 123 &&
               mice.last().value("y").toInt() == 456;
    }));
    // The pointer now stays where it was put.
    const int mice = int(screen.recordsOf("mouse").size());
    QVERIFY(!waitUntil([&] { return screen.recordsOf("mouse").size() > mice; }, 400));

    QCOMPARE(post("/admin/screen-size", {{"meeting", "/test/room"}, {"width", 800}, {"height", 500}}).status,
             200);
    QVERIFY(waitUntil([&] { return ann->args("incomingDimensions") == QVariantList{800, 500}; }));
    QVERIFY(waitUntil([&] {
        const auto frames = screen.recordsOf("frame");
        return !frames.isEmpty() && frames.last().value("width").toInt() == 800;
    }));

    QCOMPARE(post("/admin/presenter/stop", meetingField()).status, 200);
    QVERIFY(ann->waitFor("unpublishme"));
}

void TestServiceAdmin::dropClient() {
    auto ann = join("Ann");
    QVERIFY(ann);
    QJsonObject body = meetingField();
    body.insert("clientId", ann->clientId());
    QCOMPARE(post("/admin/drop", body).status, 200);
    QVERIFY(waitUntil([&] { return ann->hasStatus(rtmp::status::kConnectClosed); }));
    QVERIFY(waitUntil([&] { return svc_->room("/test/room")->clientCount() == 0; }));
}

void TestServiceAdmin::pingsStopAndResume() {
    auto ann = join("Ann");
    QVERIFY(ann);
    QVERIFY(ann->waitFor("onClientConnectivityCheck", 2));
    QJsonObject body = meetingField();
    body.insert("clientId", ann->clientId());
    QCOMPARE(post("/admin/pings/stop", body).status, 200);
    const int before = ann->count("onClientConnectivityCheck");
    QVERIFY(!ann->waitFor("onClientConnectivityCheck", before + 1, 4 * kPingMs));
    QCOMPARE(post("/admin/pings/resume", body).status, 200);
    QVERIFY(ann->waitFor("onClientConnectivityCheck", before + 2));
}

void TestServiceAdmin::listenersStopAndStart() {
    auto ann = join("Ann");
    QVERIFY(ann);
    const Reply stop = post("/admin/listeners/stop", {});
    QCOMPARE(stop.status, 200);
    QCOMPARE(stop.json.value("mediaListening").toBool(), false);
    QVERIFY(waitUntil([&] { return ann->hasStatus(rtmp::status::kConnectClosed); }));
    TestClient refused;
    QVERIFY(!refused.connectTo(url("/test/room"), connectArgs("Bob", "participant", "1111")));
    QCOMPARE(refused.firstCode(), QString::fromLatin1(rtmp::status::kConnectFailed));

    QCOMPARE(post("/admin/listeners/start", {}).status, 200);
    auto again = join("Ann");
    QVERIFY(again);
    QVERIFY(again->clientId() != ann->clientId());
    // Stopping without dropping keeps the clients.
    QCOMPARE(post("/admin/listeners/stop", {{"dropClients", false}}).status, 200);
    QVERIFY(again->waitFor("onClientConnectivityCheck", 3));
    QVERIFY(!again->hasStatus(rtmp::status::kConnectClosed));
    QCOMPARE(post("/admin/listeners/stop", {{"dropClients", "yes"}}).status, 400);
}

void TestServiceAdmin::endMeeting_data() {
    QTest::addColumn<bool>("byHost");
    QTest::newRow("admin API") << false;
    QTest::newRow("host's call") << true;
}

// An ended meeting tells its clients, closes their connections shortly after, and lets nobody in until
// the admin API opens it again; the other meetings go on.
void TestServiceAdmin::endMeeting() {
    QFETCH(bool, byHost);
    auto ann = join("Ann");
    auto other = join("Olga", "/test/open");
    QVERIFY(ann && other);
    auto host = std::make_unique<TestClient>(AmfEncoding::Amf0);
    QVERIFY(host->connectTo(url("/test/room"), connectArgs("Hal", "host", "1111", "9999")));
    QVERIFY(host->waitFor("setClientId"));
    // A caller in the meeting by phone, and one in the other meeting.
    TestClient phone(AmfEncoding::Amf0), otherPhone(AmfEncoding::Amf0);
    QVERIFY(phone.connectTo(url("/phone/test/room"), {}));
    QVERIFY(otherPhone.connectTo(url("/phone/test/open"), {}));
    phone.conn.call("makeCall", {"4321", "", QVariantList()});
    otherPhone.conn.call("makeCall", {"", "", QVariantList()});
    QVERIFY(phone.waitFor("onAttach") && otherPhone.waitFor("onAttach"));
    const QString callId = phone.args("onAttach").value(0).toString();
    QVERIFY(!callId.isEmpty());
    if (byHost)
        host->conn.call("endMeeting", QVariantList());
    else
        QCOMPARE(post("/admin/end", meetingField()).status, 200);
    for (TestClient* c : {ann.get(), host.get()}) {
        QVERIFY(c->waitFor("endMeeting"));
        QVERIFY(waitUntil([c] { return c->hasStatus(rtmp::status::kConnectClosed); }));
    }
    QVERIFY(waitUntil([&] { return svc_->room("/test/room")->clientCount() == 0; }));
    QVERIFY(!other->waitFor("endMeeting", 1, 200));
    QVERIFY(!other->hasStatus(rtmp::status::kConnectClosed));
    QCOMPARE(svc_->room("/test/open")->clientCount(), 1);
    // The call into the ended meeting is hung up, the other goes on, and the ended meeting takes none.
    QVERIFY(phone.waitFor("onHangup"));
    QCOMPARE(phone.args("onHangup"), (QVariantList{callId, "the meeting has ended"}));
    QCOMPARE(otherPhone.count("onHangup"), 0);
    QCOMPARE(svc_->phone().activeCallCount(), 1);
    phone.forget();
    phone.conn.call("makeCall", {"4321", "", QVariantList()});
    QVERIFY(phone.waitFor("onHangup"));
    QCOMPARE(phone.args("onAttach").value(0).toString(), QString());
    QVERIFY(phone.args("onHangup").value(1).toString().contains("ended"));

    // Closed to everybody, hosts too.
    for (const auto& args :
         {connectArgs("Ann", "participant", "1111"), connectArgs("Hal", "host", "1111", "9999")}) {
        TestClient late(AmfEncoding::Amf3);
        QVERIFY(!late.connectTo(url("/test/room"), args));
        QCOMPARE(late.firstCode(), QString::fromLatin1(rtmp::status::kConnectRejected));
        QVERIFY2(late.statuses.first().value("description").toString().contains("ended"),
                 qPrintable(late.statuses.first().value("description").toString()));
    }
    const QJsonObject state = request("GET", "/admin/meetings").json;
    QCOMPARE(state.value("meetings").toArray().first().toObject().value("ended").toBool(), true);

    const Reply opened = post("/admin/open", meetingField());
    QCOMPARE(opened.status, 200);
    auto back = join("Ann");
    QVERIFY(back);
    QCOMPARE(svc_->room("/test/room")->clientCount(), 1);
}

void TestServiceAdmin::webLog() {
    const Reply sent = request(
        "GET", "/meeting/log_state?email=a%40b.example&directory=%2Ftest%2Froom&event=joined&caller=Meeting",
        {}, {}, svc_->ports().web);
    QCOMPARE(sent.status, 200);
    const Reply r = request("GET", "/admin/weblog");
    QCOMPARE(r.status, 200);
    QCOMPARE(r.json.value("total").toInt(), 1);
    const QJsonObject line = r.json.value("lines").toArray().first().toObject();
    QVERIFY2(QJsonDocument(line).toJson().contains("joined"), QJsonDocument(line).toJson().constData());
}

void TestServiceAdmin::accountsWithoutPasswords() {
    QNetworkRequest req(
        QUrl(QStringLiteral("http://127.0.0.1:%1/api/parlivo/externalsystem/index?API=CreateAccount")
                 .arg(svc_->ports().web)));
    req.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    QNetworkReply* created = nam_.post(
        req, "FirstName=Ann&LastName=Lee&Email=ann%40lee.org&Username=ann%40lee.org&Password=s3cret-Pass");
    QVERIFY(waitUntil([created] { return created->isFinished(); }));
    QVERIFY(created->readAll().startsWith("OK|"));
    created->deleteLater();
    const Reply r = request("GET", "/admin/accounts");
    QCOMPARE(r.status, 200);
    const QJsonObject a = r.json.value("accounts").toArray().first().toObject();
    QCOMPARE(a.value("email").toString(), QStringLiteral("ann@lee.org"));
    QCOMPARE(a.value("firstName").toString(), QStringLiteral("Ann"));
    QVERIFY(!r.body.contains("s3cret"));
    for (const char* key : {"password", "hash", "salt"})
        QVERIFY(!r.body.toLower().contains(key));
}

void TestServiceAdmin::calls() {
    TestClient phone(AmfEncoding::Amf0);
    QVERIFY(phone.connectTo(url("/phone/test/open"), {}));
    rtmp::MediaStream publish(&phone.conn);
    publish.publish("publish");
    phone.conn.call("makeCall", {"", "", QVariantList()});
    QVERIFY(phone.waitFor("onAttach"));
    const QString id = phone.args("onAttach").value(0).toString();
    QVERIFY(waitUntil([&] { return publish.state() == rtmp::MediaStream::State::Publishing; }));
    for (int i = 0; i < 10; ++i)
        publish.sendAudio(quint32(i * 20), QByteArray("\xB2\x01\x02\x03", 4));
    QVERIFY(waitUntil([&] {
        const QJsonArray calls = request("GET", "/admin/calls").json.value("calls").toArray();
        return !calls.isEmpty() && calls.first()["audioMessages"].toInt() == 10;
    }));
    const QJsonObject call = request("GET", "/admin/calls").json.value("calls").toArray().first().toObject();
    QCOMPARE(call.value("id").toString(), id);
    QCOMPARE(call.value("audioCodec").toString(), QStringLiteral("Speex"));
    QCOMPARE(call.value("audioSpanMs").toInt(), 180);
    QCOMPARE(call.value("path").toString(), QStringLiteral("/phone/test/open"));
    QCOMPARE(call.value("active").toBool(), true);
    const Reply flv = request("GET", "/admin/calls/recording?id=" + id);
    QCOMPARE(flv.status, 200);
    QVERIFY(flv.body.startsWith("FLV"));
    QCOMPARE(flv.header("Content-Type"), QByteArray("video/x-flv"));
}

QTEST_GUILESS_MAIN(TestServiceAdmin)
#include "tst_service_admin.moc"
