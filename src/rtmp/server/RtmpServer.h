#pragma once
// The RTMP server the reference meeting service and the tests run: listeners for rtmp, rtmps, rtmpt and
// rtmpts, a ServerSession per client, the hooks the application fills in, the live stream registry and
// the shared objects of every application path.
//
// Listeners: listen() binds an address and port (port 0 picks a free one; port() reports it) and can be
// stopped and started again on the same port. TLS listeners present the configured certificate; a TLS
// handshake that has not finished within tlsHandshakeTimeoutMs is dropped. Each listener caps its open
// connections (the excess is closed at once) and its tunnel sessions.
//
// Memory: every buffer a peer can fill (partly received messages and requests, output queued for it) is
// charged to one MemoryBudget of memoryBudgetBytes. Until its connect is accepted a peer may hold only
// preConnectBytes (a connect message needs a few KB). When the budget is short new peers are refused
// first, then the largest peers not yet admitted are dropped; an admitted client never is. One address
// may have at most maxPendingPerAddress rtmp/rtmps peers that have not connected yet, and on a tunnel
// listener at most the tunnel's maxConnectionsPerAddress HTTP connections, so it cannot take a listener
// from everybody else. Warnings from floods are rate-limited (LogLimiter).
//
// Hooks (all optional): the connect handler decides on each connect (default: accept); call handlers by
// method name, then the default call handler, answer the client's calls (a method nobody handles gets
// an `_error` "NetConnection.Call.Failed" when the client wants an answer); the publish and play
// handlers may refuse a stream. Signals tell when clients connect and leave.
//
// The application publishes from code with publishLocal(): the returned publisher feeds FLV tag bodies
// into the stream like a client would. Shared object messages of clients go to sharedObjects(), scoped
// by the client's application path, and what it answers is delivered; the application's own changes go
// through setSharedSlot() and friends (or deliver() with the registry's answer).

#include "rtmp/server/LogLimiter.h"
#include "rtmp/server/MemoryBudget.h"
#include "rtmp/server/RtmptServer.h"
#include "rtmp/server/ServerSession.h"
#include "rtmp/server/ServerSharedObjects.h"
#include "rtmp/server/StreamRegistry.h"
#include "rtmp/wire/ChunkReader.h"

#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QTcpServer>
#include <functional>
#include <map>

namespace rtmp {

class LocalPublisher;
class ServerListener;

enum class ListenerKind { Rtmp, Rtmps, Rtmpt, Rtmpts };
QString listenerScheme(ListenerKind kind);

struct ListenerConfig {
    ListenerKind kind = ListenerKind::Rtmp;
    QHostAddress address = QHostAddress(QHostAddress::LocalHost);
    quint16 port = 0;
    // rtmps / rtmpts: the local certificate and private key (and chain) to present.
    QSslConfiguration tls;
    int maxConnections = 2000;
};

// What one client may hold in partly received messages: less than the reader's default, since a
// server has many clients.
inline ChunkReaderLimits serverReaderLimits() {
    ChunkReaderLimits l;
    l.maxMessageSize = 8 * 1024 * 1024;
    l.maxChunkStreams = 64;
    l.maxBufferedBytes = 16 * 1024 * 1024;
    return l;
}

struct RtmpServerOptions {
    ServerSessionOptions session;
    ChunkReaderLimits readerLimits = serverReaderLimits();
    RelayLimits relay;
    RtmptServerOptions tunnel;
    ServerSharedObjects::Limits sharedObjects;
    int tlsHandshakeTimeoutMs = 10000;
    // Socket read buffer per connection: a client that floods is slowed by TCP rather than buffered.
    qint64 socketReadBufferBytes = 256 * 1024;
    // What all peers together may make the server hold (see above).
    qint64 memoryBudgetBytes = 256 * 1024 * 1024;
    // What one peer may hold before its connect is accepted.
    qint64 preConnectBytes = 16 * 1024;
    int maxPendingPerAddress = 32;
    // Warnings of one kind are written at most once per interval, with the count held back.
    int warningIntervalMs = 10000;
};

class RtmpServer : public QObject {
    Q_OBJECT
public:
    using ConnectHandler =
        std::function<ConnectDecision(ServerSession& session, const ConnectRequest& request)>;
    using CallHandler = std::function<void(ServerSession& session, ServerCall& call)>;
    // Return false (with a reason for the client's status) to refuse.
    using StreamHandler = std::function<bool(ServerSession& session, const QString& name, QString* reason)>;
    // The name under which a client's publish goes into the registry (default: the name it asked for),
    // so that an application can keep the streams of clients that all publish one name apart.
    using PublishNameHandler = std::function<QString(const ServerSession& session, const QString& name)>;
    // Whether a client may use a shared object (default: yes); the messages of one that may not are dropped.
    using SharedObjectHandler = std::function<bool(const ServerSession& session, const QString& name)>;

