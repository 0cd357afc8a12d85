#include "Service.h"
#include "AdminApi.h"
#include "MeetingRoom.h"
#include "PhoneApp.h"
#include "ServiceLogging.h"
#include "WebApi.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpSocket>

namespace service {

namespace {

rtmp::RtmpServerOptions serverOptions(const ServiceConfig& config) {
    rtmp::RtmpServerOptions o;
    o.memoryBudgetBytes = qint64(config.memoryBudgetMB) * 1024 * 1024;
    o.maxPendingPerAddress = config.maxPendingPerAddress;
    o.tunnel.maxSessionsPerAddress = config.maxTunnelSessionsPerAddress;
    // A meeting client plays two streams and a caller uses two: a few more is plenty.
    o.session.maxStreams = 8;
    o.session.maxPendingCalls = 64;
    // Clients make no shared objects of their own in a meeting; these bound what a hostile one can.
    o.sharedObjects.maxObjectsPerScope = 16;
    o.sharedObjects.maxSlotsPerObject = 64;
    o.sharedObjects.maxBytesPerObject = 64 * 1024;
    o.sharedObjects.maxBytesPerScope = 512 * 1024;
    return o;
}

bool loadTls(const TlsFiles& files, QSslConfiguration* out, QString* error) {
    QFile certFile(files.certificate), keyFile(files.key);
    if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("media: cannot read the TLS certificate or key");
        return false;
    }
    const QList<QSslCertificate> chain = QSslCertificate::fromData(certFile.readAll(), QSsl::Pem);
    const QByteArray keyBytes = keyFile.readAll();
    QSslKey key(keyBytes, QSsl::Rsa, QSsl::Pem);
    if (key.isNull()) key = QSslKey(keyBytes, QSsl::Ec, QSsl::Pem);
    if (chain.isEmpty() || key.isNull()) {
        *error = QStringLiteral("media: the TLS certificate or key is not valid PEM");
        return false;
    }
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificateChain(chain);
    tls.setPrivateKey(key);
    tls.setPeerVerifyMode(QSslSocket::VerifyNone); // clients bring no certificates
    *out = tls;
    return true;
}

} // namespace

Service::Service(ServiceConfig config, QObject* parent)
    : QObject(parent), config_(std::move(config)), webLog_(config_.webLogSize),
      accounts_(config_.accountsFile), server_(std::make_unique<rtmp::RtmpServer>(serverOptions(config_))) {
    for (const MeetingConfig& m : config_.meetings) {
        auto* room = new MeetingRoom(m, config_, *server_, this);
        rooms_ << room;
        roomsByApp_.insert(room->app(), room);
    }
    phone_ = std::make_unique<PhoneApp>(config_, *server_, [this](const QString& dir) { return room(dir); });
    web_ = std::make_unique<WebApi>(config_, accounts_, webLog_,
                                    [this](const MeetingConfig& m) { return liveSettings(m); });
    admin_ = std::make_unique<AdminApi>(*this);
    installHooks();
}

Service::~Service() {
    // Everything that holds entries in the server's registries goes before the server.
    admin_.reset();
    web_.reset();
    phone_.reset();
    qDeleteAll(rooms_);
    rooms_.clear();
    roomsByApp_.clear();
    server_.reset();
}

ServerApplication* Service::application(const QString& app) const {
    if (MeetingRoom* room = roomByApp(app)) return room;
    if (phone_->handles(app)) return phone_.get();
    return nullptr;
}

