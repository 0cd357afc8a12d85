#include "rtmp/server/RtmptServer.h"

#include "platform/Clock.h"
#include "rtmp/Logging.h"

#include <QRandomGenerator>
#include <algorithm>

namespace rtmp {

// ---- transport ----

RtmptServerTransport::RtmptServerTransport(RtmptTunnel* tunnel, QByteArray id, const QString& peer)
    : Transport(tunnel), tunnel_(tunnel), id_(std::move(id)) {
    setPeerName(peer);
    setState(State::Connected);
}

RtmptServerTransport::~RtmptServerTransport() {
    if (tunnel_) tunnel_->transportGone(id_);
}

void RtmptServerTransport::open(const Endpoint& endpoint) {
    Q_UNUSED(endpoint);
}

void RtmptServerTransport::write(const QByteArray& bytes) {
    if (state() != State::Connected || !tunnel_ || bytes.isEmpty()) return;
    tunnel_->enqueue(id_, bytes);
}

void RtmptServerTransport::close() {
    if (state() != State::Connected) return;
    setState(State::Closed);
    if (tunnel_) tunnel_->transportClosed(id_);
}

void RtmptServerTransport::setAdmitted() {
    if (!tunnel_) return;
    if (const auto it = tunnel_->sessions_.find(id_); it != tunnel_->sessions_.end()) it->admitted = true;
}

qint64 RtmptServerTransport::pendingBytes() const {
    if (!tunnel_) return 0;
    const auto it = tunnel_->sessions_.constFind(id_);
    return it == tunnel_->sessions_.constEnd() ? 0 : it->outBytes;
}

void RtmptServerTransport::deliver(const QByteArray& bytes) {
    if (state() == State::Connected) emit bytesReceived(bytes);
}

void RtmptServerTransport::remoteEnded(const QString& reason) {
    if (state() != State::Connected) return;
    setState(State::Closed);
    emit disconnected(reason);
}

// ---- tunnel ----

namespace {
// "host:port" -> "host" (IPv6 hosts have colons of their own; the port is after the last one).
QString addressOf(const QString& peer) {
    const qsizetype colon = peer.lastIndexOf(QLatin1Char(':'));
    return colon < 0 ? peer : peer.left(colon);
}
} // namespace

RtmptTunnel::RtmptTunnel(const RtmptServerOptions& options, QObject* parent)
    : QObject(parent), options_(options), warnings_(options.warningIntervalMs) {
    sweepTimer_.setInterval(std::max(250, options_.sessionTimeoutMs / 4));
    connect(&sweepTimer_, &platform::Timer::timeout, this, &RtmptTunnel::sweep);
    sweepTimer_.start();
}

RtmptTunnel::~RtmptTunnel() {
    // Transports that outlive us (owned by sessions above) must not call back.
    for (auto& s : sessions_) {
        if (s.transport) s.transport->tunnel_ = nullptr;
    }
}

QString RtmptTunnel::shortId(const QByteArray& id) {
    // The id authorises requests: logs get a prefix that tells sessions apart, never all of it.
    return QString::fromLatin1(id.left(6)) + QStringLiteral("...");
}

QByteArray RtmptTunnel::newSessionId() const {
    for (;;) {
        quint32 words[4];
        QRandomGenerator::system()->fillRange(words);
        QByteArray id = QByteArray(reinterpret_cast<const char*>(words), sizeof(words)).toHex();
        if (!sessions_.contains(id)) return id;
    }
}

void RtmptTunnel::setMemoryBudget(MemoryBudget* budget) {
    budget_ = budget;
    leftovers_.reset();
    if (!budget) return;
    leftovers_ = budget->open([this](const QString& reason) {
        QMetaObject::invokeMethod(
            this,
            [this, reason] {
                warn(QStringLiteral("budget shed"),
                     QStringLiteral("dropping what closed tunnel sessions still hold: %1").arg(reason));
                for (auto it = sessions_.begin(); it != sessions_.end();)
                    it = it->closed ? sessions_.erase(it) : std::next(it);
            },
            Qt::QueuedConnection);
    });
}

void RtmptTunnel::chargeLeftovers() {
    if (!leftovers_) return;
    qint64 held = 0;
    for (const Session& s : sessions_) {
        if (s.closed) held += s.outBytes;
    }
    leftovers_->set(held);
}

int RtmptTunnel::openSessionCount(const QString& address) const {
    int n = 0;
    for (const Session& s : sessions_) {
        if (!s.closed && (address.isNull() || s.address == address)) ++n;
    }
    return n;
}

bool RtmptTunnel::isAdmitted(const QByteArray& id) const {
    const auto it = sessions_.constFind(id);
    return it != sessions_.constEnd() && it->admitted && !it->closed;
}

void RtmptTunnel::warn(const QString& cause, const QString& text) {
    int held = 0;
    if (warnings_.allow(cause, &held)) qCWarning(lcTunnel).noquote() << LogLimiter::withHeldBack(text, held);
}

RtmptTunnel::Session* RtmptTunnel::find(const QByteArray& id) {
    const auto it = sessions_.find(id);
    return it == sessions_.end() ? nullptr : &*it;
}

void RtmptTunnel::addConnection(QTcpSocket* socket) {
    new RtmptHttpConnection(this, socket);
}

void RtmptTunnel::enqueue(const QByteArray& id, const QByteArray& bytes) {
    Session* s = find(id);
    if (!s || s->closed || s->overflow) return;
    if (s->outBytes + bytes.size() > options_.maxPendingBytes) {
        s->overflow = true;
        qCInfo(lcTunnel) << "tunnel session" << shortId(id) << "from" << s->peer
                         << "collects too slowly:" << s->outBytes << "bytes wait";
        // Not from inside the writer: the session above is in the middle of sending.
        QMetaObject::invokeMethod(
            this, [this, id] { endSession(id, QStringLiteral("the client does not collect its data")); },
            Qt::QueuedConnection);
        return;
    }
    s->out.push_back(bytes);
    s->outBytes += bytes.size();
}

QByteArray RtmptTunnel::collect(Session& s) {
    QByteArray body;
    const qsizetype want = std::min<qint64>(s.outBytes, options_.maxResponseBytes);
    body.reserve(1 + want);
    body.append(char(0)); // the hint, set below
    while (body.size() - 1 < want && !s.out.empty()) {
        QByteArray& front = s.out.front();
        const qsizetype room = want - (body.size() - 1);
        if (front.size() <= room) {
            body.append(front);
            s.out.pop_front();
        } else {
            body.append(front.constData(), room);
            front.remove(0, room);
        }
    }
    s.outBytes -= body.size() - 1;
    if (body.size() > 1) {
        s.hint = rtmpt::kMinPollHint;
        s.emptyReplies = 0;
    } else if (++s.emptyReplies > options_.emptyRepliesBeforeBackoff) {
        s.hint = rtmpt::nextIdleHint(s.hint);
    }
    body[0] = char(s.hint);
    return body;
}

void RtmptTunnel::transportClosed(const QByteArray& id) {
    Session* s = find(id);
    if (!s) return;
    s->closed = true;
    if (s->outBytes == 0) sessions_.remove(id);
    chargeLeftovers();
}

void RtmptTunnel::transportGone(const QByteArray& id) {
    Session* s = find(id);
    if (!s) return;
    s->transport = nullptr;
    transportClosed(id);
}

void RtmptTunnel::endSession(const QByteArray& id, const QString& reason) {
    const auto it = sessions_.find(id);
    if (it == sessions_.end()) return;
    QPointer<RtmptServerTransport> transport = it->transport;
    const bool active = !it->closed;
    sessions_.erase(it);
    if (!active) chargeLeftovers();
    if (active) qCInfo(lcTunnel) << "tunnel session" << shortId(id) << "ended:" << reason;
    if (transport) transport->remoteEnded(reason);
}

void RtmptTunnel::sweep() {
    const qint64 now = platform::Clock::instance().monotonicMs();
    QList<QByteArray> expired;
    for (auto it = sessions_.cbegin(); it != sessions_.cend(); ++it) {
        if (now - it->lastSeenMs >= options_.sessionTimeoutMs) expired.append(it.key());
    }
    for (const QByteArray& id : expired)
        endSession(id, QStringLiteral("no request for %1 ms").arg(options_.sessionTimeoutMs));
}

void RtmptTunnel::closeAll(const QString& reason) {
    const auto ids = sessions_.keys();
    for (const QByteArray& id : ids)
        endSession(id, reason);
    for (RtmptHttpConnection* c : findChildren<RtmptHttpConnection*>(Qt::FindDirectChildrenOnly))
        c->drop(reason);
}

QByteArray RtmptTunnel::handle(const RtmptRequest& request, const QString& peer, bool* closeAfter,
                               bool* badRequest) {
    *closeAfter = !request.keepAlive;
    *badRequest = false;
    auto respond = [&](int status, const QByteArray& body) {
        return rtmpt::formatResponse(status, body, !*closeAfter);
    };
    if (request.http.method != "POST") {
        *closeAfter = true;
        *badRequest = true;
        return respond(405, {});
    }
    const qint64 now = platform::Clock::instance().monotonicMs();
    switch (request.command) {
    case RtmptCommand::Ident:
        return respond(404, {});
    case RtmptCommand::Unknown:
        *badRequest = true;
        return respond(404, {});
    case RtmptCommand::Open: {
        const QString address = addressOf(peer);
        QString refusal;
        if (const int open = openSessionCount(); open >= options_.maxSessions) {
            refusal =
                QStringLiteral("%1 sessions are open, the limit is %2").arg(open).arg(options_.maxSessions);
            warn(QStringLiteral("sessions full"),
                 QStringLiteral("refusing a tunnel session from %1: %2").arg(peer, refusal));
        } else if (const int mine = openSessionCount(address); mine >= options_.maxSessionsPerAddress) {
            refusal = QStringLiteral("%1 sessions are open from this address, the limit is %2")
                          .arg(mine)
                          .arg(options_.maxSessionsPerAddress);
            warn(QStringLiteral("sessions per address ") + address,
                 QStringLiteral("refusing a tunnel session from %1: %2").arg(peer, refusal));
        } else if (budget_ && !budget_->admits(options_.preConnectBytes)) {
            refusal = QStringLiteral("the memory budget is spent (%1 of %2 bytes held)")
                          .arg(budget_->used())
                          .arg(budget_->limit());
            warn(QStringLiteral("budget refuse"),
                 QStringLiteral("refusing a tunnel session from %1: %2").arg(peer, refusal));
        }
        if (!refusal.isEmpty()) {
            *closeAfter = true;
            return respond(503, {});
        }
        const QByteArray id = newSessionId();
        Session s;
        s.lastSeenMs = now;
        s.peer = peer;
        s.address = address;
        auto* transport = new RtmptServerTransport(this, id, peer);
        s.transport = transport;
        sessions_.insert(id, s);
        qCInfo(lcTunnel) << "tunnel session" << shortId(id) << "opened for" << peer;
        emit sessionOpened(transport);
        return respond(200, id + '\n');
    }
    case RtmptCommand::Send:
    case RtmptCommand::Idle:
    case RtmptCommand::Close:
        break;
    }

    const QByteArray id = request.sessionId;
    Session* s = find(id);
    if (!s) {
        *badRequest = true;
        return respond(404, {});
    }
    s->lastSeenMs = now;
    if (request.command == RtmptCommand::Close) {
        endSession(id, QStringLiteral("closed by the client"));
        return respond(200, QByteArray(1, char(rtmpt::kMinPollHint)));
    }
    if (request.command == RtmptCommand::Send && !request.body.isEmpty() && !s->closed && s->transport) {
        const QPointer<RtmptServerTransport> transport = s->transport;
        transport->deliver(request.body);
        s = find(id); // the session may have ended while it handled the bytes
        if (!s) return respond(404, {});
    }
    const QByteArray body = collect(*s);
    if (s->closed) {
        if (s->outBytes == 0) sessions_.remove(id);
        chargeLeftovers();
    }
    return respond(200, body);
}

// ---- HTTP connection ----

RtmptHttpConnection::RtmptHttpConnection(RtmptTunnel* tunnel, QTcpSocket* socket)
    : QObject(tunnel), tunnel_(tunnel), socket_(socket), parser_(tunnel->options().requestLimits) {
    ++tunnel->connections_;
    address_ = socket->peerAddress().toString();
    ++tunnel->connectionsByAddress_[address_];
    socket->setParent(this);
    // Each answer is one small write that must not wait for the client's delayed ACK.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    peer_ = QStringLiteral("%1:%2").arg(socket->peerAddress().toString()).arg(socket->peerPort());
    connect(socket, &QTcpSocket::readyRead, this, &RtmptHttpConnection::onReadyRead);
    connect(socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    connect(socket, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        if (error != QAbstractSocket::RemoteHostClosedError)
            qCDebug(lcTunnel) << "tunnel connection" << peer_ << "error:" << socket_->errorString();
        deleteLater();
    });
    idleTimer_.setSingleShot(true);
    connect(&idleTimer_, &platform::Timer::timeout, this, [this] {
        drop(QStringLiteral("no request for %1 ms")
                 .arg(tunnel_ ? tunnel_->options().idleConnectionTimeoutMs : 0));
    });
    idleTimer_.start(tunnel->options().idleConnectionTimeoutMs);
    requestTimer_.setSingleShot(true);
    connect(&requestTimer_, &platform::Timer::timeout, this, [this] {
        drop(QStringLiteral("a request not complete within %1 ms of its first byte")
                 .arg(tunnel_ ? tunnel_->options().requestDeadlineMs : 0));
    });
    // Until it works for an admitted session, the socket buffers no more than the allowance either.
    readBufferBytes_ = socket->readBufferSize();
    socket->setReadBufferSize(std::max<qint64>(tunnel->options().preConnectBytes, 1));
    if (MemoryBudget* budget = tunnel->memoryBudget()) {
        account_ = budget->open([this](const QString& reason) {
            QMetaObject::invokeMethod(
                this,
                [this, reason] {
                    if (tunnel_)
                        tunnel_->warn(QStringLiteral("budget shed"),
                                      QStringLiteral("dropping tunnel connection %1: %2").arg(peer_, reason));
                    drop(reason);
                },
                Qt::QueuedConnection);
        });
        connect(socket, &QIODevice::bytesWritten, this, &RtmptHttpConnection::chargeBudget);
    }
    if (socket->state() != QAbstractSocket::ConnectedState)
        deleteLater();
    else if (socket->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &RtmptHttpConnection::onReadyRead, Qt::QueuedConnection);
}

RtmptHttpConnection::~RtmptHttpConnection() {
    if (tunnel_) {
        --tunnel_->connections_;
        const auto it = tunnel_->connectionsByAddress_.find(address_);
        if (it != tunnel_->connectionsByAddress_.end() && --*it <= 0)
            tunnel_->connectionsByAddress_.erase(it);
    }
    if (socket_) socket_->disconnect(this);
}

void RtmptHttpConnection::drop(const QString& reason) {
    if (!socket_) return;
    qCInfo(lcTunnel) << "dropping tunnel connection" << peer_ << ":" << reason;
    closing_ = true;
    requestTimer_.stop();
    if (account_) account_->set(0);
    socket_->disconnect(this);
    socket_->abort();
    deleteLater();
}

void RtmptHttpConnection::chargeBudget() {
    if (!account_) return;
    account_->set(socket_ && !closing_
                      ? parser_.bufferedBytes() + socket_->bytesAvailable() + socket_->bytesToWrite()
                      : 0);
}

bool RtmptHttpConnection::readSlice(QByteArray* bytes) {
    if (admitted_) {
        *bytes = socket_->readAll();
        return true;
    }
    // A new connection of a client that is admitted already (its first connection went away).
    if (const QByteArray id = parser_.pendingSessionId(); !id.isEmpty() && tunnel_->isAdmitted(id)) {
        admitted_ = true;
        socket_->setReadBufferSize(readBufferBytes_);
        *bytes = socket_->readAll();
        return true;
    }
    const qint64 allowance = tunnel_->options().preConnectBytes;
    const qint64 room = allowance - parser_.bufferedBytes();
    if (room <= 0) {
        if (socket_->bytesAvailable() > 0) {
            drop(QStringLiteral("more than %1 bytes of a request before its session connected")
                     .arg(allowance));
            return false;
        }
        bytes->clear();
        return true;
    }
    *bytes = socket_->read(room);
    return true;
}

void RtmptHttpConnection::onReadyRead() {
    QPointer<RtmptHttpConnection> self = this;
    for (;;) {
        if (!self || !socket_ || closing_ || !tunnel_) return;
        QByteArray bytes;
        if (!readSlice(&bytes)) return;
        if (bytes.isEmpty()) break;
        idleTimer_.start(tunnel_->options().idleConnectionTimeoutMs);
        const bool wasIdle = parser_.idle();
        const bool ok = parser_.feed(bytes);
        bool completed = false;
        while (self && socket_ && tunnel_ && !closing_ && parser_.hasRequest()) {
            const RtmptRequest request = parser_.takeRequest();
            completed = true;
            bool closeAfter = false;
            bool bad = false;
            const QByteArray answer = tunnel_->handle(request, peer_, &closeAfter, &bad);
            if (!self || !socket_) return;
            if (!admitted_ && !request.sessionId.isEmpty() && tunnel_->isAdmitted(request.sessionId)) {
                admitted_ = true;
                socket_->setReadBufferSize(readBufferBytes_);
            }
            socket_->write(answer);
            if (bad && ++badRequests_ > tunnel_->options().maxBadRequests) {
                qCInfo(lcTunnel) << "closing tunnel connection" << peer_ << "after" << badRequests_
                                 << "bad requests";
                closeAfter = true;
            }
            if (closeAfter) {
                closing_ = true;
                requestTimer_.stop();
                socket_->disconnectFromHost();
                chargeBudget();
                return;
            }
        }
        if (!self || !socket_ || closing_) return;
        if (!ok) {
            qCInfo(lcTunnel) << "closing tunnel connection" << peer_
                             << ": broken request:" << parser_.errorString();
            socket_->write(
                rtmpt::formatResponse(parser_.errorStatus() ? parser_.errorStatus() : 400, {}, false));
            closing_ = true;
            requestTimer_.stop();
            socket_->disconnectFromHost();
            chargeBudget();
            return;
        }
        // The deadline runs from the first byte of each request to its end, however the bytes trickle in.
        if (parser_.idle())
            requestTimer_.stop();
        else if (wasIdle || completed || !requestTimer_.isActive())
            requestTimer_.start(tunnel_->options().requestDeadlineMs);
        if (socket_->bytesToWrite() > tunnel_->options().maxConnectionBacklog) {
            drop(QStringLiteral("it does not read its answers"));
            return;
        }
    }
    chargeBudget();
}

} // namespace rtmp
