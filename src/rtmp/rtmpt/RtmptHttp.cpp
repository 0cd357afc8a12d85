#include "rtmp/rtmpt/RtmptHttp.h"

#include <algorithm>
#include <cctype>

namespace rtmp {

namespace {

// A chunk-size line ("1a2b;ext=1") is short; anything longer is not a chunk size.
constexpr qsizetype kMaxChunkLine = 256;
// Blank lines tolerated before a start line (some clients add CRLF after a POST body).
constexpr int kMaxLeadingEmptyLines = 4;
// Decimal numbers in lengths and paths: 18 digits stay below 2^63.
constexpr qsizetype kMaxDecimalDigits = 18;

bool isTokenChar(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    switch (c) {
    case '!':
    case '#':
    case '$':
    case '%':
    case '&':
    case '\'':
    case '*':
    case '+':
    case '-':
    case '.':
    case '^':
    case '_':
    case '`':
    case '|':
    case '~':
        return true;
    default:
        return false;
    }
}

bool isToken(QByteArrayView s) {
    return !s.isEmpty() && std::all_of(s.begin(), s.end(), isTokenChar);
}

// Field values: visible characters, blanks and bytes >= 0x80; no other control characters.
bool isFieldValue(QByteArrayView s) {
    return std::all_of(s.begin(), s.end(), [](char ch) {
        const auto c = uchar(ch);
        return c == '\t' || (c >= 0x20 && c != 0x7F);
    });
}

QByteArrayView trimBlanks(QByteArrayView s) {
    while (!s.isEmpty() && (s.front() == ' ' || s.front() == '\t'))
        s = s.sliced(1);
    while (!s.isEmpty() && (s.back() == ' ' || s.back() == '\t'))
        s.chop(1);
    return s;
}

bool parseDecimal(QByteArrayView s, quint64* out) {
    if (s.isEmpty() || s.size() > kMaxDecimalDigits) return false;
    quint64 v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + quint64(c - '0');
    }
    *out = v;
    return true;
}

// Comma-separated tokens of a header, lower case, blanks trimmed, empties dropped.
QList<QByteArray> tokenList(QByteArrayView value) {
    QList<QByteArray> out;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= value.size(); ++i) {
        if (i == value.size() || value[i] == ',') {
            const auto t = trimBlanks(value.sliced(start, i - start));
            if (!t.isEmpty()) out.append(t.toByteArray().toLower());
            start = i + 1;
        }
    }
    return out;
}

} // namespace

QByteArray HttpMessage::header(QByteArrayView name) const {
    const QByteArray lower = name.toByteArray().toLower();
    for (const auto& [n, v] : headers) {
        if (n == lower) return v;
    }
    return {};
}

HttpParser::HttpParser(Kind kind, HttpLimits limits) : kind_(kind), limits_(limits) {}

bool HttpParser::idle() const {
    return !failed_ && state_ == State::StartLine && buffer_.isEmpty() && headBytes_ == 0;
}

HttpMessage HttpParser::takeMessage() {
    HttpMessage m = std::move(ready_.front());
    ready_.pop_front();
    return m;
}

bool HttpParser::fail(int status, const QString& reason) {
    if (!failed_) {
        failed_ = true;
        errorStatus_ = status;
        error_ = reason;
        buffer_.clear();
        current_ = HttpMessage();
    }
    return false;
}

void HttpParser::complete() {
    ready_.push_back(std::move(current_));
    current_ = HttpMessage();
    headBytes_ = 0;
    emptyLinesSkipped_ = 0;
    state_ = State::StartLine;
}

