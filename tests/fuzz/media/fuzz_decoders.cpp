// Hostile audio and video tag bodies, as a play stream would deliver them: the input is cut into
// messages (a length byte each), the first bit of the length byte choosing audio or video.
#include "media/AudioDecoder.h"
#include "media/VideoDecoderCore.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 64 * 1024) return 0;
    media::AudioDecoder audio;
    audio.setOutputFormat(16000, 1);
    media::VideoDecoderCore video;
    std::vector<qint16> pcm;
    std::vector<media::DecodedVideoFrame> frames;
    size_t pos = 0;
    quint32 ts = 0;
    while (pos < size) {
        const uint8_t lead = data[pos++];
        const size_t len = std::min<size_t>(size - pos, size_t(lead & 0x7f) * 8 + 1);
        const QByteArrayView body(reinterpret_cast<const char*>(data + pos), qsizetype(len));
        pos += len;
        ts += 20;
        if (lead & 0x80) {
            pcm.clear();
            audio.decode(body, &pcm);
        } else {
            frames.clear();
            video.decode(ts, body, &frames);
            for (const auto& f : frames)
                if (f.image.isNull()) __builtin_trap();
        }
    }
    frames.clear();
    video.flush(&frames);
    return 0;
}
