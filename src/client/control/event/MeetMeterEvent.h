#pragma once
// The host's meeting meter: the current reading and the share of attendees voting.

#include "control/event/AbstractCorvaniEvent.h"

class MeetMeterEvent : public AbstractCorvaniEvent {
public:
    static inline const QString HOST_METER_EVENT =
        QStringLiteral("com.corvani.control.event.MeetMeterEvent.HostMeterEvent");

    explicit MeetMeterEvent(const QString& type, bool bubbles = false, bool cancelable = false,
                            double value = 0, double percentVoting = 0)
        : AbstractCorvaniEvent(type, bubbles, cancelable), value(value), percentVoting(percentVoting) {}

    std::unique_ptr<AbstractCorvaniEvent> clone() const override {
        return std::unique_ptr<AbstractCorvaniEvent>(new MeetMeterEvent(*this));
    }

    double getValue() const { return value; }
    double getPercentVoting() const { return percentVoting; }

    double value;
    double percentVoting;

protected:
    MeetMeterEvent(const MeetMeterEvent&) = default;
};