    explicit RtmpServer(QObject* parent = nullptr);
    explicit RtmpServer(const RtmpServerOptions& options, QObject* parent = nullptr);
    ~RtmpServer() override;

    const RtmpServerOptions& options() const { return options_; }

    // ---- listeners ----
    // Returns the listener's id, or -1 with the reason in `error`.
    int listen(const ListenerConfig& config, QString* error = nullptr);
    quint16 port(int listener) const;
    QHostAddress address(int listener) const;
    bool isListening(int listener) const;
    // Stops accepting; clients already connected stay.
    void stopListener(int listener);
    // Listens again on the port it had.
    bool restartListener(int listener, QString* error = nullptr);
    RtmptTunnel* tunnel(int listener) const;

    // A client on an already connected transport (a PipeTransport end in tests, say). The server
    // takes ownership of the transport.
    ServerSession* attach(Transport* transport, const QString& kind = QStringLiteral("pipe"));

    // ---- hooks ----
    void setConnectHandler(ConnectHandler handler) { connectHandler_ = std::move(handler); }
    void setCallHandler(const QString& method, CallHandler handler);
    void setDefaultCallHandler(CallHandler handler) { defaultCallHandler_ = std::move(handler); }
    void setPublishHandler(StreamHandler handler) { publishHandler_ = std::move(handler); }
    void setPlayHandler(StreamHandler handler) { playHandler_ = std::move(handler); }
    void setPublishNameHandler(PublishNameHandler handler) { publishNameHandler_ = std::move(handler); }
    void setSharedObjectHandler(SharedObjectHandler handler) { sharedObjectHandler_ = std::move(handler); }
    QString publishName(const ServerSession& session, const QString& name) const {
        return publishNameHandler_ ? publishNameHandler_(session, name) : name;
    }

    // ---- clients ----
    QList<ServerSession*> sessions() const;
    ServerSession* session(quint64 id) const;
    int sessionCount() const { return int(sessions_.size()); }
    // Sessions whose connect was accepted, of one application path (all when empty).
    QList<ServerSession*> clients(const QString& app = QString()) const;
    // Calls a method on every connected client of an application path.
    void broadcast(const QString& app, const QString& method, const QList<AmfValue>& arguments);
    void disconnectAll(const QString& reason);

    // What peers hold, over every listener.
    const MemoryBudget& memoryBudget() const { return budget_; }
    // rtmp/rtmps peers from `address` whose connect has not been accepted yet.
    int pendingFrom(const QString& address) const { return pendingByAddress_.value(address); }

    // ---- streams ----
    StreamRegistry& streams() { return registry_; }
    // Publishes a live stream from code; nullptr when the name is published already. The publisher is
    // owned by the server; close() ends the publish and deletes it later.
    LocalPublisher* publishLocal(const QString& app, const QString& name);

