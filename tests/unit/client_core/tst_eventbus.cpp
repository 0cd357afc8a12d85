#include "control/EventBus.h"
#include "control/event/ChatEvent.h"
#include "control/event/ViewEvent.h"

#include <QtTest>

#include <memory>
#include <stdexcept>

namespace {
// Each test uses identifiers of its own so that nothing left on the one bus can leak between tests.
QString id(const char* name) {
    return QStringLiteral("test.bus.") + QLatin1String(name);
}
} // namespace

class TestEventBus : public QObject {
    Q_OBJECT
private slots:
    void priorityThenSubscriptionOrder_data();
    void priorityThenSubscriptionOrder();
    void identifierComparedExactly();
    void noListenersDoesNothing();
    void eventDispatchGoesThroughTheBus();
    void nestedDispatchCompletesFirst();
    void runawayNestingIsCut();
    void destroyedSubscriberIsDroppedAndNotCalled();
    void subscriberDestroyedDuringDispatchIsSkipped();
    void subscriptionDoesNotKeepCapturesAlive();
    void unsubscribeSelfDuringDispatch();
    void unsubscribeLaterHandlerDuringDispatch();
    void subscribeDuringDispatchWaitsForNextDispatch();
    void unsubscribeForms();
    void cancel_data();
    void cancel();
    void stopImmediatePropagation();
    void handlerExceptionDoesNotStopDelivery_data();
    void handlerExceptionDoesNotStopDelivery();
    void typedHandlerGetsOnlyItsClass();
};

void TestEventBus::priorityThenSubscriptionOrder_data() {
    QTest::addColumn<QList<int>>("priorities"); // in subscription order
    QTest::addColumn<QList<int>>("expected");   // subscription indexes in call order
    QTest::newRow("1 then 0") << QList<int>{1, 0} << QList<int>{0, 1};
    QTest::newRow("0 then 1") << QList<int>{0, 1} << QList<int>{1, 0};
    QTest::newRow("equal keeps order") << QList<int>{0, 0, 0} << QList<int>{0, 1, 2};
    QTest::newRow("mixed") << QList<int>{0, 2, 1, 2, -1, 1} << QList<int>{1, 3, 2, 5, 0, 4};
}

void TestEventBus::priorityThenSubscriptionOrder() {
    QFETCH(QList<int>, priorities);
    QFETCH(QList<int>, expected);
    auto& bus = EventBus::getInstance();
    QObject owner;
    QList<int> calls;
    for (int i = 0; i < priorities.size(); ++i)
        bus.subscribe(
            id("order"), &owner, [&calls, i](AbstractCorvaniEvent&) { calls << i; }, priorities[i]);
    QVERIFY(bus.dispatch(ViewEvent(id("order"))));
    QCOMPARE(calls, expected);
}

void TestEventBus::identifierComparedExactly() {
    auto& bus = EventBus::getInstance();
    QObject owner;
    int calls = 0;
    bus.subscribe(id("Exact"), &owner, [&](AbstractCorvaniEvent& e) {
        QCOMPARE(e.type(), id("Exact"));
        ++calls;
    });
    bus.dispatch(ViewEvent(id("exact")));
    bus.dispatch(ViewEvent(id("Exact ")));
    QCOMPARE(calls, 0);
    bus.dispatch(ViewEvent(id("Exact")));
    QCOMPARE(calls, 1);
}

void TestEventBus::noListenersDoesNothing() {
    ViewEvent event(id("nobody"), false, true);
    QVERIFY(EventBus::getInstance().dispatch(event));
    QVERIFY(!event.isDefaultPrevented());
}

void TestEventBus::eventDispatchGoesThroughTheBus() {
    QObject owner;
    const AbstractCorvaniEvent* seen = nullptr;
    EventBus::getInstance().subscribe(id("own"), &owner, [&](AbstractCorvaniEvent& e) { seen = &e; });
    ViewEvent event(id("own"));
    QVERIFY(event.dispatch());
    QCOMPARE(seen, &event);
}

