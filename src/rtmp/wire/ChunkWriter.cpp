#include "rtmp/wire/ChunkWriter.h"

#include "rtmp/wire/ControlProtocol.h"

#include <QtEndian>
#include <algorithm>

namespace rtmp {

namespace {
constexpr quint32 kExtendedMarker = 0xFFFFFF;

void put24(QByteArray& out, quint32 v)
{
    const char b[3] = {char(v >> 16), char(v >> 8), char(v)};
    out.append(b, 3);
}
void put32(QByteArray& out, quint32 v)
{
    char b[4];
    qToBigEndian(v, b);
    out.append(b, 4);
}
} // namespace

ChunkWriter::ChunkWriter() = default;

ChunkWriter::StreamState& ChunkWriter::state(quint32 csid)
{
    for (auto& s : streams_) {
        if (s.csid == csid)
            return s;
    }
    StreamState s;
    s.csid = csid;
    streams_.push_back(s);
    return streams_.back();
}

void ChunkWriter::putBasicHeader(QByteArray& out, int fmt, quint32 csid)
{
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

bool ChunkWriter::write(const RtmpMessage& msg, QByteArray& out, quint32 csid)
{
    if (quint64(msg.payload.size()) > kMaxProtocolMessageSize)
        return false;
    if (csid == 0)
        csid = defaultChunkStreamId(msg);
    if (csid < ChunkStream::Min || csid > ChunkStream::Max)
        return false;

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

    const bool extended = fmt == 3 ? s.extended : field >= kExtendedMarker;
    const quint32 extValue = fmt == 3 ? s.delta : field;
    const qsizetype start = out.size();
    const quint32 chunks = length == 0 ? 1 : (length + chunkSize_ - 1) / chunkSize_;
    out.reserve(out.size() + qsizetype(length) + 18 + qsizetype(chunks - 1) * (3 + (extended ? 4 : 0)));

    putBasicHeader(out, fmt, csid);
    if (fmt <= 2)
        put24(out, extended ? kExtendedMarker : field);
    if (fmt <= 1) {
        put24(out, length);
        out.append(char(msg.type));
    }
    if (fmt == 0) {
        char sid[4];
        qToLittleEndian(msg.streamId, sid);
        out.append(sid, 4);
    }
    if (extended)
        put32(out, extValue);

    const char* body = msg.payload.constData();
    quint32 sent = 0;
    while (true) {
        const quint32 piece = std::min(chunkSize_, length - sent);
        out.append(body + sent, piece);
        sent += piece;
        if (sent >= length)
            break;
        putBasicHeader(out, 3, csid);
        if (extended)
            put32(out, extValue);
    }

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
        if (fmt != 0)
            s.delta = field;
        s.extended = extended;
        break;
    default:
        break;
    }
    s.timestamp = ts;
    s.used = true;
    written_ += quint64(out.size() - start);
    return true;
}

QByteArray ChunkWriter::write(const RtmpMessage& msg, quint32 csid)
{
    QByteArray out;
    write(msg, out, csid);
    return out;
}

QByteArray ChunkWriter::setChunkSize(quint32 size)
{
    size = std::clamp<quint32>(size, 1, 0x7FFFFFFF);
    if (size == chunkSize_)
        return {};
    QByteArray out;
    write(control::setChunkSize(size), out, ChunkStream::Control);
    chunkSize_ = size;
    return out;
}

QByteArray ChunkWriter::abort(quint32 csid)
{
    QByteArray out;
    write(control::abort(csid), out, ChunkStream::Control);
    return out;
}

} // namespace rtmp
