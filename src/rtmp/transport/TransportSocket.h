#pragma once
// Socket transports: plain TCP, and TLS with the peer's certificate always verified against the system
// CAs plus any extra CAs the endpoint carries, and the host name checked.

#include "rtmp/transport/Transport.h"

#include <QPointer>
#include <QSslSocket>
#include <QTcpSocket>

namespace rtmp {

class TcpTransport : public Transport {
    Q_OBJECT
public:
    explicit TcpTransport(QObject* parent = nullptr);
    // Server side: wraps a socket that is already connected (it is reparented to this transport).
    explicit TcpTransport(QTcpSocket* connectedSocket, QObject* parent = nullptr);
    ~TcpTransport() override;

    void open(const Endpoint& endpoint) override;
    using Transport::open;
    void write(const QByteArray& bytes) override;
    void close() override;

    QTcpSocket* socket() const { return socket_; }

protected:
    // For subclasses with their own socket type; the transport takes ownership.
    TcpTransport(QTcpSocket* socket, bool alreadyConnected, QObject* parent);
    void attach(QTcpSocket* socket);
    virtual void connectSocket(const Endpoint& endpoint);
    // Called once the stream is usable (TCP connected / TLS encrypted).
    void onUsable();
    // The text a socket error is reported with.
    virtual QString describeError(QAbstractSocket::SocketError error) const;

private:
    void onSocketError(QAbstractSocket::SocketError error);
    void onReadyRead();
    void onSocketDisconnected();

    QPointer<QTcpSocket> socket_;
};

class TlsTransport : public TcpTransport {
    Q_OBJECT
public:
    explicit TlsTransport(QObject* parent = nullptr);
    ~TlsTransport() override;

protected:
    void connectSocket(const Endpoint& endpoint) override;
    QString describeError(QAbstractSocket::SocketError error) const override;

private:
    QSslSocket* sslSocket() const;
    QString sslErrorText_;
};

} // namespace rtmp
