#include "FlvTag.h"

namespace media {

QString soundFormatName(SoundFormat format) {
    switch (format) {
    case SoundFormat::LinearPcmPlatformEndian:
        return QStringLiteral("linear PCM (platform endian)");
    case SoundFormat::Adpcm:
        return QStringLiteral("ADPCM");
    case SoundFormat::Mp3:
        return QStringLiteral("MP3");
    case SoundFormat::LinearPcmLittleEndian:
        return QStringLiteral("linear PCM (little endian)");
    case SoundFormat::Nellymoser16kMono:
        return QStringLiteral("Nellymoser 16 kHz");
    case SoundFormat::Nellymoser8kMono:
        return QStringLiteral("Nellymoser 8 kHz");
    case SoundFormat::Nellymoser:
        return QStringLiteral("Nellymoser");
    case SoundFormat::G711ALaw:
        return QStringLiteral("G.711 A-law");
    case SoundFormat::G711MuLaw:
        return QStringLiteral("G.711 mu-law");
    case SoundFormat::Aac:
        return QStringLiteral("AAC");
    case SoundFormat::Speex:
        return QStringLiteral("Speex");
    case SoundFormat::Mp38k:
        return QStringLiteral("MP3 8 kHz");
    case SoundFormat::DeviceSpecific:
        return QStringLiteral("device-specific sound");
    default:
        return QStringLiteral("reserved sound format %1").arg(int(format));
    }
}

int AudioTagHeader::nominalRateHz() const {
    static constexpr int rates[4] = {5512, 11025, 22050, 44100};
    return rates[rateIndex & 3];
}

int AudioTagHeader::codedRateHz() const {
    switch (format) {
    case SoundFormat::Speex:
    case SoundFormat::Nellymoser16kMono:
        return 16000;
    case SoundFormat::Nellymoser8kMono:
    case SoundFormat::Mp38k:
    case SoundFormat::G711ALaw:
    case SoundFormat::G711MuLaw:
        return 8000;
    default:
        return nominalRateHz();
    }
}

std::optional<AudioTagHeader> parseAudioTagHeader(QByteArrayView body) {
    if (body.size() < 1) return std::nullopt;
    const auto b0 = quint8(body[0]);
    AudioTagHeader h;
    h.format = SoundFormat(b0 >> 4);
    h.rateIndex = (b0 >> 2) & 3;
    h.sixteenBit = (b0 & 2) != 0;
    h.stereo = (b0 & 1) != 0;
    if (h.format == SoundFormat::Aac) {
        if (body.size() < 2) return std::nullopt;
        h.aacPacketType = quint8(body[1]);
        h.headerSize = 2;
    }
    return h;
}

QString videoCodecName(int codecId) {
    switch (codecId) {
    case int(VideoCodec::Jpeg):
        return QStringLiteral("JPEG");
    case int(VideoCodec::SorensonH263):
        return QStringLiteral("Sorenson H.263");
    case int(VideoCodec::ScreenVideo):
        return QStringLiteral("Screen video");
    case int(VideoCodec::Vp6):
        return QStringLiteral("On2 VP6");
    case int(VideoCodec::Vp6Alpha):
        return QStringLiteral("On2 VP6 with alpha");
    case int(VideoCodec::ScreenVideo2):
        return QStringLiteral("Screen video version 2");
    case int(VideoCodec::Avc):
        return QStringLiteral("AVC");
    default:
        return QStringLiteral("video codec %1").arg(codecId);
    }
}

std::optional<VideoTagHeader> parseVideoTagHeader(QByteArrayView body) {
    if (body.size() < 1) return std::nullopt;
    const auto b0 = quint8(body[0]);
    VideoTagHeader h;
    h.frameType = b0 >> 4;
    h.codecId = b0 & 0x0f;
    qsizetype pos = 1;
    if (h.isInfoFrame() && h.codecId == int(VideoCodec::Avc) && body.size() < 5) {
        // A bare command frame without the AVC fields: harmless, and some servers send it so.
        if (body.size() > 1) h.command = quint8(body[1]);
        h.headerSize = int(body.size());
        return h;
    }
    if (h.codecId == int(VideoCodec::Avc)) {
        if (body.size() < 5) return std::nullopt;
        h.avcPacketType = quint8(body[1]);
        quint32 cts = (quint32(quint8(body[2])) << 16) | (quint32(quint8(body[3])) << 8) | quint8(body[4]);
        if (cts & 0x800000) cts |= 0xff000000u; // sign-extend the 24-bit value
        h.compositionTime = qint32(cts);
        pos = 5;
    }
    if (h.isInfoFrame()) {
        // A command byte instead of a picture; some writers leave it out.
        if (body.size() > pos) h.command = quint8(body[pos++]);
        h.headerSize = int(pos);
        return h;
    }
    if (h.codecId == int(VideoCodec::Vp6) || h.codecId == int(VideoCodec::Vp6Alpha)) {
        if (body.size() < pos + 1) return std::nullopt;
        h.vp6Adjust = quint8(body[pos++]);
        if (h.codecId == int(VideoCodec::Vp6Alpha)) {
            if (body.size() < pos + 3) return std::nullopt;
            h.vp6AlphaOffset = (quint32(quint8(body[pos])) << 16) | (quint32(quint8(body[pos + 1])) << 8) |
                               quint8(body[pos + 2]);
            pos += 3;
        }
    }
    h.headerSize = int(pos);
    return h;
}

} // namespace media
