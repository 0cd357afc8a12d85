#include "AudioPlayer.h"

#include "AudioDecoder.h"
#include "EchoReference.h"
#include "FlvTag.h"
#include "Logging.h"
#include "MediaClock.h"
#include "PcmJitterBuffer.h"
#include "SoundServerCheck.h"
#include "WavFile.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <QAudioDevice>
#include <QAudioSink>
#include <QElapsedTimer>
#include <QIODevice>
#include <QMediaDevices>
#include <QMutex>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <climits>
#include <cmath>
#include <deque>
#include <functional>

namespace media {

namespace {
constexpr int kMaxQueuedMessages = 500; // several seconds of any codec
constexpr int kPacerIntervalMs = 10;
constexpr int kDeviceBufferMs = 80;
// A device that has not asked for sound for this long is gone (a sound server drops the stream of a
// removed sink without telling the sink's owner). Sound servers pause a new stream for a second or two
// at times; that is not a loss.
constexpr qint64 kDeviceStallUs = 5000000;
constexpr int kWatchdogIntervalMs = 250;
// A device that pulls every period (tens of ms) and then took nothing for this long was held up (a
// sound server starts a new stream only once its own lead has played out, up to seconds): what piled
// up meanwhile would stay as delay for good, so the output goes on from the newest sound.
constexpr qint64 kDeviceHeldUpUs = 300000;
constexpr int kDefaultNullRate = 48000;
constexpr int kDefaultNullChannels = 2;

struct PendingMessage {
    QByteArray body;
    qint64 arrivalUs;
};

// Adds what reached the output to the level figures.
void measureLevel(const qint16* samples, qint64 count, AudioPlayer::Stats& stats) {
    double sum = 0;
    int peak = 0;
    for (qint64 i = 0; i < count; ++i) {
        const int v = samples[i];
        sum += double(v) * double(v);
        peak = std::max(peak, v < 0 ? -v : v);
    }
    stats.sumSquares += sum / (32768.0 * 32768.0);
    stats.levelSamples += quint64(count);
    stats.peak = std::max(stats.peak, std::min(1.0, peak / 32768.0));
}

void applyVolume(qint16* samples, qint64 count, double volume) {
    if (volume >= 0.9999) return;
    const int scale = int(std::lround(std::clamp(volume, 0.0, 1.0) * 32768.0));
    for (qint64 i = 0; i < count; ++i)
        samples[i] = qint16((int(samples[i]) * scale) >> 15);
}
} // namespace

struct AudioPlayer::Shared {
    QMutex mutex;
    std::deque<PendingMessage> queue;
    bool drainPending = false;
    std::atomic<double> volume{1.0};
    Stats stats; // under mutex
};

// Lives on the audio thread: decoder, jitter buffer, output.
class AudioPlayer::Worker : public QObject {
public:
    Worker(AudioPlayer* owner, std::shared_ptr<Shared> shared)
        : owner_(owner), shared_(std::move(shared)), jitter_(kDefaultNullRate, kDefaultNullChannels) {}
    ~Worker() override { swr_free(&echoSwr_); }

    void drain();
    void configure(Output output, QAudioDevice device, QString wavPath, WavPacing pacing, int rate,
                   int channels);
    void setLimits(int targetMs, int capMs) {
        targetMs_ = targetMs;
        capMs_ = capMs;
        jitter_.setLimits(targetMs, capMs);
    }
    void setEchoReference(EchoReference* ref) {
        echo_ = ref;
        echoCursor_.reset();
    }
    void reset() {
        decoder_.reset();
        jitter_.clear();
        reportedUnsupported_ = -1;
    }
    void shutdown() { teardown(); }

    // Fills `frames` frames for the output (silence where the buffer has none) heard from `playUs`.
    void render(qint16* out, int frames, qint64 playUs);
    // QAudioSink pull: raw bytes in the device's sample format.
    qint64 renderDevice(char* data, qint64 maxBytes);

private:
    void teardown();
    void fallBackToNull(const QString& error);
    void startPacer();
    void pace();
    bool formatKnown() const { return outRate_ > 0 && outChannels_ > 0; }
    void takeFormatFromDecoder();
    void toEcho(const qint16* pcm, int frames, qint64 playUs);
    void report(Output output, const QString& error);
    void updateStats();

