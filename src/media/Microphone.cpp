#include "Microphone.h"

#include "EchoCanceller.h"
#include "EchoReference.h"
#include "Logging.h"
#include "MediaClock.h"
#include "SoundServerCheck.h"
#include "SpeexEncoder.h"
#include "WavFile.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <QAudioDevice>
#include <QAudioSource>
#include <QElapsedTimer>
#include <QMediaDevices>
#include <QMutex>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <cmath>
#include <deque>

namespace media {

namespace {
constexpr int kMaxPendingPackets = 100; // 2 s of single-frame packets
constexpr int kMaxPendingLevels = 500;  // 10 s of frames
constexpr int kFileChunkMs = 10;
constexpr int kFastStepSamples = 8000;
constexpr qint64 kDeviceStallUs = 2000000;
constexpr int kStallCheckMs = 250;
// The far end is read this far ahead of the capture time, so echo that arrives a little earlier
// than the time estimates say still falls inside the canceller's filter.
constexpr int kFarEndLeadSamples = 80;
constexpr double kHalfDuplexFarRms = 330.0; // about -40 dBFS

enum EventKind { Capturing, Denied, Unavailable, Stopped, ActivityOn, ActivityOff, Finished };

struct Settings {
    int gain = 50;
    int silenceLevel = 10;
    int silenceTimeoutMs = 2000;
    int quality = 6;
    int framesPerPacket = 1;
    int echoPathMs = 128;
    bool nlp = true;
    EchoEngine engine = EchoEngine::Speex;
    bool autoGain = false;
    bool echoSuppression = true;
    Microphone::EnhancedMode mode = Microphone::EnhancedMode::FullDuplex;
};

struct Packet {
    quint32 timestampMs;
    QByteArray body;
};

int levelOf(const qint16* s, int n) {
    double sum = 0;
    for (int i = 0; i < n; ++i)
        sum += double(s[i]) * s[i];
    const double rms = std::sqrt(sum / n);
    if (rms < 1.0) return 0;
    const double db = 20.0 * std::log10(rms / 32768.0);
    return std::clamp(int(std::lround((db + 60.0) * 100.0 / 60.0)), 0, 100);
}

double rmsOf(const qint16* s, int n) {
    double sum = 0;
    for (int i = 0; i < n; ++i)
        sum += double(s[i]) * s[i];
    return std::sqrt(sum / n);
}

// Converts any interleaved 16-bit input to 8 kHz mono.
class ToNarrowband {
public:
    ~ToNarrowband() { swr_free(&swr_); }
    bool convert(const qint16* in, int frames, int rate, int channels, std::vector<qint16>* out) {
        out->clear();
        if (frames <= 0) return true;
        if (rate == Microphone::kSampleRate && channels == 1) {
            out->assign(in, in + frames);
            return true;
        }
        if (!swr_ || rate != rate_ || channels != channels_) {
            swr_free(&swr_);
            AVChannelLayout inLayout, outLayout;
            av_channel_layout_default(&inLayout, channels);
            av_channel_layout_default(&outLayout, 1);
            if (swr_alloc_set_opts2(&swr_, &outLayout, AV_SAMPLE_FMT_S16, Microphone::kSampleRate, &inLayout,
                                    AV_SAMPLE_FMT_S16, rate, 0, nullptr) < 0 ||
                swr_init(swr_) < 0) {
                swr_free(&swr_);
                return false;
            }
            rate_ = rate;
            channels_ = channels;
        }
        const int maxOut = swr_get_out_samples(swr_, frames);
        if (maxOut < 0) return false;
        out->resize(size_t(maxOut));
        uint8_t* o[1] = {reinterpret_cast<uint8_t*>(out->data())};
        const uint8_t* i[1] = {reinterpret_cast<const uint8_t*>(in)};
        const int got = swr_convert(swr_, o, maxOut, i, frames);
        out->resize(size_t(std::max(got, 0)));
        return got >= 0;
    }

private:
    SwrContext* swr_ = nullptr;
    int rate_ = 0;
    int channels_ = 0;
};
} // namespace

struct Microphone::Shared {
    QMutex mutex;
    Settings settings;
    quint64 settingsVersion = 1;
    std::deque<Packet> packets;
    // Every level change in media order, so a slow application thread still sees each one.
    std::deque<int> levels;
    bool notifyPending = false;
    // A fast file capture waits for the application thread to take a step's output before the next
    // step, so nothing is dropped however busy the machine is.
    bool fastWaiting = false;
    quint64 fastGeneration = 0;
    std::atomic<EchoReference*> echo{&EchoReference::shared()};
};

class Microphone::Worker : public QObject {
public:
    Worker(Microphone* owner, std::shared_ptr<Shared> shared) : owner_(owner), shared_(std::move(shared)) {}

