#include "rtmp/server/ServerSession.h"

#include "platform/Clock.h"
#include "rtmp/Logging.h"
#include "rtmp/StatusCodes.h"
#include "rtmp/server/RtmpServer.h"
#include "rtmp/sharedobject/SharedObjectMessage.h"
#include "rtmp/wire/ControlProtocol.h"
#include "rtmp/wire/WireSession.h"

namespace rtmp {

namespace {

const char kServerVersion[] = "PMS/1,0,0,0";

AmfValue infoObject(const QString& level, const QString& code, const QString& description,
                    const AmfMembers& extra = {}) {
    AmfMembers members{{QStringLiteral("level"), level},
                       {QStringLiteral("code"), code},
                       {QStringLiteral("description"), description}};
    for (const AmfMember& m : extra)
        members.append(m);
    return AmfValue::object(members);
}

QList<AmfValue> toAmfList(const QVariantList& list) {
    QList<AmfValue> out;
    out.reserve(list.size());
    for (const QVariant& v : list)
        out.append(AmfValue::fromQVariant(v));
    return out;
}

} // namespace

QString normalizeAppPath(const QString& app) {
    QString a = app;
    if (const qsizetype q = a.indexOf(QLatin1Char('?')); q >= 0) a.truncate(q);
    while (a.startsWith(QLatin1Char('/')))
        a.remove(0, 1);
    while (a.endsWith(QLatin1Char('/')))
        a.chop(1);
    return a;
}

// ---- answers ----

bool CallResponder::isValid() const {
    return state_ && !state_->answered && state_->session && state_->session->isConnected();
}

void CallResponder::result(const AmfValue& value) const {
    if (!state_ || state_->answered) return;
    state_->answered = true;
    if (state_->session && state_->transactionId != 0)
        state_->session->answer(state_->transactionId, true, value, state_->amf3);
}

void CallResponder::error(const QString& description, const QString& code) const {
    if (!state_ || state_->answered) return;
    state_->answered = true;
    if (state_->session && state_->transactionId != 0)
        state_->session->answer(state_->transactionId, false,
                                infoObject(QString::fromLatin1(status::kLevelError), code, description),
                                state_->amf3);
}

void ServerCall::reply(const AmfValue& value) {
    responder_.result(value);
}

void ServerCall::fail(const QString& description, const QString& code) {
    responder_.error(description, code);
}

CallResponder ServerCall::defer() {
    deferred_ = true;
    return responder_;
}

// ---- streams ----

struct ServerSession::Stream {
    quint32 id = 0;
    enum class Role { None, Publishing, Playing } role = Role::None;
    QString name;               // as the registry knows it
    QString askedName;          // publishing: as the client asked for it
    LiveStream* live = nullptr; // publishing: ours while we own it
    std::unique_ptr<Player> player;
    bool receiveAudio = true;
    bool receiveVideo = true;
};

class ServerSession::Player : public StreamPlayer {
public:
    Player(ServerSession* session, Stream* stream) : session_(session), stream_(stream) {}