void TestEventBus::nestedDispatchCompletesFirst() {
    auto& bus = EventBus::getInstance();
    QObject owner;
    QStringList log;
    bus.subscribe(
        id("outer"), &owner,
        [&](AbstractCorvaniEvent&) {
            log << "outer-1 begin";
            ViewEvent(id("inner")).dispatch();
            log << "outer-1 end";
        },
        1);
    bus.subscribe(id("outer"), &owner, [&](AbstractCorvaniEvent&) { log << "outer-2"; });
    bus.subscribe(id("inner"), &owner, [&](AbstractCorvaniEvent&) { log << "inner-1"; });
    bus.subscribe(id("inner"), &owner, [&](AbstractCorvaniEvent&) { log << "inner-2"; });
    bus.dispatch(ViewEvent(id("outer")));
    QCOMPARE(log, (QStringList{"outer-1 begin", "inner-1", "inner-2", "outer-1 end", "outer-2"}));
}

void TestEventBus::runawayNestingIsCut() {
    auto& bus = EventBus::getInstance();
    QObject owner;
    int calls = 0;
    bus.subscribe(id("loop"), &owner, [&](AbstractCorvaniEvent&) {
        ++calls;
        ViewEvent(id("loop")).dispatch();
    });
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("dispatch of .*test.bus.loop.* refused"));
    QVERIFY(bus.dispatch(ViewEvent(id("loop"))));
    QCOMPARE(calls, EventBus::kMaxDispatchDepth);
    // The bus is usable again afterwards.
    int after = 0;
    bus.subscribe(id("afterLoop"), &owner, [&](AbstractCorvaniEvent&) { ++after; });
    bus.dispatch(ViewEvent(id("afterLoop")));
    QCOMPARE(after, 1);
}

void TestEventBus::destroyedSubscriberIsDroppedAndNotCalled() {
    auto& bus = EventBus::getInstance();
    auto gone = std::make_unique<QObject>();
    QObject stays;
    QStringList calls;
    bus.subscribe(
        id("gone"), gone.get(), [&](AbstractCorvaniEvent&) { calls << "gone"; }, 5);
    bus.subscribe(id("gone2"), gone.get(), [&](AbstractCorvaniEvent&) { calls << "gone2"; });
    bus.subscribe(id("gone"), &stays, [&](AbstractCorvaniEvent&) { calls << "stays"; });
    QCOMPARE(bus.subscriptionCount(id("gone")), 2);
    gone.reset();
    QCOMPARE(bus.subscriptionCount(id("gone")), 1);
    QCOMPARE(bus.subscriptionCount(id("gone2")), 0);
    bus.dispatch(ViewEvent(id("gone")));
    bus.dispatch(ViewEvent(id("gone2")));
    QCOMPARE(calls, QStringList{"stays"});
}

void TestEventBus::subscriberDestroyedDuringDispatchIsSkipped() {
    auto& bus = EventBus::getInstance();
    QObject first;
    auto* victim = new QObject;
    QStringList calls;
    bus.subscribe(
        id("kill"), &first,
        [&](AbstractCorvaniEvent&) {
            calls << "first";
            delete victim;
        },
        1);
    bus.subscribe(id("kill"), victim, [&](AbstractCorvaniEvent&) { calls << "victim"; });
    bus.dispatch(ViewEvent(id("kill")));
    QCOMPARE(calls, QStringList{"first"});
    QCOMPARE(bus.subscriptionCount(id("kill")), 1);
}

void TestEventBus::subscriptionDoesNotKeepCapturesAlive() {
    // The bus drops a dead subscriber's handler, and with it whatever the handler captured.
    auto& bus = EventBus::getInstance();
    auto sentinel = std::make_shared<int>(0);
    std::weak_ptr<int> watch = sentinel;
    QPointer<QObject> owner = new QObject;
    bus.subscribe(id("captures"), owner, [sentinel](AbstractCorvaniEvent&) { ++*sentinel; });
    sentinel.reset();
    bus.dispatch(ViewEvent(id("captures")));
    QVERIFY(!watch.expired());
    QCOMPARE(*watch.lock(), 1);
    delete owner.data();
    QVERIFY(owner.isNull());
    QVERIFY(watch.expired());
    bus.dispatch(ViewEvent(id("captures")));
}

void TestEventBus::unsubscribeSelfDuringDispatch() {
    auto& bus = EventBus::getInstance();
    QObject a, b, c;
    QStringList calls;
    bus.subscribe(id("self"), &a, [&](AbstractCorvaniEvent&) { calls << "a"; });
    bus.subscribe(id("self"), &b, [&](AbstractCorvaniEvent&) {
        calls << "b";
        EventBus::getInstance().unsubscribe(id("self"), &b);
    });
    bus.subscribe(id("self"), &c, [&](AbstractCorvaniEvent&) { calls << "c"; });
    bus.dispatch(ViewEvent(id("self")));
    bus.dispatch(ViewEvent(id("self")));
    QCOMPARE(calls, (QStringList{"a", "b", "c", "a", "c"}));
}