    void startDevice(const QAudioDevice& device);
    void startFile(const QString& path, FilePacing pacing);
    void stopCapture(bool report);
    void resumeFast(quint64 generation) {
        if (generation == generation_) fastStep();
    }

private:
    void begin();
    void readDevice();
    void feed(const qint16* samples, int count, qint64 firstIndex);
    void processFrame(qint16* frame, qint64 timeIndex);
    void applySettings();
    void post(int kind, const QString& text = {});
    void notify();
    void fileTick();
    void fastStep();

    Microphone* owner_;
    std::shared_ptr<Shared> shared_;
    Settings settings_;
    quint64 settingsVersion_ = 0;
    std::unique_ptr<EchoCanceller> canceller_;
    SpeexEncoder encoder_;
    EchoReference::Cursor captureCursor_;
    EchoReference::Cursor farCursor_;

    std::vector<qint16> frame_;
    qint64 frameStartIndex_ = 0;  // time-line index of frame_[0]
    qint64 samplesProcessed_ = 0; // since start: the packet clock
    qint64 packetStartSample_ = -1;
    bool active_ = false;
    qint64 lastLoudSample_ = 0;
    int lastLevel_ = -2;

    // device
    std::unique_ptr<QAudioSource> source_;
    QIODevice* io_ = nullptr;
    // A capture that brings no sound for kDeviceStallUs lost its device (a sound server ends the stream
    // of a removed source without telling the source's owner).
    QTimer* stallWatch_ = nullptr;
    qint64 lastReadUs_ = 0;
    int devRate_ = 0;
    int devChannels_ = 0;
    bool devFloat_ = false;
    std::vector<qint16> fromFloat_;
    ToNarrowband toNarrowband_;
    std::vector<qint16> converted_;

