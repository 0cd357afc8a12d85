#pragma once
// Socket transports: plain TCP, and TLS with the peer's certificate always verified against the system
// CAs plus any extra CAs the endpoint carries, and the host name checked.
//
// close() hands the socket to a SocketLinger, which delivers what is still queued and then ends the
// connection; the transport holds no socket after that (socket() is null).
//
// Plain TCP writes do not go through QTcpSocket's write buffer: it copies every write of less than 4 KB
// into a block of its own (16 KB at least) that each connection then keeps, and sends one block per
// turn of the event loop. Written buffers are queued as they are (a relayed message's shared chunks
// stay shared) and handed to the system at once, gathered in one send; what the system does not take
// waits for the socket to become writable.

#include "rtmp/transport/Transport.h"

#include <QList>
#include <QPointer>
#include <QSocketNotifier>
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
    void writePair(const QByteArray& first, const QByteArray& second) override;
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
    // Plain TCP, where writes go straight to the descriptor (TLS needs the socket's own buffer).
    bool writesDirect() const;
    void chooseWriteMode();
    void flushQueue();
    void dropQueue();
    void sendFailed(int error);

    QPointer<QTcpSocket> socket_;
    // A QList: empty, it allocates nothing (a deque takes half a kilobyte per connection up front).
    QList<QByteArray> queue_;
    qsizetype queueOffset_ = 0; // bytes of queue_.front() already sent
    qint64 queued_ = 0;
    QSocketNotifier* writable_ = nullptr;
    bool direct_ = false;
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