    AudioPlayer* owner_;
    std::shared_ptr<Shared> shared_;
    AudioDecoder decoder_;
    PcmJitterBuffer jitter_;
    int targetMs_ = 150;
    int capMs_ = 1000;
    std::vector<qint16> pcm_;
    std::vector<qint16> block_;
    int reportedUnsupported_ = -1;

    Output output_ = Output::Null;
    WavPacing pacing_ = WavPacing::RealTime;
    bool nativeFormat_ = true;
    int outRate_ = 0;
    int outChannels_ = 0;
    QString wavPath_;
    WavWriter wav_;

    // device
    std::unique_ptr<QAudioSink> sink_;
    std::unique_ptr<QIODevice> pull_;
    bool deviceFloat_ = false;
    std::vector<float> floatBlock_;

    QTimer* watchdog_ = nullptr; // notices a device that stopped pulling
    qint64 lastPullUs_ = 0;
    qint64 previousPullUs_ = 0; // the device's own last pull (the watchdog leaves it alone)

    // null output and paced WAV
    QTimer* pacer_ = nullptr;
    QElapsedTimer paceClock_;
    qint64 paceStartUs_ = 0;
    qint64 pacedFrames_ = 0;

    // echo reference
    EchoReference* echo_ = &EchoReference::shared();
    EchoReference::Cursor echoCursor_;
    SwrContext* echoSwr_ = nullptr;
    int echoSwrRate_ = 0, echoSwrChannels_ = 0;
    std::vector<qint16> echoBlock_;

    Stats stats_;
};

namespace {
// The QIODevice a QAudioSink pulls from: each read is rendered on demand.
class PullDevice : public QIODevice {
public:
    explicit PullDevice(std::function<qint64(char*, qint64)> render) : render_(std::move(render)) {}
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return 1 << 20; }

protected:
    qint64 readData(char* data, qint64 maxSize) override { return render_(data, maxSize); }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    std::function<qint64(char*, qint64)> render_;
};
} // namespace

void AudioPlayer::Worker::report(Output output, const QString& error) {
    AudioPlayer* owner = owner_;
    QMetaObject::invokeMethod(
        owner, [owner, output, error] { owner->onOutputActive(output, error); }, Qt::QueuedConnection);
}

void AudioPlayer::Worker::teardown() {
    previousPullUs_ = 0;
    if (sink_) {
        sink_->stop();
        sink_.reset();
    }
    pull_.reset();
    if (watchdog_) {
        watchdog_->stop();
        delete watchdog_;
        watchdog_ = nullptr;
    }
    if (pacer_) {
        pacer_->stop();
        delete pacer_;
        pacer_ = nullptr;
    }
    wav_.close();
}

