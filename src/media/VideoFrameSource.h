#pragma once
// Something that produces pictures for a VideoSurface: the latest frame, its size, and a serial number
// that changes with every new frame. Used from the application thread only.

#include <QImage>
#include <QObject>
#include <QSize>
#include <QtQml/qqmlregistration.h>

namespace media {

class VideoFrameSource : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QSize frameSize READ frameSize NOTIFY frameSizeChanged)
public:
    using QObject::QObject;

    // The newest frame handed over, or a null image before the first one.
    virtual QImage currentFrame() const = 0;
    virtual QSize frameSize() const = 0;
    // Changes whenever currentFrame() does; 0 before the first frame.
    virtual quint64 frameSerial() const = 0;

signals:
    void frameChanged();
    void frameSizeChanged(QSize size);
};

} // namespace media
