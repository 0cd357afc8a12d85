#include "rtmp/server/StreamRegistry.h"

#include "platform/Clock.h"
#include "rtmp/Logging.h"
#include "rtmp/amf/AmfCommand.h"

#include <algorithm>
#include <atomic>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace rtmp {

namespace {
// The C library keeps freed blocks resident for the next allocations. A dropped key-frame cache is
// hundreds of kilobytes that the next one takes back only frame by frame, so its pages are handed back
// to the system; that walks the whole heap, hence at most once a second for the process.
void returnFreedPages() {
#ifdef __GLIBC__
    static std::atomic<qint64> last{-1};
    const qint64 now = platform::Clock::instance().monotonicMs();
    qint64 before = last.load();
    if (before >= 0 && now - before < 1000) return;
    if (!last.compare_exchange_strong(before, now)) return; // another server's thread just did it
    malloc_trim(0);
#endif
}
} // namespace

LiveStream::LiveStream(QString app, QString name, const RelayLimits& limits)
    : app_(std::move(app)), name_(std::move(name)), limits_(limits) {}

LiveStream::~LiveStream() = default;

int LiveStream::playerCount() const {
    return int(std::count_if(entries_.begin(), entries_.end(), [](const auto& e) { return !e->removed; }));
}

QList<StreamPlayer*> LiveStream::players() const {
    QList<StreamPlayer*> out;
    for (const auto& e : entries_) {
        if (!e->removed) out.append(e->player);
    }
    return out;
}

LiveStream::PlayerStats LiveStream::stats(const StreamPlayer* player) const {
    for (const auto& e : entries_) {
        if (e->player == player && !e->removed) return e->stats;
    }
    return {};
}

void LiveStream::clearPublishState() {
    metaData_ = AmfValue();
    metaDataBody_.clear();
    avcConfig_.clear();
    aacConfig_.clear();
    dropCache();
    cacheValid_ = false;
}

void LiveStream::dropCache() {
    const bool held = !cache_.empty();
    cache_.clear();
    cacheBytes_ = 0;
    if (held) returnFreedPages();
}

void LiveStream::start(const void* owner) {
    owner_ = owner;
    clearPublishState();
    const auto keep = shared_from_this();
    const auto snapshot = entries_;
    for (const auto& e : snapshot) {
        if (e->removed) continue;
        // A new publish starts its picture at a key frame.
        e->needKey = true;
        e->player->publishStarted(*this);
    }
}

void LiveStream::stop() {
    owner_ = nullptr;
    clearPublishState();
    const auto keep = shared_from_this();
    const auto snapshot = entries_;
    for (const auto& e : snapshot) {
        if (!e->removed) e->player->publishStopped(*this);
    }
}

void LiveStream::addPlayer(StreamPlayer* player) {
    for (const auto& e : entries_) {
        if (e->player == player && !e->removed) return;
    }
    auto entry = std::make_shared<Entry>();
    entry->player = player;
    entries_.push_back(entry);
    if (isPublished()) bootstrap(*entry);
}

bool LiveStream::removePlayer(StreamPlayer* player) {
    bool found = false;
    for (const auto& e : entries_) {
        if (e->player == player && !e->removed) {
            e->removed = true;
            found = true;
        }
    }
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [](const auto& e) { return e->removed; }),
                   entries_.end());
    return found;
}

void LiveStream::sendTo(Entry& entry, const RtmpMessage& message, SharedChunks& shared) {
    ++entry.stats.relayed;
    entry.player->relayShared(message, shared);
}

void LiveStream::bootstrap(Entry& entry) {
    const auto keep = shared_from_this();
    const quint32 ts = cacheValid_ && !cache_.empty() ? cache_.front().message.timestamp : lastTimestamp_;
    auto send = [&](quint8 type, const QByteArray& body) {
        if (body.isEmpty() || entry.removed) return;
        RtmpMessage m;
        m.type = type;
        m.timestamp = ts;
        m.payload = body;
        SharedChunks shared(body);
        sendTo(entry, m, shared);
    };
    send(MsgType::DataAmf0, metaDataBody_);
    send(MsgType::Video, avcConfig_);
    send(MsgType::Audio, aacConfig_);
    if (cacheValid_) {
        // Copied: a player's relay() may make the publisher send, which changes the cache.
        const std::vector<Cached> cached = cache_;
        for (const Cached& c : cached) {
            if (entry.removed) break;
            sendTo(entry, c.message, *c.chunks);
        }
        // A player with a chunk size of its own made new encodings of the cached messages.
        checkCacheBound();
        if (entry.removed) return;
        entry.needKey = false;
    } else {
        entry.needKey = true;
    }
}