void AudioPlayer::Worker::configure(Output output, QAudioDevice device, QString wavPath, WavPacing pacing,
                                    int rate, int channels) {
    teardown();
    output_ = output;
    pacing_ = pacing;
    wavPath_ = wavPath;
    nativeFormat_ = output != Output::Device && (rate <= 0 || channels <= 0);
    if (output == Output::Device) {
        if (device.isNull()) {
            fallBackToNull(QStringLiteral("no audio output device"));
            return;
        }
        QAudioFormat format = device.preferredFormat();
        format.setChannelCount(std::clamp(format.channelCount(), 1, 2));
        format.setSampleFormat(QAudioFormat::Int16);
        if (!device.isFormatSupported(format)) format.setSampleFormat(QAudioFormat::Float);
        if (!device.isFormatSupported(format) || format.sampleRate() <= 0) {
            fallBackToNull(QStringLiteral("the audio device takes no 16-bit or float format"));
            return;
        }
        if (const auto refusal =
                soundServerRefusal({true, device.id(), format.sampleRate(), format.channelCount(),
                                    format.sampleFormat() == QAudioFormat::Float})) {
            fallBackToNull(QStringLiteral("the audio device refused the sound: %1").arg(*refusal));
            return;
        }
        deviceFloat_ = format.sampleFormat() == QAudioFormat::Float;
        outRate_ = format.sampleRate();
        outChannels_ = format.channelCount();
        decoder_.setOutputFormat(outRate_, outChannels_);
        jitter_.setFormat(outRate_, outChannels_);
        sink_ = std::make_unique<QAudioSink>(device, format);
        sink_->setBufferSize(format.bytesForDuration(kDeviceBufferMs * 1000));
        pull_ = std::make_unique<PullDevice>([this](char* d, qint64 n) { return renderDevice(d, n); });
        // unbuffered: each read renders what the sink asks for then, nothing is rendered ahead
        pull_->open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        QObject::connect(sink_.get(), &QAudioSink::stateChanged, this, [this](QAudio::State) {
            if (!sink_ || (sink_->error() != QAudio::OpenError && sink_->error() != QAudio::FatalError))
                return;
            // Not from inside the sink's own signal: the fallback deletes the sink.
            QAudioSink* failed = sink_.get();
            QMetaObject::invokeMethod(
                this,
                [this, failed] {
                    if (sink_.get() == failed) fallBackToNull(QStringLiteral("the audio device failed"));
                },
                Qt::QueuedConnection);
        });
        sink_->start(pull_.get());
        if (sink_->error() == QAudio::OpenError || sink_->error() == QAudio::FatalError) {
            fallBackToNull(QStringLiteral("the audio device cannot be opened"));
            return;
        }
        lastPullUs_ = monotonicUs();
        watchdog_ = new QTimer(this);
        watchdog_->setInterval(kWatchdogIntervalMs);
        QObject::connect(watchdog_, &QTimer::timeout, this, [this] {
            if (!sink_ || monotonicUs() - lastPullUs_ <= kDeviceStallUs) return;
            // Not from inside the watchdog's own signal: the fallback deletes it.
            QAudioSink* stalled = sink_.get();
            lastPullUs_ = monotonicUs();
            QMetaObject::invokeMethod(
                this,
                [this, stalled] {
                    if (sink_.get() == stalled)
                        fallBackToNull(QStringLiteral("the audio device stopped taking sound"));
                },
                Qt::QueuedConnection);
        });
        watchdog_->start();
        qCInfo(lcMediaAudio) << "playing on" << device.description() << outRate_ << "Hz" << outChannels_
                             << "channels" << (deviceFloat_ ? "float" : "16-bit");
        report(Output::Device, {});
        return;
    }
    if (nativeFormat_) {
        // The first stream decides, and later ones are resampled to it.
        decoder_.setOutputFormat(outRate_, outChannels_);
    } else {
        outRate_ = rate;
        outChannels_ = channels;
        decoder_.setOutputFormat(rate, channels);
    }
    if (formatKnown()) jitter_.setFormat(outRate_, outChannels_);
    if (output == Output::WavFile && formatKnown() && !wav_.open(wavPath_, outRate_, outChannels_)) {
        fallBackToNull(QStringLiteral("cannot write %1: %2").arg(wavPath_, wav_.errorString()));
        return;
    }
    if (!(output == Output::WavFile && pacing == WavPacing::AsDecoded)) startPacer();
    report(output, {});
}

void AudioPlayer::Worker::fallBackToNull(const QString& error) {
    qCWarning(lcMediaAudio).noquote() << error << "- playing to the null output";
    teardown();
    output_ = Output::Null;
    // Without a known format the first stream's own is used.
    nativeFormat_ = !formatKnown();
    decoder_.setOutputFormat(outRate_, outChannels_);
    if (formatKnown()) jitter_.setFormat(outRate_, outChannels_);
    startPacer();
    report(Output::Null, error);
}

void AudioPlayer::Worker::startPacer() {
    pacer_ = new QTimer(this);
    pacer_->setTimerType(Qt::PreciseTimer);
    pacer_->setInterval(kPacerIntervalMs);
    QObject::connect(pacer_, &QTimer::timeout, this, [this] { pace(); });
    pacedFrames_ = 0;
    paceClock_.start();
    paceStartUs_ = monotonicUs();
    pacer_->start();
}

