#pragma once
// The echo-cancelling microphone for publishing: captures 8 kHz mono 16-bit sound (from the default
// input device through QAudioSource, or from a WAV file for tests and diagnostics), cancels the echo of
// what the audio players play (an EchoReference as the far end), applies the gain, measures activity
// against the silence level, and encodes Speex narrowband. Every packet comes out of audioPacket() as
// an FLV audio tag body (first byte 0xB2) with its timestamp, ready for a publish stream.
//
// Status codes: "Microphone.Unmuted" when capture starts (access granted), "Microphone.Muted" when
// the device refused access or failed. With no device at all, state() is Unavailable, unavailable()
// is emitted and nothing else happens.
//
// Settings may change at any time; they reach the audio thread with the next frame. All public
// functions are for the application thread; processing runs on the microphone's own thread.

#include "EchoCanceller.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

namespace media {

class EchoReference;

class Microphone : public QObject {
    Q_OBJECT
    Q_PROPERTY(int gain READ gain WRITE setGain NOTIFY settingsChanged)
    Q_PROPERTY(int rate READ rate WRITE setRate NOTIFY settingsChanged)
    Q_PROPERTY(QString codec READ codec WRITE setCodec NOTIFY settingsChanged)
    Q_PROPERTY(int silenceLevel READ silenceLevel NOTIFY settingsChanged)
    Q_PROPERTY(int silenceTimeout READ silenceTimeout NOTIFY settingsChanged)
    Q_PROPERTY(int encodeQuality READ encodeQuality WRITE setEncodeQuality NOTIFY settingsChanged)
    Q_PROPERTY(int framesPerPacket READ framesPerPacket WRITE setFramesPerPacket NOTIFY settingsChanged)
    Q_PROPERTY(int echoPath READ echoPath WRITE setEchoPath NOTIFY settingsChanged)
    Q_PROPERTY(
        bool nonLinearProcessing READ nonLinearProcessing WRITE setNonLinearProcessing NOTIFY settingsChanged)
    Q_PROPERTY(bool autoGain READ autoGain WRITE setAutoGain NOTIFY settingsChanged)
    Q_PROPERTY(bool echoSuppression READ echoSuppression WRITE setEchoSuppression NOTIFY settingsChanged)
    Q_PROPERTY(EnhancedMode enhancedMode READ enhancedMode WRITE setEnhancedMode NOTIFY settingsChanged)
    Q_PROPERTY(int activityLevel READ activityLevel NOTIFY activityLevelChanged)
    Q_PROPERTY(bool active READ isActive NOTIFY activity)
    Q_PROPERTY(State state READ state NOTIFY stateChanged)
    Q_PROPERTY(bool muted READ isMuted NOTIFY stateChanged)
    Q_PROPERTY(int index READ index CONSTANT)
    Q_PROPERTY(QString name READ name CONSTANT)
public:
    enum class EnhancedMode {
        FullDuplex, // echo cancelling while both ends talk
        HalfDuplex, // echo cancelling, and the microphone is silenced while the far end talks
        Headset,    // no echo to cancel: noise suppression only
        Off,        // no processing at all
    };
    Q_ENUM(EnhancedMode)
    enum class State { Stopped, Starting, Capturing, Unavailable, Denied };
    Q_ENUM(State)
    enum class FilePacing {
        RealTime,         // the file plays as a device would capture it
        AsFastAsPossible, // all at once, on a time line that starts at 0 (for offline tests)
    };
    Q_ENUM(FilePacing)

    static constexpr int kSampleRate = 8000;
    static constexpr int kFrameSize = 160; // 20 ms
    static constexpr const char* kStatusUnmuted = "Microphone.Unmuted";
    static constexpr const char* kStatusMuted = "Microphone.Muted";

    // Input devices as the platform lists them; an index picks one.
    static QStringList deviceNames();
    static bool hasDevice();

    // `deviceIndex` -1 takes the default input device.
    explicit Microphone(int deviceIndex = -1, QObject* parent = nullptr);
    ~Microphone() override;

