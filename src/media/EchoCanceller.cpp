#include "EchoCanceller.h"

#include <speex/speex_echo.h>
#include <speex/speex_preprocess.h>

#include <algorithm>
#include <cstring>

namespace media {

EchoCanceller::EchoCanceller(const Settings& settings) : settings_(settings) {
    settings_.sampleRate = std::clamp(settings_.sampleRate, 8000, 48000);
    settings_.frameSize = std::clamp(settings_.frameSize, 64, 2048);
    settings_.echoPathMs = std::clamp(settings_.echoPathMs, 16, 1000);
    filterLength_ = settings_.echoPathMs * settings_.sampleRate / 1000;
    if (settings_.cancelEcho) {
        echo_ = speex_echo_state_init(settings_.frameSize, filterLength_);
        int rate = settings_.sampleRate;
        speex_echo_ctl(echo_, SPEEX_ECHO_SET_SAMPLING_RATE, &rate);
    }
    pre_ = speex_preprocess_state_init(settings_.frameSize, settings_.sampleRate);
    int on = settings_.noiseSuppression ? 1 : 0;
    speex_preprocess_ctl(pre_, SPEEX_PREPROCESS_SET_DENOISE, &on);
    int agc = settings_.autoGain ? 1 : 0;
    speex_preprocess_ctl(pre_, SPEEX_PREPROCESS_SET_AGC, &agc);
    // Voice activity detection stays at its default, off (setting it at all prints a warning).
    int off = 0;
    speex_preprocess_ctl(pre_, SPEEX_PREPROCESS_SET_DEREVERB, &off);
    // Residual echo suppression needs the canceller's state to know what echo is left.
    void* echoState = (settings_.cancelEcho && settings_.nonLinearProcessing) ? echo_ : nullptr;
    speex_preprocess_ctl(pre_, SPEEX_PREPROCESS_SET_ECHO_STATE, echoState);
}

EchoCanceller::~EchoCanceller() {
    if (pre_) speex_preprocess_state_destroy(pre_);
    if (echo_) speex_echo_state_destroy(echo_);
}

void EchoCanceller::reset() {
    if (echo_) speex_echo_state_reset(echo_);
}

void EchoCanceller::process(const qint16* near, const qint16* far, qint16* out) {
    if (echo_)
        speex_echo_cancellation(echo_, near, far, out);
    else if (out != near)
        std::memcpy(out, near, size_t(settings_.frameSize) * sizeof(qint16));
    speex_preprocess_run(pre_, out);
}

} // namespace media
