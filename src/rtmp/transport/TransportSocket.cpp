#include "rtmp/transport/TransportSocket.h"

#include "rtmp/Logging.h"
#include "rtmp/transport/SocketLinger.h"

#include <QSslConfiguration>
#include <QSslError>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/uio.h>

namespace rtmp {

namespace {
#ifdef MSG_NOSIGNAL
// a peer that went away is an error value here, never SIGPIPE
constexpr int kSendFlags = MSG_NOSIGNAL | MSG_DONTWAIT;
constexpr bool kDirectWritesPossible = true;
#else
// Apple's systems have no MSG_NOSIGNAL: writes stay with Qt's socket there, which keeps SIGPIPE away itself
constexpr int kSendFlags = MSG_DONTWAIT;
constexpr bool kDirectWritesPossible = false;
#endif
} // namespace

quint16 Endpoint::defaultPort(const QString& scheme) {
    if (scheme == QLatin1String("rtmps") || scheme == QLatin1String("rtmpts")) return 443;
    if (scheme == QLatin1String("rtmpt")) return 80;
    return 1935;
}

// ---- TCP ------------------------------------------------------------------------------------------

TcpTransport::TcpTransport(QObject* parent) : Transport(parent) {}

TcpTransport::TcpTransport(QTcpSocket* socket, QObject* parent) : Transport(parent) {
    attach(socket);
    setPeerName(QStringLiteral("%1:%2").arg(socket->peerAddress().toString()).arg(socket->peerPort()));
    setState(socket->state() == QAbstractSocket::ConnectedState ? State::Connected : State::Closed);
    chooseWriteMode();
    // Accepted sockets come with Nagle's algorithm on: a small message to a peer that has not yet
    // acknowledged the previous one would wait for its delayed ACK.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // Bytes that came before we were attached; queued so the owner can connect to us first.
    QMetaObject::invokeMethod(this, &TcpTransport::onReadyRead, Qt::QueuedConnection);
}

TcpTransport::~TcpTransport() {
    // Deleted while open: what was written still goes out. Our signals must not fire from in here.
    if (state() == State::Connected) TcpTransport::close();
    if (socket_) socket_->disconnect(this);
}

QTcpSocket* TcpTransport::newSocket() {
    return new QTcpSocket;
}

void TcpTransport::attach(QTcpSocket* socket) {
    socket_ = socket;
    socket->setParent(this);
    connect(socket, &QTcpSocket::readyRead, this, &TcpTransport::onReadyRead);
    connect(socket, &QTcpSocket::disconnected, this, &TcpTransport::onSocketDisconnected);
    connect(socket, &QAbstractSocket::errorOccurred, this, &TcpTransport::onSocketError);
}

void TcpTransport::open(const Endpoint& endpoint) {
    if (state() == State::Connecting || state() == State::Connected) {
        qCWarning(lcTransport) << "open() on a transport that is already open";
        return;
    }
    setPeerName(QStringLiteral("%1:%2").arg(endpoint.host).arg(endpoint.port));
    setState(State::Connecting);
    if (endpoint.host.isEmpty() || endpoint.port == 0) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (state() != State::Connecting) return;
                setState(State::Closed);
                emit failed(QStringLiteral("no host or port to connect to"));
            },
            Qt::QueuedConnection);
        return;
    }
    if (!socket_) attach(newSocket());
    dropQueue();
    socket_->abort();
    direct_ = false;
    connectSocket(endpoint);
}

void TcpTransport::connectSocket(const Endpoint& endpoint) {
    connect(socket_, &QTcpSocket::connected, this, &TcpTransport::onUsable, Qt::UniqueConnection);
    socket_->connectToHost(endpoint.host, endpoint.port);
}

void TcpTransport::onUsable() {
    if (state() != State::Connecting) return;
    socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    chooseWriteMode();
    setState(State::Connected);
    emit connected();
    if (state() == State::Connected && socket_ && socket_->bytesAvailable() > 0) onReadyRead();
}

void TcpTransport::write(const QByteArray& bytes) {
    if (state() != State::Connected || !socket_ || bytes.isEmpty()) return;
    if (!writesDirect()) {
        socket_->write(bytes);
        return;
    }
    queue_.push_back(bytes);
    queued_ += bytes.size();
    // Behind bytes that wait for the socket: the notifier sends them in order.
    if (queue_.size() == 1) flushQueue();
}

