#pragma once
// The one application-wide event dispatcher. Parts report what happened by dispatching an
// AbstractCorvaniEvent; whoever cares subscribes to the event's identifier (exact text comparison).
//
// Delivery is synchronous, on the application thread only: dispatch() calls the handlers at once,
// higher priority first and, within a priority, in subscription order, then returns. An event that a
// handler dispatches is delivered completely before the outer delivery goes on. Nested dispatches
// deeper than kMaxDispatchDepth are refused (logged, nothing delivered, dispatch returns false) so that
// two handlers that raise each other's events end with a warning instead of a stack overflow.
//
// Lifetime: a subscription names its subscriber QObject and never keeps it alive. The bus holds only a
// QPointer to it and drops every entry of a subscriber when the subscriber is destroyed; a subscriber
// destroyed in the middle of a dispatch is skipped, never called. A null subscriber makes an
// unowned subscription that lasts until it is removed by its id.
//
// Changes during a dispatch: each dispatch works on the list of subscriptions as it stood when the
// dispatch began. A subscription removed before its turn (by itself, by another handler, or because its
// subscriber was destroyed) is not called; a subscription added during a dispatch is first called by
// the next dispatch of that identifier.
//
// Errors in handlers: a std::exception (or anything else) thrown by a handler is caught at the bus,
// reported as a warning in the "parlivo.client.eventbus" logging category and to the error hook when
// one is set, and delivery goes on with the remaining handlers. The throwing handler's own work ends
// where it threw; the dispatcher is not affected. A handler that called stopImmediatePropagation()
// before throwing still stops the delivery.

#include "control/event/AbstractCorvaniEvent.h"

#include <QHash>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

class EventBus {
public:
    using Handler = std::function<void(AbstractCorvaniEvent&)>;
    using SubscriptionId = quint64;
    // Receives the identifier of the event being delivered and the text of what a handler threw.
    using ErrorHook = std::function<void(const QString& type, const QString& what)>;

    static constexpr int kMaxDispatchDepth = 64;

    static EventBus& getInstance();

    EventBus(const EventBus&) = delete;
    EventBus& operator=(const EventBus&) = delete;

    // Calls `handler` for every later event with identifier `type` while `subscriber` exists.
    // Returns the subscription's id (never 0), or 0 when `handler` is empty and nothing was added.
    // Subscribing the same handler twice makes two subscriptions.
    SubscriptionId subscribe(const QString& type, QObject* subscriber, Handler handler, int priority = 0);
    // The same for a handler of one event class: an event of another class under `type` is not handed
    // to it (a warning is logged), so handlers never need an unchecked cast.
    template <class E, class F>
    SubscriptionId subscribeAs(const QString& type, QObject* subscriber, F handler, int priority = 0) {
        static_assert(std::is_base_of_v<AbstractCorvaniEvent, E>, "E must be an application event");
        return subscribe(
            type, subscriber,
            [handler = std::move(handler)](AbstractCorvaniEvent& event) mutable {
                if (auto* typed = dynamic_cast<E*>(&event))
                    handler(*typed);
                else
                    warnClassMismatch(event);
            },
            priority);
    }
    // Removes every subscription of `subscriber` to `type`; removing what does not exist does nothing.
    void unsubscribe(const QString& type, const QObject* subscriber);
    // Removes one subscription by its id.
    void unsubscribe(SubscriptionId id);
    // Removes every subscription of `subscriber`, whatever the identifier.
    void unsubscribeAll(const QObject* subscriber);

    // Delivers the event to the handlers of its identifier; true unless a listener cancelled it.
    bool dispatch(AbstractCorvaniEvent& event);
    bool dispatch(AbstractCorvaniEvent&& event) { return dispatch(event); }

    // Live subscriptions to `type` (subscribers that still exist).
    int subscriptionCount(const QString& type) const;

    // Optional extra receiver of handler errors (the warning is logged either way).
    void setErrorHook(ErrorHook hook);

    // Diagnostics: sees every event as its dispatch begins, whatever its identifier, before the
    // subscribers (the headless attendee prints them all). Empty removes it.
    using Observer = std::function<void(const AbstractCorvaniEvent&)>;
    void setObserver(Observer observer) { m_observer = std::move(observer); }

private:
    struct Entry {
        SubscriptionId id = 0;
        QPointer<QObject> subscriber;
        const QObject* subscriberKey = nullptr; // identity once the object is gone
        Handler handler;
        int priority = 0;
        bool active = true;
    };
    using EntryList = std::vector<std::shared_ptr<Entry>>;

    struct Watch {
        QMetaObject::Connection connection;
        int count = 0;
    };

    EventBus();
    ~EventBus();

    template <class Pred> void removeWhere(const QString* type, Pred pred);
    void forget(const QObject* subscriber, int entries);
    void subscriberDestroyed(const QObject* subscriber);
    void reportError(const QString& type, const QString& what);
    static void warnClassMismatch(const AbstractCorvaniEvent& event);

    QHash<QString, EntryList> m_byType;
    QHash<const QObject*, Watch> m_watches;
    SubscriptionId m_nextId = 1;
    int m_depth = 0;
    ErrorHook m_errorHook;
    Observer m_observer;
    // Context of the destroyed() connections; declared last so it goes first and cuts them all.
    std::unique_ptr<QObject> m_context;
};
