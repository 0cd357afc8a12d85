#pragma once
// Changes of the participant list and of a participant's permission.

#include "control/event/AbstractCorvaniEvent.h"

class ParticipantEvent : public AbstractCorvaniEvent {
public:
    static inline const QString PARTICIPANT_PERMISSION =
        QStringLiteral("com.corvani.control.event.ParticipantEvent.ParticipantPermission");
    static inline const QString HOST_RESUME =
        QStringLiteral("com.corvani.control.event.ParticipantEvent.HostResume");
    static inline const QString LIST_CHANGE =
        QStringLiteral("com.corvani.control.event.ParticipantEvent.ListChange");

    ParticipantEvent(const QString& type, const QString& uid, const QString& setPermission,
                     bool bubbles = false, bool cancelable = false)
        : AbstractCorvaniEvent(type, bubbles, cancelable), uid(uid), setPermission(setPermission) {}

    std::unique_ptr<AbstractCorvaniEvent> clone() const override {
        return std::unique_ptr<AbstractCorvaniEvent>(new ParticipantEvent(*this));
    }

    const QString& getUid() const { return uid; }
    const QString& getSetPermission() const { return setPermission; }

    QString uid;
    // The permission the participant is given (a role text).
    QString setPermission;

protected:
    ParticipantEvent(const ParticipantEvent&) = default;
};
