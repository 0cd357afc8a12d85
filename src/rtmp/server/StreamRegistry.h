#pragma once
// Live streams of the server, by application path and name: one publisher (a client or the application
// itself) relayed to any number of players.
//
// A player may ask for a stream before it is published; it waits and hears publishStarted() when the
// publisher comes (and publishStopped() when it goes; it stays subscribed for the next publish).
// A player that joins a live stream first gets what it needs to show a picture at once: the last
// metadata (from "@setDataFrame"), the AVC and AAC sequence headers, then the messages since the last
// key frame (the key frame first), from a bounded cache. When that cache overflowed, the player's video
// starts at the next key frame.
//
// Slow players: before each message the player's backlog (bytes queued towards it) is checked. Above
// the drop threshold a player loses whole video frames, and once it lost one, every video frame up to
// the next key frame that finds it below the threshold (inter frames would not decode without the
// frames dropped before them). Audio, data and sequence headers are never dropped, so audio keeps its
// order; a player whose backlog passes the hard bound is removed and told so. Each player's checks
// are its own: a slow player never holds back a fast one.

#include "rtmp/amf/AmfValue.h"
#include "rtmp/wire/ChunkWriter.h"
#include "rtmp/wire/RtmpMessage.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <memory>
#include <vector>

namespace rtmp {

class LiveStream;

struct RelayLimits {
    // Backlog above which a player starts losing video frames.
    qint64 videoDropBacklog = 512 * 1024;
    // Backlog above which a player is removed from the stream.
    qint64 maxBacklog = 8 * 1024 * 1024;
    // Cache of the messages since the last key frame, for players that join late. The bytes count what
    // the cache holds: the bodies and the chunk encodings made of them for late joiners that are still
    // being sent.
    qint64 gopCacheBytes = 4 * 1024 * 1024;
    int gopCacheMessages = 2048;
};

// Where a stream's messages go: a play stream of a client.
class StreamPlayer {
public:
    virtual ~StreamPlayer() = default;
    // Audio (8), video (9) or AMF0 data (18), with the publisher's timestamp.
    virtual void relay(const RtmpMessage& message) = 0;
    // The same, with the message's chunk encodings shared by every player of the stream; players that
    // write chunks use them instead of encoding their own copy.
    virtual void relayShared(const RtmpMessage& message, SharedChunks& shared) {
        Q_UNUSED(shared);
        relay(message);
    }
    virtual void publishStarted(const LiveStream& stream) = 0;
    virtual void publishStopped(const LiveStream& stream) = 0;
    // Bytes queued towards this player and not yet sent.
    virtual qint64 backlogBytes() const = 0;
    // Called after the stream dropped the player for a backlog past the hard bound.
    virtual void relayOverflow(const LiveStream& stream, const QString& reason) = 0;
};

namespace flv {
// Video tag body: frame type in the high nibble (1 key, 2 inter, 3 disposable, 4 generated key, 5 info).
inline int videoFrameType(const QByteArray& body) {
    return body.isEmpty() ? 0 : (uchar(body[0]) >> 4) & 0x0F;
}
inline int videoCodec(const QByteArray& body) {
    return body.isEmpty() ? 0 : uchar(body[0]) & 0x0F;
}
inline bool isVideoKeyFrame(const QByteArray& body) {
    const int t = videoFrameType(body);
    return t == 1 || t == 4;
}
// AVC sequence header: codec 7, packet type 0.
inline bool isAvcSequenceHeader(const QByteArray& body) {
    return body.size() >= 2 && videoCodec(body) == 7 && body[1] == 0;
}
inline int audioFormat(const QByteArray& body) {
    return body.isEmpty() ? -1 : (uchar(body[0]) >> 4) & 0x0F;
}
// AAC sequence header: format 10, packet type 0.
inline bool isAacSequenceHeader(const QByteArray& body) {
    return body.size() >= 2 && audioFormat(body) == 10 && body[1] == 0;
}
} // namespace flv

class LiveStream : public std::enable_shared_from_this<LiveStream> {
public:
    struct PlayerStats {
        quint64 relayed = 0;
        quint64 droppedVideoFrames = 0;
    };

    LiveStream(QString app, QString name, const RelayLimits& limits);
    ~LiveStream();
    LiveStream(const LiveStream&) = delete;
    LiveStream& operator=(const LiveStream&) = delete;

