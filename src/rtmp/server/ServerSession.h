#pragma once
// One client of the RTMP server, over TCP, TLS or a tunnel session: the server handshake (simple and
// digest), connect with the application's verdict, calls both ways, streams (publish and play through
// the StreamRegistry), shared objects, pings and time-outs.
//
// Life: started on a connected transport -> handshake -> the client's connect. The connect handler
// accepts (the client gets "NetConnection.Connect.Success"), rejects (an `_error` with
// "NetConnection.Connect.Rejected" and the description, then the connection closes) or defers (the
// application calls acceptConnect()/rejectConnect() later). closed(reason) comes once, whatever ends the
// session; the server deletes it later.
//
// Object encoding follows the client's connect objectEncoding: with 3, calls the client sends as AMF3
// (type 17) are answered as type 17 and the server's own calls go as type 17; otherwise everything is
// AMF0. Types 15, 17, 18 and 20 are taken from every client; connect is answered as type 20.
//
// Liveness: a PingRequest goes out every pingIntervalMs; when nothing at all comes back from the client
// within pingTimeoutMs of a ping (a PingResponse or any other byte), the client is dropped. A client
// that has not connected within connectTimeoutMs of the transport being accepted is dropped too, and
// one that has not finished the RTMP handshake within handshakeTimeoutMs sooner.
//
// Hostile input (a failed handshake, a broken chunk stream, a command that does not decode, a message
// before connect, a second connect, a broken shared object message, media on a stream it does not
// publish past a bound) ends this session with a logged reason; nothing else is affected. Memory per
// client is bounded: the chunk reader's limits, the number of streams and of unanswered calls, and the
// relay's backlog bound for players. What it holds (partly received messages, output queued for it) is
// charged to the server's memory budget; until its connect is accepted the reader takes no more than the
// server's preConnectBytes.

#include "platform/Timer.h"
#include "rtmp/amf/AmfCommand.h"
#include "rtmp/amf/AmfValue.h"
#include "rtmp/server/MemoryBudget.h"
#include "rtmp/server/StreamRegistry.h"
#include "rtmp/wire/RtmpMessage.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <map>
#include <memory>

namespace rtmp {

class RtmpServer;
class ServerSession;
class Transport;
class WireSession;
struct UserControl;

// An application path as sessions and streams use it: no query part, no slashes at either end.
QString normalizeAppPath(const QString& app);

// What the client asked for in connect.
struct ConnectRequest {
    QString app; // the command object's "app", without a query part or slashes at the ends
    QString tcUrl;
    AmfValue commandObject;
    QList<AmfValue> arguments; // the positional arguments after the command object
    AmfEncoding objectEncoding = AmfEncoding::Amf0;
};

struct ConnectDecision {
    enum class Verdict { Accept, Reject, Defer };
    Verdict verdict = Verdict::Accept;
    QString description;  // Reject: the info's "description"
    AmfValue application; // Reject: sent as the info's "application" when defined

    static ConnectDecision accept() { return {}; }
    static ConnectDecision reject(const QString& description, const AmfValue& application = AmfValue()) {
        return {Verdict::Reject, description, application};
    }
    static ConnectDecision defer() { return {Verdict::Defer, {}, {}}; }
};

// Answers a call later (after the handler returned). Copyable; answering twice or after the client went
// away does nothing.
class CallResponder {
public:
    CallResponder() = default;
    bool isValid() const;
    void result(const AmfValue& value = AmfValue::null()) const;
    void error(const QString& description,
               const QString& code = QStringLiteral("NetConnection.Call.Failed")) const;

private:
    friend class ServerSession;
    friend class ServerCall;
    struct State {
        QPointer<ServerSession> session;
        double transactionId = 0;
        bool amf3 = false;
        bool answered = false;
    };
    std::shared_ptr<State> state_;
};

// One call from a client, as a call handler sees it.
class ServerCall {
public:
    QString method;
    QList<AmfValue> arguments;
    AmfValue commandObject;
    double transactionId = 0;
    quint32 streamId = 0;

    // The client asked for an answer (transaction id not 0).
    bool wantsAnswer() const { return transactionId != 0; }
    // `_result` with the value.
    void reply(const AmfValue& value = AmfValue::null());
    // `_error` with an info object {level "error", code, description}.
    void fail(const QString& description, const QString& code = QStringLiteral("NetConnection.Call.Failed"));
    // The answer comes later through the responder; nothing is sent when the handler returns.
    CallResponder defer();
    bool answered() const { return responder_.state_ && responder_.state_->answered; }
    bool deferred() const { return deferred_; }

private:
    friend class ServerSession;
    CallResponder responder_;
    bool deferred_ = false;
};

struct ServerSessionOptions {
    int pingIntervalMs = 10000; // 0: no pings
    int pingTimeoutMs = 30000;
    int connectTimeoutMs = 15000;  // 0: none
    int handshakeTimeoutMs = 5000; // 0: none
    quint32 chunkSize = 4096;
    quint32 windowAckSize = 2500000;
    int maxStreams = 32;
    int maxPendingCalls = 256;
    int callTimeoutMs = 60000;
    // Media messages on a stream the client does not publish, tolerated before it is dropped.
    int maxStrayMediaMessages = 1000;
};

class ServerSession : public QObject {
    Q_OBJECT
public:
    enum class State { Handshaking, AwaitingConnect, Deciding, Connected, Closed };
    // ok: `_result` (values after the command object); !ok: `_error` (its info), or no answer at all
    // (the call timed out or the session ended: values holds one info object saying so).
    using ResultHandler = std::function<void(bool ok, const QList<AmfValue>& values)>;

