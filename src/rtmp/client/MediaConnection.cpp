#include "rtmp/client/MediaConnection.h"

#include "rtmp/Logging.h"
#include "rtmp/StatusCodes.h"
#include "rtmp/client/ClientObjectDispatch.h"
#include "rtmp/client/MediaStream.h"
#include "rtmp/rtmpt/RtmptTransport.h"
#include "rtmp/transport/TransportSocket.h"
#include "rtmp/wire/ControlProtocol.h"
#include "rtmp/wire/WireSession.h"

#include "platform/Clock.h"
#include "platform/Timer.h"

#include <QFile>
#include <QHash>
#include <QUrl>
#include <cmath>
#include <limits>

namespace rtmp {

namespace {

MediaConnection::Encoding& defaultEncoding() {
    static MediaConnection::Encoding encoding = MediaConnection::Encoding::Amf3;
    return encoding;
}

QList<QSslCertificate>& defaultCas() {
    static QList<QSslCertificate> certs;
    return certs;
}

QHash<QString, MediaConnection::TransportFactory>& registeredTransports() {
    static QHash<QString, MediaConnection::TransportFactory> factories;
    return factories;
}

const QString kResult = QStringLiteral("_result");
const QString kError = QStringLiteral("_error");
const QString kOnStatus = QStringLiteral("onStatus");

QVariantList toVariants(const QList<AmfValue>& values, qsizetype from = 0) {
    QVariantList out;
    for (qsizetype i = from; i < values.size(); ++i)
        out << values[i].toQVariant();
    return out;
}

QList<AmfValue> toAmf(const QVariantList& values) {
    QList<AmfValue> out;
    out.reserve(values.size());
    for (const QVariant& v : values)
        out << AmfValue::fromQVariant(v);
    return out;
}

// The info object of a status-like command: the first argument when it is keyed, else the command
// object slot (some servers put it there).
QVariantMap infoOf(const AmfValue& commandObject, const QList<AmfValue>& args) {
    if (!args.isEmpty() && args[0].hasMembers()) return args[0].toQVariant().toMap();
    if (commandObject.hasMembers()) return commandObject.toQVariant().toMap();
    return {};
}

} // namespace

// ---------------------------------------------------------------------------------------------------

MediaConnection::MediaConnection(QObject* parent)
    : QObject(parent), encoding_(defaultEncoding()), flashVer_(QStringLiteral("LNX 11,2,202,644")) {
    connectTimer_ = new platform::Timer(this);
    connectTimer_->setSingleShot(true);
    QObject::connect(connectTimer_, &platform::Timer::timeout, this, &MediaConnection::onConnectTimeout);
    sweepTimer_ = new platform::Timer(this);
    QObject::connect(sweepTimer_, &platform::Timer::timeout, this, &MediaConnection::sweepCalls);
}

MediaConnection::~MediaConnection() {
    teardown();
    // Every stream made on this connection is over, also those still waiting for a success.
    for (const QPointer<MediaStream>& s : std::as_const(streams_)) {
        if (s) s->connectionEnded(true);
    }
}

void MediaConnection::setDefaultObjectEncoding(Encoding encoding) {
    defaultEncoding() = encoding;
}
MediaConnection::Encoding MediaConnection::defaultObjectEncoding() {
    return defaultEncoding();
}
void MediaConnection::setDefaultCaCertificates(const QList<QSslCertificate>& certificates) {
    defaultCas() = certificates;
}
QList<QSslCertificate> MediaConnection::defaultCaCertificates() {
    return defaultCas();
}

bool MediaConnection::loadCaFile(const QString& path, QList<QSslCertificate>* out, QString* error) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error) *error = QStringLiteral("cannot read %1: %2").arg(path, f.errorString());
        return false;
    }
    // A CA file is a few certificates; anything much larger is not one.
    const QByteArray pem = f.read(4 * 1024 * 1024);
    const QList<QSslCertificate> certs = QSslCertificate::fromData(pem, QSsl::Pem);
    if (certs.isEmpty()) {
        if (error) *error = QStringLiteral("%1 holds no PEM certificate").arg(path);
        return false;
    }
    if (out) *out = certs;
    return true;
}

