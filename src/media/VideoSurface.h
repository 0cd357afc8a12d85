#pragma once
// Shows the latest frame of a VideoFrameSource (a VideoDecoder) stretched over the item's own size,
// filtered linearly with `smoothing` on and by nearest pixel with it off.

#include "media/VideoFrameSource.h"

#include <QImage>
#include <QPointer>
#include <QQuickItem>

namespace media {

class VideoSurface : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(media::VideoFrameSource* source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(bool smoothing READ smoothing WRITE setSmoothing NOTIFY smoothingChanged)
    Q_PROPERTY(int frameWidth READ frameWidth NOTIFY frameWidthChanged)
    Q_PROPERTY(int frameHeight READ frameHeight NOTIFY frameHeightChanged)
public:
    explicit VideoSurface(QQuickItem* parent = nullptr);
    ~VideoSurface() override;

    VideoFrameSource* source() const { return source_.data(); }
    void setSource(VideoFrameSource* source);
    // The same as setting `source`; nullptr detaches and clears the picture.
    Q_INVOKABLE void attach(media::VideoFrameSource* source) { setSource(source); }
    Q_INVOKABLE void clear() { setSource(nullptr); }

    bool smoothing() const { return smoothing_; }
    void setSmoothing(bool on);

    int frameWidth() const { return frameSize_.width(); }
    int frameHeight() const { return frameSize_.height(); }

    // The frame currently shown, at the decoded size (not the item's).
    Q_INVOKABLE QImage grabFrame() const;

signals:
    void sourceChanged();
    void smoothingChanged();
    void frameWidthChanged();
    void frameHeightChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;
    void releaseResources() override;

private:
    void onFrameChanged();
    void updateFrameSize();

    QPointer<VideoFrameSource> source_;
    QMetaObject::Connection frameConn_, sizeConn_, destroyedConn_;
    bool smoothing_ = false;
    QSize frameSize_{0, 0};
    QImage pending_; // the frame to upload at the next sync
    quint64 pendingSerial_ = 0;
    quint64 uploadedSerial_ = 0;
    bool filteringDirty_ = true;
};

} // namespace media
