#pragma once
// The server side of the RTMP tunnel: the HTTP connections of one listener and the tunnel sessions
// they carry. Each session is a Transport to the RTMP layer above, so a tunnelled client is served by
// the same session code as a TCP one.
//
// Sessions are independent of HTTP connections: a client may use one keep-alive connection, pipeline
// its requests, or spread them over several connections. /open/1 makes a session with a random
// 128-bit id (the id is what authorises every later request, so it is never guessable or logged in
// full). /send feeds its body to the session and answers with a polling hint and the bytes the session
// has queued (at most maxResponseBytes per answer; the rest waits for the next request); /idle only
// collects; /close ends the session. /fcs/ident2 and anything else get 404.
//
// Hints: 1 after an answer that carried data; after emptyRepliesBeforeBackoff empty answers in a row
// they step 3, 5, 9, 0x11, 0x21 (about 15 ms per unit at the client).
//
// Limits: at most maxSessions sessions, and maxSessionsPerAddress from one address (an open past either
// gets 503 and the connection closes; sessions the server already closed do not count); a session
// without requests for sessionTimeoutMs ends; bytes queued for a client that stops collecting are
// capped (maxPendingBytes) and end the session past it; each HTTP connection is dropped after a broken
// request (answered with its error status first), after maxBadRequests requests for unknown paths or
// sessions, when it stops reading its answers (maxConnectionBacklog) or after idleConnectionTimeoutMs
// without a request, or when one request has not arrived in full within requestDeadlineMs of its first
// byte (however slowly the bytes trickle in). Whatever one connection does, the others and their
// sessions go on.
//
// Memory: with a MemoryBudget set, each HTTP connection charges what it holds (the request being read,
// the answers not yet taken) to it, and so do the closed sessions' bytes still waiting for collection, and
// opens are refused while the budget has no room. Until it carries a request for a session whose RTMP connect
// was accepted, a connection holds at most preConnectBytes of a request (its socket buffers no more either);
// past that it is dropped.

#include "platform/Timer.h"
#include "rtmp/rtmpt/RtmptHttp.h"
#include "rtmp/server/LogLimiter.h"
#include "rtmp/server/MemoryBudget.h"
#include "rtmp/transport/Transport.h"

#include <QHash>
#include <QPointer>
#include <QTcpSocket>
#include <deque>

namespace rtmp {

class RtmptTunnel;

struct RtmptServerOptions {
    int maxSessions = 1000;
    int sessionTimeoutMs = 30000;
    qsizetype maxResponseBytes = 256 * 1024;
    qsizetype maxPendingBytes = 32 * 1024 * 1024;
    HttpLimits requestLimits{8 * 1024, 64, 4 * 1024 * 1024};
    int maxBadRequests = 8;
    qint64 maxConnectionBacklog = 8 * 1024 * 1024;
    int idleConnectionTimeoutMs = 60000;
    int requestDeadlineMs = 10000;
    int maxSessionsPerAddress = 32;
    // HTTP connections of one address (the listener refuses more), so one address cannot fill it.
    int maxConnectionsPerAddress = 64;
    qint64 preConnectBytes = 16 * 1024;
    int emptyRepliesBeforeBackoff = 4;
    int warningIntervalMs = 10000;
};

// One tunnel session as the RTMP layer sees it. Made by the tunnel; whoever takes it from
// sessionOpened() owns it (a WireSession reparents it). close() from above keeps what is still queued
// for the client's next request, then the session goes.
class RtmptServerTransport : public Transport {
    Q_OBJECT
public:
    ~RtmptServerTransport() override;

    // Already connected when it is handed out; open() does nothing.
    void open(const Endpoint& endpoint) override;
    using Transport::open;
    void write(const QByteArray& bytes) override;
    void close() override;

    QByteArray sessionId() const { return id_; }
    // Bytes queued for the client and not yet collected by a request.
    qint64 pendingBytes() const override;
    // The RTMP connect over this session was accepted: its HTTP connections get the full limits.
    void setAdmitted();

private:
    friend class RtmptTunnel;
    RtmptServerTransport(RtmptTunnel* tunnel, QByteArray id, const QString& peer);
    void deliver(const QByteArray& bytes);
    void remoteEnded(const QString& reason);

