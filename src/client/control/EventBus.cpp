#include "control/EventBus.h"

#include <QLoggingCategory>

#include <algorithm>
#include <exception>
#include <typeinfo>

namespace {
Q_LOGGING_CATEGORY(lcEventBus, "parlivo.client.eventbus")
} // namespace

EventBus& EventBus::getInstance() {
    static EventBus bus;
    return bus;
}

EventBus::EventBus() : m_context(std::make_unique<QObject>()) {}

EventBus::~EventBus() = default;

EventBus::SubscriptionId EventBus::subscribe(const QString& type, QObject* subscriber, Handler handler,
                                             int priority) {
    if (!handler) return 0;
    auto entry = std::make_shared<Entry>();
    entry->id = m_nextId++;
    entry->subscriber = subscriber;
    entry->subscriberKey = subscriber;
    entry->handler = std::move(handler);
    entry->priority = priority;

    EntryList& list = m_byType[type];
    // After every entry of the same or a higher priority: equal priorities keep subscription order.
    const auto pos =
        std::find_if(list.begin(), list.end(), [priority](const auto& e) { return e->priority < priority; });
    list.insert(pos, entry);

    if (subscriber) {
        Watch& watch = m_watches[subscriber];
        if (watch.count == 0) {
            watch.connection = QObject::connect(subscriber, &QObject::destroyed, m_context.get(),
                                                [this, subscriber] { subscriberDestroyed(subscriber); });
        }
        ++watch.count;
    }
    return entry->id;
}

template <class Pred> void EventBus::removeWhere(const QString* type, Pred pred) {
    QHash<const QObject*, int> removedBySubscriber;
    auto sweep = [&](EntryList& list) {
        const auto end = std::remove_if(list.begin(), list.end(), [&](const std::shared_ptr<Entry>& e) {
            if (!pred(*e)) return false;
            // A dispatch in progress may still hold the entry; inactive entries are skipped there.
            e->active = false;
            if (e->subscriberKey) ++removedBySubscriber[e->subscriberKey];
            return true;
        });
        list.erase(end, list.end());
    };
    if (type) {
        const auto it = m_byType.find(*type);
        if (it == m_byType.end()) return;
        sweep(*it);
        if (it->empty()) m_byType.erase(it);
    } else {
        for (auto it = m_byType.begin(); it != m_byType.end();) {
            sweep(*it);
            it = it->empty() ? m_byType.erase(it) : std::next(it);
        }
    }
    for (auto it = removedBySubscriber.cbegin(); it != removedBySubscriber.cend(); ++it)
        forget(it.key(), it.value());
}

void EventBus::forget(const QObject* subscriber, int entries) {
    const auto it = m_watches.find(subscriber);
    if (it == m_watches.end()) return;
    it->count -= entries;
    if (it->count <= 0) {
        QObject::disconnect(it->connection);
        m_watches.erase(it);
    }
}

void EventBus::unsubscribe(const QString& type, const QObject* subscriber) {
    if (!subscriber) return;
    removeWhere(&type, [subscriber](const Entry& e) { return e.subscriberKey == subscriber; });
}

void EventBus::unsubscribe(SubscriptionId id) {
    if (id == 0) return;
    removeWhere(nullptr, [id](const Entry& e) { return e.id == id; });
}

void EventBus::unsubscribeAll(const QObject* subscriber) {
    if (!subscriber) return;
    removeWhere(nullptr, [subscriber](const Entry& e) { return e.subscriberKey == subscriber; });
}

void EventBus::subscriberDestroyed(const QObject* subscriber) {
    removeWhere(nullptr, [subscriber](const Entry& e) { return e.subscriberKey == subscriber; });
    // removeWhere has normally dropped the watch already; make sure no stale one stays for the address.
    m_watches.remove(subscriber);
}

bool EventBus::dispatch(AbstractCorvaniEvent& event) {
    if (m_depth >= kMaxDispatchDepth) {
        qCWarning(lcEventBus) << "dispatch of" << event.type() << "refused: nested deeper than"
                              << kMaxDispatchDepth;
        return false;
    }
    if (m_observer) m_observer(event);
    const auto it = m_byType.constFind(event.type());
    if (it == m_byType.constEnd()) return !event.isDefaultPrevented();

    // Later changes to the live list do not disturb this delivery (see the header).
    const EntryList snapshot = *it;
    struct DepthGuard {
        int& depth;
        explicit DepthGuard(int& d) : depth(d) { ++depth; }
        ~DepthGuard() { --depth; }
    } guard(m_depth);

    for (const auto& entry : snapshot) {
        if (!entry->active) continue;
        if (entry->subscriberKey && entry->subscriber.isNull())
            continue; // gone; its entries are dropped by the destroyed() notification
        try {
            entry->handler(event);
        } catch (const std::exception& e) {
            reportError(event.type(), QString::fromUtf8(e.what()));
        } catch (...) {
            reportError(event.type(), QStringLiteral("unknown exception"));
        }
        if (event.isImmediatePropagationStopped()) break;
    }
    return !event.isDefaultPrevented();
}

int EventBus::subscriptionCount(const QString& type) const {
    const auto it = m_byType.constFind(type);
    if (it == m_byType.constEnd()) return 0;
    return static_cast<int>(std::count_if(it->cbegin(), it->cend(), [](const auto& e) {
        return e->active && (!e->subscriberKey || !e->subscriber.isNull());
    }));
}

void EventBus::setErrorHook(ErrorHook hook) {
    m_errorHook = std::move(hook);
}

void EventBus::reportError(const QString& type, const QString& what) {
    qCWarning(lcEventBus).noquote() << "handler for" << type << "threw:" << what
                                    << "- delivery goes on with the remaining handlers";
    if (m_errorHook) m_errorHook(type, what);
}

void EventBus::warnClassMismatch(const AbstractCorvaniEvent& event) {
    qCWarning(lcEventBus) << "event" << event.type() << "of class" << typeid(event).name()
                          << "not handed to a handler of another class";
}