void AudioPlayer::Worker::pace() {
    if (!formatKnown()) {
        // Nothing decoded yet: the clock starts with the first sound.
        paceClock_.restart();
        paceStartUs_ = monotonicUs();
        pacedFrames_ = 0;
        return;
    }
    const qint64 elapsedUs = paceClock_.nsecsElapsed() / 1000;
    qint64 due = elapsedUs * outRate_ / 1000000 - pacedFrames_;
    if (due <= 0) return;
    // A thread that stalled for over a second does not get it all at once.
    if (due > outRate_) {
        pacedFrames_ += due - outRate_ / 10;
        due = outRate_ / 10;
    }
    while (due > 0) {
        const int n = int(std::min<qint64>(due, outRate_ / 50));
        block_.resize(size_t(n) * size_t(outChannels_));
        render(block_.data(), n, paceStartUs_ + pacedFrames_ * 1000000 / outRate_);
        if (output_ == Output::WavFile && wav_.isOpen()) wav_.write(block_.data(), n);
        pacedFrames_ += n;
        due -= n;
    }
}

void AudioPlayer::Worker::render(qint16* out, int frames, qint64 playUs) {
    const auto r = jitter_.read(out, frames);
    applyVolume(out, qint64(frames) * outChannels_, shared_->volume.load());
    if (r.audioFrames > 0) {
        toEcho(out, frames, playUs);
        measureLevel(out, qint64(r.audioFrames) * outChannels_, stats_);
    }
    stats_.framesPlayed += quint64(r.audioFrames);
    stats_.silenceFrames += quint64(r.silenceFrames);
    if (r.arrivalUs >= 0) stats_.lastLatencyUs = int(std::min<qint64>(monotonicUs() - r.arrivalUs, INT_MAX));
    updateStats();
}

qint64 AudioPlayer::Worker::renderDevice(char* data, qint64 maxBytes) {
    lastPullUs_ = monotonicUs();
    const qint64 heldUpUs = previousPullUs_ > 0 ? lastPullUs_ - previousPullUs_ : 0;
    previousPullUs_ = lastPullUs_;
    if (heldUpUs > kDeviceHeldUpUs && formatKnown() && jitter_.bufferedFrames() > jitter_.targetFrames()) {
        const int dropped = jitter_.dropOldestTo(jitter_.targetFrames());
        qCInfo(lcMediaAudio) << "the audio device took nothing for" << heldUpUs / 1000 << "ms: skipped"
                             << qint64(dropped) * 1000 / outRate_ << "ms to play live again";
    }
    if (!formatKnown() || !sink_) {
        qCDebug(lcMediaAudio) << "device pull" << maxBytes << "bytes asked before any sound at"
                              << monotonicUs() / 1000;
        return 0;
    }
    const int bytesPerFrame = outChannels_ * (deviceFloat_ ? 4 : 2);
    const int frames = int(std::min<qint64>(maxBytes / bytesPerFrame, outRate_ / 10));
    if (frames <= 0) return 0;
    // What the sink holds already plays first.
    const qint64 queuedBytes = std::max<qint64>(0, sink_->bufferSize() - sink_->bytesFree());
    const qint64 playUs = monotonicUs() + queuedBytes / bytesPerFrame * 1000000 / outRate_;
    qCDebug(lcMediaAudio) << "device pull" << maxBytes << "bytes asked, state" << sink_->state() << "free"
                          << sink_->bytesFree() << "of" << sink_->bufferSize() << "buffered"
                          << (formatKnown() ? jitter_.bufferedMs() : 0) << "ms at" << monotonicUs() / 1000;
    if (!deviceFloat_) {
        render(reinterpret_cast<qint16*>(data), frames, playUs);
    } else {
        block_.resize(size_t(frames) * size_t(outChannels_));
        render(block_.data(), frames, playUs);
        auto* f = reinterpret_cast<float*>(data);
        for (size_t i = 0; i < block_.size(); ++i)
            f[i] = float(block_[i]) / 32768.f;
    }
    return qint64(frames) * bytesPerFrame;
}

