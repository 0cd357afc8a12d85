#include "VideoDecoder.h"

#include "FlvTag.h"
#include "Logging.h"
#include "VideoDecoderCore.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QMutex>
#include <QThread>
#include <QWaitCondition>
#include <algorithm>
#include <deque>
#include <optional>

namespace media {

namespace {
// While the worker is behind it converts only the picture that will be shown, but never lets the
// screen go longer than this without a new one.
constexpr qint64 kMaxConversionGapMs = 100;
constexpr int kHardCapFactor = 4;
// A live stream that goes quiet for about a frame interval gets the pictures its decoder holds back
// for reordering. Half an interval more, so ordinary network jitter does not set it off.
constexpr qint64 kDefaultFrameIntervalMs = 100;
constexpr qint64 kMinFrameIntervalMs = 5;
constexpr qint64 kMaxFrameIntervalMs = 1000;
qint64 quietAfterMs(qint64 frameIntervalMs) {
    return frameIntervalMs + frameIntervalMs / 2;
}

struct Message {
    quint32 timestampMs;
    QByteArray body;
    bool key;
    bool config; // AVC sequence header: never dropped, later frames need it
};
} // namespace

struct VideoDecoder::Shared {
    QMutex mutex;
    QWaitCondition wake;
    std::deque<Message> queue;
    int maxQueued = 120;
    bool stop = false;
    bool resetRequested = false;
    bool needKeyFrame = false;
    std::optional<DecodedVideoFrame> slot;
    bool notifyPending = false;
    quint64 generation = 0; // bumped by reset(): pictures of an older stream are not shown
    Stats stats;
};

class VideoDecoder::Worker : public QThread {
public:
    Worker(VideoDecoder* owner, std::shared_ptr<Shared> shared) : owner_(owner), shared_(std::move(shared)) {
        setObjectName(QStringLiteral("parlivo-video-decode"));
    }

protected:
    void run() override;

private:
    // Done with one message (or with a drain, `countMessage` false); `picture` (if any) becomes the
    // latest frame.
    void finish(DecodedVideoFrame* picture, quint64 generation, bool countMessage = true);
    void noteTimestamp(const Message& msg);
    // The stream went quiet: show what the decoder still holds.
    void drain(quint64 generation);

