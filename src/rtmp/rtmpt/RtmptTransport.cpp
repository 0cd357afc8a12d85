#include "rtmp/rtmpt/RtmptTransport.h"

#include "rtmp/Logging.h"
#include "rtmp/transport/SocketLinger.h"

#include <QHostAddress>
#include <QSslConfiguration>
#include <QSslError>
#include <QSslSocket>

namespace rtmp {

namespace {

QString commandName(RtmptCommand c) {
    switch (c) {
    case RtmptCommand::Open:
        return QStringLiteral("open");
    case RtmptCommand::Send:
        return QStringLiteral("send");
    case RtmptCommand::Idle:
        return QStringLiteral("idle");
    case RtmptCommand::Close:
        return QStringLiteral("close");
    case RtmptCommand::Ident:
        return QStringLiteral("ident");
    case RtmptCommand::Unknown:
        break;
    }
    return QStringLiteral("request");
}

} // namespace

RtmptTransport::RtmptTransport(QObject* parent) : RtmptTransport(RtmptClientOptions(), parent) {}

RtmptTransport::RtmptTransport(const RtmptClientOptions& options, QObject* parent)
    : Transport(parent), options_(options), parser_(options.responseLimits) {
    pollTimer_.setSingleShot(true);
    requestTimer_.setSingleShot(true);
    connect(&pollTimer_, &platform::Timer::timeout, this, &RtmptTransport::onPollTimer);
    connect(&requestTimer_, &platform::Timer::timeout, this, [this] {
        fail(QStringLiteral("tunnel: no answer to %1 within %2 ms")
                 .arg(commandName(inFlightCommand_))
                 .arg(options_.requestTimeoutMs));
    });
}

RtmptTransport::~RtmptTransport() {
    // Deleted while open: what was written still goes out.
    if (phase_ == Phase::Open) RtmptTransport::close();
    if (socket_) socket_->disconnect(this);
}

void RtmptTransport::open(const Endpoint& endpoint) {
    if (phase_ != Phase::Idle) {
        qCWarning(lcTransport) << "open() on a tunnel that was already opened";
        return;
    }
    endpoint_ = endpoint;
    if (endpoint_.port == 0) endpoint_.port = Endpoint::defaultPort(endpoint_.scheme);
    setPeerName(QStringLiteral("%1:%2").arg(endpoint_.host).arg(endpoint_.port));
    phase_ = Phase::Connecting;
    setState(State::Connecting);

    QString problem;
    if (!endpoint_.isTunnel())
        problem = QStringLiteral("tunnel: scheme %1 is not rtmpt or rtmpts").arg(endpoint_.scheme);
    else if (endpoint_.host.isEmpty())
        problem = QStringLiteral("tunnel: no host to connect to");
    else if (endpoint_.isTls() && !QSslSocket::supportsSsl())
        problem = QStringLiteral("TLS is not available on this system");
    if (!problem.isEmpty()) {
        QMetaObject::invokeMethod(
            this, [this, problem] { fail(problem); }, Qt::QueuedConnection);
        return;
    }
    const QHostAddress literal(endpoint_.host);
    const QString host = literal.protocol() == QAbstractSocket::IPv6Protocol
                             ? QStringLiteral("[%1]").arg(endpoint_.host)
                             : endpoint_.host;
    hostHeader_ = QStringLiteral("%1:%2").arg(host).arg(endpoint_.port);
    sendRequest(RtmptCommand::Open);
}

void RtmptTransport::startSocket() {
    if (socket_) {
        socket_->disconnect(this);
        socket_->abort();
        socket_->deleteLater();
    }
    socketUsable_ = false;
    socketReusable_ = true;
    parser_ = RtmptResponseParser(options_.responseLimits);
    sslErrors_.clear();

    QTcpSocket* s = nullptr;
    if (endpoint_.isTls()) {
        auto* ssl = new QSslSocket(this);
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        conf.setPeerVerifyMode(QSslSocket::VerifyPeer);
        if (!endpoint_.caCertificates.isEmpty()) conf.addCaCertificates(endpoint_.caCertificates);
        ssl->setSslConfiguration(conf);
        ssl->setPeerVerifyName(endpoint_.host);
        connect(ssl, &QSslSocket::encrypted, this, &RtmptTransport::onSocketUsable);
        connect(ssl, &QSslSocket::sslErrors, this, [this](const QList<QSslError>& errors) {
            // Never ignored: the handshake fails and the error below carries these details.
            QStringList texts;
            for (const QSslError& e : errors)
                texts << e.errorString();
            sslErrors_ = texts.join(QStringLiteral("; "));
        });
        s = ssl;
    } else {
        s = new QTcpSocket(this);
        connect(s, &QTcpSocket::connected, this, &RtmptTransport::onSocketUsable);
    }
    socket_ = s;
    connect(s, &QTcpSocket::readyRead, this, &RtmptTransport::onReadyRead);
    connect(s, &QTcpSocket::disconnected, this, [this] { onSocketEnded(QStringLiteral("closed by peer")); });
    connect(s, &QAbstractSocket::errorOccurred, this, [this, s](QAbstractSocket::SocketError error) {
        QString text = error == QAbstractSocket::RemoteHostClosedError ? QStringLiteral("closed by peer")
                                                                       : s->errorString();
        if (!sslErrors_.isEmpty()) text += QStringLiteral(" (%1)").arg(sslErrors_);
        onSocketEnded(text);
    });
    if (auto* ssl = qobject_cast<QSslSocket*>(s))
        ssl->connectToHostEncrypted(endpoint_.host, endpoint_.port);
    else
        s->connectToHost(endpoint_.host, endpoint_.port);
}

void RtmptTransport::onSocketUsable() {
    if (!socket_ || phase_ == Phase::Closed) return;
    socketUsable_ = true;
    socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    if (!pendingRequest_.isEmpty()) socket_->write(std::exchange(pendingRequest_, QByteArray()));
}

QByteArray RtmptTransport::pathFor(RtmptCommand command) const {
    if (command == RtmptCommand::Open) return QByteArrayLiteral("/open/1");
    return '/' + commandName(command).toLatin1() + '/' + sessionId_ + '/' + QByteArray::number(sequence_);
}

void RtmptTransport::sendRequest(RtmptCommand command) {
    QByteArray body;
    if (command == RtmptCommand::Send)
        body = std::exchange(queue_, QByteArray());
    else
        body = QByteArray(1, '\0');
    const QByteArray request = rtmpt::formatRequest(pathFor(command), hostHeader_.toUtf8(), body);
    if (command != RtmptCommand::Open) ++sequence_;
    inFlight_ = true;
    inFlightCommand_ = command;
    pollTimer_.stop();
    requestTimer_.start(options_.requestTimeoutMs);
    if (socket_ && socketUsable_ && socketReusable_) {
        socket_->write(request);
    } else {
        pendingRequest_ = request;
        startSocket();
    }
}

void RtmptTransport::onReadyRead() {
    if (!socket_ || phase_ == Phase::Closed) return;
    const QByteArray bytes = socket_->readAll();
    const bool ok = parser_.feed(bytes);
    QPointer<RtmptTransport> self = this;
    while (self && phase_ != Phase::Closed && parser_.hasResponse()) {
        const RtmptResponse r = parser_.takeResponse();
        if (!inFlight_) {
            fail(QStringLiteral("tunnel: an answer came without a request"));
            return;
        }
        handleResponse(r);
    }
    if (self && phase_ != Phase::Closed && !ok)
        fail(QStringLiteral("tunnel: broken HTTP answer: %1").arg(parser_.errorString()));
}

void RtmptTransport::onSocketEnded(const QString& reason) {
    if (phase_ == Phase::Closed) return;
    if (socket_ && socket_->bytesAvailable() > 0) onReadyRead();
    if (phase_ == Phase::Closed) return;
    if (inFlight_ && socketUsable_ && parser_.finish()) {
        // An answer that ran to the end of the connection.
        QPointer<RtmptTransport> self = this;
        while (self && phase_ != Phase::Closed && parser_.hasResponse())
            handleResponse(parser_.takeResponse());
        if (!self || phase_ == Phase::Closed) return;
    }
    if (inFlight_) {
        fail(QStringLiteral("tunnel: %1 failed: %2").arg(commandName(inFlightCommand_), reason));
        return;
    }
    // Closed between exchanges (keep-alive ended): the next request opens a new connection.
    socketUsable_ = false;
    socketReusable_ = false;
}

void RtmptTransport::handleResponse(const RtmptResponse& response) {
    const RtmptCommand command = inFlightCommand_;
    inFlight_ = false;
    requestTimer_.stop();
    ++exchanges_;
    if (!response.keepAlive) socketReusable_ = false;
    if (response.status != 200) {
        fail(QStringLiteral("tunnel: %1 answered with HTTP %2")
                 .arg(commandName(command))
                 .arg(response.status));
        return;
    }

    if (command == RtmptCommand::Open) {
        const QByteArray id = response.body.trimmed();
        if (!isValidRtmptSessionId(id)) {
            fail(QStringLiteral("tunnel: open answered without a usable session id"));
            return;
        }
        sessionId_ = id;
        sequence_ = 0;
        phase_ = Phase::Open;
        setState(State::Connected);
        QPointer<RtmptTransport> self = this;
        emit connected();
        if (self && phase_ == Phase::Open) scheduleNext(false);
        return;
    }
    if (command == RtmptCommand::Close) return;

    QByteArray data;
    if (!response.body.isEmpty()) {
        hint_ = quint8(response.body.front());
        data = response.body.mid(1);
    }
    const bool gotData = !data.isEmpty();
    QPointer<RtmptTransport> self = this;
    if (gotData) emit bytesReceived(data);
    if (self && phase_ == Phase::Open) scheduleNext(gotData);
}

void RtmptTransport::scheduleNext(bool gotData) {
    if (inFlight_ || phase_ != Phase::Open) return;
    if (!queue_.isEmpty())
        sendRequest(RtmptCommand::Send);
    else if (gotData)
        sendRequest(RtmptCommand::Idle); // the server may hold more than one answer carried
    else
        pollTimer_.start(rtmpt::pollDelayMs(hint_));
}

void RtmptTransport::onPollTimer() {
    if (phase_ != Phase::Open || inFlight_) return;
    sendRequest(queue_.isEmpty() ? RtmptCommand::Idle : RtmptCommand::Send);
}

void RtmptTransport::write(const QByteArray& bytes) {
    if (state() != State::Connected || phase_ != Phase::Open || bytes.isEmpty()) return;
    if (queue_.size() + bytes.size() > options_.maxQueuedBytes) {
        fail(QStringLiteral("tunnel: more than %1 bytes wait to be sent").arg(options_.maxQueuedBytes));
        return;
    }
    queue_.append(bytes);
    flushSoon();
}

void RtmptTransport::flushSoon() {
    // Writes made in one turn of the event loop (a handshake, a burst of messages) share one send.
    if (flushQueued_) return;
    flushQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            flushQueued_ = false;
            pump();
        },
        Qt::QueuedConnection);
}

