#include "EchoReference.h"

#include <algorithm>
#include <cmath>

namespace media {

EchoReference::EchoReference(int capacitySamples) : ring_(size_t(std::max(capacitySamples, 1024)), 0.f) {}

EchoReference& EchoReference::shared() {
    static EchoReference instance;
    return instance;
}

void EchoReference::clear() {
    QMutexLocker lock(&mutex_);
    std::fill(ring_.begin(), ring_.end(), 0.f);
    empty_ = true;
    head_ = 0;
}

void EchoReference::addAt(qint64 firstSample, const qint16* samples, int count) {
    if (count <= 0) return;
    QMutexLocker lock(&mutex_);
    const auto cap = qint64(ring_.size());
    const qint64 end = firstSample + count;
    if (empty_) {
        head_ = firstSample;
        empty_ = false;
    }
    if (end > head_) {
        // Whatever lay in the ring between the old head and the new one is from a lap ago.
        const qint64 from = std::max(head_, end - cap);
        for (qint64 i = from; i < end; ++i)
            ring_[size_t(i % cap)] = 0.f;
        head_ = end;
    }
    const qint64 oldest = head_ - cap;
    for (int i = 0; i < count; ++i) {
        const qint64 idx = firstSample + i;
        if (idx < oldest || idx < 0) continue;
        ring_[size_t(idx % cap)] += float(samples[i]);
    }
}

void EchoReference::readAt(qint64 firstSample, qint16* out, int count) const {
    QMutexLocker lock(&mutex_);
    const auto cap = qint64(ring_.size());
    const qint64 oldest = head_ - cap;
    for (int i = 0; i < count; ++i) {
        const qint64 idx = firstSample + i;
        if (empty_ || idx < oldest || idx >= head_ || idx < 0) {
            out[i] = 0;
            continue;
        }
        out[i] = qint16(std::clamp(std::lround(ring_[size_t(idx % cap)]), -32768l, 32767l));
    }
}

qint64 EchoReference::Cursor::next(qint64 estimatedIndex, int count) {
    if (!valid_ || std::abs(estimatedIndex - expected_) > tolerance_) expected_ = estimatedIndex;
    valid_ = true;
    const qint64 at = expected_;
    expected_ += count;
    return at;
}

} // namespace media
