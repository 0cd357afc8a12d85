#pragma once
// The client side of an RTMP connection: connect with positional arguments, remote calls with result
// handlers, the server's calls onto a client object, status reports, and the streams made on it.
//
// Addresses: rtmp://host[:port]/app[/instance] (port 1935) and rtmps://... (TLS, port 443, the server's
// certificate always verified against the system CAs plus the extra ones set here). The tcUrl sent is
// the address as given; app is its path without the leading "/" (instance included) and the query,
// if any. rtmpt:// (port 80) and rtmpts:// (443) go through the HTTP tunnel transport; other schemes
// work once a transport is registered for them.
//
// Status reports (signal status, a map with "code", "level", "description" and what the server added):
//   "NetConnection.Connect.Success"  the server's `_result` to connect;
//   the server's own code            its `_error` to connect (e.g. "NetConnection.Connect.Rejected");
//                                     nothing follows it from that attempt;
//   "NetConnection.Connect.Failed"   the attempt ended before success: refused, unreachable, handshake or
//                                     TLS failure, a protocol error, no answer within the connect
//                                     timeout, or the server closing the socket;
//   "NetConnection.Connect.Closed"   once when a connection that had succeeded ends: lost, closed by the
//                                     server, a protocol error, or close() called here;
//   the server's onStatus calls on the connection, as they come.
// A connect() while connecting or connected replaces the earlier attempt: nothing more is reported
// from it, its unanswered calls are dropped and its streams end. close() during an attempt ends it
// without a report. Reports are emitted synchronously; handlers may call connect(), close() or delete
// the connection (deleteLater() is the safer choice while inside a handler).
//
// Object encoding: taken from the process-wide default when the connection is constructed (AMF3 until
// setDefaultObjectEncoding changes it) and announced as `objectEncoding` in connect, which itself
// always goes as an AMF0 command (type 20). When the server's answer confirms objectEncoding 3, later
// calls go as AMF3 commands (type 17) with AMF3 arguments; otherwise they stay AMF0. The protocol's own
// stream commands (createStream, play, publish, ...) carry only plain values and keep them in AMF0 form
// inside either framing, so servers that read AMF0 only still take them. Commands and data come in as
// types 20, 17, 18 and 15 whatever was agreed.
//
// Calls: call(method, responder, args) sends with a fresh transaction id and hands the `_result` value
// or the `_error` status to the responder; without a responder the transaction id is 0 (no answer
// wanted). A call made while not connected is dropped with a log line and returns false. Unanswered
// calls do not pile up: they are dropped, without calling the responder, when the connection ends, when
// they are older than the age limit, or (oldest first) when more than the count limit are waiting.
//
// Server calls reach the client object (setClient) through its public Q_INVOKABLE methods, by name;
// arguments become QVariants and the rules of ClientObjectDispatch.h pick the method (including the
// variadic form: one QVariantList parameter). A returned value is the `_result` when the server asked
// for an answer (transaction id not 0). A missing method, or arguments that fit no overload, is logged
// and answered with an `_error` ("NetConnection.Call.Failed") when an answer was asked for; the
// connection carries on. "onStatus" becomes a status report and "close" ends the connection, unless
// the client object has a method of that name, which then gets the call ("onStatus" with the code
// "NetConnection.Connect.Closed" always ends the connection).
//
// Media on message stream 0 goes to the stream being played when exactly one is; otherwise it is
// dropped with a log line (once per session).
//
// Bad input: a chunk stream error or a command that does not decode ends the connection with a logged
// reason and "Failed" or "Closed" as above. A data message that does not decode is logged and dropped.
// Connect arguments and call arguments are never logged (they carry PINs).

#include "rtmp/amf/AmfCommand.h"
#include "rtmp/amf/AmfValue.h"
#include "rtmp/transport/Transport.h"
#include "rtmp/wire/RtmpMessage.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <map>
#include <unordered_map>

namespace platform {
class Timer;
}

