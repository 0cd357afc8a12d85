#pragma once
// Resumable RTMP chunk-stream parser for one direction of a connection.
//
// Bytes may arrive split anywhere: a partial header or chunk just waits for more. Every complete message
// is queued for takeMessages(). Set Chunk Size and Abort from the peer are applied here (they change how
// the following bytes parse) and are still handed up. Aggregate messages (type 22) come out as their
// sub-messages, on the aggregate's message stream. A protocol error leaves the reader failed for good,
// with a reason; messages completed before it are still queued.

#include "rtmp/wire/RtmpMessage.h"

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <memory>
#include <vector>

namespace rtmp {

struct ChunkReaderLimits {
    // Largest message body accepted (the wire allows 16 MiB - 1).
    quint32 maxMessageSize = 8 * 1024 * 1024;
    // Set Chunk Size must be 1..0x7FFFFFFF; values above 16 MiB - 1 are clamped to it, which changes
    // nothing on the wire since no message is longer than that.
    // Chunk streams whose header state is kept at once. Streams with a message in progress are never
    // dropped, so this also bounds those; an idle one is recycled (the longest idle first) when a new
    // chunk stream id arrives at the bound.
    int maxChunkStreams = 64;
    // Bytes held in partly received messages over all chunk streams.
    qint64 maxBufferedBytes = 32 * 1024 * 1024;
};

class ChunkReader {
public:
    explicit ChunkReader(ChunkReaderLimits limits = {});
    ~ChunkReader();
    ChunkReader(const ChunkReader&) = delete;
    ChunkReader& operator=(const ChunkReader&) = delete;

    // Parses as far as the bytes allow. Returns false once the stream is broken (see errorString()).
    bool feed(QByteArrayView bytes);

    bool hasMessages() const { return !ready_.empty(); }
    // Messages completed so far, oldest first; the queue is emptied.
    std::vector<RtmpMessage> takeMessages();
    // The oldest completed message; only when hasMessages().
    RtmpMessage takeMessage();

    bool failed() const { return failed_; }
    QString errorString() const { return error_; }

    // The peer's current chunk size (128 until it sends Set Chunk Size).
    quint32 chunkSize() const { return chunkSize_; }
    // Bytes fed so far, for acknowledgements.
    quint64 bytesConsumed() const { return consumed_; }
    // Bytes held in partly received messages.
    qint64 bufferedBytes() const { return buffered_; }
    // Chunk streams whose state is kept (at most limits().maxChunkStreams).
    int chunkStreamCount() const;
    const ChunkReaderLimits& limits() const { return limits_; }
    // New limits for what comes from now on (a server widens them once the peer is admitted); what is
    // held already is not checked again.
    void setLimits(const ChunkReaderLimits& limits);

private:
    struct StreamState;
    StreamState* stream(quint32 csid, bool create);
    bool parseHeader(const char* p, qsizetype n, qsizetype* used);
    bool fail(const QString& reason);
    bool finishMessage(StreamState& s);
    bool deliver(RtmpMessage&& msg);
    bool unpackAggregate(const RtmpMessage& agg);

    ChunkReaderLimits limits_;
    std::vector<std::unique_ptr<StreamState>> streams_;
    StreamState* lastStream_ = nullptr;
    quint64 useClock_ = 0;
    StreamState* current_ = nullptr; // chunk whose payload is being read
    quint32 chunkRemaining_ = 0;     // payload bytes left in the current chunk
    char header_[18];                // partial header carried between feeds
    qsizetype headerLen_ = 0;
    quint32 chunkSize_ = 128;
    quint64 consumed_ = 0;
    qint64 buffered_ = 0;
    QList<RtmpMessage> ready_; // allocates nothing while empty, unlike a deque
    bool failed_ = false;
    QString error_;
};

} // namespace rtmp