bool HttpParser::parseStartLine(const QByteArray& line) {
    const auto parts = line.split(' ');
    if (kind_ == Kind::Request) {
        if (parts.size() != 3) return fail(400, QStringLiteral("malformed request line"));
        const QByteArray& method = parts[0];
        const QByteArray& target = parts[1];
        const QByteArray& version = parts[2];
        if (!isToken(method)) return fail(400, QStringLiteral("malformed request method"));
        const bool visible = std::all_of(target.begin(), target.end(),
                                         [](char c) { return uchar(c) > 0x20 && uchar(c) < 0x7F; });
        if (target.isEmpty() || !visible) return fail(400, QStringLiteral("malformed request target"));
        if (version == "HTTP/1.1")
            current_.versionMinor = 1;
        else if (version == "HTTP/1.0")
            current_.versionMinor = 0;
        else if (version.startsWith("HTTP/"))
            return fail(505, QStringLiteral("unsupported HTTP version"));
        else
            return fail(400, QStringLiteral("malformed HTTP version"));
        current_.method = method;
        current_.target = target;
        return true;
    }

    // "HTTP/1.1 200 OK" - the reason may be empty or missing.
    if (parts.size() < 2) return fail(400, QStringLiteral("malformed status line"));
    if (parts[0] == "HTTP/1.1")
        current_.versionMinor = 1;
    else if (parts[0] == "HTTP/1.0")
        current_.versionMinor = 0;
    else
        return fail(400, QStringLiteral("unsupported HTTP version in status line"));
    const QByteArray& code = parts[1];
    if (code.size() != 3 ||
        !std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return fail(400, QStringLiteral("malformed status code"));
    current_.status = code.toInt();
    if (current_.status < 100) return fail(400, QStringLiteral("malformed status code"));
    const qsizetype reasonAt = parts[0].size() + 1 + code.size() + 1;
    current_.reason = reasonAt < line.size() ? line.mid(reasonAt) : QByteArray();
    if (!isFieldValue(current_.reason)) return fail(400, QStringLiteral("malformed reason phrase"));
    return true;
}

bool HttpParser::parseHeaderLine(const QByteArray& line) {
    if (line.front() == ' ' || line.front() == '\t')
        return fail(400, QStringLiteral("folded header lines are not accepted"));
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0) return fail(400, QStringLiteral("header line without a name"));
    const QByteArrayView name(line.constData(), colon);
    if (!isToken(name)) return fail(400, QStringLiteral("malformed header name"));
    const QByteArrayView value = trimBlanks(QByteArrayView(line).sliced(colon + 1));
    if (!isFieldValue(value)) return fail(400, QStringLiteral("control character in a header value"));
    if (current_.headers.size() >= limits_.maxHeaderCount)
        return fail(431, QStringLiteral("more than %1 header lines").arg(limits_.maxHeaderCount));
    current_.headers.append({name.toByteArray().toLower(), value.toByteArray()});
    return true;
}

bool HttpParser::headersDone() {
    bool chunked = false;
    bool haveLength = false;
    quint64 length = 0;
    bool close = current_.versionMinor == 0;
    for (const auto& [name, value] : current_.headers) {
        if (name == "transfer-encoding") {
            const auto codings = tokenList(value);
            if (chunked || codings != QList<QByteArray>{QByteArrayLiteral("chunked")})
                return fail(501, QStringLiteral("unsupported transfer coding"));
            chunked = true;
        } else if (name == "content-length") {
            quint64 v = 0;
            if (!parseDecimal(value, &v)) return fail(400, QStringLiteral("malformed Content-Length"));
            if (haveLength && v != length)
                return fail(400, QStringLiteral("conflicting Content-Length headers"));
            haveLength = true;
            length = v;
        } else if (name == "connection") {
            for (const auto& t : tokenList(value)) {
                if (t == "close")
                    close = true;
                else if (t == "keep-alive" && current_.versionMinor == 0)
                    close = false;
            }
        }
    }
    if (chunked && haveLength)
        return fail(400, QStringLiteral("both Content-Length and chunked transfer coding"));
    if (haveLength && length > quint64(limits_.maxBodyBytes))
        return fail(
            413,
            QStringLiteral("body of %1 bytes exceeds the %2-byte cap").arg(length).arg(limits_.maxBodyBytes));
    current_.keepAlive = !close;

    if (kind_ == Kind::Response) {
        const int s = current_.status;
        if ((s >= 100 && s < 200) || s == 204 || s == 304) {
            complete();
            return true;
        }
    }
    if (chunked) {
        state_ = State::ChunkSize;
    } else if (haveLength) {
        remaining_ = qsizetype(length);
        // Memory follows the bytes that arrive, not the length a peer declares.
        current_.body.reserve(std::min<qsizetype>(remaining_, 64 * 1024));
        state_ = State::Body;
        if (remaining_ == 0) complete();
    } else if (kind_ == Kind::Response) {
        // No length: the body runs to the end of the connection.
        current_.keepAlive = false;
        state_ = State::BodyToEnd;
    } else {
        complete();
    }
    return true;
}