void MediaConnection::registerTransport(const QString& scheme, TransportFactory factory) {
    if (factory)
        registeredTransports().insert(scheme.toLower(), std::move(factory));
    else
        registeredTransports().remove(scheme.toLower());
}

void MediaConnection::setCaCertificates(const QList<QSslCertificate>& certificates) {
    caCerts_ = certificates;
    caCertsSet_ = true;
}

void MediaConnection::setCallLimits(int maxPending, int maxAgeMs) {
    maxPendingCalls_ = qMax(1, maxPending);
    maxCallAgeMs_ = qMax(1, maxAgeMs);
}

// ---------------------------------------------------------------------------------------------------

bool MediaConnection::connect(const QString& address, const QVariantList& arguments) {
    // A new attempt replaces the old one, whatever state it was in, silently.
    const bool hadSession = session_ != nullptr;
    teardown();
    if (hadSession) qCInfo(lcConnection) << "replacing the earlier connection attempt to" << uri_;
    state_ = State::Idle;
    uri_ = address;
    sessionEncoding_ = Encoding::Amf0;

    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || scheme.isEmpty()) {
        qCWarning(lcConnection) << "cannot connect: not an RTMP address:" << address;
        return false;
    }
    Endpoint endpoint;
    endpoint.scheme = scheme;
    endpoint.host = url.host();
    const int port = url.port(Endpoint::defaultPort(scheme));
    if (port <= 0 || port > 65535) {
        qCWarning(lcConnection) << "cannot connect: no port for" << address;
        return false;
    }
    endpoint.port = quint16(port);
    endpoint.path = url.path();
    endpoint.caCertificates = caCertsSet_ ? caCerts_ : defaultCas();

    Transport* transport = nullptr;
    if (factory_) {
        transport = factory_(endpoint);
    } else if (const auto it = registeredTransports().constFind(scheme);
               it != registeredTransports().constEnd()) {
        transport = (*it)(endpoint);
    } else if (scheme == QLatin1String("rtmp")) {
        transport = new TcpTransport;
    } else if (scheme == QLatin1String("rtmps")) {
        transport = new TlsTransport;
    } else if (scheme == QLatin1String("rtmpt") || scheme == QLatin1String("rtmpts")) {
        transport = new RtmptTransport;
    }
    if (!transport) {
        qCWarning(lcConnection) << "cannot connect: no transport for" << scheme;
        return false;
    }

    QString app = url.path(QUrl::FullyEncoded);
    if (app.startsWith('/')) app.remove(0, 1);
    app = QUrl::fromPercentEncoding(app.toUtf8());
    if (url.hasQuery()) app += '?' + url.query(QUrl::FullyEncoded);
    app_ = app;
    connectArgs_ = toAmf(arguments);

    ++generation_;
    nextTxn_ = 2;
    streamZeroDropped_ = 0;
    state_ = State::Connecting;
    session_ = new WireSession(WireSession::Role::Client, transport);
    QObject::connect(session_, &WireSession::ready, this, &MediaConnection::onSessionReady);
    QObject::connect(session_, &WireSession::failed, this, &MediaConnection::onSessionFailed);
    QObject::connect(session_, &WireSession::closed, this, &MediaConnection::onSessionClosed);
    QObject::connect(session_, &WireSession::messageReceived, this, &MediaConnection::onMessage);
    QObject::connect(session_, &WireSession::userControlReceived, this, &MediaConnection::onUserControl);
    if (connectTimeoutMs_ > 0) connectTimer_->start(connectTimeoutMs_);
    qCInfo(lcConnection) << "connecting to" << endpoint.scheme << endpoint.host << endpoint.port << "app"
                         << app_ << "encoding" << int(encoding_);
    // The connect command waits in the session until the handshake is done.
    sendConnect();
    session_->open(endpoint);
    return true;
}

