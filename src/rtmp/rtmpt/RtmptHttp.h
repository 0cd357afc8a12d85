#pragma once
// The HTTP side of the RTMP tunnel, without sockets: resumable parsers for the requests a tunnel server
// reads and the responses a tunnel client reads, and the formatters for both.
//
// Both parsers take bytes split anywhere, queue every complete message (pipelined requests come out one
// by one, in order) and enforce caps before they store anything: the head (start line + headers), the
// number of header lines and the body. Bodies come with Content-Length or chunked transfer coding; a
// response may also run to the end of the connection (finish()). A framing error leaves the parser
// failed for good, with a reason and, on the server side, the status to answer before closing.
//
// Tunnel requests are POSTs to /open/1, /send/<id>/<seq>, /idle/<id>/<seq>, /close/<id>/<seq> and
// /fcs/ident2, with Content-Type application/x-fcs. Every answer to send, idle and close starts with a
// one-byte polling hint; the answer to open is the session id and "\n".

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <deque>
#include <utility>

namespace rtmp {

struct HttpLimits {
    // Start line and header lines together (a chunked body's trailers count here too).
    qsizetype maxHeadBytes = 8 * 1024;
    int maxHeaderCount = 64;
    // Largest body kept; a larger declared length fails at once, before any of it is stored.
    qsizetype maxBodyBytes = 4 * 1024 * 1024;
};

struct HttpMessage {
    // Requests
    QByteArray method;
    QByteArray target;
    // Responses
    int status = 0;
    QByteArray reason;

    int versionMinor = 1; // HTTP/1.<minor>
    // Header names in lower case, values without surrounding blanks, in arrival order.
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // The connection stays open after this message (HTTP/1.1 unless "close"; HTTP/1.0 with "keep-alive").
    bool keepAlive = true;

    // The first value of a header (name in any case), or a null array.
    QByteArray header(QByteArrayView name) const;
};

class HttpParser {
public:
    enum class Kind { Request, Response };

    explicit HttpParser(Kind kind, HttpLimits limits = {});

    // Parses as far as the bytes allow. Returns false once the stream is broken (see errorString()).
    bool feed(QByteArrayView bytes);
    // The peer closed the connection: completes a response body that runs to the end. False when a
    // message was cut off (which also fails the parser); true when nothing was pending.
    bool finish();

    bool hasMessage() const { return !ready_.empty(); }
    // The oldest complete message; only when hasMessage().
    HttpMessage takeMessage();

    bool failed() const { return failed_; }
    QString errorString() const { return error_; }
    // Requests: the status to answer a broken request with (400, 413, 431, 501, 505).
    int errorStatus() const { return errorStatus_; }
    // Bytes held for the message being parsed.
    qsizetype bufferedBytes() const { return buffer_.size() + headBytes_ + current_.body.size(); }
    // True between messages (nothing of a next message has arrived yet).
    bool idle() const;
    // The message being parsed, as far as it has come (its start line and headers once they are in).
    const HttpMessage& pending() const { return current_; }
    const HttpLimits& limits() const { return limits_; }

private:
    enum class State { StartLine, Headers, Body, ChunkSize, ChunkData, ChunkDataEnd, Trailers, BodyToEnd };

    bool fail(int status, const QString& reason);
    bool takeLine(QByteArray* line, bool* complete);
    bool parseStartLine(const QByteArray& line);
    bool parseHeaderLine(const QByteArray& line);
    bool headersDone();
    void complete();

    Kind kind_;
    HttpLimits limits_;
    State state_ = State::StartLine;
    QByteArray buffer_;     // unparsed bytes
    qsizetype scanned_ = 0; // bytes of buffer_ already searched for a line end
    qsizetype headBytes_ = 0;
    int emptyLinesSkipped_ = 0;
    HttpMessage current_;
    qsizetype remaining_ = 0; // body bytes still to come (Body, ChunkData)
    std::deque<HttpMessage> ready_;
    bool failed_ = false;
    int errorStatus_ = 0;
    QString error_;
};

// What a tunnel request asks for, from its method and path.
enum class RtmptCommand { Open, Send, Idle, Close, Ident, Unknown };

struct RtmptRequest {
    RtmptCommand command = RtmptCommand::Unknown;
    QByteArray sessionId; // send, idle, close
    quint64 sequence = 0; // open: the number after /open/; others: <seq>
    QByteArray body;
    bool keepAlive = true;
    QByteArray contentType;
    HttpMessage http; // everything else about the request
};

// Session ids are what the server hands out: 1..64 characters of [A-Za-z0-9_-].
bool isValidRtmptSessionId(QByteArrayView id);
// Classifies a request target. Anything not a well-formed tunnel path is Unknown.
RtmptRequest classifyRtmptRequest(HttpMessage message);

// Server side: parses requests, then classifies each.
class RtmptRequestParser {
public:
    explicit RtmptRequestParser(HttpLimits limits = {}) : http_(HttpParser::Kind::Request, limits) {}

    bool feed(QByteArrayView bytes) { return http_.feed(bytes); }
    bool hasRequest() const { return http_.hasMessage(); }
    RtmptRequest takeRequest() { return classifyRtmptRequest(http_.takeMessage()); }
    bool failed() const { return http_.failed(); }
    QString errorString() const { return http_.errorString(); }
    int errorStatus() const { return http_.errorStatus(); }
    qsizetype bufferedBytes() const { return http_.bufferedBytes(); }
    // Nothing of a next request has arrived.
    bool idle() const { return http_.idle(); }
    // The session the request being read is for, once its start line is in (empty before, or for
    // requests without one).
    QByteArray pendingSessionId() const;

private:
    HttpParser http_;
};

struct RtmptResponse {
    int status = 0;
    bool keepAlive = true;
    QByteArray contentType;
    QByteArray body;
    HttpMessage http;
};

// Client side: parses the server's responses (interim 1xx responses are skipped).
class RtmptResponseParser {
public:
    explicit RtmptResponseParser(HttpLimits limits = {}) : http_(HttpParser::Kind::Response, limits) {}

    bool feed(QByteArrayView bytes);
    bool finish();
    bool hasResponse() const { return !ready_.empty(); }
    RtmptResponse takeResponse();
    bool failed() const { return http_.failed(); }
    QString errorString() const { return http_.errorString(); }
    bool idle() const { return http_.idle() && ready_.empty(); }

private:
    void collect();

    HttpParser http_;
    std::deque<RtmptResponse> ready_;
};

namespace rtmpt {
inline constexpr char kContentType[] = "application/x-fcs";
// Polling hints: 1 right after data; after empty answers the server steps 1, 3, 5, 9, 0x11, 0x21.
inline constexpr quint8 kMinPollHint = 0x01;
inline constexpr quint8 kMaxPollHint = 0x21;
// A hint unit is about 15 ms, so the largest hint (0x21) waits about half a second between polls.
inline constexpr int kPollUnitMs = 15;

// The hint after `current` when an answer carried no data.
quint8 nextIdleHint(quint8 current);
// The wait a client applies for a hint (hints outside 1..0x21 are clamped to that range).
int pollDelayMs(quint8 hint);

// "POST /<path> HTTP/1.1" with the tunnel's headers and body.
QByteArray formatRequest(QByteArrayView path, QByteArrayView hostHeader, QByteArrayView body);
// "HTTP/1.1 <status> <reason>" with Content-Length and the body (application/x-fcs for 200).
QByteArray formatResponse(int status, QByteArrayView body, bool keepAlive);
QByteArray reasonPhrase(int status);
} // namespace rtmpt

} // namespace rtmp
