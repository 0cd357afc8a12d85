#pragma once
// Synchronous decoding of FLV audio tag bodies to interleaved 16-bit PCM in one output format.
// Speex goes through libspeex's wideband decoder (FLV Speex is 16 kHz whatever the rate bits say, and
// a narrowband packet decodes in wideband mode too); Nellymoser, AAC, MP3, ADPCM, PCM and G.711
// through libavcodec; a change of rate or channels is resampled with libswresample.
//
// Not thread-safe: one thread at a time.

#include <QByteArrayView>
#include <QString>
#include <QtGlobal>
#include <memory>
#include <vector>

namespace media {

class AudioDecoder {
public:
    enum class Result {
        Decoded,     // zero or more frames appended
        Config,      // an AAC AudioSpecificConfig was taken in
        Unsupported, // a format this build cannot decode
        Error,       // the packet did not decode; the next one is tried afresh
    };

    AudioDecoder();
    ~AudioDecoder();
    AudioDecoder(const AudioDecoder&) = delete;
    AudioDecoder& operator=(const AudioDecoder&) = delete;

    // The output rate and channel count; 0 takes them from the first decoded packet. Changing it
    // takes effect with the next packet.
    void setOutputFormat(int sampleRate, int channels);
    int outputRate() const { return outRate_; }
    int outputChannels() const { return outChannels_; }

    // Appends the decoded frames of one tag body to `pcm` (interleaved, output format).
    Result decode(QByteArrayView body, std::vector<qint16>* pcm);
    void reset();

    QString lastError() const { return lastError_; }
    int soundFormat() const { return format_; }
    static bool canDecode(int soundFormat);

private:
    struct Av;
    struct Speex;
    bool openCodec(int format, int rate, int channels, bool sixteenBit, QByteArrayView extradata);
    Result decodeSpeex(QByteArrayView payload, std::vector<qint16>* pcm);
    Result decodeAv(QByteArrayView payload, std::vector<qint16>* pcm);
    bool resample(const quint8* const* data, int frames, int rate, int channels, int sampleFormat,
                  std::vector<qint16>* pcm);
    Result fail(const QString& message);

    std::unique_ptr<Av> av_;
    std::unique_ptr<Speex> speex_;
    int format_ = -1;
    int codecKey_ = -1; // format + rate + channels + size that the open codec was made for
    int outRate_ = 0;
    int outChannels_ = 0;
    int wantRate_ = 0;
    int wantChannels_ = 0;
    QString lastError_;
};

} // namespace media
