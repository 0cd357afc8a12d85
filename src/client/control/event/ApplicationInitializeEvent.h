#pragma once
// Raised once the login screen has started the application.

#include "control/event/AbstractCorvaniEvent.h"

class ApplicationInitializeEvent : public AbstractCorvaniEvent {
public:
    static inline const QString EVENT =
        QStringLiteral("com.corvani.control.event.ApplicationInitializeEvent");

    ApplicationInitializeEvent() : AbstractCorvaniEvent(EVENT) {}

    std::unique_ptr<AbstractCorvaniEvent> clone() const override {
        return std::unique_ptr<AbstractCorvaniEvent>(new ApplicationInitializeEvent(*this));
    }

protected:
    ApplicationInitializeEvent(const ApplicationInitializeEvent&) = default;
};
