#pragma once
// Base of every application event raised on the EventBus. The identifier, bubbles and cancelable are
// fixed when the event is built; `data` is a general payload slot. Events are short-lived values:
// built, dispatched once and dropped.

#include <QString>
#include <QVariant>

#include <memory>

class AbstractCorvaniEvent {
public:
    virtual ~AbstractCorvaniEvent();

    const QString& type() const { return m_type; }
    bool bubbles() const { return m_bubbles; }
    bool cancelable() const { return m_cancelable; }

    const QVariant& data() const { return m_data; }
    void setData(const QVariant& value) { m_data = value; }

    // A fresh copy of the same class with the same identifier, flags and payload; the copy is not
    // cancelled and its propagation is not stopped, so it can be dispatched on its own.
    virtual std::unique_ptr<AbstractCorvaniEvent> clone() const = 0;

    // Hands the event to EventBus::getInstance(); true unless a listener cancelled it.
    virtual bool dispatch();

    // Cancels the event when it is cancelable; does nothing otherwise.
    void preventDefault();
    bool isDefaultPrevented() const { return m_defaultPrevented; }

    // Listeners after the current one are not called for this dispatch.
    void stopImmediatePropagation() { m_immediatePropagationStopped = true; }
    bool isImmediatePropagationStopped() const { return m_immediatePropagationStopped; }

protected:
    explicit AbstractCorvaniEvent(const QString& type, bool bubbles = false, bool cancelable = false);
    // Used by clone(): copies identifier, flags and payload, not the state of an earlier dispatch.
    AbstractCorvaniEvent(const AbstractCorvaniEvent& other);
    AbstractCorvaniEvent& operator=(const AbstractCorvaniEvent&) = delete;

private:
    QString m_type;
    bool m_bubbles;
    bool m_cancelable;
    QVariant m_data;
    bool m_defaultPrevented = false;
    bool m_immediatePropagationStopped = false;
};