void LiveStream::cache(const Cached& message, bool keyFrame) {
    if (keyFrame) {
        dropCache();
        cacheValid_ = true;
    }
    if (!cacheValid_) return;
    // The cache's own encodings, made only when a late joiner needs them: the live players' encoding
    // goes as soon as their sockets have sent it, instead of staying here until the next key frame.
    cache_.push_back(Cached{message.message, std::make_shared<SharedChunks>(message.message.payload)});
    checkCacheBound();
}

void LiveStream::checkCacheBound() {
    qint64 held = 0;
    for (const Cached& c : cache_) {
        // Made for late joiners; kept only while one of their sockets still has them to send, so a
        // late joiner does not leave a second copy of everything since the key frame behind.
        c.chunks->dropUnsharedEncodings();
        held += c.chunks->heldBytes();
    }
    cacheBytes_ = held;
    if (cacheBytes_ > limits_.gopCacheBytes || int(cache_.size()) > limits_.gopCacheMessages) {
        // Too long since the key frame: late players wait for the next one instead.
        dropCache();
        cacheValid_ = false;
    }
}

void LiveStream::relay(Kind kind, const Cached& cached) {
    const auto keep = shared_from_this();
    const auto snapshot = entries_;
    std::vector<std::shared_ptr<Entry>> overflowed;

    const RtmpMessage& message = cached.message;
    const QByteArray& body = message.payload;
    const bool video = kind == Kind::Video;
    const int frameType = video ? flv::videoFrameType(body) : 0;
    // Sequence headers and info frames carry no picture and are never dropped.
    const bool droppable = video && !flv::isAvcSequenceHeader(body) && frameType != 5;
    const bool key = video && flv::isVideoKeyFrame(body);

    const void* owner = owner_;
    for (const auto& e : snapshot) {
        if (owner_ != owner)
            break; // unpublished from inside a player's relay: the rest must not get it after the notice
        if (e->removed) continue;
        const qint64 backlog = e->player->backlogBytes();
        if (backlog > limits_.maxBacklog) {
            e->removed = true;
            overflowed.push_back(e);
            continue;
        }
        if (droppable) {
            const bool slow = backlog > limits_.videoDropBacklog;
            if (e->needKey) {
                if (!key || slow) {
                    ++e->stats.droppedVideoFrames;
                    continue;
                }
                e->needKey = false;
            } else if (slow) {
                ++e->stats.droppedVideoFrames;
                // Nothing refers to a disposable frame; anything else breaks the frames after it.
                if (frameType != 3) e->needKey = true;
                continue;
            }
        }
        sendTo(*e, message, *cached.chunks);
    }

    if (overflowed.empty()) return;
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [](const auto& e) { return e->removed; }),
                   entries_.end());
    for (const auto& e : overflowed) {
        const QString reason = QStringLiteral("more than %1 bytes queued for the stream %2/%3")
                                   .arg(limits_.maxBacklog)
                                   .arg(app_, name_);
        qCInfo(lcServerStream) << "dropping a player:" << reason;
        e->player->relayOverflow(*this, reason);
    }
}

void LiveStream::audio(quint32 timestamp, const QByteArray& body) {
    if (!isPublished() || body.isEmpty()) return;
    lastTimestamp_ = timestamp;
    RtmpMessage m;
    m.type = MsgType::Audio;
    m.timestamp = timestamp;
    m.payload = body;
    const Cached c{m, std::make_shared<SharedChunks>(body)};
    if (flv::isAacSequenceHeader(body))
        aacConfig_ = body;
    else
        cache(c, false);
    relay(Kind::Audio, c);
}

void LiveStream::video(quint32 timestamp, const QByteArray& body) {
    if (!isPublished() || body.isEmpty()) return;
    lastTimestamp_ = timestamp;
    RtmpMessage m;
    m.type = MsgType::Video;
    m.timestamp = timestamp;
    m.payload = body;
    const Cached c{m, std::make_shared<SharedChunks>(body)};
    if (flv::isAvcSequenceHeader(body))
        avcConfig_ = body;
    else if (flv::videoFrameType(body) != 5)
        cache(c, flv::isVideoKeyFrame(body));
    relay(Kind::Video, c);
}