    ~ServerSession() override;

    quint64 id() const { return id_; }
    State state() const { return state_; }
    bool isConnected() const { return state_ == State::Connected; }
    // rtmp, rtmps, rtmpt, rtmpts or pipe.
    QString transportKind() const { return kind_; }
    QString peerName() const;

    // From connect (empty before it).
    QString app() const { return connect_.app; }
    const ConnectRequest& connectRequest() const { return connect_; }
    AmfEncoding objectEncoding() const { return connect_.objectEncoding; }

    // For a deferred connect decision.
    void acceptConnect();
    void rejectConnect(const QString& description, const AmfValue& application = AmfValue());

    // Calls a method of the client; with a handler the client is asked for an answer.
    bool call(const QString& method, const QList<AmfValue>& arguments = {}, ResultHandler onResult = {});
    bool callVariant(const QString& method, const QVariantList& arguments = {}, ResultHandler onResult = {});
    int pendingCallCount() const { return int(pending_.size()); }
    // onStatus on the connection (streamId 0) or on one of the client's streams.
    bool sendStatus(const QString& code, const QString& level, const QString& description,
                    quint32 streamId = 0, const AmfMembers& extra = {});
    // Sends a message as it is (shared objects and other kinds).
    bool sendMessage(const RtmpMessage& message);
    // Ends the session from the server's side (what is queued is still sent).
    void disconnect(const QString& reason);

    // Bytes queued towards the client: the transport's pending bytes by default; tests may supply
    // their own probe.
    qint64 backlogBytes() const;
    void setBacklogProbe(std::function<qint64()> probe) { backlogProbe_ = std::move(probe); }

    // Bytes this client makes the server hold (as charged to its memory budget).
    qint64 heldBytes() const;

    // The stream names this client publishes / plays.
    QStringList publishedStreams() const;
    QStringList playedStreams() const;
    // Video frames the relay dropped for this client (a slow player).
    quint64 droppedVideoFrames() const;

signals:
    void closed(const QString& reason);

private:
    friend class RtmpServer;
    friend class CallResponder;
    friend class ServerCall;
    class Player;
    struct Stream;
    struct PendingCall {
        ResultHandler handler;
        qint64 sentAtMs = 0;
    };

    ServerSession(RtmpServer* server, quint64 id, Transport* transport, const QString& kind,
                  const ServerSessionOptions& options);
    void start();
    // Tells the server's memory budget what this client holds now.
    void chargeBudget();

    void onReady();
    void onEnded(const QString& reason);
    void onMessage(const RtmpMessage& message);
    void onUserControl(const UserControl& event);
    void onPingTimer();
    void onPingTimeout();
    void sweepCalls();
    void finish(const QString& reason);

    void handleCommand(const RtmpMessage& message);
    void handleConnect(const QList<AmfValue>& values);
    void handleCallReply(bool ok, double txn, const QList<AmfValue>& values);
    void handleStreamCommand(const QString& name, double txn, quint32 msid, const QList<AmfValue>& args,
                             bool amf3);
    void handleApplicationCall(const QString& name, double txn, quint32 msid, const AmfValue& commandObject,
                               const QList<AmfValue>& args, bool amf3);
    void handleData(const RtmpMessage& message);
    void handleMedia(const RtmpMessage& message);
    void handleSharedObject(const RtmpMessage& message);

    void completeConnect(const ConnectDecision& decision);
    void publish(quint32 msid, const QString& name);
    void play(quint32 msid, const QString& name);
    void closeStream(quint32 msid, bool deleteIt);

    bool sendCommand(quint32 msid, const QList<AmfValue>& values, bool amf3);
    void answer(double txn, bool ok, const AmfValue& value, bool amf3);
    void protocolError(const QString& reason);
    quint32 mediaChunkStream(quint8 type, quint32 msid) const;
    Stream* stream(quint32 msid);

    RtmpServer* server_;
    quint64 id_;
    QString kind_;
    ServerSessionOptions options_;
    WireSession* wire_ = nullptr;
    State state_ = State::Handshaking;
    ConnectRequest connect_;
    double connectTxn_ = 1;
    bool amf3Session_ = false;
    std::map<quint32, std::unique_ptr<Stream>> streams_;
    quint32 nextStreamId_ = 1;
    std::map<quint32, PendingCall> pending_;
    quint32 nextTxn_ = 1;
    std::unique_ptr<MemoryBudget::Account> account_;
    platform::Timer handshakeTimer_;
    platform::Timer connectTimer_;
    platform::Timer pingTimer_;
    platform::Timer pingTimeoutTimer_;
    platform::Timer callSweepTimer_;
    bool awaitingPing_ = false;
    quint64 bytesAtPing_ = 0;
    int strayMedia_ = 0;
    std::function<qint64()> backlogProbe_;
};

} // namespace rtmp