    QPointer<RtmptTunnel> tunnel_;
    QByteArray id_;
};

class RtmptTunnel : public QObject {
    Q_OBJECT
public:
    explicit RtmptTunnel(const RtmptServerOptions& options = RtmptServerOptions(), QObject* parent = nullptr);
    ~RtmptTunnel() override;

    const RtmptServerOptions& options() const { return options_; }
    // Takes over an accepted (and, for TLS, encrypted) HTTP connection.
    void addConnection(QTcpSocket* socket);

    int sessionCount() const { return int(sessions_.size()); }
    // Sessions not yet closed by the server, of every address or of one.
    int openSessionCount(const QString& address = QString()) const;
    void setMemoryBudget(MemoryBudget* budget);
    MemoryBudget* memoryBudget() const { return budget_; }
    int connectionCount() const { return connections_; }
    int connectionsFrom(const QString& address) const { return connectionsByAddress_.value(address); }
    // Ends every session (their transports report disconnected) and drops every HTTP connection.
    void closeAll(const QString& reason);

    // The answer to one request (what a connection writes back); `closeAfter` says the connection must
    // end after writing it. Public for tests that drive the tunnel without sockets.
    QByteArray handle(const RtmptRequest& request, const QString& peer, bool* closeAfter, bool* badRequest);

signals:
    // A new session; the receiver takes ownership of the transport (it is connected already).
    void sessionOpened(rtmp::RtmptServerTransport* transport);

private:
    friend class RtmptServerTransport;
    friend class RtmptHttpConnection;
    struct Session {
        QPointer<RtmptServerTransport> transport;
        std::deque<QByteArray> out;
        qint64 outBytes = 0;
        quint8 hint = rtmpt::kMinPollHint;
        int emptyReplies = 0;
        qint64 lastSeenMs = 0;
        bool closed = false; // ended by the server; what is queued is still delivered
        bool overflow = false;
        bool admitted = false; // its RTMP connect was accepted
        QString peer;
        QString address;
    };

    Session* find(const QByteArray& id);
    QByteArray collect(Session& s);
    void enqueue(const QByteArray& id, const QByteArray& bytes);
    void transportClosed(const QByteArray& id);
    void transportGone(const QByteArray& id);
    void endSession(const QByteArray& id, const QString& reason);
    void sweep();
    bool isAdmitted(const QByteArray& id) const;
    // What sessions the server closed still hold for their client's last requests.
    void chargeLeftovers();
    void warn(const QString& cause, const QString& text);
    QByteArray newSessionId() const;
    static QString shortId(const QByteArray& id);

    RtmptServerOptions options_;
    QHash<QByteArray, Session> sessions_;
    platform::Timer sweepTimer_;
    int connections_ = 0;
    QHash<QString, int> connectionsByAddress_;
    MemoryBudget* budget_ = nullptr;
    std::unique_ptr<MemoryBudget::Account> leftovers_;
    LogLimiter warnings_;
};

// One HTTP connection of a tunnel listener (internal; made by RtmptTunnel::addConnection).
class RtmptHttpConnection : public QObject {
    Q_OBJECT
public:
    RtmptHttpConnection(RtmptTunnel* tunnel, QTcpSocket* socket);
    ~RtmptHttpConnection() override;

    // Ends the connection at once.
    void drop(const QString& reason);

private:
    void onReadyRead();
    // Reads what is there: everything once admitted, otherwise up to the allowance. False when the
    // connection was dropped for holding too much.
    bool readSlice(QByteArray* bytes);
    void chargeBudget();

    QPointer<RtmptTunnel> tunnel_;
    QPointer<QTcpSocket> socket_;
    RtmptRequestParser parser_;
    QString peer_;
    QString address_;
    int badRequests_ = 0;
    bool closing_ = false;
    bool admitted_ = false;
    qint64 readBufferBytes_ = 0; // the socket's buffer once admitted
    platform::Timer idleTimer_;
    platform::Timer requestTimer_;
    std::unique_ptr<MemoryBudget::Account> account_;
};

} // namespace rtmp