void AudioPlayer::Worker::toEcho(const qint16* pcm, int frames, qint64 playUs) {
    if (!echo_ || frames <= 0) return;
    if (!echoSwr_ || echoSwrRate_ != outRate_ || echoSwrChannels_ != outChannels_) {
        swr_free(&echoSwr_);
        AVChannelLayout in, out;
        av_channel_layout_default(&in, outChannels_);
        av_channel_layout_default(&out, 1);
        if (swr_alloc_set_opts2(&echoSwr_, &out, AV_SAMPLE_FMT_S16, EchoReference::kSampleRate, &in,
                                AV_SAMPLE_FMT_S16, outRate_, 0, nullptr) < 0 ||
            swr_init(echoSwr_) < 0) {
            swr_free(&echoSwr_);
            return;
        }
        echoSwrRate_ = outRate_;
        echoSwrChannels_ = outChannels_;
        echoCursor_.reset();
    }
    const int maxOut = swr_get_out_samples(echoSwr_, frames);
    if (maxOut <= 0) return;
    echoBlock_.resize(size_t(maxOut));
    uint8_t* outPlanes[1] = {reinterpret_cast<uint8_t*>(echoBlock_.data())};
    const uint8_t* inPlanes[1] = {reinterpret_cast<const uint8_t*>(pcm)};
    const int got = swr_convert(echoSwr_, outPlanes, maxOut, inPlanes, frames);
    if (got <= 0) return;
    const qint64 at = echoCursor_.next(EchoReference::sampleIndexAt(playUs), got);
    echo_->addAt(at, echoBlock_.data(), got);
}

void AudioPlayer::Worker::takeFormatFromDecoder() {
    if (formatKnown() || decoder_.outputRate() <= 0) return;
    outRate_ = decoder_.outputRate();
    outChannels_ = decoder_.outputChannels();
    decoder_.setOutputFormat(outRate_, outChannels_);
    jitter_.setFormat(outRate_, outChannels_);
    if (output_ == Output::WavFile && !wav_.isOpen() && !wav_.open(wavPath_, outRate_, outChannels_))
        fallBackToNull(QStringLiteral("cannot write %1: %2").arg(wavPath_, wav_.errorString()));
}

void AudioPlayer::Worker::drain() {
    std::deque<PendingMessage> batch;
    {
        QMutexLocker lock(&shared_->mutex);
        batch.swap(shared_->queue);
        shared_->drainPending = false;
    }
    for (PendingMessage& m : batch) {
        pcm_.clear();
        const auto result = decoder_.decode(m.body, &pcm_);
        if (result == AudioDecoder::Result::Unsupported) {
            const auto header = parseAudioTagHeader(m.body);
            const int format = header ? int(header->format) : -1;
            if (format != reportedUnsupported_) {
                reportedUnsupported_ = format;
                qCWarning(lcMediaAudio).noquote()
                    << "cannot decode" << soundFormatName(SoundFormat(format)) << "audio";
                AudioPlayer* owner = owner_;
                QMetaObject::invokeMethod(
                    owner, [owner, format] { owner->onUnsupported(format); }, Qt::QueuedConnection);
            }
            continue;
        }
        reportedUnsupported_ = -1;
        if (result == AudioDecoder::Result::Error) ++stats_.decodeErrors;
        if (pcm_.empty()) continue;
        takeFormatFromDecoder();
        if (!formatKnown()) continue;
        const int frames = int(pcm_.size() / size_t(outChannels_));
        if (output_ == Output::WavFile && pacing_ == WavPacing::AsDecoded) {
            applyVolume(pcm_.data(), qint64(pcm_.size()), shared_->volume.load());
            wav_.write(pcm_.data(), frames);
            toEcho(pcm_.data(), frames, monotonicUs());
            measureLevel(pcm_.data(), qint64(pcm_.size()), stats_);
            stats_.framesPlayed += quint64(frames);
            stats_.lastLatencyUs = int(std::min<qint64>(monotonicUs() - m.arrivalUs, INT_MAX));
        } else {
            jitter_.push(pcm_.data(), frames, m.arrivalUs);
            qCDebug(lcMediaAudio) << "decoded" << frames << "frames, buffered" << jitter_.bufferedMs()
                                  << "ms at" << monotonicUs() / 1000 << "arrived" << m.arrivalUs / 1000;
        }
    }
    updateStats();
}

void AudioPlayer::Worker::updateStats() {
    QMutexLocker lock(&shared_->mutex);
    Stats& s = shared_->stats;
    s.decodeErrors = stats_.decodeErrors;
    s.framesPlayed = stats_.framesPlayed;
    s.silenceFrames = stats_.silenceFrames;
    s.underruns = jitter_.underruns();
    s.framesDropped = jitter_.droppedFrames();
    s.bufferedMs = formatKnown() ? jitter_.bufferedMs() : 0;
    s.lastLatencyUs = stats_.lastLatencyUs;
    s.sampleRate = outRate_;
    s.channels = outChannels_;
    s.sumSquares = stats_.sumSquares;
    s.levelSamples = stats_.levelSamples;
    s.peak = stats_.peak;
}