namespace rtmp {

class MediaStream;
class WireSession;
struct UserControl;

// What a remote call's answer goes to. Either callback may be empty.
struct Responder {
    std::function<void(const QVariant& result)> onResult;    // the `_result` value
    std::function<void(const QVariantMap& status)> onStatus; // the `_error` info (code, level, ...)
};

class MediaConnection : public QObject {
    Q_OBJECT
public:
    using Encoding = AmfEncoding;
    enum class State { Idle, Connecting, Connected, Closed };
    // Makes the transport for an endpoint; the connection takes ownership.
    using TransportFactory = std::function<Transport*(const Endpoint&)>;

    // Announced in connect: Speex, Nellymoser (8 kHz, 16 kHz and any rate), AAC and MP3.
    static constexpr quint32 kAudioCodecs = 0x0800 | 0x0020 | 0x0040 | 0x0200 | 0x0400 | 0x0004;
    // Sorenson H.263, screen video v1 and v2, VP6 (with alpha) and H.264.
    static constexpr quint32 kVideoCodecs = 0x04 | 0x08 | 0x40 | 0x10 | 0x20 | 0x80;
    static constexpr int kCapabilities = 15;
    static constexpr int kVideoFunction = 1;
    static constexpr quint32 kOutgoingChunkSize = 4096;
    static constexpr quint32 kConnectTransactionId = 1;

    explicit MediaConnection(QObject* parent = nullptr);
    ~MediaConnection() override;

    // ---- process-wide settings ----
    static void setDefaultObjectEncoding(Encoding encoding);
    static Encoding defaultObjectEncoding();
    // Extra trust anchors for every rtmps connection (the client's --ca-file); the system CAs stay.
    static void setDefaultCaCertificates(const QList<QSslCertificate>& certificates);
    static QList<QSslCertificate> defaultCaCertificates();
    // Reads PEM certificates from a file; false (with a reason) when it holds none.
    static bool loadCaFile(const QString& path, QList<QSslCertificate>* out, QString* error = nullptr);
    // Makes `factory` the transport for `scheme` in every connection, over the built-in ones (rtmp,
    // rtmps, rtmpt, rtmpts). An empty factory removes the registration.
    static void registerTransport(const QString& scheme, TransportFactory factory);

    // ---- per connection (effective from the next connect) ----
    Encoding objectEncoding() const { return encoding_; }
    void setObjectEncoding(Encoding encoding) { encoding_ = encoding; }
    // The encoding calls go out in on the current connection (Amf0 until success confirms AMF3).
    Encoding sessionEncoding() const { return sessionEncoding_; }
    // Extra trust anchors for this connection, used instead of the process-wide ones.
    void setCaCertificates(const QList<QSslCertificate>& certificates);
    // Overrides the transport for every scheme (tests pass in-memory pipes).
    void setTransportFactory(TransportFactory factory) { factory_ = std::move(factory); }
    // No answer to connect within this time fails the attempt; 0 waits for ever. Default 30000 ms.
    void setConnectTimeout(int ms) { connectTimeoutMs_ = ms; }
    int connectTimeout() const { return connectTimeoutMs_; }
    // Bounds for unanswered calls. Defaults: 256 waiting, 60000 ms.
    void setCallLimits(int maxPending, int maxAgeMs);
    void setFlashVersion(const QString& version) { flashVer_ = version; }

    // ---- life ----
    // Starts an attempt (replacing any earlier one). False, with nothing reported, when the address
    // cannot be used (not a URL, no host, a scheme without a transport); the earlier attempt is ended
    // all the same.
    bool connect(const QString& address, const QVariantList& arguments = {});
    void close();
    bool connected() const { return state_ == State::Connected; }
    State state() const { return state_; }
    // The address of the last connect().
    QString uri() const { return uri_; }
    // Tells the connected sessions apart: changes with every connect(); 0 while not connected.
    quint64 sessionId() const { return generation(); }

    void setClient(QObject* client) { client_ = client; }
    QObject* client() const { return client_; }