void RtmptTransport::pump() {
    if (phase_ != Phase::Open || inFlight_ || queue_.isEmpty()) return;
    sendRequest(RtmptCommand::Send);
}

void RtmptTransport::fail(const QString& reason) {
    if (phase_ == Phase::Closed) return;
    const bool wasOpen = phase_ == Phase::Open;
    phase_ = Phase::Closed;
    inFlight_ = false;
    pollTimer_.stop();
    requestTimer_.stop();
    queue_.clear();
    pendingRequest_.clear();
    if (socket_) {
        socket_->disconnect(this);
        socket_->abort();
        socket_->deleteLater();
        socket_ = nullptr;
    }
    setState(State::Closed);
    qCInfo(lcTransport) << "tunnel to" << peerName() << "ended:" << reason;
    if (wasOpen)
        emit disconnected(reason);
    else
        emit failed(reason);
}

void RtmptTransport::close() {
    if (phase_ == Phase::Closed) return;
    const bool wasOpen = phase_ == Phase::Open;
    phase_ = Phase::Closed;
    pollTimer_.stop();
    requestTimer_.stop();
    setState(State::Closed);
    if (!wasOpen) {
        queue_.clear();
        pendingRequest_.clear();
        dropSocket();
        return;
    }

    // The last requests: what is queued, then the end of the session. They follow a request still in
    // flight on the same connection, or wait with it for a connection still being made.
    int answers = inFlight_ ? 1 : 0;
    QByteArray last = std::exchange(pendingRequest_, QByteArray());
    if (!queue_.isEmpty()) {
        last += rtmpt::formatRequest(pathFor(RtmptCommand::Send), hostHeader_.toUtf8(),
                                     std::exchange(queue_, QByteArray()));
        ++sequence_;
        ++answers;
    }
    last += rtmpt::formatRequest(pathFor(RtmptCommand::Close), hostHeader_.toUtf8(), QByteArray(1, '\0'));
    ++sequence_;
    ++answers;
    inFlight_ = false;
    if (!socket_ || !socketReusable_) {
        // The last connection is over: the requests go on a new one.
        startSocket();
    }
    QTcpSocket* s = socket_;
    socket_ = nullptr;
    s->disconnect(this);
    // An answer may be half read: the rest is parsed where the first part was.
    auto parser = std::make_shared<RtmptResponseParser>(std::move(parser_));
    parser_ = RtmptResponseParser(options_.responseLimits);
    auto left = std::make_shared<int>(answers);
    SocketLinger::start(s, closeTimeout(), last, [parser, left](const QByteArray& bytes) {
        const bool ok = parser->feed(bytes);
        while (parser->hasResponse()) {
            parser->takeResponse();
            --*left;
        }
        return !ok || *left <= 0;
    });
}

void RtmptTransport::dropSocket() {
    if (!socket_) return;
    QTcpSocket* s = socket_;
    socket_ = nullptr;
    s->disconnect(this);
    s->abort();
    s->deleteLater();
}

qint64 RtmptTransport::pendingBytes() const {
    return queue_.size() + pendingRequest_.size();
}

} // namespace rtmp