// ---- AudioPlayer -------------------------------------------------------------------------------

AudioPlayer::AudioPlayer(QObject* parent) : QObject(parent), shared_(std::make_shared<Shared>()) {
    thread_ = new QThread;
    thread_->setObjectName(QStringLiteral("parlivo-audio-out"));
    worker_ = new Worker(this, shared_);
    worker_->moveToThread(thread_);
    thread_->start();
    setOutput(Output::Device);
}

AudioPlayer::~AudioPlayer() {
    Worker* w = worker_;
    QMetaObject::invokeMethod(
        w, [w] { w->shutdown(); }, Qt::BlockingQueuedConnection);
    thread_->quit();
    thread_->wait();
    delete worker_;
    delete thread_;
}

void AudioPlayer::audioMessage(quint32 timestampMs, const QByteArray& flvTagBody) {
    Q_UNUSED(timestampMs);
    bool post = false;
    {
        QMutexLocker lock(&shared_->mutex);
        ++shared_->stats.messages;
        if (!flvTagBody.isEmpty()) shared_->stats.soundFormat = quint8(flvTagBody.at(0)) >> 4;
        shared_->queue.push_back({flvTagBody, monotonicUs()});
        while (shared_->queue.size() > size_t(kMaxQueuedMessages)) {
            shared_->queue.pop_front();
            ++shared_->stats.messagesDropped;
        }
        if (!shared_->drainPending) {
            shared_->drainPending = true;
            post = true;
        }
    }
    if (post) {
        Worker* w = worker_;
        QMetaObject::invokeMethod(
            w, [w] { w->drain(); }, Qt::QueuedConnection);
    }
}

void AudioPlayer::setVolume(double volume) {
    volume_ = std::isfinite(volume) ? std::clamp(volume, 0.0, 1.0) : 0.0;
    shared_->volume.store(volume_);
}

void AudioPlayer::setOutput(Output output, const QString& wavPath, WavPacing pacing) {
    requested_ = output;
    // Asked here, on the application thread, where the multimedia backend lives.
    const QAudioDevice device =
        output == Output::Device ? QMediaDevices::defaultAudioOutput() : QAudioDevice();
    Worker* w = worker_;
    QMetaObject::invokeMethod(
        w,
        [w, output, device, wavPath, pacing, rate = outRate_, ch = outChannels_] {
            w->configure(output, device, wavPath, pacing, rate, ch);
        },
        Qt::QueuedConnection);
}

void AudioPlayer::setOutputFormat(int sampleRate, int channels) {
    outRate_ = std::max(0, sampleRate);
    outChannels_ = std::clamp(channels, 0, 8);
}

void AudioPlayer::setBufferTime(int targetMs, int capMs) {
    targetMs = std::clamp(targetMs, 10, 5000);
    capMs = std::max(capMs > 0 ? capMs : 1000, 2 * targetMs);
    Worker* w = worker_;
    QMetaObject::invokeMethod(
        w, [w, targetMs, capMs] { w->setLimits(targetMs, capMs); }, Qt::QueuedConnection);
}

void AudioPlayer::setEchoReference(EchoReference* reference) {
    Worker* w = worker_;
    QMetaObject::invokeMethod(
        w, [w, reference] { w->setEchoReference(reference); }, Qt::QueuedConnection);
}

void AudioPlayer::reset() {
    {
        QMutexLocker lock(&shared_->mutex);
        shared_->queue.clear();
    }
    Worker* w = worker_;
    QMetaObject::invokeMethod(
        w, [w] { w->reset(); }, Qt::QueuedConnection);
}

AudioPlayer::Stats AudioPlayer::stats() const {
    QMutexLocker lock(&shared_->mutex);
    return shared_->stats;
}

void AudioPlayer::onUnsupported(int format) {
    emit unsupportedFormat(format, soundFormatName(SoundFormat(format)));
}

void AudioPlayer::onOutputActive(Output output, const QString& error) {
    const bool changed = output != active_;
    active_ = output;
    if (!error.isEmpty()) emit outputError(error);
    if (changed) emit activeOutputChanged(output);
}

} // namespace media
