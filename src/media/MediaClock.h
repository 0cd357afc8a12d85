#pragma once
// The shared time line of the audio threads (microseconds, monotonic): the player stamps what it
// plays with it and the microphone what it captures, so the echo canceller can line the two up.

#include <QtGlobal>
#include <chrono>

namespace media {

inline qint64 monotonicUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace media
