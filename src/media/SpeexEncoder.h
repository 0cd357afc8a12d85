#pragma once
// The microphone's codec: Speex narrowband (8 kHz, 160-sample frames), a set number of frames per
// packet, and the FLV audio tag byte for it (format 11, 16-bit, mono). Not thread-safe.

#include <QByteArray>
#include <QtGlobal>

namespace media {

class SpeexEncoder {
public:
    static constexpr int kSampleRate = 8000;
    static constexpr int kFrameSize = 160;
    static constexpr quint8 kFlvAudioByte = 0xB2;
    static constexpr int kMaxFramesPerPacket = 8;

    // quality 0..10, framesPerPacket 1..kMaxFramesPerPacket
    explicit SpeexEncoder(int quality = 6, int framesPerPacket = 1);
    ~SpeexEncoder();
    SpeexEncoder(const SpeexEncoder&) = delete;
    SpeexEncoder& operator=(const SpeexEncoder&) = delete;

    void setQuality(int quality);
    int quality() const { return quality_; }
    void setFramesPerPacket(int frames);
    int framesPerPacket() const { return framesPerPacket_; }

    // Encodes one frame; true with the FLV tag body in `tagBody` when a packet is complete.
    bool encode(const qint16* frame, QByteArray* tagBody);
    // Drops frames of a packet not yet complete.
    void discardPartial();
    int pendingFrames() const { return pending_; }

private:
    void* state_ = nullptr;
    struct Bits;
    Bits* bits_ = nullptr;
    int quality_ = 6;
    int framesPerPacket_ = 1;
    int pending_ = 0;
};

} // namespace media