void Service::installHooks() {
    server_->setConnectHandler([this](rtmp::ServerSession& s, const rtmp::ConnectRequest& r) {
        if (ServerApplication* a = application(r.app)) return a->admit(s, r);
        qCInfo(lcService) << "client" << s.id() << "rejected: no application at" << r.app.left(128);
        return rtmp::ConnectDecision::reject(QStringLiteral("There is no meeting at this address."));
    });
    server_->setDefaultCallHandler([this](rtmp::ServerSession& s, rtmp::ServerCall& c) {
        if (ServerApplication* a = application(s.app())) return a->handleCall(s, c);
        c.fail(QStringLiteral("no application"));
    });
    server_->setPublishHandler([this](rtmp::ServerSession& s, const QString& name, QString* reason) {
        ServerApplication* a = application(s.app());
        return a && a->mayPublish(s, name, reason);
    });
    server_->setPlayHandler([this](rtmp::ServerSession& s, const QString& name, QString* reason) {
        ServerApplication* a = application(s.app());
        return a && a->mayPlay(s, name, reason);
    });
    server_->setPublishNameHandler([this](const rtmp::ServerSession& s, const QString& name) {
        ServerApplication* a = application(s.app());
        return a ? a->publishName(s, name) : name;
    });
    server_->setSharedObjectHandler([this](const rtmp::ServerSession& s, const QString& name) {
        ServerApplication* a = application(s.app());
        return a && a->mayUseSharedObject(s, name);
    });
    for (MeetingRoom* room : rooms_) {
        const QString directory = room->directory();
        connect(room, &MeetingRoom::ended, this, [this, directory] { phone_->meetingEnded(directory); });
    }
    connect(server_.get(), &rtmp::RtmpServer::clientConnected, this, [this](rtmp::ServerSession* s) {
        if (ServerApplication* a = application(s->app())) a->clientConnected(*s);
    });
    connect(server_.get(), &rtmp::RtmpServer::sessionEnded, this,
            [this](rtmp::ServerSession* s, const QString&) {
                if (ServerApplication* a = application(s->app())) a->sessionEnded(s);
            });
}

bool Service::start(QString* error) {
    QString why;
    auto fail = [&](const QString& text) {
        if (error) *error = text;
        qCCritical(lcService) << text;
        stop();
        return false;
    };
    if (!accounts_.load(&why)) return fail(QStringLiteral("accounts: %1").arg(why));
    for (MeetingRoom* room : rooms_)
        if (!room->start(&why)) return fail(why);
    if (!phone_->start(&why)) return fail(why);
    if (!listenMedia(&why)) return fail(why);
    if (config_.webPort >= 0 && !web_->listen(&why)) return fail(why);
    if (config_.adminPort >= 0 && !admin_->listen(&why)) return fail(why);
    running_ = true;
    const Ports p = ports();
    qCInfo(lcService) << "service ready: rtmp" << p.rtmp << "rtmps" << p.rtmps << "rtmpt" << p.rtmpt << "web"
                      << p.web << "admin" << p.admin << "-" << rooms_.size() << "meetings";
    emit started();
    return true;
}

bool Service::listenMedia(QString* error) {
    auto open = [&](rtmp::ListenerKind kind, int port, int* id) {
        if (port < 0) return true;
        rtmp::ListenerConfig l;
        l.kind = kind;
        l.address = config_.mediaAddress;
        l.port = quint16(port);
        if (kind == rtmp::ListenerKind::Rtmps && !loadTls(config_.mediaTls, &l.tls, error)) return false;
        QString why;
        *id = server_->listen(l, &why);
        if (*id < 0) {
            *error = QStringLiteral("media: cannot listen for %1 on %2:%3: %4")
                         .arg(rtmp::listenerScheme(kind), config_.mediaAddress.toString())
                         .arg(port)
                         .arg(why);
            return false;
        }
        return true;
    };
    return open(rtmp::ListenerKind::Rtmp, config_.rtmpPort, &rtmpListener_) &&
           open(rtmp::ListenerKind::Rtmps, config_.rtmpsPort, &rtmpsListener_) &&
           open(rtmp::ListenerKind::Rtmpt, config_.rtmptPort, &rtmptListener_);
}

void Service::stop() {
    if (!server_) return;
    for (int id : {rtmpListener_, rtmpsListener_, rtmptListener_})
        if (id >= 0) server_->stopListener(id);
    server_->disconnectAll(QStringLiteral("the service is stopping"));
    if (running_) qCInfo(lcService) << "service stopped";
    running_ = false;
}

Service::Ports Service::ports() const {
    Ports p;
    auto port = [&](int id) { return id >= 0 ? int(server_->port(id)) : -1; };
    p.rtmp = port(rtmpListener_);
    p.rtmps = port(rtmpsListener_);
    p.rtmpt = port(rtmptListener_);
    p.web = web_ && web_->port() ? int(web_->port()) : -1;
    p.admin = admin_ && admin_->port() ? int(admin_->port()) : -1;
    return p;
}

