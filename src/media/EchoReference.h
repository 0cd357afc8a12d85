#pragma once
// The far end for the echo canceller: what the audio players send to the speaker, as 8 kHz mono,
// placed on the shared time line at the moment it is heard. Players write, microphones read; several
// players mix. Holds a few seconds; older sound is forgotten. Thread-safe.

#include <QMutex>
#include <QtGlobal>
#include <vector>

namespace media {

class EchoReference {
public:
    static constexpr int kSampleRate = 8000;
    static constexpr qint64 kUsPerSample = 1000000 / kSampleRate;

    explicit EchoReference(int capacitySamples = 4 * kSampleRate);

    // The one the audio players and microphones use unless told otherwise.
    static EchoReference& shared();

    // Mixes `count` samples heard from sample index `firstSample` on (index = time in us / 125).
    void addAt(qint64 firstSample, const qint16* samples, int count);
    // The far end from sample index `firstSample` on; silence where nothing was played.
    void readAt(qint64 firstSample, qint16* out, int count) const;
    void clear();

    static qint64 sampleIndexAt(qint64 timeUs) { return timeUs / kUsPerSample; }

    // Keeps one writer's or reader's samples back to back while its time estimates jitter: follows
    // on from the last position unless the estimate strays further than `toleranceSamples`.
    class Cursor {
    public:
        explicit Cursor(int toleranceSamples = 240) : tolerance_(toleranceSamples) {}
        qint64 next(qint64 estimatedIndex, int count);
        void reset() { valid_ = false; }

    private:
        int tolerance_;
        bool valid_ = false;
        qint64 expected_ = 0;
    };

private:
    mutable QMutex mutex_;
    std::vector<float> ring_;
    qint64 head_ = 0; // one past the newest index written
    bool empty_ = true;
};

} // namespace media