bool HttpParser::feed(QByteArrayView bytes) {
    if (failed_) return false;
    buffer_.append(bytes.data(), bytes.size());
    qsizetype pos = 0;
    bool more = true;
    while (more && !failed_) {
        switch (state_) {
        case State::StartLine:
        case State::Headers:
        case State::ChunkSize:
        case State::ChunkDataEnd:
        case State::Trailers: {
            const qsizetype nl = buffer_.indexOf('\n', pos + scanned_);
            const bool headPart = state_ != State::ChunkSize && state_ != State::ChunkDataEnd;
            if (nl < 0) {
                const qsizetype pending = buffer_.size() - pos;
                scanned_ = pending;
                if (headPart && headBytes_ + pending > limits_.maxHeadBytes) {
                    fail(state_ == State::StartLine && kind_ == Kind::Request ? 414 : 431,
                         QStringLiteral("header block exceeds %1 bytes").arg(limits_.maxHeadBytes));
                } else if (!headPart && pending > kMaxChunkLine) {
                    fail(400, QStringLiteral("chunk-size line too long"));
                }
                more = false;
                break;
            }
            const qsizetype lineBytes = nl - pos + 1;
            QByteArray line = buffer_.mid(pos, nl - pos);
            pos = nl + 1;
            scanned_ = 0;
            if (line.endsWith('\r')) line.chop(1);
            if (headPart) {
                headBytes_ += lineBytes;
                if (headBytes_ > limits_.maxHeadBytes) {
                    fail(state_ == State::StartLine && kind_ == Kind::Request ? 414 : 431,
                         QStringLiteral("header block exceeds %1 bytes").arg(limits_.maxHeadBytes));
                    break;
                }
            } else if (lineBytes > kMaxChunkLine) {
                fail(400, QStringLiteral("chunk-size line too long"));
                break;
            }
            // Size first, then content: the same bytes fail the same way however they were split.
            if (line.contains('\r') || line.contains('\0')) {
                fail(400, QStringLiteral("stray CR or NUL in a header line"));
                break;
            }
            if (state_ == State::StartLine) {
                if (line.isEmpty()) {
                    if (++emptyLinesSkipped_ > kMaxLeadingEmptyLines)
                        fail(400, QStringLiteral("blank lines instead of a start line"));
                    headBytes_ = 0;
                    break;
                }
                if (parseStartLine(line)) state_ = State::Headers;
            } else if (state_ == State::Headers) {
                if (line.isEmpty())
                    headersDone();
                else
                    parseHeaderLine(line);
            } else if (state_ == State::ChunkSize) {
                qsizetype end = 0;
                while (end < line.size() && line[end] != ';' && line[end] != ' ' && line[end] != '\t')
                    ++end;
                const QByteArray hex = line.left(end);
                bool ok =
                    !hex.isEmpty() && hex.size() <= 15 &&
                    std::all_of(hex.begin(), hex.end(), [](char c) { return std::isxdigit(uchar(c)) != 0; });
                const qint64 size = ok ? hex.toLongLong(&ok, 16) : 0;
                if (!ok || size < 0) {
                    fail(400, QStringLiteral("malformed chunk size"));
                    break;
                }
                if (size > limits_.maxBodyBytes - current_.body.size()) {
                    fail(413,
                         QStringLiteral("chunked body exceeds the %1-byte cap").arg(limits_.maxBodyBytes));
                    break;
                }
                if (size == 0) {
                    state_ = State::Trailers;
                } else {
                    remaining_ = qsizetype(size);
                    state_ = State::ChunkData;
                }
            } else if (state_ == State::ChunkDataEnd) {
                if (!line.isEmpty())
                    fail(400, QStringLiteral("chunk data longer than its size"));
                else
                    state_ = State::ChunkSize;
            } else { // Trailers
                if (line.isEmpty())
                    complete();
                else if (line.front() == ' ' || line.front() == '\t' || line.indexOf(':') <= 0)
                    fail(400, QStringLiteral("malformed trailer line"));
            }
            break;
        }
        case State::Body:
        case State::ChunkData: {
            const qsizetype n = std::min(remaining_, buffer_.size() - pos);
            current_.body.append(buffer_.constData() + pos, n);
            pos += n;
            remaining_ -= n;
            if (remaining_ > 0) {
                more = false;
            } else if (state_ == State::Body) {
                complete();
            } else {
                state_ = State::ChunkDataEnd;
            }
            break;
        }
        case State::BodyToEnd: {
            const qsizetype n = buffer_.size() - pos;
            if (current_.body.size() + n > limits_.maxBodyBytes) {
                fail(413, QStringLiteral("body exceeds the %1-byte cap").arg(limits_.maxBodyBytes));
                break;
            }
            current_.body.append(buffer_.constData() + pos, n);
            pos += n;
            more = false;
            break;
        }
        }
        if (pos >= buffer_.size()) more = false; // every state that can act without bytes has acted above
    }
    if (failed_) return false;
    buffer_.remove(0, pos);
    if (buffer_.isEmpty() && state_ == State::StartLine) buffer_.squeeze();
    return true;
}

