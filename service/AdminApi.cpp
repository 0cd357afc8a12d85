#include "AdminApi.h"
#include "MeetingRoom.h"
#include "PhoneApp.h"
#include "Service.h"
#include "ServiceLogging.h"

#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonArray>
#include <QJsonDocument>

namespace service {

namespace {

using Answer = AdminApi::Answer;

Answer ok(QJsonObject fields = {}) {
    fields.insert(QStringLiteral("ok"), true);
    return {200, fields, {}, {}};
}

Answer error(int status, const QString& text) {
    return {status, QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("error"), text}}, {}, {}};
}

QByteArray methodName(QHttpServerRequest::Method m) {
    switch (m) {
    case QHttpServerRequest::Method::Get:
        return "GET";
    case QHttpServerRequest::Method::Post:
        return "POST";
    case QHttpServerRequest::Method::Put:
        return "PUT";
    case QHttpServerRequest::Method::Delete:
        return "DELETE";
    case QHttpServerRequest::Method::Head:
        return "HEAD";
    case QHttpServerRequest::Method::Patch:
        return "PATCH";
    case QHttpServerRequest::Method::Options:
        return "OPTIONS";
    default:
        return "OTHER";
    }
}

// A whole number field within bounds; false with `why` set otherwise.
bool intField(const QJsonObject& o, const char* key, int min, int max, int* out, QString* why) {
    const QJsonValue v = o.value(QLatin1String(key));
    const double d = v.toDouble(std::nan(""));
    if (!v.isDouble() || d != std::floor(d) || d < min || d > max) {
        *why = QStringLiteral("\"%1\" must be a whole number from %2 to %3")
                   .arg(QLatin1String(key))
                   .arg(min)
                   .arg(max);
        return false;
    }
    *out = int(d);
    return true;
}

QString text(const QJsonObject& o, const char* key) {
    return o.value(QLatin1String(key)).toString();
}

} // namespace

AdminApi::AdminApi(Service& service, QObject* parent)
    : QObject(parent), service_(service), http_(std::make_unique<QHttpServer>()) {
    // One handler for everything: every path, known or not, is checked for the token first.
    http_->setMissingHandler([this](const QHttpServerRequest& req, QHttpServerResponder&& responder) {
        QByteArray authorization;
        for (const auto& [key, value] : req.headers())
            if (key.compare("authorization", Qt::CaseInsensitive) == 0) authorization = value;
        const Answer a = handle(methodName(req.method()), req.url().path(), QUrlQuery(req.url()),
                                authorization, req.body());
        const auto status = QHttpServerResponder::StatusCode(a.status);
        if (!a.raw.isNull()) {
            responder.write(a.raw, a.contentType, status);
        } else if (a.status == 401) {
            responder.write(QJsonDocument(a.json).toJson(QJsonDocument::Compact),
                            {{"Content-Type", "application/json"}, {"WWW-Authenticate", "Bearer"}}, status);
        } else {
            responder.write(QJsonDocument(a.json), status);
        }
    });
}

AdminApi::~AdminApi() = default;

quint16 AdminApi::listen(QString* error) {
    const ServiceConfig& c = service_.config();
    port_ = http_->listen(c.adminAddress, quint16(std::max(0, c.adminPort)));
    if (port_ == 0)
        *error =
            QStringLiteral("admin: cannot listen on %1:%2").arg(c.adminAddress.toString()).arg(c.adminPort);
    else if (!c.adminAddress.isLoopback())
        qCWarning(lcAdmin) << "the admin API listens on" << c.adminAddress.toString()
                           << ", not on a loopback address";
    return port_;
}

Answer AdminApi::handle(const QByteArray& method, const QString& path, const QUrlQuery& query,
                        const QByteArray& authorization, const QByteArray& body) {
    static const QByteArray kBearer = "Bearer ";
    const QString token = authorization.startsWith(kBearer)
                              ? QString::fromUtf8(authorization.mid(kBearer.size()).trimmed())
                              : QString();
    if (token.isEmpty() || !secretsEqual(token, service_.config().adminToken)) {
        qCInfo(lcAdmin) << method << path.left(128) << "refused: no valid token";
        return error(401, QStringLiteral("a valid bearer token is required"));
    }
    if (body.size() > kMaxBodyBytes)
        return error(413, QStringLiteral("the body is larger than %1 bytes").arg(kMaxBodyBytes));
    QJsonObject fields;
    if (!body.trimmed().isEmpty()) {
        QJsonParseError pe;
        const QJsonDocument doc = QJsonDocument::fromJson(body, &pe);
        if (pe.error != QJsonParseError::NoError || !doc.isObject())
            return error(400, QStringLiteral("the body must be a JSON object"));
        fields = doc.object();
    }
    const Answer a = route(method, path, query, fields);
    qCInfo(lcAdmin) << method << path.left(128) << "->" << a.status;
    return a;
}