    // ---- shared objects ----
    ServerSharedObjects& sharedObjects() { return sharedObjects_; }
    // Sends what the registry answered to the clients it names.
    void deliver(const QList<ServerSharedObjects::Outgoing>& outgoing);
    void setSharedSlot(const QString& app, const QString& name, const QString& slot, const AmfValue& value,
                       bool persistent = false);
    void deleteSharedSlot(const QString& app, const QString& name, const QString& slot,
                          bool persistent = false);
    void sendSharedMessage(const QString& app, const QString& name, const QString& handler,
                           const QList<AmfValue>& arguments, bool persistent = false);

signals:
    // A transport was accepted (before the handshake).
    void sessionStarted(rtmp::ServerSession* session);
    // A connect was accepted: the application can call the client now.
    void clientConnected(rtmp::ServerSession* session);
    // A session ended (connected or not).
    void sessionEnded(rtmp::ServerSession* session, const QString& reason);

private:
    friend class ServerSession;
    friend class LocalPublisher;
    struct Listener;

    // What a session is to the server besides itself: where it came from and what to widen once its
    // connect is accepted.
    struct Peer {
        QString address; // counted in pendingByAddress_ while not empty
        QPointer<QTcpSocket> socket;
        QPointer<RtmptServerTransport> tunnel;
    };

    ServerSession* startSession(Transport* transport, const QString& kind, Peer peer = {});
    void sessionFinished(ServerSession* session, const QString& reason);
    void sessionAdmitted(ServerSession* session);
    void releasePending(Peer& peer);
    void onSocketReady(int listener, QTcpSocket* socket);
    // Why a new connection from `address` on a listener of `kind` is refused; empty when it is not.
    QString refusal(ListenerKind kind, const RtmptTunnel* tunnel, const QHostAddress& address);
    void warn(const QString& cause, const QString& text);
    void refreshBudget();

    RtmpServerOptions options_;
    // Before anything that holds an account in it.
    MemoryBudget budget_;
    LogLimiter warnings_;
    std::map<int, std::unique_ptr<Listener>> listeners_;
    int nextListener_ = 1;
    std::map<quint64, QPointer<ServerSession>> sessions_;
    std::map<quint64, Peer> peers_;
    QHash<QString, int> pendingByAddress_;
    platform::Timer budgetTimer_;
    quint64 nextSessionId_ = 1;
    StreamRegistry registry_;
    ServerSharedObjects sharedObjects_;
    ConnectHandler connectHandler_;
    QHash<QString, CallHandler> callHandlers_;
    CallHandler defaultCallHandler_;
    StreamHandler publishHandler_;
    StreamHandler playHandler_;
    PublishNameHandler publishNameHandler_;
    SharedObjectHandler sharedObjectHandler_;
    bool shuttingDown_ = false;
};

// A stream the application publishes itself (the meeting service loops a file as a live stream).
class LocalPublisher : public QObject {
    Q_OBJECT
public:
    ~LocalPublisher() override;

    QString app() const { return app_; }
    QString name() const { return name_; }
    bool isOpen() const { return open_; }
    int playerCount() const;

    // FLV tag bodies with their timestamps (ms).
    void sendAudio(quint32 timestamp, const QByteArray& body);
    void sendVideo(quint32 timestamp, const QByteArray& body);
    // Stored as the stream's metadata ("@setDataFrame", "onMetaData", value) and sent to the players.
    void sendMetaData(const AmfValue& metaData, quint32 timestamp = 0);
    // Any other data message (handler name + arguments).
    void sendData(const QString& handler, const QList<AmfValue>& arguments, quint32 timestamp = 0);
    // Ends the publish (players hear UnpublishNotify); the object is deleted later.
    void close();

private:
    friend class RtmpServer;
    LocalPublisher(RtmpServer* server, const QString& app, const QString& name);
    LiveStream* live() const;

    QPointer<RtmpServer> server_;
    QString app_;
    QString name_;
    bool open_ = true;
};

} // namespace rtmp