void TestEventBus::unsubscribeLaterHandlerDuringDispatch() {
    auto& bus = EventBus::getInstance();
    QObject a, b, c;
    QStringList calls;
    EventBus::SubscriptionId cId = 0;
    bus.subscribe(id("others"), &a, [&](AbstractCorvaniEvent&) { calls << "a"; });
    bus.subscribe(id("others"), &b, [&](AbstractCorvaniEvent&) {
        calls << "b";
        // One that already ran and one that has not had its turn yet.
        EventBus::getInstance().unsubscribe(id("others"), &a);
        EventBus::getInstance().unsubscribe(cId);
    });
    cId = bus.subscribe(id("others"), &c, [&](AbstractCorvaniEvent&) { calls << "c"; });
    bus.dispatch(ViewEvent(id("others")));
    QCOMPARE(calls, (QStringList{"a", "b"}));
    calls.clear();
    bus.dispatch(ViewEvent(id("others")));
    QCOMPARE(calls, QStringList{"b"});
}

void TestEventBus::subscribeDuringDispatchWaitsForNextDispatch() {
    auto& bus = EventBus::getInstance();
    QObject owner;
    QStringList calls;
    bool added = false;
    bus.subscribe(id("add"), &owner, [&](AbstractCorvaniEvent&) {
        calls << "adder";
        if (!added) {
            added = true;
            // Higher priority than everything: still not called in the dispatch that added it.
            EventBus::getInstance().subscribe(
                id("add"), &owner, [&](AbstractCorvaniEvent&) { calls << "new"; }, 9);
        }
    });
    bus.subscribe(id("add"), &owner, [&](AbstractCorvaniEvent&) { calls << "last"; });
    bus.dispatch(ViewEvent(id("add")));
    QCOMPARE(calls, (QStringList{"adder", "last"}));
    calls.clear();
    bus.dispatch(ViewEvent(id("add")));
    QCOMPARE(calls, (QStringList{"new", "adder", "last"}));
}

void TestEventBus::unsubscribeForms() {
    auto& bus = EventBus::getInstance();
    QObject a, b;
    QStringList calls;
    auto record = [&](const char* what) { return [&calls, what](AbstractCorvaniEvent&) { calls << what; }; };
    bus.subscribe(id("u1"), &a, record("a1"));
    bus.subscribe(id("u1"), &a, record("a1bis"));
    bus.subscribe(id("u2"), &a, record("a2"));
    bus.subscribe(id("u1"), &b, record("b1"));
    const auto unowned = bus.subscribe(id("u1"), nullptr, record("unowned"));
    QVERIFY(unowned != 0);
    QCOMPARE(bus.subscribe(id("u1"), &a, EventBus::Handler()), EventBus::SubscriptionId(0));

    // Removing what does not exist does nothing.
    bus.unsubscribe(id("u1"), static_cast<const QObject*>(nullptr));
    bus.unsubscribe(id("nothing"), &a);
    bus.unsubscribe(EventBus::SubscriptionId(0));
    bus.unsubscribe(EventBus::SubscriptionId(999999999));
    QCOMPARE(bus.subscriptionCount(id("u1")), 4);

    bus.unsubscribe(id("u1"), &a); // both of a's on u1, not a's on u2 nor b's
    bus.dispatch(ViewEvent(id("u1")));
    bus.dispatch(ViewEvent(id("u2")));
    QCOMPARE(calls, (QStringList{"b1", "unowned", "a2"}));

    calls.clear();
    bus.unsubscribe(unowned);
    bus.unsubscribeAll(&a);
    bus.dispatch(ViewEvent(id("u1")));
    bus.dispatch(ViewEvent(id("u2")));
    QCOMPARE(calls, QStringList{"b1"});
}

void TestEventBus::cancel_data() {
    QTest::addColumn<bool>("cancelable");
    QTest::addColumn<bool>("listenerCancels");
    QTest::addColumn<bool>("expected");
    QTest::newRow("cancelable, cancelled") << true << true << false;
    QTest::newRow("cancelable, not cancelled") << true << false << true;
    QTest::newRow("not cancelable, cancel ignored") << false << true << true;
}