void MediaConnection::close() {
    if (!session_) {
        if (state_ == State::Connecting || state_ == State::Connected) state_ = State::Closed;
        return;
    }
    qCInfo(lcConnection) << "closing the connection to" << uri_;
    // An attempt that never succeeded ends quietly; an established connection reports Closed.
    endSession(QStringLiteral("closed by the application"), state_ == State::Connected);
}

void MediaConnection::teardown() {
    connectTimer_->stop();
    sweepTimer_->stop();
    pending_.clear();
    pingSentAtMs_ = -1;
    streamsById_.clear();
    if (session_) {
        WireSession* s = session_;
        session_ = nullptr;
        QObject::disconnect(s, nullptr, this, nullptr);
        s->close();
        s->deleteLater();
        // Streams of the ended session are over; streams still waiting for a connection stay.
        const auto streams = streams_;
        for (const QPointer<MediaStream>& st : streams) {
            if (st) st->connectionEnded();
        }
    }
}

void MediaConnection::endSession(const QString& reason, bool report) {
    const bool wasConnected = state_ == State::Connected;
    teardown();
    state_ = State::Closed;
    if (!report) return;
    if (wasConnected)
        this->report(status::make(status::kConnectClosed, status::kLevelStatus, reason));
    else
        this->report(status::make(status::kConnectFailed, status::kLevelError, reason));
}

void MediaConnection::report(const QVariantMap& info) {
    qCInfo(lcConnection) << "status" << status::code(info) << status::level(info);
    emit status(info);
}

void MediaConnection::protocolError(const QString& reason) {
    qCWarning(lcConnection) << "protocol error from" << uri_ << ":" << reason;
    endSession(QStringLiteral("protocol error: %1").arg(reason), true);
}

// ---------------------------------------------------------------------------------------------------

bool MediaConnection::sendConnect() {
    AmfMembers props{
        {QStringLiteral("app"), AmfValue(app_)},
        {QStringLiteral("flashVer"), AmfValue(flashVer_)},
        {QStringLiteral("swfUrl"), AmfValue(QString())},
        {QStringLiteral("tcUrl"), AmfValue(uri_)},
        {QStringLiteral("fpad"), AmfValue(false)},
        {QStringLiteral("capabilities"), AmfValue(kCapabilities)},
        {QStringLiteral("audioCodecs"), AmfValue(kAudioCodecs)},
        {QStringLiteral("videoCodecs"), AmfValue(kVideoCodecs)},
        {QStringLiteral("videoFunction"), AmfValue(kVideoFunction)},
        {QStringLiteral("pageUrl"), AmfValue(QString())},
        {QStringLiteral("objectEncoding"), AmfValue(int(encoding_))},
    };
    QList<AmfValue> values{AmfValue(QStringLiteral("connect")), AmfValue(double(kConnectTransactionId)),
                           AmfValue::object(props)};
    values += connectArgs_;
    Result<QByteArray> body = encodeCommandValues(values, Encoding::Amf0);
    if (!body) {
        qCWarning(lcConnection) << "connect command cannot be encoded:" << body.error().toString();
        return false;
    }
    RtmpMessage msg;
    msg.type = MsgType::CommandAmf0;
    msg.payload = std::move(body.value());
    return session_->send(msg, ChunkStream::Command);
}

bool MediaConnection::sendCommand(quint32 msid, const QString& name, double txn, const QList<AmfValue>& args,
                                  bool plainArguments) {
    if (!session_) return false;
    QList<AmfValue> values{AmfValue(name), AmfValue(txn), AmfValue::null()};
    values += args;
    const bool amf3 = sessionEncoding_ == Encoding::Amf3;
    Result<QByteArray> body =
        encodeCommandValues(values, sessionEncoding_, plainArguments ? values.size() : kCommandPlainValues);
    if (!body) {
        qCWarning(lcConnection) << "command" << name << "cannot be encoded:" << body.error().toString();
        return false;
    }
    RtmpMessage msg;
    msg.type = amf3 ? MsgType::CommandAmf3 : MsgType::CommandAmf0;
    msg.streamId = msid;
    msg.payload = std::move(body.value());
    return session_->send(msg);
}

