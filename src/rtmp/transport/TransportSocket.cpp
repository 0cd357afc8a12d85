#include "rtmp/transport/TransportSocket.h"

#include "rtmp/Logging.h"

#include <QSslConfiguration>
#include <QSslError>

namespace rtmp {

quint16 Endpoint::defaultPort(const QString& scheme)
{
    if (scheme == QLatin1String("rtmps") || scheme == QLatin1String("rtmpts"))
        return 443;
    if (scheme == QLatin1String("rtmpt"))
        return 80;
    return 1935;
}

// ---- TCP ------------------------------------------------------------------------------------------

TcpTransport::TcpTransport(QObject* parent) : TcpTransport(new QTcpSocket, false, parent) {}

TcpTransport::TcpTransport(QTcpSocket* connectedSocket, QObject* parent) : TcpTransport(connectedSocket, true, parent)
{
}

TcpTransport::TcpTransport(QTcpSocket* socket, bool alreadyConnected, QObject* parent) : Transport(parent)
{
    attach(socket);
    if (alreadyConnected) {
        setPeerName(QStringLiteral("%1:%2").arg(socket->peerAddress().toString()).arg(socket->peerPort()));
        setState(socket->state() == QAbstractSocket::ConnectedState ? State::Connected : State::Closed);
        // Accepted sockets come with Nagle's algorithm on: a small message to a peer that has not yet
        // acknowledged the previous one would wait for its delayed ACK.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        // Bytes that came before we were attached; queued so the owner can connect to us first.
        QMetaObject::invokeMethod(this, &TcpTransport::onReadyRead, Qt::QueuedConnection);
    }
}

TcpTransport::~TcpTransport()
{
    // Our signals must not fire from inside the destructor.
    if (socket_)
        socket_->disconnect(this);
}

void TcpTransport::attach(QTcpSocket* socket)
{
    socket_ = socket;
    socket->setParent(this);
    connect(socket, &QTcpSocket::readyRead, this, &TcpTransport::onReadyRead);
    connect(socket, &QTcpSocket::disconnected, this, &TcpTransport::onSocketDisconnected);
    connect(socket, &QAbstractSocket::errorOccurred, this, &TcpTransport::onSocketError);
}

void TcpTransport::open(const Endpoint& endpoint)
{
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
                if (state() != State::Connecting)
                    return;
                setState(State::Closed);
                emit failed(QStringLiteral("no host or port to connect to"));
            },
            Qt::QueuedConnection);
        return;
    }
    socket_->abort();
    connectSocket(endpoint);
}

void TcpTransport::connectSocket(const Endpoint& endpoint)
{
    connect(socket_, &QTcpSocket::connected, this, &TcpTransport::onUsable, Qt::UniqueConnection);
    socket_->connectToHost(endpoint.host, endpoint.port);
}

void TcpTransport::onUsable()
{
    if (state() != State::Connecting)
        return;
    socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    setState(State::Connected);
    emit connected();
    if (state() == State::Connected && socket_ && socket_->bytesAvailable() > 0)
        onReadyRead();
}

void TcpTransport::write(const QByteArray& bytes)
{
    if (state() != State::Connected || !socket_)
        return;
    socket_->write(bytes);
}

void TcpTransport::close()
{
    const bool wasOpen = state() == State::Connecting || state() == State::Connected;
    setState(State::Closed);
    if (socket_ && wasOpen) {
        // Flushes what is queued, then closes; no signal reaches our users (state is Closed).
        socket_->disconnectFromHost();
    }
}

QString TcpTransport::describeError(QAbstractSocket::SocketError error) const
{
    if (error == QAbstractSocket::RemoteHostClosedError)
        return QStringLiteral("closed by peer");
    return socket_ ? socket_->errorString() : QStringLiteral("socket error %1").arg(int(error));
}

void TcpTransport::onSocketError(QAbstractSocket::SocketError error)
{
    const QString reason = describeError(error);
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

void TcpTransport::onSocketDisconnected()
{
    if (state() == State::Connected) {
        setState(State::Closed);
        emit disconnected(QStringLiteral("closed by peer"));
    } else if (state() == State::Connecting) {
        setState(State::Closed);
        emit failed(QStringLiteral("closed by peer before the connection was ready"));
    }
}

void TcpTransport::onReadyRead()
{
    if (state() != State::Connected || !socket_)
        return;
    const QByteArray bytes = socket_->readAll();
    if (!bytes.isEmpty())
        emit bytesReceived(bytes);
}

// ---- TLS ------------------------------------------------------------------------------------------

TlsTransport::TlsTransport(QObject* parent) : TcpTransport(new QSslSocket, false, parent)
{
    connect(sslSocket(), &QSslSocket::encrypted, this, &TlsTransport::onUsable);
    connect(sslSocket(), &QSslSocket::sslErrors, this, [this](const QList<QSslError>& errors) {
        // Never ignored: the handshake fails and errorOccurred reports it with these details.
        QStringList texts;
        for (const QSslError& e : errors)
            texts << e.errorString();
        sslErrorText_ = texts.join(QStringLiteral("; "));
    });
}

TlsTransport::~TlsTransport() = default;

QSslSocket* TlsTransport::sslSocket() const { return static_cast<QSslSocket*>(socket()); }

void TlsTransport::connectSocket(const Endpoint& endpoint)
{
    sslErrorText_.clear();
    if (!QSslSocket::supportsSsl()) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (state() != State::Connecting)
                    return;
                setState(State::Closed);
                emit failed(QStringLiteral("TLS is not available on this system"));
            },
            Qt::QueuedConnection);
        return;
    }
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!endpoint.caCertificates.isEmpty())
        conf.addCaCertificates(endpoint.caCertificates);
    sslSocket()->setSslConfiguration(conf);
    sslSocket()->setPeerVerifyName(endpoint.host);
    sslSocket()->connectToHostEncrypted(endpoint.host, endpoint.port);
}

QString TlsTransport::describeError(QAbstractSocket::SocketError error) const
{
    if (!sslErrorText_.isEmpty() && error == QAbstractSocket::SslHandshakeFailedError)
        return QStringLiteral("TLS certificate not accepted: %1").arg(sslErrorText_);
    return TcpTransport::describeError(error);
}

} // namespace rtmp
