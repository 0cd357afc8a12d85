#include "rtmp/server/RtmpServer.h"

#include "rtmp/Logging.h"
#include "rtmp/sharedobject/SharedObjectMessage.h"
#include "rtmp/transport/TransportSocket.h"

#include <QSslKey>
#include <QSslSocket>

namespace rtmp {

QString listenerScheme(ListenerKind kind) {
    switch (kind) {
    case ListenerKind::Rtmp:
        return QStringLiteral("rtmp");
    case ListenerKind::Rtmps:
        return QStringLiteral("rtmps");
    case ListenerKind::Rtmpt:
        return QStringLiteral("rtmpt");
    case ListenerKind::Rtmpts:
        return QStringLiteral("rtmpts");
    }
    return QStringLiteral("rtmp");
}

namespace {
bool isTls(ListenerKind k) {
    return k == ListenerKind::Rtmps || k == ListenerKind::Rtmpts;
}
bool isTunnel(ListenerKind k) {
    return k == ListenerKind::Rtmpt || k == ListenerKind::Rtmpts;
}
} // namespace

// Accepts connections, caps how many are open, and finishes the TLS handshake before handing a socket on.
class ServerListener : public QTcpServer {
public:
    using Ready = std::function<void(QTcpSocket*)>;
    // Why a connection from this address is refused now; empty to take it.
    using Gate = std::function<QString(const QHostAddress&)>;
    using Warn = std::function<void(const QString& cause, const QString& text)>;

    ServerListener(const ListenerConfig& config, const RtmpServerOptions& options, Ready ready, Gate gate,
                   Warn warn)
        : config_(config), handshakeTimeoutMs_(options.tlsHandshakeTimeoutMs),
          readBuffer_(options.socketReadBufferBytes), ready_(std::move(ready)), gate_(std::move(gate)),
          warn_(std::move(warn)) {}

protected:
    void incomingConnection(qintptr descriptor) override {
        if (active() >= config_.maxConnections) {
            QTcpSocket refused;
            refused.setSocketDescriptor(descriptor);
            warn_(QStringLiteral("listener full ") + listenerScheme(config_.kind),
                  QStringLiteral(
                      "refusing a connection from %1: %2 are open on the %3 listener, the limit is %4")
                      .arg(refused.peerAddress().toString())
                      .arg(active())
                      .arg(listenerScheme(config_.kind))
                      .arg(config_.maxConnections));
            refused.abort();
            return;
        }
        QTcpSocket* socket = isTls(config_.kind) ? new QSslSocket(this) : new QTcpSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        if (gate_ && !gate_(socket->peerAddress()).isEmpty()) {
            socket->abort();
            delete socket;
            return;
        }
        if (!isTls(config_.kind)) {
            track(socket);
            ready_(socket);
            return;
        }
        track(socket);
        setUpTls(static_cast<QSslSocket*>(socket));
    }

private:
    void setUpTls(QSslSocket* socket) {
        socket->setSslConfiguration(config_.tls);
        const QString peer = socket->peerAddress().toString();
        // These watch the handshake only; once encrypted the socket belongs to whoever takes it.
        auto watches = std::make_shared<QList<QMetaObject::Connection>>();
        watches->append(connect(socket, &QSslSocket::encrypted, this, [this, socket, watches] {
            for (const auto& c : *watches)
                QObject::disconnect(c);
            ready_(socket);
        }));
        watches->append(connect(socket, &QAbstractSocket::errorOccurred, this,
                                [this, socket, peer](QAbstractSocket::SocketError) {
                                    qCInfo(lcServer) << "TLS connection from" << peer
                                                     << "failed:" << socket->errorString();
                                    release(socket);
                                    socket->deleteLater();
                                }));
        platform::Timer::singleShot(
            handshakeTimeoutMs_, socket, [this, socket, peer, ms = handshakeTimeoutMs_] {
                if (socket->isEncrypted()) return;
                qCInfo(lcServer) << "TLS handshake from" << peer << "not done within" << ms << "ms; dropped";
                release(socket);
                socket->abort();
                socket->deleteLater();
            });
        socket->startServerEncryption();
    }

    void track(QTcpSocket* socket) {
        socket->setReadBufferSize(readBuffer_);
        counted_.insert(socket);
        connect(socket, &QObject::destroyed, this, [this, socket] { release(socket); });
    }
    // A socket stops counting once it is dropped, not only once it is deleted.
    void release(QTcpSocket* socket) { counted_.remove(socket); }
    int active() const { return int(counted_.size()); }

