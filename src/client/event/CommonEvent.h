#pragma once
// The answer a pop-up gives its owner (confirmed or dismissed). Not an application event: the pop-up
// raises it on itself, never on the EventBus.

#include <QString>

class CommonEvent {
public:
    static inline const QString POPUP_CLOSE = QStringLiteral("POPUP_CLOSE");

    explicit CommonEvent(const QString& type, bool bubbles = false, bool cancelable = false)
        : m_type(type), m_bubbles(bubbles), m_cancelable(cancelable) {}

    const QString& type() const { return m_type; }
    bool bubbles() const { return m_bubbles; }
    bool cancelable() const { return m_cancelable; }

private:
    QString m_type;
    bool m_bubbles;
    bool m_cancelable;
};