    VideoDecoder* owner_;
    std::shared_ptr<Shared> shared_;
    VideoDecoderCore core_;
    int reportedUnsupported_ = -1;
    qint64 lastTimestamp_ = -1;
    qint64 frameIntervalMs_ = kDefaultFrameIntervalMs;
};

void VideoDecoder::Worker::noteTimestamp(const Message& msg) {
    if (msg.config) return;
    const qint64 ts = msg.timestampMs;
    if (lastTimestamp_ >= 0 && ts > lastTimestamp_)
        frameIntervalMs_ = std::clamp(ts - lastTimestamp_, kMinFrameIntervalMs, kMaxFrameIntervalMs);
    lastTimestamp_ = ts;
}

void VideoDecoder::Worker::drain(quint64 generation) {
    const VideoDecoderCore::Stats before = core_.stats();
    core_.drainHeld(nullptr, false);
    {
        QMutexLocker lock(&shared_->mutex);
        shared_->stats.decoded += core_.stats().frames - before.frames;
        shared_->stats.errors += core_.stats().errors - before.errors;
        if (!core_.hasHeldFrame() || generation != shared_->generation) return;
    }
    DecodedVideoFrame picture;
    const bool converted = core_.convertHeld(&picture);
    finish(converted ? &picture : nullptr, generation, false);
}

void VideoDecoder::Worker::finish(DecodedVideoFrame* picture, quint64 generation, bool countMessage) {
    bool notify = false;
    {
        QMutexLocker lock(&shared_->mutex);
        // Counted in the same step as the picture goes out: whoever is told of the picture also
        // sees its message as done.
        if (countMessage) ++shared_->stats.processed;
        if (picture && generation == shared_->generation) {
            if (shared_->slot) ++shared_->stats.replaced;
            ++shared_->stats.published;
            shared_->slot = std::move(*picture);
            if (!shared_->notifyPending) {
                shared_->notifyPending = true;
                notify = true;
            }
        }
    }
    if (notify) {
        VideoDecoder* owner = owner_;
        QMetaObject::invokeMethod(
            owner, [owner] { owner->deliver(); }, Qt::QueuedConnection);
    }
}

void VideoDecoder::Worker::run() {
    QElapsedTimer sinceConversion;
    sinceConversion.start();
    for (;;) {
        Message msg;
        quint64 generation = 0;
        {
            QMutexLocker lock(&shared_->mutex);
            bool quiet = false;
            while (shared_->queue.empty() && !shared_->stop && !shared_->resetRequested) {
                if (!core_.holdsPictures()) {
                    shared_->wake.wait(&shared_->mutex);
                } else if (!shared_->wake.wait(&shared_->mutex,
                                               QDeadlineTimer(quietAfterMs(frameIntervalMs_)))) {
                    quiet = shared_->queue.empty() && !shared_->stop && !shared_->resetRequested;
                    if (quiet) break;
                }
            }
            if (quiet) {
                const quint64 generation = shared_->generation;
                lock.unlock();
                drain(generation);
                continue;
            }
            if (shared_->stop) return;
            if (shared_->resetRequested) {
                shared_->resetRequested = false;
                shared_->needKeyFrame = false;
                lock.unlock();
                core_.reset();
                reportedUnsupported_ = -1;
                lastTimestamp_ = -1;
                frameIntervalMs_ = kDefaultFrameIntervalMs;
                continue;
            }
            if (shared_->needKeyFrame) {
                shared_->needKeyFrame = false;
                core_.requireKeyFrame();
            }
            generation = shared_->generation;
            msg = std::move(shared_->queue.front());
            shared_->queue.pop_front();
        }

        noteTimestamp(msg);
        const VideoDecoderCore::Stats before = core_.stats();
        // Pictures stay in the core unconverted; only the one that will be seen is converted below.
        const auto result = core_.decode(msg.timestampMs, msg.body, nullptr, false);
        if (result == VideoDecoderCore::Result::Unsupported) {
            const auto header = parseVideoTagHeader(msg.body);
            const int codec = header ? header->codecId : -1;
            if (codec != reportedUnsupported_) {
                reportedUnsupported_ = codec;
                qCWarning(lcMediaVideo).noquote() << "cannot decode" << videoCodecName(codec) << "video";
                VideoDecoder* owner = owner_;
                QMetaObject::invokeMethod(
                    owner, [owner, codec] { owner->reportUnsupported(codec); }, Qt::QueuedConnection);
            }
        } else if (result != VideoDecoderCore::Result::Ignored) {
            reportedUnsupported_ = -1;
        }
        const VideoDecoderCore::Stats& after = core_.stats();
        {
            QMutexLocker lock(&shared_->mutex);
            shared_->stats.errors += after.errors - before.errors;
            shared_->stats.skipped += after.skipped - before.skipped;
            shared_->stats.decoded += after.frames - before.frames;
            // Converting is the costly half: only for the picture that will be seen (none while
            // more input waits, unless the screen has gone too long without a new picture).
            const bool behind = !shared_->queue.empty();
            const bool convert = core_.hasHeldFrame() && generation == shared_->generation &&
                                 (!behind || sinceConversion.elapsed() >= kMaxConversionGapMs);
            if (!convert) {
                ++shared_->stats.processed;
                continue;
            }
        }
        DecodedVideoFrame picture;
        const bool converted = core_.convertHeld(&picture);
        if (converted) sinceConversion.restart();
        finish(converted ? &picture : nullptr, generation);
    }
}

VideoDecoder::VideoDecoder(QObject* parent)
    : VideoFrameSource(parent), shared_(std::make_shared<Shared>()),
      worker_(std::make_unique<Worker>(this, shared_)) {
    worker_->start();
}

VideoDecoder::~VideoDecoder() {
    {
        QMutexLocker lock(&shared_->mutex);
        shared_->stop = true;
    }
    shared_->wake.wakeAll();
    worker_->wait();
}

void VideoDecoder::setMaxQueuedMessages(int count) {
    QMutexLocker lock(&shared_->mutex);
    shared_->maxQueued = std::max(2, count);
}

void VideoDecoder::videoMessage(quint32 timestampMs, const QByteArray& flvTagBody) {
    const auto header = parseVideoTagHeader(flvTagBody);
    Message msg{timestampMs, flvTagBody, header && header->isKeyFrame(),
                header && header->codecId == int(VideoCodec::Avc) && header->avcPacketType == 0};
    {
        QMutexLocker lock(&shared_->mutex);
        ++shared_->stats.messages;
        shared_->stats.bytes += quint64(flvTagBody.size());
        if (header) shared_->stats.codecId = header->codecId;
        auto& q = shared_->queue;
        q.push_back(std::move(msg));
        if (int(q.size()) > shared_->maxQueued) {
            // Behind: keep the newest key frame and what follows it (plus the sequence header the
            // frames need). With that key frame at the front there is nothing to cut, so the queue
            // may grow to a hard cap; past it, or with no key frame at all, everything goes and
            // decoding waits for the next key frame.
            auto keyIt = q.end();
            for (auto it = q.end(); it != q.begin();) {
                --it;
                if (it->key) {
                    keyIt = it;
                    break;
                }
            }
            const bool underHardCap = int(q.size()) <= shared_->maxQueued * kHardCapFactor;
            if (keyIt == q.begin() && underHardCap) {
                lock.unlock();
                shared_->wake.wakeOne();
                return;
            }
            if (keyIt == q.begin()) keyIt = q.end();
            const bool foundKey = keyIt != q.end();
            std::optional<Message> config;
            quint64 dropped = 0;
            for (auto it = q.begin(); it != keyIt; ++it) {
                if (it->config)
                    config = std::move(*it);
                else
                    ++dropped;
            }
            q.erase(q.begin(), keyIt);
            if (config) q.push_front(std::move(*config));
            if (!foundKey) shared_->needKeyFrame = true;
            shared_->stats.droppedBacklog += dropped;
            if (dropped) qCDebug(lcMediaVideo) << "video decoding behind: dropped" << dropped << "messages";
        }
    }
    shared_->wake.wakeOne();
}

void VideoDecoder::reset() {
    {
        QMutexLocker lock(&shared_->mutex);
        shared_->queue.clear();
        shared_->slot.reset();
        shared_->resetRequested = true;
        ++shared_->generation;
    }
    shared_->wake.wakeOne();
    const bool hadFrame = !current_.isNull();
    current_ = QImage();
    currentTimestamp_ = 0;
    if (hadFrame) {
        ++serial_;
        emit frameChanged();
        emit frameSizeChanged(QSize(0, 0));
    }
}

VideoDecoder::Stats VideoDecoder::stats() const {
    QMutexLocker lock(&shared_->mutex);
    return shared_->stats;
}

void VideoDecoder::deliver() {
    std::optional<DecodedVideoFrame> frame;
    {
        QMutexLocker lock(&shared_->mutex);
        shared_->notifyPending = false;
        frame.swap(shared_->slot);
        if (frame) ++shared_->stats.delivered;
    }
    if (!frame) return;
    const QSize oldSize = current_.size();
    current_ = std::move(frame->image);
    currentTimestamp_ = frame->timestampMs;
    ++serial_;
    emit frameChanged();
    if (current_.size() != oldSize) emit frameSizeChanged(current_.size());
}

void VideoDecoder::reportUnsupported(int codecId) {
    emit unsupportedCodec(codecId, videoCodecName(codecId));
}

} // namespace media
