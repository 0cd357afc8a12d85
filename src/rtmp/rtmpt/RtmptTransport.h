#pragma once
// The RTMP tunnel client: RTMP bytes carried in HTTP/1.1 POSTs (rtmpt://host[:port], default port 80;
// rtmpts:// over TLS with the server's certificate verified, default port 443).
//
// One keep-alive connection carries one request at a time, so requests and answers keep their order
// exactly. open() posts /open/1 and takes the session id; connected() follows. From then on written
// bytes wait in a queue and go out together in the next /send/<id>/<seq>; when nothing is queued the
// transport polls with /idle/<id>/<seq> after the wait the server's last hint asks for (about 15 ms per
// hint unit, 1..0x21), at once after an answer that carried data. Every answer's body is one hint byte,
// then RTMP bytes for the layer above.
//
// A failed exchange (socket error, an HTTP status other than 200, a broken answer, no answer within the
// request time-out) is failed(reason) while opening and disconnected(reason) after connected(). A
// server that closes the connection between exchanges (or says "Connection: close") is not an error:
// the next request goes on a new connection. close() emits nothing; it sends what is still queued in
// one last /send, then /close/<id>/<seq>, and leaves the socket to a SocketLinger that waits for their
// answers (within closeTimeout()), so deleting the transport right after loses nothing.

#include "platform/Timer.h"
#include "rtmp/rtmpt/RtmptHttp.h"
#include "rtmp/transport/Transport.h"

#include <QPointer>
#include <QTcpSocket>

namespace rtmp {

struct RtmptClientOptions {
    // An exchange that has no complete answer after this long ends the tunnel.
    int requestTimeoutMs = 20000;
    // Written bytes waiting for the next send; more than this ends the tunnel (the server is not
    // taking our data).
    qsizetype maxQueuedBytes = 32 * 1024 * 1024;
    // Answers from the server (hint byte + RTMP bytes).
    HttpLimits responseLimits{8 * 1024, 64, 16 * 1024 * 1024};
};

class RtmptTransport : public Transport {
    Q_OBJECT
public:
    explicit RtmptTransport(QObject* parent = nullptr);
    explicit RtmptTransport(const RtmptClientOptions& options, QObject* parent = nullptr);
    ~RtmptTransport() override;

    // Endpoint scheme rtmpt or rtmpts; port 0 means the scheme's default.
    void open(const Endpoint& endpoint) override;
    using Transport::open;
    void write(const QByteArray& bytes) override;
    void close() override;
    // Written bytes waiting for the next send, and a request waiting for its connection.
    qint64 pendingBytes() const override;

    QByteArray sessionId() const { return sessionId_; }
    // The <seq> of the next request.
    quint64 nextSequence() const { return sequence_; }
    quint8 lastPollHint() const { return hint_; }
    // Requests answered so far (open included), for tests and logs.
    quint64 exchanges() const { return exchanges_; }
    qsizetype queuedBytes() const { return queue_.size(); }

private:
    enum class Phase { Idle, Connecting, Open, Closed };

    void startSocket();
    void onSocketUsable();
    void onReadyRead();
    void onSocketEnded(const QString& reason);
    void sendRequest(RtmptCommand command);
    void handleResponse(const RtmptResponse& response);
    void scheduleNext(bool gotData);
    void flushSoon();
    void pump();
    void onPollTimer();
    void fail(const QString& reason);
    void dropSocket();
    QByteArray pathFor(RtmptCommand command) const;

    RtmptClientOptions options_;
    Endpoint endpoint_;
    QString hostHeader_;
    Phase phase_ = Phase::Idle;
    QPointer<QTcpSocket> socket_;
    bool socketUsable_ = false;
    bool socketReusable_ = true;
    RtmptResponseParser parser_;
    QByteArray sessionId_;
    quint64 sequence_ = 0;
    quint8 hint_ = rtmpt::kMinPollHint;
    quint64 exchanges_ = 0;
    QByteArray queue_;
    bool inFlight_ = false;
    RtmptCommand inFlightCommand_ = RtmptCommand::Unknown;
    QByteArray pendingRequest_; // written once the (new) socket is usable
    bool flushQueued_ = false;
    platform::Timer pollTimer_;
    platform::Timer requestTimer_;
    QString sslErrors_;
};

} // namespace rtmp