quint32 MediaConnection::registerCall(Responder responder) {
    while (int(pending_.size()) >= maxPendingCalls_) {
        qCWarning(lcConnection) << "too many unanswered calls; dropping transaction"
                                << pending_.begin()->first;
        pending_.erase(pending_.begin());
    }
    const quint32 txn = nextTxn_++;
    if (nextTxn_ == 0 || nextTxn_ > (1u << 30)) nextTxn_ = 2;
    pending_[txn] = PendingCall{std::move(responder), platform::Clock::instance().monotonicMs()};
    if (!sweepTimer_->isActive()) sweepTimer_->start(qBound(100, maxCallAgeMs_ / 4, 5000));
    return txn;
}

bool MediaConnection::call(const QString& method, const QVariantList& arguments) {
    if (state_ != State::Connected) {
        qCWarning(lcConnection) << "call" << method << "dropped: not connected";
        return false;
    }
    return sendCommand(0, method, 0, toAmf(arguments), false);
}

bool MediaConnection::call(const QString& method, Responder responder, const QVariantList& arguments) {
    return callAmf(method, std::move(responder), toAmf(arguments));
}

bool MediaConnection::callAmf(const QString& method, Responder responder, const QList<AmfValue>& arguments) {
    if (state_ != State::Connected) {
        qCWarning(lcConnection) << "call" << method << "dropped: not connected";
        return false;
    }
    if (!responder.onResult && !responder.onStatus) return sendCommand(0, method, 0, arguments, false);
    const quint32 txn = registerCall(std::move(responder));
    if (!sendCommand(0, method, txn, arguments, false)) {
        pending_.erase(txn);
        return false;
    }
    return true;
}

bool MediaConnection::sendInternalCall(const QString& method, Responder responder,
                                       const QList<AmfValue>& args) {
    if (state_ != State::Connected) return false;
    const quint32 txn = registerCall(std::move(responder));
    if (!sendCommand(0, method, txn, args, true)) {
        pending_.erase(txn);
        return false;
    }
    return true;
}

void MediaConnection::sweepCalls() {
    const qint64 now = platform::Clock::instance().monotonicMs();
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (now - it->second.sentAtMs >= maxCallAgeMs_) {
            qCInfo(lcConnection) << "no answer to transaction" << it->first << "after" << maxCallAgeMs_
                                 << "ms";
            it = pending_.erase(it);
        } else {
            ++it;
        }
    }
    if (pending_.empty()) sweepTimer_->stop();
}

bool MediaConnection::sendPing() {
    if (state_ != State::Connected || !session_ || pingOutstanding()) return false;
    const qint64 now = platform::Clock::instance().monotonicMs();
    pingStamp_ = quint32(now);
    if (!session_->send(UserControl::pingRequest(pingStamp_).toMessage())) return false;
    pingSentAtMs_ = now;
    return true;
}

bool MediaConnection::sendMessage(const RtmpMessage& message) {
    if (state_ != State::Connected || !session_) return false;
    return session_->send(message);
}

// ---------------------------------------------------------------------------------------------------

void MediaConnection::onSessionReady() {
    qCDebug(lcConnection) << "handshake done with" << uri_;
}

void MediaConnection::onSessionFailed(const QString& reason) {
    if (reason.contains(QLatin1String("protocol error")))
        qCWarning(lcConnection) << "connection to" << uri_ << "failed:" << reason;
    else
        qCInfo(lcConnection) << "connection to" << uri_ << "failed:" << reason;
    endSession(reason, true);
}

