#include "rtmp/wire/ChunkWriter.h"

#include "rtmp/wire/ControlProtocol.h"

#include <QtEndian>
#include <algorithm>

namespace rtmp {

namespace {
constexpr quint32 kExtendedMarker = 0xFFFFFF;

void put24(QByteArray& out, quint32 v) {
    const char b[3] = {char(v >> 16), char(v >> 8), char(v)};
    out.append(b, 3);
}
void put32(QByteArray& out, quint32 v) {
    char b[4];
    qToBigEndian(v, b);
    out.append(b, 4);
}
} // namespace

ChunkWriter::ChunkWriter() = default;

ChunkWriter::StreamState& ChunkWriter::state(quint32 csid) {
    for (auto& s : streams_) {
        if (s.csid == csid) return s;
    }
    StreamState s;
    s.csid = csid;
    streams_.push_back(s);
    return streams_.back();
}

void ChunkWriter::putBasicHeader(QByteArray& out, int fmt, quint32 csid) {
    const char f = char(fmt << 6);
    if (csid < 64) {
        out.append(char(f | char(csid)));
    } else if (csid < 320) {
        out.append(f);
        out.append(char(csid - 64));
    } else {
        const quint32 v = csid - 64;
        out.append(char(f | 1));
        out.append(char(v & 0xFF));
        out.append(char(v >> 8));
    }
}

ChunkWriter::FirstHeader ChunkWriter::putFirstHeader(const RtmpMessage& msg, quint32 csid, QByteArray& out) {
    StreamState& s = state(csid);
    const quint32 length = quint32(msg.payload.size());
    const quint32 ts = msg.timestamp;
    int fmt;
    quint32 field = 0;
    if (!s.used || msg.streamId != s.streamId || ts < s.timestamp) {
        fmt = 0;
        field = ts;
    } else {
        field = ts - s.timestamp;
        if (length != s.length || msg.type != s.type)
            fmt = 1;
        else if (field != s.delta)
            fmt = 2;
        else
            fmt = 3;
    }

    FirstHeader h;
    h.extended = fmt == 3 ? s.extended : field >= kExtendedMarker;
    h.extValue = fmt == 3 ? s.delta : field;

    putBasicHeader(out, fmt, csid);
    if (fmt <= 2) put24(out, h.extended ? kExtendedMarker : field);
    if (fmt <= 1) {
        put24(out, length);
        out.append(char(msg.type));
    }
    if (fmt == 0) {
        char sid[4];
        qToLittleEndian(msg.streamId, sid);
        out.append(sid, 4);
    }
    if (h.extended) put32(out, h.extValue);

    switch (fmt) {
    case 0:
        s.streamId = msg.streamId;
        s.delta = ts;
        [[fallthrough]];
    case 1:
        s.length = length;
        s.type = msg.type;
        [[fallthrough]];
    case 2:
        if (fmt != 0) s.delta = field;
        s.extended = h.extended;
        break;
    default:
        break;
    }
    s.timestamp = ts;
    s.used = true;
    return h;
}

namespace {
// The body in pieces of chunkSize, each after the first behind a fmt 3 header (with the extended
// timestamp when the message has one).
void putPieces(QByteArray& out, const QByteArray& payload, quint32 chunkSize, quint32 csid, bool extended,
               quint32 extValue, void (*basicHeader)(QByteArray&, int, quint32)) {
    const quint32 length = quint32(payload.size());
    const char* body = payload.constData();
    quint32 sent = 0;
    while (true) {
        const quint32 piece = std::min(chunkSize, length - sent);
        out.append(body + sent, piece);
        sent += piece;
        if (sent >= length) break;
        basicHeader(out, 3, csid);
        if (extended) put32(out, extValue);
    }
}

qsizetype encodedSize(quint32 length, quint32 chunkSize, bool extended) {
    const quint32 chunks = length == 0 ? 1 : (length + chunkSize - 1) / chunkSize;
    return qsizetype(length) + 18 + qsizetype(chunks - 1) * (3 + (extended ? 4 : 0));
}
} // namespace

bool ChunkWriter::write(const RtmpMessage& msg, QByteArray& out, quint32 csid) {
    if (quint64(msg.payload.size()) > kMaxProtocolMessageSize) return false;
    if (csid == 0) csid = defaultChunkStreamId(msg);
    if (csid < ChunkStream::Min || csid > ChunkStream::Max) return false;

    const qsizetype start = out.size();
    out.reserve(out.size() + encodedSize(quint32(msg.payload.size()), chunkSize_, true));
    const FirstHeader h = putFirstHeader(msg, csid, out);
    putPieces(out, msg.payload, chunkSize_, csid, h.extended, h.extValue, &ChunkWriter::putBasicHeader);
    written_ += quint64(out.size() - start);
    return true;
}

bool ChunkWriter::writeShared(const RtmpMessage& msg, quint32 csid, SharedChunks& shared, QByteArray& head,
                              QByteArray& rest) {
    Q_ASSERT(msg.payload.size() == shared.payload().size());
    if (quint64(msg.payload.size()) > kMaxProtocolMessageSize) return false;
    if (csid == 0) csid = defaultChunkStreamId(msg);
    if (csid < ChunkStream::Min || csid > ChunkStream::Max) return false;

    const qsizetype start = head.size();
    const FirstHeader h = putFirstHeader(msg, csid, head);
    if (h.extended) {
        // Every chunk repeats this connection's own timestamp field: nothing to share.
        putPieces(head, shared.payload(), chunkSize_, csid, true, h.extValue, &ChunkWriter::putBasicHeader);
        rest.clear();
    } else {
        rest = shared.rest(chunkSize_, csid);
    }
    written_ += quint64(head.size() - start + rest.size());
    return true;
}

const QByteArray& SharedChunks::rest(quint32 chunkSize, quint32 csid) {
    for (const Encoded& e : encoded_) {
        if (e.chunkSize == chunkSize && e.csid == csid) return e.bytes;
    }
    Encoded e{chunkSize, csid, {}};
    e.bytes.reserve(encodedSize(quint32(payload_.size()), chunkSize, false));
    putPieces(e.bytes, payload_, chunkSize, csid, false, 0, &ChunkWriter::putBasicHeader);
    encoded_.push_back(std::move(e));
    return encoded_.back().bytes;
}

qint64 SharedChunks::heldBytes() const {
    qint64 n = payload_.size();
    for (const Encoded& e : encoded_)
        n += e.bytes.size();
    return n;
}

void SharedChunks::dropUnsharedEncodings() {
    encoded_.erase(std::remove_if(encoded_.begin(), encoded_.end(),
                                  [](const Encoded& e) { return e.bytes.isDetached(); }),
                   encoded_.end());
}

QByteArray ChunkWriter::write(const RtmpMessage& msg, quint32 csid) {
    QByteArray out;
    write(msg, out, csid);
    return out;
}

QByteArray ChunkWriter::setChunkSize(quint32 size) {
    size = std::clamp<quint32>(size, 1, 0x7FFFFFFF);
    if (size == chunkSize_) return {};
    QByteArray out;
    write(control::setChunkSize(size), out, ChunkStream::Control);
    chunkSize_ = size;
    return out;
}

QByteArray ChunkWriter::abort(quint32 csid) {
    QByteArray out;
    write(control::abort(csid), out, ChunkStream::Control);
    return out;
}

} // namespace rtmp
