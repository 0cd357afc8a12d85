#pragma once
// A socket whose transport has closed: it stays, owned by no transport, until what was written on it
// has reached the peer, then goes - or at the time-out, whichever comes first. Deleting the transport
// right after close() does not cut it short.
//
// Stream (TCP, TLS): once everything written is handed to the system, our sending side is shut and
// what the peer still sends is read and dropped until it closes its side. Closing a socket that holds
// unread bytes would reset the connection, and a reset can throw away our last bytes at the peer
// before it reads them.
// Requests (the HTTP tunnel): `toWrite` goes out once the socket is usable, and the socket closes once
// `answered` says the answers to everything we sent are in.

#include "platform/Timer.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTcpSocket>
#include <functional>

namespace rtmp {

class SocketLinger : public QObject {
    Q_OBJECT
public:
    // Fed every byte the peer sends; true once the peer has answered all that was sent.
    using AnswerCheck = std::function<bool(const QByteArray& bytes)>;

    // Takes the socket over (connected, or still connecting when `toWrite` waits for it). Signals from
    // the socket to its former owner must be disconnected first.
    static void start(QTcpSocket* socket, int timeoutMs, QByteArray toWrite = {}, AnswerCheck answered = {});
    // Sockets lingering now in this process.
    static int count();

    ~SocketLinger() override;

private:
    SocketLinger(QTcpSocket* socket, int timeoutMs, QByteArray toWrite, AnswerCheck answered);
    bool usable() const;
    bool flushed() const;
    void onUsable();
    void stepSoon();
    void step();
    void onReadyRead();
    void finish();

    QPointer<QTcpSocket> socket_;
    QByteArray toWrite_;
    AnswerCheck answered_;
    platform::Timer timer_;
    bool written_ = false;
    bool shut_ = false;
    bool stepQueued_ = false;
    bool done_ = false;
};

} // namespace rtmp