QByteArray Service::readyLine() const {
    const Ports p = ports();
    auto value = [](int port) { return port > 0 ? QJsonValue(port) : QJsonValue(QJsonValue::Null); };
    QJsonArray meetings;
    for (const MeetingRoom* r : rooms_)
        meetings.append(r->directory());
    const QJsonObject o{{QStringLiteral("event"), QStringLiteral("ready")},
                        {QStringLiteral("pid"), double(QCoreApplication::applicationPid())},
                        {QStringLiteral("host"), config_.mediaAddress.toString()},
                        {QStringLiteral("rtmp"), value(p.rtmp)},
                        {QStringLiteral("rtmps"), value(p.rtmps)},
                        {QStringLiteral("rtmpt"), value(p.rtmpt)},
                        {QStringLiteral("web"), value(p.web)},
                        {QStringLiteral("webTls"), config_.webTls.isSet()},
                        {QStringLiteral("admin"), value(p.admin)},
                        {QStringLiteral("phone"), config_.phoneDirectory},
                        {QStringLiteral("meetings"), meetings}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

MeetingRoom* Service::room(const QString& directory) const {
    for (MeetingRoom* r : rooms_)
        if (r->directory() == directory) return r;
    return nullptr;
}

MeetingRoom* Service::roomByApp(const QString& app) const {
    return roomsByApp_.value(app);
}

QList<MeetingRoom*> Service::rooms() const {
    return rooms_;
}

QMap<QString, QString> Service::liveSettings(const MeetingConfig& meeting) const {
    QMap<QString, QString> s;
    const Ports p = ports();
    s.insert(QStringLiteral("rtmpUrl"), config_.mediaHostName);
    QStringList protocols, portList, delays;
    auto add = [&](const char* scheme, int port) {
        if (port <= 0) return;
        protocols << QString::fromLatin1(scheme);
        portList << QString::number(port);
        // The first attempt gets 5 s, the later (slower, tunnelled) ones 15 s each.
        delays << (delays.isEmpty() ? QStringLiteral("5000") : QStringLiteral("15000"));
    };
    add("rtmp", p.rtmp);
    add("rtmps", p.rtmps);
    add("rtmpt", p.rtmpt);
    s.insert(QStringLiteral("protocols"), protocols.join(QLatin1Char(',')));
    s.insert(QStringLiteral("ports"), portList.join(QLatin1Char(',')));
    s.insert(QStringLiteral("connectionDelays"), delays.join(QLatin1Char(',')));
    if (const MeetingRoom* r = room(meeting.directory)) {
        s.insert(QStringLiteral("desktopStream"), r->desktopStreamName());
        s.insert(QStringLiteral("audioStream"), r->audioStreamName());
    }
    if (p.rtmp > 0)
        s.insert(QStringLiteral("voipConnectionURL"), QStringLiteral("rtmp://%1:%2%3%4")
                                                          .arg(config_.mediaHostName)
                                                          .arg(p.rtmp)
                                                          .arg(config_.phoneDirectory, meeting.directory));
    return s;
}

void Service::stopMediaListeners(bool dropClients) {
    for (int id : {rtmpListener_, rtmpsListener_, rtmptListener_})
        if (id >= 0) server_->stopListener(id);
    if (dropClients) {
        // Tunnel sessions live in the tunnel, not in the listening socket: end them as well.
        for (int id : {rtmptListener_})
            if (id >= 0 && server_->tunnel(id))
                server_->tunnel(id)->closeAll(QStringLiteral("media listeners stopped"));
        server_->disconnectAll(QStringLiteral("media listeners stopped"));
    }
    qCInfo(lcService) << "media listeners stopped" << (dropClients ? "and clients dropped" : "");
}

bool Service::restartMediaListeners(QString* error) {
    for (int id : {rtmpListener_, rtmpsListener_, rtmptListener_}) {
        if (id >= 0 && !server_->restartListener(id, error)) return false;
    }
    qCInfo(lcService) << "media listeners listening again";
    return true;
}

bool Service::mediaListening() const {
    for (int id : {rtmpListener_, rtmpsListener_, rtmptListener_})
        if (id >= 0 && !server_->isListening(id)) return false;
    return true;
}

} // namespace service
