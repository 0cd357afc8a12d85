#pragma once
// The size of the shared screen, from a "frame" record, the server's incomingDimensions call or a
// sharing state update.

#include "control/event/AbstractCorvaniEvent.h"

#include <QVariantMap>

class SetVideoDimensionsFromServerEvent : public AbstractCorvaniEvent {
public:
    static inline const QString EVENT =
        QStringLiteral("com.corvani.control.event.SetVideoDimensionsFromServerEvent");

    // width from the source's "width" converted to a number, or, when that is 0 or NaN (missing
    // included), from "shareScreenWidth" (which may be NaN as well); height likewise from "height" or
    // "shareScreenHeight". Writes the pair as a log line.
    explicit SetVideoDimensionsFromServerEvent(const QVariantMap& source);

    std::unique_ptr<AbstractCorvaniEvent> clone() const override {
        return std::unique_ptr<AbstractCorvaniEvent>(new SetVideoDimensionsFromServerEvent(*this));
    }

    double getWidth() const { return width; }
    double getHeight() const { return height; }

    double width;
    double height;

protected:
    // Copies do not log again.
    SetVideoDimensionsFromServerEvent(const SetVideoDimensionsFromServerEvent&) = default;
};
