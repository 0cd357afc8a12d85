#include "model/presentation/ModelEventDispatcher.h"

#include "utilities/logging/SimpleLogger.h"

#include <algorithm>
#include <exception>

ModelEventDispatcher::ListenerId ModelEventDispatcher::addEventListener(const QString& type, QObject* owner,
                                                                        Listener listener, bool useCapture,
                                                                        int priority, bool useWeakReference) {
    Q_UNUSED(useWeakReference); // every registration is weak
    if (!listener) return 0;
    prune();
    auto entry = std::make_shared<Entry>();
    entry->id = nextId_++;
    entry->type = type;
    entry->ownerGiven = owner != nullptr;
    entry->owner = owner;
    entry->ownerKey = owner;
    entry->listener = std::move(listener);
    entry->useCapture = useCapture;
    entry->priority = priority;
    // stable: after every entry of the same or a higher priority
    auto at = std::find_if(entries_.begin(), entries_.end(),
                           [priority](const std::shared_ptr<Entry>& e) { return e->priority < priority; });
    const ListenerId id = entry->id;
    entries_.insert(at, std::move(entry));
    return id;
}

void ModelEventDispatcher::removeEventListener(const QString& type, const QObject* owner, bool useCapture) {
    for (auto& e : entries_)
        if (e->type == type && e->ownerKey == owner && e->useCapture == useCapture) e->active = false;
    prune();
}

void ModelEventDispatcher::removeEventListener(ListenerId id) {
    for (auto& e : entries_)
        if (e->id == id) e->active = false;
    prune();
}

bool ModelEventDispatcher::hasEventListener(const QString& type) const {
    return std::any_of(entries_.begin(), entries_.end(),
                       [&](const std::shared_ptr<Entry>& e) { return e->type == type && alive(*e); });
}

bool ModelEventDispatcher::dispatchEvent(AbstractCorvaniEvent& event) {
    std::vector<std::shared_ptr<Entry>> snapshot;
    for (const auto& e : entries_)
        if (e->type == event.type() && alive(*e)) snapshot.push_back(e);
    for (const auto& e : snapshot) {
        if (event.isImmediatePropagationStopped()) break;
        if (!alive(*e)) continue;
        try {
            e->listener(event);
        } catch (const std::exception& error) {
            SimpleLogger::log(QStringLiteral("listener for %1 threw: %2")
                                  .arg(event.type(), QString::fromUtf8(error.what())));
        } catch (...) {
            SimpleLogger::log(QStringLiteral("listener for %1 threw").arg(event.type()));
        }
    }
    return !event.isDefaultPrevented();
}

void ModelEventDispatcher::prune() {
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                  [this](const std::shared_ptr<Entry>& e) { return !alive(*e); }),
                   entries_.end());
}
