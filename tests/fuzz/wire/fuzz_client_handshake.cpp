// The client handshake reading a server's reply: any bytes, in two pieces split where the input says.
// It must fail cleanly or finish; once finished, C2 has been produced and the leftover is exactly the
// bytes after S0+S1+S2.

#include "rtmp/wire/Handshake.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    rtmp::HandshakeOptions o;
    o.digest = data[0] & 1;
    o.randomBytes = [](int n) { return QByteArray(n, '\x5a'); };
    rtmp::ClientHandshake c(o);
    c.start();
    const QByteArray reply(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2));
    const qsizetype cut = std::min<qsizetype>(reply.size(), qsizetype(data[1]) * 16);

    rtmp::HandshakeStep a = c.feed(QByteArrayView(reply).first(cut));
    QByteArray c2 = a.toSend;
    rtmp::HandshakeStep b = a.failed() ? a : c.feed(QByteArrayView(reply).sliced(cut));
    c2 += b.toSend;
    if (b.done()) {
        if (c2.size() != 1536) abort();
        const QByteArray rest = a.done() ? a.leftover + reply.sliced(cut) : b.leftover;
        if (rest != reply.sliced(1 + 2 * 1536)) abort();
    } else if (b.failed()) {
        if (b.error.isEmpty() || !c.isFailed()) abort();
    } else if (reply.size() >= 1 + 2 * 1536) {
        abort(); // enough bytes for a verdict, and none was given
    }
    return 0;
}