void TestEventBus::cancel() {
    QFETCH(bool, cancelable);
    QFETCH(bool, listenerCancels);
    QFETCH(bool, expected);
    auto& bus = EventBus::getInstance();
    QObject owner;
    QStringList calls;
    bus.subscribe(
        id("cancel"), &owner,
        [&](AbstractCorvaniEvent& e) {
            calls << "first";
            if (listenerCancels) e.preventDefault();
        },
        1);
    bus.subscribe(id("cancel"), &owner, [&](AbstractCorvaniEvent&) { calls << "second"; });
    ViewEvent event(id("cancel"), false, cancelable);
    QCOMPARE(event.dispatch(), expected);
    QCOMPARE(event.isDefaultPrevented(), !expected);
    // Cancelling does not stop delivery.
    QCOMPARE(calls, (QStringList{"first", "second"}));
}

void TestEventBus::stopImmediatePropagation() {
    auto& bus = EventBus::getInstance();
    QObject owner;
    QStringList calls;
    bus.subscribe(
        id("stop"), &owner, [&](AbstractCorvaniEvent&) { calls << "first"; }, 2);
    bus.subscribe(
        id("stop"), &owner,
        [&](AbstractCorvaniEvent& e) {
            calls << "stopper";
            e.stopImmediatePropagation();
        },
        1);
    bus.subscribe(
        id("stop"), &owner, [&](AbstractCorvaniEvent&) { calls << "later"; }, 1);
    bus.subscribe(id("stop"), &owner, [&](AbstractCorvaniEvent&) { calls << "lowest"; });
    ViewEvent event(id("stop"));
    QVERIFY(event.dispatch());
    QVERIFY(event.isImmediatePropagationStopped());
    QCOMPARE(calls, (QStringList{"first", "stopper"}));

    // The next event of the same identifier reaches everyone again.
    calls.clear();
    ViewEvent(id("stop")).dispatch();
    QCOMPARE(calls, (QStringList{"first", "stopper"}));
}

void TestEventBus::handlerExceptionDoesNotStopDelivery_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("what");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("std::exception") << 0 << "boom" << QStringList{"before", "thrower", "after"};
    QTest::newRow("other throw") << 1 << "unknown exception" << QStringList{"before", "thrower", "after"};
    QTest::newRow("stopped, then threw") << 2 << "boom" << QStringList{"before", "thrower"};
}

void TestEventBus::handlerExceptionDoesNotStopDelivery() {
    QFETCH(int, kind);
    QFETCH(QString, what);
    QFETCH(QStringList, expected);
    auto& bus = EventBus::getInstance();
    QObject owner;
    QStringList calls;
    QList<QPair<QString, QString>> reported;
    bus.setErrorHook([&](const QString& type, const QString& text) { reported.append({type, text}); });
    bus.subscribe(
        id("throw"), &owner, [&](AbstractCorvaniEvent&) { calls << "before"; }, 1);
    bus.subscribe(id("throw"), &owner, [&](AbstractCorvaniEvent& e) {
        calls << "thrower";
        if (kind == 1) throw 42;
        if (kind == 2) e.stopImmediatePropagation();
        throw std::runtime_error("boom");
    });
    bus.subscribe(id("throw"), &owner, [&](AbstractCorvaniEvent&) { calls << "after"; });

    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("handler for test.bus.throw threw: ") + what));
    bool result = false;
    try {
        result = bus.dispatch(ViewEvent(id("throw")));
    } catch (...) {
        bus.setErrorHook({});
        QFAIL("an exception left dispatch()");
    }
    bus.setErrorHook({});
    QVERIFY(result);
    QCOMPARE(calls, expected);
    QCOMPARE(reported.size(), 1);
    QCOMPARE(reported.first().first, id("throw"));
    QCOMPARE(reported.first().second, what);
}

void TestEventBus::typedHandlerGetsOnlyItsClass() {
    auto& bus = EventBus::getInstance();
    QObject owner;
    QVariantList received;
    bus.subscribeAs<ChatEvent>(id("typed"), &owner, [&](ChatEvent& e) { received << e.chatObj; });
    int untyped = 0;
    bus.subscribe(id("typed"), &owner, [&](AbstractCorvaniEvent&) { ++untyped; });

    bus.dispatch(ChatEvent(id("typed"), false, false, QVariantMap{{"chatId", "c7"}}));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("not handed to a handler of another class"));
    bus.dispatch(ViewEvent(id("typed")));
    QCOMPARE(received, (QVariantList{QVariantMap{{"chatId", "c7"}}}));
    QCOMPARE(untyped, 2);
}

QTEST_GUILESS_MAIN(TestEventBus)
#include "tst_eventbus.moc"