void TcpTransport::writePair(const QByteArray& first, const QByteArray& second) {
    if (state() != State::Connected || !socket_) return;
    if (!writesDirect()) {
        socket_->write(first);
        socket_->write(second);
        return;
    }
    const bool idle = queue_.empty();
    for (const QByteArray* piece : {&first, &second}) {
        if (piece->isEmpty()) continue;
        queue_.push_back(*piece);
        queued_ += piece->size();
    }
    if (idle && !queue_.empty()) flushQueue();
}

bool TcpTransport::writesDirect() const {
    return direct_ && socket_;
}

void TcpTransport::chooseWriteMode() {
    // Decided once the stream is usable: the check costs a cast and a descriptor lookup, and every
    // message to every player asks.
    direct_ = kDirectWritesPossible && socket_ && !qobject_cast<const QSslSocket*>(socket_.data()) &&
              socket_->socketDescriptor() >= 0;
}

void TcpTransport::flushQueue() {
    if (!socket_ || state() != State::Connected) {
        dropQueue();
        return;
    }
    const int fd = int(socket_->socketDescriptor());
    constexpr int kMaxPieces = 64;
    while (!queue_.empty()) {
        iovec iov[kMaxPieces];
        int pieces = 0;
        for (auto it = queue_.cbegin(); it != queue_.cend() && pieces < kMaxPieces; ++it, ++pieces) {
            const qsizetype skip = pieces == 0 ? queueOffset_ : 0;
            iov[pieces].iov_base = const_cast<char*>(it->constData() + skip);
            iov[pieces].iov_len = size_t(it->size() - skip);
        }
        msghdr msg{};
        msg.msg_iov = iov;
        msg.msg_iovlen = size_t(pieces);
        const ssize_t sent = ::sendmsg(fd, &msg, kSendFlags);
        if (sent < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                if (!writable_) {
                    writable_ = new QSocketNotifier(fd, QSocketNotifier::Write, this);
                    connect(writable_, &QSocketNotifier::activated, this, &TcpTransport::flushQueue);
                }
                writable_->setEnabled(true);
                return;
            }
            sendFailed(errno);
            return;
        }
        queued_ -= sent;
        qsizetype left = qsizetype(sent);
        while (left > 0) {
            const qsizetype inFront = queue_.front().size() - queueOffset_;
            if (left < inFront) {
                queueOffset_ += left;
                break;
            }
            left -= inFront;
            queue_.pop_front();
            queueOffset_ = 0;
        }
    }
    if (writable_) writable_->setEnabled(false);
}

void TcpTransport::dropQueue() {
    queue_.clear();
    queueOffset_ = 0;
    queued_ = 0;
    delete writable_;
    writable_ = nullptr;
}

void TcpTransport::sendFailed(int error) {
    dropQueue();
    const QString reason =
        QStringLiteral("send failed: %1").arg(QString::fromLocal8Bit(std::strerror(error)));
    // Not from inside write(): the owner is in the middle of sending.
    QMetaObject::invokeMethod(
        this,
        [this, reason] {
            if (state() != State::Connected) return;
            setState(State::Closed);
            qCInfo(lcTransport) << "connection to" << peerName() << "ended:" << reason;
            emit disconnected(reason);
        },
        Qt::QueuedConnection);
}

void TcpTransport::close() {
    const bool wasConnected = state() == State::Connected;
    setState(State::Closed);
    if (!socket_) return;
    QTcpSocket* s = socket_;
    // What the system did not take yet goes to the socket's own buffer, which the linger delivers.
    const bool deliver = wasConnected && s->state() == QAbstractSocket::ConnectedState;
    if (deliver && !queue_.empty()) {
        s->write(queue_.front().mid(queueOffset_));
        for (auto it = std::next(queue_.cbegin()); it != queue_.cend(); ++it)
            s->write(*it);
    }
    dropQueue();
    socket_ = nullptr;
    s->disconnect(this);
    if (deliver) {
        // Delivers what is queued, apart from us: the owner may delete us right away.
        SocketLinger::start(s, closeTimeout());
    } else {
        // Nothing was written before the connection was usable.
        s->abort();
        s->deleteLater();
    }
}

