#include "rtmp/wire/ChunkReader.h"

#include <QtEndian>
#include <algorithm>
#include <cstring>

namespace rtmp {

namespace {
constexpr quint32 kExtendedMarker = 0xFFFFFF;
constexpr int kHeaderSizes[4] = {11, 7, 3, 0};

quint32 be24(const char* p) {
    const auto* u = reinterpret_cast<const uchar*>(p);
    return (quint32(u[0]) << 16) | (quint32(u[1]) << 8) | quint32(u[2]);
}
quint32 be32(const char* p) {
    return qFromBigEndian<quint32>(p);
}
quint32 le32(const char* p) {
    return qFromLittleEndian<quint32>(p);
}
} // namespace

struct ChunkReader::StreamState {
    quint32 csid = 0;
    // Header state that later chunks on this chunk stream refer back to.
    quint32 timestamp = 0;
    quint32 delta = 0; // added by a fmt 3 header that starts a new message (after fmt 0: the timestamp)
    quint32 length = 0;
    quint8 type = 0;
    quint32 streamId = 0;
    bool extended = false; // the last fmt 0/1/2 header used an extended timestamp
    // The message being assembled.
    bool inProgress = false;
    quint32 msgTimestamp = 0;
    QByteArray payload;
    quint64 lastUse = 0; // for recycling the longest idle stream
};

ChunkReader::ChunkReader(ChunkReaderLimits limits) {
    setLimits(limits);
}

void ChunkReader::setLimits(const ChunkReaderLimits& limits) {
    limits_ = limits;
    limits_.maxMessageSize = std::min(limits_.maxMessageSize, kMaxProtocolMessageSize);
    limits_.maxChunkStreams = std::max(limits_.maxChunkStreams, 1);
}

ChunkReader::~ChunkReader() = default;

int ChunkReader::chunkStreamCount() const {
    return int(streams_.size());
}

std::vector<RtmpMessage> ChunkReader::takeMessages() {
    std::vector<RtmpMessage> out;
    out.reserve(ready_.size());
    for (auto& m : ready_)
        out.push_back(std::move(m));
    ready_.clear();
    return out;
}

RtmpMessage ChunkReader::takeMessage() {
    RtmpMessage m = std::move(ready_.front());
    ready_.pop_front();
    return m;
}

bool ChunkReader::fail(const QString& reason) {
    if (!failed_) {
        failed_ = true;
        error_ = reason;
    }
    current_ = nullptr;
    return false;
}

ChunkReader::StreamState* ChunkReader::stream(quint32 csid, bool create) {
    if (lastStream_ && lastStream_->csid == csid) {
        lastStream_->lastUse = ++useClock_;
        return lastStream_;
    }
    for (auto& s : streams_) {
        if (s->csid == csid) {
            lastStream_ = s.get();
            lastStream_->lastUse = ++useClock_;
            return lastStream_;
        }
    }
    if (!create) return nullptr;
    if (int(streams_.size()) >= limits_.maxChunkStreams) {
        // Only streams with a message in progress must be kept apart; the one idle longest makes room
        // (a peer that later continues it with a short header is refused as for any unknown stream).
        StreamState* idle = nullptr;
        for (auto& s : streams_)
            if (!s->inProgress && (!idle || s->lastUse < idle->lastUse)) idle = s.get();
        if (!idle) {
            fail(QStringLiteral(
                     "too many chunk streams with a message in progress: csid %1 would be number %2, "
                     "the limit is %3")
                     .arg(csid)
                     .arg(streams_.size() + 1)
                     .arg(limits_.maxChunkStreams));
            return nullptr;
        }
        *idle = StreamState();
        idle->csid = csid;
        idle->lastUse = ++useClock_;
        lastStream_ = idle;
        return lastStream_;
    }
    auto s = std::make_unique<StreamState>();
    s->csid = csid;
    s->lastUse = ++useClock_;
    lastStream_ = s.get();
    streams_.push_back(std::move(s));
    return lastStream_;
}

// Parses one chunk header from p[0..n). Returns true with *used > 0 when complete, true with *used == 0
// when more bytes are needed, false on a protocol error.
bool ChunkReader::parseHeader(const char* p, qsizetype n, qsizetype* used) {
    *used = 0;
    if (n < 1) return true;
    const auto b0 = uchar(p[0]);
    const int fmt = b0 >> 6;
    qsizetype pos = 1;
    quint32 csid = b0 & 0x3F;
    if (csid == 0) {
        if (n < 2) return true;
        csid = 64 + uchar(p[1]);
        pos = 2;
    } else if (csid == 1) {
        if (n < 3) return true;
        csid = 64 + uchar(p[1]) + quint32(uchar(p[2])) * 256;
        pos = 3;
    }

    StreamState* s = stream(csid, false);
    if (fmt != 0 && !s) {
        return fail(QStringLiteral("chunk stream %1 starts with a type %2 header; the first must be type 0")
                        .arg(csid)
                        .arg(fmt));
    }

    const qsizetype fieldsAt = pos;
    pos += kHeaderSizes[fmt];
    if (n < pos) return true;
    quint32 tsField = 0;
    bool extended = false;
    if (fmt <= 2) {
        tsField = be24(p + fieldsAt);
        extended = tsField == kExtendedMarker;
    } else {
        extended = s->extended;
    }
    quint32 extValue = 0;
    if (extended) {
        if (n < pos + 4) return true;
        extValue = be32(p + pos);
        pos += 4;
    }

    if (!s) {
        s = stream(csid, true);
        if (!s) return false;
    }

    quint32 length = s->length;
    quint8 type = s->type;
    if (fmt <= 1) {
        length = be24(p + fieldsAt + 3);
        type = quint8(p[fieldsAt + 6]);
    }

    if (s->inProgress) {
        // The rest of a message: a header that changes its length or type is a broken stream.
        if (length != s->length || type != s->type) {
            return fail(
                QStringLiteral("message on chunk stream %1 changed from %2 to %3 bytes (type %4 to %5) "
                               "before it was complete")
                    .arg(csid)
                    .arg(s->length)
                    .arg(length)
                    .arg(s->type)
                    .arg(type));
        }
        if (fmt <= 2) s->extended = extended;
    } else {
        const quint32 tsValue = extended ? extValue : tsField;
        switch (fmt) {
        case 0:
            s->timestamp = tsValue;
            s->delta = tsValue;
            s->streamId = le32(p + fieldsAt + 7);
            break;
        case 1:
        case 2:
            s->delta = tsValue;
            s->timestamp += tsValue;
            break;
        default:
            if (extended) s->delta = extValue;
            s->timestamp += s->delta;
            break;
        }
        if (fmt <= 2) s->extended = extended;
        s->length = length;
        s->type = type;
        if (length > limits_.maxMessageSize) {
            return fail(QStringLiteral("message of %1 bytes on chunk stream %2 is over the limit of %3 bytes")
                            .arg(length)
                            .arg(csid)
                            .arg(limits_.maxMessageSize));
        }
        s->inProgress = true;
        s->msgTimestamp = s->timestamp;
        s->payload.clear();
    }

    current_ = s;
    chunkRemaining_ = std::min<quint32>(chunkSize_, s->length - quint32(s->payload.size()));
    *used = pos;
    return true;
}

bool ChunkReader::feed(QByteArrayView bytes) {
    if (failed_) return false;
    consumed_ += quint64(bytes.size());
    const char* p = bytes.data();
    qsizetype n = bytes.size();

    while (true) {
        if (!current_) {
            // Header phase. A header is at most 18 bytes; a partial one is kept in header_.
            qsizetype used = 0;
            if (headerLen_ > 0) {
                const qsizetype take = std::min<qsizetype>(n, qsizetype(sizeof header_) - headerLen_);
                char tmp[sizeof header_];
                std::memcpy(tmp, header_, size_t(headerLen_));
                if (take > 0) std::memcpy(tmp + headerLen_, p, size_t(take));
                if (!parseHeader(tmp, headerLen_ + take, &used)) return false;
                if (used == 0) {
                    std::memcpy(header_ + headerLen_, p, size_t(take));
                    headerLen_ += take;
                    return true;
                }
                const qsizetype fromInput = used - headerLen_;
                headerLen_ = 0;
                p += fromInput;
                n -= fromInput;
            } else {
                if (n == 0) return true;
                if (!parseHeader(p, n, &used)) return false;
                if (used == 0) {
                    std::memcpy(header_, p, size_t(n));
                    headerLen_ = n;
                    return true;
                }
                p += used;
                n -= used;
            }
        }

        // Payload phase: copy what is here of the current chunk; memory grows only with arriving bytes.
        const qsizetype take = std::min<qsizetype>(n, qsizetype(chunkRemaining_));
        if (take > 0) {
            if (buffered_ + take > limits_.maxBufferedBytes) {
                return fail(QStringLiteral("more than %1 bytes held in incomplete messages")
                                .arg(limits_.maxBufferedBytes));
            }
            current_->payload.append(p, take);
            buffered_ += take;
            chunkRemaining_ -= quint32(take);
            p += take;
            n -= take;
        }
        if (chunkRemaining_ > 0) return true; // n is 0: wait for the rest of the chunk
        StreamState* s = current_;
        current_ = nullptr;
        if (quint32(s->payload.size()) == s->length && !finishMessage(*s)) return false;
    }
}

bool ChunkReader::finishMessage(StreamState& s) {
    RtmpMessage msg;
    msg.type = s.type;
    msg.streamId = s.streamId;
    msg.timestamp = s.msgTimestamp;
    msg.chunkStreamId = s.csid;
    msg.payload = std::move(s.payload);
    s.payload = QByteArray();
    // The payload grew chunk by chunk, with room to spare at each growth; a message is often kept for
    // a while (relayed to slow players, cached for late joiners), so it keeps only its own size.
    if (msg.payload.capacity() - msg.payload.size() > 4096) msg.payload.squeeze();
    s.inProgress = false;
    buffered_ -= msg.payload.size();

    switch (msg.type) {
    case MsgType::SetChunkSize: {
        if (msg.payload.size() < 4)
            return fail(QStringLiteral("Set Chunk Size with %1 bytes of data").arg(msg.payload.size()));
        const quint32 raw = be32(msg.payload.constData());
        if (raw & 0x80000000u)
            return fail(QStringLiteral("Set Chunk Size with the top bit set (%1)").arg(raw));
        if (raw == 0) return fail(QStringLiteral("Set Chunk Size of 0"));
        chunkSize_ = std::min(raw, kMaxProtocolMessageSize);
        break;
    }
    case MsgType::Abort: {
        if (msg.payload.size() < 4)
            return fail(QStringLiteral("Abort with %1 bytes of data").arg(msg.payload.size()));
        const quint32 csid = be32(msg.payload.constData());
        if (StreamState* target = stream(csid, false); target && target->inProgress) {
            buffered_ -= target->payload.size();
            target->payload = QByteArray();
            target->inProgress = false;
        }
        break;
    }
    case MsgType::Aggregate:
        return unpackAggregate(msg);
    default:
        break;
    }
    return deliver(std::move(msg));
}

bool ChunkReader::deliver(RtmpMessage&& msg) {
    ready_.push_back(std::move(msg));
    return true;
}

// Sub-tags: type 1, size 3, timestamp 3 + high byte 1, stream id 3, data, back pointer 4. Timestamps are
// shifted so the first sub-tag lands on the aggregate's own timestamp.
bool ChunkReader::unpackAggregate(const RtmpMessage& agg) {
    const char* p = agg.payload.constData();
    const qsizetype n = agg.payload.size();
    std::vector<RtmpMessage> parts;
    qsizetype pos = 0;
    quint32 first = 0;
    while (pos < n) {
        if (n - pos < 11)
            return fail(QStringLiteral("aggregate message cut inside a sub-message header at byte %1 of %2")
                            .arg(pos)
                            .arg(n));
        const quint8 type = quint8(p[pos]);
        const quint32 size = be24(p + pos + 1);
        const quint32 ts = be24(p + pos + 4) | (quint32(uchar(p[pos + 7])) << 24);
        if (qint64(size) + 4 > n - pos - 11)
            return fail(
                QStringLiteral("aggregate sub-message of %1 bytes at byte %2 runs past the %3-byte message")
                    .arg(size)
                    .arg(pos)
                    .arg(n));
        if (type == MsgType::Aggregate ||
            (type >= MsgType::SetChunkSize && type <= MsgType::SetPeerBandwidth))
            return fail(QStringLiteral("aggregate message carries a type %1 sub-message").arg(type));
        if (parts.empty()) first = ts;
        RtmpMessage sub;
        sub.type = type;
        sub.streamId = agg.streamId;
        sub.timestamp = agg.timestamp + (ts - first);
        sub.chunkStreamId = agg.chunkStreamId;
        sub.payload = agg.payload.mid(pos + 11, size);
        parts.push_back(std::move(sub));
        pos += 11 + qsizetype(size) + 4;
    }
    for (auto& m : parts)
        ready_.push_back(std::move(m));
    return true;
}

} // namespace rtmp
