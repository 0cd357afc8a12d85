// Tunnel responses from an untrusted server, fed in pieces (size from the first byte) and in one go:
// both parses must agree, and bodies stay under the cap.

#include "rtmp/rtmpt/RtmptHttp.h"

#include <cstdlib>

using namespace rtmp;

namespace {

struct Outcome {
    bool ok = true;
    QList<QByteArray> summary;
};

Outcome run(QByteArrayView input, qsizetype piece, const HttpLimits& limits) {
    RtmptResponseParser p(limits);
    Outcome o;
    auto drain = [&] {
        while (p.hasResponse()) {
            RtmptResponse r = p.takeResponse();
            if (r.body.size() > limits.maxBodyBytes || r.status < 200 || r.status > 999) std::abort();
            o.summary.append(QByteArray::number(r.status) + '/' + r.body + '/' + char('0' + r.keepAlive));
        }
    };
    for (qsizetype at = 0; at < input.size() && o.ok; at += piece) {
        o.ok = p.feed(input.sliced(at, std::min(piece, input.size() - at)));
        drain();
    }
    if (o.ok) o.ok = p.finish();
    drain();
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
    if (whole.ok != split.ok || whole.summary != split.summary) std::abort();
    return 0;
}