    const QString& app() const { return app_; }
    const QString& name() const { return name_; }
    bool isPublished() const { return owner_ != nullptr; }
    const void* owner() const { return owner_; }
    int playerCount() const;
    QList<StreamPlayer*> players() const;
    PlayerStats stats(const StreamPlayer* player) const;

    // From the publisher. Bodies are FLV tag bodies; data values as decoded (an "@setDataFrame" first
    // value stores the rest as the metadata and relays it; "@clearDataFrame" forgets it).
    void audio(quint32 timestamp, const QByteArray& body);
    void video(quint32 timestamp, const QByteArray& body);
    void data(quint32 timestamp, const QList<AmfValue>& values);

    // The stored metadata value (undefined when none) and the sequence headers.
    AmfValue metaData() const { return metaData_; }
    QByteArray avcSequenceHeader() const { return avcConfig_; }
    QByteArray aacSequenceHeader() const { return aacConfig_; }
    int cachedMessageCount() const { return int(cache_.size()); }
    // What the late-join cache holds, bodies and their chunk encodings.
    qint64 cachedBytes() const { return cacheBytes_; }

private:
    friend class StreamRegistry;
    struct Entry {
        StreamPlayer* player = nullptr;
        bool removed = false;
        bool needKey = false;
        PlayerStats stats;
    };
    enum class Kind { Audio, Video, Data };
    // A message with its chunk encodings, shared by every player it goes to.
    struct Cached {
        RtmpMessage message;
        std::shared_ptr<SharedChunks> chunks;
    };

    void start(const void* owner);
    void stop();
    // What one publish left behind: metadata, sequence headers and the late-join cache.
    void clearPublishState();
    void addPlayer(StreamPlayer* player);
    bool removePlayer(StreamPlayer* player);
    void bootstrap(Entry& entry);
    void relay(Kind kind, const Cached& message);
    void cache(const Cached& message, bool keyFrame);
    // Recounts the cache (late joiners add encodings to what it holds, which go once their sockets
    // sent them) and drops it when it holds more than its bound.
    void checkCacheBound();
    // Empties the cache and hands the memory it freed back to the system.
    void dropCache();
    void sendTo(Entry& entry, const RtmpMessage& message, SharedChunks& shared);

    QString app_;
    QString name_;
    RelayLimits limits_;
    const void* owner_ = nullptr;
    std::vector<std::shared_ptr<Entry>> entries_;
    AmfValue metaData_;
    QByteArray metaDataBody_; // type 18 body "onMetaData", value
    QByteArray avcConfig_;
    QByteArray aacConfig_;
    quint32 configTimestamp_ = 0;
    std::vector<Cached> cache_;
    qint64 cacheBytes_ = 0;
    bool cacheValid_ = false; // cache_ starts at a key frame and holds everything since
    quint32 lastTimestamp_ = 0;
};

class StreamRegistry {
public:
    explicit StreamRegistry(const RelayLimits& limits = RelayLimits());
    ~StreamRegistry();
    StreamRegistry(const StreamRegistry&) = delete;
    StreamRegistry& operator=(const StreamRegistry&) = delete;

    void setLimits(const RelayLimits& limits) { limits_ = limits; }
    const RelayLimits& limits() const { return limits_; }

    // Starts publishing; nullptr when another owner publishes that name already. The same owner
    // publishing again keeps the stream.
    LiveStream* publish(const QString& app, const QString& name, const void* owner);
    // Ends a publish of this owner (players hear publishStopped and stay).
    void unpublish(const QString& app, const QString& name, const void* owner);
    // Ends every publish and play of an owner / player (a client went away).
    void unpublishAll(const void* owner);

    // Subscribes a player (the stream is made if nobody publishes it yet).
    LiveStream* play(const QString& app, const QString& name, StreamPlayer* player);
    void stop(const QString& app, const QString& name, StreamPlayer* player);
    void stopAll(StreamPlayer* player);

    LiveStream* find(const QString& app, const QString& name) const;
    QList<LiveStream*> streams() const;
    int streamCount() const { return int(streams_.size()); }

    // Stream names are compared without a query part ("name?token=1" is "name").
    static QString normalizeName(const QString& name);

private:
    static QString key(const QString& app, const QString& name);
    void dropIfUnused(const QString& key);

    RelayLimits limits_;
    QHash<QString, std::shared_ptr<LiveStream>> streams_;
};

} // namespace rtmp
