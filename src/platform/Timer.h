#pragma once
// A repeating or one-shot timer on the platform Clock. Changing the period of a running timer restarts
// its count-down from the moment of the change.

#include <QObject>
#include <functional>

namespace platform {

class Clock;

class Timer : public QObject {
    Q_OBJECT
public:
    explicit Timer(QObject* parent = nullptr);
    Timer(Clock& clock, QObject* parent = nullptr);
    ~Timer() override;

    void setInterval(int ms);
    int interval() const { return intervalMs_; }
    void setSingleShot(bool singleShot) { singleShot_ = singleShot; }
    bool isSingleShot() const { return singleShot_; }

    void start();
    void start(int ms);
    void stop();
    // Stops the timer and sets its tick count back to zero.
    void reset();
    bool isActive() const { return active_; }
    // Ticks since the last start() or reset().
    int currentCount() const { return count_; }

    // One-shot call on the current clock; dropped when `context` is destroyed first.
    static void singleShot(int ms, QObject* context, std::function<void()> fn);

signals:
    void timeout();

private:
    friend class Clock;
    void fireNow();
    void arm();

    Clock* clock_;
    int intervalMs_ = 0;
    int count_ = 0;
    bool singleShot_ = false;
    bool active_ = false;
};

} // namespace platform
