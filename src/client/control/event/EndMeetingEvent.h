#pragma once
// The meeting was ended.

#include "control/event/AbstractCorvaniEvent.h"

class EndMeetingEvent : public AbstractCorvaniEvent {
public:
    static inline const QString EVENT = QStringLiteral("com.corvani.control.event.EndMeetingEvent");

    explicit EndMeetingEvent(const QString& type = EVENT) : AbstractCorvaniEvent(type) {}

    std::unique_ptr<AbstractCorvaniEvent> clone() const override {
        return std::unique_ptr<AbstractCorvaniEvent>(new EndMeetingEvent(*this));
    }

protected:
    EndMeetingEvent(const EndMeetingEvent&) = default;
};
