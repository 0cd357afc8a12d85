#pragma once
// The presenter's pointer moved; x and y as the record carries them (the meeting screen reads them as
// thousandths of the shared screen's width and height).

#include "control/event/AbstractCorvaniEvent.h"

#include <QVariantMap>

class SetMousePositionServerEvent : public AbstractCorvaniEvent {
public:
    static inline const QString EVENT =
        QStringLiteral("com.corvani.control.event.SetMousePositionServerEvent");

    // Takes the source's fields "x" and "y" converted to numbers; a missing field gives NaN.
    explicit SetMousePositionServerEvent(const QVariantMap& source);

    std::unique_ptr<AbstractCorvaniEvent> clone() const override {
        return std::unique_ptr<AbstractCorvaniEvent>(new SetMousePositionServerEvent(*this));
    }

    double getX() const { return x; }
    double getY() const { return y; }

    double x;
    double y;

protected:
    SetMousePositionServerEvent(const SetMousePositionServerEvent&) = default;
};
