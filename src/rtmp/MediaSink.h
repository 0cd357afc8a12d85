#pragma once
// Where a play stream's audio and video messages go: the message timestamp (ms) and the FLV tag body
// exactly as it came in an RTMP type 8 or 9 message. The media library implements it.

#include <QByteArray>
#include <QtGlobal>

namespace rtmp {

class MediaSink {
public:
    virtual ~MediaSink() = default;
    virtual void audioMessage(quint32 timestampMs, const QByteArray& flvTagBody) = 0;
    virtual void videoMessage(quint32 timestampMs, const QByteArray& flvTagBody) = 0;
    // The stream's volume changed (0..1); only audio sinks care.
    virtual void setVolume(double volume) { Q_UNUSED(volume); }
};

} // namespace rtmp