qint64 TcpTransport::pendingBytes() const {
    if (!socket_) return 0;
    // Direct writes leave nothing in the socket's own buffer.
    if (direct_) return queued_;
    qint64 n = queued_ + socket_->bytesToWrite();
    if (const auto* ssl = qobject_cast<const QSslSocket*>(socket_.data())) n += ssl->encryptedBytesToWrite();
    return n;
}

QString TcpTransport::describeError(QAbstractSocket::SocketError error) const {
    if (error == QAbstractSocket::RemoteHostClosedError) return QStringLiteral("closed by peer");
    return socket_ ? socket_->errorString() : QStringLiteral("socket error %1").arg(int(error));
}

void TcpTransport::takeLastBytes() {
    // The peer's last bytes may come together with the end of the stream (a TLS peer that shuts its
    // side without a closing alert, say): they are handed up before the end is.
    if (state() == State::Connected && socket_ && socket_->bytesAvailable() > 0) onReadyRead();
}

void TcpTransport::onSocketError(QAbstractSocket::SocketError error) {
    QPointer<TcpTransport> self = this;
    takeLastBytes();
    if (!self) return;
    const QString reason = describeError(error);
    // The socket's descriptor is gone or going: nothing more can be sent on it.
    dropQueue();
    if (state() == State::Connecting) {
        setState(State::Closed);
        qCInfo(lcTransport) << "connect to" << peerName() << "failed:" << reason;
        emit failed(reason);
    } else if (state() == State::Connected) {
        setState(State::Closed);
        qCInfo(lcTransport) << "connection to" << peerName() << "ended:" << reason;
        emit disconnected(reason);
    }
}

void TcpTransport::onSocketDisconnected() {
    QPointer<TcpTransport> self = this;
    takeLastBytes();
    if (!self) return;
    dropQueue();
    if (state() == State::Connected) {
        setState(State::Closed);
        emit disconnected(QStringLiteral("closed by peer"));
    } else if (state() == State::Connecting) {
        setState(State::Closed);
        emit failed(QStringLiteral("closed by peer before the connection was ready"));
    }
}

void TcpTransport::onReadyRead() {
    if (state() != State::Connected || !socket_) return;
    // Asking for exactly what is buffered takes the socket's read block itself instead of a copy, so
    // the socket does not keep a 16 KB block for every idle connection (readAll() would copy and leave
    // the block with the socket).
    const QByteArray bytes = socket_->read(socket_->bytesAvailable());
    if (!bytes.isEmpty()) emit bytesReceived(bytes);
}

// ---- TLS ------------------------------------------------------------------------------------------

TlsTransport::TlsTransport(QObject* parent) : TcpTransport(parent) {}

TlsTransport::~TlsTransport() = default;

QTcpSocket* TlsTransport::newSocket() {
    auto* ssl = new QSslSocket;
    connect(ssl, &QSslSocket::encrypted, this, &TlsTransport::onUsable);
    connect(ssl, &QSslSocket::sslErrors, this, [this](const QList<QSslError>& errors) {
        // Never ignored: the handshake fails and errorOccurred reports it with these details.
        QStringList texts;
        for (const QSslError& e : errors)
            texts << e.errorString();
        sslErrorText_ = texts.join(QStringLiteral("; "));
    });
    return ssl;
}

QSslSocket* TlsTransport::sslSocket() const {
    return static_cast<QSslSocket*>(socket());
}

void TlsTransport::connectSocket(const Endpoint& endpoint) {
    sslErrorText_.clear();
    if (!QSslSocket::supportsSsl()) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (state() != State::Connecting) return;
                setState(State::Closed);
                emit failed(QStringLiteral("TLS is not available on this system"));
            },
            Qt::QueuedConnection);
        return;
    }
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!endpoint.caCertificates.isEmpty()) conf.addCaCertificates(endpoint.caCertificates);
    sslSocket()->setSslConfiguration(conf);
    sslSocket()->setPeerVerifyName(endpoint.host);
    sslSocket()->connectToHostEncrypted(endpoint.host, endpoint.port);
}

QString TlsTransport::describeError(QAbstractSocket::SocketError error) const {
    if (!sslErrorText_.isEmpty() && error == QAbstractSocket::SslHandshakeFailedError)
        return QStringLiteral("TLS certificate not accepted: %1").arg(sslErrorText_);
    return TcpTransport::describeError(error);
}

} // namespace rtmp
