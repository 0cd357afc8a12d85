// Tunnel requests from an untrusted client. The first byte picks a piece size; the rest is fed in pieces
// of that size and again in one go: both parses must agree (the parser is resumable over any split),
// and nothing may be held past the caps.

#include "rtmp/rtmpt/RtmptHttp.h"

#include <cstdlib>

using namespace rtmp;

namespace {

struct Outcome {
    bool ok = true;
    int status = 0;
    QList<QByteArray> summary;
};

Outcome run(QByteArrayView input, qsizetype piece, const HttpLimits& limits) {
    RtmptRequestParser p(limits);
    Outcome o;
    for (qsizetype at = 0; at < input.size() && o.ok; at += piece) {
        o.ok = p.feed(input.sliced(at, std::min(piece, input.size() - at)));
        if (p.bufferedBytes() > limits.maxHeadBytes + limits.maxBodyBytes + 256 + piece) std::abort();
        while (p.hasRequest()) {
            RtmptRequest r = p.takeRequest();
            if (r.body.size() > limits.maxBodyBytes) std::abort();
            if (!r.sessionId.isEmpty() && !isValidRtmptSessionId(r.sessionId)) std::abort();
            o.summary.append(QByteArray::number(int(r.command)) + '/' + r.sessionId + '/' +
                             QByteArray::number(r.sequence) + '/' + r.body + '/' + char('0' + r.keepAlive));
        }
    }
    o.status = p.errorStatus();
    return o;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    HttpLimits limits;
    limits.maxHeadBytes = 1024;
    limits.maxHeaderCount = 16;
    limits.maxBodyBytes = 4096;
    const qsizetype piece = 1 + data[0] % 32;
    const QByteArrayView input(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    const Outcome whole = run(input, input.size() ? input.size() : 1, limits);
    const Outcome split = run(input, piece, limits);
    if (whole.ok != split.ok || whole.summary != split.summary || whole.status != split.status) std::abort();
    return 0;
}