void MediaConnection::onSessionClosed(const QString& reason) {
    if (reason.contains(QLatin1String("protocol error")))
        qCWarning(lcConnection) << "connection to" << uri_ << "ended:" << reason;
    else
        qCInfo(lcConnection) << "connection to" << uri_ << "ended:" << reason;
    endSession(reason, true);
}

void MediaConnection::onConnectTimeout() {
    if (state_ != State::Connecting) return;
    qCInfo(lcConnection) << "no answer to connect from" << uri_ << "within" << connectTimeoutMs_ << "ms";
    endSession(QStringLiteral("no answer to connect within %1 ms").arg(connectTimeoutMs_), true);
}

void MediaConnection::onUserControl(const UserControl& event) {
    if (event.event == UserControl::PingResponse && pingOutstanding() && event.value == pingStamp_) {
        const qint64 took = platform::Clock::instance().monotonicMs() - pingSentAtMs_;
        pingSentAtMs_ = -1;
        emit pingAnswered(int(std::min<qint64>(took, std::numeric_limits<int>::max())));
        return;
    }
    // Pings are answered by the session; the stream events only say what the server is doing.
    if (auto it = streamsById_.find(event.value); it != streamsById_.end() &&
                                                  event.event != UserControl::PingRequest &&
                                                  event.event != UserControl::PingResponse)
        it->second->handleUserControl(event);
}

void MediaConnection::onMessage(const RtmpMessage& message) {
    switch (message.type) {
    case MsgType::Audio:
    case MsgType::Video:
        if (auto it = streamsById_.find(message.streamId); it != streamsById_.end())
            it->second->handleMedia(message);
        else if (message.streamId == 0)
            handleMediaOnStreamZero(message);
        return;
    case MsgType::CommandAmf0:
    case MsgType::CommandAmf3:
        handleCommand(message);
        return;
    case MsgType::DataAmf0:
    case MsgType::DataAmf3:
        handleData(message);
        return;
    case MsgType::SetChunkSize:
    case MsgType::Abort:
    case MsgType::Acknowledgement:
    case MsgType::UserControl:
    case MsgType::WindowAckSize:
    case MsgType::SetPeerBandwidth:
        return; // the session's business
    default:
        emit messageReceived(message);
        return;
    }
}

// Some servers (a plain publisher that listens, say) send media on message stream 0 rather than on
// the stream that asked to play. With exactly one stream playing it can only be meant for that one.
void MediaConnection::handleMediaOnStreamZero(const RtmpMessage& message) {
    MediaStream* playing = nullptr;
    int count = 0;
    for (const auto& [id, stream] : streamsById_) {
        if (stream && stream->state() == MediaStream::State::Playing) {
            playing = stream;
            ++count;
        }
    }
    if (count == 1) {
        playing->handleMedia(message);
        return;
    }
    // Said once per session, then counted, so a stream of such messages does not flood the log.
    if (streamZeroDropped_++ == 0)
        qCWarning(lcConnection) << "media on message stream 0 dropped:" << count
                                << "streams are playing, so it belongs to none of them";
}

