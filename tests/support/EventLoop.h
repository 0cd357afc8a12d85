#pragma once
// Driving the event loop in tests without sleeping: run what is already queued (in-memory pipes and
// deferred deletions deliver through the loop), and move virtual time in steps with the queue drained
// between them.

#include "platform/VirtualClock.h"

#include <QCoreApplication>
#include <QEvent>
#include <algorithm>
#include <functional>

namespace testsupport {

// Rounds enough for the longest chain of queued deliveries the tests make (a call, its answer and the
// events they post); each round costs nothing when the queue is empty.
inline constexpr int kSettleRounds = 30;

// Runs queued deliveries and deferred deletions, `rounds` turns of the loop; never waits for time.
inline void settle(int rounds = kSettleRounds) {
    for (int i = 0; i < rounds; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Moves virtual time by `ms` in steps of `step`, settling after each, so that traffic between two
// timer ticks is delivered before the next one.
inline void advance(platform::VirtualClock& clock, qint64 ms, qint64 step = 250, int rounds = kSettleRounds) {
    for (qint64 done = 0; done < ms; done += step) {
        clock.advance(std::min(step, ms - done));
        settle(rounds);
    }
}

// Moves virtual time in steps of `step` until `done` holds (true) or `ms` have passed (false).
inline bool pumpUntil(platform::VirtualClock& clock, const std::function<bool()>& done, qint64 ms = 20000,
                      qint64 step = 50, int rounds = 5) {
    for (qint64 t = 0; t <= ms; t += step) {
        settle(rounds);
        if (done()) return true;
        clock.advance(step);
    }
    return done();
}

} // namespace testsupport