bool HttpParser::finish() {
    if (failed_) return false;
    if (state_ == State::BodyToEnd) {
        complete();
        return true;
    }
    if (state_ == State::StartLine && headBytes_ == 0 &&
        std::all_of(buffer_.begin(), buffer_.end(), [](char c) { return c == '\r' || c == '\n'; }))
        return true;
    return fail(400, QStringLiteral("connection ended in the middle of a message"));
}

// ---- tunnel requests ----

bool isValidRtmptSessionId(QByteArrayView id) {
    if (id.isEmpty() || id.size() > 64) return false;
    return std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
               c == '-';
    });
}

QByteArray RtmptRequestParser::pendingSessionId() const {
    const HttpMessage& m = http_.pending();
    if (m.target.isEmpty()) return QByteArray();
    HttpMessage head;
    head.method = m.method;
    head.target = m.target;
    return classifyRtmptRequest(std::move(head)).sessionId;
}

RtmptRequest classifyRtmptRequest(HttpMessage message) {
    RtmptRequest r;
    r.keepAlive = message.keepAlive;
    r.contentType = message.header("content-type");
    r.body = message.body;

    QByteArrayView path = message.target;
    // Absolute form ("http://host:port/send/...") as a proxy sends it.
    if (const qsizetype scheme = path.indexOf("://"); scheme > 0 && !path.startsWith('/')) {
        const qsizetype slash = path.indexOf('/', scheme + 3);
        path = slash < 0 ? QByteArrayView("/") : path.sliced(slash);
    }
    if (const qsizetype q = path.indexOf('?'); q >= 0) path = path.first(q);

    const bool post = message.method == "POST";
    if (post && path.startsWith('/')) {
        const auto parts = path.sliced(1).toByteArray().split('/');
        quint64 n = 0;
        if (parts.size() == 2 && parts[0] == "open" && parseDecimal(parts[1], &n)) {
            r.command = RtmptCommand::Open;
            r.sequence = n;
        } else if (parts.size() == 2 && parts[0] == "fcs" && parts[1] == "ident2") {
            r.command = RtmptCommand::Ident;
        } else if (parts.size() == 3 && isValidRtmptSessionId(parts[1]) && parseDecimal(parts[2], &n)) {
            if (parts[0] == "send")
                r.command = RtmptCommand::Send;
            else if (parts[0] == "idle")
                r.command = RtmptCommand::Idle;
            else if (parts[0] == "close")
                r.command = RtmptCommand::Close;
            if (r.command != RtmptCommand::Unknown) {
                r.sessionId = parts[1];
                r.sequence = n;
            }
        }
    }
    r.http = std::move(message);
    r.http.body.clear(); // the body lives in r.body
    return r;
}