    // Capture from a WAV file (any rate and channel count; converted) instead of the device. Call
    // before start().
    void setFileSource(const QString& wavPath, FilePacing pacing = FilePacing::RealTime);
    void setDeviceSource();
    // The far end to cancel; default EchoReference::shared(), nullptr for none.
    void setEchoReference(EchoReference* reference);

    void start();
    void stop();

    // 0 mutes, 50 leaves the level as captured, 100 doubles it.
    int gain() const { return gain_; }
    void setGain(int gain);
    // kHz; the Speex narrowband codec runs at 8, the only rate taken.
    int rate() const { return 8; }
    void setRate(int kHz);
    // Only "Speex" is taken.
    QString codec() const { return QStringLiteral("Speex"); }
    void setCodec(const QString& codec);
    int silenceLevel() const { return silenceLevel_; }
    int silenceTimeout() const { return silenceTimeoutMs_; }
    // Below `level` (0..100) for `timeoutMs` the microphone counts as inactive and sends nothing;
    // level 0 never goes inactive.
    void setSilenceLevel(int level, int timeoutMs = -1);
    int encodeQuality() const { return quality_; }
    void setEncodeQuality(int quality);
    int framesPerPacket() const { return framesPerPacket_; }
    void setFramesPerPacket(int frames);
    // The echo tail to cancel, ms (the canceller's filter length is this times 8 samples).
    int echoPath() const { return echoPathMs_; }
    void setEchoPath(int ms);
    bool nonLinearProcessing() const { return nlp_; }
    void setNonLinearProcessing(bool on);
    bool autoGain() const { return autoGain_; }
    void setAutoGain(bool on);
    // Which canceller runs: SpeexDSP (the default, gentler on double talk) or WebRTC's (deeper echo
    // cancelling, but it takes the near talker down while both talk).
    EchoEngine echoEngine() const { return echoEngine_; }
    void setEchoEngine(EchoEngine engine);
    // Off skips echo cancelling whatever the mode.
    bool echoSuppression() const { return echoSuppression_; }
    void setEchoSuppression(bool on);
    EnhancedMode enhancedMode() const { return mode_; }
    void setEnhancedMode(EnhancedMode mode);

    // 0..100 from the level of the processed sound (-60 dBFS and below is 0); -1 while not capturing.
    int activityLevel() const { return activityLevel_; }
    bool isActive() const { return active_; }
    State state() const { return state_; }
    // Access refused by the device.
    bool isMuted() const { return state_ == State::Denied; }
    int index() const { return index_; }
    QString name() const { return name_; }

signals:
    void audioPacket(quint32 timestampMs, const QByteArray& flvTagBody);
    void activity(bool active);
    void activityLevelChanged(int level);
    void status(const QString& code);
    void stateChanged(media::Microphone::State state);
    void unavailable(const QString& reason);
    // A file source reached its end.
    void finished();
    void settingsChanged();

private:
    void pushSettings();
    void setState(State state);
    void takeOutput();
    void onWorkerEvent(int kind, const QString& text);

    struct Shared;
    class Worker;
    std::shared_ptr<Shared> shared_;
    Worker* worker_ = nullptr;
    class QThread* thread_ = nullptr;

    int index_ = -1;
    QString name_;
    QString filePath_;
    FilePacing filePacing_ = FilePacing::RealTime;
    bool useFile_ = false;

    int gain_ = 50;
    int silenceLevel_ = 10;
    int silenceTimeoutMs_ = 2000;
    int quality_ = 6;
    int framesPerPacket_ = 1;
    int echoPathMs_ = 128;
    bool nlp_ = true;
    EchoEngine echoEngine_ = EchoEngine::Speex;
    bool autoGain_ = false;
    bool echoSuppression_ = true;
    EnhancedMode mode_ = EnhancedMode::FullDuplex;

    int activityLevel_ = -1;
    bool active_ = false;
    State state_ = State::Stopped;
    // Whether capture is wanted: a worker's late "capturing" after stop() must not undo the stop.
    bool wanted_ = false;
};

} // namespace media
