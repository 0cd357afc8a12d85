#include "VideoSurface.h"

#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>
#include <memory>

namespace media {

namespace {
// Holds the picture's texture for the image node under it; scene-graph backends differ in whether an
// image node deletes a replaced texture, so ownership stays here.
class FrameNode : public QSGNode {
public:
    QSGImageNode* image = nullptr;
    std::unique_ptr<QSGTexture> texture;
};
} // namespace

VideoSurface::VideoSurface(QQuickItem* parent) : QQuickItem(parent) {
    setFlag(ItemHasContents, true);
}

VideoSurface::~VideoSurface() = default;

void VideoSurface::setSource(VideoFrameSource* source) {
    if (source_ == source) return;
    disconnect(frameConn_);
    disconnect(sizeConn_);
    disconnect(destroyedConn_);
    source_ = source;
    if (source) {
        frameConn_ = connect(source, &VideoFrameSource::frameChanged, this, &VideoSurface::onFrameChanged);
        sizeConn_ =
            connect(source, &VideoFrameSource::frameSizeChanged, this, &VideoSurface::updateFrameSize);
        destroyedConn_ = connect(source, &QObject::destroyed, this, [this] {
            source_ = nullptr;
            onFrameChanged();
            emit sourceChanged();
        });
    }
    onFrameChanged();
    emit sourceChanged();
}

void VideoSurface::setSmoothing(bool on) {
    if (smoothing_ == on) return;
    smoothing_ = on;
    filteringDirty_ = true;
    update();
    emit smoothingChanged();
}

QImage VideoSurface::grabFrame() const {
    return source_ ? source_->currentFrame() : QImage();
}

void VideoSurface::onFrameChanged() {
    pending_ = source_ ? source_->currentFrame() : QImage();
    ++pendingSerial_;
    updateFrameSize();
    update();
}

void VideoSurface::updateFrameSize() {
    QSize size = source_ ? source_->frameSize() : QSize(0, 0);
    if (!size.isValid()) size = QSize(0, 0);
    if (size == frameSize_) return;
    const QSize old = frameSize_;
    frameSize_ = size;
    if (old.width() != size.width()) emit frameWidthChanged();
    if (old.height() != size.height()) emit frameHeightChanged();
}

QSGNode* VideoSurface::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
    auto* node = static_cast<FrameNode*>(old);
    const QRectF target = boundingRect();
    if (pending_.isNull() || target.isEmpty() || !window()) {
        delete node;
        uploadedSerial_ = 0;
        return nullptr;
    }
    if (!node) {
        node = new FrameNode;
        node->image = window()->createImageNode();
        node->image->setOwnsTexture(false);
        node->appendChildNode(node->image);
        uploadedSerial_ = 0;
        filteringDirty_ = true;
    }
    if (uploadedSerial_ != pendingSerial_ || !node->texture) {
        // The GUI thread is blocked while this runs, so the shared image is safe to read.
        std::unique_ptr<QSGTexture> texture(window()->createTextureFromImage(pending_));
        if (!texture) {
            delete node;
            return nullptr;
        }
        node->image->setTexture(texture.get());
        node->texture = std::move(texture);
        uploadedSerial_ = pendingSerial_;
        filteringDirty_ = true;
    }
    if (filteringDirty_) {
        const auto filtering = smoothing_ ? QSGTexture::Linear : QSGTexture::Nearest;
        node->image->setFiltering(filtering);
        node->image->setMipmapFiltering(QSGTexture::None);
        node->texture->setFiltering(filtering);
        filteringDirty_ = false;
    }
    node->image->setRect(target);
    node->image->setSourceRect(QRectF(QPointF(0, 0), node->texture->textureSize()));
    return node;
}

void VideoSurface::releaseResources() {
    // The window's scene graph is going away; textures go with the nodes it deletes.
    uploadedSerial_ = 0;
}

} // namespace media