MeetingRoom* AdminApi::meeting(const QUrlQuery& query, const QJsonObject& body, Answer* fail) const {
    QString dir = body.value(QStringLiteral("meeting")).toString();
    if (dir.isEmpty()) dir = query.queryItemValue(QStringLiteral("meeting"), QUrl::FullyDecoded);
    const QList<MeetingRoom*> rooms = service_.rooms();
    if (dir.isEmpty()) {
        if (rooms.size() == 1) return rooms.first();
        *fail = error(400, QStringLiteral("say which meeting (\"meeting\": its directory)"));
        return nullptr;
    }
    MeetingRoom* r = service_.room(dir);
    if (!r) *fail = error(404, QStringLiteral("no meeting at \"%1\"").arg(dir.left(128)));
    return r;
}

Answer AdminApi::route(const QByteArray& method, const QString& rawPath, const QUrlQuery& query,
                       const QJsonObject& b) {
    QString path = rawPath;
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    const bool get = method == "GET", post = method == "POST";
    static const QStringList getPaths{
        QStringLiteral("/admin/status"),  QStringLiteral("/admin/meetings"),
        QStringLiteral("/admin/clients"), QStringLiteral("/admin/questions"),
        QStringLiteral("/admin/weblog"),  QStringLiteral("/admin/accounts"),
        QStringLiteral("/admin/calls"),   QStringLiteral("/admin/calls/recording")};
    static const QStringList postPaths{QStringLiteral("/admin/block"),
                                       QStringLiteral("/admin/unblock"),
                                       QStringLiteral("/admin/presenter/start"),
                                       QStringLiteral("/admin/presenter/stop"),
                                       QStringLiteral("/admin/pointer"),
                                       QStringLiteral("/admin/screen-size"),
                                       QStringLiteral("/admin/drop"),
                                       QStringLiteral("/admin/pings/stop"),
                                       QStringLiteral("/admin/pings/resume"),
                                       QStringLiteral("/admin/end"),
                                       QStringLiteral("/admin/open"),
                                       QStringLiteral("/admin/listeners/stop"),
                                       QStringLiteral("/admin/listeners/start")};
    const bool both = path == QLatin1String("/admin/chat");
    if (!both && !getPaths.contains(path) && !postPaths.contains(path))
        return error(404, QStringLiteral("no such route"));
    if (!both && ((getPaths.contains(path) && !get) || (postPaths.contains(path) && !post)))
        return error(405, QStringLiteral("use %1 here").arg(getPaths.contains(path) ? "GET" : "POST"));
    if (both && !get && !post) return error(405, QStringLiteral("use GET or POST here"));

    Answer fail;
    QString why;

    // ---- service-wide ----
    if (path == QLatin1String("/admin/status")) {
        const Service::Ports p = service_.ports();
        QJsonArray meetings;
        for (const MeetingRoom* r : service_.rooms())
            meetings.append(r->directory());
        return ok({{QStringLiteral("rtmp"), p.rtmp},
                   {QStringLiteral("rtmps"), p.rtmps},
                   {QStringLiteral("rtmpt"), p.rtmpt},
                   {QStringLiteral("web"), p.web},
                   {QStringLiteral("admin"), p.admin},
                   {QStringLiteral("mediaListening"), service_.mediaListening()},
                   {QStringLiteral("meetings"), meetings},
                   {QStringLiteral("activeCalls"), service_.phone().activeCallCount()},
                   {QStringLiteral("sessions"), service_.server().sessionCount()}});
    }
    if (path == QLatin1String("/admin/meetings")) {
        QJsonArray list;
        for (const MeetingRoom* r : service_.rooms())
            list.append(r->stateJson());
        return ok({{QStringLiteral("meetings"), list}});
    }
    if (path == QLatin1String("/admin/weblog")) {
        return ok({{QStringLiteral("total"), double(service_.webLog().total())},
                   {QStringLiteral("lines"), service_.webLog().toJson()}});
    }
    if (path == QLatin1String("/admin/accounts")) {
        QJsonArray list;
        for (const Account& a : service_.accounts().accounts())
            list.append(QJsonObject{{QStringLiteral("email"), a.email},
                                    {QStringLiteral("firstName"), a.firstName},
                                    {QStringLiteral("lastName"), a.lastName},
                                    {QStringLiteral("created"), a.created.toString(Qt::ISODate)}});
        return ok({{QStringLiteral("accounts"), list}});
    }
    if (path == QLatin1String("/admin/calls"))
        return ok({{QStringLiteral("calls"), service_.phone().callsJson()}});
    if (path == QLatin1String("/admin/calls/recording")) {
        const QString id = query.queryItemValue(QStringLiteral("id"), QUrl::FullyDecoded);
        const QByteArray flv = service_.phone().recording(id);
        if (flv.isEmpty()) return error(404, QStringLiteral("no such call"));
        return {200, {}, flv, "video/x-flv"};
    }
    if (path == QLatin1String("/admin/listeners/stop")) {
        const QJsonValue drop = b.value(QStringLiteral("dropClients"));
        if (!drop.isUndefined() && !drop.isBool())
            return error(400, QStringLiteral("\"dropClients\" must be true or false"));
        service_.stopMediaListeners(drop.toBool(true));
        return ok({{QStringLiteral("mediaListening"), service_.mediaListening()}});
    }
    if (path == QLatin1String("/admin/listeners/start")) {
        if (!service_.restartMediaListeners(&why)) return error(409, why);
        return ok({{QStringLiteral("mediaListening"), service_.mediaListening()}});
    }

    // ---- one meeting ----
    MeetingRoom* room = meeting(query, b, &fail);
    if (!room) return fail;
    if (path == QLatin1String("/admin/clients")) {
        QJsonArray list;
        for (const RoomClientInfo& c : room->clients())
            list.append(QJsonObject{{QStringLiteral("clientId"), c.clientId},
                                    {QStringLiteral("name"), c.name},
                                    {QStringLiteral("meetingMode"), c.meetingMode},
                                    {QStringLiteral("transport"), c.transport},
                                    {QStringLiteral("objectEncoding"), c.amf3 ? 3 : 0},
                                    {QStringLiteral("chatBlocked"), c.chatBlocked},
                                    {QStringLiteral("pingsPaused"), c.pingsPaused},
                                    {QStringLiteral("ready"), c.ready},
                                    {QStringLiteral("pingsSent"), double(c.pingsSent)},
                                    {QStringLiteral("connectedForMs"), double(c.connectedForMs)}});
        return ok({{QStringLiteral("meeting"), room->directory()}, {QStringLiteral("clients"), list}});
    }
    if (path == QLatin1String("/admin/questions"))
        return ok({{QStringLiteral("meeting"), room->directory()},
                   {QStringLiteral("questions"), room->questionsJson()}});
    if (path == QLatin1String("/admin/chat")) {
        if (get)
            return ok({{QStringLiteral("meeting"), room->directory()},
                       {QStringLiteral("chat"), room->chatHistoryJson()}});
        if (!b.value(QStringLiteral("content")).isString())
            return error(400, QStringLiteral("\"content\" must be a text"));
        if (!room->postHostChat(text(b, "content"), text(b, "name"), &why)) return error(400, why);
        return ok();
    }
    if (path == QLatin1String("/admin/block") || path == QLatin1String("/admin/unblock") ||
        path == QLatin1String("/admin/drop") || path == QLatin1String("/admin/pings/stop") ||
        path == QLatin1String("/admin/pings/resume")) {
        const QString id = text(b, "clientId");
        if (id.isEmpty()) return error(400, QStringLiteral("\"clientId\" is required"));
        bool done = false;
        if (path == QLatin1String("/admin/block"))
            done = room->setChatBlocked(id, true, &why);
        else if (path == QLatin1String("/admin/unblock"))
            done = room->setChatBlocked(id, false, &why);
        else if (path == QLatin1String("/admin/drop"))
            done = room->dropClient(id, &why);
        else
            done = room->setPingsPaused(id, path.endsWith(QLatin1String("stop")), &why);
        return done ? ok() : error(404, why);
    }
    if (path == QLatin1String("/admin/presenter/start")) {
        if (!room->startPresenter(&why)) return error(409, why);
        return ok({{QStringLiteral("sharing"), room->isSharing()}});
    }
    if (path == QLatin1String("/admin/presenter/stop")) {
        room->stopPresenter();
        return ok({{QStringLiteral("sharing"), room->isSharing()}});
    }
    if (path == QLatin1String("/admin/pointer")) {
        int x = 0, y = 0;
        if (!intField(b, "x", 0, 1000, &x, &why) || !intField(b, "y", 0, 1000, &y, &why))
            return error(400, why);
        if (!room->movePointer(x, y, &why)) return error(409, why);
        return ok();
    }
    if (path == QLatin1String("/admin/screen-size")) {
        int w = 0, h = 0;
        if (!intField(b, "width", 1, 16384, &w, &why) || !intField(b, "height", 1, 16384, &h, &why))
            return error(400, why);
        room->setScreenSize(w, h, &why);
        return ok({{QStringLiteral("width"), w}, {QStringLiteral("height"), h}});
    }
    if (path == QLatin1String("/admin/end")) {
        room->endMeeting(QStringLiteral("ended through the admin API"));
        return ok();
    }
    if (path == QLatin1String("/admin/open")) {
        room->open();
        return ok({{QStringLiteral("ended"), room->hasEnded()}});
    }
    return error(404, QStringLiteral("no such route"));
}

} // namespace service
