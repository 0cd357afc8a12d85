#pragma once
// Turns messages into chunks for one direction of a connection, compressing headers per chunk stream:
// fmt 0 for the first message on a chunk stream, for another message stream id or a timestamp going
// back; fmt 1 when length or type change; fmt 2 when only the delta changes; fmt 3 when all repeat.
// Messages are written whole, so chunks of different messages never interleave.

#include "rtmp/wire/RtmpMessage.h"

#include <QByteArray>
#include <vector>

namespace rtmp {

class SharedChunks;

class ChunkWriter {
public:
    ChunkWriter();

    // Appends the chunks of `msg` to `out`. csid 0 picks defaultChunkStreamId(msg); otherwise 2..65599.
    // Bodies over 16 MiB - 1 cannot be framed: nothing is written and false is returned.
    bool write(const RtmpMessage& msg, QByteArray& out, quint32 csid = 0);
    QByteArray write(const RtmpMessage& msg, quint32 csid = 0);

    // The same message as write(), split in the first chunk's header (appended to `head`, with this
    // writer's chunk stream state) and the rest, which depends only on the chunk size and csid and so
    // is encoded once in `shared` for every connection that relays the message. When the rest differs
    // per connection (an extended timestamp repeats in every chunk) `head` gets the whole message and
    // `rest` is left empty. msg.payload must be the payload `shared` was made with.
    bool writeShared(const RtmpMessage& msg, quint32 csid, SharedChunks& shared, QByteArray& head,
                     QByteArray& rest);

    // Emits Set Chunk Size (in the old size) and chunks with `size` from then on. size is clamped to
    // 1..0x7FFFFFFF; returns the bytes to send (empty when the size does not change).
    QByteArray setChunkSize(quint32 size);
    quint32 chunkSize() const { return chunkSize_; }

    // Abort message for a chunk stream the peer should discard, on csid 2.
    QByteArray abort(quint32 csid);

    quint64 bytesWritten() const { return written_; }

private:
    friend class SharedChunks;
    struct StreamState {
        quint32 csid = 0;
        bool used = false;
        quint32 streamId = 0;
        quint32 timestamp = 0;
        quint32 length = 0;
        quint8 type = 0;
        quint32 delta = 0;     // what a following fmt 3 new message adds
        bool extended = false; // last fmt 0/1/2 header carried an extended timestamp
    };
    struct FirstHeader {
        bool extended = false;
        quint32 extValue = 0;
    };
    StreamState& state(quint32 csid);
    // Appends the first chunk's header and moves the chunk stream's state on to `msg`.
    FirstHeader putFirstHeader(const RtmpMessage& msg, quint32 csid, QByteArray& out);
    static void putBasicHeader(QByteArray& out, int fmt, quint32 csid);

    std::vector<StreamState> streams_;
    quint32 chunkSize_ = 128;
    quint64 written_ = 0;
};

// One message's chunks after the first header, encoded once per (chunk size, csid) and shared
// (implicitly, QByteArray) by every connection that sends it.
class SharedChunks {
public:
    explicit SharedChunks(QByteArray payload) : payload_(std::move(payload)) {}
    const QByteArray& payload() const { return payload_; }
    // The first chunk's body, then a fmt 3 basic header and the next piece, and so on.
    const QByteArray& rest(quint32 chunkSize, quint32 csid);
    // How many distinct encodings were made (one per chunk size and csid asked for).
    int encodingCount() const { return int(encoded_.size()); }
    // What this holds: the payload and every encoding made of it.
    qint64 heldBytes() const;
    // Forgets the encodings nobody else holds any more (every connection that was given one has sent
    // it); they are made again when asked for.
    void dropUnsharedEncodings();

private:
    struct Encoded {
        quint32 chunkSize;
        quint32 csid;
        QByteArray bytes;
    };
    QByteArray payload_;
    std::vector<Encoded> encoded_;
};

} // namespace rtmp
