#pragma once
// The notification dispatcher a presentation model owns for its own changes. It works like the
// EventBus in miniature: listeners by event type, higher priority first and then in order of
// registration, synchronous delivery, and a registration never keeps its owner alive (an owner that
// goes away simply stops receiving). The capture flag only tells registrations apart, since a model
// sits in no display list; the weak-reference flag is accepted for the same reason: every
// registration is weak here.
//
// Changes during a dispatch: a listener removed before its turn is not called; one added is first
// called by the next dispatch. A listener that throws is logged and delivery goes on.

#include "control/event/AbstractCorvaniEvent.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class ModelEventDispatcher {
public:
    using Listener = std::function<void(AbstractCorvaniEvent&)>;
    using ListenerId = quint64;

    // `target` is the object the events are about (the model).
    explicit ModelEventDispatcher(QObject* target) : target_(target) {}
    ModelEventDispatcher(const ModelEventDispatcher&) = delete;
    ModelEventDispatcher& operator=(const ModelEventDispatcher&) = delete;

    QObject* target() const { return target_; }

    // Calls `listener` for every later event of `type` while `owner` exists (a null owner: until the
    // registration is removed by its id). Returns the registration's id, 0 when `listener` is empty.
    // Registering the same owner, type and capture flag again adds a second registration.
    ListenerId addEventListener(const QString& type, QObject* owner, Listener listener,
                                bool useCapture = false, int priority = 0, bool useWeakReference = false);
    // Removes the registrations of `owner` for `type` with that capture flag.
    void removeEventListener(const QString& type, const QObject* owner, bool useCapture = false);
    void removeEventListener(ListenerId id);
    // Delivers `event` to the listeners of its type; true unless a listener cancelled it.
    bool dispatchEvent(AbstractCorvaniEvent& event);
    bool dispatchEvent(AbstractCorvaniEvent&& event) { return dispatchEvent(event); }
    // Whether a live listener for `type` exists.
    bool hasEventListener(const QString& type) const;
    // The same as hasEventListener: nothing lies between the model and its listeners.
    bool willTrigger(const QString& type) const { return hasEventListener(type); }

private:
    struct Entry {
        ListenerId id = 0;
        QString type;
        bool ownerGiven = false;
        QPointer<QObject> owner;
        const QObject* ownerKey = nullptr;
        Listener listener;
        bool useCapture = false;
        int priority = 0;
        bool active = true;
    };
    bool alive(const Entry& e) const { return e.active && (!e.ownerGiven || e.owner); }
    void prune();

    QObject* target_;
    std::vector<std::shared_ptr<Entry>> entries_;
    ListenerId nextId_ = 1;
};
