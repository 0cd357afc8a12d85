#pragma once
// The presenter started sharing the screen.

#include "control/event/AbstractCorvaniEvent.h"

class StartDesktopNetStreamVideoEvent : public AbstractCorvaniEvent {
public:
    static inline const QString EVENT =
        QStringLiteral("com.corvani.control.event.StartDesktopNetStreamVideoEvent");

    StartDesktopNetStreamVideoEvent() : AbstractCorvaniEvent(EVENT) {}

    std::unique_ptr<AbstractCorvaniEvent> clone() const override {
        return std::unique_ptr<AbstractCorvaniEvent>(new StartDesktopNetStreamVideoEvent(*this));
    }

protected:
    StartDesktopNetStreamVideoEvent(const StartDesktopNetStreamVideoEvent&) = default;
};
