#pragma once
// SpeexDSP echo cancelling for one microphone: the adaptive canceller (filter as long as the echo
// path) followed by the preprocessor, which suppresses residual echo when non-linear processing is on
// and noise when noise suppression is on; automatic gain is off unless asked for.
//
// Works frame by frame (frameSize samples at sampleRate); the preprocessor's overlap makes the output
// one frame late. Not thread-safe.

#include <QtGlobal>

struct SpeexEchoState_;
struct SpeexPreprocessState_;

namespace media {

struct EchoCancellerSettings {
    int sampleRate = 8000;
    int frameSize = 160;
    int echoPathMs = 128;            // the canceller's filter covers this much echo tail
    bool cancelEcho = true;          // false: the preprocessor alone (no far end)
    bool nonLinearProcessing = true; // residual echo suppression
    bool noiseSuppression = true;
    bool autoGain = false;
};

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
    int filterLength() const { return filterLength_; }

private:
    Settings settings_;
    int filterLength_ = 0;
    SpeexEchoState_* echo_ = nullptr;
    SpeexPreprocessState_* pre_ = nullptr;
};

} // namespace media