    // file
    std::vector<qint16> file_;
    size_t filePos_ = 0;
    QTimer* filePacer_ = nullptr;
    QElapsedTimer fileClock_;
    qint64 fileStartIndex_ = 0;
    bool fast_ = false;
    quint64 generation_ = 0; // stops pending fast steps of an earlier start
    bool running_ = false;
};

void Microphone::Worker::post(int kind, const QString& text) {
    Microphone* owner = owner_;
    QMetaObject::invokeMethod(
        owner, [owner, kind, text] { owner->onWorkerEvent(kind, text); }, Qt::QueuedConnection);
}

void Microphone::Worker::notify() {
    {
        QMutexLocker lock(&shared_->mutex);
        if (shared_->notifyPending) return;
        shared_->notifyPending = true;
    }
    Microphone* owner = owner_;
    QMetaObject::invokeMethod(
        owner, [owner] { owner->takeOutput(); }, Qt::QueuedConnection);
}

void Microphone::Worker::applySettings() {
    Settings s;
    {
        QMutexLocker lock(&shared_->mutex);
        if (shared_->settingsVersion == settingsVersion_) return;
        settingsVersion_ = shared_->settingsVersion;
        s = shared_->settings;
    }
    const bool rebuild = !canceller_ || s.echoPathMs != settings_.echoPathMs || s.nlp != settings_.nlp ||
                         s.engine != settings_.engine || s.autoGain != settings_.autoGain ||
                         s.mode != settings_.mode || s.echoSuppression != settings_.echoSuppression;
    settings_ = s;
    encoder_.setQuality(s.quality);
    encoder_.setFramesPerPacket(s.framesPerPacket);
    if (rebuild) {
        EchoCanceller::Settings es;
        es.sampleRate = kSampleRate;
        es.frameSize = kFrameSize;
        es.echoPathMs = s.echoPathMs;
        es.cancelEcho =
            s.echoSuppression && (s.mode == EnhancedMode::FullDuplex || s.mode == EnhancedMode::HalfDuplex);
        es.engine = s.engine;
        es.nonLinearProcessing = s.nlp;
        es.autoGain = s.autoGain;
        es.noiseSuppression = true;
        canceller_ = std::make_unique<EchoCanceller>(es);
        farCursor_.reset();
    }
}

void Microphone::Worker::begin() {
    ++generation_;
    settingsVersion_ = 0;
    canceller_.reset();
    applySettings();
    encoder_.discardPartial();
    frame_.clear();
    samplesProcessed_ = 0;
    packetStartSample_ = -1;
    active_ = false;
    lastLoudSample_ = 0;
    lastLevel_ = -2;
    captureCursor_.reset();
    farCursor_.reset();
    running_ = true;
}

void Microphone::Worker::startDevice(const QAudioDevice& device) {
    stopCapture(false);
    if (device.isNull()) {
        post(Unavailable, QStringLiteral("no microphone available"));
        return;
    }
    QAudioFormat format;
    format.setSampleRate(kSampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    if (!device.isFormatSupported(format)) {
        format = device.preferredFormat();
        format.setChannelCount(std::clamp(format.channelCount(), 1, 2));
        format.setSampleFormat(QAudioFormat::Int16);
        if (!device.isFormatSupported(format)) format.setSampleFormat(QAudioFormat::Float);
        if (!device.isFormatSupported(format) || format.sampleRate() <= 0) {
            post(Denied, QStringLiteral("the microphone takes no 16-bit or float format"));
            return;
        }
    }
    if (const auto refusal =
            soundServerRefusal({false, device.id(), format.sampleRate(), format.channelCount(),
                                format.sampleFormat() == QAudioFormat::Float})) {
        post(Denied, QStringLiteral("the microphone refused: %1").arg(*refusal));
        return;
    }
    begin();
    devRate_ = format.sampleRate();
    devChannels_ = format.channelCount();
    devFloat_ = format.sampleFormat() == QAudioFormat::Float;
    source_ = std::make_unique<QAudioSource>(device, format);
    source_->setBufferSize(format.bytesForDuration(100000));
    io_ = source_->start();
    if (!io_ || source_->error() != QAudio::NoError) {
        source_.reset();
        io_ = nullptr;
        running_ = false;
        post(Denied, QStringLiteral("the microphone cannot be opened"));
        return;
    }
    QObject::connect(io_, &QIODevice::readyRead, this, [this] { readDevice(); });
    QObject::connect(source_.get(), &QAudioSource::stateChanged, this, [this](QAudio::State st) {
        if (!source_ || st != QAudio::StoppedState) return;
        const auto err = source_->error();
        if (err != QAudio::OpenError && err != QAudio::FatalError && err != QAudio::IOError) return;
        // Not from inside the source's own signal: stopping deletes the source.
        const quint64 gen = generation_;
        QMetaObject::invokeMethod(
            this,
            [this, gen] {
                if (gen != generation_) return;
                stopCapture(false);
                post(Denied, QStringLiteral("the microphone failed"));
            },
            Qt::QueuedConnection);
    });
    lastReadUs_ = monotonicUs();
    stallWatch_ = new QTimer(this);
    stallWatch_->setInterval(kStallCheckMs);
    QObject::connect(stallWatch_, &QTimer::timeout, this, [this] {
        if (!source_ || monotonicUs() - lastReadUs_ <= kDeviceStallUs) return;
        // Not from inside the timer's own signal: stopping deletes the timer.
        const quint64 gen = generation_;
        QMetaObject::invokeMethod(
            this,
            [this, gen] {
                if (gen != generation_) return;
                stopCapture(false);
                post(Unavailable, QStringLiteral("the microphone stopped delivering sound"));
            },
            Qt::QueuedConnection);
        lastReadUs_ = monotonicUs();
    });
    stallWatch_->start();
    qCInfo(lcMediaMic) << "capturing from" << device.description() << devRate_ << "Hz" << devChannels_
                       << "channels";
    post(Capturing);
}

void Microphone::Worker::readDevice() {
    if (!io_ || !source_) return;
    const QByteArray bytes = io_->readAll();
    if (!bytes.isEmpty()) lastReadUs_ = monotonicUs();
    const int frameBytes = (devFloat_ ? 4 : 2) * devChannels_;
    const int frames = int(bytes.size() / frameBytes);
    if (frames <= 0) return;
    const qint16* samples = reinterpret_cast<const qint16*>(bytes.constData());
    if (devFloat_) {
        const auto* f = reinterpret_cast<const float*>(bytes.constData());
        fromFloat_.resize(size_t(frames) * size_t(devChannels_));
        for (size_t i = 0; i < fromFloat_.size(); ++i)
            fromFloat_[i] = qint16(std::clamp(std::lround(f[i] * 32767.f), -32768l, 32767l));
        samples = fromFloat_.data();
    }
    if (!toNarrowband_.convert(samples, frames, devRate_, devChannels_, &converted_)) return;
    // What is still buffered in the source was captured after these samples.
    const qint64 laterFrames = source_->bytesAvailable() / frameBytes;
    const qint64 firstUs = monotonicUs() - (laterFrames + frames) * 1000000 / devRate_;
    const int n = int(converted_.size());
    feed(converted_.data(), n, captureCursor_.next(EchoReference::sampleIndexAt(firstUs), n));
}

void Microphone::Worker::startFile(const QString& path, FilePacing pacing) {
    stopCapture(false);
    WavData wav;
    QString error;
    if (!WavReader::load(path, &wav, &error)) {
        post(Unavailable, QStringLiteral("cannot read %1: %2").arg(path, error));
        return;
    }
    ToNarrowband conv;
    if (!conv.convert(wav.samples.data(), int(wav.frames()), wav.sampleRate, wav.channels, &file_)) {
        post(Unavailable, QStringLiteral("cannot convert %1").arg(path));
        return;
    }
    begin();
    filePos_ = 0;
    fast_ = pacing == FilePacing::AsFastAsPossible;
    post(Capturing);
    if (fast_) {
        fileStartIndex_ = 0;
        const quint64 gen = generation_;
        QMetaObject::invokeMethod(
            this,
            [this, gen] {
                if (gen == generation_) fastStep();
            },
            Qt::QueuedConnection);
        return;
    }
    fileStartIndex_ = EchoReference::sampleIndexAt(monotonicUs());
    fileClock_.start();
    filePacer_ = new QTimer(this);
    filePacer_->setTimerType(Qt::PreciseTimer);
    filePacer_->setInterval(kFileChunkMs);
    QObject::connect(filePacer_, &QTimer::timeout, this, [this] { fileTick(); });
    filePacer_->start();
}

void Microphone::Worker::fileTick() {
    const qint64 due = fileClock_.nsecsElapsed() / 1000 * kSampleRate / 1000000;
    const qint64 upTo = std::min<qint64>(due, qint64(file_.size()));
    if (upTo > qint64(filePos_)) {
        const int n = int(upTo - qint64(filePos_));
        feed(file_.data() + filePos_, n, fileStartIndex_ + qint64(filePos_));
        filePos_ += size_t(n);
    }
    if (filePos_ >= file_.size()) {
        stopCapture(false);
        post(Finished);
    }
}

void Microphone::Worker::fastStep() {
    if (!running_) return;
    const int n = int(std::min<size_t>(kFastStepSamples, file_.size() - filePos_));
    if (n > 0) {
        feed(file_.data() + filePos_, n, fileStartIndex_ + qint64(filePos_));
        filePos_ += size_t(n);
    }
    if (filePos_ >= file_.size()) {
        stopCapture(false);
        post(Finished);
        return;
    }
    {
        QMutexLocker lock(&shared_->mutex);
        if (shared_->notifyPending) {
            shared_->fastWaiting = true;
            shared_->fastGeneration = generation_;
            return;
        }
    }
    // One step at a time, so that a stop() in between is seen.
    const quint64 gen = generation_;
    QMetaObject::invokeMethod(
        this,
        [this, gen] {
            if (gen == generation_) fastStep();
        },
        Qt::QueuedConnection);
}

void Microphone::Worker::stopCapture(bool report) {
    const bool was = running_;
    running_ = false;
    ++generation_;
    if (source_) {
        QObject::disconnect(source_.get(), nullptr, this, nullptr);
        source_->stop();
        source_.reset();
    }
    io_ = nullptr;
    if (stallWatch_) {
        stallWatch_->stop();
        stallWatch_->deleteLater();
        stallWatch_ = nullptr;
    }
    if (filePacer_) {
        filePacer_->stop();
        delete filePacer_;
        filePacer_ = nullptr;
    }
    file_.clear();
    filePos_ = 0;
    if (active_) {
        active_ = false;
        post(ActivityOff);
    }
    {
        QMutexLocker lock(&shared_->mutex);
        shared_->levels.push_back(-1);
    }
    notify();
    if (report && was) post(Stopped);
}

void Microphone::Worker::feed(const qint16* samples, int count, qint64 firstIndex) {
    if (!running_) return;
    for (int i = 0; i < count;) {
        if (frame_.empty()) frameStartIndex_ = firstIndex + i;
        const int take = std::min(count - i, kFrameSize - int(frame_.size()));
        frame_.insert(frame_.end(), samples + i, samples + i + take);
        i += take;
        if (int(frame_.size()) == kFrameSize) {
            processFrame(frame_.data(), frameStartIndex_);
            frame_.clear();
        }
    }
}

void Microphone::Worker::processFrame(qint16* frame, qint64 timeIndex) {
    applySettings();
    const Settings& s = settings_;
    qint16 out[kFrameSize];
    qint16 far[kFrameSize];
    const bool cancelling =
        s.echoSuppression && (s.mode == EnhancedMode::FullDuplex || s.mode == EnhancedMode::HalfDuplex);
    EchoReference* ref = shared_->echo.load();
    if (cancelling && ref) {
        const qint64 at = farCursor_.next(timeIndex + kFarEndLeadSamples, kFrameSize);
        ref->readAt(at, far, kFrameSize);
    } else {
        std::fill(far, far + kFrameSize, qint16(0));
    }
    if (s.mode == EnhancedMode::Off)
        std::copy(frame, frame + kFrameSize, out);
    else
        canceller_->process(frame, far, out);
    if (s.mode == EnhancedMode::HalfDuplex && rmsOf(far, kFrameSize) > kHalfDuplexFarRms)
        std::fill(out, out + kFrameSize, qint16(0));
    if (s.gain != 50) {
        const int g = std::clamp(s.gain, 0, 100);
        for (qint16& v : out)
            v = qint16(std::clamp(int(v) * g / 50, -32768, 32767));
    }

    const int level = levelOf(out, kFrameSize);
    const qint64 frameSample = samplesProcessed_;
    samplesProcessed_ += kFrameSize;
    if (level >= s.silenceLevel && (s.gain > 0 || s.silenceLevel == 0)) {
        lastLoudSample_ = frameSample;
        if (!active_) {
            active_ = true;
            post(ActivityOn);
        }
    } else if (active_ && (frameSample - lastLoudSample_) * 1000 / kSampleRate >= s.silenceTimeoutMs) {
        active_ = false;
        encoder_.discardPartial();
        packetStartSample_ = -1;
        post(ActivityOff);
    }

    bool wake = false;
    if (active_) {
        if (encoder_.pendingFrames() == 0) packetStartSample_ = frameSample;
        QByteArray body;
        if (encoder_.encode(out, &body)) {
            QMutexLocker lock(&shared_->mutex);
            shared_->packets.push_back({quint32(packetStartSample_ * 1000 / kSampleRate), std::move(body)});
            while (shared_->packets.size() > size_t(kMaxPendingPackets))
                shared_->packets.pop_front();
            wake = true;
        }
    }
    if (level != lastLevel_) {
        lastLevel_ = level;
        QMutexLocker lock(&shared_->mutex);
        shared_->levels.push_back(level);
        while (shared_->levels.size() > size_t(kMaxPendingLevels))
            shared_->levels.pop_front();
        wake = true;
    }
    if (wake) notify();
}

// ---- Microphone --------------------------------------------------------------------------------

QStringList Microphone::deviceNames() {
    QStringList names;
    for (const QAudioDevice& d : QMediaDevices::audioInputs())
        names << d.description();
    return names;
}

bool Microphone::hasDevice() {
    return !QMediaDevices::defaultAudioInput().isNull();
}

Microphone::Microphone(int deviceIndex, QObject* parent)
    : QObject(parent), shared_(std::make_shared<Shared>()), index_(deviceIndex) {
    const auto inputs = QMediaDevices::audioInputs();
    if (index_ >= 0 && index_ < inputs.size())
        name_ = inputs[index_].description();
    else {
        const QAudioDevice def = QMediaDevices::defaultAudioInput();
        name_ = def.description();
        index_ = int(inputs.indexOf(def));
    }
    thread_ = new QThread;
    thread_->setObjectName(QStringLiteral("parlivo-microphone"));
    worker_ = new Worker(this, shared_);
    worker_->moveToThread(thread_);
    thread_->start();
    pushSettings();
}

Microphone::~Microphone() {
    Worker* w = worker_;
    QMetaObject::invokeMethod(
        w, [w] { w->stopCapture(false); }, Qt::BlockingQueuedConnection);
    thread_->quit();
    thread_->wait();
    delete worker_;
    delete thread_;
}

void Microphone::setFileSource(const QString& wavPath, FilePacing pacing) {
    useFile_ = true;
    filePath_ = wavPath;
    filePacing_ = pacing;
}

void Microphone::setDeviceSource() {
    useFile_ = false;
}

void Microphone::setEchoReference(EchoReference* reference) {
    shared_->echo.store(reference);
}

void Microphone::start() {
    wanted_ = true;
    pushSettings();
    Worker* w = worker_;
    if (useFile_) {
        setState(State::Starting);
        QMetaObject::invokeMethod(
            w, [w, path = filePath_, pacing = filePacing_] { w->startFile(path, pacing); },
            Qt::QueuedConnection);
        return;
    }
    const auto inputs = QMediaDevices::audioInputs();
    const QAudioDevice device =
        (index_ >= 0 && index_ < inputs.size()) ? inputs[index_] : QMediaDevices::defaultAudioInput();
    if (device.isNull()) {
        qCInfo(lcMediaMic) << "no microphone available";
        setState(State::Unavailable);
        emit unavailable(QStringLiteral("no microphone available"));
        return;
    }
    setState(State::Starting);
    QMetaObject::invokeMethod(
        w, [w, device] { w->startDevice(device); }, Qt::QueuedConnection);
}

void Microphone::stop() {
    wanted_ = false;
    Worker* w = worker_;
    QMetaObject::invokeMethod(
        w, [w] { w->stopCapture(true); }, Qt::QueuedConnection);
    if (state_ == State::Starting || state_ == State::Capturing) setState(State::Stopped);
}

void Microphone::pushSettings() {
    {
        QMutexLocker lock(&shared_->mutex);
        Settings& s = shared_->settings;
        s.gain = gain_;
        s.silenceLevel = silenceLevel_;
        s.silenceTimeoutMs = silenceTimeoutMs_;
        s.quality = quality_;
        s.framesPerPacket = framesPerPacket_;
        s.echoPathMs = echoPathMs_;
        s.nlp = nlp_;
        s.engine = echoEngine_;
        s.autoGain = autoGain_;
        s.echoSuppression = echoSuppression_;
        s.mode = mode_;
        ++shared_->settingsVersion;
    }
    emit settingsChanged();
}

void Microphone::setGain(int gain) {
    gain_ = std::clamp(gain, 0, 100);
    pushSettings();
}

void Microphone::setRate(int kHz) {
    if (kHz != 8)
        qCWarning(lcMediaMic) << "microphone rate" << kHz << "kHz not available; Speex runs at 8 kHz";
}

void Microphone::setCodec(const QString& codec) {
    if (codec.compare(QLatin1String("Speex"), Qt::CaseInsensitive) != 0)
        qCWarning(lcMediaMic) << "microphone codec" << codec << "not available; using Speex";
}

void Microphone::setSilenceLevel(int level, int timeoutMs) {
    silenceLevel_ = std::clamp(level, 0, 100);
    if (timeoutMs >= 0) silenceTimeoutMs_ = timeoutMs;
    pushSettings();
}

void Microphone::setEncodeQuality(int quality) {
    quality_ = std::clamp(quality, 0, 10);
    pushSettings();
}

void Microphone::setFramesPerPacket(int frames) {
    framesPerPacket_ = std::clamp(frames, 1, SpeexEncoder::kMaxFramesPerPacket);
    pushSettings();
}

void Microphone::setEchoPath(int ms) {
    echoPathMs_ = std::clamp(ms, 16, 1000);
    pushSettings();
}

void Microphone::setNonLinearProcessing(bool on) {
    nlp_ = on;
    pushSettings();
}

void Microphone::setEchoEngine(EchoEngine engine) {
    echoEngine_ = engine;
    pushSettings();
}

void Microphone::setAutoGain(bool on) {
    autoGain_ = on;
    pushSettings();
}

void Microphone::setEchoSuppression(bool on) {
    echoSuppression_ = on;
    pushSettings();
}

void Microphone::setEnhancedMode(EnhancedMode mode) {
    mode_ = mode;
    pushSettings();
}

void Microphone::setState(State state) {
    if (state_ == state) return;
    state_ = state;
    emit stateChanged(state);
}

void Microphone::takeOutput() {
    std::deque<Packet> packets;
    std::deque<int> levels;
    bool resume = false;
    quint64 generation = 0;
    {
        QMutexLocker lock(&shared_->mutex);
        packets.swap(shared_->packets);
        levels.swap(shared_->levels);
        shared_->notifyPending = false;
        std::swap(resume, shared_->fastWaiting);
        generation = shared_->fastGeneration;
    }
    if (resume) {
        Worker* w = worker_;
        QMetaObject::invokeMethod(
            w, [w, generation] { w->resumeFast(generation); }, Qt::QueuedConnection);
    }
    for (int level : levels) {
        if (level == activityLevel_) continue;
        activityLevel_ = level;
        emit activityLevelChanged(level);
    }
    for (Packet& p : packets)
        emit audioPacket(p.timestampMs, p.body);
}

void Microphone::onWorkerEvent(int kind, const QString& text) {
    // Reports of a capture that was stopped meanwhile are stale.
    if (!wanted_ && (kind == Capturing || kind == Denied || kind == Unavailable)) return;
    switch (kind) {
    case Capturing:
        setState(State::Capturing);
        emit status(QString::fromLatin1(kStatusUnmuted));
        break;
    case Denied:
        qCWarning(lcMediaMic).noquote() << text;
        setState(State::Denied);
        emit status(QString::fromLatin1(kStatusMuted));
        break;
    case Unavailable:
        qCWarning(lcMediaMic).noquote() << text;
        setState(State::Unavailable);
        emit unavailable(text);
        break;
    case Stopped:
        setState(State::Stopped);
        break;
    case ActivityOn:
    case ActivityOff:
        if (active_ != (kind == ActivityOn)) {
            active_ = kind == ActivityOn;
            emit activity(active_);
        }
        break;
    case Finished:
        // Packets still waiting go out before the end is announced.
        takeOutput();
        setState(State::Stopped);
        emit finished();
        break;
    }
}

} // namespace media