    ListenerConfig config_;
    int handshakeTimeoutMs_;
    qint64 readBuffer_;
    Ready ready_;
    Gate gate_;
    Warn warn_;
    QSet<QTcpSocket*> counted_;
};

struct RtmpServer::Listener {
    ListenerConfig config;
    quint16 boundPort = 0;
    std::unique_ptr<ServerListener> server;
    std::unique_ptr<RtmptTunnel> tunnel;
};

RtmpServer::RtmpServer(QObject* parent) : RtmpServer(RtmpServerOptions(), parent) {}

RtmpServer::RtmpServer(const RtmpServerOptions& options, QObject* parent)
    : QObject(parent), options_(options), budget_(options.memoryBudgetBytes),
      warnings_(options.warningIntervalMs), registry_(options.relay), sharedObjects_(options.sharedObjects) {
    // Output drains without telling anybody: measure everybody again now and then.
    budgetTimer_.setInterval(1000);
    connect(&budgetTimer_, &platform::Timer::timeout, this, &RtmpServer::refreshBudget);
    budgetTimer_.start();
}

void RtmpServer::warn(const QString& cause, const QString& text) {
    int held = 0;
    if (warnings_.allow(cause, &held)) qCWarning(lcServer).noquote() << LogLimiter::withHeldBack(text, held);
}

void RtmpServer::refreshBudget() {
    for (const auto& [id, s] : sessions_) {
        if (s) s->chargeBudget();
    }
}

QString RtmpServer::refusal(ListenerKind kind, const RtmptTunnel* tunnel, const QHostAddress& address) {
    const QString scheme = listenerScheme(kind);
    if (!budget_.admits(options_.preConnectBytes)) {
        const QString why = QStringLiteral("the memory budget is spent (%1 of %2 bytes held)")
                                .arg(budget_.used())
                                .arg(budget_.limit());
        warn(QStringLiteral("budget refuse"),
             QStringLiteral("refusing a connection from %1 on the %2 listener: %3")
                 .arg(address.toString(), scheme, why));
        return why;
    }
    if (tunnel) {
        const int open = tunnel->connectionsFrom(address.toString());
        if (open >= tunnel->options().maxConnectionsPerAddress) {
            const QString why =
                QStringLiteral("%1 tunnel connections from this address are open, the limit is %2")
                    .arg(open)
                    .arg(tunnel->options().maxConnectionsPerAddress);
            warn(QStringLiteral("tunnel connections per address ") + address.toString(),
                 QStringLiteral("refusing a connection from %1 on the %2 listener: %3")
                     .arg(address.toString(), scheme, why));
            return why;
        }
    } else {
        const int pending = pendingFrom(address.toString());
        if (pending >= options_.maxPendingPerAddress) {
            const QString why =
                QStringLiteral("%1 peers from this address have not connected yet, the limit is %2")
                    .arg(pending)
                    .arg(options_.maxPendingPerAddress);
            warn(QStringLiteral("pending per address ") + address.toString(),
                 QStringLiteral("refusing a connection from %1 on the %2 listener: %3")
                     .arg(address.toString(), scheme, why));
            return why;
        }
    }
    return QString();
}

RtmpServer::~RtmpServer() {
    shuttingDown_ = true;
    // Sessions and local publishers first: they hold entries in the registries below.
    const auto sessions = sessions_;
    for (const auto& [id, s] : sessions) {
        if (s) {
            s->disconnect(QStringLiteral("server shut down"));
            delete s.data();
        }
    }
    sessions_.clear();
    qDeleteAll(findChildren<LocalPublisher*>(Qt::FindDirectChildrenOnly));
    listeners_.clear();
}

// ---- listeners ----

int RtmpServer::listen(const ListenerConfig& config, QString* error) {
    auto fail = [&](const QString& why) {
        if (error) *error = why;
        qCWarning(lcServer) << "cannot listen for" << listenerScheme(config.kind) << "on"
                            << config.address.toString() << config.port << ":" << why;
        return -1;
    };
    if (isTls(config.kind)) {
        if (!QSslSocket::supportsSsl()) return fail(QStringLiteral("TLS is not available on this system"));
        if (config.tls.localCertificate().isNull() || config.tls.privateKey().isNull())
            return fail(QStringLiteral("a TLS listener needs a certificate and a private key"));
    }
    const int id = nextListener_++;
    auto l = std::make_unique<Listener>();
    l->config = config;
    if (isTunnel(config.kind)) {
        RtmptServerOptions tunnelOptions = options_.tunnel;
        tunnelOptions.preConnectBytes = options_.preConnectBytes;
        tunnelOptions.warningIntervalMs = options_.warningIntervalMs;
        l->tunnel = std::make_unique<RtmptTunnel>(tunnelOptions);
        l->tunnel->setMemoryBudget(&budget_);
        const QString scheme = listenerScheme(config.kind);
        connect(l->tunnel.get(), &RtmptTunnel::sessionOpened, this, [this, scheme](RtmptServerTransport* t) {
            Peer peer;
            peer.tunnel = t;
            startSession(t, scheme, peer);
        });
    }
    const ListenerKind kind = config.kind;
    const RtmptTunnel* tunnel = l->tunnel.get();
    l->server = std::make_unique<ServerListener>(
        config, options_, [this, id](QTcpSocket* s) { onSocketReady(id, s); },
        [this, kind, tunnel](const QHostAddress& a) { return refusal(kind, tunnel, a); },
        [this](const QString& cause, const QString& text) { warn(cause, text); });
    if (!l->server->listen(config.address, config.port)) return fail(l->server->errorString());
    l->boundPort = l->server->serverPort();
    qCInfo(lcServer) << "listening for" << listenerScheme(config.kind) << "on" << config.address.toString()
                     << l->boundPort;
    listeners_.emplace(id, std::move(l));
    return id;
}

quint16 RtmpServer::port(int listener) const {
    const auto it = listeners_.find(listener);
    return it == listeners_.end() ? 0 : it->second->boundPort;
}

QHostAddress RtmpServer::address(int listener) const {
    const auto it = listeners_.find(listener);
    return it == listeners_.end() ? QHostAddress() : it->second->config.address;
}

bool RtmpServer::isListening(int listener) const {
    const auto it = listeners_.find(listener);
    return it != listeners_.end() && it->second->server->isListening();
}

void RtmpServer::stopListener(int listener) {
    const auto it = listeners_.find(listener);
    if (it == listeners_.end() || !it->second->server->isListening()) return;
    it->second->server->close();
    qCInfo(lcServer) << "stopped listening for" << listenerScheme(it->second->config.kind) << "on port"
                     << it->second->boundPort;
}

bool RtmpServer::restartListener(int listener, QString* error) {
    const auto it = listeners_.find(listener);
    if (it == listeners_.end()) {
        if (error) *error = QStringLiteral("no such listener");
        return false;
    }
    Listener& l = *it->second;
    if (l.server->isListening()) return true;
    if (!l.server->listen(l.config.address, l.boundPort)) {
        if (error) *error = l.server->errorString();
        qCWarning(lcServer) << "cannot listen again on port" << l.boundPort << ":" << l.server->errorString();
        return false;
    }
    qCInfo(lcServer) << "listening again for" << listenerScheme(l.config.kind) << "on port" << l.boundPort;
    return true;
}

RtmptTunnel* RtmpServer::tunnel(int listener) const {
    const auto it = listeners_.find(listener);
    return it == listeners_.end() ? nullptr : it->second->tunnel.get();
}

void RtmpServer::onSocketReady(int listener, QTcpSocket* socket) {
    const auto it = listeners_.find(listener);
    if (it == listeners_.end() || shuttingDown_) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    Listener& l = *it->second;
    if (l.tunnel) {
        l.tunnel->addConnection(socket);
        return;
    }
    // Until its connect is accepted the peer gets no more than its allowance buffered for it.
    socket->setReadBufferSize(options_.preConnectBytes);
    Peer peer;
    peer.address = socket->peerAddress().toString();
    peer.socket = socket;
    ++pendingByAddress_[peer.address];
    startSession(new TcpTransport(socket), listenerScheme(l.config.kind), peer);
}

// ---- sessions ----

ServerSession* RtmpServer::attach(Transport* transport, const QString& kind) {
    return startSession(transport, kind);
}

ServerSession* RtmpServer::startSession(Transport* transport, const QString& kind, Peer peer) {
    const quint64 id = nextSessionId_++;
    auto* session = new ServerSession(this, id, transport, kind, options_.session);
    sessions_.emplace(id, session);
    peers_.emplace(id, std::move(peer));
    qCInfo(lcServer) << "client" << id << "accepted over" << kind << "from" << session->peerName();
    session->start();
    emit sessionStarted(session);
    return session;
}

void RtmpServer::releasePending(Peer& peer) {
    if (peer.address.isEmpty()) return;
    const auto it = pendingByAddress_.find(peer.address);
    if (it != pendingByAddress_.end() && --*it <= 0) pendingByAddress_.erase(it);
    peer.address.clear();
}

void RtmpServer::sessionAdmitted(ServerSession* session) {
    const auto it = peers_.find(session->id());
    if (it == peers_.end()) return;
    Peer& peer = it->second;
    releasePending(peer);
    if (peer.socket) peer.socket->setReadBufferSize(options_.socketReadBufferBytes);
    if (peer.tunnel) peer.tunnel->setAdmitted();
}

void RtmpServer::sessionFinished(ServerSession* session, const QString& reason) {
    sessions_.erase(session->id());
    if (const auto it = peers_.find(session->id()); it != peers_.end()) {
        releasePending(it->second);
        peers_.erase(it);
    }
    if (shuttingDown_) return;
    emit sessionEnded(session, reason);
    session->deleteLater();
}

QList<ServerSession*> RtmpServer::sessions() const {
    QList<ServerSession*> out;
    for (const auto& [id, s] : sessions_) {
        if (s) out.append(s.data());
    }
    return out;
}

ServerSession* RtmpServer::session(quint64 id) const {
    const auto it = sessions_.find(id);
    return it == sessions_.end() ? nullptr : it->second.data();
}

QList<ServerSession*> RtmpServer::clients(const QString& app) const {
    const QString a = normalizeAppPath(app);
    QList<ServerSession*> out;
    for (const auto& [id, s] : sessions_) {
        if (s && s->isConnected() && (app.isNull() || s->app() == a)) out.append(s.data());
    }
    return out;
}

void RtmpServer::broadcast(const QString& app, const QString& method, const QList<AmfValue>& arguments) {
    for (ServerSession* s : clients(app))
        s->call(method, arguments);
}

void RtmpServer::disconnectAll(const QString& reason) {
    for (ServerSession* s : sessions())
        s->disconnect(reason);
}

void RtmpServer::setCallHandler(const QString& method, CallHandler handler) {
    if (handler)
        callHandlers_.insert(method, std::move(handler));
    else
        callHandlers_.remove(method);
}

// ---- shared objects ----

void RtmpServer::deliver(const QList<ServerSharedObjects::Outgoing>& outgoing) {
    for (const auto& o : outgoing) {
        ServerSession* s = session(o.client);
        if (!s || !s->isConnected()) continue;
        const AmfEncoding encoding = s->objectEncoding();
        auto body = encodeSharedObjectMessage(o.message, encoding);
        if (!body.ok()) {
            qCWarning(lcServer) << "cannot encode shared object" << o.message.name << "for client" << s->id()
                                << ":" << body.error().toString();
            continue;
        }
        RtmpMessage m;
        m.type = sharedObjectMessageType(encoding);
        m.payload = body.value();
        s->sendMessage(m);
    }
}

void RtmpServer::setSharedSlot(const QString& app, const QString& name, const QString& slot,
                               const AmfValue& value, bool persistent) {
    deliver(sharedObjects_.setSlot(normalizeAppPath(app), name, slot, value, persistent));
}

void RtmpServer::deleteSharedSlot(const QString& app, const QString& name, const QString& slot,
                                  bool persistent) {
    deliver(sharedObjects_.deleteSlot(normalizeAppPath(app), name, slot, persistent));
}

void RtmpServer::sendSharedMessage(const QString& app, const QString& name, const QString& handler,
                                   const QList<AmfValue>& arguments, bool persistent) {
    deliver(sharedObjects_.sendMessage(normalizeAppPath(app), name, handler, arguments, persistent));
}

// ---- local publishing ----

LocalPublisher* RtmpServer::publishLocal(const QString& app, const QString& name) {
    const QString a = normalizeAppPath(app);
    auto* publisher = new LocalPublisher(this, a, StreamRegistry::normalizeName(name));
    if (!registry_.publish(a, publisher->name(), publisher)) {
        publisher->open_ = false;
        delete publisher;
        return nullptr;
    }
    return publisher;
}

LocalPublisher::LocalPublisher(RtmpServer* server, const QString& app, const QString& name)
    : QObject(server), server_(server), app_(app), name_(name) {}

LocalPublisher::~LocalPublisher() {
    if (open_ && server_) server_->registry_.unpublish(app_, name_, this);
}

LiveStream* LocalPublisher::live() const {
    if (!open_ || !server_) return nullptr;
    LiveStream* s = server_->registry_.find(app_, name_);
    return s && s->owner() == this ? s : nullptr;
}

int LocalPublisher::playerCount() const {
    LiveStream* s = live();
    return s ? s->playerCount() : 0;
}

void LocalPublisher::sendAudio(quint32 timestamp, const QByteArray& body) {
    if (LiveStream* s = live()) s->audio(timestamp, body);
}

void LocalPublisher::sendVideo(quint32 timestamp, const QByteArray& body) {
    if (LiveStream* s = live()) s->video(timestamp, body);
}

void LocalPublisher::sendMetaData(const AmfValue& metaData, quint32 timestamp) {
    if (LiveStream* s = live())
        s->data(timestamp, {QStringLiteral("@setDataFrame"), QStringLiteral("onMetaData"), metaData});
}

void LocalPublisher::sendData(const QString& handler, const QList<AmfValue>& arguments, quint32 timestamp) {
    if (LiveStream* s = live()) {
        QList<AmfValue> values{handler};
        values.append(arguments);
        s->data(timestamp, values);
    }
}

void LocalPublisher::close() {
    if (!open_) return;
    if (server_) server_->registry_.unpublish(app_, name_, this);
    open_ = false;
    deleteLater();
}

} // namespace rtmp