void MediaConnection::handleCommand(const RtmpMessage& message) {
    Result<QList<AmfValue>> decoded =
        decodeCommandValues(message.payload, message.type == MsgType::CommandAmf3);
    if (!decoded) {
        protocolError(QStringLiteral("command does not decode: %1").arg(decoded.error().toString()));
        return;
    }
    const QList<AmfValue>& values = decoded.value();
    if (values.isEmpty() || !values[0].isString()) {
        protocolError(QStringLiteral("command without a name"));
        return;
    }
    const QString name = values[0].toString();
    const double txn = values.size() > 1 ? values[1].toDouble(0) : 0;
    const AmfValue commandObject = values.value(2);
    const QList<AmfValue> args = values.size() > 3 ? values.mid(3) : QList<AmfValue>();

    if (name == kResult || name == kError) {
        const bool success = name == kResult;
        if (state_ == State::Connecting && txn == kConnectTransactionId) {
            handleConnectReply(success, values);
            return;
        }
        if (txn < 1 || txn > double(std::numeric_limits<quint32>::max()) || txn != std::floor(txn)) {
            qCDebug(lcConnection) << name << "with transaction" << txn << "ignored";
            return;
        }
        handleCallReply(success, quint32(txn), values);
        return;
    }
    if (state_ != State::Connected) {
        // Before the answer to connect the server has nothing else to say.
        qCInfo(lcConnection) << "command" << name << "before connect succeeded, ignored";
        return;
    }
    if (message.streamId != 0) {
        if (auto it = streamsById_.find(message.streamId); it != streamsById_.end())
            it->second->handleCommand(name, commandObject, args);
        else
            qCDebug(lcConnection) << "command" << name << "for unknown stream" << message.streamId;
        return;
    }
    if (name == kOnStatus) {
        const QVariantMap info = infoOf(commandObject, args);
        if (status::code(info) == QLatin1String(status::kConnectClosed)) {
            endSession(info.value(QStringLiteral("description")).toString(), true);
            return;
        }
        // A client object with its own onStatus takes the server's status messages as calls (the
        // phone server reports the head count that way); otherwise they are status reports.
        if (hasClientMethod(client_, name)) {
            handleServerCall(0, name, txn, args);
            return;
        }
        report(info);
        return;
    }
    // A server's "close" ends the connection unless the client object takes the call itself (the
    // meeting's client object accepts it and carries on).
    if (name == QLatin1String("close") && !hasClientMethod(client_, name)) {
        endSession(QStringLiteral("closed by the server"), true);
        return;
    }
    handleServerCall(0, name, txn, args);
}

void MediaConnection::handleConnectReply(bool success, const QList<AmfValue>& values) {
    connectTimer_->stop();
    const QList<AmfValue> args = values.size() > 3 ? values.mid(3) : QList<AmfValue>();
    QVariantMap info = infoOf(AmfValue(), args);
    if (!success) {
        if (status::code(info).isEmpty())
            info.insert(QStringLiteral("code"), QString::fromLatin1(status::kConnectRejected));
        if (status::level(info).isEmpty())
            info.insert(QStringLiteral("level"), QString::fromLatin1(status::kLevelError));
        qCInfo(lcConnection) << "connect refused by" << uri_ << ":" << status::code(info);
        // The refusal is the attempt's one report: nothing (no Failed, no Closed) follows it.
        endSession(QString(), false);
        report(info);
        return;
    }
    // AMF3 is used only when both sides said so: a server that does not echo it may not read it.
    const AmfValue agreed = args.isEmpty() ? AmfValue() : args[0].value(u"objectEncoding");
    sessionEncoding_ = encoding_ == Encoding::Amf3 && agreed.isNumber() && agreed.toDouble() == 3
                           ? Encoding::Amf3
                           : Encoding::Amf0;
    state_ = State::Connected;
    session_->setOutgoingChunkSize(kOutgoingChunkSize);
    info.insert(QStringLiteral("code"), QString::fromLatin1(status::kConnectSuccess));
    if (status::level(info).isEmpty())
        info.insert(QStringLiteral("level"), QString::fromLatin1(status::kLevelStatus));
    qCInfo(lcConnection) << "connected to" << uri_ << "calls in"
                         << (sessionEncoding_ == Encoding::Amf3 ? "AMF3" : "AMF0");
    const quint64 gen = generation_;
    QPointer<MediaConnection> self(this);
    report(info);
    if (!self || generation_ != gen || state_ != State::Connected) return;
    // Streams made before the success ask for their ids now.
    const auto streams = streams_;
    for (const QPointer<MediaStream>& s : streams) {
        if (!self || generation_ != gen || state_ != State::Connected) return;
        if (s && s->state() == MediaStream::State::Waiting) s->connectionReady();
    }
}

