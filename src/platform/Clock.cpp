#include "Clock.h"
#include "Timer.h"
#include "VirtualClock.h"

#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <QTimer>
#include <algorithm>

namespace platform {

namespace {

// Real time: one QTimer per armed platform timer, parented to it so it dies with it.
class RealClock final : public Clock {
public:
    RealClock() { elapsed_.start(); }
    qint64 monotonicMs() const override { return elapsed_.elapsed(); }
    QDateTime currentDateTime() const override { return QDateTime::currentDateTime(); }

protected:
    void arm(Timer* timer, qint64 delayMs) override {
        QTimer*& qt = qtTimers_[timer];
        if (!qt) {
            qt = new QTimer(timer);
            qt->setSingleShot(true);
            qt->setTimerType(Qt::PreciseTimer);
            QObject::connect(qt, &QTimer::timeout, timer, [timer] { Clock::fire(timer); });
        }
        qt->start(int(std::clamp<qint64>(delayMs, 0, INT_MAX)));
    }
    void disarm(Timer* timer) override {
        if (QTimer* qt = qtTimers_.value(timer)) qt->stop();
    }

public:
    void forget(Timer* timer) { qtTimers_.remove(timer); }

private:
    QElapsedTimer elapsed_;
    QHash<Timer*, QTimer*> qtTimers_;
};

RealClock& realClock() {
    static RealClock clock;
    return clock;
}

Clock* g_installed = nullptr;

} // namespace

Clock::~Clock() {
    // Timers that outlive their clock become inert rather than dangling.
    for (Timer* t : timers_) {
        t->clock_ = nullptr;
        t->active_ = false;
    }
}

Clock& Clock::instance() {
    return g_installed ? *g_installed : realClock();
}

void Clock::setInstance(Clock* clock) {
    g_installed = clock;
}

void Clock::fire(Timer* timer) {
    timer->fireNow();
}

// ---- Timer -------------------------------------------------------------------------------------

Timer::Timer(QObject* parent) : Timer(Clock::instance(), parent) {}

Timer::Timer(Clock& clock, QObject* parent) : QObject(parent), clock_(&clock) {
    clock_->registerTimer(this);
}

Timer::~Timer() {
    if (!clock_) return;
    clock_->disarm(this);
    clock_->unregisterTimer(this);
    if (clock_ == &realClock()) realClock().forget(this);
}

void Timer::arm() {
    if (clock_) clock_->arm(this, intervalMs_);
}

void Timer::setInterval(int ms) {
    intervalMs_ = std::max(0, ms);
    if (active_) arm();
}

void Timer::start() {
    if (!clock_) return;
    active_ = true;
    count_ = 0;
    arm();
}

void Timer::start(int ms) {
    intervalMs_ = std::max(0, ms);
    start();
}

void Timer::stop() {
    active_ = false;
    if (clock_) clock_->disarm(this);
}

void Timer::reset() {
    stop();
    count_ = 0;
}

void Timer::fireNow() {
    if (!active_) return;
    ++count_;
    if (singleShot_)
        active_ = false;
    else
        arm(); // armed before the handlers run, so they can stop or re-period it
    emit timeout();
}

void Timer::singleShot(int ms, QObject* context, std::function<void()> fn) {
    auto* t = new Timer(Clock::instance());
    t->setSingleShot(true);
    QPointer<QObject> guard(context);
    const bool hasContext = context != nullptr;
    QObject::connect(t, &Timer::timeout, t, [t, guard, hasContext, fn = std::move(fn)] {
        if (!hasContext || guard) fn();
        t->deleteLater();
    });
    if (context)
        QObject::connect(context, &QObject::destroyed, t, [t] {
            t->stop();
            t->deleteLater();
        });
    t->start(ms);
}

// ---- VirtualClock ------------------------------------------------------------------------------

VirtualClock::VirtualClock(bool install, QDateTime start) : wallStart_(std::move(start)) {
    if (install) {
        previous_ = g_installed;
        g_installed = this;
        installed_ = true;
    }
}

VirtualClock::~VirtualClock() {
    if (installed_ && g_installed == this) g_installed = previous_;
}

void VirtualClock::arm(Timer* timer, qint64 delayMs) {
    disarm(timer);
    // A repeating zero period would never let time move on; the smallest step is one millisecond.
    if (delayMs < 1 && !timer->isSingleShot()) delayMs = 1;
    entries_.push_back({timer, nowMs_ + std::max<qint64>(0, delayMs), nextSeq_++});
}

void VirtualClock::disarm(Timer* timer) {
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                  [timer](const Entry& e) { return e.timer == timer; }),
                   entries_.end());
}

qint64 VirtualClock::nextDueIn() const {
    if (entries_.empty()) return -1;
    qint64 due = entries_.front().due;
    for (const Entry& e : entries_)
        due = std::min(due, e.due);
    return std::max<qint64>(0, due - nowMs_);
}

void VirtualClock::advance(qint64 ms) {
    const qint64 target = nowMs_ + std::max<qint64>(0, ms);
    for (;;) {
        auto next = entries_.end();
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (it->due > target) continue;
            if (next == entries_.end() || it->due < next->due ||
                (it->due == next->due && it->seq < next->seq))
                next = it;
        }
        if (next == entries_.end()) break;
        nowMs_ = next->due;
        Timer* t = next->timer;
        entries_.erase(next);
        Clock::fire(t);
    }
    nowMs_ = target;
}

} // namespace platform
