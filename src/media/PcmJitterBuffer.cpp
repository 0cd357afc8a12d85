#include "PcmJitterBuffer.h"

#include <algorithm>
#include <cstring>

namespace media {

PcmJitterBuffer::PcmJitterBuffer(int sampleRate, int channels, int targetMs, int capMs)
    : rate_(std::max(1, sampleRate)), channels_(std::clamp(channels, 1, 8)), targetMs_(targetMs),
      capMs_(capMs) {
    setLimits(targetMs, capMs);
}

void PcmJitterBuffer::setFormat(int sampleRate, int channels) {
    rate_ = std::max(1, sampleRate);
    channels_ = std::clamp(channels, 1, 8);
    setLimits(targetMs_, capMs_);
}

void PcmJitterBuffer::setLimits(int targetMs, int capMs) {
    targetMs_ = std::max(10, targetMs);
    capMs_ = std::max(capMs, 2 * targetMs_);
    targetFrames_ = int(qint64(targetMs_) * rate_ / 1000);
    capFrames_ = int(qint64(capMs_) * rate_ / 1000);
    ring_.assign(size_t(capFrames_) * size_t(channels_), 0);
    clear();
}

void PcmJitterBuffer::clear() {
    writePos_ = readPos_ = 0;
    primed_ = false;
    markers_.clear();
}

int PcmJitterBuffer::push(const qint16* samples, int frames, qint64 arrivalUs) {
    if (frames <= 0) return 0;
    int dropped = 0;
    if (frames > capFrames_) {
        // More than the whole buffer at once: only its newest part can matter.
        const int skip = frames - targetFrames_;
        samples += qint64(skip) * channels_;
        frames -= skip;
        dropped += skip;
    }
    if (bufferedFrames() + frames > capFrames_) {
        const int keepOld = std::max(0, targetFrames_ - frames);
        const int drop = bufferedFrames() - keepOld;
        readPos_ += drop;
        dropped += drop;
    }
    if (arrivalUs >= 0) markers_.push_back({writePos_, arrivalUs});
    while (markers_.size() > 1024)
        markers_.pop_front();
    for (int done = 0; done < frames;) {
        const qint64 idx = writePos_ % capFrames_;
        const int n = int(std::min<qint64>(frames - done, capFrames_ - idx));
        std::memcpy(ring_.data() + idx * channels_, samples + qint64(done) * channels_,
                    size_t(n) * size_t(channels_) * sizeof(qint16));
        writePos_ += n;
        done += n;
    }
    dropped_ += quint64(dropped);
    return dropped;
}

int PcmJitterBuffer::dropOldestTo(int frames) {
    const int drop = bufferedFrames() - std::max(0, frames);
    if (drop <= 0) return 0;
    // the markers of what went are passed over by the next read
    readPos_ += drop;
    dropped_ += quint64(drop);
    return drop;
}

void PcmJitterBuffer::copyOut(qint16* out, qint64 from, int frames) const {
    for (int done = 0; done < frames;) {
        const qint64 idx = (from + done) % capFrames_;
        const int n = int(std::min<qint64>(frames - done, capFrames_ - idx));
        std::memcpy(out + qint64(done) * channels_, ring_.data() + idx * channels_,
                    size_t(n) * size_t(channels_) * sizeof(qint16));
        done += n;
    }
}

PcmJitterBuffer::ReadResult PcmJitterBuffer::read(qint16* out, int frames) {
    ReadResult r;
    if (frames <= 0) return r;
    if (!primed_ && bufferedFrames() >= targetFrames_) primed_ = true;
    int take = 0;
    if (primed_) {
        take = std::min(frames, bufferedFrames());
        copyOut(out, readPos_, take);
        readPos_ += take;
        if (take < frames) {
            primed_ = false;
            r.underrun = true;
            ++underruns_;
        }
    }
    std::memset(out + qint64(take) * channels_, 0,
                size_t(frames - take) * size_t(channels_) * sizeof(qint16));
    r.audioFrames = take;
    r.silenceFrames = frames - take;
    while (!markers_.empty() && markers_.front().pos < readPos_) {
        r.arrivalUs = markers_.front().arrivalUs;
        markers_.pop_front();
    }
    return r;
}

} // namespace media
