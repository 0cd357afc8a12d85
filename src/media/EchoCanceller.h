#pragma once
// Echo cancelling for one microphone, by one of two engines:
// - SpeexDSP: the adaptive canceller (filter as long as the echo path) followed by the preprocessor,
//   which suppresses residual echo when non-linear processing is on and noise when noise suppression
//   is on; the preprocessor's overlap makes the output one frame late.
// - WebRTC audio processing: its canceller (delay-agnostic, extended filter) with its own residual
//   echo suppressor, and its noise suppressor when noise suppression is on. Works on 10 ms blocks, so
//   the frame size must be a whole number of them; its suppressor cannot be switched off, so
//   nonLinearProcessing = false selects its mildest level.
// Automatic gain is off unless asked for (SpeexDSP only). Works frame by frame (frameSize samples at
// sampleRate). Not thread-safe.

#include <QString>
#include <QtGlobal>

#include <memory>

struct SpeexEchoState_;
struct SpeexPreprocessState_;

namespace media {

enum class EchoEngine { Speex, WebRtc };

QString echoEngineName(EchoEngine engine);

struct EchoCancellerSettings {
    EchoEngine engine = EchoEngine::Speex;
    int sampleRate = 8000;
    int frameSize = 160;
    int echoPathMs = 128;            // SpeexDSP: the canceller's filter covers this much echo tail
    bool cancelEcho = true;          // false: the preprocessor alone (no far end)
    bool nonLinearProcessing = true; // residual echo suppression
    // SpeexDSP's residual echo suppression, dB, while only the far end talks and while the near end
    // talks too. Its own defaults (-40, -15) take the near talker down by more than 3 dB in a third of
    // the double-talk windows of a room's echo; milder while both talk keeps most of them within 3 dB.
    int residualSuppressDb = -30;
    int residualSuppressActiveDb = -3;
    bool noiseSuppression = true;
    bool autoGain = false;
};

class WebRtcEchoEngine;

class EchoCanceller {
public:
    using Settings = EchoCancellerSettings;

    explicit EchoCanceller(const Settings& settings = Settings());
    ~EchoCanceller();
    EchoCanceller(const EchoCanceller&) = delete;
    EchoCanceller& operator=(const EchoCanceller&) = delete;

    // `near` is the microphone, `far` what the speaker played at the same time; one frame each.
    void process(const qint16* near, const qint16* far, qint16* out);
    void reset();

    const Settings& settings() const { return settings_; }
    // SpeexDSP's filter length in samples; 0 for the WebRTC engine, which sizes its own.
    int filterLength() const { return filterLength_; }
    // Empty while the engine works; otherwise why it does not (the frames then pass unchanged).
    QString error() const { return error_; }

private:
    void initSpeex();
    void initWebRtc();

    Settings settings_;
    int filterLength_ = 0;
    QString error_;
    SpeexEchoState_* echo_ = nullptr;
    SpeexPreprocessState_* pre_ = nullptr;
    std::unique_ptr<WebRtcEchoEngine> webrtc_;
};

} // namespace media
