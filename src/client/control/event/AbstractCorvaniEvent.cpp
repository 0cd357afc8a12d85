#include "control/event/AbstractCorvaniEvent.h"

#include "control/EventBus.h"

AbstractCorvaniEvent::AbstractCorvaniEvent(const QString& type, bool bubbles, bool cancelable)
    : m_type(type), m_bubbles(bubbles), m_cancelable(cancelable) {}

AbstractCorvaniEvent::AbstractCorvaniEvent(const AbstractCorvaniEvent& other)
    : m_type(other.m_type), m_bubbles(other.m_bubbles), m_cancelable(other.m_cancelable),
      m_data(other.m_data) {}

AbstractCorvaniEvent::~AbstractCorvaniEvent() = default;

bool AbstractCorvaniEvent::dispatch() {
    return EventBus::getInstance().dispatch(*this);
}

void AbstractCorvaniEvent::preventDefault() {
    if (m_cancelable) m_defaultPrevented = true;
}
