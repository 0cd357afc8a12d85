#include "EchoCanceller.h"

#include "Logging.h"

#include <speex/speex_echo.h>
#include <speex/speex_preprocess.h>
#include <webrtc/common.h>
#include <webrtc/modules/audio_processing/include/audio_processing.h>
#include <webrtc/modules/interface/module_common_types.h>

#include <algorithm>
#include <cstring>

namespace media {

QString echoEngineName(EchoEngine engine) {
    return engine == EchoEngine::Speex ? QStringLiteral("speex") : QStringLiteral("webrtc");
}

// One WebRTC audio processing instance with the two frames it works on (10 ms each).
class WebRtcEchoEngine {
public:
    std::unique_ptr<webrtc::AudioProcessing> apm;
    webrtc::AudioFrame nearFrame;
    webrtc::AudioFrame farFrame;
    int blockSize = 0;
};

EchoCanceller::EchoCanceller(const Settings& settings) : settings_(settings) {
    settings_.sampleRate = std::clamp(settings_.sampleRate, 8000, 48000);
    settings_.frameSize = std::clamp(settings_.frameSize, 64, 2048);
    settings_.echoPathMs = std::clamp(settings_.echoPathMs, 16, 1000);
    if (settings_.engine == EchoEngine::WebRtc)
        initWebRtc();
    else
        initSpeex();
}

void EchoCanceller::initSpeex() {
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
    int suppress = std::clamp(settings_.residualSuppressDb, -100, 0);
    speex_preprocess_ctl(pre_, SPEEX_PREPROCESS_SET_ECHO_SUPPRESS, &suppress);
    int active = std::clamp(settings_.residualSuppressActiveDb, -100, 0);
    speex_preprocess_ctl(pre_, SPEEX_PREPROCESS_SET_ECHO_SUPPRESS_ACTIVE, &active);
}

void EchoCanceller::initWebRtc() {
    const int rate = settings_.sampleRate;
    const int block = rate / 100;
    if (rate != 8000 && rate != 16000 && rate != 32000 && rate != 48000) {
        error_ = QStringLiteral("the WebRTC canceller does not work at %1 Hz").arg(rate);
    } else if (settings_.frameSize % block != 0) {
        error_ = QStringLiteral("a frame of %1 samples is not a whole number of 10 ms blocks")
                     .arg(settings_.frameSize);
    }
    if (!error_.isEmpty()) {
        qCWarning(lcMediaMic).noquote() << "echo canceller:" << error_;
        return;
    }
    webrtc::Config config;
    // The far end reaches the canceller through our own buffers, not a sound card's reported delay,
    // and rooms ring longer than the default filter: let it find the delay and cover a long tail.
    config.Set<webrtc::DelayAgnostic>(new webrtc::DelayAgnostic(true));
    config.Set<webrtc::ExtendedFilter>(new webrtc::ExtendedFilter(true));
    auto engine = std::make_unique<WebRtcEchoEngine>();
    engine->apm.reset(webrtc::AudioProcessing::Create(config));
    engine->blockSize = block;
    webrtc::AudioProcessing* apm = engine->apm.get();
    int rc = apm->Initialize(rate, rate, rate, webrtc::AudioProcessing::kMono, webrtc::AudioProcessing::kMono,
                             webrtc::AudioProcessing::kMono);
    if (rc == webrtc::AudioProcessing::kNoError) rc = apm->high_pass_filter()->Enable(true);
    if (rc == webrtc::AudioProcessing::kNoError && settings_.cancelEcho) {
        rc = apm->echo_cancellation()->Enable(true);
        if (rc == webrtc::AudioProcessing::kNoError)
            rc = apm->echo_cancellation()->set_suppression_level(
                settings_.nonLinearProcessing ? webrtc::EchoCancellation::kModerateSuppression
                                              : webrtc::EchoCancellation::kLowSuppression);
    }
    if (rc == webrtc::AudioProcessing::kNoError && settings_.noiseSuppression) {
        rc = apm->noise_suppression()->Enable(true);
        if (rc == webrtc::AudioProcessing::kNoError)
            rc = apm->noise_suppression()->set_level(webrtc::NoiseSuppression::kModerate);
    }
    if (rc != webrtc::AudioProcessing::kNoError) {
        error_ = QStringLiteral("the WebRTC audio processing refused its set-up (error %1)").arg(rc);
        qCWarning(lcMediaMic).noquote() << "echo canceller:" << error_;
        return;
    }
    for (webrtc::AudioFrame* f : {&engine->nearFrame, &engine->farFrame}) {
        f->sample_rate_hz_ = rate;
        f->num_channels_ = 1;
        f->samples_per_channel_ = size_t(block);
    }
    webrtc_ = std::move(engine);
}

EchoCanceller::~EchoCanceller() {
    if (pre_) speex_preprocess_state_destroy(pre_);
    if (echo_) speex_echo_state_destroy(echo_);
}

void EchoCanceller::reset() {
    if (echo_) speex_echo_state_reset(echo_);
    if (webrtc_) webrtc_->apm->Initialize();
}

void EchoCanceller::process(const qint16* near, const qint16* far, qint16* out) {
    const size_t n = size_t(settings_.frameSize);
    if (webrtc_) {
        WebRtcEchoEngine& e = *webrtc_;
        const size_t block = size_t(e.blockSize);
        for (size_t at = 0; at < n; at += block) {
            if (settings_.cancelEcho) {
                std::memcpy(e.farFrame.data_, far + at, block * sizeof(qint16));
                e.apm->ProcessReverseStream(&e.farFrame);
                // The reference is taken at the capture time, so no device delay to report.
                e.apm->set_stream_delay_ms(0);
            }
            std::memcpy(e.nearFrame.data_, near + at, block * sizeof(qint16));
            const int rc = e.apm->ProcessStream(&e.nearFrame);
            if (rc == webrtc::AudioProcessing::kNoError)
                std::memcpy(out + at, e.nearFrame.data_, block * sizeof(qint16));
            else if (out + at != near + at)
                std::memcpy(out + at, near + at, block * sizeof(qint16));
        }
        return;
    }
    if (echo_)
        speex_echo_cancellation(echo_, near, far, out);
    else if (out != near)
        std::memcpy(out, near, n * sizeof(qint16));
    if (pre_) speex_preprocess_run(pre_, out);
}

} // namespace media