    // ---- calls ----
    bool call(const QString& method, const QVariantList& arguments = {});
    bool call(const QString& method, Responder responder, const QVariantList& arguments = {});
    // The same with exact AMF values (no QVariant conversion).
    bool callAmf(const QString& method, Responder responder, const QList<AmfValue>& arguments);
    int pendingCallCount() const { return int(pending_.size()); }

    // ---- round trip ----
    // Sends the protocol's own ping (a small control message that the peer's protocol layer answers
    // without its application); pingAnswered() brings the round trip. False when not connected or
    // while the previous ping is unanswered (one at a time, so a slow peer is not flooded).
    bool sendPing();
    bool pingOutstanding() const { return pingSentAtMs_ >= 0; }

    // ---- other message kinds (shared objects) ----
    // Sends a message as it is on the current connection; false when not connected.
    bool sendMessage(const RtmpMessage& message);

signals:
    void status(const QVariantMap& info);
    // Every call of the server on the connection (before it reaches the client object).
    void callReceived(const QString& method, const QVariantList& arguments);
    // Shared object messages (types 16 and 19) and other kinds this class does not handle.
    void messageReceived(const rtmp::RtmpMessage& message);
    // The answer to sendPing(), with the time it took.
    void pingAnswered(int roundTripMs);

private:
    friend class MediaStream;
    struct PendingCall {
        Responder responder;
        qint64 sentAtMs = 0;
    };

    void endSession(const QString& reason, bool report);
    void teardown();
    void report(const QVariantMap& info);
    void protocolError(const QString& reason);

    void onSessionReady();
    void onSessionFailed(const QString& reason);
    void onSessionClosed(const QString& reason);
    void onMessage(const RtmpMessage& message);
    void onUserControl(const UserControl& event);
    void onConnectTimeout();
    void sweepCalls();

    void handleCommand(const RtmpMessage& message);
    void handleData(const RtmpMessage& message);
    void handleMediaOnStreamZero(const RtmpMessage& message);
    void handleConnectReply(bool success, const QList<AmfValue>& values);
    void handleCallReply(bool success, quint32 txn, const QList<AmfValue>& values);
    void handleServerCall(quint32 msid, const QString& name, double txn, const QList<AmfValue>& args);

    bool sendCommand(quint32 msid, const QString& name, double txn, const QList<AmfValue>& args,
                     bool plainArguments);
    bool sendConnect();
    quint32 registerCall(Responder responder);

    // For MediaStream.
    quint64 generation() const { return state_ == State::Connected ? generation_ : 0; }
    void attachStream(MediaStream* stream);
    void detachStream(MediaStream* stream);
    void bindStreamId(quint32 id, MediaStream* stream);
    void unbindStreamId(quint32 id);
    bool sendStreamCommand(quint32 msid, const QString& name, const QList<AmfValue>& args);
    bool sendUserControl(const UserControl& event);
    bool sendInternalCall(const QString& method, Responder responder, const QList<AmfValue>& args);

    Encoding encoding_;
    Encoding sessionEncoding_ = Encoding::Amf0;
    State state_ = State::Idle;
    QString uri_;
    QString app_;
    QList<AmfValue> connectArgs_;
    QString flashVer_;
    QList<QSslCertificate> caCerts_;
    bool caCertsSet_ = false;
    TransportFactory factory_;
    QPointer<QObject> client_;

    WireSession* session_ = nullptr; // not a child: deleted later, so it may end inside its own signals
    quint64 generation_ = 0;

    int connectTimeoutMs_ = 30000;
    qint64 pingSentAtMs_ = -1;
    quint32 pingStamp_ = 0;
    platform::Timer* connectTimer_ = nullptr;
    platform::Timer* sweepTimer_ = nullptr;
    int maxPendingCalls_ = 256;
    int maxCallAgeMs_ = 60000;
    std::map<quint32, PendingCall> pending_;
    quint32 nextTxn_ = 2;

    QList<QPointer<MediaStream>> streams_;
    quint64 streamZeroDropped_ = 0; // media on message stream 0 that no single playing stream took
    std::unordered_map<quint32, MediaStream*> streamsById_;
};

} // namespace rtmp
