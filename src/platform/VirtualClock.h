#pragma once
// A clock that only moves when told to: advance(ms) fires every due timer in time order, timers due at
// the same instant in the order they were armed. Handlers may start, stop or re-period timers meanwhile.

#include "Clock.h"
#include <vector>

namespace platform {

class VirtualClock : public Clock {
public:
    // Installs itself as the process clock when `install` is true; restores the previous on destruction.
    explicit VirtualClock(bool install = true,
                          QDateTime start = QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC));
    ~VirtualClock() override;

    qint64 monotonicMs() const override { return nowMs_; }
    QDateTime currentDateTime() const override { return wallStart_.addMSecs(nowMs_); }

    // Moves time forward by `ms`, firing every timer that falls due on the way.
    void advance(qint64 ms);
    // Milliseconds until the next armed timer falls due, or -1 when none is armed.
    qint64 nextDueIn() const;
    int armedCount() const { return int(entries_.size()); }

protected:
    void arm(Timer* timer, qint64 delayMs) override;
    void disarm(Timer* timer) override;

private:
    struct Entry {
        Timer* timer;
        qint64 due;
        quint64 seq;
    };
    qint64 nowMs_ = 0;
    quint64 nextSeq_ = 0;
    QDateTime wallStart_;
    std::vector<Entry> entries_;
    Clock* previous_ = nullptr;
    bool installed_ = false;
};

} // namespace platform
