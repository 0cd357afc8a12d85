#pragma once
// Outcome of a web request (the meeting-settings lookup and the account creation share these
// identifiers; nothing in the event says which request it answers).

#include "control/event/AbstractCorvaniEvent.h"

class DataLoaderEvent : public AbstractCorvaniEvent {
public:
    static inline const QString FAILURE_ID = QStringLiteral("com.corvani.control.event.FAILURE_ID");
    static inline const QString FAILURE_OTHER = QStringLiteral("com.corvani.control.event.FAILURE_OTHER");
    static inline const QString SUCCESS = QStringLiteral("com.corvani.control.event.SUCCESS");

    explicit DataLoaderEvent(const QString& type) : AbstractCorvaniEvent(type) {}

    std::unique_ptr<AbstractCorvaniEvent> clone() const override {
        return std::unique_ptr<AbstractCorvaniEvent>(new DataLoaderEvent(*this));
    }

    const QString& getMessage() const { return message; }

    // The response text or a failure message; empty until the raiser sets it.
    QString message = QStringLiteral("");

protected:
    DataLoaderEvent(const DataLoaderEvent&) = default;
};
