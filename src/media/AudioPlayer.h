#pragma once
// Plays a stream's audio: messages are decoded on the audio thread into a bounded jitter buffer that
// the output drains in real time. Outputs: the default audio device (QAudioSink); a null output that
// consumes in real time and discards (used by itself when there is no device, so nothing backs up);
// or a 16-bit PCM WAV file, either paced like a device or written as fast as it decodes.
// What reaches the output, volume applied, also goes to an EchoReference as the echo canceller's far
// end.
//
// All public functions are for the application thread.

#include "rtmp/MediaSink.h"

#include <QObject>
#include <QString>
#include <cmath>
#include <memory>

namespace media {

class EchoReference;

class AudioPlayer : public QObject, public rtmp::MediaSink {
    Q_OBJECT
public:
    enum class Output { Device, Null, WavFile };
    Q_ENUM(Output)
    enum class WavPacing {
        RealTime,  // like a device: consumes in real time, silence where the buffer ran dry
        AsDecoded, // every decoded frame in order, nothing else (tests and diagnostics)
    };

    struct Stats {
        quint64 messages = 0;        // audio messages received
        quint64 messagesDropped = 0; // dropped before decoding because the audio thread fell behind
        quint64 decodeErrors = 0;
        quint64 framesPlayed = 0;  // audio frames that reached the output (not counting silence)
        quint64 silenceFrames = 0; // silence frames the output got while waiting for audio
        quint64 underruns = 0;
        quint64 framesDropped = 0; // dropped from the jitter buffer at its cap
        int bufferedMs = 0;
        int lastLatencyUs = -1; // message arrival to the output, for the newest message played
        int sampleRate = 0;     // the output's format, once known
        int channels = 0;
        int soundFormat = -1; // the FLV sound format of the newest message
        // Level of the sound that reached the output (volume applied, silence fill not counted).
        double sumSquares = 0;    // of samples scaled to -1..1
        quint64 levelSamples = 0; // samples (not frames) summed
        double peak = 0;          // largest magnitude, 0..1
        double rmsLevel() const { return levelSamples ? std::sqrt(sumSquares / double(levelSamples)) : 0.0; }
    };

    explicit AudioPlayer(QObject* parent = nullptr);
    ~AudioPlayer() override;

    void audioMessage(quint32 timestampMs, const QByteArray& flvTagBody) override;
    void videoMessage(quint32, const QByteArray&) override {}
    // 0 silent to 1 full; takes effect on the next block sent to the output.
    void setVolume(double volume) override;
    double volume() const { return volume_; }

    // Device is the default; when no device exists the null output is used instead.
    void setOutput(Output output, const QString& wavPath = {}, WavPacing pacing = WavPacing::RealTime);
    Output requestedOutput() const { return requested_; }
    // The output in use, as last reported by the audio thread.
    Output activeOutput() const { return active_; }
    // The format for the null and WAV outputs (the device picks its own), used from the next
    // setOutput(); 0 keeps the format in use, or takes the first stream's own.
    void setOutputFormat(int sampleRate, int channels);

    // Jitter buffer: playing starts with `targetMs` buffered (and again after running dry); more
    // than `capMs` drops the oldest audio back down to the target. Defaults 150 and 1000 ms.
    void setBufferTime(int targetMs, int capMs = 0);
    // Where the played sound goes for echo cancelling; default EchoReference::shared(), nullptr for none.
    void setEchoReference(EchoReference* reference);

    // Drops all buffered audio and decoder state (a new stream follows).
    void reset();

    Stats stats() const;

signals:
    // A sound format this build cannot decode; once until the stream's format changes.
    void unsupportedFormat(int soundFormat, const QString& name);
    // The output could not be opened or failed; playing went on with the null output.
    void outputError(const QString& message);
    void activeOutputChanged(media::AudioPlayer::Output output);

private:
    void onUnsupported(int format);
    void onOutputActive(Output output, const QString& error);

    struct Shared;
    class Worker;
    std::shared_ptr<Shared> shared_;
    Worker* worker_ = nullptr;
    class QThread* thread_ = nullptr;
    double volume_ = 1.0;
    int outRate_ = 0;
    int outChannels_ = 0;
    Output requested_ = Output::Device;
    Output active_ = Output::Null;
};

} // namespace media