// ---- tunnel responses ----

void RtmptResponseParser::collect() {
    while (http_.hasMessage()) {
        HttpMessage m = http_.takeMessage();
        if (m.status < 200) continue; // interim (100 Continue); the real answer follows
        RtmptResponse r;
        r.status = m.status;
        r.keepAlive = m.keepAlive;
        r.contentType = m.header("content-type");
        r.body = std::move(m.body);
        r.http = std::move(m);
        ready_.push_back(std::move(r));
    }
}

bool RtmptResponseParser::feed(QByteArrayView bytes) {
    const bool ok = http_.feed(bytes);
    collect();
    return ok;
}

bool RtmptResponseParser::finish() {
    const bool ok = http_.finish();
    collect();
    return ok;
}

RtmptResponse RtmptResponseParser::takeResponse() {
    RtmptResponse r = std::move(ready_.front());
    ready_.pop_front();
    return r;
}

namespace rtmpt {

quint8 nextIdleHint(quint8 current) {
    if (current < kMinPollHint) return kMinPollHint;
    if (current == kMinPollHint) return 0x03;
    const int next = (int(current) - 1) * 2 + 1;
    return quint8(std::min(next, int(kMaxPollHint)));
}

int pollDelayMs(quint8 hint) {
    return std::clamp<int>(hint, kMinPollHint, kMaxPollHint) * kPollUnitMs;
}

QByteArray formatRequest(QByteArrayView path, QByteArrayView hostHeader, QByteArrayView body) {
    QByteArray out;
    out.reserve(200 + body.size());
    out += "POST ";
    out += path;
    out += " HTTP/1.1\r\nHost: ";
    out += hostHeader;
    out += "\r\nContent-Type: application/x-fcs\r\nContent-Length: ";
    out += QByteArray::number(body.size());
    out += "\r\nConnection: Keep-Alive\r\nCache-Control: no-cache\r\nUser-Agent: ParlivoMobile\r\n\r\n";
    out.append(body.data(), body.size());
    return out;
}

QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 413:
        return "Content Too Large";
    case 414:
        return "URI Too Long";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 503:
        return "Service Unavailable";
    case 505:
        return "HTTP Version Not Supported";
    default:
        return "Error";
    }
}

QByteArray formatResponse(int status, QByteArrayView body, bool keepAlive) {
    QByteArray out;
    out.reserve(200 + body.size());
    out += "HTTP/1.1 ";
    out += QByteArray::number(status);
    out += ' ';
    out += reasonPhrase(status);
    // Some tunnel clients look for "Content-Length: " spelled exactly so and read the number after it.
    out += status == 200 ? "\r\nContent-Type: application/x-fcs" : "\r\nContent-Type: text/plain";
    out += "\r\nContent-Length: ";
    out += QByteArray::number(body.size());
    out += keepAlive ? "\r\nConnection: Keep-Alive" : "\r\nConnection: close";
    out += "\r\nCache-Control: no-cache\r\nServer: ParlivoMedia\r\n\r\n";
    out.append(body.data(), body.size());
    return out;
}

} // namespace rtmpt

} // namespace rtmp
