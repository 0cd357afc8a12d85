#pragma once
// The headers at the front of FLV audio and video tag bodies, as they travel in RTMP type 8 and 9 messages
// and in FLV files. Parsing never reads past the given bytes: a body too short for its header gives
// std::nullopt.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>
#include <optional>

namespace media {

enum class SoundFormat : quint8 {
    LinearPcmPlatformEndian = 0,
    Adpcm = 1,
    Mp3 = 2,
    LinearPcmLittleEndian = 3,
    Nellymoser16kMono = 4,
    Nellymoser8kMono = 5,
    Nellymoser = 6,
    G711ALaw = 7,
    G711MuLaw = 8,
    Reserved9 = 9,
    Aac = 10,
    Speex = 11,
    Reserved12 = 12,
    Reserved13 = 13,
    Mp38k = 14,
    DeviceSpecific = 15,
};

QString soundFormatName(SoundFormat format);

struct AudioTagHeader {
    SoundFormat format = SoundFormat::LinearPcmPlatformEndian;
    quint8 rateIndex = 0; // the two rate bits: 0 5.5 kHz, 1 11 kHz, 2 22 kHz, 3 44 kHz
    bool sixteenBit = false;
    bool stereo = false;
    int aacPacketType = -1; // AAC only: 0 AudioSpecificConfig, 1 raw frame
    int headerSize = 1;     // bytes before the codec payload

    // The rate the rate bits name (5512, 11025, 22050 or 44100).
    int nominalRateHz() const;
    // The rate the payload really has: Speex is always 16 kHz, the Nellymoser 8/16 kHz and MP3 8 kHz
    // formats say so in the format, the others follow the rate bits. AAC and MP3 carry their own.
    int codedRateHz() const;
    int channels() const { return stereo ? 2 : 1; }
};

std::optional<AudioTagHeader> parseAudioTagHeader(QByteArrayView body);

enum class VideoFrameType : quint8 {
    Key = 1,
    Inter = 2,
    DisposableInter = 3,
    GeneratedKey = 4,
    InfoOrCommand = 5,
};

enum class VideoCodec : quint8 {
    Jpeg = 1,
    SorensonH263 = 2,
    ScreenVideo = 3,
    Vp6 = 4,
    Vp6Alpha = 5,
    ScreenVideo2 = 6,
    Avc = 7,
};

QString videoCodecName(int codecId);

struct VideoTagHeader {
    int frameType = 0; // VideoFrameType values; others are kept as they came
    int codecId = 0;   // VideoCodec values; others are kept as they came
    int headerSize = 1;
    // VP6 and VP6 alpha: the crop adjustment (horizontal in the high nibble, vertical in the low one).
    quint8 vp6Adjust = 0;
    // VP6 alpha: where the alpha plane starts inside the payload that follows the adjust byte.
    quint32 vp6AlphaOffset = 0;
    int avcPacketType = -1;     // AVC only: 0 sequence header (avcC), 1 NAL units, 2 end of sequence
    qint32 compositionTime = 0; // AVC only: signed 24-bit milliseconds
    int command = -1;           // info/command frames: the command byte when present

    bool isKeyFrame() const {
        return frameType == int(VideoFrameType::Key) || frameType == int(VideoFrameType::GeneratedKey);
    }
    bool isInfoFrame() const { return frameType == int(VideoFrameType::InfoOrCommand); }
};

std::optional<VideoTagHeader> parseVideoTagHeader(QByteArrayView body);

} // namespace media