    void relay(const RtmpMessage& message) override {
        SharedChunks own(message.payload);
        relayShared(message, own);
    }
    void relayShared(const RtmpMessage& message, SharedChunks& shared) override {
        if ((message.type == MsgType::Audio && !stream_->receiveAudio) ||
            (message.type == MsgType::Video && !stream_->receiveVideo))
            return;
        RtmpMessage out = message;
        out.streamId = stream_->id;
        // Only the first chunk header is this player's; the rest of the chunks are the stream's.
        session_->wire_->sendShared(out, session_->mediaChunkStream(out.type, stream_->id), shared);
    }
    void publishStarted(const LiveStream& stream) override {
        session_->wire_->control().sendUserControl(UserControl::streamBegin(stream_->id));
        session_->sendStatus(QString::fromLatin1(status::kPlayPublishNotify),
                             QString::fromLatin1(status::kLevelStatus),
                             QStringLiteral("%1 is now published.").arg(stream.name()), stream_->id,
                             {{QStringLiteral("details"), stream.name()}});
    }
    void publishStopped(const LiveStream& stream) override {
        session_->sendStatus(QString::fromLatin1(status::kPlayUnpublishNotify),
                             QString::fromLatin1(status::kLevelStatus),
                             QStringLiteral("%1 is now unpublished.").arg(stream.name()), stream_->id,
                             {{QStringLiteral("details"), stream.name()}});
    }
    qint64 backlogBytes() const override { return session_->backlogBytes(); }
    void relayOverflow(const LiveStream& stream, const QString& reason) override {
        Q_UNUSED(stream);
        session_->disconnect(QStringLiteral("too slow a player: %1").arg(reason));
    }

private:
    ServerSession* session_;
    Stream* stream_;
};

// ---- session ----

ServerSession::ServerSession(RtmpServer* server, quint64 id, Transport* transport, const QString& kind,
                             const ServerSessionOptions& options)
    : QObject(server), server_(server), id_(id), kind_(kind), options_(options) {
    wire_ = new WireSession(WireSession::Role::Server, transport, this);
    // A connect message needs a few KB; the full limits come with the accepted connect.
    ChunkReaderLimits preConnect = server->options().readerLimits;
    const qint64 allowance = std::max<qint64>(server->options().preConnectBytes, 1);
    preConnect.maxMessageSize = quint32(std::min<qint64>(preConnect.maxMessageSize, allowance));
    preConnect.maxBufferedBytes = std::min(preConnect.maxBufferedBytes, allowance);
    wire_->setReaderLimits(preConnect);
    account_ = server->budget_.open([this](const QString& reason) {
        QMetaObject::invokeMethod(
            this,
            [this, reason] {
                server_->warn(QStringLiteral("budget shed"),
                              QStringLiteral("dropping client %1 %2: %3").arg(id_).arg(peerName(), reason));
                disconnect(reason);
            },
            Qt::QueuedConnection);
    });
    // After the wire's own handler: what the bytes left behind in the reader is known by then.
    connect(transport, &Transport::bytesReceived, this, &ServerSession::chargeBudget);
    connect(wire_, &WireSession::ready, this, &ServerSession::onReady);
    connect(wire_, &WireSession::failed, this, &ServerSession::onEnded);
    connect(wire_, &WireSession::closed, this, &ServerSession::onEnded);
    connect(wire_, &WireSession::messageReceived, this, &ServerSession::onMessage);
    connect(wire_, &WireSession::userControlReceived, this, &ServerSession::onUserControl);

    handshakeTimer_.setSingleShot(true);
    connect(&handshakeTimer_, &platform::Timer::timeout, this, [this] {
        if (state_ == State::Handshaking)
            protocolError(QStringLiteral("no RTMP handshake within %1 ms").arg(options_.handshakeTimeoutMs));
    });
    connectTimer_.setSingleShot(true);
    connect(&connectTimer_, &platform::Timer::timeout, this, [this] {
        if (state_ != State::Connected && state_ != State::Closed)
            protocolError(QStringLiteral("no connect within %1 ms").arg(options_.connectTimeoutMs));
    });
    connect(&pingTimer_, &platform::Timer::timeout, this, &ServerSession::onPingTimer);
    pingTimeoutTimer_.setSingleShot(true);
    connect(&pingTimeoutTimer_, &platform::Timer::timeout, this, &ServerSession::onPingTimeout);
    connect(&callSweepTimer_, &platform::Timer::timeout, this, &ServerSession::sweepCalls);
}

ServerSession::~ServerSession() {
    if (state_ != State::Closed) {
        // Destroyed without a goodbye (the server shutting down): release what the registries hold.
        for (auto& [msid, st] : streams_) {
            if (st->role == Stream::Role::Publishing)
                server_->registry_.unpublish(connect_.app, st->name, st.get());
            else if (st->role == Stream::Role::Playing)
                server_->registry_.stop(connect_.app, st->name, st->player.get());
        }
        server_->sharedObjects_.clientDisconnected(id_);
    }
}

void ServerSession::start() {
    if (options_.handshakeTimeoutMs > 0) handshakeTimer_.start(options_.handshakeTimeoutMs);
    if (options_.connectTimeoutMs > 0) connectTimer_.start(options_.connectTimeoutMs);
    wire_->start();
}

qint64 ServerSession::heldBytes() const {
    if (state_ == State::Closed) return 0;
    const ChunkReader* reader = wire_->reader();
    return (reader ? reader->bufferedBytes() : 0) + backlogBytes();
}

void ServerSession::chargeBudget() {
    if (account_) account_->set(heldBytes());
}

QString ServerSession::peerName() const {
    return wire_ && wire_->transport() ? wire_->transport()->peerName() : QString();
}

qint64 ServerSession::backlogBytes() const {
    if (backlogProbe_) return backlogProbe_();
    const Transport* t = wire_ ? wire_->transport() : nullptr;
    return t ? t->pendingBytes() : 0;
}

void ServerSession::onReady() {
    if (state_ == State::Handshaking) state_ = State::AwaitingConnect;
    handshakeTimer_.stop();
}

void ServerSession::onEnded(const QString& reason) {
    finish(reason);
}

void ServerSession::protocolError(const QString& reason) {
    qCInfo(lcServer) << "dropping client" << id_ << peerName() << ":" << reason;
    disconnect(reason);
}

void ServerSession::disconnect(const QString& reason) {
    if (state_ == State::Closed) return;
    // What is queued (an _error, say) still goes out: the transport delivers it after the close, even
    // once this session and the transport are deleted.
    wire_->close();
    finish(reason);
}

void ServerSession::finish(const QString& reason) {
    if (state_ == State::Closed) return;
    const bool wasConnected = state_ == State::Connected;
    state_ = State::Closed;
    if (account_) account_->set(0);
    handshakeTimer_.stop();
    connectTimer_.stop();
    pingTimer_.stop();
    pingTimeoutTimer_.stop();
    callSweepTimer_.stop();

    auto streams = std::move(streams_);
    streams_.clear();
    for (auto& [msid, st] : streams) {
        if (st->role == Stream::Role::Publishing)
            server_->registry_.unpublish(connect_.app, st->name, st.get());
        else if (st->role == Stream::Role::Playing)
            server_->registry_.stop(connect_.app, st->name, st->player.get());
    }
    server_->sharedObjects_.clientDisconnected(id_);

    auto pending = std::move(pending_);
    pending_.clear();
    const QList<AmfValue> gone{infoObject(QString::fromLatin1(status::kLevelError),
                                          QString::fromLatin1(status::kCallFailed),
                                          QStringLiteral("the connection ended before an answer came"))};
    for (auto& [txn, call] : pending) {
        if (call.handler) call.handler(false, gone);
    }

    qCInfo(lcServer) << "client" << id_ << peerName() << (wasConnected ? "left:" : "ended before connecting:")
                     << reason;
    QPointer<ServerSession> self = this;
    emit closed(reason);
    if (self) server_->sessionFinished(this, reason);
}

// ---- incoming ----

void ServerSession::onMessage(const RtmpMessage& message) {
    if (state_ == State::Closed) return;
    switch (message.type) {
    case MsgType::CommandAmf0:
    case MsgType::CommandAmf3:
        handleCommand(message);
        return;
    default:
        break;
    }
    if (state_ != State::Connected) {
        if (state_ == State::Deciding) return; // the verdict is pending; nothing else counts yet
        protocolError(QStringLiteral("message of type %1 before connect").arg(message.type));
        return;
    }
    switch (message.type) {
    case MsgType::DataAmf0:
    case MsgType::DataAmf3:
        handleData(message);
        break;
    case MsgType::Audio:
    case MsgType::Video:
        handleMedia(message);
        break;
    case MsgType::SharedObjectAmf0:
    case MsgType::SharedObjectAmf3:
        handleSharedObject(message);
        break;
    default:
        qCDebug(lcServer) << "client" << id_ << "sent a message of type" << message.type << "; ignored";
        break;
    }
}

void ServerSession::onUserControl(const UserControl& event) {
    if (event.event == UserControl::PingResponse) {
        awaitingPing_ = false;
        pingTimeoutTimer_.stop();
    }
}

void ServerSession::handleCommand(const RtmpMessage& message) {
    const bool amf3 = message.type == MsgType::CommandAmf3;
    auto decoded = decodeCommandValues(message.payload, amf3);
    if (!decoded.ok()) {
        protocolError(QStringLiteral("a command that does not decode: %1").arg(decoded.error().toString()));
        return;
    }
    const QList<AmfValue>& values = decoded.value();
    if (values.size() < 2 || !values[0].isString() || !values[1].isNumber()) {
        protocolError(QStringLiteral("a command without a name and transaction id"));
        return;
    }
    const QString name = values[0].toString();
    const double txn = values[1].toDouble();

    if (state_ == State::AwaitingConnect) {
        if (name == QLatin1String("connect"))
            handleConnect(values);
        else
            protocolError(QStringLiteral("\"%1\" before connect").arg(name.left(64)));
        return;
    }
    if (state_ == State::Deciding) {
        qCInfo(lcServer) << "client" << id_ << "called" << name.left(64)
                         << "before its connect was decided; ignored";
        return;
    }
    if (state_ != State::Connected) return;
    if (name == QLatin1String("connect")) {
        protocolError(QStringLiteral("a second connect"));
        return;
    }
    const QList<AmfValue> rest = values.mid(3);
    if (name == QLatin1String("_result") || name == QLatin1String("_error")) {
        handleCallReply(name == QLatin1String("_result"), txn, rest);
        return;
    }
    static const QStringList streamCommands{
        QStringLiteral("createStream"),    QStringLiteral("deleteStream"),  QStringLiteral("closeStream"),
        QStringLiteral("publish"),         QStringLiteral("play"),          QStringLiteral("FCPublish"),
        QStringLiteral("FCUnpublish"),     QStringLiteral("releaseStream"), QStringLiteral("FCSubscribe"),
        QStringLiteral("FCUnsubscribe"),   QStringLiteral("receiveAudio"),  QStringLiteral("receiveVideo"),
        QStringLiteral("pause"),           QStringLiteral("pauseRaw"),      QStringLiteral("seek"),
        QStringLiteral("getStreamLength"), QStringLiteral("_checkbw")};
    if (streamCommands.contains(name)) {
        handleStreamCommand(name, txn, message.streamId, rest, amf3);
        return;
    }
    handleApplicationCall(name, txn, message.streamId, values.size() > 2 ? values[2] : AmfValue(), rest,
                          amf3);
}

void ServerSession::handleConnect(const QList<AmfValue>& values) {
    const AmfValue object = values.size() > 2 ? values[2] : AmfValue();
    if (!object.hasMembers()) {
        protocolError(QStringLiteral("connect without a command object"));
        return;
    }
    connectTxn_ = values[1].toDouble();
    connect_.commandObject = object;
    connect_.app = normalizeAppPath(object[u"app"].toString());
    connect_.tcUrl = object[u"tcUrl"].toString();
    connect_.arguments = values.mid(3);
    connect_.objectEncoding =
        object[u"objectEncoding"].toDouble() == 3 ? AmfEncoding::Amf3 : AmfEncoding::Amf0;
    state_ = State::Deciding;
    // The arguments are not logged: they carry PINs.
    qCInfo(lcServer) << "client" << id_ << peerName() << "connects to" << connect_.app << "with AMF"
                     << int(connect_.objectEncoding) << "and" << connect_.arguments.size() << "arguments";

    ConnectDecision decision;
    if (server_->connectHandler_) {
        QPointer<ServerSession> self = this;
        decision = server_->connectHandler_(*this, connect_);
        if (!self || state_ != State::Deciding) return; // the handler already answered or dropped the client
    }
    if (decision.verdict != ConnectDecision::Verdict::Defer) completeConnect(decision);
}

void ServerSession::acceptConnect() {
    completeConnect(ConnectDecision::accept());
}

void ServerSession::rejectConnect(const QString& description, const AmfValue& application) {
    completeConnect(ConnectDecision::reject(description, application));
}

void ServerSession::completeConnect(const ConnectDecision& decision) {
    if (state_ != State::Deciding) return;
    if (decision.verdict == ConnectDecision::Verdict::Reject) {
        AmfMembers extra;
        if (!decision.application.isUndefined())
            extra.append({QStringLiteral("application"), decision.application});
        sendCommand(0,
                    {QStringLiteral("_error"), connectTxn_, AmfValue::null(),
                     infoObject(QString::fromLatin1(status::kLevelError),
                                QString::fromLatin1(status::kConnectRejected), decision.description, extra)},
                    false);
        qCInfo(lcServer) << "client" << id_ << "rejected:" << decision.description;
        disconnect(QStringLiteral("connect rejected: %1").arg(decision.description));
        return;
    }
    ControlProtocol& control = wire_->control();
    control.sendWindowAckSize(options_.windowAckSize);
    control.sendSetPeerBandwidth(options_.windowAckSize, control::LimitType::Dynamic);
    control.sendUserControl(UserControl::streamBegin(0));
    wire_->setOutgoingChunkSize(options_.chunkSize);

    const double encoding = connect_.objectEncoding == AmfEncoding::Amf3 ? 3 : 0;
    const AmfValue properties =
        AmfValue::object({{QStringLiteral("fmsVer"), QString::fromLatin1(kServerVersion)},
                          {QStringLiteral("capabilities"), 31.0},
                          {QStringLiteral("mode"), 1.0}});
    const AmfValue info =
        infoObject(QString::fromLatin1(status::kLevelStatus), QString::fromLatin1(status::kConnectSuccess),
                   QStringLiteral("Connection succeeded."), {{QStringLiteral("objectEncoding"), encoding}});
    sendCommand(0, {QStringLiteral("_result"), connectTxn_, properties, info}, false);
    amf3Session_ = connect_.objectEncoding == AmfEncoding::Amf3;
    state_ = State::Connected;
    connectTimer_.stop();
    wire_->setReaderLimits(server_->options().readerLimits);
    if (account_) account_->setAdmitted(true);
    server_->sessionAdmitted(this);
    if (options_.pingIntervalMs > 0) pingTimer_.start(options_.pingIntervalMs);
    emit server_->clientConnected(this);
}

void ServerSession::handleCallReply(bool ok, double txn, const QList<AmfValue>& values) {
    const auto it = pending_.find(quint32(txn));
    if (txn <= 0 || it == pending_.end()) {
        qCDebug(lcServer) << "client" << id_ << "answered a call we did not make (" << txn << ")";
        return;
    }
    ResultHandler handler = std::move(it->second.handler);
    pending_.erase(it);
    if (pending_.empty()) callSweepTimer_.stop();
    if (handler) handler(ok, values);
}

ServerSession::Stream* ServerSession::stream(quint32 msid) {
    const auto it = streams_.find(msid);
    if (it != streams_.end()) return it->second.get();
    // Some clients publish or play on an id they picked themselves.
    if (msid == 0 || int(streams_.size()) >= options_.maxStreams) return nullptr;
    auto st = std::make_unique<Stream>();
    st->id = msid;
    Stream* raw = st.get();
    streams_.emplace(msid, std::move(st));
    nextStreamId_ = std::max(nextStreamId_, msid + 1);
    return raw;
}

void ServerSession::handleStreamCommand(const QString& name, double txn, quint32 msid,
                                        const QList<AmfValue>& args, bool amf3) {
    const QString first = args.isEmpty() ? QString() : args[0].toString();
    if (name == QLatin1String("createStream")) {
        if (int(streams_.size()) >= options_.maxStreams) {
            answer(txn, false,
                   infoObject(QString::fromLatin1(status::kLevelError),
                              QString::fromLatin1(status::kCallFailed), QStringLiteral("too many streams")),
                   amf3);
            return;
        }
        while (streams_.count(nextStreamId_) || nextStreamId_ == 0)
            ++nextStreamId_;
        const quint32 id = nextStreamId_++;
        auto st = std::make_unique<Stream>();
        st->id = id;
        streams_.emplace(id, std::move(st));
        answer(txn, true, AmfValue(double(id)), amf3);
    } else if (name == QLatin1String("deleteStream")) {
        const double id = args.isEmpty() ? 0 : args[0].toDouble();
        if (id > 0 && id < 4294967296.0) closeStream(quint32(id), true);
    } else if (name == QLatin1String("closeStream")) {
        closeStream(msid, false);
    } else if (name == QLatin1String("publish")) {
        publish(msid, first);
    } else if (name == QLatin1String("play")) {
        play(msid, args.isEmpty() || !args[0].isString() ? QString() : first);
    } else if (name == QLatin1String("FCUnpublish")) {
        const QString n = server_->publishName(*this, StreamRegistry::normalizeName(first));
        for (auto& [id, st] : streams_) {
            if (st->role == Stream::Role::Publishing && st->name == n) {
                closeStream(id, false);
                break;
            }
        }
        answer(txn, true, AmfValue::null(), amf3);
    } else if (name == QLatin1String("receiveAudio") || name == QLatin1String("receiveVideo")) {
        const auto it = streams_.find(msid);
        const bool on = args.isEmpty() || args[0].toBool(true);
        if (it != streams_.end()) {
            if (name == QLatin1String("receiveAudio"))
                it->second->receiveAudio = on;
            else
                it->second->receiveVideo = on;
        }
    } else if (name == QLatin1String("getStreamLength")) {
        answer(txn, true, AmfValue(0.0), amf3); // live streams have no length
    } else {
        // releaseStream, FCPublish, FCSubscribe, FCUnsubscribe, _checkbw; pause and seek mean nothing live.
        answer(txn, true, AmfValue::null(), amf3);
    }
}

void ServerSession::publish(quint32 msid, const QString& rawName) {
    const QString name = StreamRegistry::normalizeName(rawName);
    Stream* st = stream(msid);
    const QString level = QString::fromLatin1(status::kLevelError);
    if (!st) {
        sendStatus(QString::fromLatin1(status::kStreamFailed), level, QStringLiteral("no such stream"), msid);
        return;
    }
    if (name.isEmpty()) {
        sendStatus(QString::fromLatin1(status::kPublishBadName), level, QStringLiteral("no stream name"),
                   msid);
        return;
    }
    // The stream's name is the registry's; the client hears of the name it asked for.
    const QString key = server_->publishName(*this, name);
    if (st->role == Stream::Role::Publishing && st->name == key) return;
    if (st->role != Stream::Role::None) closeStream(msid, false);
    if (server_->publishHandler_) {
        QString reason;
        QPointer<ServerSession> self = this;
        const bool allowed = server_->publishHandler_(*this, name, &reason);
        if (!self || state_ != State::Connected) return;
        if (!allowed) {
            sendStatus(QString::fromLatin1(status::kPublishBadName), level,
                       reason.isEmpty() ? QStringLiteral("publishing %1 is not allowed").arg(name) : reason,
                       msid);
            return;
        }
        st = stream(msid);
        if (!st) return;
    }
    LiveStream* live = server_->registry_.publish(connect_.app, key, st);
    if (!live) {
        sendStatus(QString::fromLatin1(status::kPublishBadName), level,
                   QStringLiteral("%1 is already being published").arg(name), msid,
                   {{QStringLiteral("details"), name}});
        return;
    }
    st->role = Stream::Role::Publishing;
    st->name = key;
    st->askedName = name;
    st->live = live;
    qCInfo(lcServer) << "client" << id_ << "publishes" << connect_.app << name;
    wire_->control().sendUserControl(UserControl::streamBegin(msid));
    sendStatus(QString::fromLatin1(status::kPublishStart), QString::fromLatin1(status::kLevelStatus),
               QStringLiteral("%1 is now published.").arg(name), msid, {{QStringLiteral("details"), name}});
}

void ServerSession::play(quint32 msid, const QString& rawName) {
    const QString name = StreamRegistry::normalizeName(rawName);
    Stream* st = stream(msid);
    if (!st) {
        sendStatus(QString::fromLatin1(status::kPlayFailed), QString::fromLatin1(status::kLevelError),
                   QStringLiteral("no such stream"), msid);
        return;
    }
    if (st->role != Stream::Role::None) closeStream(msid, false);
    if (name.isEmpty()) return; // play() without a name stops the stream
    if (server_->playHandler_) {
        QString reason;
        QPointer<ServerSession> self = this;
        const bool allowed = server_->playHandler_(*this, name, &reason);
        if (!self || state_ != State::Connected) return;
        if (!allowed) {
            sendStatus(QString::fromLatin1(status::kPlayFailed), QString::fromLatin1(status::kLevelError),
                       reason.isEmpty() ? QStringLiteral("playing %1 is not allowed").arg(name) : reason,
                       msid);
            return;
        }
        st = stream(msid);
        if (!st) return;
    }
    st->role = Stream::Role::Playing;
    st->name = name;
    st->player = std::make_unique<Player>(this, st);
    const AmfMembers details{{QStringLiteral("details"), name}};
    const QString statusLevel = QString::fromLatin1(status::kLevelStatus);
    wire_->control().sendUserControl(UserControl::streamBegin(msid));
    sendStatus(QStringLiteral("NetStream.Play.Reset"), statusLevel,
               QStringLiteral("Playing and resetting %1.").arg(name), msid, details);
    sendStatus(QString::fromLatin1(status::kPlayStart), statusLevel,
               QStringLiteral("Started playing %1.").arg(name), msid, details);
    qCInfo(lcServer) << "client" << id_ << "plays" << connect_.app << name;
    server_->registry_.play(connect_.app, name, st->player.get());
}

void ServerSession::closeStream(quint32 msid, bool deleteIt) {
    const auto it = streams_.find(msid);
    if (it == streams_.end()) return;
    Stream* st = it->second.get();
    if (st->role == Stream::Role::Publishing) {
        server_->registry_.unpublish(connect_.app, st->name, st);
        st->live = nullptr;
        if (state_ == State::Connected)
            sendStatus(QString::fromLatin1(status::kUnpublishSuccess),
                       QString::fromLatin1(status::kLevelStatus),
                       QStringLiteral("%1 is now unpublished.").arg(st->askedName), msid);
    } else if (st->role == Stream::Role::Playing) {
        server_->registry_.stop(connect_.app, st->name, st->player.get());
    }
    st->role = Stream::Role::None;
    st->name.clear();
    st->askedName.clear();
    st->player.reset();
    if (deleteIt) streams_.erase(msid);
}

void ServerSession::handleApplicationCall(const QString& name, double txn, quint32 msid,
                                          const AmfValue& commandObject, const QList<AmfValue>& args,
                                          bool amf3) {
    ServerCall call;
    call.method = name;
    call.arguments = args;
    call.commandObject = commandObject;
    call.transactionId = txn;
    call.streamId = msid;
    call.responder_.state_ = std::make_shared<CallResponder::State>();
    call.responder_.state_->session = this;
    call.responder_.state_->transactionId = txn;
    call.responder_.state_->amf3 = amf3;

    RtmpServer::CallHandler handler = server_->callHandlers_.value(name);
    if (!handler) handler = server_->defaultCallHandler_;
    if (!handler) {
        qCInfo(lcServer) << "client" << id_ << "called" << name.left(64) << ", which nothing handles";
        call.fail(QStringLiteral("Method not found (%1).").arg(name.left(64)));
        return;
    }
    QPointer<ServerSession> self = this;
    handler(*this, call);
    if (self && !call.deferred() && !call.answered()) call.reply(AmfValue::null());
}

void ServerSession::handleData(const RtmpMessage& message) {
    const auto it = streams_.find(message.streamId);
    if (it == streams_.end() || it->second->role != Stream::Role::Publishing || !it->second->live)
        return; // data outside a publish has nowhere to go
    auto decoded = decodeCommandValues(message.payload, message.type == MsgType::DataAmf3);
    if (!decoded.ok()) {
        qCInfo(lcServer) << "client" << id_
                         << "sent a data message that does not decode:" << decoded.error().toString();
        return;
    }
    it->second->live->data(message.timestamp, decoded.value());
}

void ServerSession::handleMedia(const RtmpMessage& message) {
    const auto it = streams_.find(message.streamId);
    if (it == streams_.end() || it->second->role != Stream::Role::Publishing || !it->second->live) {
        if (++strayMedia_ > options_.maxStrayMediaMessages)
            protocolError(QStringLiteral("media on a stream it does not publish"));
        return;
    }
    if (message.type == MsgType::Audio)
        it->second->live->audio(message.timestamp, message.payload);
    else
        it->second->live->video(message.timestamp, message.payload);
}

void ServerSession::handleSharedObject(const RtmpMessage& message) {
    auto decoded = decodeSharedObjectMessage(message.payload, message.type);
    if (!decoded.ok()) {
        protocolError(QStringLiteral("a broken shared object message: %1").arg(decoded.error().toString()));
        return;
    }
    if (server_->sharedObjectHandler_ && !server_->sharedObjectHandler_(*this, decoded.value().name)) {
        qCDebug(lcServer) << "client" << id_ << "may not use the shared object"
                          << decoded.value().name.left(64);
        return;
    }
    server_->deliver(server_->sharedObjects_.handleMessage(connect_.app, id_, decoded.value()));
}

// ---- outgoing ----

quint32 ServerSession::mediaChunkStream(quint8 type, quint32 msid) const {
    // Each stream's audio, data and video keep chunk streams of their own (4/5/6, 7/8/9, ...).
    const quint32 base = type == MsgType::Audio   ? ChunkStream::Audio
                         : type == MsgType::Video ? ChunkStream::Video
                                                  : ChunkStream::StreamCommand;
    return msid == 0 ? base : base + (msid - 1) * 3;
}

bool ServerSession::sendCommand(quint32 msid, const QList<AmfValue>& values, bool amf3) {
    if (!wire_ || state_ == State::Closed) return false;
    auto body = encodeCommandValues(values, amf3 ? AmfEncoding::Amf3 : AmfEncoding::Amf0);
    if (!body.ok()) {
        qCWarning(lcServer) << "cannot encode a command for client" << id_ << ":" << body.error().toString();
        return false;
    }
    RtmpMessage m;
    m.type = amf3 ? MsgType::CommandAmf3 : MsgType::CommandAmf0;
    m.streamId = msid;
    m.payload = body.value();
    return wire_->send(m, msid == 0 ? ChunkStream::Command : ChunkStream::StreamCommand);
}

void ServerSession::answer(double txn, bool ok, const AmfValue& value, bool amf3) {
    if (txn == 0 || state_ != State::Connected) return;
    sendCommand(0, {ok ? QStringLiteral("_result") : QStringLiteral("_error"), txn, AmfValue::null(), value},
                amf3 && amf3Session_);
}

bool ServerSession::call(const QString& method, const QList<AmfValue>& arguments, ResultHandler onResult) {
    if (state_ != State::Connected) return false;
    quint32 txn = 0;
    if (onResult) {
        while (int(pending_.size()) >= options_.maxPendingCalls) {
            // The oldest unanswered call gives way.
            auto oldest = pending_.begin();
            ResultHandler h = std::move(oldest->second.handler);
            pending_.erase(oldest);
            if (h)
                h(false, {infoObject(QString::fromLatin1(status::kLevelError),
                                     QString::fromLatin1(status::kCallFailed),
                                     QStringLiteral("too many calls wait for an answer"))});
            if (state_ != State::Connected) return false;
        }
        do {
            txn = nextTxn_++;
        } while (txn == 0 || pending_.count(txn));
        pending_[txn] = {std::move(onResult), platform::Clock::instance().monotonicMs()};
        if (!callSweepTimer_.isActive()) callSweepTimer_.start(std::max(100, options_.callTimeoutMs / 4));
    }
    QList<AmfValue> values{method, double(txn), AmfValue::null()};
    values.append(arguments);
    return sendCommand(0, values, amf3Session_);
}

bool ServerSession::callVariant(const QString& method, const QVariantList& arguments,
                                ResultHandler onResult) {
    return call(method, toAmfList(arguments), std::move(onResult));
}

void ServerSession::sweepCalls() {
    const qint64 now = platform::Clock::instance().monotonicMs();
    std::vector<ResultHandler> expired;
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (now - it->second.sentAtMs >= options_.callTimeoutMs) {
            expired.push_back(std::move(it->second.handler));
            it = pending_.erase(it);
        } else {
            ++it;
        }
    }
    if (pending_.empty()) callSweepTimer_.stop();
    const QList<AmfValue> info{
        infoObject(QString::fromLatin1(status::kLevelError), QString::fromLatin1(status::kCallFailed),
                   QStringLiteral("no answer within %1 ms").arg(options_.callTimeoutMs))};
    for (auto& h : expired) {
        if (h) h(false, info);
    }
}