void LiveStream::data(quint32 timestamp, const QList<AmfValue>& values) {
    if (!isPublished() || values.isEmpty()) return;
    const QString handler = values.front().toString();
    if (handler == QLatin1String("@clearDataFrame")) {
        metaData_ = AmfValue();
        metaDataBody_.clear();
        return;
    }
    const bool setFrame = handler == QLatin1String("@setDataFrame");
    const QList<AmfValue> relayed = setFrame ? values.mid(1) : values;
    if (relayed.isEmpty()) return;
    auto body = encodeCommandValues(relayed, AmfEncoding::Amf0, kDataPlainValues);
    if (!body.ok()) {
        qCInfo(lcServerStream) << "dropped a data message on" << app_ << name_ << ":"
                               << body.error().toString();
        return;
    }
    RtmpMessage m;
    m.type = MsgType::DataAmf0;
    m.timestamp = timestamp;
    m.payload = body.value();
    const Cached c{m, std::make_shared<SharedChunks>(m.payload)};
    if (setFrame) {
        metaData_ = relayed.size() > 1 ? relayed[1] : AmfValue();
        metaDataBody_ = m.payload;
    } else {
        cache(c, false);
    }
    relay(Kind::Data, c);
}

// ---- registry ----

StreamRegistry::StreamRegistry(const RelayLimits& limits) : limits_(limits) {}

StreamRegistry::~StreamRegistry() = default;

QString StreamRegistry::normalizeName(const QString& name) {
    const qsizetype q = name.indexOf(QLatin1Char('?'));
    return q < 0 ? name : name.left(q);
}

QString StreamRegistry::key(const QString& app, const QString& name) {
    return app + QChar(0) + normalizeName(name);
}

LiveStream* StreamRegistry::find(const QString& app, const QString& name) const {
    const auto it = streams_.constFind(key(app, name));
    return it == streams_.constEnd() ? nullptr : it->get();
}

QList<LiveStream*> StreamRegistry::streams() const {
    QList<LiveStream*> out;
    for (const auto& s : streams_)
        out.append(s.get());
    return out;
}

LiveStream* StreamRegistry::publish(const QString& app, const QString& name, const void* owner) {
    if (!owner) return nullptr;
    const QString k = key(app, name);
    auto it = streams_.find(k);
    if (it == streams_.end())
        it = streams_.insert(k, std::make_shared<LiveStream>(app, normalizeName(name), limits_));
    const std::shared_ptr<LiveStream> stream = *it;
    if (stream->owner_ == owner) return stream.get();
    if (stream->owner_) return nullptr;
    qCInfo(lcServerStream) << "publish" << app << stream->name() << "to" << stream->playerCount()
                           << "waiting players";
    stream->start(owner);
    return stream.get();
}

void StreamRegistry::unpublish(const QString& app, const QString& name, const void* owner) {
    const QString k = key(app, name);
    const auto it = streams_.constFind(k);
    if (it == streams_.constEnd() || (*it)->owner_ != owner || !owner) return;
    const std::shared_ptr<LiveStream> stream = *it;
    qCInfo(lcServerStream) << "unpublish" << app << stream->name();
    stream->stop();
    dropIfUnused(k);
}

void StreamRegistry::unpublishAll(const void* owner) {
    if (!owner) return;
    const auto all = streams_; // stop() may call back into the registry
    for (auto it = all.cbegin(); it != all.cend(); ++it) {
        if ((*it)->owner_ == owner) unpublish((*it)->app(), (*it)->name(), owner);
    }
}

LiveStream* StreamRegistry::play(const QString& app, const QString& name, StreamPlayer* player) {
    const QString k = key(app, name);
    auto it = streams_.find(k);
    if (it == streams_.end())
        it = streams_.insert(k, std::make_shared<LiveStream>(app, normalizeName(name), limits_));
    const std::shared_ptr<LiveStream> stream = *it;
    stream->addPlayer(player);
    return stream.get();
}

void StreamRegistry::stop(const QString& app, const QString& name, StreamPlayer* player) {
    const QString k = key(app, name);
    const auto it = streams_.constFind(k);
    if (it == streams_.constEnd()) return;
    (*it)->removePlayer(player);
    dropIfUnused(k);
}

void StreamRegistry::stopAll(StreamPlayer* player) {
    const auto all = streams_;
    for (auto it = all.cbegin(); it != all.cend(); ++it) {
        if ((*it)->removePlayer(player)) dropIfUnused(it.key());
    }
}

void StreamRegistry::dropIfUnused(const QString& k) {
    const auto it = streams_.find(k);
    if (it != streams_.end() && !(*it)->isPublished() && (*it)->playerCount() == 0) streams_.erase(it);
}

} // namespace rtmp
