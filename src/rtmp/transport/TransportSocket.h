#pragma once
// Socket transports: plain TCP, and TLS with the peer's certificate always verified against the system
// CAs plus any extra CAs the endpoint carries, and the host name checked.
//
// close() hands the socket to a SocketLinger, which delivers what is still queued and then ends the
// connection; the transport holds no socket after that (socket() is null).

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
    explicit TcpTransport(QTcpSocket* socket, QObject* parent = nullptr);
    ~TcpTransport() override;

    void open(const Endpoint& endpoint) override;
    using Transport::open;
    void write(const QByteArray& bytes) override;
    void close() override;
    // Plain bytes not yet written to the system, and for TLS the encrypted ones too.
    qint64 pendingBytes() const override;

    QTcpSocket* socket() const { return socket_; }

protected:
    // A new socket for open(); subclasses with their own socket type set it up here.
    virtual QTcpSocket* newSocket();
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
    void takeLastBytes();

    QPointer<QTcpSocket> socket_;
};

class TlsTransport : public TcpTransport {
    Q_OBJECT
public:
    explicit TlsTransport(QObject* parent = nullptr);
    ~TlsTransport() override;

protected:
    QTcpSocket* newSocket() override;
    void connectSocket(const Endpoint& endpoint) override;
    QString describeError(QAbstractSocket::SocketError error) const override;

private:
    QSslSocket* sslSocket() const;
    QString sslErrorText_;
};

} // namespace rtmp
