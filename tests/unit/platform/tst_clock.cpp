#include "platform/Timer.h"
#include "platform/VirtualClock.h"

#include <QSignalSpy>
#include <QtTest>

using platform::Timer;
using platform::VirtualClock;

class TestClock : public QObject {
    Q_OBJECT
private slots:
    void timersFireInTimeThenArmingOrder();
    void changingRunningPeriodRestartsCountdown();
    void handlersMayStartAndStopTimers();
    void singleShotFiresOnce();
    void singleShotHelperDroppedWithContext();
    void realClockTimerFires();
    void zeroPeriodRepeatingTimerCannotStallTime();
};

void TestClock::timersFireInTimeThenArmingOrder() {
    VirtualClock clock;
    QStringList order;
    Timer a, b, c;
    a.setSingleShot(true);
    b.setSingleShot(true);
    c.setSingleShot(true);
    connect(&a, &Timer::timeout, [&] { order << QStringLiteral("a@%1").arg(clock.monotonicMs()); });
    connect(&b, &Timer::timeout, [&] { order << QStringLiteral("b@%1").arg(clock.monotonicMs()); });
    connect(&c, &Timer::timeout, [&] { order << QStringLiteral("c@%1").arg(clock.monotonicMs()); });
    b.start(100);
    a.start(100);
    c.start(50);
    clock.advance(99);
    QCOMPARE(order, QStringList{"c@50"});
    clock.advance(1);
    QCOMPARE(order, (QStringList{"c@50", "b@100", "a@100"}));
    QCOMPARE(clock.monotonicMs(), 100);
}

void TestClock::changingRunningPeriodRestartsCountdown() {
    VirtualClock clock;
    Timer t;
    QList<qint64> at;
    connect(&t, &Timer::timeout, [&] { at << clock.monotonicMs(); });
    t.start(1000);
    clock.advance(700);
    t.setInterval(5000); // count-down starts again from 700
    clock.advance(5000);
    QCOMPARE(at, QList<qint64>{5700});
    clock.advance(5000);
    QCOMPARE(at, (QList<qint64>{5700, 10700}));
    QCOMPARE(t.currentCount(), 2);
}

void TestClock::handlersMayStartAndStopTimers() {
    VirtualClock clock;
    Timer first, second;
    QList<qint64> secondAt;
    first.setSingleShot(true);
    connect(&first, &Timer::timeout, [&] { second.start(10); });
    connect(&second, &Timer::timeout, [&] {
        secondAt << clock.monotonicMs();
        if (second.currentCount() == 3) second.stop();
        // a timer re-periodded from its own handler keeps going at the new pace
        if (second.currentCount() == 1) second.setInterval(20);
    });
    first.start(5);
    clock.advance(1000);
    QCOMPARE(secondAt, (QList<qint64>{15, 35, 55}));
    QVERIFY(!second.isActive());
    QCOMPARE(clock.armedCount(), 0);
}

void TestClock::singleShotFiresOnce() {
    VirtualClock clock;
    Timer t;
    t.setSingleShot(true);
    QSignalSpy spy(&t, &Timer::timeout);
    t.start(30);
    clock.advance(1000);
    QCOMPARE(spy.count(), 1);
    QVERIFY(!t.isActive());
}

void TestClock::singleShotHelperDroppedWithContext() {
    VirtualClock clock;
    int calls = 0;
    auto* context = new QObject;
    Timer::singleShot(10, context, [&] { ++calls; });
    Timer::singleShot(10, nullptr, [&] { ++calls; });
    delete context;
    clock.advance(20);
    QCOMPARE(calls, 1);
}

void TestClock::realClockTimerFires() {
    Timer t;
    t.setSingleShot(true);
    QSignalSpy spy(&t, &Timer::timeout);
    t.start(5);
    QVERIFY(spy.wait(2000));
}

void TestClock::zeroPeriodRepeatingTimerCannotStallTime() {
    VirtualClock clock;
    Timer t;
    QSignalSpy spy(&t, &Timer::timeout);
    t.start(0);
    clock.advance(10);
    QCOMPARE(spy.count(), 10);
}

QTEST_GUILESS_MAIN(TestClock)
#include "tst_clock.moc"