bool ServerSession::sendStatus(const QString& code, const QString& level, const QString& description,
                               quint32 streamId, const AmfMembers& extra) {
    const bool connectionLevel = streamId == 0;
    return sendCommand(
        streamId,
        {QStringLiteral("onStatus"), 0.0, AmfValue::null(), infoObject(level, code, description, extra)},
        connectionLevel && amf3Session_);
}

bool ServerSession::sendMessage(const RtmpMessage& message) {
    if (state_ != State::Connected) return false;
    return wire_->send(message);
}

void ServerSession::onPingTimer() {
    if (state_ != State::Connected || awaitingPing_) return;
    awaitingPing_ = true;
    bytesAtPing_ = wire_->control().totalBytesReceived();
    wire_->control().sendUserControl(
        UserControl::pingRequest(quint32(platform::Clock::instance().monotonicMs())));
    pingTimeoutTimer_.start(options_.pingTimeoutMs);
}

void ServerSession::onPingTimeout() {
    if (!awaitingPing_ || state_ != State::Connected) return;
    awaitingPing_ = false;
    if (wire_->control().totalBytesReceived() > bytesAtPing_)
        return; // it answered with something else: alive
    protocolError(QStringLiteral("no answer to a ping within %1 ms").arg(options_.pingTimeoutMs));
}

QStringList ServerSession::publishedStreams() const {
    QStringList out;
    for (const auto& [id, st] : streams_) {
        if (st->role == Stream::Role::Publishing) out.append(st->name);
    }
    return out;
}

QStringList ServerSession::playedStreams() const {
    QStringList out;
    for (const auto& [id, st] : streams_) {
        if (st->role == Stream::Role::Playing) out.append(st->name);
    }
    return out;
}

quint64 ServerSession::droppedVideoFrames() const {
    quint64 n = 0;
    for (const auto& [id, st] : streams_) {
        if (st->role == Stream::Role::Playing && st->player) {
            if (LiveStream* live = server_->registry_.find(connect_.app, st->name))
                n += live->stats(st->player.get()).droppedVideoFrames;
        }
    }
    return n;
}

} // namespace rtmp
