#pragma once
// Time for everything above the platform layer: monotonic milliseconds, wall-clock time and timers.
// Real by default (Qt event loop); tests install a VirtualClock and move time by hand.

#include <QDateTime>
#include <QtGlobal>
#include <unordered_set>

namespace platform {

class Timer;

class Clock {
public:
    virtual ~Clock();

    // Milliseconds on a monotonic scale; only differences mean anything.
    virtual qint64 monotonicMs() const = 0;
    virtual QDateTime currentDateTime() const = 0;

    // The clock new timers bind to. Never null: the real clock unless a test installed another.
    static Clock& instance();
    // Installs `clock` for timers made from now on; nullptr goes back to the real clock.
    static void setInstance(Clock* clock);

protected:
    friend class Timer;
    // Arms `timer` to fire `delayMs` from now, replacing an earlier arming.
    virtual void arm(Timer* timer, qint64 delayMs) = 0;
    virtual void disarm(Timer* timer) = 0;
    void registerTimer(Timer* timer) { timers_.insert(timer); }
    void unregisterTimer(Timer* timer) { timers_.erase(timer); }
    static void fire(Timer* timer);

private:
    std::unordered_set<Timer*> timers_;
};

} // namespace platform