void MediaConnection::handleCallReply(bool success, quint32 txn, const QList<AmfValue>& values) {
    auto it = pending_.find(txn);
    if (it == pending_.end()) {
        qCDebug(lcConnection) << "answer to unknown transaction" << txn;
        return;
    }
    Responder responder = std::move(it->second.responder);
    pending_.erase(it);
    if (pending_.empty()) sweepTimer_->stop();
    const AmfValue commandObject = values.value(2);
    const QList<AmfValue> args = values.size() > 3 ? values.mid(3) : QList<AmfValue>();
    if (success) {
        if (responder.onResult)
            responder.onResult(args.isEmpty() ? commandObject.toQVariant() : args[0].toQVariant());
        return;
    }
    QVariantMap info = infoOf(commandObject, args);
    if (status::code(info).isEmpty()) {
        info = status::make(status::kCallFailed, status::kLevelError,
                            args.isEmpty() ? QString() : args[0].toQVariant().toString());
    }
    if (responder.onStatus) responder.onStatus(info);
}

void MediaConnection::handleServerCall(quint32 msid, const QString& name, double txn,
                                       const QList<AmfValue>& args) {
    const quint64 gen = generation_;
    QPointer<MediaConnection> self(this);
    const QVariantList qargs = toVariants(args);
    emit callReceived(name, qargs);
    if (!self || generation_ != gen || state_ != State::Connected) return;
    const ClientCallResult r = invokeClientMethod(client_, name, qargs);
    if (!self || generation_ != gen || state_ != State::Connected) return;
    if (!r.ok()) {
        qCWarning(lcConnection) << "server call" << name << "not handled:" << r.error;
        if (txn != 0)
            sendCommand(
                msid, kError, txn,
                {AmfValue::fromQVariant(status::make(status::kCallFailed, status::kLevelError, r.error))},
                false);
        return;
    }
    if (txn != 0)
        sendCommand(msid, kResult, txn, {r.returnsValue ? AmfValue::fromQVariant(r.value) : AmfValue::null()},
                    false);
}

void MediaConnection::handleData(const RtmpMessage& message) {
    if (state_ != State::Connected) return;
    Result<QList<AmfValue>> decoded = decodeCommandValues(message.payload, message.type == MsgType::DataAmf3);
    if (!decoded) {
        // Data comes from other publishers through the server: a bad record is theirs, not the link's.
        qCWarning(lcConnection) << "data message dropped, it does not decode:" << decoded.error().toString();
        return;
    }
    if (decoded->isEmpty() || !decoded->at(0).isString()) {
        qCWarning(lcConnection) << "data message without a handler name dropped";
        return;
    }
    if (message.streamId != 0) {
        if (auto it = streamsById_.find(message.streamId); it != streamsById_.end())
            it->second->handleData(decoded.value());
        return;
    }
    handleServerCall(0, decoded->at(0).toString(), 0, decoded->mid(1));
}

// ---------------------------------------------------------------------------------------------------

void MediaConnection::attachStream(MediaStream* stream) {
    streams_.removeAll(nullptr);
    if (!streams_.contains(stream)) streams_ << stream;
}

void MediaConnection::detachStream(MediaStream* stream) {
    streams_.removeAll(stream);
    streams_.removeAll(nullptr);
    for (auto it = streamsById_.begin(); it != streamsById_.end();) {
        if (it->second == stream)
            it = streamsById_.erase(it);
        else
            ++it;
    }
}

void MediaConnection::bindStreamId(quint32 id, MediaStream* stream) {
    streamsById_[id] = stream;
}

void MediaConnection::unbindStreamId(quint32 id) {
    streamsById_.erase(id);
}

bool MediaConnection::sendStreamCommand(quint32 msid, const QString& name, const QList<AmfValue>& args) {
    if (state_ != State::Connected) return false;
    return sendCommand(msid, name, 0, args, true);
}

bool MediaConnection::sendUserControl(const UserControl& event) {
    if (state_ != State::Connected || !session_) return false;
    return session_->send(event.toMessage());
}

} // namespace rtmp
