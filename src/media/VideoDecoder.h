#pragma once
// Decodes a play stream's video on a worker thread and hands the newest picture to the application
// thread. Pictures are never queued: one latest-frame slot and at most one pending notification, so a
// slow consumer sees fewer frames, never older ones. Compressed input waiting for the worker is capped
// too: past the cap it is cut back to the newest key frame (and past four times the cap, with no key
// frame to cut to, dropped whole until the next key frame).
//
// All public functions are for the application thread.

#include "media/VideoFrameSource.h"
#include "rtmp/MediaSink.h"

#include <QImage>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace media {

class VideoDecoder : public VideoFrameSource, public rtmp::MediaSink {
    Q_OBJECT
    QML_ELEMENT
public:
    struct Stats {
        quint64 messages = 0;       // video messages received
        quint64 processed = 0;      // messages done with (counted before their picture is handed over)
        quint64 decoded = 0;        // pictures that came out of the decoder
        quint64 published = 0;      // pictures converted and put in the latest-frame slot
        quint64 delivered = 0;      // pictures handed to the application thread
        quint64 replaced = 0;       // pictures replaced by a newer one before they were handed over
        quint64 skipped = 0;        // inter frames skipped while waiting for a key frame
        quint64 droppedBacklog = 0; // messages dropped because the worker fell behind
        quint64 errors = 0;         // frames that did not decode
        quint64 bytes = 0;          // tag bytes received (the stream's bitrate)
        int codecId = -1;           // the FLV codec id of the newest message
    };

    explicit VideoDecoder(QObject* parent = nullptr);
    ~VideoDecoder() override;

    void videoMessage(quint32 timestampMs, const QByteArray& flvTagBody) override;
    void audioMessage(quint32, const QByteArray&) override {}

    // Forgets the stream: decoder state, waiting input and the shown frame (a new stream follows).
    Q_INVOKABLE void reset();

    QImage currentFrame() const override { return current_; }
    QSize frameSize() const override { return current_.size(); }
    quint64 frameSerial() const override { return serial_; }
    qint64 currentTimestampMs() const { return currentTimestamp_; }

    Stats stats() const;
    // How many compressed messages may wait for the worker (default 120, at least 2).
    void setMaxQueuedMessages(int count);

signals:
    // A codec this build cannot decode; once per codec until the stream changes codec or is reset.
    void unsupportedCodec(int flvCodecId, const QString& name);

private:
    Q_INVOKABLE void deliver();
    Q_INVOKABLE void reportUnsupported(int codecId);

    struct Shared;
    class Worker;
    std::shared_ptr<Shared> shared_;
    std::unique_ptr<Worker> worker_;
    QImage current_;
    quint64 serial_ = 0;
    qint64 currentTimestamp_ = 0;
};

} // namespace media
