#pragma once
// The playout buffer between the audio decoder and the sink: interleaved 16-bit PCM that starts
// playing once `target` is buffered, fills silence and waits for `target` again after running dry, and
// never holds more than `cap` (past it the oldest audio goes, back down to `target`, so a stall upstream
// costs a skip, not lasting delay). Not thread-safe.

#include <QtGlobal>
#include <deque>
#include <vector>

namespace media {

class PcmJitterBuffer {
public:
    struct ReadResult {
        int audioFrames = 0;
        int silenceFrames = 0;
        bool underrun = false; // was playing and ran dry in this read
        qint64 arrivalUs = -1; // arrival time of the newest chunk whose first frame was read now
    };

    PcmJitterBuffer(int sampleRate = 48000, int channels = 2, int targetMs = 150, int capMs = 1000);

    // Changing the format empties the buffer.
    void setFormat(int sampleRate, int channels);
    // target at least 10 ms; cap at least twice the target.
    void setLimits(int targetMs, int capMs);

    // Appends `frames` interleaved frames that arrived at `arrivalUs`; returns frames dropped for the cap.
    int push(const qint16* samples, int frames, qint64 arrivalUs = -1);
    // Fills exactly `frames` frames of `out`.
    ReadResult read(qint16* out, int frames);
    // Drops the oldest audio until at most `frames` are left; returns the frames dropped.
    int dropOldestTo(int frames);
    void clear();

    int sampleRate() const { return rate_; }
    int channels() const { return channels_; }
    int targetFrames() const { return targetFrames_; }
    int capFrames() const { return capFrames_; }
    int bufferedFrames() const { return int(writePos_ - readPos_); }
    int bufferedMs() const { return int(qint64(bufferedFrames()) * 1000 / rate_); }
    bool isPlaying() const { return primed_; }
    quint64 underruns() const { return underruns_; }
    quint64 droppedFrames() const { return dropped_; }

private:
    void copyOut(qint16* out, qint64 from, int frames) const;

    int rate_;
    int channels_;
    int targetMs_;
    int capMs_;
    int targetFrames_ = 0;
    int capFrames_ = 0;
    std::vector<qint16> ring_;
    qint64 writePos_ = 0; // frames, counted from the start
    qint64 readPos_ = 0;
    bool primed_ = false;
    quint64 underruns_ = 0;
    quint64 dropped_ = 0;
    struct Marker {
        qint64 pos;
        qint64 arrivalUs;
    };
    std::deque<Marker> markers_;
};

} // namespace media
