// The server handshake reading a client's C0+C1+C2 (plus whatever follows), any bytes, fed in pieces
// of a size the input picks. It must fail cleanly or finish, answer with exactly S0+S1+S2, and hand
// back the bytes after C2.

#include "rtmp/wire/Handshake.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    rtmp::HandshakeOptions o;
    o.randomBytes = [](int n) { return QByteArray(n, '\x33'); };
    rtmp::ServerHandshake s(o);
    const QByteArray in(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const qsizetype piece = 1 + qsizetype(data[0]) * 13;

    QByteArray sent, leftover;
    rtmp::HandshakeStep st;
    for (qsizetype at = 0; at < in.size(); at += piece) {
        st = s.feed(QByteArrayView(in).sliced(at, std::min(piece, in.size() - at)));
        sent += st.toSend;
        leftover += st.leftover;
        if (st.failed()) break;
    }
    if (st.failed() && (st.error.isEmpty() || !s.isFailed())) abort();
    if (!sent.isEmpty() && sent.size() != 1 + 2 * 1536) abort();
    if (st.done() && leftover != in.sliced(1 + 2 * 1536)) abort();
    if (!st.done() && !st.failed() && in.size() >= 1 + 2 * 1536) abort();
    return 0;
}
